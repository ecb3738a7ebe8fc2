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

#include "core/flag_guard.h"
#include "core/list.h"
#include "core/parse.h"
#include "engine/solve/check.h"
#include "engine/solve/solve.h"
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
        spaces = solve_solution_spaces();
        if (spaces.empty()) spaces.push_back(en);
        if (r) print_solve_note();
        out = testing::internal::GetCapturedStdout();
        return r;
    }

    // The values of the solutions (in every space the solve filled) under
    // every choice of their sign variables, at the given values of the
    // other variables.
    std::vector<cplx> solution_values(check_point pt) {
        std::vector<cplx> values;
        for (int i : spaces) {
            std::vector<long> signs;
            for (int k = 0; k < n_rhs[i]; k += 2)
                if (rhs[i][k].kind == K_VARIABLE && var_base(rhs[i][k].value.variable) == VC_SIGN &&
                    std::find(signs.begin(), signs.end(), rhs[i][k].value.variable) == signs.end())
                    signs.push_back(rhs[i][k].value.variable);
            for (unsigned c = 0; c < (1u << signs.size()); c++) {
                for (size_t k = 0; k < signs.size(); k++) pt.set(signs[k], (c >> k) & 1 ? -1.0 : 1.0);
                cplx v;
                double scale;
                EXPECT_EQ(check_eval(rhs[i], n_rhs[i], pt, &v, &scale), CHECK_VALUE) << out;
                values.push_back(v);
            }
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
    std::vector<int> spaces;  // the spaces holding the solutions
    std::string out;
    std::vector<token> before_l, before_r;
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
        // both principal roots: (-2 +- 2*sqrt(3)*i#)^1.5 = 8*e^(+-pi*i#) =
        // -8; 4, the square of the third cube root -2 of -8, gives 8
        {"x^1.5=-8", {cplx(-2, 2 * s3), cplx(-2, -2 * s3)}, false},
        {"x^(3/2)=-27", {std::polar(9.0, 2 * M_PI / 3), std::polar(9.0, -2 * M_PI / 3)}, false},
        {"x^0.5*x=-8", {cplx(-2, 2 * s3), cplx(-2, -2 * s3)}, false},
        {"x^1.5=i#", {std::polar(1.0, M_PI / 3)}, false},
        // the same when the negative side is a constant expression
        {"x^1.5=-8*pi",
         {std::polar(std::pow(8 * M_PI, 2.0 / 3), 2 * M_PI / 3), std::polar(std::pow(8 * M_PI, 2.0 / 3), -2 * M_PI / 3)},
         false},
        {"x^1.5=-3-pi",
         {std::polar(std::pow(3 + M_PI, 2.0 / 3), 2 * M_PI / 3), std::polar(std::pow(3 + M_PI, 2.0 / 3), -2 * M_PI / 3)},
         false},
        // x^2.5 = -2^-1.5 on the way: |x| = 2^-0.6, arg x = pi/2.5
        {"-x=(0.5/x)^1.5", {std::polar(std::pow(2.0, -0.6), 0.4 * M_PI)}, false},
        // a polynomial equation has all its roots: the cube roots of -27
        // are -3 and 3*e^(+-i*pi/3); x + 1 is -2 or 2*e^(+-i*pi/3) = 1 +- sqrt(3)*i
        {"x^3=-27", {-3.0, std::polar(3.0, M_PI / 3), std::polar(3.0, -M_PI / 3)}, false},
        {"(x+1)^3=-8", {-3.0, cplx(0, s3), cplx(0, -s3)}, false},
        {"x^-3=-8", {-0.5}, false},
        // with a real-valued odd root, the real root: (-(2^(5/3)))^0.6 = -2
        {"x^0.6=-2", {-std::pow(2.0, 5.0 / 3)}, false},
        // u = x^0.5 in u^6 + u^3 - 2 = (u^3 - 1)*(u^3 + 2): x = u^2 is a
        // solution where u is its principal root: u = 1 and u = 2^(1/3)*e^(+-i*pi/3),
        // so x = 1 and 2^(2/3)*e^(+-2*i*pi/3)
        {"x^3+x^1.5-2=0",
         {1.0, std::polar(std::pow(2.0, 2.0 / 3), 2 * M_PI / 3), std::polar(std::pow(2.0, 2.0 / 3), -2 * M_PI / 3)},
         false},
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
        // a root of a square is |x|: both signs solve it ((x*x)^0.5 was split
        // into x^0.5*x^0.5, which folded to x and lost -3)
        {"(x*x)^0.5=3", {3.0, -3.0}, false},
        {"(x^2)^0.5=3", {3.0, -3.0}, false},
        // (x/4)^0.5 = 2 only for x = 16; (4*x)^0.5 = 2 only for x = 1
        {"(x/4)^0.5=2", {16.0}, false},
        {"(4*x)^0.5=2", {1.0}, false},
        // solutions that check out are left as they were
        {"x^2=4", {2.0, -2.0}, false},
        {"x^3=x", {0.0, 1.0, -1.0}, false},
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
// sign = -1 of (a^2)^0.5*sign for a > 0 and sign = 1 for a < 0.  A solution
// that holds only past a threshold far from 1 is kept as well: x = (a-3)^2
// solves x^0.5 = a - 3 for a >= 3, x = (0.01 - a^2)^2 solves its equation
// for |a| <= 0.1.
TEST_F(SolveChecked, OpenChecksSayNothing) {
    const char *cases[] = {"(x^2-a^2)/(x-a)=0", "((x-a)*(x-b))/(x-a)=0", "x^0.5=y", "x/(y-1)=3",
                           "(x^2-y)/(x-1)=0", "x^0.5=a-3", "x^0.5=a*b-30", "x^0.5=0.01-a^2"};
    for (const char *eq : cases) {
        SCOPED_TRACE(eq);
        ASSERT_NE(run(eq, "x"), 0) << out;
        EXPECT_EQ(out.find("satisfy"), std::string::npos) << out;
        EXPECT_EQ(out.find("There are no solutions."), std::string::npos) << out;
    }
}

// The small root of x^2 - 1e8*x + 1 = 0 (about 1e-8) is computed as
// 1/r1, not as 5e7 - 5e7: both choices hold and both roots are right to the
// last places.  Squaring x^0.5 = 100000*x - 1 brings in the root
// (200001 - 400001^0.5)/2e10, where the sides differ by 6.3e-3, far more
// than the rounding the root carries: it is dropped, and named by its value.
TEST_F(SolveChecked, RoundingOfTheSolutionIsNoMiss) {
    ASSERT_NE(run("x^2-100000000*x+1=0", "x"), 0) << out;
    EXPECT_EQ(out.find("satisfy"), std::string::npos) << out;
    check_point pt;
    std::vector<cplx> got = solution_values(pt);
    ASSERT_EQ(got.size(), 2u) << out;
    std::sort(got.begin(), got.end(), [](cplx a, cplx b) { return a.real() < b.real(); });
    EXPECT_NEAR(got[0].real(), 1.0000000000000001e-8, 1e-22);
    EXPECT_NEAR(got[1].real(), 99999999.99999999, 1e-7);

    ASSERT_NE(run("x^0.5=100000*x-1", "x"), 0) << out;
    EXPECT_NE(out.find("x = 5e-11*(200001 - (400001^0.5)) does not satisfy"), std::string::npos) << out;
    got = solution_values(pt);
    ASSERT_EQ(got.size(), 1u) << out;
    EXPECT_NEAR(got[0].real(), (200001 + std::sqrt(400001.0)) / 2e10, 1e-18);
}

// A solve that fails after it has gone through a solve for zero leaves the
// equation as it was typed, not the zero form: x^2/(x-1) = x+1 comes down to
// 0 = -1 (no values) and (x^2-1)/(x+1) = x-1 to 0 = 0 (an identity).
TEST_F(SolveChecked, FailedSolveLeavesTheEquation) {
    const char *cases[] = {"x^2/(x-1)=x+1", "(x^2-1)/(x+1)=x-1"};
    for (const char *eq : cases) {
        SCOPED_TRACE(eq);
        EXPECT_EQ(run(eq, "x"), 0) << out;
        EXPECT_NE(out.find("Solve failed."), std::string::npos) << out;
        EXPECT_TRUE(unchanged()) << out;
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
        const flag_guard<int> modulus(true_modulus, c.true_mod);
        int r = run(c.equation, "x");
        EXPECT_EQ(r != 0, c.solvable) << out;
        if (!c.solvable) {
            EXPECT_NE(out.find("There are no solutions."), std::string::npos) << out;
        }
    }

    // (x%5)%3 = 1: the second inverse modulus declines.  x % 5 = 1 + 3*k
    // holds only for k = 0 and 1, which no integer variable can express;
    // 1 + 3*integer + 5*integer1 would claim every integer (x = 7 gives
    // 7%5 = 2 and 2%3 = 2).  The solve fails and the equation stays.
    EXPECT_EQ(run("(x%5)%3=1", "x"), 0) << out;
    EXPECT_NE(out.find("Solve failed."), std::string::npos) << out;
    for (int i = 0; i < n_rhs[en]; i += 2)
        EXPECT_FALSE(rhs[en][i].kind == K_VARIABLE &&
                     var_base(rhs[en][i].value.variable) == VC_INTEGER)
            << out;
}

// A solution with an integer variable holds for every integer, or says for
// which ones: with the remainder of the dividend's sign, x%5 = 2 needs
// x >= 0 and x%5 = -2 needs x <= 0; under true_modulus (x-1)%3 = -x needs
// -3 < x <= 0, that is integer -2 or -1 in x = (1 + 3*integer)/2.
TEST_F(SolveChecked, IntegerSolutionsSayForWhichIntegers) {
    const struct {
        const char *equation;
        int true_mod;
        const char *note;  // "" for none
    } cases[] = {
        {"x%5=2", 0, "The solution holds only for integer >= 0.\n"},
        {"x%5=-2", 0, "The solution holds only for integer <= 0.\n"},
        {"x%5=2", 1, ""},
        {"x%3=0", 0, ""},
        {"x^2=(x-1)%3+x^2+x", 1, "The solution holds only for integer from -2 to -1.\n"},
        {"x^2=(x-7)%3+x^2+x", 1, "The solution holds only for integer from -4 to -3.\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.equation) + (c.true_mod ? " with true_modulus" : ""));
        clear_all();
        const flag_guard<int> modulus(true_modulus, c.true_mod);
        ASSERT_NE(run(c.equation, "x"), 0) << out;
        if (*c.note) {
            EXPECT_NE(out.find(c.note), std::string::npos) << out;
        } else {
            EXPECT_EQ(out.find("holds only"), std::string::npos) << out;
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
