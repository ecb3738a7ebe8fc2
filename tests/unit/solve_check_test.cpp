// Solutions checked against the equation they came from: the numeric
// evaluator of the check, and whole solves of equations whose steps add or
// lose solutions, with the roots worked out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <string>
#include <vector>

#include "core/parse.h"
#include "display/list.h"
#include "solve/check.h"
#include "solve/solve.h"
#include "token_notation.h"

namespace {

using cplx = std::complex<double>;

cplx value_of(const char *tokens, const check_point &pt, check_status *status) {
    std::vector<token> t = tn::parse(tokens);
    cplx v;
    double scale;
    *status = check_eval(t.data(), (int)t.size(), pt, &v, &scale);
    return v;
}

// The evaluator follows the program's arithmetic: real odd roots of
// negative reals, principal values elsewhere, and "undefined" exactly where
// a divisor vanishes.
TEST(CheckEval, ValuesAndUndefinedPoints) {
    check_point pt;
    pt.set(tn::var('x'), 1.0);
    const struct {
        const char *tokens;
        check_status status;
        cplx value;
    } cases[] = {
        {"-8:1 ^:1 0.33333333333333331:1", CHECK_VALUE, -2.0},
        {"-8:1 ^:1 0.66666666666666663:1", CHECK_VALUE, 4.0},
        {"-4:1 ^:1 0.5:1", CHECK_VALUE, cplx(0, 2)},
        {"i#:1 ^:1 0.66666666666666663:1", CHECK_VALUE, std::polar(1.0, M_PI / 3)},
        {"-1.5:1 !:1 0:1", CHECK_VALUE, -2 * std::sqrt(M_PI)},
        {"-7:1 %:1 3:1", CHECK_VALUE, -1.0},
        // 0.1 + 0.2 - 0.3 cancels to exactly 0, as in constant folding
        {"0.1:1 +:1 0.2:1 -:1 0.3:1", CHECK_VALUE, 0.0},
        // (x^2 - 1)/(x - 1) at x = 1 is 0/0
        {"x:2 ^:2 2:2 -:2 1:2 /:1 x:2 -:2 1:2", CHECK_UNDEFINED, 0.0},
        {"3:1 /:1 x:2 -:2 1:2", CHECK_UNDEFINED, 0.0},
        {"0:1 ^:1 -1:1", CHECK_UNDEFINED, 0.0},
        {"-2:1 !:1 0:1", CHECK_UNDEFINED, 0.0},
        {"y:1 +:1 1:1", CHECK_UNKNOWN, 0.0},  // y has no value
        {"inf:1", CHECK_UNKNOWN, 0.0},
    };
    for (const auto &c : cases) {
        check_status s;
        cplx v = value_of(c.tokens, pt, &s);
        EXPECT_EQ(s, c.status) << c.tokens;
        if (s != CHECK_VALUE) continue;
        EXPECT_NEAR(v.real(), c.value.real(), 1e-12) << c.tokens;
        EXPECT_NEAR(v.imag(), c.value.imag(), 1e-12) << c.tokens;
    }
}

class SolveChecked : public ::testing::Test {
protected:
    void SetUp() override {
        tn::ensure_work_areas();
        clear_all();
        memset(sign_array, 0, sizeof sign_array);
        saved_debug = debug_level;
        debug_level = 0;
        saved_modulus = true_modulus;
        saved_gfp = gfp;
        gfp = stdout;
    }
    void TearDown() override {
        debug_level = saved_debug;
        true_modulus = saved_modulus;
        gfp = saved_gfp;
        clear_all();
    }

    // Stores the equation in a space, solves it for var as the prompt does,
    // and keeps what was printed (the note after the result included).
    int run(const char *equation, const char *var) {
        en = next_espace();
        std::string text = equation;
        if (!parse_equation(en, text.data())) return -1;
        before_l.assign(lhs[en], lhs[en] + n_lhs[en]);
        before_r.assign(rhs[en], rhs[en] + n_rhs[en]);
        cur_equation = en;
        int want = next_espace();
        if (want == en) return -1;
        std::string w = var;
        if (!parse_equation(want, w.data())) return -1;
        set_sign_array();
        testing::internal::CaptureStdout();
        int r = solve(want, en);
        if (r) print_solve_note();
        out = testing::internal::GetCapturedStdout();
        return r;
    }

    // The values of the solution under every choice of its sign variables,
    // at the given values of the other variables.
    std::vector<cplx> solution_values(check_point pt) {
        std::vector<long> signs;
        for (int i = 0; i < n_rhs[en]; i += 2)
            if (rhs[en][i].kind == K_VARIABLE && var_base(rhs[en][i].value.variable) == VC_SIGN &&
                std::find(signs.begin(), signs.end(), rhs[en][i].value.variable) == signs.end())
                signs.push_back(rhs[en][i].value.variable);
        std::vector<cplx> values;
        for (unsigned c = 0; c < (1u << signs.size()); c++) {
            for (size_t k = 0; k < signs.size(); k++) pt.set(signs[k], (c >> k) & 1 ? -1.0 : 1.0);
            cplx v;
            double scale;
            EXPECT_EQ(check_eval(rhs[en], n_rhs[en], pt, &v, &scale), CHECK_VALUE) << out;
            values.push_back(v);
        }
        return values;
    }

    static long named(const char *name) {
        long v = 0;
        std::string n = name;
        parse_var(&v, n.data());
        return v;
    }

    bool unchanged() const {
        return n_lhs[en] == (int)before_l.size() && n_rhs[en] == (int)before_r.size() &&
               memcmp(lhs[en], before_l.data(), before_l.size() * sizeof(token)) == 0 &&
               memcmp(rhs[en], before_r.data(), before_r.size() * sizeof(token)) == 0;
    }

    int en = 0;
    std::string out;
    std::vector<token> before_l, before_r;
    int saved_debug = 0, saved_modulus = 0;
    FILE *saved_gfp = nullptr;
};

// Every true root and only true roots: the values of the printed solution
// (all choices of its sign variables) are exactly the roots listed, which
// were found by hand.  An empty list means no solution at all.
TEST_F(SolveChecked, SolutionsAreTheTrueRoots) {
    const double s3 = std::sqrt(3.0);
    const struct {
        const char *equation;
        std::vector<cplx> roots;
        bool note;  // a line names sign choices that failed
    } cases[] = {
        // a zero base to a positive power is 0
        {"x^2=0", {0.0}, false},
        {"x^3=0", {0.0}, false},
        {"x^2-2*a*x+a^2=0", {1.7}, false},  // at a = 1.7
        // raising to 1/c for a fractional c keeps the principal branch:
        // (-2 + 2*sqrt(3)*i#)^1.5 = 8*e^(pi*i#) = -8
        {"x^1.5=-8", {cplx(-2, 2 * s3)}, false},
        {"x^(3/2)=-27", {std::polar(9.0, 2 * M_PI / 3)}, false},
        {"x^0.5*x=-8", {cplx(-2, 2 * s3)}, false},
        {"x^1.5=i#", {std::polar(1.0, M_PI / 3)}, false},
        // with a real-valued odd root, the real root: (-(2^(5/3)))^0.6 = -2
        {"x^0.6=-2", {-std::pow(2.0, 5.0 / 3)}, false},
        // X = x^1.5 is 1 or -2; the real root of (-2)^(2/3) is no solution
        {"x^3+x^1.5-2=0", {1.0}, true},
        // squaring adds a root
        {"x+x^0.5=2", {1.0}, true},
        {"x-2*x^0.5=10", {12 + 2 * std::sqrt(11.0)}, true},
        {"(x^2+1)^0.5=x-2", {}, false},
        {"x^0.5=-1+i#", {}, false},  // a principal square root has no negative real part
        // a divisor that cancelled: its root is no solution
        {"(x^2-1)/(x-1)=3", {2.0}, true},
        {"(x^2-1)/(x-1)=0", {-1.0}, true},
        {"(x^2+x)/x=1", {}, false},
        {"(x^2-5*x+6)/(x-2)=0", {3.0}, true},
        {"((x-a)*(x-b))/(x-a)=0", {-0.4}, false},  // at b = -0.4
        // infinity is not a value of x
        {"1/x=0", {}, false},
        {"1/x=2/x", {}, false},
        {"(x+4)/x=1", {}, false},
        // solutions that check out are left as they were
        {"x^2=4", {2.0, -2.0}, false},
        {"x^3=x", {1.0, -1.0}, false},
        {"x/(x+1)=2", {-2.0}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.equation);
        int r = run(c.equation, "x");
        ASSERT_GE(r, 0) << "parse";
        if (c.roots.empty()) {
            EXPECT_EQ(r, 0) << out;
            EXPECT_NE(out.find("There are no solutions.\nSolve failed.\n"), std::string::npos) << out;
            EXPECT_TRUE(unchanged()) << "a failed solve leaves the equation as it was";
            continue;
        }
        if (r == 0) {
            ADD_FAILURE() << "the solve failed: " << out;
            continue;
        }
        EXPECT_EQ(out.find("does not satisfy") != std::string::npos ||
                      out.find("do not satisfy") != std::string::npos,
                  c.note)
            << out;
        check_point pt;
        pt.set(named("a"), 1.7);
        pt.set(named("b"), -0.4);
        std::vector<cplx> got = solution_values(pt);
        // the same values, each root once (a single remaining choice is
        // written into the result)
        EXPECT_EQ(got.size(), c.roots.size()) << out;
        for (const cplx &want : c.roots) {
            bool found = false;
            for (const cplx &g : got) found |= std::abs(g - want) < 1e-9 * std::max(1.0, std::abs(want));
            EXPECT_TRUE(found) << "root " << want << " missing: " << out;
        }
    }
}

// Where the other variables decide which sign choice solves the equation
// (or whether a divisor vanishes), the check says nothing and keeps the
// result: (x^2 - a^2)/(x - a) = 0 is solved by x = -a, which is the choice
// sign = -1 of (a^2)^0.5*sign for a > 0 and sign = 1 for a < 0.
TEST_F(SolveChecked, OpenChecksSayNothing) {
    const char *cases[] = {"(x^2-a^2)/(x-a)=0", "((x-a)*(x-b))/(x-a)=0", "x^0.5=y", "x/(y-1)=3",
                           "(x^2-y)/(x-1)=0"};
    for (const char *eq : cases) {
        SCOPED_TRACE(eq);
        ASSERT_NE(run(eq, "x"), 0) << out;
        EXPECT_EQ(out.find("satisfy"), std::string::npos) << out;
        EXPECT_EQ(out.find("There are no solutions."), std::string::npos) << out;
    }
}

// Each inverse modulus takes an integer variable of its own, and the verdict
// "no solutions" follows the modulus in force: by default the remainder has
// the sign of the dividend.
TEST_F(SolveChecked, InverseModuli) {
    const struct {
        const char *equation;
        int true_mod;
        bool solvable;
    } cases[] = {
        {"x%5=2", 0, true},   {"x%5=-2", 0, true},  {"x%5=4.5", 0, true},
        {"x%5=5", 0, false},  {"x%5=-5", 0, false}, {"x%5=7", 0, false},
        {"x%5=-2", 1, false}, {"x%5=2", 1, true},   {"x%5=5", 1, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.equation) + (c.true_mod ? " with true_modulus" : ""));
        true_modulus = c.true_mod;
        int r = run(c.equation, "x");
        EXPECT_EQ(r != 0, c.solvable) << out;
        if (!c.solvable) {
            EXPECT_NE(out.find("There are no solutions."), std::string::npos) << out;
        }
    }

    // (x%5)%3 = 1: x = 1 + 3*integer + 5*integer1.  One variable for both
    // multiples (1 + 8*integer) would claim x = 17.
    true_modulus = 0;
    ASSERT_NE(run("(x%5)%3=1", "x"), 0) << out;
    std::vector<long> ints;
    for (int i = 0; i < n_rhs[en]; i += 2)
        if (rhs[en][i].kind == K_VARIABLE && var_base(rhs[en][i].value.variable) == VC_INTEGER &&
            std::find(ints.begin(), ints.end(), rhs[en][i].value.variable) == ints.end())
            ints.push_back(rhs[en][i].value.variable);
    ASSERT_EQ(ints.size(), 2u) << out;
    for (int k1 = -2; k1 <= 2; k1++) {
        for (int k2 = -2; k2 <= 2; k2++) {
            check_point pt;
            pt.set(ints[0], (double)k1);
            pt.set(ints[1], (double)k2);
            cplx v;
            double scale;
            ASSERT_EQ(check_eval(rhs[en], n_rhs[en], pt, &v, &scale), CHECK_VALUE);
            // 1 + 3*k1 + 5*k2 in one order or the other
            double a = 1 + 3 * k1 + 5 * k2, b = 1 + 5 * k1 + 3 * k2;
            EXPECT_TRUE(v.real() == a || v.real() == b) << v;
        }
    }
}

// The listing, the parser and calculate know integer1, integer2, ...
TEST_F(SolveChecked, IntegerVariablesHaveNames) {
    long v;
    ASSERT_NE(parse_var(&v, (char *)"integer2"), nullptr);
    EXPECT_EQ(var_base(v), VC_INTEGER);
    list_var(v, LANG_NORMAL);
    EXPECT_STREQ(var_str, "integer2");
}

}  // namespace
