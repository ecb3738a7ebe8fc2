// Property checks of symbolic integration, numerical integration and the
// Laplace transforms.
//
//  - The derivative of the integral of a random sum of monomials k*x^n
//    (negative and fractional n, never -1) and of c*a^x terms is the sum.
//  - The definite integral of a random cubic equals its exact value and the
//    value nintegrate gives by Simpson's rule, which is exact on cubics for
//    any even partition count and either order of the bounds.
//  - The inverse Laplace transform of the transform of a random polynomial
//    is the polynomial.
#include <cmath>

#include "calculus_session.h"
#include "engine/calculus/calculus.h"
#include "engine/simplify/drivers.h"

namespace {

using expr = std::vector<token>;

expr leaf(double d) { return {make_constant(d, 1)}; }
expr leaf_var(long v) { return {make_variable(v, 1)}; }

class IntegrateProp : public CalculusSession {};

// k*x^n or c*a^x, k and c a constant or y.
expr random_term(std::mt19937 &rng, long x, long y) {
    static const double exps[] = {-3, -2, -1.5, -0.5, 0, 0.5, 1, 2, 3, 4.5};
    static const double bases[] = {2, 0.5, 3};
    std::uniform_int_distribution<int> pick(0, 9), coef(-4, 4);
    double k = coef(rng);
    if (k == 0) k = 5;
    expr c = pick(rng) < 2 ? leaf_var(y) : leaf(k);
    if (pick(rng) < 3) {
        int b = pick(rng) % 4;
        expr base = b == 3 ? expr{make_variable(VC_E, 1)} : leaf(bases[b]);
        return prop_join(c, OP_TIMES, prop_join(base, OP_POWER, leaf_var(x)));
    }
    return prop_join(c, OP_TIMES, prop_join(leaf_var(x), OP_POWER, leaf(exps[pick(rng)])));
}

TEST_F(IntegrateProp, DerivativeOfTheIntegralIsTheIntegrand) {
    long x = prop_var("x"), y = prop_var("y");
    prop_compare_options opt;
    opt.point.negative = false;  // fractional powers of x stay real
    for (unsigned seed = 1; seed <= 200; seed++) {
        std::mt19937 rng(seed);
        expr f = random_term(rng, x, y);
        int terms = 1 + (int)(rng() % 4);
        for (int k = 1; k < terms; k++) f = prop_join(f, rng() % 2 ? OP_PLUS : OP_MINUS, random_term(rng, x, y));
        int n = (int)f.size();
        organize(f.data(), &n);
        f.resize((size_t)n);
        expr g = f;
        g.resize((size_t)n_tokens);
        ASSERT_TRUE(integrate(g.data(), &n, x)) << "seed " << seed << ": " << prop_format(f.data(), (int)f.size());
        simp_loop(g.data(), &n);
        ASSERT_TRUE(differentiate(g.data(), &n, x));
        g.resize((size_t)n);
        EXPECT_TRUE(prop_same_value(f, g, seed, opt));
    }
}

TEST_F(IntegrateProp, DefiniteCubicMatchesExactValueAndSimpson) {
    for (unsigned seed = 1; seed <= 40; seed++) {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> c(-8, 8), b(-30, 30), parts(1, 60);
        double k[4];
        for (double &ki : k) ki = c(rng) / 2.0;
        double lo = b(rng) / 10.0, hi = b(rng) / 10.0;  // either order
        int n = 2 * parts(rng);
        std::string cubic = "y = " + num_text(k[3]) + "*x^3 + " + num_text(k[2]) + "*x^2 + " +
                            num_text(k[1]) + "*x + " + num_text(k[0]);
        // Every other cubic holds a symbol, a*x, so that nintegrate builds
        // its sum symbolically; it is compared at a = 1.5.
        bool symbolic = seed % 2 == 0;
        if (symbolic) cubic += " + a*x";
        double a = symbolic ? 1.5 : 0.0;
        auto F = [&](double t) {
            return k[3] * t * t * t * t / 4 + k[2] * t * t * t / 3 + (k[1] + a) * t * t / 2 + k[0] * t;
        };
        double exact = F(hi) - F(lo);
        std::string bounds = num_text(lo) + "\n" + num_text(hi) + "\n";
        std::string where = "seed " + std::to_string(seed) + ": " + cubic + " on [" + num_text(lo) + ", " +
                            num_text(hi) + "], " + std::to_string(n) + " partitions";

        ASSERT_TRUE(line(cubic)) << where;
        ASSERT_TRUE(line("integrate definite x", bounds)) << where << "\n" << last_output;
        expr sym = current();
        ASSERT_TRUE(line(cubic)) << where;
        ASSERT_TRUE(line("nintegrate x " + std::to_string(n), bounds)) << where << "\n" << last_output;
        expr num = current();

        bool ok1 = true, ok2 = true;
        prop_point at;
        at.set(prop_var("a"), a);
        prop_value vs = prop_eval(sym.data(), (int)sym.size(), at, &ok1);
        prop_value vn = prop_eval(num.data(), (int)num.size(), at, &ok2);
        ASSERT_TRUE(ok1 && ok2) << where;
        double tol = 1e-9 * std::max(1.0, std::fabs(exact));
        EXPECT_NEAR(vs.real(), exact, tol) << where << " (integrate)";
        EXPECT_NEAR(vn.real(), exact, tol) << where << " (nintegrate)";
        clear_all();
    }
}

TEST_F(IntegrateProp, InverseLaplaceOfLaplaceIsThePolynomial) {
    for (unsigned seed = 1; seed <= 40; seed++) {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> c(-9, 9), deg(0, 6), terms(1, 4);
        std::string poly = "y = 0";
        for (int k = terms(rng); k > 0; k--) {
            int ck = c(rng);
            poly += " + " + num_text(ck == 0 ? 7 : ck) + "*t^" + std::to_string(deg(rng));
        }
        ASSERT_TRUE(line(poly)) << poly;
        expr f = current();
        ASSERT_TRUE(line("laplace t")) << poly << "\n" << last_output;
        ASSERT_TRUE(line("laplace inverse t")) << poly << "\n" << last_output;
        expr back = current();
        EXPECT_TRUE(prop_same_value(f, back, seed)) << poly;
        clear_all();
    }
}

}  // namespace
