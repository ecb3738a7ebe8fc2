// The simplification drivers end to end: what each prints after it has run
// its passes to a fixed point, written from the mathematics and the listing
// rules (every sub-group in parentheses, constants first in products).
#include <functional>

#include "core/flag_guard.h"
#include "engine/simplify/drivers.h"
#include "simp_fixture.h"
#include "value_check.h"

namespace {

using driver_fn = std::function<void(token *, int *)>;

struct driver_case {
    const char *name;
    const char *input;  // token notation, in level normal form
    driver_fn driver;
    const char *expected;
};

const driver_fn loop = [](token *p, int *np) { simp_loop(p, np); };
const driver_fn side = [](token *p, int *np) { simp_side(p, np); };
const driver_fn simp_i_fn = [](token *p, int *np) { simp_i(p, np); };
driver_fn ssub_mode(int mode) {
    return [mode](token *p, int *np) { simp_ssub(p, np, 0, 0.0, 1, 1, mode); };
}
driver_fn simpv(long v) {
    return [v](token *p, int *np) { simpv_side(p, np, v); };
}
driver_fn factorv_fn(long v) {
    return [v](token *p, int *np) { factorv(p, np, v); };
}
driver_fn divide_fn(long v) {
    return [v](token *p, int *np) { simp_divide(p, np, v); };
}
const driver_fn simpb = [](token *p, int *np) { simpb_side(p, np, 1, 2); };

// A failing row names its case instead of printing the struct's bytes.
void PrintTo(const driver_case &c, std::ostream *os) { *os << c.name << ": " << c.input; }

class Drivers : public SimpFixture, public ::testing::WithParamInterface<driver_case> {};

TEST_P(Drivers, Result) {
    const driver_case &c = GetParam();
    load(c.input);
    std::vector<token> before(buf.begin(), buf.begin() + n);
    c.driver(buf.data(), &n);
    EXPECT_EQ(listing(), c.expected) << levels();
    EXPECT_TRUE(same_value_as(before.data(), (int)before.size(), buf.data(), n)) << c.name;
}

const driver_case cases[] = {
    // simp_loop: like terms and equal bases
    {"two_x_plus_three_x", "2:2 *:2 x:2 +:1 3:2 *:2 x:2", loop, "5*x"},
    {"x_minus_x", "x:1 -:1 x:1", loop, "0"},
    {"two_x_minus_two_x", "2:2 *:2 x:2 -:1 2:2 *:2 x:2", loop, "0"},
    {"x_x_plus_two_x_x", "x:2 *:2 x:2 +:1 2:2 *:2 x:2 *:2 x:2", loop, "3*(x^2)"},
    {"x_times_x", "x:1 *:1 x:1", loop, "x^2"},
    {"x_over_x", "x:1 /:1 x:1", loop, "1"},
    {"x2_over_x", "x:2 ^:2 2:2 /:1 x:1", loop, "x"},
    {"y_over_x_over_x", "y:1 /:1 x:1 /:1 x:1", loop, "y/(x^2)"},
    {"x_plus_y_stays", "x:1 +:1 y:1", loop, "x + y"},
    {"negative_first_term_reordered", "-2:1 +:1 x:1", loop, "x - 2"},
    {"i_squared_loop", "i#:1 ^:1 2:1", loop, "-1"},
    {"i_cubed", "i#:1 ^:1 3:1", loop, "-1*i#"},
    {"one_over_i", "1:1 /:1 i#:1", loop, "-1*i#"},
    {"power_of_power_cubed", "x:2 ^:2 2:2 ^:1 3:1", loop, "x^6"},
    {"root_of_square_stays", "x:2 ^:2 2:2 ^:1 0.5:1", loop, "(x^2)^0.5"},
    {"square_of_root", "x:2 ^:2 0.5:2 ^:1 2:1", loop, "x"},

    // simp_i: powers and products of i# as powers of -1
    {"i_squared", "i#:1 ^:1 2:1", simp_i_fn, "-1"},
    {"i_times_i", "i#:1 *:1 i#:1", simp_i_fn, "-1"},
    {"i_times_x_times_i", "i#:1 *:1 x:1 *:1 i#:1", simp_i_fn, "-1*x"},
    {"i_to_the_fourth", "i#:1 ^:1 4:1", simp_i_fn, "1"},
    {"lone_i_comes_back", "i#:1 +:1 x:1", simp_i_fn, "i# + x"},

    // simp_side: powers with a shared exponent
    {"a_x_times_b_x_stays", "a:2 ^:2 x:2 *:1 b:2 ^:2 x:2", side, "(a^x)*(b^x)"},
    {"a_x_times_pi_x", "a:2 ^:2 x:2 *:1 pi:2 ^:2 x:2", side, "(a*pi)^x"},
    {"two_x_times_three_x", "2:2 ^:2 x:2 *:1 3:2 ^:2 x:2", side, "6^x"},
    {"a_x_plus_b_x", "a:2 *:2 x:2 +:1 b:2 *:2 x:2", side, "x*(a + b)"},

    // 6*x+9 under each constants mode
    {"six_x_plus_nine_mode0", "6:2 *:2 x:2 +:1 9:1", ssub_mode(0), "6*(x + 1.5)"},
    {"six_x_plus_nine_mode1", "6:2 *:2 x:2 +:1 9:1", ssub_mode(1), "(6*x) + 9"},
    {"six_x_plus_nine_mode2", "6:2 *:2 x:2 +:1 9:1", ssub_mode(2), "(6*x) + 9"},
    {"six_x_plus_nine_mode3", "6:2 *:2 x:2 +:1 9:1", ssub_mode(3), "(6*x) + 9"},
    {"inner_mode1", "y:1 *:1 6:3 *:3 x:3 +:2 9:2", ssub_mode(1), "6*y*(x + 1.5)"},
    {"inner_mode2", "y:1 *:1 6:3 *:3 x:3 +:2 9:2", ssub_mode(2), "y*((6*x) + 9)"},
    {"six_x_plus_twelve_mode2", "6:2 *:2 x:2 +:1 12:1", ssub_mode(2), "6*(x + 2)"},
    {"all_negative_mode0", "-2:2 *:2 x:2 -:1 4:1", ssub_mode(0), "-2*(x + 2)"},
    {"all_negative_mode2", "-6:2 *:2 x:2 -:1 9:1", ssub_mode(2), "-1*((6*x) + 9)"},

    // factoring by variables
    {"x2_plus_x3_any", "x:2 ^:2 2:2 +:1 x:2 ^:2 3:2", simpv(0), "(x^2)*(1 + x)"},
    {"x2_plus_x3_exact", "x:2 ^:2 2:2 +:1 x:2 ^:2 3:2", simpv(VC_ALL), "(x^2) + (x^3)"},
    {"factorv_collects_x", "a:2 *:2 x:2 +:1 b:2 *:2 x:2 +:1 c:1", factorv_fn(tn::var('x')),
     "(x*(a + b)) + c"},
    {"factorv_other_variable", "a:2 *:2 x:2 +:1 b:2 *:2 x:2", factorv_fn(tn::var('y')),
     "(a*x) + (b*x)"},
    {"simp_divide_common_divisor", "a:2 /:2 x:2 +:1 b:2 /:2 x:2", divide_fn(tn::var('x')),
     "(a + b)/x"},
    {"simpb_groups", "a:2 *:2 x:2 +:1 b:2 *:2 x:2 +:1 a:2 *:2 y:2 +:1 b:2 *:2 y:2", simpb,
     "(x + y)*(a + b)"},
};

INSTANTIATE_TEST_SUITE_P(Cases, Drivers, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<driver_case> &i) {
                             return std::string(i.param.name);
                         });

class DriverDetails : public SimpFixture {};

TEST_F(DriverDetails, SymbFlagMergesRootOfSquare) {
    {
        const flag_guard<int> symbolic(symb_flag, 1);
        load("x:2 ^:2 2:2 ^:1 0.5:1");
        simp_loop(buf.data(), &n);
        EXPECT_EQ(listing(), "x");
        load("x:2 ^:2 2:2 ^:1 0.5:1");
        EXPECT_EQ(simp_pp(buf.data(), &n), 1);
        EXPECT_EQ(organized_listing(), "x^(2*0.5)");
    }
    load("x:2 ^:2 2:2 ^:1 0.5:1");
    EXPECT_EQ(simp_pp(buf.data(), &n), 0);
    load("x:2 ^:2 2:2 ^:1 3:1");
    EXPECT_EQ(simp_pp(buf.data(), &n), 1);
    EXPECT_EQ(organized_listing(), "x^(2*3)");
    // The outer power must take the inner one as its whole base.
    load("y:2 *:2 x:3 ^:3 2:3 ^:1 3:1");
    EXPECT_EQ(simp_pp(buf.data(), &n), 0);
}

// Regression: x*2 = ((-4)^1.5)^1.5 was solved as x = 8 + 8*i# instead of
// -8 - 8*i#: (-4)^1.5 became 8*(i#^3), and (i#^3)^1.5 was merged into i#^4.5,
// which lies on the other side of the plane.  A power of a power merges only
// where the value is kept for every base.
TEST_F(DriverDetails, PowerOfPowerMergesOffThePositiveAxisOnlyForIntegers) {
    const struct {
        const char *in;
        int changed;
        const char *out;
    } cases[] = {
        {"i#:2 ^:2 3:2 ^:1 1.5:1", 0, "(i#^3)^1.5"},
        {"sign:2 ^:2 3:2 ^:1 0.5:1", 0, "(sign^3)^0.5"},
        {"-2:2 ^:2 3:2 ^:1 0.5:1", 0, "((-2)^3)^0.5"},
        {"i#:2 ^:2 0.5:2 ^:1 y:1", 0, "(i#^0.5)^y"},
        {"i#:2 ^:2 0.5:2 ^:1 4:1", 1, "i#^(0.5*4)"},
        {"-2:2 ^:2 0.5:2 ^:1 2:1", 1, "(-2)^(0.5*2)"},
        // Any base: (u^a)^b is u^(a*b) for every real and complex u only
        // for an integer b, or |a| < 1 with branches that agree.
        {"x:2 ^:2 3:2 ^:1 1.5:1", 0, "(x^3)^1.5"},      // -i# against i# at x = -1
        {"x:2 ^:2 2:2 ^:1 y:1", 0, "(x^2)^y"},          // 2 against -2 at x = -2, y = 0.5
        {"x:2 ^:2 -1:2 ^:1 0.5:1", 0, "(x^-1)^0.5"},    // i# against -i# at x = -1
        {"x:2 ^:2 0.333333333333333333:2 ^:1 0.5:1", 0, "(x^0.333333333333)^0.5"},
        {"x:2 ^:2 0.5:2 ^:1 0.5:1", 1, "x^(0.5*0.5)"},
        {"x:2 ^:2 y:2 ^:1 2:1", 1, "x^(y*2)"},
        {"2:2 ^:2 3:2 ^:1 x:1", 1, "2^(3*x)"},          // a positive base
    };
    for (const auto &c : cases) {
        load(c.in);
        EXPECT_EQ(simp_pp(buf.data(), &n), c.changed) << c.in;
        EXPECT_EQ(organized_listing(), c.out) << c.in;
    }
}

// Regression: reorder brought -1*(5-x-x^2) behind 0.75, the folding after it
// made -4.25+x+x^2, and elim_loop ended there; the next call put x first.
// One call must leave the sum in order, and a second call must keep it.
TEST_F(DriverDetails, ElimLoopOrdersASumThatFoldsToANegativeStart) {
    load("5:3 -:3 x:3 -:3 x:4 ^:4 2:4 *:2 -1:2 +:1 0.75:1");
    elim_loop(buf.data(), &n);
    EXPECT_EQ(listing(), "x - 4.25 + (x^2)");
    std::vector<token> once(buf.begin(), buf.begin() + n);
    elim_loop(buf.data(), &n);
    EXPECT_TRUE(unchanged(once)) << levels();
}

TEST_F(DriverDetails, SimpLoopReportsFactorTimes) {
    load("x:1 *:1 x:1");
    EXPECT_EQ(simp_loop(buf.data(), &n), 1);
    load("2:2 *:2 x:2 +:1 3:2 *:2 x:2");
    EXPECT_EQ(simp_loop(buf.data(), &n), 0);
}

TEST_F(DriverDetails, EmptyExpressionUntouched) {
    buf[0] = make_constant(7.0, 3);
    n = 0;
    EXPECT_EQ(simp_loop(buf.data(), &n), 0);
    simp_side(buf.data(), &n);
    simpv_side(buf.data(), &n, 0);
    simpb_side(buf.data(), &n, 1, 2);
    simp_i(buf.data(), &n);
    elim_loop(buf.data(), &n);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(buf[0].level, 3);
}

TEST_F(DriverDetails, SimpSubBothSides) {
    int i = next_espace();
    std::vector<token> l = tn::parse("2:2 *:2 x:2 +:1 3:2 *:2 x:2");
    std::vector<token> r = tn::parse("x:1 *:1 x:1");
    std::copy(l.begin(), l.end(), lhs[i]);
    std::copy(r.begin(), r.end(), rhs[i]);
    n_lhs[i] = (int)l.size();
    n_rhs[i] = (int)r.size();
    simp_sub(i);
    n = n_lhs[i];
    std::copy(lhs[i], lhs[i] + n, buf.begin());
    EXPECT_EQ(listing(), "5*x");
    n = n_rhs[i];
    std::copy(rhs[i], rhs[i] + n, buf.begin());
    EXPECT_EQ(listing(), "x^2");
    n_lhs[i] = n_rhs[i] = 0;
}

// simpb_side factors by the 500 smallest variable codes only.  In
//   f_1 + ... + f_k + p*s + p*t + p*w + q*s
// p is the most frequent variable and, listed, is taken out first:
// p*(s + t + w) + q*s.  Give p the largest code and enough fillers f_i that
// it is the 501st: s (next most frequent) goes first, s*(p + q), and p*t +
// p*w only meet in the final exact-match pass: p*(t + w).
TEST_F(DriverDetails, SimpbSideListsAtMost500Variables) {
    for (int fillers : {495, 496}) {
        SCOPED_TRACE(fillers);
        clear_all();
        for (int k = 0; k < 26; k++) {
            char name[2] = {(char)('a' + k), 0};
            var_names[k] = strdup(name);
        }
        for (int k = 0; k < fillers; k++) {
            char name[16];
            snprintf(name, sizeof name, "f%d", k);
            var_names[26 + k] = strdup(name);
        }
        var_names[26 + fillers] = strdup("p");
        long p = VAR_FIRST_NAMED + 26 + fillers;
        n = 0;
        auto put = [&](const token &t) { buf[(size_t)n++] = t; };
        for (int k = 0; k < fillers; k++) {
            put(make_variable(VAR_FIRST_NAMED + 26 + k, 1));
            put(make_operator(OP_PLUS, 1));
        }
        for (char c : {'s', 't', 'w'}) {
            put(make_variable(p, 2));
            put(make_operator(OP_TIMES, 2));
            put(make_variable(tn::var(c), 2));
            put(make_operator(OP_PLUS, 1));
        }
        put(make_variable(tn::var('q'), 2));
        put(make_operator(OP_TIMES, 2));
        put(make_variable(tn::var('s'), 2));
        simpb_side(buf.data(), &n, 1, 2);
        std::string text = listing();
        char last[16];
        snprintf(last, sizeof last, "f%d", fillers - 1);
        std::string tail = text.substr(text.rfind(last));
        if (fillers == 495)
            EXPECT_EQ(tail, "f494 + (p*(s + t + w)) + (q*s)");
        else
            EXPECT_EQ(tail, "f495 + (s*(p + q)) + (p*(t + w))");
    }
}

}  // namespace
