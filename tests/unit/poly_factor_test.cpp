// Symbolic factoring: which sums split, into what, and that an overflow in
// the middle of a split keeps the expression whole and of the same value.
#include "core/flag_guard.h"
#include "engine/poly/factor.h"
#include "engine/simplify/simplify.h"
#include "engine/test_hooks.h"
#include "poly_fixture.h"

namespace {

struct factor_case {
    const char *name;
    const char *input;
    const char *expected;  // nullptr: left alone
    int top_factors;       // sum factors of the top product afterwards
};

class PolyFactor : public PolyFixture, public ::testing::WithParamInterface<factor_case> {};

// Whether p[s, e), at level lvl, is a sum.
bool is_sum(const token *p, int s, int e, int lvl) {
    for (int k = s + 1; k < e; k += 2)
        if (p[k].level == lvl && (p[k].value.op == OP_PLUS || p[k].value.op == OP_MINUS)) return true;
    return false;
}

// The sum factors of the top product (after organize), a power of a sum to
// a whole exponent e counting e times; 0 when a factor is a lone constant
// 1 or the top is no product, which a split must never leave.
int sum_factors(token *p, int *np) {
    organize(p, np);
    int count = 0;
    for (int fs = 0; fs < *np;) {
        int fe = fs + 1;
        while (fe < *np && !(p[fe].level == 1 && (p[fe].value.op == OP_TIMES || p[fe].value.op == OP_DIVIDE)))
            fe += 2;
        if (fe > *np) fe = *np;
        if (fe == fs + 1 && p[fs].kind == K_CONSTANT && p[fs].value.constant == 1.0) return 0;
        if (is_sum(p, fs, fe, fe - fs == *np ? 1 : 2)) {
            count++;
        } else if (fe - fs >= 3 && p[fe - 2].kind == K_OPERATOR && p[fe - 2].value.op == OP_POWER &&
                   p[fe - 1].kind == K_CONSTANT && is_sum(p, fs, fe - 2, p[fe - 2].level + 1)) {
            count += (int)p[fe - 1].value.constant;
        }
        fs = fe + 1;
    }
    return count;
}

TEST_P(PolyFactor, Split) {
    const factor_case &c = GetParam();
    expr e = parse(c.input);
    const std::string before = text(e.p(), e.n);
    int split = poly_factor(e.p(), &e.n, 1);
    if (!c.expected) {
        EXPECT_EQ(split, 0) << text(e.p(), e.n);
        EXPECT_EQ(text(e.p(), e.n), before);
        return;
    }
    ASSERT_EQ(split, 1);
    EXPECT_TRUE(same(e.p(), e.n, c.expected));
    EXPECT_EQ(sum_factors(e.p(), &e.n), c.top_factors) << text(e.p(), e.n);
}

// Irreducible factors over Q with their multiplicities: the exact kernel
// splits what the repeated-factor and trial-factor methods found, and what
// they missed.
const factor_case cases[] = {
    {"repeated_and_simple", "x^3 + 4*x^2 + 5*x + 2", "(x+2)*(x+1)^2", 3},
    {"square", "x^2 + 2*x + 1", "(x+1)^2", 2},
    {"cube", "x^3 - 3*x^2 + 3*x - 1", "(x-1)^3", 3},
    {"symbolic", "a*x^2 + b*x^2 + a + b", "(a+b)*(x^2+1)", 2},
    {"two_terms", "x^2 - 1", "(x+1)*(x-1)", 2},
    {"three_roots", "x^3 - 6*x^2 + 11*x - 6", "(x-1)*(x-2)*(x-3)", 3},
    {"biquadratic", "x^4 - 5*x^2 + 4", "(x-1)*(x+1)*(x-2)*(x+2)", 4},
    {"sophie_germain", "x^4 + 4", "(x^2+2*x+2)*(x^2-2*x+2)", 2},
    {"rational_roots", "6*x^2 - 5*x + 1", "(2*x-1)*(3*x-1)", 2},
    {"two_variables", "x^2 - y^2", "(x-y)*(x+y)", 2},
    {"cyclotomic", "x^12 - 1",
     "(x-1)*(x+1)*(x^2+1)*(x^2+x+1)*(x^2-x+1)*(x^4-x^2+1)", 6},
    {"content_and_square", "2*x^2 + 4*x + 2", "2*(x+1)^2", 2},
    {"tenth_of_a_root", "x^2 - 0.01", "(x-0.1)*(x+0.1)", 2},
    {"irreducible", "x^2 + x + 1", nullptr, 0},
    {"monomial_beside_one_factor", "x^3 + 2*x", nullptr, 0},
    {"each_variable_once", "x + y + z + 1", nullptr, 0},
    {"no_variable", "2 + 3", nullptr, 0},
    // sqrt(2) stands for no small fraction: the floating-point methods run
    // and find no repeated factor
    {"irrational_coefficient", "x^2 - 1.4142135623730951*x + 0.5", "(x-0.70710678118654757)^2", 2},
};

INSTANTIATE_TEST_SUITE_P(Cases, PolyFactor, ::testing::ValuesIn(cases),
                         [](const auto &info) { return std::string(info.param.name); });

// A sum inside a product is found by the walk.
TEST_F(PolyFixture, PolyFactorInsideProduct) {
    expr e = parse("y*(x^2 + 2*x + 1)/z");
    ASSERT_EQ(poly_factor(e.p(), &e.n, 1), 1);
    EXPECT_TRUE(same(e.p(), e.n, "y*(x+1)^2/z"));
}

// However little room the work areas have, an attempt ends quietly (an
// overflow inside it is no error) and leaves the expression well formed and
// of the same value.
TEST_F(PolyFixture, PolyFactorOverflowKeepsTheExpression) {
    int whole = 0;
    for (int limit = 15; limit <= 80; limit++) {
        expr e = parse("x^3 + 4*x^2 + 5*x + 2");
        int split = -1;
        {
            const flag_guard<int> small(n_tokens, limit);
            EXPECT_NO_THROW(split = poly_factor(e.p(), &e.n, 1)) << limit;
        }
        EXPECT_TRUE(same(e.p(), e.n, "(x+1)^2*(x+2)")) << limit << ": " << text(e.p(), e.n);
        if (split == 1 && sum_factors(e.p(), &e.n) == 3) whole++;
    }
    EXPECT_GT(whole, 0);  // the larger limits leave room for the whole split
}

// Within one simplification a sum the floating-point way could not split is
// not tried again: not after the simplification, not with another fraction
// mode, never for a sum it split.  sqrt(2) keeps both sums from the exact
// kernel; the first has no real roots, the second is the square of
// x - sqrt(2)/2.
TEST_F(PolyFixture, UnsplitSumsAreRememberedWithinOneSimplification) {
    const char *unsplit = "x^2 + 1.4142135623730951*x + 1";
    const char *square = "x^2 - 1.4142135623730951*x + 0.5";
    auto attempt = [](const char *input) {
        expr e = parse(input);
        return poly_factor(e.p(), &e.n, 1);
    };
    const long hits = unsplit_memory_hits;
    EXPECT_EQ(attempt(unsplit), 0);
    EXPECT_EQ(attempt(unsplit), 0);
    EXPECT_EQ(unsplit_memory_hits, hits) << "remembered outside a simplification";
    {
        const unsplit_memory_scope outer;
        EXPECT_EQ(attempt(unsplit), 0);
        {
            const unsplit_memory_scope inner;  // a simplification within one
            EXPECT_EQ(attempt(unsplit), 0);
            EXPECT_EQ(unsplit_memory_hits, hits + 1);
        }
        EXPECT_EQ(attempt(unsplit), 0);
        EXPECT_EQ(unsplit_memory_hits, hits + 2) << "forgotten when the inner scope ended";
        const int saved_partial = partial_flag;
        partial_flag = saved_partial == 2 ? 0 : 2;
        EXPECT_EQ(attempt(unsplit), 0);
        partial_flag = saved_partial;
        EXPECT_EQ(unsplit_memory_hits, hits + 2) << "remembered across fraction modes";
        EXPECT_EQ(attempt(square), 1);
        EXPECT_EQ(attempt(square), 1);
        EXPECT_EQ(unsplit_memory_hits, hits + 2);
    }
    EXPECT_EQ(attempt(unsplit), 0);
    EXPECT_EQ(unsplit_memory_hits, hits + 2) << "remembered after the simplification";
}

// The full simplifier gives the same result whether or not it remembers the
// sums it could not split, on products of linear factors with rounded
// roots, multiplied out, differentiated sums among them: the shapes that
// ask about the same sums round after round.
TEST_F(PolyFixture, RememberedSumsLeaveTheSimplificationAlone) {
    const char *inputs[] = {
        "(x + 1.4142135623730951)*(x + 2)*(x + y + 3)",
        "3*x^2 + 2*1.7320508075688772*x*y + 1 + y^2*x",
        "(x + y + 0.1)^3*(x - 0.3333333333333333)",
        "(x^2 + 0.7071067811865476*x*y + y^2)*(x + y + 1.25)^2 + 2.5*x",
        "(x + e#)^2*(y + pi)",
        "(x^2 + 1.4142135623730951*x*y + 3)*(x + y + 2)*(x + 2*y + 1)*(x - y + 5)",
        "(x + y + 1)*(x + y + 2)*(x + y + 3)*(x + y + 1.4142135623730951)*(x + 1.7320508075688772*y)",
        "(x + y*1.4142135623730951)^3*(y^2 + 2*x + 1)",
        "(x*y + 1.4142135623730951)*(x^2 + y + 3)*(x + y^2 + 0.5)",
    };
    const long hits = unsplit_memory_hits;
    for (const char *input : inputs) {
        std::string with, without;
        for (bool on : {true, false}) {
            unsplit_memory_on = on;
            expr e = parse(input);
            uf_simp(e.p(), &e.n);
            simpa_side(e.p(), &e.n, 0, 0);
            (on ? with : without) = text(e.p(), e.n);
        }
        unsplit_memory_on = true;
        EXPECT_EQ(with, without) << input;
    }
    EXPECT_GT(unsplit_memory_hits, hits) << "the memory was never asked";
}

}  // namespace
