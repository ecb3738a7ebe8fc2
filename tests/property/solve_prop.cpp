// Property checks of the solver and of the evaluating simplification.
//
// Equations the solver can isolate are generated from a fixed seed: linear
// and quadratic in x with random coefficients (constants and the other
// variables y and z), wrapped in invertible operations.  Every solution the
// solver returns, under every choice of its sign variables, is substituted
// back into the original equation, which must then hold.  calc_simp must give
// the value the harness computes for random constant expressions.
#include <cmath>
#include <cstring>

#include "core/parse.h"
#include "numeric/calculate.h"
#include "prop_common.h"
#include "solve/solve.h"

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
        if (!tlhs) {
            ASSERT_TRUE(init_mem());
        }
        clear_all();
        memset(sign_array, 0, sizeof sign_array);
        debug_level = -1;  // no 0^0 warnings or step traces in the test log
        x = prop_var("x");
        y = prop_var("y");
        z = prop_var("z");
    }
    void TearDown() override {
        debug_level = 0;
        clear_all();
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
