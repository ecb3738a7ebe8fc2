// The exact polynomial kernel: what enters it and how, what comes back, the
// bounds that keep it from running away, the entry points for factoring and
// roots, and a differential test against the floating-point routines.
#include <cmath>
#include <ctime>
#include <random>
#include <sstream>

#include "core/walk.h"
#include "engine/poly/factor.h"
#include "engine/poly/kernel.h"
#include "engine/poly/poly.h"
#include "engine/simplify/simplify.h"
#include "engine/test_hooks.h"
#include "pass_outcome.h"
#include "poly_fixture.h"
#include "prop_common.h"

namespace {

class PolyKernel : public PolyFixture {
  protected:
    // Converts p in a ring of its own variables.
    static int enter_tokens(const token *p, int n) {
        std::vector<long> v;
        if (!poly_collect_vars(p, n, &v)) return -1;
        poly_ring ring(v);
        kpoly a(ring);
        return poly_from_tokens(p, n, &a);
    }
    // Converts the typed text in a ring of its own variables.
    int enter(const char *input, std::vector<long> *vars = nullptr) {
        expr e = parse(input);
        std::vector<long> v;
        if (!poly_collect_vars(e.p(), e.n, &v)) return -1;
        poly_ring ring(v);
        kpoly a(ring);
        if (vars) *vars = v;
        return poly_from_tokens(e.p(), e.n, &a);
    }
    // The typed text converted, written back, and compared with expected.
    testing::AssertionResult round_trip(const char *input, const char *expected) {
        expr e = parse(input);
        std::vector<long> v;
        if (!poly_collect_vars(e.p(), e.n, &v)) return testing::AssertionFailure() << "variables";
        poly_ring ring(v);
        kpoly a(ring);
        if (poly_from_tokens(e.p(), e.n, &a) != POLY_EXACT)
            return testing::AssertionFailure() << input << " declined";
        std::vector<token> out((size_t)n_tokens);
        int n;
        if (!poly_to_tokens(a, out.data(), &n, n_tokens)) return testing::AssertionFailure() << "write";
        return same(out.data(), n, expected);
    }
};

TEST_F(PolyKernel, ConstantsStandForSmallFractions) {
    struct {
        double d;
        int entry;
        long num, den;
    } cases[] = {
        {3, POLY_EXACT, 3, 1},
        {-0.5, POLY_EXACT, -1, 2},
        {0.1, POLY_EXACT, 1, 10},
        {1.0 / 3, POLY_EXACT, 1, 3},
        {0.333333333333, POLY_DECLINED, 0, 0},  // 12 digits: not 1/3 within epsilon
        {2.0 / 7 + 1, POLY_EXACT, 9, 7},
        {1e-7, POLY_DECLINED, 0, 0},          // denominator 10^7
        {std::sqrt(2.0), POLY_DECLINED, 0, 0},
        {1e20, POLY_ROUNDED, 0, 0},           // beyond 2^53: digits lost
        {INFINITY, POLY_DECLINED, 0, 0},
        {NAN, POLY_DECLINED, 0, 0},
    };
    for (auto &c : cases) {
        fmpq_t q;
        fmpq_init(q);
        EXPECT_EQ(poly_constant_to_fmpq(c.d, q), c.entry) << c.d;
        if (c.entry == POLY_EXACT) {
            EXPECT_EQ(fmpz_get_si(fmpq_numref(q)), c.num) << c.d;
            EXPECT_EQ(fmpz_get_si(fmpq_denref(q)), c.den) << c.d;
        }
        fmpq_clear(q);
    }
}

TEST_F(PolyKernel, WhatEntersTheKernel) {
    struct {
        const char *input;
        int entry;
    } cases[] = {
        {"((2*x + 3)*x - 1)*x + 5", POLY_EXACT},  // Horner form
        {"(x + y)^3*(x - y)/6 - 0.25*x", POLY_EXACT},
        {"((x + 1)^2)^3", POLY_EXACT},
        {"x^(1 + 1)", POLY_EXACT},                // a constant exponent
        {"x/(2*3)", POLY_EXACT},
        {"1/x", POLY_DECLINED},
        {"x^y", POLY_DECLINED},
        {"x^0.5", POLY_DECLINED},
        {"x^-1", POLY_DECLINED},
        {"x/(y - y)", POLY_DECLINED},             // a division by zero
        {"x! + 1", POLY_DECLINED},
        {"x % 3", POLY_DECLINED},
        {"1.4142135623730951*x", POLY_DECLINED},
        {"x^1000000000 - 1", POLY_DECLINED},      // beyond the degree bound
        {"(x + y + z + 1)^1000", POLY_DECLINED},  // its terms beyond the bound
        {"100000000000000000000*x + 1", POLY_ROUNDED},
    };
    for (auto &c : cases) EXPECT_EQ(enter(c.input), c.entry) << c.input;
    EXPECT_EQ(enter("i#*x + 1"), -1);   // the imaginary unit is no indeterminate
    EXPECT_EQ(enter("sign*x + 1"), -1); // nor is a sign variable
}

TEST_F(PolyKernel, RoundTrips) {
    EXPECT_TRUE(round_trip("((2*x + 3)*x - 1)*x + 5", "2*x^3 + 3*x^2 - x + 5"));
    EXPECT_TRUE(round_trip("(x + y)^2 - 2*x*y", "x^2 + y^2"));
    EXPECT_TRUE(round_trip("(x - 1/3)*(3*x + 1)", "3*x^2 - 1/3"));
    EXPECT_TRUE(round_trip("x - x", "0"));
    EXPECT_TRUE(round_trip("y*(0 - x^2)/4", "-0.25*x^2*y"));
}

TEST_F(PolyKernel, BoundedWork) {
    // Declined at once rather than expanded or factored for minutes.
    const clock_t start = clock();
    expr e = parse("x^1000000000 - 1");
    EXPECT_EQ(pf_sub_exact(e.p(), &e.n, 0, e.n, 1), POLY_KERNEL_DECLINED);
    EXPECT_EQ(enter("(x + y + z + w + 1)^60"), POLY_DECLINED);
    EXPECT_LT((double)(clock() - start) / CLOCKS_PER_SEC, 2.0);
}

TEST_F(PolyKernel, FactorUnivariate) {
    expr e = parse("(x+1)^3*(x-2)^2*(x^2+3)*(x^3+x+1)*6");
    uf_simp(e.p(), &e.n);
    long v = 0;
    poly_factorization f;
    ASSERT_TRUE(poly_factor_univariate(e.p(), e.n, &v, &f));
    EXPECT_EQ(v, var("x"));
    EXPECT_EQ(f.content, 6.0);
    // Irreducible over Q, primitive, positive leading coefficient.
    std::vector<std::pair<std::string, int>> expected = {
        {"x + 1", 3}, {"x - 2", 2}, {"x^2 + 3", 1}, {"x^3 + x + 1", 1}};
    ASSERT_EQ(f.factors.size(), expected.size());
    for (auto &want : expected) {
        bool found = false;
        for (auto &g : f.factors)
            if (g.multiplicity == want.second &&
                same(g.tokens.data(), (int)g.tokens.size(), want.first.c_str()))
                found = true;
        EXPECT_TRUE(found) << want.first << "^" << want.second;
    }
    for (auto &g : f.factors) EXPECT_GT(fmpz_sgn(fmpz_poly_lead(g.coeffs)), 0);
    // -x^2 + 1 = -1 * (x - 1) * (x + 1)
    expr m = parse("1 - x^2");
    v = 0;
    ASSERT_TRUE(poly_factor_univariate(m.p(), m.n, &v, &f));
    EXPECT_EQ(f.content, -1.0);
    EXPECT_EQ(f.factors.size(), 2u);
    // Two variables, or a coefficient that stands for no fraction: declined.
    expr two = parse("x^2 - y"), odd = parse("x^2 - 1.4142135623730951");
    v = 0;
    EXPECT_FALSE(poly_factor_univariate(two.p(), two.n, &v, &f));
    EXPECT_FALSE(poly_factor_univariate(odd.p(), odd.n, &v, &f));
}

// Long sums enter as the polynomial FLINT's own parser reads from the same
// text: monomials with rational coefficients that cancel in part, products
// and powers of sums among them, subtracted as well as added.
TEST_F(PolyKernel, LongSumsEnterAsTheirPolynomial) {
    std::mt19937 rng(77);
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const char *names[] = {"x", "y"};
    int compared = 0;
    for (int round = 0; round < 200; round++) {
        std::string text;
        const int terms = pick(1, 60);
        for (int t = 0; t < terms; t++) {
            std::ostringstream term;
            term << (t == 0 ? "" : pick(0, 2) ? " + " : " - ");
            if (pick(0, 7) == 0) {
                term << "(x - " << pick(1, 3) << "*y)^" << pick(1, 3);
            } else {
                term << pick(1, 9);
                if (pick(0, 3) == 0) term << "/" << pick(2, 6);
                term << "*x^" << pick(0, 12) << "*y^" << pick(0, 2);
            }
            text += term.str();
        }
        expr e = parse(text.c_str());
        poly_ring ring({var("x"), var("y")});
        kpoly got(ring), want(ring);
        ASSERT_EQ(poly_from_tokens(e.p(), e.n, &got), POLY_EXACT) << text;
        ASSERT_EQ(fmpq_mpoly_set_str_pretty(want.p(), text.c_str(), names, ring.ctx()), 0) << text;
        EXPECT_TRUE(fmpq_mpoly_equal(got.p(), want.p(), ring.ctx())) << text;
        compared++;
    }
    EXPECT_EQ(compared, 200);
}

// A side converted again gives the same polynomial as the first time, and a
// remembered conversion is not given for another ring or another epsilon:
// the same long side in the rings (x, y) and (y, x), and with a constant
// that stands for 1/3 only at a wider epsilon.
TEST_F(PolyKernel, ConversionsAreReusedOnlyForTheSameSide) {
    std::string text = "(x - 2*y)^3*(x + y + 1)";
    for (int k = 0; k < 20; k++) text += " + " + std::to_string(k + 2) + "*x^" + std::to_string(k);
    const std::string third = text + " + 0.333333333333*y";
    expr e = parse(text.c_str()), t = parse(third.c_str());
    ASSERT_GE(e.n, 64);
    const char *names_xy[] = {"x", "y"}, *names_yx[] = {"y", "x"};
    for (int round = 0; round < 2; round++) {
        poly_ring xy({var("x"), var("y")}), yx({var("y"), var("x")});
        kpoly a(xy), b(yx), want_a(xy), want_b(yx);
        ASSERT_EQ(poly_from_tokens(e.p(), e.n, &a), POLY_EXACT);
        ASSERT_EQ(poly_from_tokens(e.p(), e.n, &b), POLY_EXACT);
        ASSERT_EQ(fmpq_mpoly_set_str_pretty(want_a.p(), text.c_str(), names_xy, xy.ctx()), 0);
        ASSERT_EQ(fmpq_mpoly_set_str_pretty(want_b.p(), text.c_str(), names_yx, yx.ctx()), 0);
        EXPECT_TRUE(fmpq_mpoly_equal(a.p(), want_a.p(), xy.ctx()));
        EXPECT_TRUE(fmpq_mpoly_equal(b.p(), want_b.p(), yx.ctx()));
    }
    poly_ring xy({var("x"), var("y")});
    kpoly c(xy);
    const double saved = epsilon;
    EXPECT_EQ(poly_from_tokens(t.p(), t.n, &c), POLY_DECLINED);  // 12 digits: not 1/3 within epsilon
    epsilon = 1e-11;
    EXPECT_EQ(poly_from_tokens(t.p(), t.n, &c), POLY_EXACT);
    epsilon = saved;
    EXPECT_EQ(poly_from_tokens(t.p(), t.n, &c), POLY_DECLINED);
}

// The factoring of a sum is remembered, and a remembered answer is given
// only for the same polynomial: x^2 + (b+1)*x + b = (x+1)*(x+b) and the
// irreducible x^2 + (b+1+p)*x + b, whose middle coefficients agree modulo
// the prime p = 4294967291 and have as many bits, each split as they are,
// in either order and again.
TEST_F(PolyKernel, FactoringRemembersEachSumExactly) {
    const char *splits = "x^2 + 17179870184*x + 17179870183";
    const char *stays = "x^2 + 21474837475*x + 17179870183";
    for (int round = 0; round < 2; round++) {
        for (const char *text : {stays, splits, splits, stays}) {
            expr e = parse(text);
            const int split = poly_factor(e.p(), &e.n, 1);
            if (text == splits) {
                EXPECT_EQ(split, 1) << text;
                EXPECT_TRUE(same(e.p(), e.n, "(x + 1)*(x + 17179870183)")) << text;
            } else {
                EXPECT_EQ(split, 0) << text;
                EXPECT_TRUE(same(e.p(), e.n, stays));
            }
        }
    }
}

// Multiplied out in doubles, (x+1)^60*(x-2)^3 has coefficients beyond 2^53
// that were rounded; it stands for the exact product, found from its
// rational roots.  One more constant and there is no such product.
// Long sums whose terms the kernel reads directly (products of constants and
// variables to whole powers) enter as the same polynomial, with the same
// answer (exact, rounded, declined), as through the general walk; terms the
// direct reading leaves to the walk (quotients, nested sums, zero or
// unreadable constants, fractional, huge or negative powers, a degree past
// the bound) are among them.
TEST_F(PolyKernel, DirectMonomialsEnterAsThroughTheWalk) {
    static const char *const coefs[] = {"3", "-2", "0.5", "0.333333333333333", "12345678901234567890", "0",
                                        "0.1234567", "7/2", "1e300", "2"};
    static const char *const factors[] = {"x", "y", "z", "x^2", "y^3", "z^0", "x^0.5", "x^100001", "x^-1",
                                          "(x+1)", "x*x", "y^2.0000000000001", "x^100000"};
    std::mt19937 rng(77);
    auto pick = [&rng](int n) { return (int)(rng() % (unsigned)n); };
    // Fills the remembered conversions with other sides, so that each way
    // converts afresh.
    auto forget = [&] {
        for (int k = 0; k < 4; k++) {
            std::string s = "w";
            for (int j = 0; j < 40 + k; j++) s += "+w^" + std::to_string(j + 2);
            expr f = parse(s.c_str());
            enter_tokens(f.p(), f.n);
        }
    };
    int compared = 0, exact = 0, rounded = 0, declined = 0;
    for (int round = 0; round < 300; round++) {
        // Plain monomials, and in two rounds of three one odd term: a huge
        // coefficient, or any of the constants and factors above.
        const int mode = pick(3), terms = 8 + pick(40), odd = pick(terms);
        std::string s;
        for (int t = 0; t < terms; t++) {
            if (t) s += pick(3) ? "+" : "-";
            const bool plain = mode == 0 || t != odd;
            s += plain ? coefs[pick(4)] : mode == 1 ? coefs[4] : coefs[pick(10)];
            for (int k = pick(4); k > 0; k--) {
                s += plain || pick(4) ? "*" : "/";
                s += plain ? factors[pick(5)] : factors[pick(13)];
            }
        }
        expr e = parse(s.c_str());
        if (e.n < 1) continue;
        std::vector<long> vars;
        if (!poly_collect_vars(e.p(), e.n, &vars) || vars.empty()) continue;
        poly_ring ring(vars);
        kpoly direct(ring), walked(ring);
        forget();
        const int a = poly_from_tokens(e.p(), e.n, &direct);
        forget();
        poly_direct_monomials = 0;
        const int b = poly_from_tokens(e.p(), e.n, &walked);
        poly_direct_monomials = 1;
        ASSERT_EQ(a, b) << s;
        compared++;
        if (a == POLY_DECLINED) {
            declined++;
            continue;
        }
        (a == POLY_EXACT ? exact : rounded)++;
        EXPECT_TRUE(fmpq_mpoly_equal(direct.p(), walked.p(), ring.ctx())) << s;
    }
    EXPECT_GT(exact, 50);
    EXPECT_GT(rounded, 10);
    EXPECT_GT(declined, 10);
    printf("%d long sums converted both ways: %d exact, %d rounded, %d declined\n", compared, exact, rounded,
           declined);
}

TEST_F(PolyKernel, RoundedExpansionStandsForItsExactProduct) {
    expr e = parse("(x+1)^60*(x-2)^3");
    uf_simp(e.p(), &e.n);
    EXPECT_EQ(enter_tokens(e.p(), e.n), POLY_ROUNDED);
    long v = 0;
    poly_factorization f;
    ASSERT_TRUE(poly_factor_univariate(e.p(), e.n, &v, &f));
    ASSERT_EQ(f.factors.size(), 2u);
    EXPECT_EQ(f.content, 1.0);
    for (auto &g : f.factors) {
        if (g.multiplicity == 60) EXPECT_TRUE(same(g.tokens.data(), (int)g.tokens.size(), "x + 1"));
        else EXPECT_EQ(g.multiplicity, 3);
    }
    expr off = parse("(x+1)^60*(x-2)^3");
    uf_simp(off.p(), &off.n);
    // the constant term 8 becomes 9: no rational root of the rounded form
    for (int i = 0; i < off.n; i += 2)
        if (off.p()[i].kind == K_CONSTANT && off.p()[i].value.constant == 8.0 &&
            (i + 1 >= off.n || off.p()[i + 1].level == 1))
            off.p()[i].value.constant = 9.0;
    v = 0;
    EXPECT_FALSE(poly_factor_univariate(off.p(), off.n, &v, &f));
}

// Rounded expansions whose leading coefficient or content is not 1: each is
// the exact product it was multiplied out from, with its content and its
// primitive factors (positive leading coefficient) and their powers.  Near
// a root of high multiplicity such as -1, the other candidates (-1/2, -1/4,
// -2/3, -2, ...) vanish to within the rounding as well and are no factors.
TEST_F(PolyKernel, RoundedExpansionWithLeadingCoefficientAndContent) {
    struct factor {
        const char *text;
        int multiplicity;
    };
    struct row {
        const char *product;
        double content;
        std::vector<factor> factors;
    } rows[] = {
        {"(x+1)^60*(2*x-1)^2", 1, {{"x + 1", 60}, {"2*x - 1", 2}}},
        {"(x+1)^70*(2*x+1)", 1, {{"x + 1", 70}, {"2*x + 1", 1}}},
        {"3*(x+1)^60*(x-2)^3", 3, {{"x + 1", 60}, {"x - 2", 3}}},
        {"(2*x+1)^45", 1, {{"2*x + 1", 45}}},
        {"-5*x^2*(x-1)^60*(3*x+2)^2", -5, {{"x", 2}, {"x - 1", 60}, {"3*x + 2", 2}}},
        {"(x+1)^70*(x-1)^10*(3*x-2)", 1, {{"x + 1", 70}, {"x - 1", 10}, {"3*x - 2", 1}}},
        {"(x-1)^45*(x-3)^2*(3*x-2)^2*(2*x-1)^5", 1, {{"x - 1", 45}, {"x - 3", 2}, {"3*x - 2", 2}, {"2*x - 1", 5}}},
        {"2*(x+1)^60*(x^2+3)", 2, {{"x + 1", 60}, {"x^2 + 3", 1}}},
    };
    for (const row &r : rows) {
        expr e = parse(r.product);
        uf_simp(e.p(), &e.n);
        ASSERT_EQ(enter_tokens(e.p(), e.n), POLY_ROUNDED) << r.product;
        long v = 0;
        poly_factorization f;
        ASSERT_TRUE(poly_factor_univariate(e.p(), e.n, &v, &f)) << r.product;
        EXPECT_EQ(f.content, r.content) << r.product;
        ASSERT_EQ(f.factors.size(), r.factors.size()) << r.product;
        for (const factor &want : r.factors) {
            bool found = false;
            for (auto &g : f.factors)
                if (same(g.tokens.data(), (int)g.tokens.size(), want.text)) {
                    found = true;
                    EXPECT_EQ(g.multiplicity, want.multiplicity) << r.product << ": " << want.text;
                }
            EXPECT_TRUE(found) << r.product << ": no factor " << want.text;
        }
    }
}

// Through the simplifier, such an expansion prints as the product it was
// multiplied out from, its factors in the program's order and signs.
TEST_F(PolyKernel, SimplifyFactorsRoundedExpansionWithLeadingCoefficient) {
    static const char *const rows[][2] = {
        {"(x+1)^60*(2*x-1)^2", "((x + 1)^60)*(((2*x) - 1)^2)"},
        {"(x+1)^70*(2*x+1)", "((x + 1)^70)*((2*x) + 1)"},
        {"3*(x+1)^60*(x-2)^3", "3*((x + 1)^60)*((x - 2)^3)"},
        {"(2*x+1)^45", "((2*x) + 1)^45"},
    };
    for (const auto &r : rows) {
        expr e = parse(r[0]);
        uf_simp(e.p(), &e.n);
        {
            prop_quiet_stdout hush;
            simpa_side(e.p(), &e.n, 0, 0);
        }
        EXPECT_EQ(text(e.p(), e.n), r[1]) << r[0];
    }
}

TEST_F(PolyKernel, CertifiedComplexRoots) {
    fmpz_poly_t f;
    fmpz_poly_init(f);
    std::vector<poly_root> r;
    // x^2 - 2: -sqrt 2, sqrt 2 (real roots first, increasing)
    fmpz_poly_set_coeff_si(f, 2, 1);
    fmpz_poly_set_coeff_si(f, 0, -2);
    ASSERT_TRUE(poly_complex_roots(f, &r));
    ASSERT_EQ(r.size(), 2u);
    EXPECT_NEAR(r[0].re, -std::sqrt(2.0), 1e-15);
    EXPECT_NEAR(r[1].re, std::sqrt(2.0), 1e-15);
    EXPECT_EQ(r[0].im, 0.0);
    EXPECT_LT(r[0].re_rad, 1e-15);
    // x^3 - 2: one real root, then the conjugate pair, upper first
    fmpz_poly_zero(f);
    fmpz_poly_set_coeff_si(f, 3, 1);
    fmpz_poly_set_coeff_si(f, 0, -2);
    ASSERT_TRUE(poly_complex_roots(f, &r));
    ASSERT_EQ(r.size(), 3u);
    const double c = std::cbrt(2.0);
    EXPECT_NEAR(r[0].re, c, 1e-15);
    EXPECT_NEAR(r[1].re, -c / 2, 1e-15);
    EXPECT_NEAR(r[1].im, c * std::sqrt(3.0) / 2, 1e-15);
    EXPECT_NEAR(r[2].im, -r[1].im, 1e-15);
    for (auto &x : r) EXPECT_LT(std::max(x.re_rad, x.im_rad), 1e-14);
    // (x - 1)^2 is not squarefree; a constant has no roots
    fmpz_poly_zero(f);
    fmpz_poly_set_coeff_si(f, 2, 1);
    fmpz_poly_set_coeff_si(f, 1, -2);
    fmpz_poly_set_coeff_si(f, 0, 1);
    EXPECT_FALSE(poly_complex_roots(f, &r));
    fmpz_poly_set_si(f, 3);
    EXPECT_FALSE(poly_complex_roots(f, &r));
    fmpz_poly_clear(f);
}

// The quotient of x^2000 - 1 by x - 1 has 2000 terms: past the 7500 tokens
// of the floating-point division's buffers, within n_tokens.
TEST_F(PolyKernel, LongQuotientFollowsTheWorkAreas) {
    expr a = parse("x^2000 - 1"), b = parse("x - 1");
    long v = 0;
    ASSERT_EQ(poly_div(a.p(), a.n, b.p(), b.n, &v), 1);
    EXPECT_TRUE(same(trhs, n_trhs, "0"));
    int terms = 1;
    for (int i = 1; i < n_tlhs; i += 2) terms += tlhs[i].level == 1;
    EXPECT_EQ(terms, 2000);
    EXPECT_GT(n_tlhs, POLY_BUF_TOKENS);
    // x^1999 + ... + x + 1 at x = 1 is 2000.
    prop_point pt;
    pt.set(prop_var("x"), 1.0);
    bool ok = true;
    EXPECT_EQ(prop_eval(tlhs, n_tlhs, pt, &ok).real(), 2000.0);
}

// ---------------------------------------------------------------- differential test

// Random univariate polynomials with small integer coefficients as products
// of a few factors, so that pairs share factors often.
class RandomPoly {
  public:
    explicit RandomPoly(unsigned seed) : rng_(seed) {}
    std::string factor() {
        const int deg = pick(1, 3);
        std::string s;
        for (int k = deg; k >= 0; k--) {
            // No monomial factor: the floating-point GCD drops those.
            int c = k == deg ? pick(1, 3) : k == 0 ? pick(1, 4) * (pick(0, 1) ? 1 : -1) : pick(-4, 4);
            if (c == 0) continue;
            if (!s.empty()) s += "+";
            s += "(";
            s += std::to_string(c);
            s += ")*x^";
            s += std::to_string(k);
        }
        std::string out = "(";
        out += s;
        out += ")";
        return out;
    }
    std::string product(int factors) {
        std::string s = factor();
        for (int i = 1; i < factors; i++) {
            s += "*";
            s += factor();
        }
        return s;
    }
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

  private:
    std::mt19937 rng_;
};

class PolyKernelDifferential : public PolyKernel {
  protected:
    // The expanded form of the typed text.
    expr expanded(const std::string &s) {
        expr e = parse(s.c_str());
        uf_simp(e.p(), &e.n);
        return e;
    }
    static std::vector<token> area(const token *p, int n) { return std::vector<token>(p, p + n); }
    // The same polynomial: equal values at random points, to rounding.
    static testing::AssertionResult agree(const std::vector<token> &a, const std::vector<token> &b, unsigned seed) {
        prop_compare_options o;
        o.rel_tol = 1e-8;
        return prop_same_value(a, b, seed, o);
    }
    // Whether every constant of p is an integer.
    static bool integral(const std::vector<token> &p) {
        for (const token &t : p)
            if (t.kind == K_CONSTANT && t.value.constant != std::floor(t.value.constant)) return false;
        return true;
    }
    // b is a times a positive constant c (the GCD is unique up to it, and
    // Euclid on floating-point coefficients does not always clear its
    // denominators); with strict, when b has integer coefficients, c is 1.
    // *c is set.
    static testing::AssertionResult proportional(const std::vector<token> &a, const std::vector<token> &b,
                                                 unsigned seed, double *c, bool strict) {
        prop_point pt;
        pt.set(prop_var("x"), 1.2345);
        bool ok = true;
        const double va = prop_eval(a.data(), (int)a.size(), pt, &ok).real();
        const double vb = prop_eval(b.data(), (int)b.size(), pt, &ok).real();
        *c = vb / va;
        if (!ok || !(*c > 0)) return testing::AssertionFailure() << "ratio " << *c;
        if (strict && integral(b) && std::fabs(*c - 1) > 1e-9) return testing::AssertionFailure() << "ratio " << *c;
        std::vector<token> scaled;
        for (token t : a) {
            t.level++;
            scaled.push_back(t);
        }
        scaled.push_back(make_operator(OP_TIMES, 1));
        scaled.push_back(make_constant(*c, 1));
        return agree(scaled, b, seed);
    }
};

// Wherever Euclid on floating-point coefficients finds a GCD, the exact
// kernel finds the same one: the same count of divisions, the same GCD with
// the same sign and, where Euclid's GCD has integer coefficients, the same
// constant, and the cofactors to match.
TEST_F(PolyKernelDifferential, GcdAgreesWhereEuclidFoundOne) {
    int found = 0;
    for (unsigned seed = 1; seed <= 150; seed++) {
        RandomPoly r(seed);
        const std::string c = r.product(1);
        const std::string as = r.product(r.pick(1, 2)) + "*" + c, bs = r.product(1) + "*" + c;
        expr a = expanded(as), b = expanded(bs);
        for (bool two : {false, true}) {
            prop_quiet_stdout hush;
            const int old_count = two ? poly2_gcd_euclid_double(a.p(), a.n, b.p(), b.n, 0)
                                      : poly_gcd_euclid_double(a.p(), a.n, b.p(), b.n, 0);
            const std::vector<token> old_l = area(tlhs, n_tlhs), old_r = area(trhs, n_trhs);
            const int count = two ? poly2_gcd(a.p(), a.n, b.p(), b.n, 0) : poly_gcd(a.p(), a.n, b.p(), b.n, 0);
            hush.restore();
            if (old_count == 0) continue;
            found++;
            const std::string head = std::to_string(seed) + (two ? " poly2_gcd " : " poly_gcd ") + as + ", " + bs;
            EXPECT_EQ(count, old_count) << head;
            const std::vector<token> l = area(tlhs, n_tlhs), g = area(trhs, n_trhs);
            double c = 1, d = 1;
            if (two) {  // A/G and B/G: both as Euclid's
                EXPECT_TRUE(proportional(l, old_l, seed, &c, true)) << head;
                EXPECT_TRUE(proportional(g, old_r, seed, &d, true)) << head;
                EXPECT_NEAR(c, d, 1e-9 * c) << head;
            } else {  // G as Euclid's, A/G to match it
                EXPECT_TRUE(proportional(g, old_r, seed, &c, true)) << head;
                EXPECT_TRUE(proportional(l, old_l, seed, &d, false)) << head;
                EXPECT_NEAR(c * d, 1, 1e-9) << head;
            }
        }
    }
    EXPECT_GT(found, 50);
}

// Wherever the long division on floating-point coefficients divides, the
// exact division gives the same quotient and remainder.
TEST_F(PolyKernelDifferential, DivisionAgreesWhereLongDivisionDivided) {
    int divided = 0;
    for (unsigned seed = 1; seed <= 150; seed++) {
        RandomPoly r(seed);
        const std::string as = r.product(r.pick(1, 3)), bs = r.product(1);
        expr a = expanded(as), b = expanded(bs);
        long v_old = 0, v = 0;
        const int old_result = poly_div_long_double(a.p(), a.n, b.p(), b.n, &v_old);
        const std::vector<token> old_q = area(tlhs, n_tlhs), old_r = area(trhs, n_trhs);
        const int result = poly_div(a.p(), a.n, b.p(), b.n, &v);
        if (old_result == 0) continue;
        divided++;
        const std::string head = std::to_string(seed) + ": " + as + " / " + bs;
        EXPECT_NE(result, 0) << head;
        EXPECT_EQ(v, v_old) << head;
        EXPECT_TRUE(agree(area(tlhs, n_tlhs), old_q, seed)) << head;
        EXPECT_TRUE(agree(area(trhs, n_trhs), old_r, seed)) << head;
    }
    EXPECT_GT(divided, 50);
}

// Wherever the repeated-factor method splits a polynomial, the exact
// factorisation splits it too, to the same value.
TEST_F(PolyKernelDifferential, FactoringSplitsWhereRepeatedFactorsSplit) {
    int split = 0;
    for (unsigned seed = 1; seed <= 150; seed++) {
        RandomPoly r(seed);
        const std::string f = r.factor();
        const std::string s = f + "^" + std::to_string(r.pick(2, 3)) + "*" + r.product(1);
        expr a = expanded(s), old_e = a, e = a;
        prop_quiet_stdout hush;
        const int old_split = pf_sub_repeated_double(old_e.p(), &old_e.n, 0, old_e.n, 1, 1);
        const int new_split = poly_factor(e.p(), &e.n, 1);
        hush.restore();
        if (!old_split) continue;
        split++;
        const std::string head = std::to_string(seed) + ": " + s;
        EXPECT_EQ(new_split, 1) << head;
        EXPECT_TRUE(agree(area(e.p(), e.n), area(a.p(), a.n), seed)) << head << " -> " << text(e.p(), e.n);
    }
    EXPECT_GT(split, 30);
}

// Under the address sanitizer (about twelve times slower) two of the five
// rounds of eighteen cases are run.
#if defined(__SANITIZE_ADDRESS__)
constexpr unsigned LONG_SUM_SEEDS = 36;
#else
constexpr unsigned LONG_SUM_SEEDS = 90;
#endif

// The full simplifier splits a long polynomial sum in the kernel before its
// like-term passes meet it; they then meet its factors.  Wherever the split
// is made, the result must be the one of the former order, token for token:
// products of random factors with multiplicities, contents and monomial
// factors, in one variable (some multiplied out beyond 2^53, so that they
// enter rounded) and in two, long sums that do not split, and long sums
// that do not enter the kernel at all.
TEST_F(PolyKernelDifferential, LongSumsSplitFirstAsWhenMetLate) {
    auto simplified = [](const expr &e, int first) {
        expr s = e;
        poly_long_sum_first = first;
        prop_quiet_stdout hush;
        try {
            simpa_side(s.p(), &s.n, 0, 0);
        } catch (const abort_error &a) {
            s.n = -a.code;  // compared as well
        }
        poly_long_sum_first = 1;
        return s;
    };
    int compared = 0, long_sums = 0;
    for (unsigned seed = 1; seed <= LONG_SUM_SEEDS; seed++) {
        RandomPoly r(seed);
        std::string s;
        switch (seed % 6) {
        case 0:  // one variable, many factors and powers
        case 1:
            s = r.factor() + "^" + std::to_string(r.pick(6, 10)) + "*" + r.factor() + "^" +
                std::to_string(r.pick(4, 8)) + "*" + r.product(r.pick(2, 4));
            break;
        case 2:  // with a content and a monomial factor
            s = std::to_string(r.pick(2, 6)) + "/" + std::to_string(r.pick(1, 3)) + "*x^" +
                std::to_string(r.pick(1, 3)) + "*" + r.factor() + "^" + std::to_string(r.pick(10, 16)) + "*" +
                r.product(2);
            break;
        case 3:  // two variables
            s = "(x + " + std::to_string(r.pick(1, 3)) + "*y + " + std::to_string(r.pick(1, 3)) + ")^" +
                std::to_string(r.pick(6, 8)) + "*(x - y)^" + std::to_string(r.pick(1, 3));
            break;
        case 4:  // a dense polynomial, mostly irreducible
        default: {  // with 1/x and x^0.5 it does not enter the kernel at all
            const bool declined = seed % 18 == 5;  // (slow to simplify either way: kept short)
            const int deg = declined ? POLY_LONG_SUM_TERMS - 2 : 40;
            s = "x^" + std::to_string(deg);
            for (int k = deg - 1; k >= 0; k--) s += "+(" + std::to_string(r.pick(-6, 6) | 1) + ")*x^" + std::to_string(k);
            if (declined) s += " + 1/x + x^0.5";
            break;
        }
        }
        expr e;
        try {
            e = expanded(s);
        } catch (const abort_error &) {
            continue;  // its expansion does not fit the work areas
        }
        long_sums += level1_plus(e.p(), e.n) + 1 >= POLY_LONG_SUM_TERMS;
        expr first = simplified(e, 1), late = simplified(e, 0);
        compared++;
        ASSERT_EQ(first.n, late.n) << seed << ": " << s << "\n  first: " << text(first.p(), std::max(first.n, 0))
                                   << "\n  late:  " << text(late.p(), std::max(late.n, 0));
        if (first.n < 0) continue;  // the same abort both ways
        EXPECT_TRUE(same_tokens(std::vector<token>(first.p(), first.p() + first.n),
                                std::vector<token>(late.p(), late.p() + late.n)))
            << seed << ": " << s << "\n  first: " << text(first.p(), first.n) << "\n  late:  " << text(late.p(), late.n);
    }
    EXPECT_GT(long_sums, (int)LONG_SUM_SEEDS * 2 / 3);
    printf("%d sides simplified both ways, %d of them long sums\n", compared, long_sums);
}

// A rounded expansion is recovered alike whether each candidate root is
// first screened by its value or every candidate is shifted: the same
// answer, content and factors, on products of high powers of linear factors
// (whose expansions pass 2^53) with a small cofactor.
TEST_F(PolyKernelDifferential, RoundedRootsScreenedAsWhenAllShifted) {
    auto factored = [](expr &e, int screen, poly_factorization *f) {
        rounded_root_screen = screen;
        long v = 0;
        const bool ok = poly_factor_univariate(e.p(), e.n, &v, f);
        rounded_root_screen = 1;
        return ok;
    };
    int rounded = 0, recovered = 0;
    for (unsigned seed = 1; seed <= 60; seed++) {
        RandomPoly r(seed);
        // a*x + b with a and b to the power exact in doubles, so that the
        // lowest and the leading coefficient stay exact.
        const int lead = r.pick(1, 2), low = r.pick(1, 2) * (r.pick(0, 1) ? 1 : -1);
        const int m = lead == 1 && (low == 1 || low == -1) ? r.pick(50, 80) : r.pick(30, 45);
        std::string s = "(";
        s += std::to_string(lead);
        s += "*x+(";
        s += std::to_string(low);
        s += "))^";
        s += std::to_string(m);
        s += "*(x-";
        s += std::to_string(r.pick(1, 5));
        s += ")^";
        s += std::to_string(r.pick(1, 8));
        if (seed % 3 == 0) {
            s += "*";
            s += r.factor();
        }
        expr e;
        try {
            e = expanded(s);
        } catch (const abort_error &) {
            continue;
        }
        if (enter_tokens(e.p(), e.n) != POLY_ROUNDED) continue;
        rounded++;
        poly_factorization a, b;
        const bool fa = factored(e, 1, &a), fb = factored(e, 0, &b);
        ASSERT_EQ(fa, fb) << s;
        if (!fa) continue;
        recovered++;
        EXPECT_EQ(a.content, b.content) << s;
        ASSERT_EQ(a.factors.size(), b.factors.size()) << s;
        for (size_t i = 0; i < a.factors.size(); i++) {
            EXPECT_EQ(a.factors[i].multiplicity, b.factors[i].multiplicity) << s;
            EXPECT_EQ(text(a.factors[i].tokens.data(), (int)a.factors[i].tokens.size()),
                      text(b.factors[i].tokens.data(), (int)b.factors[i].tokens.size()))
                << s;
        }
    }
    EXPECT_GT(rounded, 30);
    EXPECT_GT(recovered, 10);
    printf("%d rounded expansions factored both ways, %d recovered\n", rounded, recovered);
}


// A rounded expansion of linear factors alone is factored from its
// recovery's roots as FLINT factors the recovered polynomial: the whole
// simplifier gives the same tokens both ways, on products of high powers of
// linear factors (some with a monomial factor, some with a cofactor that is
// not linear, which FLINT factors either way).
// Each case simplifies an expansion of degree up to 96 twice; under the
// address sanitizer (about twelve times slower) fewer cases are run.
#if defined(__SANITIZE_ADDRESS__)
constexpr unsigned RECOVERED_SEEDS = 16, RECOVERED_LEAST_USED = 4;
#else
constexpr unsigned RECOVERED_SEEDS = 40, RECOVERED_LEAST_USED = 11;
#endif

TEST_F(PolyKernelDifferential, RecoveredLinearFactorsAsFlintFactorsThem) {
    auto simplified = [](const expr &e, int direct) {
        // The kernel remembers its last sixteen factorings: sixteen others
        // first, so that each way factors afresh.
        for (int k = 1; k <= 16; k++) {
            expr other = parse(("x^2 + " + std::to_string(k)).c_str());
            prop_quiet_stdout hush;
            poly_factor(other.p(), &other.n, 1);
        }
        expr s = e;
        rounded_split_direct = direct;
        prop_quiet_stdout hush;
        try {
            simpa_side(s.p(), &s.n, 0, 0);
        } catch (const abort_error &a) {
            s.n = -a.code;
        }
        rounded_split_direct = 1;
        return s;
    };
    int compared = 0;
    const long used_before = rounded_split_used;
    for (unsigned seed = 1; seed <= RECOVERED_SEEDS; seed++) {
        RandomPoly r(seed);
        const int lead = seed % 3 == 0 ? 2 : 1, low = r.pick(0, 1) ? 1 : -1;
        const int m = lead == 1 ? r.pick(56, 90) : r.pick(30, 45);
        std::string s = "(";
        s += std::to_string(lead);
        s += "*x+(";
        s += std::to_string(low);
        s += "))^";
        s += std::to_string(m);
        // (A second linear factor beside 2*x + 1 makes a rounding that no
        // recovery accepts.)
        if (lead == 1) {
            s += "*(x-";
            s += std::to_string(r.pick(1, 4));
            s += ")^";
            s += std::to_string(r.pick(1, 6));
        }
        if (seed % 4 == 1) s += "*x^3";
        if (seed % 4 == 2) s += "*(x^2+3)";
        if (seed % 4 == 3) s += "*3";
        expr e;
        try {
            e = expanded(s);
        } catch (const abort_error &) {
            continue;
        }
        expr direct = simplified(e, 1), flint = simplified(e, 0);
        compared++;
        ASSERT_EQ(direct.n, flint.n) << s;
        EXPECT_EQ(text(direct.p(), std::max(direct.n, 0)), text(flint.p(), std::max(flint.n, 0))) << s;
    }
    EXPECT_GT(compared, (int)RECOVERED_SEEDS * 3 / 4);
    // The roots' way must really have been taken, or both sides ran FLINT.
    EXPECT_GE(rounded_split_used - used_before, (long)RECOVERED_LEAST_USED);
    printf("%d expansions simplified both ways, %ld factored from their roots\n", compared,
           rounded_split_used - used_before);
}

// Wherever the roots taken nearest to 0 first recover a rounded expansion,
// the recovery that deflates where they do not gives the same polynomial and
// the same linear factors; on products of high powers of linear factors,
// with leading coefficients and contents other than 1 among them.
TEST_F(PolyKernelDifferential, DeflationLeavesNearestFirstRecoveriesAlone) {
    int rounded = 0, both = 0, deflated = 0;
    for (unsigned seed = 1; seed <= 160; seed++) {
        RandomPoly r(seed);
        // (GCC 12 warns falsely on chains of + over std::to_string.)
        std::string s = std::to_string(seed % 4 == 0 ? r.pick(2, 5) : 1);
        s += "*(x+(";
        s += std::to_string(r.pick(0, 1) ? 1 : -1);
        s += "))^";
        s += std::to_string(r.pick(50, 80));
        for (int k = r.pick(1, 2); k > 0; k--) {
            s += "*(";
            s += std::to_string(r.pick(1, 3));
            s += "*x+(";
            s += std::to_string(r.pick(-3, 3));
            s += "))^";
            s += std::to_string(r.pick(1, 4));
        }
        if (seed % 5 == 0) {
            s += "*";
            s += r.factor();
        }
        expr e;
        try {
            e = expanded(s);
        } catch (const abort_error &) {
            continue;
        }
        std::vector<long> vars;
        if (!poly_collect_vars(e.p(), e.n, &vars) || vars.size() != 1) continue;
        poly_ring ring(vars);
        kpoly a(ring), b(ring);
        if (poly_from_tokens(e.p(), e.n, &a) != POLY_ROUNDED) continue;
        fmpq_mpoly_set(b.p(), a.p(), ring.ctx());
        rounded++;
        poly_linear_split sa, sb;
        const bool ra = poly_recover_rounded_nearest_first(&a, &sa), rb = poly_recover_rounded(&b, &sb);
        if (!ra) {
            deflated += rb;
            continue;
        }
        both++;
        ASSERT_TRUE(rb) << s;
        EXPECT_TRUE(fmpq_mpoly_equal(a.p(), b.p(), ring.ctx())) << s;
        EXPECT_EQ(sa.complete, sb.complete) << s;
        EXPECT_EQ(sa.low, sb.low) << s;
        ASSERT_EQ(sa.roots.size(), sb.roots.size()) << s;
        for (size_t i = 0; i < sa.roots.size(); i++) {
            EXPECT_EQ(sa.roots[i].p, sb.roots[i].p) << s;
            EXPECT_EQ(sa.roots[i].q, sb.roots[i].q) << s;
            EXPECT_EQ(sa.roots[i].m, sb.roots[i].m) << s;
        }
    }
    EXPECT_GT(both, 10);
    EXPECT_GT(deflated, 10);
    printf("%d rounded expansions: %d recovered nearest first alike both ways, %d only when the roots nearest to 0 did not make it\n", rounded,
           both, deflated);
}

// Products c * prod (a_i x + b_i)^m_i of distinct linear factors with small
// a_i, b_i and a high total degree (one high power of x + 1 or x - 1 and
// small powers of the others), multiplied out in doubles, come back from
// the simplifier as those factors (factors of one power may share it, as
// in ((x - 3)*((3*x) - 2))^2): every sum left is linear, and the exact
// polynomial of the result is the product typed.
TEST_F(PolyKernelDifferential, RoundedLinearProductsComeBackFactored) {
    int compared = 0;
    for (unsigned seed = 1; seed <= 100; seed++) {
        RandomPoly r(seed);
        // (a, b) coprime and distinct; the end coefficients prod a^m and
        // c prod b^m stay below 2^50, exact in doubles.
        std::vector<std::pair<int, int>> lin;
        std::string s = std::to_string(r.pick(0, 3) ? 1 : r.pick(2, 3) * (r.pick(0, 1) ? 1 : -1));
        double lead_bits = 0, low_bits = 0;
        int degree = 0;
        const int count = r.pick(2, 4);
        for (int tries = 0; (int)lin.size() < count && tries < 50; tries++) {
            const int a = r.pick(1, 3), b = r.pick(-3, 3);
            if (b == 0 || std::gcd(a, b < 0 ? -b : b) != 1) continue;
            bool seen = false;
            for (auto &ab : lin) seen = seen || ab == std::make_pair(a, b);
            if (seen) continue;
            // One high power of x + 1 or x - 1 first: two would cancel in
            // doubles past what the rounding leaves of the coefficients.
            const int m = lin.empty() ? r.pick(40, 70) : r.pick(1, 6);
            if (lin.empty() && (a != 1 || (b != 1 && b != -1))) continue;
            const double lb = m * std::log2((double)a), bb = m * std::log2((double)(b < 0 ? -b : b));
            if (lead_bits + lb > 50 || low_bits + bb > 50) continue;
            lead_bits += lb;
            low_bits += bb;
            degree += m;
            lin.push_back({a, b});
            s += "*(";
            s += std::to_string(a);
            s += "*x+(";
            s += std::to_string(b);
            s += "))^";
            s += std::to_string(m);
        }
        if (degree < 50) continue;
        expr e;
        try {
            e = expanded(s);
        } catch (const abort_error &a) {
            ADD_FAILURE() << s << ": expansion aborted, code " << a.code;
            continue;
        }
        if (enter_tokens(e.p(), e.n) != POLY_ROUNDED) continue;
        expr typed = parse(s.c_str()), got = e;
        try {
            prop_quiet_stdout hush;
            simpa_side(got.p(), &got.n, 0, 0);
        } catch (const abort_error &a) {
            ADD_FAILURE() << s << ": aborted, code " << a.code;
            continue;
        }
        compared++;
        const std::string shown = s + " -> " + text(got.p(), got.n);
        std::vector<long> vars;
        ASSERT_TRUE(poly_collect_vars(typed.p(), typed.n, &vars)) << s;
        poly_ring ring(vars);
        kpoly want(ring), result(ring), sum(ring);
        ASSERT_EQ(poly_from_tokens(typed.p(), typed.n, &want), POLY_EXACT) << s;
        ASSERT_EQ(poly_from_tokens(got.p(), got.n, &result), POLY_EXACT) << shown;
        EXPECT_TRUE(fmpq_mpoly_equal(result.p(), want.p(), ring.ctx())) << shown;
        // Each sum: the tokens around a + or - down to its level.
        const token *p = got.p();
        for (int i = 0; i < got.n; i++) {
            if (!is_additive(p[i])) continue;
            int lo = i, hi = i;
            while (lo > 0 && p[lo - 1].level >= p[i].level) lo--;
            while (hi + 1 < got.n && p[hi + 1].level >= p[i].level) hi++;
            ASSERT_NE(poly_from_tokens(p + lo, hi - lo + 1, &sum), POLY_DECLINED) << shown;
            EXPECT_LE(sum.degree(0), 1) << shown;
        }
    }
    EXPECT_GT(compared, 45);
    printf("%d rounded products of linear factors simplified\n", compared);
}

}  // namespace
