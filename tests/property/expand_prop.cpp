// Property checks of multiplying out and grouping: every entry point must
// keep the value of random expressions, under each partial_flag mode, and
// the sequences that end in organize must leave the level normal form.
//
// The inputs mix plain random trees with the shapes these routines exist
// for: fractions with sums above and below the bar, sums of fractions, and
// constant powers of sums (including 1.5 and 2.5).
//
// Two regimes.  Distributing a power over a product, (a*b)^c = a^c*b^c, holds
// for principal values only when the factors are not both on the negative
// real axis, so the routines that do it (rule P) are checked on integer
// exponents in general, and on fractional exponents with positive values
// only (no subtraction, no negative constant, positive variables).  The
// variables are taken as positive reals there, as the expansion assumes.
// The same holds for the merging of powers of powers, (b^e1)^e2 = b^(e1*e2),
// which the simplifier's loops do, so every entry that runs them is checked
// on the same two regimes.
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "core/flag_guard.h"
#include "prop_common.h"

#include "engine/expand/group.h"
#include "engine/expand/unfactor.h"

namespace {

using expr_vec = std::vector<token>;

// a op b with both operands one level deeper.
expr_vec join(const expr_vec &a, int op, const expr_vec &b) { return prop_join(a, op, b); }

expr_vec constant(double d) { return {make_constant(d, 1)}; }

// Every exponent that is a single constant made an integer (rounded away
// from zero from .5).
void integer_exponents(expr_vec &e) {
    for (size_t i = 1; i + 1 < e.size(); i += 2) {
        if (e[i].value.op != OP_POWER) continue;
        token &x = e[i + 1];
        const bool alone = i + 2 >= e.size() || e[i + 2].level < x.level;
        if (x.kind == K_CONSTANT && alone) x.value.constant = std::round(x.value.constant);
    }
}

struct regime {
    const char *name;
    prop_gen_options gen;
    prop_compare_options cmp;
    bool integer_powers;  // round constant exponents of the inputs
};

class ExpandProp : public ::testing::Test {
protected:
    void SetUp() override {
        vars = {prop_var("x"), prop_var("y"), prop_var("z")};
        general.name = "general";
        general.gen.vars = vars;
        general.gen.max_depth = 3;
        general.gen.zero = false;
        general.integer_powers = false;
        positive = general;
        positive.name = "positive";
        positive.gen.ops = {OP_PLUS, OP_TIMES, OP_DIVIDE, OP_POWER};
        positive.gen.negatives = false;
        positive.cmp.point.negative = false;
        integral = general;
        integral.name = "integer powers";
        integral.integer_powers = true;
    }

    // A random input: a plain tree, or one of the shapes above.
    expr_vec sample(std::mt19937 &rng, const regime &r) {
        prop_gen_options small = r.gen;
        small.max_depth = 2;
        auto sub = [&] { return prop_random_expr(rng, small); };
        // A sum of two random pieces (a minus only where the regime allows).
        auto sum = [&] {
            int op = (r.gen.negatives && rng() % 2) ? OP_MINUS : OP_PLUS;
            return join(sub(), op, sub());
        };
        static const double powers[] = {2, 3, 1.5, 2.5, 0.5, 4};
        expr_vec e;
        // A symbolic exponent over a product base is not for the
        // integer-powers regime.
        switch (rng() % (r.integer_powers ? 6 : 7)) {
        case 0: e = prop_random_expr(rng, r.gen); break;
        case 1: e = join(sum(), OP_DIVIDE, sum()); break;
        case 2: e = join(join(sub(), OP_TIMES, sum()), OP_DIVIDE, sum()); break;
        case 3: e = join(sum(), OP_POWER, constant(powers[rng() % 6])); break;
        case 4: e = join(join(sub(), OP_DIVIDE, sum()), OP_PLUS, join(sum(), OP_DIVIDE, sub())); break;
        case 5: e = join(join(sum(), OP_TIMES, sum()), OP_POWER, constant(powers[rng() % 3])); break;
        default: e = join(join(sub(), OP_TIMES, sub()), OP_POWER, sum()); break;
        }
        if (r.integer_powers) integer_exponents(e);
        return e;
    }

    // Runs pass on copies of n_samples random inputs under every partial_flag
    // mode and compares values.  organize_first: the pass expects level
    // normal form.  normal_after: the result must be in level normal form.
    void check(const char *name, const regime &r, bool organize_first, bool normal_after,
               const std::function<void(token *, int *)> &pass, int n_samples = 150) {
        int compared = 0;
        prop_abort_tally aborts;
        for (int mode = 0; mode <= 2; mode++) {
            for (int s = 0; s < n_samples; s++) {
                const unsigned seed = 1000u * (unsigned)mode + (unsigned)s + 7u;
                std::mt19937 rng(seed);
                expr_vec e = sample(rng, r);
                int ne = (int)e.size();
                if (ne > n_tokens) continue;
                // Inputs undefined almost everywhere (such as 1/(x-x)) prove nothing.
                std::mt19937 probe(seed);
                if (prop_compare(e.data(), ne, e.data(), ne, probe, r.cmp).compared < 3) continue;
                expr_vec w(e);
                w.resize((size_t)n_tokens + 16);
                int nw = ne;
                {
                    const flag_guard<int> how_far(partial_flag, mode);
                    aborts.run();
                    try {
                        if (organize_first) organize(w.data(), &nw);
                        pass(w.data(), &nw);
                    } catch (const abort_error &err) {
                        // Too big, or a constant that does not fold (0^-1): the
                        // command would stop there; not a wrong value.
                        ASSERT_TRUE(err.code == ABORT_TOO_BIG || err.code == ABORT_FPE)
                            << name << " aborted with code " << err.code << ", seed " << seed
                            << ": " << prop_format(e.data(), ne);
                        aborts.abort();
                        continue;
                    }
                }
                std::string why;
                ASSERT_TRUE(prop_well_formed(w.data(), nw, &why))
                    << name << " (" << r.name << ", partial_flag " << mode << ") broke "
                    << prop_format(e.data(), ne) << ": " << why;
                if (normal_after) {
                    ASSERT_TRUE(prop_normal_form(w.data(), nw, &why))
                        << name << " (" << r.name << ", partial_flag " << mode << ") on "
                        << prop_format(e.data(), ne) << " gave " << prop_dump(w.data(), nw)
                        << ": " << why;
                }
                ASSERT_TRUE(prop_same_value(e.data(), ne, w.data(), nw, seed, r.cmp))
                    << name << " (" << r.name << ", partial_flag " << mode << ")";
                compared++;
            }
        }
        // Most samples must have been compared, or the check proves little.
        EXPECT_GT(compared, 3 * n_samples / 2) << name << " (" << r.name << ")";
        // Expansions that outgrow the work area end "too big", by design.
        aborts.expect_small_share(std::string(name) + " (" + r.name + ")", 0.1);
    }

    // The routines without rule P: checked on every regime.
    void check_all(const char *name, bool organize_first, bool normal_after,
                   const std::function<void(token *, int *)> &pass) {
        check(name, general, organize_first, normal_after, pass);
        check(name, positive, organize_first, normal_after, pass);
    }
    // The routines with rule P, or with the simplifier's loops.
    void check_p(const char *name, bool organize_first, bool normal_after,
                 const std::function<void(token *, int *)> &pass) {
        check(name, integral, organize_first, normal_after, pass);
        check(name, positive, organize_first, normal_after, pass);
    }

    std::vector<long> vars;
    regime general, positive, integral;
};

TEST_F(ExpandProp, SubUfactorEachMode) {
    for (int mode : {UF_TIMES, UF_PPLUS, UF_REPEAT, UF_REPEAT_ALWAYS}) {
        std::string name = "sub_ufactor mode " + std::to_string(mode);
        check_all(name.c_str(), true, false, [mode](token *p, int *n) { sub_ufactor(p, n, mode); });
    }
    for (int mode : {UF_ALLPOWER, UF_POWER}) {
        std::string name = "sub_ufactor mode " + std::to_string(mode);
        check_p(name.c_str(), true, false, [mode](token *p, int *n) { sub_ufactor(p, n, mode); });
    }
}

TEST_F(ExpandProp, PowerPasses) {
    check_p("uf_power", false, true, [](token *p, int *n) { uf_power(p, n); });
    check_all("uf_pplus", false, true, [](token *p, int *n) { uf_pplus(p, n); });
    check_p("uf_allpower", false, true, uf_allpower);
    check_all("uf_repeat", false, true, uf_repeat);
    check_all("uf_repeat_always", false, true, uf_repeat_always);
}

TEST_F(ExpandProp, ProductPasses) {
    check_all("uf_times", false, true, [](token *p, int *n) { uf_times(p, n); });
    check_all("uf_group_numerators", true, false, uf_group_numerators);
    check_p("uf_tsimp", false, true, uf_tsimp);
}

TEST_F(ExpandProp, Sequences) {
    check_p("ufactor", false, true, [](token *p, int *n) { ufactor(p, n); });
    check_p("uf_simp", false, true, uf_simp);
    check_p("uf_simp_no_repeat", false, true, uf_simp_no_repeat);
}

TEST_F(ExpandProp, SmallRewrites) {
    check_all("unsimp_power", true, false, [](token *p, int *n) { unsimp_power(p, n); });
    check_all("uf_neg_help", true, false, uf_neg_help);
    check_all("patch_root_div", true, false, patch_root_div);
}

TEST_F(ExpandProp, Grouping) {
    check_all("group_proc", true, false, group_proc);
    for (int mode : {SF_IN_FRACTIONS, SF_EVERYWHERE, SF_UNLESS_GCD}) {
        std::string name = "super_factor mode " + std::to_string(mode);
        check_all(name.c_str(), true, true, [mode](token *p, int *n) { super_factor(p, n, mode); });
    }
    // group_sub works on an equation space: the left side holds the input.
    const int i = next_espace();
    check_p("group_sub", false, false, [i](token *p, int *n) {
        memcpy(lhs[i], p, sizeof(token) * (size_t)*n);
        n_lhs[i] = *n;
        n_rhs[i] = 0;
        group_sub(i);
        memcpy(p, lhs[i], sizeof(token) * (size_t)n_lhs[i]);
        *n = n_lhs[i];
        n_lhs[i] = 0;
    });
}

// The check itself must catch a wrong rewrite: a copy of rule T that drops
// the last term of the sum would otherwise pass unnoticed.
TEST_F(ExpandProp, CatchesABrokenExpansion) {
    std::mt19937 rng(3);
    const long x = vars[0], y = vars[1];
    // a*(x+y) and the wrong a*x
    expr_vec good = {make_variable(x, 1), make_operator(OP_TIMES, 1), make_variable(x, 2),
                     make_operator(OP_PLUS, 2), make_variable(y, 2)};
    expr_vec bad = {make_variable(x, 1), make_operator(OP_TIMES, 1), make_variable(x, 1)};
    EXPECT_FALSE(prop_compare(good.data(), 5, bad.data(), 3, rng).same);
}

}  // namespace
