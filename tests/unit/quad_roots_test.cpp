// Roots of numeric quadratics: each to within a few units in the last place
// of the true root (from the factored form or 60-digit arithmetic), and
// whether the folded quadratic formula would keep them.
#include <cmath>

#include <gtest/gtest.h>

#include "engine/solve/quad_roots.h"

namespace {

bool within_ulps(double got, double want, double ulps) {
    if (want == 0.0) return got == 0.0;
    return std::fabs(got - want) <= ulps * 2.220446049250313e-16 * std::fabs(want);
}

TEST(QuadRoots, RealRootsToTheLastPlace) {
    const struct {
        double a, b, c;
        double r1, r2;  // |r1| >= |r2|
        bool formula_exact;
        const char *why;
    } rows[] = {
        {1, -20000001, 100000010000000, 10000001, 10000000, true, "discriminant exactly 1"},
        {1, -3, 2, 2, 1, true, "small integers"},
        {1, -2, 1, 1, 1, true, "double root"},
        {1, -1e8, 1, 99999999.99999999, 1.0000000000000001e-8, false, "small root by cancellation"},
        {1, -1e10, 1, 1e10, 1e-10, false, "further apart"},
        {1, -1, -1e-20, 1, -1e-20, false, "opposite signs"},
        {1e-20, 1, -1, -1e20 - 1, 0.99999999999999999999, false, "tiny leading coefficient"},
        {4.9, -100, 0.001, 20.408153265301222, 1.0000004900004802e-05, false, "projectile"},
        {1, 1e300, 0, -1e300, 0, false, "b^2 overflows a double"},
        {1e300, -3e300, 2e300, 2, 1, false, "every product overflows"},
        {1e-300, -3e-300, 2e-300, 2, 1, false, "every product underflows"},
        {2, 0, -8, -2, 2, true, "no linear term"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.why);
        quad_roots q = quadratic_roots(r.a, r.b, r.c);
        ASSERT_TRUE(q.valid);
        ASSERT_FALSE(q.complex);
        EXPECT_TRUE(std::fabs(q.r1) >= std::fabs(q.r2));
        EXPECT_TRUE(within_ulps(q.r1, r.r1, 4)) << q.r1;
        EXPECT_TRUE(within_ulps(q.r2, r.r2, 4)) << q.r2;
        EXPECT_EQ(q.formula_exact, r.formula_exact);
    }
}

TEST(QuadRoots, ComplexPairs) {
    // x^2 + x + 1: -1/2 +- (3^0.5/2) i; x^2 - 2x + (1 + 2^-40): 1 +- 2^-20 i,
    // where b^2 - 4ac cancels to -2^-38 from 4 and 4 + 2^-38.
    quad_roots q = quadratic_roots(1, 1, 1);
    ASSERT_TRUE(q.valid && q.complex);
    EXPECT_EQ(q.re, -0.5);
    EXPECT_TRUE(within_ulps(q.im, 0.8660254037844386, 4)) << q.im;
    EXPECT_TRUE(q.formula_exact);
    q = quadratic_roots(1, -2, 1 + std::ldexp(1.0, -40));
    ASSERT_TRUE(q.valid && q.complex);
    EXPECT_EQ(q.re, 1.0);
    EXPECT_TRUE(within_ulps(q.im, std::ldexp(1.0, -20), 4)) << q.im;
}

TEST(QuadRoots, NoRootsToGive) {
    EXPECT_FALSE(quadratic_roots(0, 1, 1).valid);
    EXPECT_FALSE(quadratic_roots(1, INFINITY, 1).valid);
    EXPECT_FALSE(quadratic_roots(1, NAN, 1).valid);
    // Roots near -1e600 and -1e-300: only the second is a double.
    quad_roots q = quadratic_roots(1e-300, 1e300, 1);
    EXPECT_FALSE(q.valid);
    EXPECT_TRUE(q.only_r2);
    EXPECT_TRUE(within_ulps(q.r2, -1e-300, 4)) << q.r2;
    EXPECT_FALSE(quadratic_roots(1, 1, 1).only_r2);
}

}  // namespace
