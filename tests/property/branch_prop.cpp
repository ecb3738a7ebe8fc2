// Property check of constant folding on the branches of powers: random
// constant expressions holding i#, negative bases and fractional exponents
// (odd roots, principal roots, irrational exponents) are evaluated by
// calculate's simplifier and by the simplifier's light loop, and compared
// with the complex evaluator.  The evaluator takes the principal value of
// every power except the real odd root of a negative real, which is
// Vorelix's own convention ((-8)^(1/3) = -2, (-8)^(2/3) = 4).
#include <cmath>

#include "core/flag_guard.h"
#include "engine/complex/complex.h"
#include "engine/numeric/calculate.h"
#include "engine/simplify/drivers.h"
#include "prop_common.h"

namespace {

using expr = std::vector<token>;

class BranchProp : public ::testing::Test {
protected:
    void SetUp() override {
        debug_level = -1;  // no complex-root or 0^0 warnings in the test log
        static const char *names[] = {"w0", "w1", "w2"};
        for (int k = 0; k < 3; k++) slots[k] = prop_var(names[k]);
    }

    // base^exponent with a base from the awkward ones (negative reals, i#,
    // complex constants) and an exponent from the fractions whose branch
    // matters, each operand one level deeper.
    expr random_power(std::mt19937 &rng) {
        static const double reals[] = {-8, -2, -1, -0.5, -3, 2, 0.5, 0};
        static const double exps[] = {1.0 / 3, 2.0 / 3, 4.0 / 3, -1.0 / 3, 0.2, 0.6, 0.3, 1.6,
                                      0.5,     1.5,     0.25,    -0.5,      2,   3,   M_SQRT2 - 1};
        std::uniform_int_distribution<int> pick_base(0, 11), pick_exp(0, 14);
        expr base;
        int b = pick_base(rng);
        if (b < 8) {
            base = {make_constant(reals[b], 2)};
        } else if (b == 8) {
            base = {make_variable(VC_I, 2)};
        } else if (b == 9) {  // 2*i#
            base = {make_constant(2, 2), make_operator(OP_TIMES, 2), make_variable(VC_I, 2)};
        } else if (b == 10) {  // -1 + i#
            base = {make_constant(-1, 2), make_operator(OP_PLUS, 2), make_variable(VC_I, 2)};
        } else {  // (-8)^(1/3) itself as a base
            base = {make_constant(-8, 3), make_operator(OP_POWER, 3), make_constant(1.0 / 3, 3)};
        }
        expr e = base;
        e.push_back(make_operator(OP_POWER, 1));
        e.push_back(make_constant(exps[pick_exp(rng)], 2));
        return e;
    }

    // A random expression of constants, i# and the three slots, each slot
    // replaced by a random power.
    expr random_constant_expr(unsigned seed) {
        std::mt19937 rng(seed);
        prop_gen_options g;
        g.vars = {slots[0], slots[1], slots[2]};
        g.var_prob = 0.6;
        g.use_i = true;
        g.max_depth = 3;
        g.untidy = 0;
        g.zero = false;
        g.ops = {OP_PLUS, OP_MINUS, OP_TIMES, OP_DIVIDE, OP_POWER};
        expr e = prop_random_expr(rng, g);
        int n = (int)e.size();
        e.resize((size_t)n_tokens);
        for (long w : slots) {
            expr sub = random_power(rng);
            subst_var_with_exp(e.data(), &n, sub.data(), (int)sub.size(), w);
        }
        e.resize((size_t)n);
        organize(e.data(), &n);
        e.resize((size_t)n);
        return e;
    }

    long slots[3] = {0, 0, 0};
};

prop_compare_options branch_options() {
    prop_compare_options c;
    c.rel_tol = 1e-8;
    c.min_compared = 1;
    c.eval.odd_real_roots = true;
    return c;
}

// calc_simp folds a constant expression to one complex constant of the
// evaluator's value.
TEST_F(BranchProp, CalculateGivesThePrincipalValue) {
    prop_compare_options c = branch_options();
    int compared = 0;
    for (unsigned seed = 1; seed <= 1500; seed++) {
        expr e = random_constant_expr(seed);
        bool ok = true;
        double scale = 0;
        prop_point none;
        prop_value want = prop_eval_ex(e.data(), (int)e.size(), none, &ok, c.eval, &scale);
        if (!ok || std::abs(want) > 1e6 || scale > 1e6) continue;  // no cancellation to near zero
        expr r = e;
        r.resize((size_t)n_tokens);
        int n = (int)e.size();
        try {
            calc_simp(r.data(), &n);
        } catch (const abort_error &) {
            continue;  // an arithmetic error on the way is reported, not a wrong value
        }
        // A complex divisor is not folded (it is not rationalised); what
        // is left must still have the value.
        complex_value z;
        prop_value got;
        if (parse_complex(r.data(), n, &z)) {
            got = prop_value(z.re, z.im);
        } else {
            bool ok_r = true;
            got = prop_eval_ex(r.data(), n, none, &ok_r, c.eval, nullptr);
            EXPECT_TRUE(ok_r) << "seed " << seed << ": " << prop_format(r.data(), n);
        }
        EXPECT_TRUE(prop_close(got, want, scale, c))
            << "seed " << seed << ": " << prop_format(e.data(), (int)e.size()) << "\n  gives "
            << prop_format(r.data(), n) << " = " << got << ", want " << want;
        compared++;
    }
    EXPECT_GT(compared, 500);
}

// The light loop (with roots kept symbolic, and without) leaves an
// expression of the same value.
TEST_F(BranchProp, SimplifierKeepsTheValue) {
    prop_compare_options c = branch_options();
    c.min_compared = 0;
    int compared = 0;
    for (int preserve = 0; preserve <= 1; preserve++) {
        const flag_guard<int> roots(preserve_roots, preserve);
        for (unsigned seed = 5000; seed < 6000; seed++) {
            expr e = random_constant_expr(seed);
            expr r = e;
            r.resize((size_t)n_tokens);
            int n = (int)e.size();
            try {
                simp_loop(r.data(), &n);
            } catch (const abort_error &) {
                continue;
            }
            std::mt19937 rng(seed);
            prop_compare_result res = prop_compare(e.data(), (int)e.size(), r.data(), n, rng, c);
            EXPECT_TRUE(res.same) << "seed " << seed << " preserve_roots " << preserve << ": "
                                  << prop_format(e.data(), (int)e.size()) << "\n  became "
                                  << prop_format(r.data(), n) << "\n  " << res.detail;
            compared += res.compared > 0;
        }
    }
    EXPECT_GT(compared, 600);
}

}  // namespace
