// Property checks of the solver and of the evaluating simplification.
//
// Equations the solver can isolate are generated from a fixed seed: linear
// and quadratic in x with random coefficients (constants and the other
// variables y and z), wrapped in invertible operations.  Every solution the
// solver returns, under every choice of its sign variables, is substituted
// back into the original equation, which must then hold.  calc_simp must give
// the value the harness computes for random constant expressions.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/parse.h"
#include "engine/numeric/calculate.h"
#include "engine/solve/solve.h"
#include "prop_common.h"

namespace {

using expr = std::vector<token>;

// Tiny builders: every operand of a new operator is one level deeper, which
// organize then normalises.
expr leaf_var(long v) { return {make_variable(v, 1)}; }
expr leaf_num(double d) { return {make_constant(d, 1)}; }
expr bin(const expr &a, int op, const expr &b) { return prop_join(a, op, b); }
void normalise(expr &e) {
    int n = (int)e.size();
    organize(e.data(), &n);
    e.resize(n);
}

class SolveProp : public ::testing::Test {
protected:
    void SetUp() override {
        debug_level = -1;  // no 0^0 warnings or step traces in the test log
        x = prop_var("x");
        y = prop_var("y");
        z = prop_var("z");
    }

    // A random non-zero integer coefficient in [-4, 4], or a variable.
    expr coefficient(std::mt19937 &rng, bool allow_var) {
        std::uniform_int_distribution<int> pick(0, 9);
        int k = pick(rng);
        if (allow_var && k == 0) return leaf_var(y);
        if (allow_var && k == 1) return bin(leaf_var(z), OP_PLUS, leaf_num(3));
        std::uniform_int_distribution<int> c(1, 4);
        double d = c(rng);
        if (pick(rng) < 4) d = -d;
        return leaf_num(d);
    }

    // a*x + b with a free of x.
    expr linear(std::mt19937 &rng) {
        return bin(bin(coefficient(rng, true), OP_TIMES, leaf_var(x)), OP_PLUS, coefficient(rng, true));
    }

    // Wraps e in one operation whose inverse the solver knows.  Once e sits
    // in an exponent (2^e), only positive scaling and constant shifts may
    // follow, so that the logarithm the solver takes is of a positive
    // constant.
    expr wrap(std::mt19937 &rng, const expr &e, bool *in_exponent) {
        std::uniform_int_distribution<int> pick(0, 6), positive(1, 4), shift(-4, 4);
        if (*in_exponent) {
            if (pick(rng) < 3) return bin(e, OP_TIMES, leaf_num(positive(rng)));
            return bin(e, OP_PLUS, leaf_num(shift(rng)));
        }
        switch (pick(rng)) {
        case 0: return bin(e, OP_TIMES, coefficient(rng, true));
        case 1: return bin(e, OP_PLUS, coefficient(rng, true));
        case 2: return bin(leaf_num(1), OP_DIVIDE, e);
        case 3: return bin(e, OP_POWER, leaf_num(3));
        case 4: return bin(e, OP_POWER, leaf_num(2));
        case 5: *in_exponent = true; return bin(leaf_num(2), OP_POWER, e);
        default: return bin(e, OP_DIVIDE, bin(leaf_var(y), OP_PLUS, leaf_num(5)));
        }
    }

    // Solves l = r for x and checks every returned solution by substitution.
    void check_solution(expr l, expr r, unsigned seed) {
        normalise(l);
        normalise(r);
        std::vector<token> s1(n_tokens), s2(n_tokens);
        std::copy(l.begin(), l.end(), s1.begin());
        std::copy(r.begin(), r.end(), s2.begin());
        int n1 = (int)l.size(), n2 = (int)r.size();
        token want = make_variable(x, 1);
        std::string eq = prop_format(l.data(), (int)l.size()) + " = " + prop_format(r.data(), (int)r.size());
        int result = 0;
        try {
            result = solve_sub(&want, 1, s1.data(), &n1, s2.data(), &n2);
        } catch (const abort_error &a) {
            FAIL() << "seed " << seed << ": solving " << eq << " for x aborted with code " << a.code;
        }
        ASSERT_NE(result, 0) << "seed " << seed << ": solving " << eq << " for x failed";
        ASSERT_EQ(n1, 1) << "seed " << seed << ": " << eq;
        ASSERT_TRUE(s1[0].kind == K_VARIABLE && s1[0].value.variable == x) << "seed " << seed << ": " << eq;
        ASSERT_FALSE(found_var(s2.data(), n2, x))
            << "seed " << seed << ": x left in the solution " << prop_format(s2.data(), n2);

        std::vector<long> vars = prop_vars_in(s2.data(), n2);
        std::vector<long> signs;
        for (long v : vars)
            if (var_base(v) == VC_SIGN) signs.push_back(v);
        std::mt19937 rng(seed);
        prop_point_options popt;
        popt.min_abs = 0.5;
        popt.max_abs = 2.0;
        int compared = 0;
        for (int trial = 0; trial < 4; trial++) {
            prop_point pt = prop_random_point(rng, {y, z}, popt);
            for (unsigned mask = 0; mask < (1u << signs.size()); mask++) {
                for (size_t k = 0; k < signs.size(); k++) pt.set(signs[k], (mask >> k) & 1 ? -1.0 : 1.0);
                bool ok = true;
                double scale = 0;
                prop_value xv = prop_eval_ex(s2.data(), n2, pt, &ok, {}, &scale);
                if (!ok || !std::isfinite(std::abs(xv))) continue;
                prop_point at = pt;
                at.set(x, xv);
                bool okl = true, okr = true;
                double sl = 0, sr = 0;
                prop_value vl = prop_eval_ex(l.data(), (int)l.size(), at, &okl, {}, &sl);
                prop_value vr = prop_eval_ex(r.data(), (int)r.size(), at, &okr, {}, &sr);
                if (!okl || !okr) continue;
                prop_compare_options copt;
                copt.rel_tol = 1e-7;
                EXPECT_TRUE(prop_close(vl, vr, std::max({sl, sr, scale}), copt))
                    << "seed " << seed << ": " << eq << "\n solution x = " << prop_format(s2.data(), n2)
                    << "\n at " << at.to_string() << " the sides are " << vl << " and " << vr;
                compared++;
            }
        }
        EXPECT_GT(compared, 0) << "seed " << seed << ": no point could be checked for " << eq
                               << ", x = " << prop_format(s2.data(), n2);
    }

    long x = 0, y = 0, z = 0;
};

TEST_F(SolveProp, LinearEquationsBothSides) {
    for (unsigned seed = 1; seed <= 60; seed++) {
        std::mt19937 rng(seed);
        // a*x + b = c*x + d with a != c: the coefficients of x differ by a constant.
        expr a = coefficient(rng, true);
        std::uniform_int_distribution<int> c(1, 3);
        expr lhs_side = bin(bin(a, OP_TIMES, leaf_var(x)), OP_PLUS, coefficient(rng, true));
        expr rhs_side = bin(bin(bin(a, OP_PLUS, leaf_num(c(rng))), OP_TIMES, leaf_var(x)), OP_PLUS,
                            coefficient(rng, true));
        check_solution(lhs_side, rhs_side, seed);
        if (HasFatalFailure()) return;
    }
}

TEST_F(SolveProp, NestedInvertibleOperations) {
    for (unsigned seed = 100; seed < 180; seed++) {
        std::mt19937 rng(seed);
        expr e = linear(rng);
        std::uniform_int_distribution<int> depth(1, 3);
        bool in_exponent = false;
        for (int d = depth(rng); d > 0; d--) e = wrap(rng, e, &in_exponent);
        std::uniform_int_distribution<int> side(0, 1);
        expr other = in_exponent ? leaf_num(50) : bin(leaf_var(y), OP_PLUS, leaf_num(7));
        if (side(rng))
            check_solution(e, other, seed);
        else
            check_solution(other, e, seed);
        if (HasFatalFailure()) return;
    }
}

TEST_F(SolveProp, QuadraticsThroughTheFormula) {
    for (unsigned seed = 200; seed < 260; seed++) {
        std::mt19937 rng(seed);
        // a*x^2 + b*x + c = 0 with constant a, b, c.
        std::uniform_int_distribution<int> k(-5, 5);
        double a = 0, b = 0, c = 0;
        while (a == 0) a = k(rng);
        while (b == 0) b = k(rng);
        c = k(rng);
        expr q = bin(bin(bin(leaf_num(a), OP_TIMES, bin(leaf_var(x), OP_POWER, leaf_num(2))), OP_PLUS,
                         bin(leaf_num(b), OP_TIMES, leaf_var(x))),
                     OP_PLUS, leaf_num(c));
        check_solution(q, leaf_num(0), seed);
        if (HasFatalFailure()) return;
    }
}

TEST_F(SolveProp, QuadraticsWithSymbolicCoefficients) {
    for (unsigned seed = 300; seed < 330; seed++) {
        std::mt19937 rng(seed);
        // x^2 + B*x = C with B, C holding y and z.
        expr q = bin(bin(leaf_var(x), OP_POWER, leaf_num(2)), OP_PLUS,
                     bin(coefficient(rng, true), OP_TIMES, leaf_var(x)));
        check_solution(q, coefficient(rng, true), seed);
        if (HasFatalFailure()) return;
    }
}

TEST_F(SolveProp, RationalEquations) {
    for (unsigned seed = 400; seed < 440; seed++) {
        std::mt19937 rng(seed);
        // (a*x + b)/(c*x + d) = k with a*d != b*c and k != a/c, which has one root.
        std::uniform_int_distribution<int> k(-5, 5);
        double a, b, c, d, r;
        do {
            a = k(rng), b = k(rng), c = k(rng), d = k(rng), r = k(rng);
        } while (a == 0 || c == 0 || a * d == b * c || r * c == a);
        expr num = bin(bin(leaf_num(a), OP_TIMES, leaf_var(x)), OP_PLUS, leaf_num(b));
        expr den = bin(bin(leaf_num(c), OP_TIMES, leaf_var(x)), OP_PLUS, leaf_num(d));
        check_solution(bin(num, OP_DIVIDE, den), seed % 2 ? leaf_num(r) : leaf_var(y), seed);
        if (HasFatalFailure()) return;
    }
}

// ---------------------------------------------------------------- checked solves
//
// Equations whose solving steps add roots: squaring sqrt(p(x)) = q(x), and
// cross-multiplying a quotient with a removable factor.  They are solved as
// the prompt solves them (solve() on an equation space, which checks the
// solution against the equation), and the true roots are worked out here
// from the algebra.  Every printed solution must satisfy the equation, and no
// true root may be missing.

class CheckedSolveProp : public ::testing::Test {
protected:
    void SetUp() override { debug_level = -1; }

    static std::string num(double d) {
        char b[32];
        snprintf(b, sizeof b, d < 0 ? "(%g)" : "%g", d);
        return b;
    }

    // Solves the equation text for x; returns the values of the printed
    // solution under every choice of its sign variables (empty when the
    // solve failed) and keeps the original equation in l, r.
    std::vector<prop_value> solve_values(const std::string &text, bool *failed) {
        int en = next_espace();
        std::string t = text;
        EXPECT_NE(parse_equation(en, t.data()), nullptr) << text;
        l.assign(lhs[en], lhs[en] + n_lhs[en]);
        r.assign(rhs[en], rhs[en] + n_rhs[en]);
        cur_equation = en;
        int want = next_espace();
        std::string w = "x";
        EXPECT_NE(parse_equation(want, w.data()), nullptr);
        x = lhs[want][0].value.variable;
        set_sign_array();
        testing::internal::CaptureStdout();
        int result = 0;
        try {
            result = solve(want, en);
        } catch (const abort_error &a) {
            ADD_FAILURE() << text << ": aborted with code " << a.code;
        }
        printed = testing::internal::GetCapturedStdout();
        std::vector<prop_value> values;
        *failed = result == 0;
        if (!result) {
            n_lhs[en] = n_rhs[en] = 0;
            return values;
        }
        std::vector<long> signs;
        for (long v : prop_vars_in(rhs[en], n_rhs[en]))
            if (var_base(v) == VC_SIGN) signs.push_back(v);
        for (unsigned c = 0; c < (1u << signs.size()); c++) {
            prop_point pt;
            for (size_t k = 0; k < signs.size(); k++) pt.set(signs[k], (c >> k) & 1 ? -1.0 : 1.0);
            bool ok = true;
            prop_value v = prop_eval(rhs[en], n_rhs[en], pt, &ok);
            EXPECT_TRUE(ok) << text << ": the solution " << prop_format(rhs[en], n_rhs[en])
                            << " has no value";
            if (ok) values.push_back(v);
        }
        n_lhs[en] = n_rhs[en] = 0;
        return values;
    }

    // True when x = v satisfies the original equation.
    bool satisfies(prop_value v) {
        prop_point pt;
        pt.set(x, v);
        bool okl = true, okr = true;
        double sl = 0, sr = 0;
        prop_eval_options eo;
        eo.odd_real_roots = true;
        prop_value a = prop_eval_ex(l.data(), (int)l.size(), pt, &okl, eo, &sl);
        prop_value b = prop_eval_ex(r.data(), (int)r.size(), pt, &okr, eo, &sr);
        prop_compare_options c;
        c.rel_tol = 1e-8;
        return okl && okr && prop_close(a, b, std::max(sl, sr), c);
    }

    // The printed solutions all satisfy the equation and include every root.
    void expect_roots(const std::string &text, const std::vector<prop_value> &roots, unsigned seed) {
        bool failed = false;
        std::vector<prop_value> got = solve_values(text, &failed);
        for (const prop_value &g : got)
            EXPECT_TRUE(satisfies(g)) << "seed " << seed << ": " << text << " printed x = " << g
                                      << ", which is no solution\n" << printed;
        for (const prop_value &want : roots) {
            bool found = false;
            for (const prop_value &g : got) found |= std::abs(g - want) < 1e-7 * std::max(1.0, std::abs(want));
            EXPECT_TRUE(found) << "seed " << seed << ": " << text << " lost the root " << want << "\n"
                               << printed;
        }
        if (roots.empty()) {
            EXPECT_TRUE(failed) << "seed " << seed << ": " << text << " has no solution\n" << printed;
        }
        checked++;
    }

    std::vector<token> l, r;
    long x = 0;
    std::string printed;
    int checked = 0;
};

// (a*x + b)^0.5 = x + c.  Squaring gives x^2 + (2c - a)*x + c^2 - b = 0,
// whose roots solve the equation where the principal root agrees.
TEST_F(CheckedSolveProp, SquareRootEqualsLinear) {
    for (unsigned seed = 1; seed <= 80; seed++) {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> k(-6, 6);
        double a = 0, b = k(rng), c = k(rng);
        while (a == 0) a = k(rng);
        double B = 2 * c - a, C = c * c - b;
        prop_value d = std::sqrt(prop_value(B * B - 4 * C, 0));
        std::vector<prop_value> roots;
        for (prop_value x0 : {(-B + d) / 2.0, (-B - d) / 2.0}) {
            prop_value lhs_v = std::sqrt(a * x0 + b), rhs_v = x0 + c;
            bool dup = !roots.empty() && std::abs(roots[0] - x0) < 1e-9;
            if (!dup && std::abs(lhs_v - rhs_v) < 1e-9 * std::max(1.0, std::abs(x0))) roots.push_back(x0);
        }
        char text[160];
        snprintf(text, sizeof text, "(%s*x+%s)^0.5=x+%s", num(a).c_str(), num(b).c_str(), num(c).c_str());
        expect_roots(text, roots, seed);
        if (HasFatalFailure()) return;
    }
    EXPECT_EQ(checked, 80);
}

// ((a*x + b)*(x - r))/((d*x + e)*(x - r)) = c: x = r makes both the
// numerator and the divisor zero, so only the root of a*x + b = c*(d*x + e)
// solves it, where d*x + e is not zero and x is not r.
TEST_F(CheckedSolveProp, RemovableFactor) {
    for (unsigned seed = 100; seed < 180; seed++) {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> k(-5, 5);
        double a = 0, b = k(rng), d = k(rng), e = k(rng), rr = k(rng), c = k(rng);
        while (a == 0) a = k(rng);
        if (seed % 3 == 0) d = 0, e = 1;  // no divisor but the removable factor
        if (d == 0 && e == 0) e = 2;
        std::vector<prop_value> roots;
        if (a != c * d) {
            double x0 = (c * e - b) / (a - c * d);
            if (x0 != rr && d * x0 + e != 0) roots.push_back(x0);
        }
        char q[64], text[200];
        if (d == 0)
            snprintf(q, sizeof q, "%s", num(e).c_str());
        else
            snprintf(q, sizeof q, "(%s*x+%s)", num(d).c_str(), num(e).c_str());
        snprintf(text, sizeof text, "((%s*x+%s)*(x-%s))/(%s*(x-%s))=%s", num(a).c_str(), num(b).c_str(),
                 num(rr).c_str(), q, num(rr).c_str(), num(c).c_str());
        expect_roots(text, roots, seed);
        if (HasFatalFailure()) return;
    }
    EXPECT_EQ(checked, 80);
}

// calc_simp collapses a constant expression to the value the harness computes.
TEST_F(SolveProp, CalcSimpAgreesWithEvaluation) {
    prop_gen_options g;
    g.max_depth = 3;
    g.use_e = true;
    g.use_pi = true;
    g.ops = {OP_PLUS, OP_MINUS, OP_TIMES, OP_DIVIDE, OP_POWER, OP_FACTORIAL};
    prop_compare_options copt;
    copt.rel_tol = 1e-8;
    for (unsigned seed = 1; seed <= 300; seed++) {
        std::mt19937 rng(seed);
        expr e = prop_random_expr(rng, g);
        bool ok = true;
        prop_point none;
        prop_value want = prop_eval(e.data(), (int)e.size(), none, &ok);
        if (!ok || !std::isfinite(std::abs(want)) || std::abs(want) > 1e12) continue;
        expr r = e;
        r.resize(n_tokens);
        int n = (int)e.size();
        organize(r.data(), &n);
        try {
            calc_simp(r.data(), &n);
        } catch (const abort_error &) {
            continue;  // an arithmetic error on the way is reported, not a wrong value
        }
        r.resize(n);
        EXPECT_TRUE(prop_same_value(e, r, seed, copt));
    }
}

}  // namespace
