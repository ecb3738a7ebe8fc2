// Property checks of taylor, extrema and limit, driven as a user would.
//
//  - The Taylor series of a random polynomial about a random point, with the
//    order left empty, is the polynomial.
//  - The derivative is 0 at every point extrema reports, under every choice
//    of its sign variables.
//  - The limit of a continuous expression at a point is its value there.
#include <cmath>

#include "calculus_session.h"
#include "engine/calculus/calculus.h"

namespace {

using expr = std::vector<token>;

class SeriesProp : public CalculusSession {};

std::string random_poly(std::mt19937 &rng, int degree, bool with_symbol) {
    std::uniform_int_distribution<int> c(-6, 6);
    std::string s = "y = " + num_text(c(rng));
    for (int k = 1; k <= degree; k++) {
        int ck = c(rng);
        if (k == degree && ck == 0) ck = 3;
        s += " + " + num_text(ck / 2.0) + "*x^" + std::to_string(k);
    }
    if (with_symbol) s += " + a*x";
    return s;
}

TEST_F(SeriesProp, TaylorOfAPolynomialIsThePolynomial) {
    for (unsigned seed = 1; seed <= 40; seed++) {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> deg(1, 6), at(-8, 8);
        std::string poly = random_poly(rng, deg(rng), seed % 3 == 0);
        std::string point = num_text(at(rng) / 4.0);
        ASSERT_TRUE(line(poly)) << poly;
        expr f = current();
        ASSERT_TRUE(line("taylor x", point + "\n\n")) << poly << " about " << point << "\n" << last_output;
        EXPECT_TRUE(prop_same_value(f, current(), seed)) << poly << " about " << point;
        clear_all();
    }
}

TEST_F(SeriesProp, TaylorStopsAtTheOrderBound) {
    ASSERT_TRUE(line("y = e#^x"));
    ASSERT_TRUE(line("taylor x", "0\n\n"));
    EXPECT_NE(last_output.find("The series is cut at order 100.\n"), std::string::npos) << last_output;
    // 1 + x + ... + x^100/100!: every term is finite, and e^x is matched
    // to rounding at x = 1.
    expr s = current();
    for (size_t i = 0; i < s.size(); i += 2)
        if (s[i].kind == K_CONSTANT) {
            EXPECT_TRUE(std::isfinite(s[i].value.constant));
        }
    prop_point pt;
    pt.set(prop_var("x"), 1.0);
    bool ok = true;
    EXPECT_NEAR(prop_eval(s.data(), (int)s.size(), pt, &ok).real(), std::exp(1.0), 1e-12);
    EXPECT_TRUE(ok);
    // an explicit order past the bound is cut the same way
    ASSERT_TRUE(line("y = e#^x"));
    ASSERT_TRUE(line("taylor x", "0\n171\n"));
    EXPECT_NE(last_output.find("The series is cut at order 100.\n"), std::string::npos) << last_output;
    // x^a about 1: the coefficients a(a-1)...(a-n+1) grow with n, and the
    // series is cut by its length long before order 100 (or, on a slow
    // sanitizer build, by the time budget), still correct
    ASSERT_TRUE(line("y = x^a"));
    ASSERT_TRUE(line("taylor x", "1\n\n"));
    EXPECT_NE(last_output.find("The series is cut at order "), std::string::npos) << last_output;
    EXPECT_EQ(last_output.find("The series is cut at order 100."), std::string::npos) << last_output;
    expr t = current();
    prop_point near;
    near.set(prop_var("x"), 1.1);
    near.set(prop_var("a"), 0.5);
    EXPECT_NEAR(prop_eval(t.data(), (int)t.size(), near, &ok).real(), std::sqrt(1.1), 1e-12);
    EXPECT_TRUE(ok);
}

// Values of the sign variables of e: every combination.
std::vector<prop_point> sign_choices(const expr &e) {
    std::vector<long> signs;
    for (long v : prop_vars_in(e.data(), (int)e.size()))
        if (var_base(v) == VC_SIGN) signs.push_back(v);
    std::vector<prop_point> pts;
    for (unsigned m = 0; m < (1u << signs.size()); m++) {
        prop_point p;
        for (size_t k = 0; k < signs.size(); k++) p.set(signs[k], (m >> k) & 1 ? 1.0 : -1.0);
        pts.push_back(p);
    }
    return pts;
}

TEST_F(SeriesProp, DerivativeIsZeroAtEveryExtremum) {
    int solved = 0;
    for (unsigned seed = 1; seed <= 60; seed++) {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> c(-5, 5);
        std::string f;
        if (seed % 2) {
            f = random_poly(rng, 3, false);  // f' quadratic
        } else {
            // biquadratic: f' = x*(4a x^2 + 2b), the factor x divided out
            int a = c(rng), b = c(rng);
            f = "y = " + num_text(a == 0 ? 1 : a) + "*x^4 + " + num_text(b == 0 ? -2 : b) + "*x^2 + 1";
        }
        ASSERT_TRUE(line(f)) << f;
        long x = prop_var("x");  // names are entered afresh after each clear_all
        expr g = current();
        g.resize((size_t)n_tokens);
        int n = n_rhs[cur_equation];
        ASSERT_TRUE(differentiate(g.data(), &n, x));
        g.resize((size_t)n);
        if (!line("extrema x")) continue;  // "Solve failed." or no extrema
        ASSERT_EQ(lhs[cur_equation][0].value.variable, (int32_t)x) << f << "\n" << last_output;
        expr sol = current();
        solved++;
        for (prop_point pt : sign_choices(sol)) {
            bool ok = true;
            double scale = 0;
            prop_value x0 = prop_eval_ex(sol.data(), (int)sol.size(), pt, &ok, {}, &scale);
            if (!ok) continue;
            pt.set(x, x0);
            prop_value d = prop_eval_ex(g.data(), (int)g.size(), pt, &ok, {}, &scale);
            ASSERT_TRUE(ok) << f;
            EXPECT_LE(std::abs(d), 1e-9 * std::max(1.0, scale))
                << f << ": f'(" << x0 << ") = " << d << " at " << pt.to_string() << "\n" << last_output;
        }
        clear_all();
    }
    EXPECT_GE(solved, 50);
}

TEST_F(SeriesProp, LimitOfAContinuousExpressionIsItsValue) {
    int taken = 0;
    for (unsigned seed = 1; seed <= 60; seed++) {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> c(1, 5), at(-8, 8);
        double a = at(rng) / 2.0;
        std::string f;
        switch (seed % 3) {
        case 0: f = random_poly(rng, 4, false); break;  // substituted directly
        case 1: {
            // (p x + q)/(r x + s), its pole away from the point: solved back and forth
            int p = c(rng), q = c(rng), r = c(rng), s = c(rng);
            if (std::fabs(r * a + s) < 0.5) s += 7;
            if (p * s == q * r) p++;
            f = "y = (" + num_text(p) + "*x + " + num_text(q) + ")/(" + num_text(r) + "*x + " + num_text(s) + ")";
            break;
        }
        default: f = "y = 2^x + " + num_text(c(rng)) + "*x^3"; break;
        }
        ASSERT_TRUE(line(f)) << f;
        long x = prop_var("x");
        expr e = current();
        prop_point pt;
        pt.set(x, a);
        bool ok = true;
        prop_value want = prop_eval(e.data(), (int)e.size(), pt, &ok);
        ASSERT_TRUE(ok) << f;
        ASSERT_TRUE(line("limit x " + num_text(a))) << f << " at " << a << "\n" << last_output;
        expr got = current();
        ASSERT_FALSE(found_var(got.data(), (int)got.size(), x)) << f;
        prop_value v = prop_eval(got.data(), (int)got.size(), prop_point(), &ok);
        ASSERT_TRUE(ok) << f;
        EXPECT_NEAR(v.real(), want.real(), 1e-9 * std::max(1.0, std::abs(want))) << f << " at " << a;
        taken++;
        clear_all();
    }
    EXPECT_EQ(taken, 60);
}

}  // namespace
