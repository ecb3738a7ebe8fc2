// Property checks of the comparison, ordering, identity and integer factoring
// passes on random expressions.
//
// Every rewriting pass must keep the value; a pass that reports no change
// must not have changed anything; reorder and factor_int's refusals are
// stable on their own output; and the loops that repeat organize with a pass
// until it reports nothing must end.  se_compare's answers must agree with
// the values.  Seeds are fixed and printed on failure.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/simplify/compare.h"
#include "engine/simplify/intfactor.h"
#include "prop_common.h"

namespace {

constexpr unsigned N_SEEDS = 400;

class ComparePassProp : public ::testing::Test {
protected:
    void SetUp() override {
        gen.vars = {prop_var("x"), prop_var("y"), prop_var("z")};
        gen.sign_vars = {prop_sign_var(1), prop_sign_var(2)};
        gen.ops = {OP_PLUS, OP_MINUS, OP_TIMES, OP_DIVIDE, OP_POWER};
    }

    // A random expression in level normal form, with room to grow.
    std::vector<token> random_normal(std::mt19937 &rng, int *n) {
        std::vector<token> e = prop_random_expr(rng, gen);
        *n = (int)e.size();
        organize(e.data(), n);
        e.resize((size_t)n_tokens);
        return e;
    }

    prop_gen_options gen;
};

std::string show(const std::vector<token> &e, int n) { return prop_format(e.data(), n); }

// As prop_same_value, but an original that is undefined wherever it is tried
// (such as z/(z-z)) has no value to keep and passes.
testing::AssertionResult same_value(const token *a, int na, const token *b, int nb, unsigned seed) {
    std::mt19937 rng(seed ^ 0x5eedu);
    std::vector<long> vars = prop_vars_in(a, na);
    for (int k = 0; k < 40; k++) {
        bool ok = false;
        prop_value v = prop_eval(a, na, prop_random_point(rng, vars), &ok);
        if (ok && std::isfinite(v.real()) && std::isfinite(v.imag()))
            return prop_same_value(a, na, b, nb, seed);
    }
    return testing::AssertionSuccess();
}

TEST_F(ComparePassProp, ReorderKeepsValueAndIsStable) {
    for (unsigned seed = 1; seed <= N_SEEDS; seed++) {
        std::mt19937 rng(seed);
        int n;
        std::vector<token> e = random_normal(rng, &n);
        const std::vector<token> before(e.begin(), e.begin() + n);
        reorder(e.data(), &n);
        ASSERT_EQ(n, (int)before.size()) << "seed " << seed;
        EXPECT_TRUE(same_value(before.data(), n, e.data(), n, seed));
        // Its own output is in order already.
        const std::vector<token> once(e.begin(), e.begin() + n);
        EXPECT_EQ(reorder(e.data(), &n), 0) << "seed " << seed << ": " << show(e, n);
        EXPECT_TRUE(prop_same_tokens(once.data(), n, e.data(), n)) << "seed " << seed;
        // The rearranged expression compares equal to the original.
        int opposite = -1;
        EXPECT_TRUE(se_compare(before.data(), n, e.data(), n, &opposite))
            << "seed " << seed << ": " << show(before, n) << " vs " << show(e, n);
        EXPECT_EQ(opposite, 0) << "seed " << seed;
    }
}

// Repeats organize and the pass while the pass reports a change, as the
// simplifier's loops do, checking the value at every round and that the loop
// ends.  Then one more round: the moves a pass makes without reporting them
// (a constant to the front, a division into a product) must have settled, so
// it reports nothing and leaves the tokens as they are.
template <typename Pass>
void check_loop(unsigned seed, std::vector<token> e, int n, Pass pass) {
    const std::vector<token> start(e.begin(), e.begin() + n);
    for (int rounds = 0;; rounds++) {
        ASSERT_LT(rounds, 200) << "seed " << seed << ": the pass keeps reporting changes";
        organize(e.data(), &n);
        const std::vector<token> before(e.begin(), e.begin() + n);
        int ret = pass(e.data(), &n);
        ASSERT_TRUE(prop_well_formed(e.data(), n)) << "seed " << seed << ": " << show(e, n);
        EXPECT_TRUE(same_value(start.data(), (int)start.size(), e.data(), n, seed))
            << "round " << rounds << " from " << prop_format(before.data(), (int)before.size());
        if (!ret) break;
    }
    organize(e.data(), &n);
    const std::vector<token> settled(e.begin(), e.begin() + n);
    EXPECT_EQ(pass(e.data(), &n), 0) << "seed " << seed << ": " << show(settled, (int)settled.size());
    EXPECT_TRUE(prop_same_tokens(settled.data(), (int)settled.size(), e.data(), n))
        << "seed " << seed << ": " << show(settled, (int)settled.size()) << " became " << show(e, n);
}

TEST_F(ComparePassProp, ElimKKeepsValueAndItsLoopEnds) {
    for (unsigned seed = 1; seed <= N_SEEDS; seed++) {
        std::mt19937 rng(seed);
        int n;
        std::vector<token> e = random_normal(rng, &n);
        check_loop(seed, e, n, elim_k);
        if (HasFatalFailure()) return;
    }
}

TEST_F(ComparePassProp, ElimSignKeepsValueAndItsLoopEnds) {
    gen.vars.push_back(VC_I);  // i# as an operand, as often as a variable
    for (unsigned seed = 1; seed <= N_SEEDS; seed++) {
        std::mt19937 rng(seed);
        int n;
        std::vector<token> e = random_normal(rng, &n);
        check_loop(seed, e, n, elim_sign);
        if (HasFatalFailure()) return;
    }
}

// Random integer constants in place of the generator's small ones, so that
// there is something to factor.
void sprinkle_integers(std::vector<token> &e, int n, std::mt19937 &rng) {
    std::uniform_int_distribution<int> pick(0, 2);
    std::uniform_int_distribution<int> value(-2000, 2000);
    for (int i = 0; i < n; i += 2)
        if (e[i].kind == K_CONSTANT && pick(rng) == 0) e[i].value.constant = value(rng);
}

TEST_F(ComparePassProp, FactorIntKeepsValue) {
    gen.ops = {OP_PLUS, OP_MINUS, OP_TIMES, OP_DIVIDE};
    for (unsigned seed = 1; seed <= N_SEEDS; seed++) {
        std::mt19937 rng(seed);
        int n;
        std::vector<token> e = random_normal(rng, &n);
        sprinkle_integers(e, n, rng);
        const std::vector<token> before(e.begin(), e.begin() + n);
        int ret = factor_int(e.data(), &n);
        ASSERT_TRUE(prop_well_formed(e.data(), n)) << "seed " << seed << ": " << show(e, n);
        EXPECT_TRUE(same_value(before.data(), (int)before.size(), e.data(), n, seed));
        if (!ret) {
            EXPECT_TRUE(prop_same_tokens(before.data(), (int)before.size(), e.data(), n))
                << "seed " << seed;
        }
    }
}

// -1*(e), the negation of e as a product one level up.
std::vector<token> negated(const std::vector<token> &e, int n) {
    std::vector<token> g = {make_constant(-1, 1), make_operator(OP_TIMES, 1)};
    for (int i = 0; i < n; i++) {
        token t = e[i];
        t.level++;
        g.push_back(t);
    }
    int m = (int)g.size();
    organize(g.data(), &m);
    g.resize(m);
    return g;
}

// Writes the group p[start, end) at `level` to out with the operands of
// every sum and product in a random order that keeps the value: the operands
// after the first are permuted with their operators, and the first trades
// places with one that is added or multiplied (a-b+c -> c+a-b).
void shuffle_group(const token *p, int start, int end, std::mt19937 &rng, std::vector<token> &out) {
    if (end - start == 1) {
        out.push_back(p[start]);
        return;
    }
    const int level = min_level(p + start, end - start);
    struct operand {
        int s, e, op;
    };
    std::vector<operand> v;
    for (int i = start; i < end;) {
        int j = i + 1;
        while (j < end && p[j].level > level) j += 2;
        v.push_back({i, j, i > start ? p[i - 1].value.op : 0});
        i = j + 1;
    }
    const int op = v[1].op;
    const bool sum = op == OP_PLUS || op == OP_MINUS;
    const bool product = op == OP_TIMES || op == OP_DIVIDE;
    std::vector<int> perm(v.size());
    for (size_t k = 0; k < v.size(); k++) perm[k] = (int)k;
    if (sum || product) {
        std::shuffle(perm.begin() + 1, perm.end(), rng);
        std::vector<int> leaders;
        for (size_t k = 0; k < perm.size(); k++)
            if (perm[k] == 0 || v[perm[k]].op == OP_PLUS || v[perm[k]].op == OP_TIMES)
                leaders.push_back((int)k);
        std::swap(perm[0], perm[leaders[std::uniform_int_distribution<size_t>(0, leaders.size() - 1)(rng)]]);
    }
    for (size_t k = 0; k < perm.size(); k++) {
        const operand &o = v[perm[k]];
        if (k > 0) out.push_back(make_operator(o.op ? o.op : (sum ? OP_PLUS : OP_TIMES), level));
        shuffle_group(p, o.s, o.e, rng, out);
    }
}

std::vector<token> shuffled(const std::vector<token> &e, int n, std::mt19937 &rng) {
    std::vector<token> out;
    shuffle_group(e.data(), 0, n, rng, out);
    return out;
}

TEST_F(ComparePassProp, SeCompareAgreesWithValues) {
    gen.sign_vars.clear();
    const long vars[] = {prop_var("x"), prop_var("y"), prop_var("z")};
    int equal_after_mutation = 0;
    for (unsigned seed = 1; seed <= N_SEEDS; seed++) {
        std::mt19937 rng(seed);
        int na;
        std::vector<token> a = random_normal(rng, &na);
        // A reordering of the same terms and factors is the same expression.
        std::vector<token> b = shuffled(a, na, rng);
        const int nb = (int)b.size();
        ASSERT_TRUE(same_value(a.data(), na, b.data(), nb, seed));
        int opposite = -1;
        EXPECT_TRUE(se_compare(a.data(), na, b.data(), nb, &opposite))
            << "seed " << seed << ": " << show(a, na) << " vs " << show(b, nb);
        EXPECT_EQ(opposite, 0) << "seed " << seed;
        // So is its negation, with the opposite sign.
        std::vector<token> g = negated(b, nb);
        EXPECT_TRUE(se_compare(a.data(), na, g.data(), (int)g.size(), &opposite))
            << "seed " << seed << ": " << show(a, na) << " vs " << show(g, (int)g.size());
        EXPECT_EQ(opposite, 1) << "seed " << seed;
        // Change one token, an operand or an operator (+ for -, * for /):
        // whatever se_compare then says must agree with the values.
        token &t = b[std::uniform_int_distribution<int>(0, nb - 1)(rng)];
        if (t.kind == K_CONSTANT) {
            t.value.constant += 1;
        } else if (t.kind == K_VARIABLE) {
            t.value.variable = (int32_t)vars[std::uniform_int_distribution<int>(0, 2)(rng)];
        } else {
            static const int flip[] = {0, OP_MINUS, OP_PLUS, OP_DIVIDE, OP_TIMES, OP_POWER};
            if (t.value.op <= OP_POWER) t.value.op = flip[t.value.op];
        }
        if (se_compare(a.data(), na, b.data(), nb, &opposite)) {
            equal_after_mutation++;
            const std::vector<token> want = opposite ? negated(b, nb) : b;
            EXPECT_TRUE(same_value(a.data(), na, want.data(), (int)want.size(), seed))
                << (opposite ? "reported opposite" : "reported equal");
        }
    }
    // Some mutations leave the expression the same (x for x): the check ran.
    EXPECT_GT(equal_after_mutation, 0);
}

}  // namespace
