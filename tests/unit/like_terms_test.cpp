// The like-term passes on their own: the raw results they leave for the
// drivers to fold, shown through the one-line listing after organize (every
// sub-group printed in parentheses), and the cases each must leave alone.
#include <functional>

#include "core/flag_guard.h"
#include "engine/simplify/like_terms.h"
#include "simp_fixture.h"
#include "value_check.h"

namespace {

using pass_fn = std::function<int(token *, int *)>;

struct pass_case {
    const char *name;
    const char *input;     // token notation, in level normal form
    pass_fn pass;
    const char *expected;  // organized listing; nullptr: no change expected
    // a^x*b^x as (a*b)^x holds for positive bases: values are compared there
    bool positive_only = false;
};

const pass_fn sub_itself = subtract_itself;
const pass_fn plus0 = [](token *p, int *np) { return factor_plus(p, np, 0, 0.0); };
const pass_fn plus_all = [](token *p, int *np) { return factor_plus(p, np, VC_ALL, 0.0); };
const pass_fn divide0 = [](token *p, int *np) { return factor_divide(p, np, 0, 0.0); };
const pass_fn times = factor_times;
const pass_fn power = factor_power;
pass_fn constants(int mode) {
    return [mode](token *p, int *np) { return factor_constants(p, np, mode); };
}

// A failing row names its case instead of printing the struct's bytes.
void PrintTo(const pass_case &c, std::ostream *os) { *os << c.name << ": " << c.input; }

class LikeTerms : public SimpFixture, public ::testing::WithParamInterface<pass_case> {};

TEST_P(LikeTerms, RawResult) {
    const pass_case &c = GetParam();
    load(c.input);
    std::vector<token> before(buf.begin(), buf.begin() + n);
    int changed = c.pass(buf.data(), &n);
    if (!c.expected) {
        EXPECT_EQ(changed, 0) << listing();
        EXPECT_TRUE(unchanged(before)) << levels();
        return;
    }
    EXPECT_NE(changed, 0);
    EXPECT_TRUE(same_value_as(before.data(), (int)before.size(), buf.data(), n, c.positive_only))
        << c.name;
    EXPECT_EQ(organized_listing(), c.expected) << levels();
}

const pass_case cases[] = {
    // subtract_itself: terms equal but for their leading coefficient
    {"two_x_plus_three_x", "2:2 *:2 x:2 +:1 3:2 *:2 x:2", sub_itself, "x*((2*1) + (3*1))"},
    {"x_minus_x", "x:1 -:1 x:1", sub_itself, "x*(1 - 1)"},
    {"two_x_minus_two_x", "2:2 *:2 x:2 -:1 2:2 *:2 x:2", sub_itself, "x*((2*1) - (2*1))"},
    {"coefficient_on_one_side", "x:2 *:2 y:2 +:1 3:2 *:2 x:2 *:2 y:2", sub_itself,
     "x*y*(1 + (3*1))"},
    {"divided_coefficient", "2:2 /:2 x:2 +:1 3:2 /:2 x:2", sub_itself, "1/x*((2/1) + (3/1))"},
    {"opposite_terms", "2:2 *:2 a:3 -:3 b:3 +:1 3:2 *:2 b:3 -:3 a:3", sub_itself,
     "(a - b)*((2*1) - (3*1))"},
    {"first_term_subtracted", "y:1 -:1 x:1 +:1 4:2 *:2 x:2", sub_itself,
     "y + (x*(-1 + (4*1)))"},
    {"x_plus_y_alone", "x:1 +:1 y:1", sub_itself, nullptr},
    {"divisor_is_not_a_coefficient", "2:2 /:2 x:2 +:1 3:2 *:2 x:2", sub_itself, nullptr},
    {"x_times_y_not_x", "x:2 *:2 y:2 +:1 x:1", sub_itself, nullptr},

    // factor_plus: a factor common to two terms
    {"a_x_plus_b_x", "a:2 *:2 x:2 +:1 b:2 *:2 x:2", plus0, "x*((a*1) + (b*1))"},
    {"x_plus_y_plus", "x:1 +:1 y:1", plus0, nullptr},
    {"x_plus_one", "x:1 +:1 1:1", plus0, nullptr},
    {"x2_plus_x3", "x:2 ^:2 2:2 +:1 x:2 ^:2 3:2", plus0,
     "(x^2)*(((x^(2 - 2))*1) + (x^(3 - 2)))"},
    {"x2_plus_x3_exact_only", "x:2 ^:2 2:2 +:1 x:2 ^:2 3:2", plus_all, nullptr},
    {"x_plus_x2", "x:1 +:1 x:2 ^:2 2:2", plus0, "x*(1 + (x^(2 - 1)))"},
    {"half_powers", "x:2 ^:2 0.5:2 +:1 x:2 ^:2 1.5:2", plus0,
     "(x^0.5)*(((x^(0.5 - 0.5))*1) + (x^(1.5 - 0.5)))"},
    {"root_and_x_left_alone", "x:2 ^:2 0.5:2 +:1 x:1", plus0, nullptr},
    {"symbolic_shorter_first", "x:2 ^:2 y:2 +:1 x:2 ^:2 2:3 *:3 y:3", plus0,
     "(x^y)*(1 + (x^((2*y) - y)))"},
    {"symbolic_shorter_second", "x:2 ^:2 2:3 *:3 y:3 +:1 x:2 ^:2 y:2", plus0,
     "(x^y)*(1 + (x^((2*y) - y)))"},
    {"symbolic_smaller_weight", "x:2 ^:2 3:3 *:3 y:3 +:1 x:2 ^:2 2:3 *:3 y:3", plus0,
     "(x^(2*y))*(1 + (x^((3*y) - (2*y))))"},
    {"opposite_bases_even_power", "-1:3 *:3 x:3 ^:2 2:2 +:1 x:2 ^:2 3:2", plus0,
     "((-1*x)^2)*((((-1*x)^(2 - 2))*1) + (x^(3 - 2)))"},
    {"opposite_bases_symbolic_declined", "-1:3 *:3 x:3 ^:2 y:2 +:1 x:2 ^:2 z:2", plus0, nullptr},
    {"constant_base_declined", "2:2 ^:2 x:2 +:1 2:2 ^:2 y:2", plus0, nullptr},

    // factor_divide: common divisors only
    {"a_over_x_plus_b_over_x", "a:2 /:2 x:2 +:1 b:2 /:2 x:2", divide0, "1/x*((a/1) + (b/1))"},
    {"divide_needs_a_divisor", "a:2 *:2 x:2 +:1 b:2 *:2 x:2", divide0, nullptr},

    // factor_times: equal bases in a product
    {"x_times_x", "x:1 *:1 x:1", times, "x^(1 + 1)"},
    {"x_times_x2", "x:1 *:1 x:2 ^:2 2:2", times, "x^(1 + 2)"},
    {"x_over_x", "x:1 /:1 x:1", times, "x^(1 - 1)"},
    {"x2_over_x", "x:2 ^:2 2:2 /:1 x:1", times, "x^(2 - 1)"},
    {"divided_then_multiplied", "1:1 /:1 x:2 ^:2 2:2 *:1 x:2 ^:2 3:2", times,
     "1*(x^((-1*2) + 3))"},
    {"both_divided", "y:1 /:1 x:1 /:1 x:1", times, "y/(x^(1 + 1))"},
    {"constants_not_merged", "2:1 *:1 2:1", times, nullptr},
    {"opposite_base_keeps_sign", "-1:3 *:3 x:3 ^:2 2:2 *:1 x:1", times,
     "((-1*x)^(2 + 1))*-1"},
    {"opposite_base_root_declined", "x:2 ^:2 2:2 *:1 -1:3 *:3 x:3 ^:2 0.5:2", times, nullptr},
    {"base_minus_one_left", "x:1 *:1 -1:2 ^:2 y:2 *:1 -1:2 ^:2 z:2", times, nullptr},

    // factor_power: shared exponent factors
    // A shared exponent that may be fractional needs a positive base:
    // a^0.5*b^0.5 is -1, (a*b)^0.5 is 1 at a = b = -1; and a divided power
    // keeps it whole (1/b^0.5 is not (1/b)^0.5 at b = -1).
    {"a_x_times_b_x_stays", "a:2 ^:2 x:2 *:1 b:2 ^:2 x:2", power, nullptr},
    {"a_x_over_b_x_stays", "a:2 ^:2 x:2 /:1 b:2 ^:2 x:2", power, nullptr},
    {"two_x_times_b_x", "2:2 ^:2 x:2 *:1 b:2 ^:2 x:2", power, "((2^1)*(b^1))^x"},
    {"a_x_over_two_x", "a:2 ^:2 x:2 /:1 2:2 ^:2 x:2", power, "((a^1)*(2^-1))^x"},
    {"b_x_over_a_x_stays", "2:2 ^:2 x:2 /:1 a:2 ^:2 x:2", power, nullptr},
    // an opposite exponent inverts its base the same way: a^-0.5 is not
    // (a^-1)^0.5 at a = -1
    {"two_x_times_a_minus_x_stays", "2:2 ^:2 x:2 *:1 a:2 ^:2 -1:3 *:3 x:3", power, nullptr},
    {"a_x_times_two_minus_x", "a:2 ^:2 x:2 *:1 2:2 ^:2 -1:3 *:3 x:3", power,
     "((a^1)*(2^(-1*1)))^x"},
    {"x2_times_y2", "x:2 ^:2 2:2 *:1 y:2 ^:2 2:2", power, "((x^1)*(y^1))^2"},
    {"shared_factor_of_exponent", "2:2 ^:2 2:3 *:3 x:3 *:1 b:2 ^:2 x:2", power,
     "((2^(2*1))*(b^1))^x"},
    {"shared_factor_with_unknown_base_stays", "a:2 ^:2 2:3 *:3 x:3 *:1 b:2 ^:2 x:2", power,
     nullptr},
    {"different_exponents", "x:2 ^:2 2:2 *:1 y:2 ^:2 3:2", power, nullptr},
    {"two_negative_bases", "-2:2 ^:2 x:2 *:1 -3:2 ^:2 x:2", power, nullptr},

    // factor_constants: the smallest coefficient
    {"six_x_plus_nine_mode0", "6:2 *:2 x:2 +:1 9:1", constants(0), "((6*x/6) + (9/6))*6"},
    {"six_x_plus_nine_mode1", "6:2 *:2 x:2 +:1 9:1", constants(1), nullptr},
    {"six_x_plus_nine_mode2", "6:2 *:2 x:2 +:1 9:1", constants(2), nullptr},
    {"six_x_plus_nine_mode1_inside", "y:1 *:1 6:3 *:3 x:3 +:2 9:2", constants(1),
     "y*((6*x/6) + (9/6))*6"},
    {"six_x_plus_twelve_mode2", "6:2 *:2 x:2 +:1 12:1", constants(2),
     "((6*x/6) + (12/6))*6"},
    {"all_negative", "-2:2 *:2 x:2 -:1 4:1", constants(0), "((-2*x/-2) - (4/-2))*-2"},
    {"all_negative_mode2_takes_minus_one", "-3:2 *:2 x:2 -:1 5:1", constants(2),
     "((-3*x/-1) - (5/-1))*-1"},
    {"inner_sum_first", "3:1 +:1 2:2 *:2 4:4 *:4 x:4 +:3 8:3", constants(2),
     "3 + (2*((4*x/4) + (8/4))*4)"},
    {"smallest_not_gcd", "4:2 *:2 x:2 +:1 6:1", constants(2), nullptr},
    {"unit_coefficient", "x:1 +:1 3:1", constants(0), nullptr},
    {"mode_above_two", "6:2 *:2 x:2 +:1 9:1", constants(3), nullptr},
    {"zero_coefficient_not_divided", "0:2 *:2 x:2 +:1 3:1", constants(0), nullptr},
};

INSTANTIATE_TEST_SUITE_P(Cases, LikeTerms, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<pass_case> &i) {
                             return std::string(i.param.name);
                         });

class LikeTermsRoom : public SimpFixture {};

// A rewrite that would pass n_tokens aborts before touching the expression.
TEST_F(LikeTermsRoom, FullArrayAbortsUntouched) {
    load("6:2 *:2 x:2 +:1 9:1");
    std::vector<token> before(buf.begin(), buf.begin() + n);
    try {
        const flag_guard<int> small(n_tokens, 7);  // the result needs 11 tokens
        factor_constants(buf.data(), &n, 0);
        ADD_FAILURE() << "no abort";
    } catch (abort_error &a) {
        EXPECT_EQ(a.code, ABORT_TOO_BIG);
    }
    EXPECT_TRUE(unchanged(before)) << levels();

    load("2:2 *:2 x:2 +:1 3:2 *:2 x:2");
    {
        const flag_guard<int> exact_fit(n_tokens, 9);  // x*(2*1+3*1) is 9 tokens plus nothing else
        EXPECT_EQ(subtract_itself(buf.data(), &n), 1);
    }
    EXPECT_EQ(n, 9);
    load("2:2 *:2 x:2 +:1 3:2 *:2 x:2 +:1 y:1");
    const flag_guard<int> small(n_tokens, 10);  // 11 tokens needed
    EXPECT_THROW(subtract_itself(buf.data(), &n), abort_error);
}

// Regression: the invariant check of a check build once read the length
// before the pass had shortened the expression and reported the stale tail as
// corrupt (ABORT_INTERNAL).  Every pass here shortens or lengthens its input.
TEST_F(LikeTermsRoom, CheckBuildReadsLengthAfterPass) {
    struct {
        const char *input;
        int (*pass)(token *, int *);
    } runs[] = {
        {"y:1 *:1 z:2 ^:2 -2:2 *:1 0.75:1 /:1 z:1 /:1 x:1", factor_times},
        {"2:2 *:2 x:2 +:1 3:2 *:2 x:2 +:1 y:1", subtract_itself},
        {"2:2 ^:2 x:2 *:1 b:2 ^:2 x:2 *:1 c:1", factor_power},
    };
    for (const auto &r : runs) {
        load(r.input);
        EXPECT_NO_THROW(EXPECT_EQ(r.pass(buf.data(), &n), 1)) << r.input;
    }
}

}  // namespace
