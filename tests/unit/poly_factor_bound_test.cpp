// Factoring with its cost bounded: polynomials in x^k of high degree, which
// FLINT's general factoring can take minutes over, either split into
// cyclotomic polynomials at once (x^n*(x^d - 1), x^n*(x^d + 1)) or are
// declined; the cyclotomic route agrees with FLINT where FLINT is quick.
#include <ctime>
#include <string>

#include "core/budget.h"
#include "engine/poly/factor.h"
#include "engine/poly/factor_bound.h"
#include "engine/poly/kernel.h"
#include "poly_fixture.h"

namespace {

class PolyFactorBound : public PolyFixture {};

// c*x^n*(x^d + s) in the ring of x alone.
void binomial(kpoly *a, long num, long den, ulong n, ulong d, int s) {
    const fmpq_mpoly_ctx_struct *ctx = a->ctx();
    fmpq_t c;
    fmpq_init(c);
    fmpq_set_si(c, num, (ulong)den);
    ulong e = n + d;
    fmpq_mpoly_zero(a->p(), ctx);
    fmpq_mpoly_set_coeff_fmpq_ui(a->p(), c, &e, ctx);
    fmpq_mul_si(c, c, s);
    e = n;
    fmpq_mpoly_set_coeff_fmpq_ui(a->p(), c, &e, ctx);
    fmpq_clear(c);
}

// Both factorizations in one order (FLINT's sort), each factor integral.
testing::AssertionResult same_factors(fmpq_mpoly_factor_t f, fmpq_mpoly_factor_t g, const fmpq_mpoly_ctx_struct *ctx) {
    fmpq_mpoly_factor_make_integral(f, ctx);
    fmpq_mpoly_factor_make_integral(g, ctx);
    fmpq_mpoly_factor_sort(f, ctx);
    fmpq_mpoly_factor_sort(g, ctx);
    if (!fmpq_equal(f->constant, g->constant)) return testing::AssertionFailure() << "constants differ";
    if (f->num != g->num) return testing::AssertionFailure() << f->num << " factors against " << g->num;
    for (slong i = 0; i < f->num; i++)
        if (!fmpq_mpoly_equal(f->poly + i, g->poly + i, ctx) || !fmpz_equal(f->exp + i, g->exp + i))
            return testing::AssertionFailure() << "factor " << i << " differs";
    return testing::AssertionSuccess();
}

// Every degree up to 200 (where FLINT factors a binomial in milliseconds)
// that has few or many divisors, both signs, with a power of x and a
// constant before it: the same factors as FLINT's general factoring.
TEST_F(PolyFactorBound, CyclotomicBinomialsAgreeWithFlint) {
    const ulong degrees[] = {1, 2, 3, 4, 6, 12, 30, 60, 64, 97, 105, 120, 180, 200};
    const long constants[][2] = {{1, 1}, {-3, 1}, {2, 5}};
    const ulong powers[] = {0, 3};
    std::vector<long> vars = {var("x")};
    poly_ring ring(vars);
    int compared = 0;
    for (ulong d : degrees)
        for (auto &c : constants)
            for (ulong n : powers)
                for (int s : {1, -1}) {
                    kpoly a(ring);
                    binomial(&a, c[0], c[1], n, d, s);
                    fmpq_mpoly_factor_t mine, flint;
                    fmpq_mpoly_factor_init(mine, ring.ctx());
                    fmpq_mpoly_factor_init(flint, ring.ctx());
                    ASSERT_TRUE(poly_factor_cyclotomic_binomial(mine, a)) << d;
                    ASSERT_TRUE(fmpq_mpoly_factor(flint, a.p(), ring.ctx()));
                    EXPECT_TRUE(same_factors(mine, flint, ring.ctx()))
                        << c[0] << "/" << c[1] << "*x^" << n << "*(x^" << d << (s > 0 ? " + 1)" : " - 1)");
                    fmpq_mpoly_factor_clear(mine, ring.ctx());
                    fmpq_mpoly_factor_clear(flint, ring.ctx());
                    compared++;
                }
    EXPECT_EQ(compared, 14 * 3 * 2 * 2);
    // Not of the form: coefficients neither equal nor opposite, three terms.
    kpoly b(ring);
    binomial(&b, 1, 1, 0, 10, 2);
    fmpq_mpoly_factor_t f;
    fmpq_mpoly_factor_init(f, ring.ctx());
    EXPECT_FALSE(poly_factor_cyclotomic_binomial(f, b));
    expr t = parse("x^4 + x^2 + 1");
    kpoly three(ring);
    ASSERT_EQ(poly_from_tokens(t.p(), t.n, &three), POLY_EXACT);
    EXPECT_FALSE(poly_factor_cyclotomic_binomial(f, three));
    fmpq_mpoly_factor_clear(f, ring.ctx());
}

// Found by fuzzing: simplify of the multiplied-out (x+1)^1000 handed FLINT
// polynomials in x^4 and x^32 of degree 960, one of which took 15 s in a
// single call; x^720 - 1 took 25 s and x^720 + 8250291250200 12 s.  Now
// x^720 - 1 splits into its 30 cyclotomic factors (one for each divisor of
// 720, their degrees summing to 720) and the others are declined, each at
// once.
TEST_F(PolyFactorBound, PolynomialsInAPowerOfXAreBounded) {
    const clock_t start = clock();
    expr e = parse("x^720 - 1");
    long v = 0;
    poly_factorization f;
    ASSERT_TRUE(poly_factor_univariate(e.p(), e.n, &v, &f));
    EXPECT_EQ(f.content, 1.0);
    EXPECT_EQ(f.factors.size(), 30u);
    slong degree = 0;
    for (auto &g : f.factors) {
        EXPECT_EQ(g.multiplicity, 1);
        ulong k = fmpz_poly_is_cyclotomic(g.coeffs);
        EXPECT_TRUE(k > 0 && 720 % k == 0) << "a factor that is no cyclotomic polynomial of a divisor";
        degree += fmpz_poly_degree(g.coeffs);
    }
    EXPECT_EQ(degree, 720);
    const char *declined[] = {"x^720 + 8250291250200", "x^964 + 3*x^480 + 7*x^4 - 2", "5*x^840 - 3*x^420"};
    for (const char *text : declined) {
        expr d = parse(text);
        EXPECT_EQ(pf_sub_exact(d.p(), &d.n, 0, d.n, 1), POLY_KERNEL_DECLINED) << text;
        v = 0;
        expr u = parse(text);
        EXPECT_FALSE(poly_factor_univariate(u.p(), u.n, &v, &f)) << text;
    }
    EXPECT_LT((double)(clock() - start) / CLOCKS_PER_SEC, 2.0 * budget_scale);
}

}  // namespace
