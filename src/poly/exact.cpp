// Division, GCD and factoring of polynomials that enter the exact kernel,
// with the results the floating-point routines give, in the same work
// areas and printed in the same form.  See kernel.h and poly.h.
//
// The choices the floating-point routines make are kept: the base
// variable of a division is chosen as find_highest_count chooses it; a GCD
// is the smaller operand itself when it divides the larger one (Euclid's
// first division), and otherwise the primitive integer polynomial with a
// positive leading coefficient in the base variable (Euclid's monic
// remainder with its denominators cleared); the iteration count is the
// number of divisions Euclid's algorithm makes in the base variable.
#include <flint/fmpq_mpoly_factor.h>
#include <flint/nmod_poly.h>
#include <flint/ulong_extras.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "expand/unfactor.h"
#include "poly/kernel.h"
#include "poly/poly.h"

namespace {

// Two operands converted into one ring.
struct operands {
    std::unique_ptr<poly_ring> ring;
    std::unique_ptr<kpoly> a, b;
};

// Converts both operands exactly, or declines.
bool load(const token *pa, int na, const token *pb, int nb, operands *o) {
    if (na < 1 || nb < 1 || na > n_tokens || nb > n_tokens) return false;
    std::vector<long> vars;
    if (!poly_collect_vars(pa, na, &vars) || !poly_collect_vars(pb, nb, &vars)) return false;
    o->ring = std::make_unique<poly_ring>(vars);
    o->a = std::make_unique<kpoly>(*o->ring);
    o->b = std::make_unique<kpoly>(*o->ring);
    return poly_from_tokens(pa, na, o->a.get()) == POLY_EXACT &&
           poly_from_tokens(pb, nb, o->b.get()) == POLY_EXACT;
}

// Writes a into dst (tlhs or trhs) and expands it as the floating-point
// routines leave their results.  False when it does not fit.
bool put(const kpoly &a, token *dst, int *n) {
    if (!poly_to_tokens(a, dst, n, n_tokens)) return false;
    uf_simp(dst, n);
    return true;
}

// The number of terms of a that hold variable k, and of those at its
// highest power.
void var_counts(const kpoly &a, int k, int *holding, int *at_top) {
    const int nv = a.ring().size();
    std::vector<ulong> e((size_t)nv);
    const long top = a.degree(k);
    *holding = *at_top = 0;
    for (slong t = 0; t < a.length(); t++) {
        fmpq_mpoly_get_term_exp_ui(e.data(), a.p(), t, a.ctx());
        if (e[k] > 0) (*holding)++;
        if ((long)e[k] == top && top > 0) (*at_top)++;
    }
}

// The base variable find_highest_count chooses for dividing a by b: the
// variable of a with the most terms (ordinary variables first, then the
// others, ties to the lower code) in which b has a power that a reaches,
// with no more terms of b at b's leading power than of a at a's.  -1 when
// none qualifies.
int choose_base(const kpoly &a, const kpoly &b) {
    const poly_ring &r = a.ring();
    struct cand {
        int k, count;
    };
    std::vector<cand> c;
    for (int k = 0; k < r.size(); k++) {
        int holding, top;
        var_counts(a, k, &holding, &top);
        if (holding > 0) c.push_back({k, holding});
    }
    std::sort(c.begin(), c.end(), [&r](const cand &x, const cand &y) {
        return x.count != y.count ? x.count > y.count : r.var(x.k) < r.var(y.k);
    });
    for (int pass = 0; pass < 2; pass++) {
        for (const cand &x : c) {
            if (is_ordinary_var(r.var(x.k)) != (pass == 0)) continue;
            const long da = a.degree(x.k), db = b.degree(x.k);
            if (db <= 0 || da < db) continue;
            int ha, ta, hb, tb;
            var_counts(a, x.k, &ha, &ta);
            var_counts(b, x.k, &hb, &tb);
            if (tb <= ta) return x.k;
        }
    }
    return -1;
}

// The base variable for a division or a GCD: the one given (it must be a
// variable of the ring) or the one chosen; -1 when there is none, with *vp
// set to the variable used.
int base_index(const kpoly &a, const kpoly &b, long *vp) {
    if (*vp != 0) return a.ring().index(*vp);
    const int k = choose_base(a, b);
    if (k >= 0) *vp = a.ring().var(k);
    return k;
}

// ---------------------------------------------------------------- Euclid's count

constexpr ulong COUNT_PRIME_BITS = 62;

ulong residue(const fmpq_t c, ulong p) {
    const ulong num = fmpz_fdiv_ui(fmpq_numref(c), p), den = fmpz_fdiv_ui(fmpq_denref(c), p);
    return den == 0 ? 0 : n_mulmod2_preinv(num, n_invmod(den, p), p, n_preinvert_limb(p));
}

// The image of a in (Z/p)[v_k], the other variables replaced by values.
void image(nmod_poly_t out, const kpoly &a, int k, const std::vector<ulong> &values, ulong p) {
    const int nv = a.ring().size();
    std::vector<ulong> e((size_t)nv);
    fmpq_t c;
    fmpq_init(c);
    nmod_poly_zero(out);
    for (slong t = 0; t < a.length(); t++) {
        fmpq_mpoly_get_term_coeff_fmpq(c, a.p(), t, a.ctx());
        fmpq_mpoly_get_term_exp_ui(e.data(), a.p(), t, a.ctx());
        ulong m = residue(c, p);
        for (int j = 0; j < nv; j++)
            if (j != k && e[j]) m = n_mulmod2(m, n_powmod2(values[j], e[j], p), p);
        nmod_poly_set_coeff_ui(out, (slong)e[k], n_addmod(nmod_poly_get_coeff_ui(out, (slong)e[k]), m, p));
    }
    fmpq_clear(c);
}

// The number of divisions Euclid's algorithm makes on a and b in v_k until
// a zero remainder: the degrees of the remainders over Q are those of a
// reduction modulo a large prime at a point chosen for the other variables
// (up to an unlucky choice, which can only change the count shown).
int euclid_count(const kpoly &a, const kpoly &b, int k) {
    const ulong p = n_nextprime(UWORD(1) << COUNT_PRIME_BITS, 1);
    std::vector<ulong> values((size_t)a.ring().size());
    ulong seed = 12345;
    for (ulong &v : values) v = (seed = seed * 6364136223846793005ULL + 1442695040888963407ULL) % p;
    nmod_poly_t x, y, r;
    nmod_poly_init(x, p);
    nmod_poly_init(y, p);
    nmod_poly_init(r, p);
    image(x, a, k, values, p);
    image(y, b, k, values, p);
    int count = 1;
    while (!nmod_poly_is_zero(y)) {
        nmod_poly_rem(r, x, y);
        if (nmod_poly_is_zero(r)) break;
        nmod_poly_swap(x, y);
        nmod_poly_swap(y, r);
        count++;
    }
    nmod_poly_clear(x);
    nmod_poly_clear(y);
    nmod_poly_clear(r);
    return count;
}

// ---------------------------------------------------------------- normal forms

// The exponents of a's leading term with v_k first: highest power of v_k,
// then lexicographic in the ring's order.
slong leading_term(const kpoly &a, int k) {
    const int nv = a.ring().size();
    std::vector<ulong> e((size_t)nv), best((size_t)nv);
    slong at = -1;
    for (slong t = 0; t < a.length(); t++) {
        fmpq_mpoly_get_term_exp_ui(e.data(), a.p(), t, a.ctx());
        if (at < 0 || e[k] > best[k]) {
            at = t;
            best = e;
        }
    }
    return at;
}

// Makes g primitive with integer coefficients and a positive leading
// coefficient in v_k.
void primitive(kpoly *g, int k) {
    fmpq_t c;
    fmpq_init(c);
    fmpq_mpoly_content(c, g->p(), g->ctx());
    if (!fmpq_is_zero(c)) fmpq_mpoly_scalar_div_fmpq(g->p(), g->p(), c, g->ctx());
    const slong t = leading_term(*g, k);
    if (t >= 0) {
        fmpq_mpoly_get_term_coeff_fmpq(c, g->p(), t, g->ctx());
        if (fmpq_sgn(c) < 0) fmpq_mpoly_neg(g->p(), g->p(), g->ctx());
    }
    fmpq_clear(c);
}

// The leading coefficient of a in v_k is a constant.
bool constant_leading_coefficient(const kpoly &a, int k) {
    const int nv = a.ring().size();
    std::vector<ulong> e((size_t)nv);
    const ulong top = (ulong)a.degree(k);
    for (slong t = 0; t < a.length(); t++) {
        fmpq_mpoly_get_term_exp_ui(e.data(), a.p(), t, a.ctx());
        if (e[k] != top) continue;
        for (int j = 0; j < nv; j++)
            if (j != k && e[j]) return false;
    }
    return true;
}

// The token length of a as poly_to_tokens writes it (into scratch), or -1.
int written_length(const kpoly &a) {
    int n;
    return poly_to_tokens(a, scratch, &n, n_tokens) ? n : -1;
}

// Runs an exact routine with the aborts of its token steps turned into a
// failed attempt, as the floating-point routines do.
template <typename F>
int guarded(F body) {
    try {
        return body();
    } catch (const abort_error &e) {
        if (e.code == ABORT_INTERNAL) throw;
        return 0;
    }
}

}  // namespace

// ---------------------------------------------------------------- division

int poly_div_exact(const token *d1, int n1, const token *d2, int n2, long *vp) {
    operands o;
    if (!load(d1, n1, d2, n2, &o)) return POLY_KERNEL_DECLINED;
    const kpoly &a = *o.a, &b = *o.b;
    long v = *vp;
    const int k = base_index(a, b, &v);
    if (k < 0 || b.degree(k) <= 0 || a.degree(k) < b.degree(k)) return 0;
    kpoly q(*o.ring), r(*o.ring);
    if (!fmpq_mpoly_divides(q.p(), a.p(), b.p(), o.ring->ctx())) {
        // Division in v_k with the other variables as coefficients is a
        // polynomial division only when the divisor's leading coefficient
        // in v_k is a constant; then it is the division of the monomial
        // order with v_k first.  Otherwise the quotient has fractions and
        // the floating-point routine builds them.
        if (!constant_leading_coefficient(b, k)) return POLY_KERNEL_DECLINED;
        // A context whose lexicographic order puts v_k first: the variables
        // are renamed so that v_k has the lowest index.
        fmpq_mpoly_ctx_t ctx;
        fmpq_mpoly_ctx_init(ctx, o.ring->size(), ORD_LEX);
        std::vector<slong> perm((size_t)o.ring->size());
        for (int j = 0; j < o.ring->size(); j++) perm[(size_t)j] = j == k ? 0 : (j < k ? j + 1 : j);
        fmpq_mpoly_t pa, pb, pq, pr;
        fmpq_mpoly_init(pa, ctx);
        fmpq_mpoly_init(pb, ctx);
        fmpq_mpoly_init(pq, ctx);
        fmpq_mpoly_init(pr, ctx);
        std::vector<slong> inv((size_t)o.ring->size());
        for (int j = 0; j < o.ring->size(); j++) inv[(size_t)perm[(size_t)j]] = j;
        // perm maps a variable of the ring to its place in ctx; the inverse
        // takes it back.
        fmpq_mpoly_compose_fmpq_mpoly_gen(pa, a.p(), perm.data(), o.ring->ctx(), ctx);
        fmpq_mpoly_compose_fmpq_mpoly_gen(pb, b.p(), perm.data(), o.ring->ctx(), ctx);
        fmpq_mpoly_divrem(pq, pr, pa, pb, ctx);
        fmpq_mpoly_compose_fmpq_mpoly_gen(q.p(), pq, inv.data(), ctx, o.ring->ctx());
        fmpq_mpoly_compose_fmpq_mpoly_gen(r.p(), pr, inv.data(), ctx, o.ring->ctx());
        fmpq_mpoly_clear(pa, ctx);
        fmpq_mpoly_clear(pb, ctx);
        fmpq_mpoly_clear(pq, ctx);
        fmpq_mpoly_clear(pr, ctx);
        fmpq_mpoly_ctx_clear(ctx);
    }
    *vp = v;
    return guarded([&] {
        const int start_size = 1 + written_length(a), n_div = written_length(b);
        if (start_size <= 0 || n_div < 0) return 0;
        if (!put(q, tlhs, &n_tlhs) || !put(r, trhs, &n_trhs)) return 0;
        n_divisor = n_div;
        n_quotient = n_tlhs + 2;  // the quotient is built after a constant 0
        if (r.is_zero()) return 1;
        if (n_trhs + n_quotient < start_size) return 1;
        if (n_trhs + 1 > start_size && n_trhs > n_divisor) return -2;
        return -1;
    });
}

int smart_div_exact(const token *d1, int n1, const token *d2, int n2) {
    operands o;
    if (!load(d1, n1, d2, n2, &o)) return POLY_KERNEL_DECLINED;
    if (o.b->is_constant()) return 0;
    kpoly q(*o.ring), r(*o.ring);
    // Only an exact division is unique; any other is left to the
    // heuristic, whose remainder depends on the term it keys on.
    if (!fmpq_mpoly_divides(q.p(), o.a->p(), o.b->p(), o.ring->ctx())) return POLY_KERNEL_DECLINED;
    return guarded([&] { return put(q, tlhs, &n_tlhs) && put(r, trhs, &n_trhs) ? 1 : 0; });
}

// ---------------------------------------------------------------- GCD

namespace {

// The GCD of a and b in the floating-point routine's normal form: b itself
// when it divides a (*count = 1, *cofactor = a/b), else the primitive GCD
// (*count = Euclid's divisions, *cofactor = a/G).  False when the GCD is a
// constant or no base variable qualifies.
bool exact_gcd(operands &o, long *vp, kpoly *g, kpoly *cofactor, int *count) {
    const kpoly &a = *o.a, &b = *o.b;
    if (a.is_constant() || b.is_constant()) return false;
    const int k = base_index(a, b, vp);
    if (k < 0 || b.degree(k) <= 0 || a.degree(k) < b.degree(k)) return false;
    const fmpq_mpoly_ctx_struct *ctx = o.ring->ctx();
    if (fmpq_mpoly_divides(cofactor->p(), a.p(), b.p(), ctx)) {
        fmpq_mpoly_set(g->p(), b.p(), ctx);
        *count = 1;
        return true;
    }
    if (!fmpq_mpoly_gcd(g->p(), a.p(), b.p(), ctx) || g->is_constant()) return false;
    primitive(g, k);
    if (!fmpq_mpoly_divides(cofactor->p(), a.p(), g->p(), ctx)) return false;
    *count = std::max(2, euclid_count(a, b, k));
    return true;
}

}  // namespace

int poly_gcd_exact(const token *a, int na, const token *b, int nb, long v) {
    operands o;
    if (!load(a, na, b, nb, &o)) return POLY_KERNEL_DECLINED;
    kpoly g(*o.ring), cof(*o.ring);
    int count;
    if (!exact_gcd(o, &v, &g, &cof, &count)) return 0;
    if (count == 1) {
        // The GCD is b without its constant factor and sign, as Euclid on
        // b's sum factors gives it.
        primitive(&g, o.ring->index(v));
        if (!fmpq_mpoly_divides(cof.p(), o.a->p(), g.p(), o.ring->ctx())) return 0;
    }
    return guarded([&] { return put(cof, tlhs, &n_tlhs) && put(g, trhs, &n_trhs) ? count : 0; });
}

int poly2_gcd_exact(const token *a, int na, const token *b, int nb, long v) {
    operands o;
    if (!load(a, na, b, nb, &o)) return POLY_KERNEL_DECLINED;
    if (o.b->length() < 2) return 0;  // the smaller operand must be a sum
    kpoly g(*o.ring), cof(*o.ring), other(*o.ring);
    int count;
    if (!exact_gcd(o, &v, &g, &cof, &count)) return 0;
    if (count == 1) {
        fmpq_mpoly_one(other.p(), o.ring->ctx());
    } else {
        if (g.length() < 2) return 0;  // a monomial GCD is the simplifier's
        if (!fmpq_mpoly_divides(other.p(), o.b->p(), g.p(), o.ring->ctx())) return 0;
    }
    return guarded([&] { return put(cof, tlhs, &n_tlhs) && put(other, trhs, &n_trhs) ? count : 0; });
}

// ---------------------------------------------------------------- factoring

namespace {

// Builds content * f1^e1 * f2^e2 * ... in out with the product at level 1.
bool write_product(const fmpq_mpoly_factor_t f, const poly_ring &ring, token *out, int *n, int cap) {
    int at = 0;
    std::vector<token> buf((size_t)std::max(1, cap));
    auto join = [&]() {
        if (at == 0) return true;
        if (at >= cap) return false;
        out[at++] = make_operator(OP_TIMES, 1);
        return true;
    };
    if (!fmpq_is_one(f->constant)) {
        const double c = fmpq_get_d(f->constant);
        if (!std::isfinite(c) || c == 0 || at >= cap) return false;
        out[at++] = make_constant(c, 1);
    }
    kpoly base(ring);
    for (slong i = 0; i < f->num; i++) {
        fmpq_mpoly_set(base.p(), f->poly + i, ring.ctx());
        int nb;
        if (!poly_to_tokens(base, buf.data(), &nb, cap)) return false;
        const slong e = fmpz_get_si(f->exp + i);
        if (!join() || at + nb + 2 > cap) return false;
        for (int j = 0; j < nb; j++) {
            out[at] = buf[(size_t)j];
            out[at++].level += e > 1 ? 2 : 1;
        }
        if (e > 1) {
            out[at++] = make_operator(OP_POWER, 2);
            out[at++] = make_constant((double)e, 2);
        }
    }
    *n = at;
    organize(out, n);
    return true;
}

}  // namespace

namespace {

// Sorting key of a factor: total degree, number of terms, then the
// magnitudes and signs of its coefficients from the leading term down, so
// that (x - 1)*(x - 2)*(x - 3) comes out in that order.
bool factor_before(const fmpq_mpoly_struct *f, const fmpq_mpoly_struct *g, const fmpq_mpoly_ctx_struct *ctx) {
    const slong df = fmpq_mpoly_total_degree_si(f, ctx), dg = fmpq_mpoly_total_degree_si(g, ctx);
    if (df != dg) return df < dg;
    const slong lf = fmpq_mpoly_length(f, ctx), lg = fmpq_mpoly_length(g, ctx);
    if (lf != lg) return lf < lg;
    fmpq_t a, b;
    fmpq_init(a);
    fmpq_init(b);
    int order = 0;
    for (slong t = 0; t < lf && order == 0; t++) {
        fmpq_mpoly_get_term_coeff_fmpq(a, f, t, ctx);
        fmpq_mpoly_get_term_coeff_fmpq(b, g, t, ctx);
        const int sa = fmpq_sgn(a), sb = fmpq_sgn(b);
        fmpq_abs(a, a);
        fmpq_abs(b, b);
        order = fmpq_cmp(a, b);
        if (order == 0 && sa != sb) order = sa > sb ? -1 : 1;
    }
    fmpq_clear(a);
    fmpq_clear(b);
    return order < 0;
}

// The expansion routines multiply a product of sums out one sum at a time,
// making as many terms as the product of the factors' term counts before
// like terms meet.  A split whose product they could not multiply out again
// within the work areas is not made (the simplifier expands what it
// factored in its later steps).
bool expansion_fits(const fmpq_mpoly_factor_t f, const fmpq_mpoly_ctx_struct *ctx) {
    double terms = 1, factors = 0;
    for (slong i = 0; i < f->num; i++) {
        const slong len = fmpq_mpoly_length(f->poly + i, ctx);
        factors += 1;
        if (fmpz_is_one(f->exp + i)) terms *= (double)len;
    }
    return terms * (4 * factors + 4) <= (double)n_tokens;
}

}  // namespace

int pf_sub_exact(token *p, int *np, int start, int count, int L) {
    std::vector<long> vars;
    if (!poly_collect_vars(p + start, count, &vars) || vars.empty()) return POLY_KERNEL_DECLINED;
    poly_ring ring(vars);
    kpoly a(ring);
    if (poly_from_tokens(p + start, count, &a) != POLY_EXACT) return POLY_KERNEL_DECLINED;
    if (a.is_constant()) return 0;
    if (a.length() > POLY_FACTOR_MAX_TERMS) return POLY_KERNEL_DECLINED;
    for (int k = 0; k < ring.size(); k++)
        if (a.degree(k) > POLY_FACTOR_MAX_DEGREE) return POLY_KERNEL_DECLINED;
    // The main variable: the one of highest degree, which orders the signs.
    int main = 0;
    for (int k = 1; k < ring.size(); k++)
        if (a.degree(k) > a.degree(main)) main = k;
    const fmpq_mpoly_ctx_struct *ctx = ring.ctx();
    fmpq_mpoly_factor_t f;
    fmpq_mpoly_factor_init(f, ctx);
    int result = 0;
    if (fmpq_mpoly_factor(f, a.p(), ctx) && fmpq_mpoly_factor_make_integral(f, ctx)) {
        // Pieces: the factors that are not monomials, with multiplicity.  A
        // monomial alone beside one such factor (x^3 + 2*x) is no split.
        slong pieces = 0;
        kpoly base(ring);
        for (slong i = 0; i < f->num; i++) {
            if (fmpq_mpoly_length(f->poly + i, ctx) > 1) pieces += fmpz_get_si(f->exp + i);
            fmpq_mpoly_set(base.p(), f->poly + i, ctx);
            const slong t = leading_term(base, main);
            fmpq_t c;
            fmpq_init(c);
            fmpq_mpoly_get_term_coeff_fmpq(c, base.p(), t, ctx);
            if (fmpq_sgn(c) < 0) {
                fmpq_mpoly_neg(f->poly + i, f->poly + i, ctx);
                if (fmpz_is_odd(f->exp + i)) fmpq_neg(f->constant, f->constant);
            }
            fmpq_clear(c);
        }
        // Insertion sort of the factors with their exponents.
        for (slong i = 1; i < f->num; i++)
            for (slong j = i; j > 0 && factor_before(f->poly + j, f->poly + j - 1, ctx); j--) {
                fmpq_mpoly_swap(f->poly + j, f->poly + j - 1, ctx);
                fmpz_swap(f->exp + j, f->exp + j - 1);
            }
        int n;
        std::vector<token> out((size_t)std::max(1, n_tokens));
        if (pieces >= 2 && expansion_fits(f, ctx) && write_product(f, ring, out.data(), &n, n_tokens) &&
            *np - count + n <= n_tokens) {
            memmove(p + start + n, p + start + count, sizeof(token) * (size_t)(*np - start - count));
            for (int j = 0; j < n; j++) {
                p[start + j] = out[(size_t)j];
                p[start + j].level += L - 1;
            }
            *np += n - count;
            organize(p, np);
            result = 1;
        }
    }
    fmpq_mpoly_factor_clear(f, ctx);
    return result;
}
