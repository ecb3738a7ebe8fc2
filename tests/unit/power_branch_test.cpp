// Powers on the negative real axis and of i#: constant folding must give the
// principal value except for the real odd roots of negative constants
// ((-8)^(1/3) is -2), and the passes that merge powers (factor_times, the
// power-of-power merge simp_pp, rule P of unfactoring) must not move a value
// from one branch to the other.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "core/parse.h"
#include "engine/complex/complex.h"
#include "engine/expand/unfactor.h"
#include "engine/numeric/calculate.h"
#include "engine/simplify/compare.h"
#include "engine/simplify/constant.h"
#include "engine/simplify/drivers.h"
#include "engine/simplify/like_terms.h"
#include "engine/simplify/power_merge.h"
#include "token_notation.h"

namespace {

using cplx = std::complex<double>;

class PowerBranch : public ::testing::Test {
protected:
    void SetUp() override {
        debug_level = -1;  // no complex-root warnings in the test log
    }

    // The value calculate gives for a constant expression typed as text.
    cplx calculated(const char *text, bool *ok) {
        std::vector<token> buf((size_t)n_tokens);
        int n = 0;
        std::string copy = text;
        *ok = parse_section(buf.data(), &n, copy.data()) != nullptr && n > 0;
        if (!*ok) return 0.0;
        calc_simp(buf.data(), &n);
        complex_value z;
        *ok = parse_complex(buf.data(), n, &z);
        return {z.re, z.im};
    }

};

// Expected values are worked out from z^t = exp(t*Log z): i#^t = e^(i*pi*t/2)
// and (-1)^t = e^(i*pi*t).
TEST_F(PowerBranch, ConstantPowersTakeThePrincipalValue) {
    const double pi = M_PI;
    const struct {
        const char *text;
        cplx want;
    } cases[] = {
        {"i#^(2/3)", std::polar(1.0, pi / 3)},      // 0.5 + 0.866*i#, not -1
        {"i#^1.6", std::polar(1.0, 0.8 * pi)},      // -0.809 + 0.588*i#, not 1
        {"i#^(4/3)", std::polar(1.0, 2 * pi / 3)},  // -0.5 + 0.866*i#, not 1
        {"i#*(-2)^0.3", cplx(0, 1) * std::polar(std::pow(2.0, 0.3), 0.3 * pi)},
        {"(-1)^0.3*(-1)^0.5", std::polar(1.0, 0.8 * pi)},
        {"i#^(1/3)*i#^(1/3)", std::polar(1.0, pi / 3)},
        {"(2*i#)^(2/3)", std::polar(std::pow(2.0, 2.0 / 3), pi / 3)},
        {"i#^4", 1.0},  // integer powers still fold through (-1)^2
        {"i#^6", -1.0},
        // the real odd roots of negative constants stay as they were
        {"(-8)^(1/3)", -2.0},
        {"(-8)^(2/3)", 4.0},
        // gamma keeps its sign left of 0: (-1.5)! = gamma(-0.5) = -2*sqrt(pi)
        {"(-1.5)!", -2 * std::sqrt(pi)},
        {"(-2.5)!", 4 * std::sqrt(pi) / 3},
        {"0.5!", std::sqrt(pi) / 2},
        // a zero base to a positive power is 0
        {"0^0.5", 0.0},
        {"0^(1/3)", 0.0},
    };
    for (const auto &c : cases) {
        bool ok = false;
        cplx got = calculated(c.text, &ok);
        ASSERT_TRUE(ok) << c.text << " did not fold to a constant";
        EXPECT_NEAR(got.real(), c.want.real(), 1e-9) << c.text;
        EXPECT_NEAR(got.imag(), c.want.imag(), 1e-9) << c.text;
    }
}

// 0^t for t > 0 folds outside calculate too (the guard against powers that
// underflow to 0 must not keep an exact zero base); 0.125^576 still stays.
TEST_F(PowerBranch, ZeroBaseFoldsOutsideCalculate) {
    const struct {
        const char *in, *out;
    } cases[] = {
        {"0:1 ^:1 0.5:1", "0:1"},
        {"0:1 ^:1 0.33333333333333331:1", "0:1"},
        {"0.125:1 ^:1 576:1", "0.125:1 ^:1 576:1"},
    };
    for (const auto &c : cases) {
        std::vector<token> t = tn::parse(c.in);
        int n = (int)t.size();
        combine_constants(t.data(), &n, 1);
        EXPECT_EQ(tn::dump(t.data(), n), tn::canon(c.out)) << c.in;
    }
}

TEST_F(PowerBranch, ElimSignRewritesOnlyIntegerPowersOfI) {
    const struct {
        const char *in, *out;
    } cases[] = {
        {"i#:1 ^:1 4:1", "-1:1 ^:1 2:1"},
        {"i#:1 ^:1 3:1", "i#:1 *:1 -1:1"},
        {"i#:1 ^:1 0.666666666666667:1", "i#:1 ^:1 0.666666666666667:1"},
        {"i#:1 ^:1 1.6:1", "i#:1 ^:1 1.6:1"},
        {"i#:1 ^:1 1.33333333333333:1", "i#:1 ^:1 1.33333333333333:1"},
    };
    for (const auto &c : cases) {
        std::vector<token> t = tn::parse(c.in);
        int n = (int)t.size();
        elim_sign(t.data(), &n);
        EXPECT_EQ(tn::dump(t.data(), n), tn::canon(c.out)) << c.in;
    }
}

// Whether a merge of two powers of x is allowed, from the values at x = -8:
// x^0.5 * x^(1/3) = 2.83*i# * -2, but x^(5/6) = 5.66*e^(5*pi*i#/6).
TEST_F(PowerBranch, FactorTimesMergesOnlyWhereTheBranchIsKept) {
    const struct {
        const char *what, *in;
        int merged;
    } cases[] = {
        {"principal with odd root", "x:2 ^:2 0.5:2 *:1 x:2 ^:2 0.33333333333333331:2", 0},
        {"odd root with principal, divided", "x:2 ^:2 0.33333333333333331:2 /:1 x:2 ^:2 0.5:2", 0},
        {"two principal making an odd root", "x:2 ^:2 0.083333333333333329:2 *:1 x:2 ^:2 0.25:2", 0},
        // equal factors become a square, (x^(1/6))^2, which keeps the value
        {"equal factors", "x:2 ^:2 0.16666666666666666:2 *:1 x:2 ^:2 0.16666666666666666:2", 1},
        {"two odd roots", "x:2 ^:2 0.33333333333333331:2 *:1 x:2 ^:2 0.33333333333333331:2", 1},
        {"two principal making an integer", "x:2 ^:2 0.5:2 *:1 x:2 ^:2 0.5:2", 1},
        {"integer with principal", "x:1 *:1 x:2 ^:2 0.5:2", 1},
        {"integer with odd root", "x:2 ^:2 2:2 *:1 x:2 ^:2 0.33333333333333331:2", 1},
        {"positive constant base", "2:2 ^:2 0.5:2 *:1 2:2 ^:2 0.33333333333333331:2", 1},
        {"symbolic exponents", "x:2 ^:2 y:2 *:1 x:2 ^:2 0.5:2", 1},
        // x^y/x^(1/3) at x = -8: e^(pi*i#*y)*8^y/-2, but x^(y - 1/3) is
        // e^(pi*i#*(y - 1/3))*8^(y - 1/3)
        {"symbolic with odd root", "x:2 ^:2 y:2 /:1 x:2 ^:2 0.33333333333333331:2", 0},
        {"exponent sum of constants", "x:2 ^:2 1:3 /:3 8:3 *:1 x:2 ^:2 2:3 /:3 9:3", 0},
        {"i# is off the real axis", "i#:2 ^:2 0.33333333333333331:2 *:1 i#:2 ^:2 0.5:2", 1},
    };
    for (const auto &c : cases) {
        std::vector<token> t = tn::parse(c.in);
        t.resize(64);
        int n = (int)tn::parse(c.in).size();
        EXPECT_EQ(factor_times(t.data(), &n), c.merged) << c.what;
    }
}

// b1^E * b2^E merges into (b1*b2)^E only with a base known positive or an
// integer E: (-4 - i#)^0.5/(-4)^0.5 is
// (0.248 - 2.015*i#)/(2*i#) = -1.008 - 0.124*i#, but the root of
// (-4 - i#)/(-4) = 1 + 0.25*i# is 1.008 + 0.124*i#.
TEST_F(PowerBranch, FactorPowerMergesOnlyWhereTheBranchIsKept) {
    const struct {
        const char *in;
        int merged;
    } cases[] = {
        {"-4:3 -:3 i#:3 ^:2 0.5:2 /:1 -4:2 ^:2 0.5:2", 0},
        {"2:2 ^:2 0.5:2 /:1 -4:2 ^:2 0.5:2", 0},
        {"sign:2 ^:2 0.5:2 *:1 x:2 ^:2 0.5:2", 0},
        {"2:2 ^:2 0.5:2 *:1 3:2 ^:2 0.5:2", 1},
        {"x:2 ^:2 0.5:2 *:1 y:2 ^:2 0.5:2", 0},  // -1 against 1 at x = y = -1
        {"2:2 ^:2 0.5:2 *:1 y:2 ^:2 0.5:2", 1},
        {"i#:2 ^:2 3:2 *:1 x:2 ^:2 3:2", 1},
    };
    for (const auto &c : cases) {
        std::vector<token> t = tn::parse(c.in);
        int n = (int)t.size();
        t.resize(64);
        EXPECT_EQ(factor_power(t.data(), &n), c.merged) << c.in;
    }
}

// (x^e1)^n with an integer n: (x^(1/6))^2 at x = -1 is e^(pi*i#/3), while
// the odd root x^(1/3) is -1.
TEST_F(PowerBranch, PowerOfPowerKeepsTheBranch) {
    const struct {
        const char *in;
        int merged;
    } cases[] = {
        {"x:2 ^:2 0.16666666666666666:2 ^:1 2:1", 0},
        {"x:2 ^:2 0.25:2 ^:1 2:1", 1},                 // x^0.5: principal both ways
        {"x:2 ^:2 0.33333333333333331:2 ^:1 2:1", 1},    // x^(2/3): odd root both ways
        {"2:2 ^:2 0.16666666666666666:2 ^:1 2:1", 1},    // a positive base is never a problem
    };
    for (const auto &c : cases) {
        std::vector<token> t = tn::parse(c.in);
        int n = (int)t.size();
        EXPECT_EQ(simp_pp(t.data(), &n), c.merged) << c.in;
    }
}

// Rule P with a fractional power splits off only the factors known
// positive: (sign*x)^0.5 at sign = -1, x = -4 is 2, but sign^0.5*x^0.5 is
// i#*2*i# = -2; (x*y)^0.5 likewise at x = -4, y = -1.
TEST_F(PowerBranch, RulePSplitsOnlyWhereTheBranchIsKept) {
    const struct {
        const char *in;
        int split;
    } cases[] = {
        {"2:2 *:2 x:2 ^:1 0.5:1", 1},
        {"x:2 *:2 y:2 ^:1 0.5:1", 0},
        // a factor holding i# may be negative: (0.25/i#^2)^1.5 is the power
        // of -1/4, -i#/8, but 0.25^1.5/(i#^2)^1.5 = 0.125/(-i#) = i#/8; the
        // positive 0.25 alone is split off: 0.25^1.5*(1/i#^2)^1.5
        {"0.25:2 /:2 i#:3 ^:3 2:3 ^:1 1.5:1", 1},
        {"2:2 *:2 i#:2 ^:1 0.666666666666667:1", 1},
        {"x:2 /:2 i#:3 ^:3 2:3 ^:1 1.5:1", 0},
        {"sign:2 *:2 x:2 ^:1 0.5:1", 0},
        {"i#:2 *:2 x:2 ^:1 0.5:1", 0},
        {"-2:2 *:2 x:2 ^:1 1.5:1", 0},
        {"sign:2 *:2 x:2 ^:1 2:1", 1},  // an integer power always splits
    };
    for (const auto &c : cases) {
        std::vector<token> t = tn::parse(c.in);
        int n = (int)t.size();
        t.resize(64);
        EXPECT_EQ(sub_ufactor(t.data(), &n, UF_POWER), c.split) << c.in;
    }
}

// (u^e1)^e2 = u^(e1*e2) for every u, worked out from z^t = exp(t*Log z)
// and the real odd root of a negative real.
TEST_F(PowerBranch, PowerOfPowerMergesWhereEveryBranchAgrees) {
    const struct {
        double e1, e2;
        bool merges;
    } cases[] = {
        {2, 3, true},          // integer outer exponent
        {0.5, 2, true},        // (u^0.5)^2 = u
        {1.0 / 6, 2, false},   // principal u^(1/6) squared is not the real u^(1/3) at u = -1
        {2, 0.5, false},       // (u^2)^0.5 is |u| for a real u
        {3, 1.0 / 3, false},   // u = e^(0.9*pi*i#): u^3 winds past the cut
        {-1, 0.5, false},      // at u = -1: (1/u)^0.5 = (-1)^0.5 = i#, u^-0.5 = 1/i# = -i#
        {0.5, 0.5, true},      // e^(pi*i#/4) both ways at u = -1
        {0.5, 1.0 / 3, true},  // u^(1/6): principal both ways
        {0.5, 2.0 / 3, false}, // at u = -1: i#^(2/3) = e^(pi*i#/3), the real u^(1/3) = -1
        {1.0 / 3, 1.0 / 3, true},  // real roots of real roots: u^(1/9)
        {1.0 / 3, 0.5, false}, // (-1)^0.5 = i# against the principal (-1)^(1/6)
        {0.25, -2, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(power_of_power_merges(c.e1, c.e2), c.merges) << c.e1 << ", " << c.e2;
}

// Positive whatever the variables are: positive constants, e#, pi, and
// products, quotients, sums and real powers of them.
TEST_F(PowerBranch, KnownPositiveOperands) {
    const struct {
        const char *in;
        bool positive;
    } cases[] = {
        {"2:1", true},
        {"-2:1", false},
        {"0:1", false},
        {"e#:1", true},
        {"x:1", false},
        {"i#:1", false},
        {"sign:1", false},
        {"2:1 *:1 pi:1 /:1 3:1", true},
        {"2:1 +:1 pi:1", true},
        {"pi:1 -:1 3:1", false},
        {"2:1 ^:1 0.5:1", true},
        {"e#:1 ^:1 -1:1", true},
        {"2:1 ^:1 x:1", false},   // 2^x is not positive at x = 4.6*i#
        {"2:1 ^:1 i#:1", false},
        {"2:1 *:1 x:1", false},
    };
    for (const auto &c : cases) {
        std::vector<token> t = tn::parse(c.in);
        EXPECT_EQ(known_positive(t.data(), 0, (int)t.size()), c.positive) << c.in;
    }
}

}  // namespace
