// Symbolic factoring: which sums split, into what, and that an overflow in
// the middle of a split keeps the expression whole and of the same value.
#include "engine/poly/factor.h"
#include "poly_fixture.h"

namespace {

struct factor_case {
    const char *name;
    const char *input;
    const char *expected;  // nullptr: left alone
    int top_factors;       // sum factors of the top product afterwards
};

class PolyFactor : public PolyFixture, public ::testing::WithParamInterface<factor_case> {};

// The number of top-level factors (after organize) that are sums; 0 when a
// factor is a lone constant, which a split must never leave.
int sum_factors(token *p, int *np) {
    organize(p, np);
    int count = 0;
    for (int fs = 0; fs < *np;) {
        int fe = fs + 1;
        while (fe < *np && p[fe].level > 1) fe++;
        if (fe == fs + 1 && p[fs].kind == K_CONSTANT) return 0;
        for (int k = fs + 1; k < fe; k += 2)
            if (p[k].level == 2 && (p[k].value.op == OP_PLUS || p[k].value.op == OP_MINUS)) {
                count++;
                break;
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

const factor_case cases[] = {
    // (x+1)^2*(x+2): the GCD of A and x*A' = x*(3x+5)*(x+1) is x+1, and the
    // cofactor x^2+3x+2 shares it once more.
    {"repeated_and_simple", "x^3 + 4*x^2 + 5*x + 2", "(x+2)*(x+1)*(x+1)", 3},
    {"square", "x^2 + 2*x + 1", "(x+1)*(x+1)", 2},
    // (x-1)^3: G of A and x*A' = 3*x*(x-1)^2 is (x-1)^2, then (x-1)
    {"cube", "x^3 - 3*x^2 + 3*x - 1", "(x-1)^3", 3},
    // a*(x^2+1) + b*(x^2+1): the coefficient of the leading power of a
    {"symbolic", "a*x^2 + b*x^2 + a + b", "(a+b)*(x^2+1)", 2},
    {"two_terms", "x^2 - 1", nullptr, 0},
    {"irreducible", "x^2 + x + 1", nullptr, 0},
    {"each_variable_once", "x + y + z + 1", nullptr, 0},
    {"no_variable", "2 + 3", nullptr, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, PolyFactor, ::testing::ValuesIn(cases),
                         [](const auto &info) { return std::string(info.param.name); });

// A sum inside a product is found by the walk.
TEST_F(PolyFixture, PolyFactorInsideProduct) {
    expr e = parse("y*(x^2 + 2*x + 1)/z");
    ASSERT_EQ(poly_factor(e.p(), &e.n, 1), 1);
    EXPECT_TRUE(same(e.p(), e.n, "y*(x+1)*(x+1)/z"));
}

// However little room the work areas have, an attempt ends quietly (an
// overflow inside it is no error) and leaves the expression well formed and
// of the same value.
TEST_F(PolyFixture, PolyFactorOverflowKeepsTheExpression) {
    int whole = 0;
    for (int limit = 15; limit <= 80; limit++) {
        expr e = parse("x^3 + 4*x^2 + 5*x + 2");
        n_tokens = limit;
        int split = -1;
        EXPECT_NO_THROW(split = poly_factor(e.p(), &e.n, 1)) << limit;
        n_tokens = saved_tokens;
        EXPECT_TRUE(same(e.p(), e.n, "(x+1)^2*(x+2)")) << limit << ": " << text(e.p(), e.n);
        if (split == 1 && sum_factors(e.p(), &e.n) == 3) whole++;
    }
    EXPECT_GT(whole, 0);  // the larger limits leave room for the whole split
}

}  // namespace
