// Property checks of constant arithmetic and the power rewrites.
//
// Every pass must keep the value of a random expression in level normal form
// (compared at random points where both sides are finite), must leave the
// tokens untouched when it reports no change and change them when it reports
// one (a pass that reports a change it did not make hangs the simplifier's
// loops), and must reach a fixed point when it is run again on its own
// organized output.  Seeds are fixed; a failure prints the seed and both
// expressions.
#include <cmath>
#include <functional>

#include "core/flag_guard.h"
#include "core/fraction.h"
#include "engine/complex/complex.h"
#include "engine/simplify/constant.h"
#include "prop_common.h"

namespace {

using pass_fn = std::function<int(token *, int *)>;

class ConstantProp : public ::testing::Test {
protected:
    void SetUp() override {
        x = prop_var("x");
        y = prop_var("y");
        w = prop_var("w");
        debug_level = -1;  // no 0^0 or complex-root warnings in the test log
    }

    // Runs the pass on n organized random expressions made by make(seed) and
    // checks the properties above.  once_is_enough: a second run on the
    // organized output must report no change (when the first returned a value
    // accepted by it).  Returns how many expressions were compared somewhere.
    int check_pass(const char *name, const pass_fn &pass,
                   const std::function<std::vector<token>(unsigned)> &make, unsigned first_seed,
                   int count, const std::function<bool(int)> &once_is_enough,
                   const prop_compare_options &cmp = {}) {
        int compared = 0, changed = 0;
        prop_abort_tally aborts;
        std::vector<token> buf((size_t)n_tokens);
        for (unsigned seed = first_seed; seed < first_seed + (unsigned)count; seed++) {
            std::vector<token> e = make(seed);
            int ne = (int)e.size();
            organize(e.data(), &ne);
            std::copy(e.begin(), e.begin() + ne, buf.begin());
            int n = ne;
            int ret;
            aborts.run();
            try {
                ret = quiet(pass, buf.data(), &n);
            } catch (abort_error &a) {
                // Constant folding may abort the command (0 to a negative
                // power, an overflowing constant); nothing else may.
                EXPECT_EQ(a.code, ABORT_FPE) << name << " seed " << seed << "\n  "
                                             << prop_dump(e.data(), ne);
                aborts.abort();
                continue;
            }
            std::string head = std::string(name) + ", seed " + std::to_string(seed) +
                               "\n  in:  " + prop_format(e.data(), ne) + "\n       " +
                               prop_dump(e.data(), ne) + "\n  out: " + prop_format(buf.data(), n) +
                               "\n       " + prop_dump(buf.data(), n);
            bool same_tokens = prop_same_tokens(e.data(), ne, buf.data(), n);
            if (ret == 0) {
                EXPECT_TRUE(same_tokens) << "changed without reporting it: " << head;
                continue;
            }
            changed++;
            EXPECT_FALSE(same_tokens) << "reported a change it did not make: " << head;
            std::string why;
            if (!prop_well_formed(buf.data(), n, &why)) {
                ADD_FAILURE() << why << ": " << head;
                continue;
            }
            prop_compare_options c = cmp;
            c.min_compared = 0;  // some random expressions are undefined everywhere
            std::mt19937 prng(seed);
            prop_compare_result res = prop_compare(e.data(), ne, buf.data(), n, prng, c);
            EXPECT_TRUE(res.same) << head << "\n  " << res.detail;
            compared += res.compared > 0;

            // Run again on the organized output until nothing changes.
            organize(buf.data(), &n);
            bool must_settle = once_is_enough(ret);
            for (int round = 1;; round++) {
                std::vector<token> before(buf.begin(), buf.begin() + n);
                int n_before = n;
                int again;
                try {
                    again = quiet(pass, buf.data(), &n);
                } catch (abort_error &a) {
                    EXPECT_EQ(a.code, ABORT_FPE) << "again: " << head;
                    break;
                }
                bool same = prop_same_tokens(before.data(), n_before, buf.data(), n);
                EXPECT_EQ(again == 0, same) << "round " << round << ", returned " << again << ": "
                                            << head << "\n  now: " << prop_dump(buf.data(), n);
                if (again == 0) break;
                EXPECT_FALSE(must_settle && round == 1)
                    << "a second run changed its own output: " << head
                    << "\n  now: " << prop_dump(buf.data(), n);
                if (round == 20) {
                    ADD_FAILURE() << "no fixed point after 20 runs: " << head;
                    break;
                }
                organize(buf.data(), &n);
            }
        }
        EXPECT_GT(changed, count / 20) << name << ": too few expressions were changed to test anything";
        aborts.expect_small_share(name);
        return compared;
    }

    // Runs the pass with its messages ("Divide by zero error.") kept out of
    // the test log.
    static int quiet(const pass_fn &pass, token *p, int *np) {
        testing::internal::CaptureStdout();
        try {
            int r = pass(p, np);
            testing::internal::GetCapturedStdout();
            return r;
        } catch (...) {
            testing::internal::GetCapturedStdout();
            throw;
        }
    }

    std::vector<token> random_expr(unsigned seed, const prop_gen_options &g) {
        std::mt19937 rng(seed);
        return prop_random_expr(rng, g);
    }

    // A random expression in x, y and w, with every w replaced by sub.
    std::vector<token> with_sub(unsigned seed, prop_gen_options g, const std::vector<token> &sub) {
        g.vars = {x, y, w};
        std::vector<token> e = random_expr(seed, g);
        if (!found_var(e.data(), (int)e.size(), w)) {
            e.push_back(make_operator(OP_PLUS, 1));
            e.push_back(make_variable(w, 1));
        }
        int n = (int)e.size();
        e.resize((size_t)n_tokens);
        subst_var_with_exp(e.data(), &n, sub.data(), (int)sub.size(), w);
        e.resize((size_t)n);
        return e;
    }

    long x = 0, y = 0, w = 0;
};

auto always = [](int) { return true; };
auto never = [](int) { return false; };
// After a plain fold the output is settled; after i# was written (2 or 3) the
// next run folds what was written.
auto after_plain_fold = [](int ret) { return ret == 1; };

prop_gen_options folding_options() {
    prop_gen_options g;
    g.ops = {OP_PLUS, OP_MINUS, OP_TIMES, OP_DIVIDE, OP_POWER, OP_FACTORIAL, OP_MODULUS};
    g.var_prob = 0.35;  // plenty of constants to fold
    g.max_depth = 5;
    g.untidy = 0;
    return g;
}

TEST_F(ConstantProp, CombineConstantsKeepsValue) {
    prop_gen_options g = folding_options();
    g.vars = {x, y};
    auto make = [&](unsigned s) { return random_expr(s, g); };
    for (int imag = 0; imag <= 1; imag++) {
        pass_fn pass = [imag](token *p, int *np) { return combine_constants(p, np, imag); };
        int compared = check_pass(imag ? "combine_constants(1)" : "combine_constants(0)", pass,
                                  make, 1 + 5000 * (unsigned)imag, 2000, after_plain_fold);
        EXPECT_GT(compared, 500);
    }
}

TEST_F(ConstantProp, CombineConstantsKeepsValueInCalculateAndTrueModulus) {
    prop_gen_options g = folding_options();
    g.vars = {x};
    g.real_constants = true;  // roots of arbitrary constants, evaluated in calculate
    const flag_guard<int> evaluating(in_calc_cmd, 1);
    const flag_guard<int> modulus(true_modulus, 1);
    auto make = [&](unsigned s) { return random_expr(s, g); };
    pass_fn pass = [](token *p, int *np) { return combine_constants(p, np, 1); };
    EXPECT_GT(check_pass("combine_constants in calculate", pass, make, 20000, 1500, after_plain_fold),
              300);
}

// A negative constant to a fractional power: the principal value where i# is
// written, the real root for an odd denominator.
TEST_F(ConstantProp, NegativeBaseRule) {
    std::mt19937 rng(77);
    std::uniform_real_distribution<double> base(-9.0, -0.2);
    const double exps[] = {0.5, 1.5, 0.25, 0.75, 1.0 / 6, M_PI / 10, M_SQRT2 - 1, -0.5,
                           1.0 / 3, 2.0 / 3, -1.0 / 3, 0.2, 1.4};
    std::vector<token> buf((size_t)n_tokens);
    for (int preserve = 0; preserve <= 1; preserve++) {
        const flag_guard<int> roots(preserve_roots, preserve);
        for (int k = 0; k < 200; k++) {
            double a = base(rng), t = exps[k % (sizeof exps / sizeof exps[0])];
            double num, den;
            bool frac = f_to_fraction(t, &num, &den);
            bool real_root = frac && std::fmod(den, 2.0) != 0.0;
            for (int imag = 0; imag <= 1; imag++) {
                // y + a^t, the power one level down
                buf[0] = make_variable(y, 1);
                buf[1] = make_operator(OP_PLUS, 1);
                buf[2] = make_constant(a, 2);
                buf[3] = make_operator(OP_POWER, 2);
                buf[4] = make_constant(t, 2);
                int n = 5;
                int ret = combine_constants(buf.data(), &n, imag);
                std::string where = "a=" + std::to_string(a) + " t=" + std::to_string(t) +
                                    " imag=" + std::to_string(imag) + " preserve=" +
                                    std::to_string(preserve) + ": " + prop_dump(buf.data(), n);
                bool rewritten = imag && !real_root && !(!frac && preserve);
                if (real_root) {
                    ASSERT_EQ(ret, 1) << where;
                } else {
                    ASSERT_EQ(ret, rewritten ? 2 : 0) << where;
                }
                if (ret == 0) continue;
                prop_point pt;
                pt.set(y, 0.0);
                bool ok = false;
                prop_value v = prop_eval(buf.data(), n, pt, &ok);
                ASSERT_TRUE(ok) << where;
                prop_value want = real_root
                                      ? prop_value((std::fmod(num, 2.0) == 0 ? 1 : -1) * std::pow(-a, t))
                                      : std::pow(prop_value(a, 0), prop_value(t, 0));
                EXPECT_NEAR(v.real(), want.real(), 1e-12 * std::abs(want)) << where;
                EXPECT_NEAR(v.imag(), want.imag(), 1e-12 * std::abs(want)) << where;
            }
        }
    }
}

// Integers near 2^53 whose sums cancel exactly: N1 - N2 for N1 and N2 a few
// apart, and m1*m2 - m3 with the product exact, times a random R.  Their
// differences carry no rounding and must survive (a cancellation tolerance
// that cleared them changed 400000040000001 - 400000040000000 = 1 into 0);
// everything else must fold as before.
TEST_F(ConstantProp, ExactIntegerSumsNear2To53KeepTheirValue) {
    prop_gen_options g = folding_options();
    auto make = [&](unsigned s) {
        std::mt19937 rng(s);
        std::uniform_int_distribution<long long> below(0, 1000000), gap(-5, 5);
        prop_gen_options rg = g;
        rg.vars = {x, y};
        rg.max_depth = 2;
        std::vector<token> r = prop_random_expr(rng, rg);
        int nr = (int)r.size();
        organize(r.data(), &nr);
        std::vector<token> sub;
        const double two53 = 9007199254740992.0;
        if (rng() % 2) {
            double n1 = two53 - 1 - (double)below(rng), n2 = n1 - (double)gap(rng);
            sub = {make_constant(n1, 2), make_operator(OP_MINUS, 2), make_constant(n2, 2)};
        } else {
            // m1*m2 just below 2^53: m1 near 2^26.5, m2 the quotient.
            double m1 = 94906265.0 - (double)(below(rng) % 1000), m2 = std::floor((two53 - 1) / m1);
            double m3 = m1 * m2 - (double)gap(rng);
            sub = {make_constant(m1, 3), make_operator(OP_TIMES, 3), make_constant(m2, 3),
                   make_operator(OP_MINUS, 2), make_constant(m3, 2)};
        }
        sub.push_back(make_operator(rng() % 2 ? OP_PLUS : OP_MINUS, 2));
        sub.push_back(make_constant((double)gap(rng), 2));
        sub.push_back(make_operator(OP_TIMES, 1));
        for (int i = 0; i < nr; i++) {
            token t = r[(size_t)i];
            t.level += 1;
            sub.push_back(t);
        }
        return with_sub(s, g, sub);
    };
    pass_fn pass = [](token *p, int *np) { return combine_constants(p, np, 0); };
    EXPECT_GT(check_pass("combine_constants near 2^53", pass, make, 9000, 1500, after_plain_fold), 300);
}

TEST_F(ConstantProp, SimpConstantPowerKeepsValue) {
    prop_gen_options g;
    g.ops = {OP_PLUS, OP_MINUS, OP_TIMES, OP_DIVIDE, OP_POWER};
    g.max_depth = 3;
    g.untidy = 0;
    g.const_exponents = false;
    auto make = [&](unsigned s) {
        // w becomes c1^(c2*R) or c1^(c2/R) for a random R
        std::mt19937 rng(s);
        prop_gen_options rg = g;
        rg.vars = {x, y};
        rg.max_depth = 2;
        std::vector<token> r = prop_random_expr(rng, rg);
        int nr = (int)r.size();
        organize(r.data(), &nr);
        std::vector<token> sub = {make_constant(std::uniform_int_distribution<int>(-3, 6)(rng) * 0.5, 1),
                                  make_operator(OP_POWER, 1),
                                  make_constant(std::uniform_int_distribution<int>(-4, 4)(rng) * 0.5, 2),
                                  make_operator(rng() % 2 ? OP_TIMES : OP_DIVIDE, 2)};
        for (int i = 0; i < nr; i++) {
            token t = r[(size_t)i];
            t.level += 2;
            sub.push_back(t);
        }
        return with_sub(s, g, sub);
    };
    prop_compare_options c;
    c.point.complex_values = true;
    c.rel_tol = 1e-8;
    EXPECT_GT(check_pass("simp_constant_power", simp_constant_power, make, 1, 1500, always, c), 300);
}

TEST_F(ConstantProp, Simp2PowerKeepsValue) {
    prop_gen_options g;
    g.ops = {OP_PLUS, OP_MINUS, OP_TIMES, OP_DIVIDE, OP_POWER};
    g.vars = {x, y};
    g.max_depth = 4;
    g.const_exponents = false;  // products, quotients and sums as exponents
    auto make = [&](unsigned s) { return random_expr(s, g); };
    prop_compare_options c;
    c.point.complex_values = true;
    c.rel_tol = 1e-8;
    // A second run may still find a second negative factor in one exponent.
    EXPECT_GT(check_pass("simp2_power", simp2_power, make, 1, 2000, never, c), 300);
}

TEST_F(ConstantProp, IntegerRootSimpKeepsValue) {
    prop_gen_options g;
    g.ops = {OP_PLUS, OP_MINUS, OP_TIMES, OP_DIVIDE};
    g.max_depth = 3;
    g.untidy = 0;
    auto make = [&](unsigned s) {
        // w becomes c1^(c2/c3).  A negative c1 only with c2 = 1: (-8)^(2/3)
        // is 4 for Vorelix (the real root) but not as a principal power.
        std::mt19937 rng(s * 7 + 1);
        double c1 = std::uniform_int_distribution<int>(-300, 3000)(rng);
        double c2 = c1 < 0 ? 1 : std::uniform_int_distribution<int>(1, 4)(rng);
        double c3 = std::uniform_int_distribution<int>(2, 6)(rng);
        std::vector<token> sub = {make_constant(c1, 1), make_operator(OP_POWER, 1),
                                  make_constant(c2, 2), make_operator(OP_DIVIDE, 2),
                                  make_constant(c3, 2)};
        return with_sub(s, g, sub);
    };
    EXPECT_GT(check_pass("integer_root_simp", integer_root_simp, make, 1, 1500, always), 300);
}

TEST_F(ConstantProp, ComplexRootSimpKeepsValue) {
    prop_gen_options g;
    g.ops = {OP_PLUS, OP_MINUS, OP_TIMES, OP_DIVIDE};
    g.max_depth = 3;
    g.untidy = 0;
    // a + b*i#, in one of the shapes parse_complex reads, at level `level`
    auto complex_const = [](std::mt19937 &rng, int level, std::vector<token> &out) {
        std::uniform_int_distribution<int> d(-6, 6);
        double a = d(rng) * 0.5, b = d(rng) * 0.5;
        switch (rng() % 4) {
        case 0: out.push_back(make_constant(a, level)); break;
        case 1: out.push_back(make_variable(VC_I, level)); break;
        case 2:
            out.push_back(make_constant(b, level));
            out.push_back(make_operator(OP_TIMES, level));
            out.push_back(make_variable(VC_I, level));
            break;
        default:
            out.push_back(make_constant(a, level));
            out.push_back(make_operator(rng() % 2 ? OP_PLUS : OP_MINUS, level));
            out.push_back(make_constant(b, level + 1));
            out.push_back(make_operator(OP_TIMES, level + 1));
            out.push_back(make_variable(VC_I, level + 1));
            break;
        }
    };
    auto make = [&](unsigned s) {
        std::mt19937 rng(s * 13 + 5);
        std::vector<token> sub;
        complex_const(rng, 2, sub);
        sub.push_back(make_operator(OP_POWER, 1));
        complex_const(rng, 2, sub);
        return with_sub(s, g, sub);
    };
    prop_compare_options c;
    c.rel_tol = 1e-8;
    // Each run evaluates one power; the next run finds the next one.
    EXPECT_GT(check_pass("complex_root_simp", complex_root_simp, make, 1, 1500, never, c), 300);
}

}  // namespace
