// Reading terms as C * x^n * c^(a*x+b), constant values of bases, and the
// roots behind partial fractions.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "engine/calculus/exp_terms.h"
#include "engine/calculus/rational_series.h"
#include "token_notation.h"

namespace {

TEST(ConstComplexValue, NumbersConstantsAndTheirArithmetic) {
    struct row {
        const char *in;
        double re, im;
    } rows[] = {
        {"2:1 *:1 e#:1", 2 * M_E, 0},
        {"i#:1 ^:1 2:1", -1, 0},
        {"1:1 +:1 2:2 *:2 i#:2", 1, 2},
        {"pi:1 /:1 4:1", M_PI / 4, 0},
        {"3:1 !:1 0:1", 6, 0},
        {"-8:1 ^:1 2:1", 64, 0},
    };
    for (const row &r : rows) {
        std::vector<token> e = tn::parse(r.in);
        complex_value c;
        ASSERT_TRUE(const_complex_value(e.data(), (int)e.size(), &c)) << r.in;
        EXPECT_NEAR(c.re, r.re, 1e-12) << r.in;
        EXPECT_NEAR(c.im, r.im, 1e-12) << r.in;
    }
    // a variable, a division by zero, 0 to a negative power, (-1)!
    for (const char *in : {"x:1 +:1 1:1", "1:1 /:1 0:1", "0:1 ^:1 -1:1", "-1:1 !:1 0:1"}) {
        std::vector<token> e = tn::parse(in);
        complex_value c;
        EXPECT_FALSE(const_complex_value(e.data(), (int)e.size(), &c)) << in;
    }
}

TEST(ReadTerm, PowerRateAndDeclines) {
    long x = tn::var('x');
    struct row {
        const char *in;
        double power;
        bool exps;
        double rate_re, rate_im;
    } rows[] = {
        // 3*x^2*e#^(2x+1): rate 2
        {"3:1 *:1 x:2 ^:2 2:2 *:1 e#:2 ^:2 2:3 *:3 x:3 +:3 1:3", 2, true, 2, 0},
        // x / 2^x: rate -ln 2, power 1
        {"x:1 /:1 2:2 ^:2 x:2", 1, true, -std::log(2.0), 0},
        // (2*e#)^x: rate 1 + ln 2
        {"2:3 *:3 e#:3 ^:2 x:2", 0, true, 1 + std::log(2.0), 0},
        // i#^x: rate i*pi/2
        {"i#:1 ^:1 x:1", 0, true, 0, M_PI / 2},
        // 5/x^3
        {"5:1 /:1 x:2 ^:2 3:2", -3, false, 0, 0},
    };
    for (const row &r : rows) {
        std::vector<token> e = tn::parse(r.in);
        ep_term t;
        ASSERT_TRUE(ep_read_term(e.data(), 0, (int)e.size(), x, &t)) << r.in;
        EXPECT_EQ(t.power, r.power) << r.in;
        EXPECT_EQ(!t.exps.empty(), r.exps) << r.in;
        if (!r.exps) continue;
        ASSERT_TRUE(t.rate_known) << r.in;
        EXPECT_NEAR(t.rate_value.re, r.rate_re, 1e-12) << r.in;
        EXPECT_NEAR(t.rate_value.im, r.rate_im, 1e-12) << r.in;
    }
    for (const char *in : {
             "x:1 ^:1 x:1",                  // x^x
             "e#:1 ^:1 x:2 ^:2 2:2",         // e#^(x^2): not linear
             "x:2 +:2 1:2 ^:1 0.5:1",        // under a sum
             "0:1 ^:1 x:1",                  // no logarithm
             "x:1 ^:1 y:1",                  // a symbolic power of x
             "y:1 ^:1 x:1",                  // a base that is not constant
         }) {
        std::vector<token> e = tn::parse(in);
        ep_term t;
        EXPECT_FALSE(ep_read_term(e.data(), 0, (int)e.size(), x, &t)) << in;
    }
}

// Each distinct root once, with its multiplicity, compared exactly where the
// root is a double (rational roots such as 1.001 are the double nearest the
// fraction) and to a few ulps otherwise.
TEST(RpolyRoots, DistinctRootsWithTheirMultiplicities) {
    using cplx = std::complex<double>;
    struct want_root {
        cplx z;
        int m;
    };
    const double s2 = std::sqrt(2.0);
    struct row {
        const char *what;
        rpoly c;  // constant term first
        std::vector<want_root> roots;
    } rows[] = {
        {"(x-2)(x+3)(x^2+4)", {-24, 4, -2, 1, 1}, {{-3, 1}, {2, 1}, {{0, 2}, 1}, {{0, -2}, 1}}},
        {"(x-1)^3", {-1, 3, -3, 1}, {{1, 3}}},
        {"(x-1)(x-1.001)", {1.001, -2.001, 1}, {{1, 1}, {1.001, 1}}},
        {"x^4+4 = (x^2+2x+2)(x^2-2x+2)", {4, 0, 0, 0, 1}, {{{1, 1}, 1}, {{1, -1}, 1}, {{-1, 1}, 1}, {{-1, -1}, 1}}},
        {"(x^2+2x+5)^2", {25, 20, 14, 4, 1}, {{{-1, 2}, 2}, {{-1, -2}, 2}}},
        {"(2x-1)^2 (x+1/3)", {1.0 / 3, -1.0 / 3, -8.0 / 3, 4}, {{-1.0 / 3, 1}, {0.5, 2}}},
        {"x^2(x^2-2)", {0, 0, -2, 0, 1}, {{0, 2}, {-s2, 1}, {s2, 1}}},
        // coefficients with no small rational form: (x - pi)^2 multiplied
        // out in doubles is one double root again, not two roots 1e-8 apart
        {"(x-pi)^2 in doubles", {M_PI * M_PI, -2 * M_PI, 1}, {{M_PI, 2}}},
        {"(x-pi)(x-e) in doubles", {M_PI * M_E, -(M_PI + M_E), 1}, {{M_E, 1}, {M_PI, 1}}},
    };
    for (const row &r : rows) {
        std::vector<rpoly_root> got;
        ASSERT_TRUE(rpoly_roots(r.c, &got)) << r.what;
        ASSERT_EQ(got.size(), r.roots.size()) << r.what;
        for (const want_root &w : r.roots) {
            bool found = false;
            for (const rpoly_root &g : got) {
                const double tol = w.z.imag() == 0.0 && w.z.real() == std::round(w.z.real()) ? 0.0 : 1e-14;
                if (std::abs(g.z - w.z) <= tol * std::abs(w.z) && g.multiplicity == w.m) found = true;
            }
            EXPECT_TRUE(found) << r.what << ": root " << w.z << " of multiplicity " << w.m;
        }
        // real roots lie on the axis exactly, and pairs are exact conjugates
        for (const rpoly_root &g : got) {
            if (std::abs(g.z.imag()) < 1e-6) {
                EXPECT_EQ(g.z.imag(), 0.0) << r.what;
            }
            if (g.z.imag() != 0.0) {
                bool conj = false;
                for (const rpoly_root &h : got) conj = conj || h.z == std::conj(g.z);
                EXPECT_TRUE(conj) << r.what << ": " << g.z;
            }
        }
    }
    std::vector<rpoly_root> got;
    EXPECT_FALSE(rpoly_roots({5}, &got));               // a constant
    EXPECT_FALSE(rpoly_roots({1, 2, 0}, &got));         // a zero leading coefficient
    EXPECT_FALSE(rpoly_roots({1, NAN, 1}, &got));       // not finite
    EXPECT_FALSE(rpoly_roots({INFINITY, 1}, &got));
}

TEST(RationalSeries, RemovableFormsCancelAndPolesRefuse) {
    long x = tn::var('x');
    // 1/(x^-2 + x^-3) = x^5/(x^2 + x^3) = x^3/(1 + x) = x^3 - x^4 + x^5 - x^6 ...
    std::vector<token> e = tn::parse("1:1 /:1 x:3 ^:3 -2:3 +:2 x:3 ^:3 -3:3");
    rational_fn f;
    ASSERT_TRUE(rational_read(e.data(), (int)e.size(), x, &f));
    std::vector<double> c;
    ASSERT_TRUE(rational_series(f, 0.0, 6, &c));
    std::vector<double> want = {0, 0, 0, 1, -1, 1, -1};
    EXPECT_EQ(c, want);
    // 1/x about 0 is a pole; about 1 it is 1 - h + h^2
    std::vector<token> inv = tn::parse("1:1 /:1 x:1");
    ASSERT_TRUE(rational_read(inv.data(), (int)inv.size(), x, &f));
    EXPECT_FALSE(rational_series(f, 0.0, 3, &c));
    ASSERT_TRUE(rational_series(f, 1.0, 2, &c));
    EXPECT_EQ(c, (std::vector<double>{1, -1, 1}));
    // not rational: a fractional power, another variable
    for (const char *in : {"x:1 ^:1 0.5:1", "x:1 +:1 y:1"}) {
        std::vector<token> g = tn::parse(in);
        EXPECT_FALSE(rational_read(g.data(), (int)g.size(), x, &f)) << in;
    }
}

TEST(RationalSeries, ExactPolesOfRationalLinearFactors) {
    long x = tn::var('x');
    struct want_pole {
        double z;
        std::vector<double> coef;  // of 1/(x - z), 1/(x - z)^2, ...
    };
    struct row {
        const char *in;
        std::vector<want_pole> poles;
    } rows[] = {
        // residue at r = 1/prod(r - other poles): 1/(0.0005*0.001) at 1,
        // 1/(-0.0005*0.0005) at 1.0005, 1/(0.001*0.0005) at 1.001
        {"1:1 /:1 x:3 -:3 1:3 *:2 x:3 -:3 1.0005:3 *:2 x:3 -:3 1.001:3",
         {{1, {2000000}}, {1.0005, {-4000000}}, {1.001, {2000000}}}},
        // (x+2)/(x (x+1)^2) = 2/x - 2/(x+1) - 1/(x+1)^2
        {"x:2 +:2 2:2 /:1 x:2 *:2 x:4 +:4 1:4 ^:3 2:3", {{0, {2}}, {-1, {-2, -1}}}},
        // the common factor x - 1 cancels: 1/(x - 2)
        {"x:2 -:2 1:2 /:1 x:3 -:3 1:3 *:2 x:3 -:3 2:3", {{2, {1}}}},
    };
    for (const row &r : rows) {
        std::vector<token> e = tn::parse(r.in);
        std::vector<exact_pole> got;
        ASSERT_TRUE(rational_exact_poles(e.data(), (int)e.size(), x, &got)) << r.in;
        ASSERT_EQ(got.size(), r.poles.size()) << r.in;
        for (const want_pole &w : r.poles) {
            bool found = false;
            for (const exact_pole &g : got)
                if (g.z == w.z) {
                    found = true;
                    EXPECT_EQ(g.coef, w.coef) << r.in << ": pole " << w.z;
                    EXPECT_EQ(g.multiplicity, (int)w.coef.size()) << r.in;
                }
            EXPECT_TRUE(found) << r.in << ": pole " << w.z;
        }
    }
    // declined: an irreducible quadratic, an irrational pole, pi, an
    // improper quotient
    for (const char *in : {"1:1 /:1 x:2 ^:2 2:2 +:2 1:2", "1:1 /:1 x:2 ^:2 2:2 -:2 2:2", "1:1 /:1 x:2 -:2 pi:2",
                           "x:2 ^:2 2:2 /:1 x:2 +:2 1:2"}) {
        std::vector<token> g = tn::parse(in);
        std::vector<exact_pole> got;
        EXPECT_FALSE(rational_exact_poles(g.data(), (int)g.size(), x, &got)) << in;
    }
}

}  // namespace
