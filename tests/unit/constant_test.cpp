// Constant arithmetic and the power rewrites.  Inputs are written in the
// token notation of token_notation.h (levels matter to these passes); the
// expected results are the one-line listing of the output after organize,
// which is what every caller does next.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/expr.h"
#include "core/flag_guard.h"
#include "core/list.h"
#include "engine/simplify/constant.h"
#include "token_notation.h"

namespace {

class ConstantTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The notation's letters a..z are the named variables 65..90.
        for (int k = 0; k < 26; k++) {
            char name[2] = {(char)('a' + k), 0};
            var_names[k] = strdup(name);
        }
        buf.assign((size_t)n_tokens + 8, token{});
    }

    void load(const char *notation) {
        std::vector<token> e = tn::parse(notation);
        std::copy(e.begin(), e.end(), buf.begin());
        n = (int)e.size();
    }
    std::string listing() {
        std::vector<char> s((size_t)list_string_sub(buf.data(), n, nullptr, 0) + 1, 0);
        list_string_sub(buf.data(), n, s.data(), 0);
        return s.data();
    }
    // Runs pass on the notation, organizes a changed result and lists it.
    template <class F> std::string run(F pass, const char *notation, int *ret) {
        load(notation);
        *ret = pass(buf.data(), &n);
        if (*ret) organize(buf.data(), &n);
        return listing();
    }

    std::vector<token> buf;
    int n = 0;
};

struct row {
    const char *in;
    const char *out;
    int ret;
};

auto combine0 = [](token *p, int *np) { return combine_constants(p, np, 0); };
auto combine1 = [](token *p, int *np) { return combine_constants(p, np, 1); };

// ---------------------------------------------------------------- folding

TEST_F(ConstantTest, FoldsEveryConstantOfALevelIntoTheFirst) {
    const row rows[] = {
        {"x:1 -:1 3:1 +:1 5:1", "x + 2", 1},
        {"x:1 -:1 3:1 +:1 1:1", "x - 2", 1},
        {"x:1 -:1 3:1 -:1 5:1", "x - 8", 1},
        {"2:1 -:1 x:1 +:1 3:1", "5 - x", 1},
        {"2:1 -:1 x:1 -:1 5:1", "-3 - x", 1},
        {"2:1 *:1 x:1 *:1 3:1", "6*x", 1},
        {"x:1 /:1 2:1 /:1 3:1", "x/6", 1},
        {"x:1 /:1 2:1 *:1 3:1", "x*1.5", 1},
        {"2:1 /:1 x:1 /:1 3:1", "0.666666666667/x", 1},
        {"-7:1 %:1 3:1", "-1", 1},
        {"170:1 !:1 0:1", "7.25741561531e+306", 1},
        {"171:1 !:1 0:1", "171!", 0},
        {"0.5:1 !:1 0:1", "0.886226925453", 1},  // gamma(1.5)
        {"2:1 ^:1 10:1", "1024", 1},
        {"-2:1 ^:1 3:1", "-8", 1},
        // a level reduced to one token is lifted into its parent
        {"x:1 *:1 2:2 +:2 3:2", "x*5", 1},
        {"x:1 *:1 2:2 +:2 3:2 *:1 4:1", "x*20", 1},
        {"2:1 *:1 x:2 +:2 3:2 *:1 4:1", "8*(x + 3)", 1},
        {"x:2 +:2 1:2 ^:1 2:2 *:2 3:2", "(x + 1)^6", 1},
        {"x:1 +:1 y:1", "x + y", 0},
        {"x:1 /:1 0:1", "x/0", 0},
    };
    for (const row &r : rows) {
        int ret;
        EXPECT_EQ(run(combine1, r.in, &ret), r.out) << r.in;
        EXPECT_EQ(ret, r.ret) << r.in;
    }
}

TEST_F(ConstantTest, ToleranceSnapsNearZeroSumsAndNearIntegerProducts) {
    const struct {
        const char *in;
        double want;
    } rows[] = {
        {"0.1:1 +:1 0.2:1 -:1 0.3:1", 0.0},  // 5.55e-17 is below 5e-14 * 0.3
        {"2:1 /:1 3:1 *:1 3:1", 2.0},
        {"1:1 /:1 49:1 *:1 49:1", 1.0},  // 0.9999999999999999 snaps to 1
        {"5:2 !:2 0:2 %:1 2:1", 0.0},    // 5! is exactly 120
        {"0.3:1 -:1 0.2:1 -:1 0.1:1", 0.0},  // exact differences of inexact decimals
        // Exact sums of integers are not noise: 20000001^2 - 4*100000010000000 is 1.
        {"400000040000001:1 -:1 400000040000000:1", 1.0},
        {"9007199254740991:1 -:1 9007199254740990:1", 1.0},  // 2^53 - 1 and below
        {"-9007199254740990:1 +:1 9007199254740991:1", 1.0},
        {"1e15:1 +:1 1:1 -:1 1e15:1", 1.0},
        // At 2^53 and beyond, integers may carry the rounding of their input.
        {"9007199254740992:1 -:1 9007199254740990:1", 0.0},
        {"1e17:1 +:1 16:1 -:1 1e17:1", 0.0},
    };
    for (const auto &r : rows) {
        int ret;
        run(combine1, r.in, &ret);
        ASSERT_EQ(n, 1) << r.in;
        EXPECT_EQ(buf[0].value.constant, r.want) << r.in;
        EXPECT_FALSE(std::signbit(buf[0].value.constant)) << r.in;
    }
}

TEST_F(ConstantTest, CalcConstOpRewritesThePrecedingOperator) {
    const struct {
        int prev;
        double a;
        int op;
        double t;
        int want_prev;
        double want;
        int done;
    } rows[] = {
        {OP_MINUS, 3, OP_PLUS, 5, OP_PLUS, 2, 1},      // x-3+5 is x+2
        {OP_MINUS, 3, OP_PLUS, 1, OP_MINUS, 2, 1},     // x-3+1 is x-2
        {OP_PLUS, 3, OP_MINUS, 5, OP_MINUS, 2, 1},     // x+3-5 is x-2
        {0, 3, OP_MINUS, 5, 0, -2, 1},                 // 3-5 opens the level
        {OP_DIVIDE, 2, OP_TIMES, 3, OP_TIMES, 1.5, 1},  // x/2*3 is x*1.5
        {OP_DIVIDE, 2, OP_DIVIDE, 3, OP_DIVIDE, 6, 1},  // x/2/3 is x/6
        {OP_TIMES, 2, OP_DIVIDE, 4, OP_TIMES, 0.5, 1},
        {0, 7, OP_NEGATE, 2, 0, 7, 0},
        {0, 7, 99, 2, 0, 7, 0},
    };
    for (const auto &r : rows) {
        int prev = r.prev;
        double a = r.a;
        EXPECT_EQ(calc_const_op(&prev, &a, r.op, r.t), r.done) << r.a << " op " << r.op << " " << r.t;
        EXPECT_EQ(prev, r.want_prev) << r.a << " op " << r.op << " " << r.t;
        EXPECT_EQ(a, r.want) << r.a << " op " << r.op << " " << r.t;
    }
}

TEST_F(ConstantTest, TrueModulusMakesTheRemainderNonNegative) {
    int ret;
    {
        const flag_guard<int> non_negative(true_modulus, 1);
        EXPECT_EQ(run(combine1, "-7:1 %:1 3:1", &ret), "2");
        EXPECT_EQ(run(combine1, "-7:1 %:1 -3:1", &ret), "2");
        EXPECT_EQ(run(combine1, "7:1 %:1 -3:1", &ret), "1");
    }
    EXPECT_EQ(run(combine1, "7:1 %:1 -3:1", &ret), "1");
    EXPECT_EQ(run(combine1, "-7.5:1 %:1 2:1", &ret), "-1.5");
}

// ---------------------------------------------------------------- roots and negative bases

TEST_F(ConstantTest, PreserveRootsKeepsIrrationalRootsOfRationals) {
    const row rows[] = {
        {"2:1 ^:1 0.5:1", "2^0.5", 0},
        {"4:1 ^:1 0.5:1", "2", 1},
        {"8:2 /:2 27:2 ^:1 1:2 /:2 3:2", "0.666666666667", 1},  // (8/27)^(1/3)
        {"2.5:1 ^:1 2:1", "6.25", 1},
        {"x:1 *:1 3:2 ^:2 0.5:2 *:1 2:1", "x*(3^0.5)*2", 0},
    };
    for (const row &r : rows) {
        int ret;
        EXPECT_EQ(run(combine1, r.in, &ret), r.out) << r.in;
        EXPECT_EQ(ret, r.ret) << r.in;
    }
    int ret;
    {
        const flag_guard<int> evaluating(in_calc_cmd, 1);  // the calculate command wants the number
        EXPECT_EQ(run(combine1, "2:1 ^:1 0.5:1", &ret), "1.41421356237");
    }
    const flag_guard<int> no_roots(preserve_roots, 0);
    EXPECT_EQ(run(combine1, "2:1 ^:1 0.5:1", &ret), "1.41421356237");
}

TEST_F(ConstantTest, NegativeBaseWithFractionalExponent) {
    const struct {
        const char *in;
        int imag;
        const char *out;
        int ret;
    } rows[] = {
        // odd denominators: the real root, whatever the imaginary flag
        {"-8:1 ^:1 1:2 /:2 3:2", 0, "-2", 1},
        {"-8:1 ^:1 1:2 /:2 3:2", 1, "-2", 1},
        {"-8:1 ^:1 2:2 /:2 3:2", 0, "4", 1},
        {"-8:1 ^:1 2:2 /:2 3:2", 1, "4", 1},
        {"-32:1 ^:1 3:2 /:2 5:2", 1, "-8", 1},
        // even denominators: i# only when the flag allows it
        {"-4:1 ^:1 0.5:1", 0, "(-4)^0.5", 0},
        {"-4:1 ^:1 0.5:1", 1, "(4^0.5)*i#", 2},
        {"-2:1 ^:1 0.5:1", 1, "(2^0.5)*i#", 2},
        {"-16:1 ^:1 0.25:1", 1, "2*(i#^0.5)", 2},
        {"-4:1 ^:1 1.5:1", 1, "8*(i#^3)", 2},
        {"y:1 +:1 -4:2 ^:2 0.5:2", 1, "y + ((4^0.5)*i#)", 2},
        // not a simple fraction: kept while roots are preserved
        {"-2:1 ^:1 0.318309886183791:1", 1, "(-2)^0.318309886184", 0},
    };
    for (const auto &r : rows) {
        int ret;
        auto pass = [&](token *p, int *np) { return combine_constants(p, np, r.imag); };
        EXPECT_EQ(run(pass, r.in, &ret), r.out) << r.in << " flag " << r.imag;
        EXPECT_EQ(ret, r.ret) << r.in << " flag " << r.imag;
    }
    // The next fold finishes (-4)^0.5 as 2*i#.
    int ret;
    run(combine1, "-4:1 ^:1 0.5:1", &ret);
    EXPECT_EQ(combine_constants(buf.data(), &n, 1), 1);
    EXPECT_EQ(listing(), "2*i#");
}

TEST_F(ConstantTest, NegativeBaseOfIrrationalPowerGivesPrincipalValue) {
    const flag_guard<int> no_roots(preserve_roots, 0);
    const double t = 1 / M_PI;
    buf[0] = make_constant(-2, 1);
    buf[1] = make_operator(OP_POWER, 1);
    buf[2] = make_constant(t, 1);
    n = 3;
    EXPECT_EQ(combine_constants(buf.data(), &n, 1), 2);
    // re + i#*im with (re, im) = 2^t (cos(pi t), sin(pi t))
    ASSERT_EQ(n, 5);
    std::vector<token> middle(buf.begin() + 1, buf.begin() + 4);
    EXPECT_EQ(tn::dump(middle), tn::canon("+:1 i#:2 *:2"));
    EXPECT_EQ(buf[0].level, 1);
    EXPECT_EQ(buf[4].level, 2);
    EXPECT_NEAR(buf[0].value.constant, std::pow(2, t) * std::cos(1.0), 1e-14);
    EXPECT_NEAR(buf[4].value.constant, std::pow(2, t) * std::sin(1.0), 1e-14);
    // With the flag clear it stays.
    buf[0] = make_constant(-2, 1);
    buf[1] = make_operator(OP_POWER, 1);
    buf[2] = make_constant(t, 1);
    n = 3;
    EXPECT_EQ(combine_constants(buf.data(), &n, 0), 0);
    EXPECT_EQ(n, 3);
}

// ---------------------------------------------------------------- failures and warnings

TEST_F(ConstantTest, ZeroToTheZeroWarnsAndGivesOne) {
    int ret;
    testing::internal::CaptureStdout();
    EXPECT_EQ(run(combine1, "0:1 ^:1 0:1", &ret), "1");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Warning: 0 raised to the power of 0.\n");
    const flag_guard<int> quiet(debug_level, -1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(run(combine1, "0:1 ^:1 0:1", &ret), "1");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// Expects the pass to abort with want_code on the notation, printing message and
// leaving the expression as it was.
#define EXPECT_ABORT(pass, notation, want_code, message)                          \
    do {                                                                     \
        load(notation);                                                      \
        testing::internal::CaptureStdout();                                  \
        int got = -1;                                                        \
        try {                                                                \
            pass(buf.data(), &n);                                            \
        } catch (abort_error & e) {                                          \
            got = e.code;                                                    \
        }                                                                    \
        EXPECT_EQ(testing::internal::GetCapturedStdout(), message) << notation; \
        EXPECT_EQ(got, want_code) << notation;                                    \
        EXPECT_EQ(tn::dump(buf.data(), n), tn::canon(notation));             \
    } while (0)

TEST_F(ConstantTest, ZeroToANegativePowerAbortsTheCommand) {
    EXPECT_ABORT(combine1, "0:1 ^:1 -1:1", ABORT_FPE, "Divide by zero error.\n");
    EXPECT_ABORT(combine1, "x:1 +:1 0:2 ^:2 -0.5:2", ABORT_FPE, "Divide by zero error.\n");
    EXPECT_EQ(domain_check, 0);
}

// Out of the range of a double, or without a value: in an expression the
// power and the factorial at a pole stay as written; where a number is asked
// for, every operator reports it the same way and aborts the command.
TEST_F(ConstantTest, OutOfRangeFoldsStayOrAreReported) {
    int ret;
    testing::internal::CaptureStdout();
    EXPECT_EQ(run(combine1, "10:1 ^:1 400:1", &ret), "10^400");
    EXPECT_EQ(ret, 0);
    EXPECT_EQ(run(combine1, "-1:1 !:1 0:1", &ret), "(-1)!");
    EXPECT_EQ(ret, 0);
    EXPECT_EQ(run(combine1, "x:1 +:1 3:2 ^:2 6561:2", &ret), "x + (3^6561)");
    EXPECT_EQ(ret, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    const flag_guard<int> evaluating(in_calc_cmd, 1);
    const char *overflow = "Overflow error in constant!\n", *by_zero = "Divide by zero error.\n";
    EXPECT_ABORT(combine1, "10:1 ^:1 400:1", ABORT_FPE, overflow);
    EXPECT_ABORT(combine1, "1e308:1 *:1 10:1", ABORT_FPE, overflow);
    EXPECT_ABORT(combine1, "1e308:1 +:1 1e308:1", ABORT_FPE, overflow);
    EXPECT_ABORT(combine1, "-1e308:1 -:1 1e308:1", ABORT_FPE, overflow);
    EXPECT_ABORT(combine1, "0:1 /:1 0:1", ABORT_FPE, by_zero);
    EXPECT_ABORT(combine1, "5:1 /:1 0:1", ABORT_FPE, by_zero);
    EXPECT_ABORT(combine1, "5:1 %:1 0:1", ABORT_FPE, by_zero);
    EXPECT_ABORT(combine1, "-1:1 !:1 0:1", ABORT_FPE, "Factorial of a negative integer is undefined.\n");
    EXPECT_ABORT(combine1, "-3:1 !:1 0:1", ABORT_FPE, "Factorial of a negative integer is undefined.\n");
    // Still numbers: an underflow, a large finite product, a non-integer factorial.
    testing::internal::CaptureStdout();
    EXPECT_EQ(run(combine1, "2:1 ^:1 -1075:1", &ret), "0");
    EXPECT_EQ(run(combine1, "1e300:1 *:1 1e8:1", &ret), "1e+308");
    EXPECT_EQ(run(combine1, "-0.5:1 !:1 0:1", &ret), "1.77245385091");  // gamma(1/2) = pi^0.5
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// pow(10, -400) reports a range error for its underflow to 0; that is not an
// overflow and must not abort the command.  Nor is the power 0: it stays as
// written, except in the calculate command, which wants a number.  A
// subnormal result is a value and folds.
TEST_F(ConstantTest, UnderflowIsNotReportedAsOverflow) {
    int ret;
    testing::internal::CaptureStdout();
    EXPECT_EQ(run(combine1, "10:1 ^:1 -400:1", &ret), "10^-400");
    EXPECT_EQ(ret, 0);
    EXPECT_EQ(run(combine1, "10:1 ^:1 -310:1", &ret), "1e-310");
    EXPECT_EQ(ret, 1);
    const flag_guard<int> evaluating(in_calc_cmd, 1);
    EXPECT_EQ(run(combine1, "10:1 ^:1 -400:1", &ret), "0");
    EXPECT_EQ(ret, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// Regression: 0.125^576 folded to 0, and 0*x*(8*z+1)^576 then to 0, which
// erased a product whose value is finite (simpb_side splits
// (0.125*(8*z+1))^576 into such factors).
TEST_F(ConstantTest, PowerUnderflowDoesNotZeroAProduct) {
    int ret;
    EXPECT_EQ(run(combine1, "x:1 *:1 0.125:2 ^:2 576:2 *:1 8:3 *:3 z:3 +:2 1:2 ^:1 576:1", &ret),
              "x*(0.125^576)*((8*z) + 1)^576");
    EXPECT_EQ(ret, 0);
}

// A constant divided by a zero constant folds to the platform's infinity (or
// NaN for 0/0), and a remainder by zero to NaN, never to a plausible-looking
// number; none of them traps.
TEST_F(ConstantTest, DivisionAndModulusByZeroShowAsInfinityOrNan) {
    const row rows[] = {
        {"3:1 /:1 0:1", "inf", 1},
        {"-3:1 /:1 0:1", "-inf", 1},
        {"0:1 /:1 0:1", "nan", 1},
        {"x:1 /:1 0:1 *:1 2:1", "x*inf", 1},  // x/0*2: 2/0
        {"7:1 %:1 0:1", "nan", 1},
        {"-7:1 %:1 0:1", "nan", 1},
        {"inf:1 %:1 3:1", "nan", 1},
        {"1e300:1 *:1 1e300:1", "inf", 1},
        {"inf:1 *:1 3:1", "inf", 1},
        {"inf:1 -:1 inf:1", "nan", 1},
    };
    for (const row &r : rows) {
        int ret;
        EXPECT_EQ(run(combine1, r.in, &ret), r.out) << r.in;
        EXPECT_EQ(ret, r.ret) << r.in;
    }
}

TEST_F(ConstantTest, WritingIHashNeedsRoomFirst) {
    load("-4:1 ^:1 0.5:1");
    const flag_guard<int> small(n_tokens, 4);  // i# needs 5
    EXPECT_ABORT(combine1, "-4:1 ^:1 0.5:1", ABORT_TOO_BIG, "");
}

// The deepest nesting a full array can hold, 0.5*(0.5+(0.5*(0.5+...))),
// folds level by level from the inside out into one constant.
TEST_F(ConstantTest, DeepestNestingFoldsToOneConstant) {
    n = n_tokens % 2 ? n_tokens : n_tokens - 1;
    double want = 0.5;
    for (int i = n - 2; i > 0; i -= 2) {
        int level = i / 2 + 1;
        buf[(size_t)i] = make_operator(level % 2 ? OP_TIMES : OP_PLUS, level);
        buf[(size_t)i - 1] = make_constant(0.5, level);
        want = level % 2 ? 0.5 * want : 0.5 + want;
    }
    buf[(size_t)n - 1] = make_constant(0.5, (n - 2) / 2 + 1);
    EXPECT_EQ(combine_constants(buf.data(), &n, 1), 1);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(buf[0].level, 1);
    EXPECT_DOUBLE_EQ(buf[0].value.constant, want);
}

// ---------------------------------------------------------------- power rewrites

TEST_F(ConstantTest, SimpConstantPowerMovesTheConstantFactorOntoTheBase) {
    const row rows[] = {
        {"2:1 ^:1 3:2 *:2 x:2", "(2^3)^x", 1},
        {"2:1 ^:1 3:2 /:2 x:2", "(2^3)^(1/x)", 1},
        {"2:1 ^:1 3:2 *:2 x:2 *:2 y:2", "(2^3)^(x*y)", 1},
        {"y:1 +:1 2:2 ^:2 3:3 *:3 x:3", "y + ((2^3)^x)", 1},
        {"2:1 ^:1 1:2 *:2 x:2", "2^(1*x)", 0},
        {"y:1 ^:1 3:2 *:2 x:2", "y^(3*x)", 0},
        {"2:1 ^:1 3:2 +:2 x:2", "2^(3 + x)", 0},
        {"2:1 ^:1 3:1", "2^3", 0},
        // (-2)^(2*x) is -2 at x = 1/2, (4)^x is 2: negative bases stay
        {"-2:1 ^:1 2:2 *:2 x:2", "(-2)^(2*x)", 0},
        {"0:1 ^:1 -2:2 *:2 x:2", "0^(-2*x)", 0},
    };
    for (const row &r : rows) {
        int ret;
        EXPECT_EQ(run(simp_constant_power, r.in, &ret), r.out) << r.in;
        EXPECT_EQ(ret, r.ret) << r.in;
    }
    // ... so that the next fold gives 8^x and 8^(1/x).
    int ret;
    run(simp_constant_power, "2:1 ^:1 3:2 *:2 x:2", &ret);
    EXPECT_EQ(combine_constants(buf.data(), &n, 1), 1);
    EXPECT_EQ(listing(), "8^x");
    run(simp_constant_power, "2:1 ^:1 3:2 /:2 x:2", &ret);
    EXPECT_EQ(combine_constants(buf.data(), &n, 1), 1);
    EXPECT_EQ(listing(), "8^(1/x)");
    const flag_guard<int> small(n_tokens, 5);
    EXPECT_ABORT(simp_constant_power, "2:1 ^:1 3:2 /:2 x:2", ABORT_TOO_BIG, "");
}

TEST_F(ConstantTest, Simp2PowerTurnsNegativeExponentsIntoReciprocals) {
    const row rows[] = {
        {"x:1 ^:1 -2:1", "1/(x^2)", 1},
        {"x:1 ^:1 -2:2 *:2 y:2", "1/(x^(2*y))", 1},
        {"x:1 ^:1 y:2 /:2 -2:2", "1/(x^(y/2))", 1},
        {"3:1 *:1 x:2 ^:2 -2:2", "3*1/(x^2)", 1},
        {"x:2 +:2 1:2 ^:1 -0.5:1", "1/((x + 1)^0.5)", 1},
        {"x:1 ^:1 y:2 -:2 2:2", "x^(y - 2)", 0},
        {"x:1 ^:1 -2:2 +:2 y:2", "x^(-2 + y)", 0},
        {"x:1 ^:1 2:1", "x^2", 0},
        {"x:1 ^:1 y:2 *:2 -2:3 +:3 z:3", "x^(y*(-2 + z))", 0},
        {"2:1 ^:1 -3:1", "1/(2^3)", 1},
        // 2^1075 would overflow where 2^-1075 is a number below the double range.
        {"2:1 ^:1 -1075:1", "2^-1075", 0},
        {"0.5:1 ^:1 -1075:1", "1/(0.5^1075)", 1},
    };
    for (const row &r : rows) {
        int ret;
        EXPECT_EQ(run(simp2_power, r.in, &ret), r.out) << r.in;
        EXPECT_EQ(ret, r.ret) << r.in;
    }
    const flag_guard<int> small(n_tokens, 4);
    EXPECT_ABORT(simp2_power, "x:1 ^:1 -2:1", ABORT_TOO_BIG, "");
}

TEST_F(ConstantTest, IntegerRootSimpPullsOutPerfectPowers) {
    const row rows[] = {
        {"12:1 ^:1 1:2 /:2 2:2", "2*(3^(1/2))", 1},
        {"72:1 ^:1 1:2 /:2 2:2", "6*(2^(1/2))", 1},
        {"12:1 ^:1 3:2 /:2 2:2", "24*(3^(1/2))", 1},  // 12^3 = 24^2*3
        {"8:1 ^:1 2:2 /:2 3:2", "4*(1^(1/3))", 1},
        {"-8:1 ^:1 1:2 /:2 3:2", "2*((-1)^(1/3))", 1},
        {"-48:1 ^:1 1:2 /:2 2:2", "4*((-3)^(1/2))", 1},
        {"x:1 *:1 12:2 ^:2 1:3 /:3 2:3", "x*2*(3^(1/2))", 1},
        {"12:2 ^:2 1:3 /:3 2:3 +:1 18:2 ^:2 1:3 /:3 2:3", "(2*(3^(1/2))) + (3*(2^(1/2)))", 1},
        {"2:1 ^:1 1:2 /:2 2:2", "2^(1/2)", 0},
        {"12:1 ^:1 1:2 /:2 51:2", "12^(1/51)", 0},
        {"12:1 ^:1 51:2 /:2 2:2", "12^(51/2)", 0},
        {"12:1 ^:1 0:2 /:2 2:2", "12^(0/2)", 0},
        {"12.5:1 ^:1 1:2 /:2 2:2", "12.5^(1/2)", 0},
        {"1e15:1 ^:1 1:2 /:2 2:2", "1e+15^(1/2)", 0},     // beyond the factoring limit
        {"1e300:1 ^:1 2:2 /:2 2:2", "1e+300^(2/2)", 0},   // the power overflows
        {"inf:1 ^:1 1:2 /:2 2:2", "inf^(1/2)", 0},
        {"12:1 ^:1 1:2 /:2 2:2 /:2 x:2", "12^(1/2/x)", 0},
        {"12:1 ^:1 1:2 /:2 x:2", "12^(1/x)", 0},
        // Regression: an unreduced fraction with even terms lost the sign of
        // a negative base, (-8)^(2/6) = -2 became 2*1^(1/6) = 2.
        {"-8:1 ^:1 2:2 /:2 6:2", "(-8)^(2/6)", 0},
        {"-4:1 ^:1 2:2 /:2 4:2", "(-4)^(2/4)", 0},
        {"-8:1 ^:1 3:2 /:2 6:2", "(-8)^(3/6)", 0},
        {"-8:1 ^:1 4:2 /:2 3:2", "16*(1^(1/3))", 1},  // an odd root: (-8)^4 = 16^3
        {"8:1 ^:1 2:2 /:2 6:2", "2*(1^(1/6))", 1},     // a positive base: 64 = 2^6
    };
    for (const row &r : rows) {
        int ret;
        EXPECT_EQ(run(integer_root_simp, r.in, &ret), r.out) << r.in;
        EXPECT_EQ(ret, r.ret) << r.in;
    }
    const flag_guard<int> small(n_tokens, 6);
    EXPECT_ABORT(integer_root_simp, "12:1 ^:1 1:2 /:2 2:2", ABORT_TOO_BIG, "");
}

}  // namespace
