// Each tolerance of the program met from both sides: a case about ten
// times inside the limit and one about ten times outside, with the verdict
// the arithmetic calls for.  The limits themselves carry a comment naming
// the test that guards them.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/complex/complex.h"
#include "core/fraction.h"
#include "engine/simplify/compare.h"
#include "engine/solve/check.h"
#include "token_notation.h"

namespace {

// A real or imaginary part below 5e-14 of the other is rounding noise and
// is cleared; at 5e-13 it is a value and stays.
TEST(ToleranceEdges, ComplexNoiseRatio) {
    const struct {
        complex_value in;
        bool cleared;
    } rows[] = {
        {{1, 5e-15}, true},   {{-2, 1e-14}, true},  {{5e-15, 1}, true},
        {{1, 5e-13}, false},  {{-2, 1e-12}, false}, {{5e-13, 1}, false},
    };
    for (const auto &r : rows) {
        complex_value c = r.in;
        complex_fixup(&c);
        if (r.cleared) {
            EXPECT_TRUE(c.re == 0.0 || c.im == 0.0) << r.in.re << " " << r.in.im;
        } else {
            EXPECT_EQ(c.re, r.in.re) << r.in.re << " " << r.in.im;
            EXPECT_EQ(c.im, r.in.im) << r.in.re << " " << r.in.im;
        }
    }
}

// Constants compare equal within 5e-14 of their size, opposite likewise;
// 5e-13 apart they differ.
TEST(ToleranceEdges, CompareConstants) {
    const struct {
        const char *a, *b;
        int same, opposite;
    } rows[] = {
        {"3:1", "3.000000000000005:1", 1, 0},
        {"3:1", "-3.000000000000005:1", 1, 1},
        {"3:1", "3.0000000000015:1", 0, 0},
        {"3:1", "-3.0000000000015:1", 0, 0},
        // a factor of -1 (or one within the tolerance of it) only flips the sign
        {"-1:1 *:1 x:1", "x:1", 1, 1},
        {"-1.00000000000001:1 *:1 x:1", "x:1", 1, 1},
        {"-1.000000000001:1 *:1 x:1", "x:1", 0, 0},
        {"1.000000000001:1 *:1 x:1", "x:1", 0, 0},
        // a unit factor before a sum, which has no partner on the other side
        {"-1.00000000000001:1 *:1 a:2 +:2 b:2", "a:1 +:1 b:1", 1, 1},
        {"1.00000000000001:1 *:1 a:2 +:2 b:2", "a:1 +:1 b:1", 1, 0},
        {"-1.000000000001:1 *:1 a:2 +:2 b:2", "a:1 +:1 b:1", 0, 0},
        {"1.000000000001:1 *:1 a:2 +:2 b:2", "a:1 +:1 b:1", 0, 0},
    };
    for (const auto &r : rows) {
        std::vector<token> a = tn::parse(r.a), b = tn::parse(r.b);
        int opposite = 0;
        int same = se_compare(a.data(), (int)a.size(), b.data(), (int)b.size(), &opposite);
        EXPECT_EQ(same, r.same) << r.a << " vs " << r.b;
        if (same) {
            EXPECT_EQ(opposite, r.opposite) << r.a << " vs " << r.b;
        }
    }
}

// The fraction finder accepts a ratio within 5e-15 of x (relative) and
// refuses one 5e-14 away.
TEST(ToleranceEdges, FractionFinder) {
    const double third = 1.0 / 3.0, sevenths = 22.0 / 7.0;
    const struct {
        double x;
        int ok;
        double num, den;
    } rows[] = {
        {third * (1 + 5e-16), 1, 1, 3},
        {sevenths * (1 - 5e-16), 1, 22, 7},
        {third * (1 + 5e-14), 0, third * (1 + 5e-14), 1},
        {sevenths * (1 - 5e-14), 0, sevenths * (1 - 5e-14), 1},
        // denominators up to 1e12 are found: 1/999983 (a prime), 7/65536
        {1.0 / 999983.0, 1, 1, 999983},
        {7.0 / 65536.0, 1, 7, 65536},
    };
    for (const auto &r : rows) {
        double num = 0, den = 0;
        EXPECT_EQ(f_to_fraction(r.x, &num, &den), r.ok) << r.x;
        EXPECT_EQ(num, r.num) << r.x;
        EXPECT_EQ(den, r.den) << r.x;
    }
}

// The approximate gcd trusts a last divisor only above 100 times its
// tolerance (5e-14 of the larger value) unless the remainder is exactly 0:
// 5e-13 (a tenth of that) is refused, 5e-11 (ten times) is found, and 2^-40
// divides 1 exactly.
TEST(ToleranceEdges, ApproximateGcdTrust) {
    EXPECT_EQ(gcd(1, 5e-13), 0);
    EXPECT_EQ(gcd(1, 6.25e-13), 0);
    EXPECT_EQ(gcd(1, 5e-11), 5e-11);
    EXPECT_EQ(gcd(1, std::ldexp(1.0, -40)), std::ldexp(1.0, -40));
}

// The solution check accepts sides that differ by less than 1e-10 of their
// size: x = 3 is checked with x = 3*(1 + 1e-11) (holds) and x = 3*(1 + 1e-9)
// (fails), with nothing in the evaluation that carries a rounding error that
// large.
TEST(ToleranceEdges, SolutionCheckAllowance) {
    const struct {
        const char *sol;
        bool holds;
    } rows[] = {
        {"3.00000000003:1", true},
        {"2.99999999997:1", true},
        {"3.000000003:1", false},
        {"2.999999997:1", false},
    };
    std::vector<token> l = tn::parse("x:1"), r = tn::parse("3:1");
    for (const auto &row : rows) {
        std::vector<token> sol = tn::parse(row.sol);
        check_report rep = check_solution(l.data(), (int)l.size(), r.data(), (int)r.size(), tn::var('x'),
                                          sol.data(), (int)sol.size());
        ASSERT_TRUE(rep.checked) << row.sol;
        EXPECT_EQ(rep.failed.empty(), row.holds) << row.sol;
        EXPECT_EQ(rep.kept.empty(), !row.holds) << row.sol;
    }
}

// A solution computed from terms much larger than itself carries their
// rounding: 1e8 + 0.5 - 1e8 has an error bound of about 1e8 * 2^-53 = 1.1e-8,
// and a miss up to 16 times that bound (1.8e-7) is taken as rounding.  The
// sides then differ by 1e-8 (holds, far above the 1e-10 relative allowance)
// or by 2e-6 (fails).
TEST(ToleranceEdges, SolutionCheckErrorBound) {
    const struct {
        const char *rhs;
        bool holds;
    } rows[] = {
        {"0.50000001:1", true},
        {"0.49999999:1", true},
        {"0.500002:1", false},
        {"0.499998:1", false},
    };
    std::vector<token> l = tn::parse("x:1");
    std::vector<token> sol = tn::parse("100000000:1 +:1 0.5:1 -:1 100000000:1");
    for (const auto &row : rows) {
        std::vector<token> r = tn::parse(row.rhs);
        check_report rep = check_solution(l.data(), (int)l.size(), r.data(), (int)r.size(), tn::var('x'),
                                          sol.data(), (int)sol.size());
        ASSERT_TRUE(rep.checked) << row.rhs;
        EXPECT_EQ(rep.failed.empty(), row.holds) << row.rhs;
    }
}

// With more integer variables than the check samples one by one, they take
// a few small integers at each point.  x % 1 = 0 holds for every integer x,
// so x = 2*integer + integer1 + integer2 + integer3 must be kept; at
// non-integer values (integer + 1/2 each: x off a whole number by 1/2) it
// would fail.
TEST(ToleranceEdges, ManyIntegerVariablesTakeIntegerValues) {
    auto integer_var = [](int subscript) { return VC_INTEGER + ((long)(subscript + 1) << VAR_SUBSCRIPT_SHIFT); };
    std::vector<token> l = tn::parse("x:1 %:1 1:1"), r = tn::parse("0:1");
    std::vector<token> sol = {make_constant(2, 2),           make_operator(OP_TIMES, 2),
                              make_variable(integer_var(-1), 2), make_operator(OP_PLUS, 1),
                              make_variable(integer_var(1), 1),  make_operator(OP_PLUS, 1),
                              make_variable(integer_var(2), 1),  make_operator(OP_PLUS, 1),
                              make_variable(integer_var(3), 1)};
    check_report rep = check_solution(l.data(), (int)l.size(), r.data(), (int)r.size(), tn::var('x'), sol.data(),
                                      (int)sol.size());
    ASSERT_TRUE(rep.checked);
    EXPECT_TRUE(rep.failed.empty());
    EXPECT_FALSE(rep.kept.empty());
}

}  // namespace
