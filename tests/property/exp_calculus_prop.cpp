// Property checks of the rules for exponential terms, closed-form sums and
// Taylor series by division.
//
//  - The derivative of the integral of a random sum of C*x^n*c^(a*x+b) terms
//    (c a number, e#, 2*e# or i#) is the sum.
//  - Closed-form sums from 1 to n equal the terms added one by one for n = 1
//    to 30: polynomials, c^k times a polynomial, telescoping quotients.
//  - The series of a random rational function by division equals the series
//    built from its derivatives, wherever the derivatives give one.
#include <cmath>

#include "calculus_session.h"
#include "core/flag_guard.h"
#include "engine/calculus/calculus.h"
#include "engine/simplify/drivers.h"
#include "engine/test_hooks.h"

namespace {

using expr = std::vector<token>;

expr leaf(double d) { return {make_constant(d, 1)}; }
expr leaf_var(long v) { return {make_variable(v, 1)}; }

class ExpCalculusProp : public CalculusSession {};

// C * x^n * c^(a*x + b)
expr exp_term(std::mt19937 &rng, long x, long y) {
    std::uniform_int_distribution<int> pick(0, 9), coef(-4, 4), power(0, 3);
    static const double slopes[] = {1, 2, -1, 0.5, -3};
    double k = coef(rng);
    expr c = pick(rng) < 2 ? leaf_var(y) : leaf(k == 0 ? 2 : k);
    expr base;
    switch (pick(rng) % 5) {
    case 0: base = leaf(2); break;
    case 1: base = {make_variable(VC_E, 1)}; break;
    case 2: base = leaf(0.5); break;
    case 3: base = prop_join(leaf(2), OP_TIMES, {make_variable(VC_E, 1)}); break;
    default: base = {make_variable(VC_I, 1)}; break;
    }
    expr e = prop_join(leaf(slopes[pick(rng) % 5]), OP_TIMES, leaf_var(x));
    if (pick(rng) < 4) e = prop_join(e, OP_PLUS, leaf((double)coef(rng)));
    expr t = prop_join(c, OP_TIMES, prop_join(base, OP_POWER, e));
    int n = power(rng);
    if (n > 0) t = prop_join(t, OP_TIMES, prop_join(leaf_var(x), OP_POWER, leaf(n)));
    return t;
}

// f is put in normal form, integrated in x, simplified and differentiated
// back; the result must have f's value at random points.
void expect_integral_differentiates_back(expr f, long x, unsigned seed) {
    int n = (int)f.size();
    organize(f.data(), &n);
    f.resize((size_t)n);
    expr g = f;
    g.resize((size_t)n_tokens);
    ASSERT_TRUE(integrate(g.data(), &n, x)) << "seed " << seed << ": " << prop_format(f.data(), (int)f.size());
    simp_loop(g.data(), &n);
    ASSERT_TRUE(differentiate(g.data(), &n, x)) << "seed " << seed;
    g.resize((size_t)n);
    EXPECT_TRUE(prop_same_value(f, g, seed)) << prop_format(f.data(), (int)f.size());
}

TEST_F(ExpCalculusProp, DerivativeOfTheIntegralIsTheIntegrand) {
    long x = prop_var("x"), y = prop_var("y");
    for (unsigned seed = 1; seed <= 200; seed++) {
        std::mt19937 rng(seed);
        expr f = exp_term(rng, x, y);
        int terms = 1 + (int)(rng() % 3);
        for (int k = 1; k < terms; k++) {
            expr t = rng() % 3 ? exp_term(rng, x, y) : prop_join(leaf(3), OP_TIMES, prop_join(leaf_var(x), OP_POWER, leaf(2)));
            f = prop_join(f, rng() % 2 ? OP_PLUS : OP_MINUS, t);
        }
        expect_integral_differentiates_back(f, x, seed);
    }
}

// Terms with a divisor: a constant over an exponential (C/c^(a*x + b)), a
// power of x over one (C*x^n/c^(a*x)), and a constant over a negative or
// fractional power of x (C/x^p, p not 1).  *shape receives which (0..2).
expr divided_term(std::mt19937 &rng, long x, int *shape) {
    std::uniform_int_distribution<int> pick(0, 9), coef(1, 5), power(1, 2);
    static const double slopes[] = {1, 2, -1, 0.5, -3};
    static const double exponents[] = {-2, -1, -0.5, 0.5, 1.5, 2.5, 3, -3};
    expr c = leaf(pick(rng) < 3 ? -coef(rng) : coef(rng));
    *shape = pick(rng) % 3;
    if (*shape == 2)
        return prop_join(c, OP_DIVIDE, prop_join(leaf_var(x), OP_POWER, leaf(exponents[rng() % 8])));
    expr base;
    switch (pick(rng) % 4) {
    case 0: base = leaf(2); break;
    case 1: base = {make_variable(VC_E, 1)}; break;
    case 2: base = leaf(0.5); break;
    default: base = leaf(3); break;
    }
    expr e = prop_join(leaf(slopes[pick(rng) % 5]), OP_TIMES, leaf_var(x));
    if (*shape == 0 && pick(rng) < 5) e = prop_join(e, OP_PLUS, leaf((double)coef(rng)));
    expr num = c;
    if (*shape == 1) num = prop_join(c, OP_TIMES, prop_join(leaf_var(x), OP_POWER, leaf(power(rng))));
    return prop_join(num, OP_DIVIDE, prop_join(base, OP_POWER, e));
}

// Sums of one to three such terms: the derivative of the integral is the
// sum again, and every shape is met often.
TEST_F(ExpCalculusProp, DerivativeOfTheIntegralOfDividedTerms) {
    long x = prop_var("x");
    int reached[3] = {0, 0, 0};
    for (unsigned seed = 1; seed <= 150; seed++) {
        std::mt19937 rng(seed);
        int shape;
        expr f = divided_term(rng, x, &shape);
        reached[shape]++;
        int terms = 1 + (int)(rng() % 3);
        for (int k = 1; k < terms; k++) {
            f = prop_join(f, rng() % 2 ? OP_PLUS : OP_MINUS, divided_term(rng, x, &shape));
            reached[shape]++;
        }
        expect_integral_differentiates_back(f, x, seed);
    }
    for (int s = 0; s < 3; s++) EXPECT_GE(reached[s], 40) << "shape " << s << " reached " << reached[s] << " times";
}

// A random term in k with a closed-form sum, as typed.
std::string closed_sum_term(std::mt19937 &rng) {
    std::uniform_int_distribution<int> c(-5, 5), deg(0, 4), shift(0, 4), kind(0, 3);
    auto poly = [&](int d) {
        std::string s = num_text(c(rng));
        for (int j = 1; j <= d; j++) s += " + " + num_text(c(rng)) + "*k^" + std::to_string(j);
        return s;
    };
    switch (kind(rng)) {
    case 0: return poly(deg(rng)) + " + a*k";
    case 1: {
        static const char *bases[] = {"2", "0.5", "(-1)", "3", "(-2)"};
        return "(" + poly(deg(rng) % 3) + ")*" + bases[rng() % 5] + "^k";
    }
    case 2: {
        // 1/((k + p)(k + q)) and 1/((k+p)(k+q)(k+r)), p, q, r different
        int p = shift(rng), q = p + 1 + shift(rng) % 3, r = q + 1 + shift(rng) % 2;
        std::string s = "1/((k + " + std::to_string(p) + ")*(k + " + std::to_string(q) + ")";
        if (rng() % 2) s += "*(k + " + std::to_string(r) + ")";
        return s + ")";
    }
    default: return num_text(c(rng)) + "*k^3*e#^k";
    }
}

TEST_F(ExpCalculusProp, ClosedFormSumsEqualTheTermsAdded) {
    for (unsigned seed = 1; seed <= 60; seed++) {
        std::mt19937 rng(seed);
        std::string term = closed_sum_term(rng);
        ASSERT_TRUE(line("y = " + term)) << term;
        expr f = current();
        ASSERT_TRUE(line("sum k 1 n")) << term << "\n" << last_output;
        int dst = -1;
        for (int i = 0; i < N_EQUATIONS && i < n_equations; i++)
            if (n_lhs[i] > 0 && i != cur_equation) dst = i;
        ASSERT_GE(dst, 0);
        expr closed(rhs[dst], rhs[dst] + n_rhs[dst]);
        long k = prop_var("k"), n = prop_var("n"), a = prop_var("a");
        double total = 0.0, scale = 0.0;
        for (int m = 1; m <= 30; m++) {
            prop_point pk;
            pk.set(k, (double)m);
            pk.set(a, 1.5);
            bool ok = true;
            prop_value t = prop_eval(f.data(), (int)f.size(), pk, &ok);
            ASSERT_TRUE(ok) << term << " at k = " << m;
            total += t.real();
            scale = std::max(scale, std::fabs(t.real()));
            prop_point pn;
            pn.set(n, (double)m);
            pn.set(a, 1.5);
            prop_value s = prop_eval(closed.data(), (int)closed.size(), pn, &ok);
            ASSERT_TRUE(ok) << term;
            EXPECT_NEAR(s.real(), total, 1e-9 * std::max({1.0, std::fabs(total), scale}))
                << term << " to n = " << m << ": " << prop_format(closed.data(), (int)closed.size());
            EXPECT_NEAR(s.imag(), 0.0, 1e-9 * std::max(1.0, std::fabs(total)));
        }
        clear_all();
    }
}

std::string random_rational(std::mt19937 &rng) {
    std::uniform_int_distribution<int> c(-4, 4), deg(0, 3);
    auto poly = [&](int d, bool nonzero_constant) {
        int c0 = c(rng);
        if (nonzero_constant && c0 == 0) c0 = 1;
        std::string s = num_text(c0);
        for (int j = 1; j <= d; j++) s += " + " + num_text(c(rng)) + "*x^" + std::to_string(j);
        return s;
    };
    return "y = (" + poly(deg(rng), false) + ")/(" + poly(1 + deg(rng) % 3, true) + ")";
}

TEST_F(ExpCalculusProp, SeriesByDivisionEqualsSeriesByDerivatives) {
    static const char *points[] = {"0", "1", "-1", "0.5", "2"};
    int compared = 0;
    for (unsigned seed = 1; seed <= 60; seed++) {
        std::mt19937 rng(seed);
        std::string f = random_rational(rng);
        std::string answers = std::string(points[rng() % 5]) + "\n" + std::to_string(rng() % 7) + "\n";
        int by_derivatives;
        {
            const flag_guard<int> by_derivatives_only(rational_taylor_flag, 0);
            ASSERT_TRUE(line(f)) << f;
            by_derivatives = line("taylor x", answers);
        }
        expr d = current();
        ASSERT_TRUE(line(f)) << f;
        int by_division = line("taylor x", answers);
        expr q = current();
        if (!by_derivatives) continue;  // a pole at the point, or a failed derivative
        ASSERT_TRUE(by_division) << f << " with " << answers << last_output;
        EXPECT_TRUE(prop_same_value(d, q, seed)) << f << " with " << answers;
        compared++;
        clear_all();
    }
    EXPECT_GE(compared, 40);
}

}  // namespace

namespace {

// Value of the current result at t = x (a real point) and a = 0.7, with ok.
prop_value value_at(const expr &e, long t, double x, bool *ok) {
    prop_point p;
    p.set(t, x);
    p.set(prop_var("a"), 0.7);
    return prop_eval(e.data(), (int)e.size(), p, ok);
}

TEST_F(ExpCalculusProp, InverseLaplaceOfLaplaceGivesBackTheSum) {
    static const char *rates[] = {"-2", "-1", "1", "3", "0.5", "a", "-a"};
    for (unsigned seed = 1; seed <= 40; seed++) {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> c(-5, 5), deg(0, 3), terms(1, 3);
        std::string f = "y = 0";
        for (int k = terms(rng); k > 0; k--) {
            int ck = c(rng);
            // a symbolic rate stands alone: its poles are found one term at a time
            f += " + " + num_text(ck == 0 ? 2 : ck) + "*t^" + std::to_string(deg(rng)) + "*e#^(" +
                 rates[seed % 4 == 0 ? 5 + rng() % 2 : rng() % 5] + "*t)";
        }
        ASSERT_TRUE(line(f)) << f;
        expr orig = current();
        ASSERT_TRUE(line("laplace t")) << f << "\n" << last_output;
        ASSERT_TRUE(line("laplace inverse t")) << f << "\n" << last_output;
        expr back = current();
        long t = prop_var("t");
        for (double x : {0.3, 0.7, 1.1, 1.9}) {
            bool ok1 = true, ok2 = true;
            prop_value a = value_at(orig, t, x, &ok1), b = value_at(back, t, x, &ok2);
            ASSERT_TRUE(ok1 && ok2) << f;
            EXPECT_NEAR(std::abs(a - b), 0.0, 1e-8 * std::max(1.0, std::abs(a)))
                << f << " at t = " << x << ": " << prop_format(back.data(), (int)back.size());
        }
        clear_all();
    }
}

// Partial fractions recombine to the input: the forward transform of the
// inverse of a random proper N/D (real and complex poles, some repeated) is
// N/D again.
TEST_F(ExpCalculusProp, PartialFractionsRecombineToTheInput) {
    for (unsigned seed = 1; seed <= 40; seed++) {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> root(-3, 3), c(-4, 4), kind(0, 2);
        std::string den = "1";
        int degree = 0;
        for (int k = 1 + (int)(rng() % 3); k > 0; k--) {
            switch (kind(rng)) {
            case 0: den += "*(s - " + num_text(root(rng)) + ")"; degree += 1; break;
            case 1: den += "*(s - " + num_text(root(rng)) + ")^2"; degree += 2; break;
            default: den += "*(s^2 + " + num_text(1 + rng() % 4) + ")"; degree += 2; break;
            }
        }
        int c0 = c(rng);
        std::string num = num_text(c0 == 0 ? 1 : c0);
        for (int j = 1; j < degree; j++) num += " + " + num_text(c(rng)) + "*s^" + std::to_string(j);
        std::string f = "y = (" + num + ")/(" + den + ")";
        ASSERT_TRUE(line(f)) << f;
        expr orig = current();
        if (!line("laplace inverse s")) {
            // a numerator that shares a repeated root can leave a pole the
            // reading does not see; nothing else may fail
            ADD_FAILURE() << f << "\n" << last_output;
            clear_all();
            continue;
        }
        ASSERT_TRUE(line("laplace s")) << f << "\n" << last_output;
        expr again = current();
        long s = prop_var("s");
        for (double x : {4.5, 5.25, 7.0}) {
            bool ok1 = true, ok2 = true;
            prop_value a = value_at(orig, s, x, &ok1), b = value_at(again, s, x, &ok2);
            ASSERT_TRUE(ok1 && ok2) << f;
            EXPECT_NEAR(std::abs(a - b), 0.0, 1e-8 * std::max(1.0, std::abs(a)))
                << f << " at s = " << x << ": " << prop_format(again.data(), (int)again.size());
        }
        clear_all();
    }
}

}  // namespace
