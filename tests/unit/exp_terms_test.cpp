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
    tn::ensure_work_areas();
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

TEST(PolyComplexRoots, SimpleRootsAreFoundAndSnapped) {
    // (x - 2)(x + 3)(x^2 + 4) = x^4 + x^3 - 2x^2 + 4x - 24
    std::vector<std::complex<double>> r;
    ASSERT_TRUE(poly_complex_roots({-24, 4, -2, 1, 1}, &r));
    ASSERT_EQ(r.size(), 4u);
    auto has = [&](std::complex<double> z) {
        for (auto w : r)
            if (std::abs(w - z) < 1e-12) return true;
        return false;
    };
    EXPECT_TRUE(has(2.0) && has(-3.0) && has({0, 2}) && has({0, -2}));
    // the real roots are exact after snapping
    for (auto w : r) {
        if (w.imag() == 0.0) {
            EXPECT_EQ(w.real(), std::round(w.real()));
        }
    }
}

TEST(RationalSeries, RemovableFormsCancelAndPolesRefuse) {
    tn::ensure_work_areas();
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

}  // namespace
