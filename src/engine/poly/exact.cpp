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
#include <flint/fmpq_poly.h>
#include <flint/fmpz_factor.h>
#include <flint/nmod_poly.h>
#include <flint/ulong_extras.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "core/budget.h"
#include "engine/expand/unfactor.h"
#include "engine/poly/factor_bound.h"
#include "engine/poly/kernel.h"
#include "engine/poly/poly.h"
#include "engine/test_hooks.h"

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

// Writes a into dst (tlhs or trhs), multiplied out with its like terms
// combined, as the floating-point routines leave their results.  False when
// it does not fit.
bool put(const kpoly &a, token *dst, int *n) { return poly_to_tokens(a, dst, n, n_tokens); }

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
    long v = *vp;
    const int k0 = base_index(*o.a, *o.b, &v);
    if (k0 < 0 || o.b->degree(k0) <= 0 || o.a->degree(k0) < o.b->degree(k0)) return 0;
    // The ring again with the base variable first: its lexicographic order
    // is the division's (highest power of the base variable first), and the
    // results are written in descending powers of it.
    std::vector<long> order{o.ring->var(k0)};
    std::vector<slong> place((size_t)o.ring->size());
    for (int j = 0; j < o.ring->size(); j++) {
        if (j != k0) order.push_back(o.ring->var(j));
        place[(size_t)j] = j == k0 ? 0 : (j < k0 ? j + 1 : j);
    }
    poly_ring ring(order);
    kpoly a(ring), b(ring), q(ring), r(ring);
    fmpq_mpoly_compose_fmpq_mpoly_gen(a.p(), o.a->p(), place.data(), o.ring->ctx(), ring.ctx());
    fmpq_mpoly_compose_fmpq_mpoly_gen(b.p(), o.b->p(), place.data(), o.ring->ctx(), ring.ctx());
    if (!fmpq_mpoly_divides(q.p(), a.p(), b.p(), ring.ctx())) {
        // Division in the base variable with the others as coefficients is a
        // polynomial division only when the divisor's leading coefficient is
        // a constant; then it is the division of this monomial order.
        // Otherwise the quotient has fractions and the floating-point routine
        // builds them.
        if (!constant_leading_coefficient(b, 0)) return POLY_KERNEL_DECLINED;
        fmpq_mpoly_divrem(q.p(), r.p(), a.p(), b.p(), ring.ctx());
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
// True when a GCD of a and b may run long inside FLINT, which no budget can
// stop: the term pairs of a division, weighted by the words of the largest
// coefficients, beyond POLY_KERNEL_MAX_WORK.  Such operands are left to the
// floating-point routine, which checks its budget as it goes.
constexpr double GCD_MAX_WORK = 2e5;

bool gcd_too_costly(const operands &o) {
    const double words_a = 1 + std::fabs((double)fmpz_mpoly_max_bits(o.a->p()->zpoly)) / 64;
    const double words_b = 1 + std::fabs((double)fmpz_mpoly_max_bits(o.b->p()->zpoly)) / 64;
    // A division that fails may build a quotient of up to the degree
    // difference's terms in each variable before it gives up.
    double quotient = 1;
    for (int k = 0; k < (int)o.ring->size(); k++)
        quotient *= (double)std::max(1L, o.a->degree(k) - o.b->degree(k) + 1);
    const double pairs = (double)o.a->length() * (double)o.b->length() + quotient * (double)o.b->length();
    return pairs * words_a * words_b > GCD_MAX_WORK;
}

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
    if (!load(a, na, b, nb, &o) || gcd_too_costly(o)) return POLY_KERNEL_DECLINED;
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
    if (!load(a, na, b, nb, &o) || gcd_too_costly(o)) return POLY_KERNEL_DECLINED;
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
    std::vector<token> buf;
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
        const int room = (int)std::min<long>(cap, poly_token_bound(base));
        buf.resize((size_t)room);
        int nb;
        if (!poly_to_tokens(base, buf.data(), &nb, room)) return false;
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

namespace {

// ---------------------------------------------------------------- rounded coefficients
//
// A polynomial multiplied out in doubles, such as (x+1)^100, has
// coefficients beyond 2^53 that were rounded.  It still stands for an exact
// polynomial with rational roots when each candidate root p/q (p divides the
// lowest coefficient, q the leading one, both below 2^53 and so exact) is a
// root to within the rounding, with some multiplicity, and the exact product
// of these linear factors with an integer cofactor agrees with every
// coefficient to within ROUNDED_TOLERANCE.  Then that exact polynomial is
// factored in its place; otherwise the polynomial is declined.

constexpr double ROUNDED_TOLERANCE = 1e-12;
// A candidate root is tried when its Taylor coefficients vanish to within
// this; only the final comparison decides.
constexpr double ROUNDED_ROOT_TOLERANCE = 1e-9;
constexpr int ROUNDED_MAX_CANDIDATES = 2000;
// The same bound for the recoveries tried when the roots nearest to 0 do not
// make the polynomial (a value each, at most a few microseconds).
constexpr int ROUNDED_MAX_SCREENED = 20000;
constexpr slong ROUNDED_MAX_DEGREE = 400;
// The candidates a round of deflation tries, highest multiplicity first.
constexpr size_t ROUNDED_DEFLATION_TRIES = 8;
// The choices of multiplicities a search for a split into linear factors
// looks at.
constexpr long ROUNDED_SEARCH_LEAVES = 20000;
// The highest power sums of the roots that screen those choices.
constexpr slong ROUNDED_POWER_SUMS = 4;

// The positive divisors of n (|n| < 2^53), at most max of them; false when
// there are more.
bool divisors(const fmpz_t n, std::vector<long> *out, size_t max) {
    out->assign(1, 1);
    // (The first factoring builds FLINT's table of primes, which costs more
    // than the rest of a small recovery.)
    if (fmpz_is_pm1(n)) return true;
    fmpz_factor_t f;
    fmpz_factor_init(f);
    fmpz_factor(f, n);
    bool ok = true;
    for (slong i = 0; i < f->num && ok; i++) {
        const long p = fmpz_get_si(f->p + i);
        const size_t before = out->size();
        long pk = 1;
        for (ulong e = 0; e < f->exp[i] && ok; e++) {
            pk *= p;
            for (size_t j = 0; j < before; j++) out->push_back((*out)[j] * pk);
            ok = out->size() <= max;
        }
    }
    fmpz_factor_clear(f);
    return ok;
}

// |a| <= tol * b for integers a, b >= 0.
bool within(const fmpz_t a, const fmpz_t b, double tol) {
    fmpz_t t;
    fmpz_init(t);
    fmpz_abs(t, a);
    const double ra = fmpz_get_d(t), rb = fmpz_get_d(b);
    fmpz_clear(t);
    return ra <= tol * rb;
}

// |a| <= tol * b for integers a, b >= 0 of any size (within, read in
// doubles, takes two values past the range of a double as equal).
bool within_scaled(const fmpz_t a, const fmpz_t b, double tol) {
    if (fmpz_is_zero(b)) return fmpz_is_zero(a);
    slong ea, eb;
    const double da = std::fabs(fmpz_get_d_2exp(&ea, a)), db = fmpz_get_d_2exp(&eb, b);
    if (da == 0) return true;
    if (ea - eb > 60) return false;
    return da <= tol * std::ldexp(db, (int)std::max<slong>(eb - ea, -2000));
}

// The multiplicity of the root p/q of f within the rounding: the number of
// leading Taylor coefficients of q^n f((x + p)/q) that vanish against the
// same coefficients of |f|; with scaled, compared at any size
// (within_scaled), otherwise in doubles (within).
slong rounded_multiplicity(const fmpz_poly_t f, long p, long q, bool scaled = false) {
    auto vanishes = [scaled](const fmpz_t a, const fmpz_t b) {
        return scaled ? within_scaled(a, b, ROUNDED_ROOT_TOLERANCE) : within(a, b, ROUNDED_ROOT_TOLERANCE);
    };
    const slong n = fmpz_poly_degree(f);
    fmpz_poly_t g, h;
    fmpz_poly_init(g);
    fmpz_poly_init(h);
    fmpz_t qk, c;
    fmpz_init(qk);
    fmpz_init(c);
    fmpz_one(qk);  // q^(n - k)
    for (slong k = n; k >= 0; k--) {
        if (k < n) fmpz_mul_si(qk, qk, q);
        fmpz_mul(c, f->coeffs + k, qk);
        fmpz_poly_set_coeff_fmpz(g, k, c);
        fmpz_abs(c, c);
        fmpz_poly_set_coeff_fmpz(h, k, c);
    }
    // The first Taylor coefficients are g(p) and h(|p|): a candidate that is
    // no root is told by them alone, without shifting the whole polynomial.
    fmpz_t g0, h0;
    fmpz_init(g0);
    fmpz_init(h0);
    fmpz_set_si(c, p);
    fmpz_poly_evaluate_fmpz(g0, g, c);
    fmpz_abs(c, c);
    fmpz_poly_evaluate_fmpz(h0, h, c);
    const bool root = !rounded_root_screen || (n > 0 && vanishes(g0, h0));
    fmpz_clear(g0);
    fmpz_clear(h0);
    slong m = 0;
    if (root) {
        fmpz_set_si(c, p);
        fmpz_poly_taylor_shift(g, g, c);
        fmpz_abs(c, c);
        fmpz_poly_taylor_shift(h, h, c);
        while (m < n && vanishes(g->coeffs + m, h->coeffs + m)) m++;
    }
    fmpz_poly_clear(g);
    fmpz_poly_clear(h);
    fmpz_clear(qk);
    fmpz_clear(c);
    return m;
}


// An fmpz_poly_t released when it goes out of scope (budget_check may throw).
struct zpoly {
    fmpz_poly_t v;
    zpoly() { fmpz_poly_init(v); }
    ~zpoly() { fmpz_poly_clear(v); }
    zpoly(const zpoly &) = delete;
    zpoly &operator=(const zpoly &) = delete;
};

// An fmpz_t released when it goes out of scope.
struct zint {
    fmpz_t v;
    zint() { fmpz_init(v); }
    ~zint() { fmpz_clear(v); }
    zint(const zint &) = delete;
    zint &operator=(const zint &) = delete;
};

// Into out: the integer polynomial nearest, coefficient by coefficient, to
// the quotient of f by d (long division from the leading term, so that a
// quotient of low degree is read from the exact top coefficients of f).
void nearest_quotient(fmpz_poly_t out, const fmpz_poly_t f, const fmpz_poly_t d) {
    fmpq_poly_t num, den, quo, rem;
    fmpq_poly_init(num);
    fmpq_poly_init(den);
    fmpq_poly_init(quo);
    fmpq_poly_init(rem);
    fmpq_poly_set_fmpz_poly(num, f);
    fmpq_poly_set_fmpz_poly(den, d);
    fmpq_poly_divrem(quo, rem, num, den);
    fmpz_poly_zero(out);
    fmpq_t c;
    fmpq_init(c);
    fmpz_t r, twice_den;
    fmpz_init(r);
    fmpz_init(twice_den);
    for (slong k = 0; k <= fmpq_poly_degree(quo); k++) {
        fmpq_poly_get_coeff_fmpq(c, quo, k);
        // floor((2 num + den) / (2 den))
        fmpz_mul_2exp(r, fmpq_numref(c), 1);
        fmpz_add(r, r, fmpq_denref(c));
        fmpz_mul_2exp(twice_den, fmpq_denref(c), 1);
        fmpz_fdiv_q(r, r, twice_den);
        fmpz_poly_set_coeff_fmpz(out, k, r);
    }
    fmpq_clear(c);
    fmpz_clear(r);
    fmpz_clear(twice_den);
    fmpq_poly_clear(num);
    fmpq_poly_clear(den);
    fmpq_poly_clear(quo);
    fmpq_poly_clear(rem);
}

// How often b (>= 1) divides the non-zero integer a, at most limit times
// (limit itself for b == 1).
slong times_divides(const fmpz_t a, long b, slong limit) {
    if (b == 1) return limit;
    fmpz_t t;
    fmpz_init_set(t, a);
    slong m = 0;
    while (m < limit && fmpz_divisible_si(t, b)) {
        fmpz_divexact_si(t, t, b);
        m++;
    }
    fmpz_clear(t);
    return m;
}

// One linear factor (q*x - p)^m of a rounded expansion.
struct rounded_root {
    double size;
    long p, q;
    slong m;
};

// Into e: x^low * lin * rest; true when it agrees with every coefficient of
// f to within ROUNDED_TOLERANCE of the rounding scale x^low * lin_abs * |rest|
// (lin_abs: lin's factors with their constants made positive).
bool agrees_within_rounding(const fmpz_poly_t f, slong low, const fmpz_poly_t lin, const fmpz_poly_t lin_abs,
                            const fmpz_poly_t rest, fmpz_poly_t e) {
    zpoly scale;
    zint t;
    for (slong k = 0; k <= fmpz_poly_degree(rest); k++) {
        fmpz_abs(t.v, rest->coeffs + k);
        fmpz_poly_set_coeff_fmpz(scale.v, k, t.v);
    }
    fmpz_poly_mul(scale.v, scale.v, lin_abs);
    fmpz_poly_shift_left(scale.v, scale.v, low);
    fmpz_poly_mul(e, lin, rest);
    fmpz_poly_shift_left(e, e, low);
    const slong n = fmpz_poly_degree(f);
    bool ok = fmpz_poly_degree(e) == n;
    for (slong k = 0; ok && k <= n; k++) {
        fmpz_sub(t.v, e->coeffs + k, f->coeffs + k);
        ok = within_scaled(t.v, scale.v->coeffs + k, ROUNDED_TOLERANCE);
    }
    return ok;
}

// Multiplies lin by (q x - p)^m and lin_abs by (q x + |p|)^m.
void mul_linear_power(fmpz_poly_t lin, fmpz_poly_t lin_abs, long p, long q, slong m) {
    zpoly d;
    fmpz_poly_set_coeff_si(d.v, 1, q);
    fmpz_poly_set_coeff_si(d.v, 0, -p);
    fmpz_poly_pow(d.v, d.v, (ulong)m);
    fmpz_poly_mul(lin, lin, d.v);
    fmpz_poly_zero(d.v);
    fmpz_poly_set_coeff_si(d.v, 1, q);
    fmpz_poly_set_coeff_si(d.v, 0, p < 0 ? -p : p);
    fmpz_poly_pow(d.v, d.v, (ulong)m);
    fmpz_poly_mul(lin_abs, lin_abs, d.v);
}

// Into found: each candidate root p/q of g (g(0) != 0, both end
// coefficients exact) that vanishes to within the rounding, with its
// multiplicity bounded as well by the exact end coefficients (q^m divides
// the leading one, p^m the lowest).  False when there are too many.
bool rounded_candidates(const fmpz_poly_t g, std::vector<rounded_root> *found) {
    found->clear();
    const slong n = fmpz_poly_degree(g);
    const fmpz *c0 = g->coeffs, *cn = g->coeffs + n;
    std::vector<long> ps, qs;
    if (!divisors(c0, &ps, ROUNDED_MAX_SCREENED) || !divisors(cn, &qs, ROUNDED_MAX_SCREENED) ||
        ps.size() * qs.size() * 2 > (size_t)ROUNDED_MAX_SCREENED)
        return false;
    for (long p : ps)
        for (long q : qs) {
            if (n_gcd((ulong)p, (ulong)q) != 1) continue;
            budget_check();
            const slong cap = std::min(times_divides(cn, q, n), times_divides(c0, p, n));
            for (long sign : {1, -1}) {
                const slong m = std::min(cap, rounded_multiplicity(g, sign * p, q, true));
                if (m > 0) found->push_back({(double)p / (double)q, sign * p, q, m});
            }
        }
    return true;
}

// The multiplicities of a rounded expansion g (g(0) != 0) that splits into
// linear factors alone, from its exact end coefficients: the roots p/q other
// than 1 and -1 have few choices, as q^m must divide the leading coefficient
// and p^m the lowest one, and for each choice the multiplicities of 1 and -1
// follow from the degree and the sum of the roots (-g[n-1]/g[n]).  The power
// sums of the roots and of their reciprocals up to ROUNDED_POWER_SUMS, from
// the exact coefficients at either end (Newton's identities), leave a choice
// early when they can no longer be met, and screen it before its product is
// checked against every coefficient.
class linear_split_search {
  public:
    linear_split_search(const fmpz_poly_t g, const std::vector<rounded_root> &candidates)
        : g_(g), n_(fmpz_poly_degree(g)) {
        for (const rounded_root &c : candidates) {
            if (c.q == 1 && (c.p == 1 || c.p == -1)) (c.p == 1 ? plus_one_ : minus_one_) = true;
            else others_.push_back(c);
        }
        // The roots farthest from 1 in size first: their choices are settled
        // by the sums soonest.
        std::stable_sort(others_.begin(), others_.end(), [](const rounded_root &x, const rounded_root &y) {
            return std::max(x.size, 1 / x.size) > std::max(y.size, 1 / y.size);
        });
        chosen_.assign(others_.size(), 0);
        add_power_sums(false);
        add_power_sums(true);
        const size_t k = others_.size();
        for (power_sum &e : sums_) {
            e.lo.assign(k + 1, 0);
            e.hi.assign(k + 1, 0);
            double size = std::fabs(e.target_d);
            for (size_t i = k; i-- > 0;) {
                const double w = weight(e, others_[i]) * (double)others_[i].m;
                e.lo[i] = e.lo[i + 1] + std::min(0.0, w);
                e.hi[i] = e.hi[i + 1] + std::max(0.0, w);
                size += std::fabs(w);
            }
            e.slack = 1e-6 + 1e-9 * (size + (double)n_);
            // r^power of each root, exactly.
            e.powers.resize(k);
            for (size_t i = 0; i < k; i++) {
                const rounded_root &c = others_[i];
                const long a = e.power > 0 ? c.p : c.q, b = e.power > 0 ? c.q : c.p;
                fmpq *r = &e.powers[i];
                fmpq_init(r);
                fmpq_set_si(r, b < 0 ? -a : a, (ulong)(b < 0 ? -b : b));
                fmpq_pow_si(r, r, std::abs(e.power));
            }
        }
    }
    ~linear_split_search() {
        for (power_sum &e : sums_)
            for (fmpq &r : e.powers) fmpq_clear(&r);
    }
    linear_split_search(const linear_split_search &) = delete;
    linear_split_search &operator=(const linear_split_search &) = delete;

    // Into roots, e and rest: the first choice whose product agrees with
    // f = x^low * g; false when none does within ROUNDED_SEARCH_LEAVES.
    bool run(const fmpz_poly_t f, slong low, std::vector<rounded_root> *roots, fmpz_poly_t e, fmpz_poly_t rest) {
        if (sums_.empty() || sums_[0].power != 1) return false;
        f_ = f;
        low_ = low;
        roots_ = roots;
        e_ = e;
        rest_ = rest;
        zint lead, lowest;
        fmpz_set(lead.v, g_->coeffs + n_);
        fmpz_set(lowest.v, g_->coeffs);
        for (power_sum &s : sums_) s.partial.assign(others_.size() + 1, 0);
        return choose(0, n_, lead.v, lowest.v);
    }

  private:
    // sum m_i r_i^power (power < 0: of the reciprocals) over every root.
    struct power_sum {
        int power;
        std::unique_ptr<fmpq, void (*)(fmpq *)> target{nullptr, [](fmpq *q) {
                                                           fmpq_clear(q);
                                                           delete q;
                                                       }};
        double target_d = 0, slack = 0;
        // What others_[i..] can add (lo, hi) and what others_[..i) added
        // (partial) to the sum: for even powers beyond 1 for each root, as
        // 1 and -1 add (each root adds r^power - 1 more than they would).
        std::vector<double> lo, hi, partial;
        std::vector<fmpq> powers;  // of each of others_, initialised in the constructor
    };

    // What a root of c adds to the sum e (beyond 1 for even powers).
    static double weight(const power_sum &e, const rounded_root &c) {
        const double r = e.power > 0 ? (double)c.p / (double)c.q : (double)c.q / (double)c.p;
        const double w = std::pow(r, std::abs(e.power));
        return e.power % 2 == 0 ? w - 1 : w;
    }

    // The power sums of the roots (reciprocals: of their reciprocals, from
    // the reversed coefficients), as far as the coefficients are exact.
    void add_power_sums(bool reciprocals) {
        std::vector<fmpq *> c, ps;  // c[j] = g[n-j]/g[n], reversed when reciprocals
        auto coeff = [&](slong j) { return g_->coeffs + (reciprocals ? j : n_ - j); };
        bool ok = true;
        for (slong j = 0; j <= ROUNDED_POWER_SUMS && j <= n_ && ok; j++) {
            ok = fmpz_bits(coeff(j)) <= 53;
            if (!ok) break;
            fmpq *q = new fmpq;
            fmpq_init(q);
            fmpq_set_fmpz_frac(q, coeff(j), coeff(0));
            c.push_back(q);
        }
        // Newton: p_j = -(j c_j + sum_{i<j} c_i p_{j-i}).
        fmpq_t t;
        fmpq_init(t);
        for (size_t j = 1; j < c.size(); j++) {
            fmpq *pj = new fmpq;
            fmpq_init(pj);
            fmpq_mul_si(pj, c[j], (slong)j);
            for (size_t i = 1; i < j; i++) {
                fmpq_mul(t, c[i], ps[j - i - 1]);
                fmpq_add(pj, pj, t);
            }
            fmpq_neg(pj, pj);
            ps.push_back(pj);
        }
        fmpq_clear(t);
        for (size_t j = 0; j < ps.size(); j++) {
            power_sum e;
            e.power = reciprocals ? -(int)(j + 1) : (int)(j + 1);
            e.target.reset(new fmpq);
            fmpq_init(e.target.get());
            fmpq_set(e.target.get(), ps[j]);
            e.target_d = fmpq_get_d(ps[j]);
            sums_.push_back(std::move(e));
        }
        for (fmpq *q : c) {
            fmpq_clear(q);
            delete q;
        }
        for (fmpq *q : ps) {
            fmpq_clear(q);
            delete q;
        }
    }

    // Whether the sums can still be met with others_[i..] and degree_left.
    bool feasible(size_t i, slong degree_left) const {
        const double up = plus_one_ ? (double)degree_left : 0, down = minus_one_ ? (double)degree_left : 0;
        for (const power_sum &e : sums_) {
            double need = e.target_d - e.partial[i];
            double lo = e.lo[i], hi = e.hi[i];
            if (e.power % 2 == 0) {
                need -= (double)n_;  // every root adds 1 beside its weight
            } else {
                lo -= down;
                hi += up;
            }
            if (need < lo - e.slack || need > hi + e.slack) return false;
        }
        return true;
    }

    bool choose(size_t i, slong degree_left, const fmpz_t lead, const fmpz_t lowest) {
        if (!feasible(i, degree_left)) return false;
        if (i == others_.size()) return leaf(degree_left);
        const rounded_root &c = others_[i];
        zint l, w;
        fmpz_set(l.v, lead);
        fmpz_set(w.v, lowest);
        for (slong m = 0; m <= c.m && m <= degree_left; m++) {
            if (m > 0) {
                if (!fmpz_divisible_si(l.v, c.q) || !fmpz_divisible_si(w.v, c.p)) break;
                fmpz_divexact_si(l.v, l.v, c.q);
                fmpz_divexact_si(w.v, w.v, c.p);
            }
            chosen_[i] = m;
            for (power_sum &e : sums_) e.partial[i + 1] = e.partial[i] + weight(e, c) * (double)m;
            if (choose(i + 1, degree_left - m, l.v, w.v)) return true;
            if (leaves_ > ROUNDED_SEARCH_LEAVES) return false;
        }
        chosen_[i] = 0;
        return false;
    }

    // t = target - the chosen roots' part of power sum e.
    void rest_of_sum(fmpq_t t, const power_sum &e) {
        fmpq_t r;
        fmpq_init(r);
        fmpq_set(t, e.target.get());
        for (size_t i = 0; i < others_.size(); i++) {
            if (!chosen_[i]) continue;
            fmpq_mul_si(r, &e.powers[i], chosen_[i]);
            fmpq_sub(t, t, r);
        }
        fmpq_clear(r);
    }

    // The multiplicities of 1 and -1 and the checks, for the choice made.
    bool leaf(slong degree_left) {
        leaves_++;
        budget_check();
        fmpq_t t;
        fmpq_init(t);
        // m(1) - m(-1): what the sum of the roots leaves.
        rest_of_sum(t, sums_[0]);
        bool ok = fmpz_is_one(fmpq_denref(t)) && fmpz_fits_si(fmpq_numref(t));
        const slong d = ok ? fmpz_get_si(fmpq_numref(t)) : 0;
        ok = ok && (degree_left + d) % 2 == 0 && degree_left + d >= 0 && degree_left - d >= 0;
        const slong plus = (degree_left + d) / 2, minus = (degree_left - d) / 2;
        ok = ok && (plus == 0 || plus_one_) && (minus == 0 || minus_one_);
        for (size_t k = 1; ok && k < sums_.size(); k++) {
            rest_of_sum(t, sums_[k]);
            fmpq_sub_si(t, t, sums_[k].power % 2 == 0 ? plus + minus : plus - minus);
            ok = fmpq_is_zero(t);
        }
        fmpq_clear(t);
        if (!ok) return false;
        // The product, checked.
        roots_->clear();
        zpoly lin, lin_abs;
        fmpz_poly_one(lin.v);
        fmpz_poly_one(lin_abs.v);
        for (size_t i = 0; i < others_.size(); i++)
            if (chosen_[i]) roots_->push_back({others_[i].size, others_[i].p, others_[i].q, chosen_[i]});
        if (plus > 0) roots_->push_back({1, 1, 1, plus});
        if (minus > 0) roots_->push_back({1, -1, 1, minus});
        for (const rounded_root &r : *roots_) mul_linear_power(lin.v, lin_abs.v, r.p, r.q, r.m);
        nearest_quotient(rest_, g_, lin.v);
        if (fmpz_poly_degree(rest_) != 0) return false;
        return agrees_within_rounding(f_, low_, lin.v, lin_abs.v, rest_, e_);
    }

    const fmpz_poly_struct *g_;
    slong n_;
    bool plus_one_ = false, minus_one_ = false;
    std::vector<rounded_root> others_;
    std::vector<slong> chosen_;
    std::vector<power_sum> sums_;
    long leaves_ = 0;
    const fmpz_poly_struct *f_ = nullptr;
    slong low_ = 0;
    std::vector<rounded_root> *roots_ = nullptr;
    fmpz_poly_struct *e_ = nullptr, *rest_ = nullptr;
};

// Recovers f = x^low * g as a content times linear factors alone
// (linear_split_search); into roots, e and rest as recover_by_deflation.
bool recover_linear_split(const fmpz_poly_t f, slong low, std::vector<rounded_root> *roots, fmpz_poly_t e,
                          fmpz_poly_t rest) {
    zpoly g;
    fmpz_poly_shift_right(g.v, f, low);
    const slong n = fmpz_poly_degree(g.v);
    if (n < 1) return false;
    for (slong k : {(slong)0, (slong)1, n - 1, n})
        if (fmpz_bits(g.v->coeffs + k) > 53) return false;
    std::vector<rounded_root> found;
    if (!rounded_candidates(g.v, &found)) return false;
    linear_split_search search(g.v, found);
    return search.run(f, low, roots, e, rest);
}

// Recovers the rounded expansion f = x^low * g by deflation, for when the
// roots taken nearest to 0 first do not make its product: a root far from
// 0 of high multiplicity makes f nearly vanish at every candidate near it,
// so that candidates which are no roots pass as roots.  Each round takes
// the candidate root of the present cofactor with the highest multiplicity
// that its exact end coefficients allow (q^m divides the leading one, p^m
// the lowest), divides it out to the nearest integer polynomial, and looks
// again at the quotient, where such false roots no longer vanish.  Into
// roots, e (the exact product) and rest (the cofactor); true when e agrees
// with every coefficient of f to within ROUNDED_TOLERANCE of its scale.
bool recover_by_deflation(const fmpz_poly_t f, slong low, std::vector<rounded_root> *roots, fmpz_poly_t e,
                          fmpz_poly_t rest) {
    roots->clear();
    zpoly g, lin, lin_abs, d, d_abs, quo;
    zint end;
    fmpz_poly_shift_right(g.v, f, low);
    fmpz_poly_one(lin.v);
    fmpz_poly_one(lin_abs.v);
    while (fmpz_poly_degree(g.v) >= 1) {
        budget_check();
        const slong n = fmpz_poly_degree(g.v);
        const fmpz *c0 = g.v->coeffs, *cn = g.v->coeffs + n;
        if (fmpz_is_zero(c0) || fmpz_bits(c0) > 53 || fmpz_bits(cn) > 53) break;
        std::vector<rounded_root> found;
        if (!rounded_candidates(g.v, &found)) return false;
        // Highest multiplicity first, then nearest to 0 (a stable order).
        std::stable_sort(found.begin(), found.end(), [](const rounded_root &x, const rounded_root &y) {
            return x.m != y.m ? x.m > y.m : x.size < y.size;
        });
        // The Taylor test overstates a multiplicity where the cofactor is
        // small at the root beside the scale: each multiplicity from the
        // one found down is tried until the quotient has the exact end
        // coefficients c0 / (-p)^m and cn / q^m.
        bool taken = false;
        for (size_t i = 0; i < found.size() && i < ROUNDED_DEFLATION_TRIES && !taken; i++) {
            rounded_root x = found[i];
            for (; x.m > 0; x.m--) {
                budget_check();
                fmpz_poly_zero(d.v);  // (q x - p)^m
                fmpz_poly_set_coeff_si(d.v, 1, x.q);
                fmpz_poly_set_coeff_si(d.v, 0, -x.p);
                fmpz_poly_pow(d.v, d.v, (ulong)x.m);
                nearest_quotient(quo.v, g.v, d.v);
                if (fmpz_poly_degree(quo.v) != n - x.m) continue;
                fmpz_mul(end.v, quo.v->coeffs, d.v->coeffs);
                taken = fmpz_equal(end.v, c0);
                fmpz_mul(end.v, quo.v->coeffs + (n - x.m), d.v->coeffs + x.m);
                taken = taken && fmpz_equal(end.v, cn);
                if (taken) break;
            }
            if (!taken) continue;
            fmpz_poly_zero(d_abs.v);  // (q x + |p|)^m
            fmpz_poly_set_coeff_si(d_abs.v, 1, x.q);
            fmpz_poly_set_coeff_si(d_abs.v, 0, x.p < 0 ? -x.p : x.p);
            fmpz_poly_pow(d_abs.v, d_abs.v, (ulong)x.m);
            fmpz_poly_mul(lin.v, lin.v, d.v);
            fmpz_poly_mul(lin_abs.v, lin_abs.v, d_abs.v);
            fmpz_poly_swap(g.v, quo.v);
            roots->push_back(x);
        }
        if (!taken) break;
    }
    if (roots->empty() && low == 0) return false;
    fmpz_poly_set(rest, g.v);
    return agrees_within_rounding(f, low, lin.v, lin_abs.v, rest, e);
}

}  // namespace

int rounded_root_screen = 1;

bool poly_recover_rounded(kpoly *a) { return poly_recover_rounded(a, nullptr); }

namespace {

// The recovery of a rounded expansion (see poly_recover_rounded): the
// candidate roots nearest to 0 first and, with deflate, by deflation when
// they do not make the polynomial.
bool recover_rounded(kpoly *a, poly_linear_split *split, bool deflate) {
    if (split) *split = poly_linear_split();
    if (a->ring().size() != 1) return false;
    fmpq_poly_t qp;
    fmpq_poly_init(qp);
    fmpq_mpoly_get_fmpq_poly(qp, a->p(), 0, a->ctx());
    fmpz_poly_t f, lin, rest, e;
    fmpz_poly_init(f);
    fmpz_poly_init(lin);
    fmpz_poly_init(rest);
    fmpz_poly_init(e);
    fmpq_poly_get_numerator(f, qp);
    const slong n = fmpz_poly_degree(f);
    bool ok = n >= 2 && n <= ROUNDED_MAX_DEGREE;
    // The lowest non-zero coefficient and the leading one must be exact.
    slong low = 0;
    while (ok && fmpz_is_zero(f->coeffs + low)) low++;
    const double limit = 9007199254740992.0;
    ok = ok && fmpz_bits(f->coeffs + low) <= 53 && fmpz_bits(f->coeffs + n) <= 53 &&
         fabs(fmpz_get_d(f->coeffs + low)) <= limit;
    const bool eligible = ok;
    std::vector<long> ps, qs;
    ok = ok && divisors(f->coeffs + low, &ps, ROUNDED_MAX_CANDIDATES) &&
         divisors(f->coeffs + n, &qs, ROUNDED_MAX_CANDIDATES) &&
         ps.size() * qs.size() * 2 <= (size_t)ROUNDED_MAX_CANDIDATES;
    // lin_abs: the same product with every coefficient made positive, the
    // scale of the rounding in a product multiplied out in doubles.
    fmpz_poly_t lin_abs;
    fmpz_poly_init(lin_abs);
    fmpz_poly_one(lin_abs);
    fmpz_poly_one(lin);
    if (ok && low > 0) {  // x^low
        fmpz_poly_zero(e);
        fmpz_poly_set_coeff_ui(e, low, 1);
        fmpz_poly_mul(lin, lin, e);
    }
    slong found = low;
    fmpz_poly_t shifted;
    fmpz_poly_init(shifted);
    fmpz_poly_shift_right(shifted, f, low);
    // Every candidate with its multiplicity; a root far from 0 is least sure
    // (its rounding scale is largest), so the roots are taken from the one
    // nearest to 0 on while their multiplicities fit the degree.
    struct root {
        double size;
        long p, q;
        slong m;
    };
    std::vector<root> roots;
    for (size_t i = 0; ok && i < ps.size(); i++)
        for (size_t j = 0; j < qs.size(); j++) {
            if (n_gcd((ulong)ps[i], (ulong)qs[j]) != 1) continue;
            for (long sign : {1, -1}) {
                const slong m = rounded_multiplicity(shifted, sign * ps[i], qs[j]);
                if (m > 0) roots.push_back({(double)ps[i] / (double)qs[j], sign * ps[i], qs[j], m});
            }
        }
    std::sort(roots.begin(), roots.end(), [](const root &x, const root &y) { return x.size < y.size; });
    for (const root &x : roots) {
        if (found + x.m > n) continue;
        fmpz_poly_zero(e);  // q x - p
        fmpz_poly_set_coeff_si(e, 1, x.q);
        fmpz_poly_set_coeff_si(e, 0, -x.p);
        fmpz_poly_pow(e, e, (ulong)x.m);
        fmpz_poly_mul(lin, lin, e);
        fmpz_poly_zero(e);  // q x + |p|
        fmpz_poly_set_coeff_si(e, 1, x.q);
        fmpz_poly_set_coeff_si(e, 0, x.p < 0 ? -x.p : x.p);
        fmpz_poly_pow(e, e, (ulong)x.m);
        fmpz_poly_mul(lin_abs, lin_abs, e);
        found += x.m;
        if (split) split->roots.push_back({x.p, x.q, (long)x.m});
    }
    fmpz_poly_clear(shifted);
    ok = ok && found > 0;
    if (ok) {
        // The cofactor: f / lin, rounded to integers, then checked.
        fmpq_poly_t num, den, quo, rem;
        fmpq_poly_init(num);
        fmpq_poly_init(den);
        fmpq_poly_init(quo);
        fmpq_poly_init(rem);
        fmpq_poly_set_fmpz_poly(num, f);
        fmpq_poly_set_fmpz_poly(den, lin);
        fmpq_poly_divrem(quo, rem, num, den);
        fmpz_poly_zero(rest);
        fmpq_t c;
        fmpq_init(c);
        fmpz_t r;
        fmpz_init(r);
        for (slong k = 0; k <= fmpq_poly_degree(quo); k++) {
            fmpq_poly_get_coeff_fmpq(c, quo, k);
            // The nearest integer: floor((2 num + den) / (2 den)).
            fmpz_mul_2exp(r, fmpq_numref(c), 1);
            fmpz_add(r, r, fmpq_denref(c));
            fmpz_t twice_den;
            fmpz_init(twice_den);
            fmpz_mul_2exp(twice_den, fmpq_denref(c), 1);
            fmpz_fdiv_q(r, r, twice_den);
            fmpz_clear(twice_den);
            fmpz_poly_set_coeff_fmpz(rest, k, r);
        }
        fmpq_clear(c);
        fmpz_clear(r);
        fmpq_poly_clear(num);
        fmpq_poly_clear(den);
        fmpq_poly_clear(quo);
        fmpq_poly_clear(rem);
        fmpz_poly_t scale;
        fmpz_poly_init(scale);
        fmpz_t t;
        fmpz_init(t);
        for (slong k = 0; k <= fmpz_poly_degree(rest); k++) {
            fmpz_abs(t, rest->coeffs + k);
            fmpz_poly_set_coeff_fmpz(scale, k, t);
        }
        fmpz_clear(t);
        if (low > 0) fmpz_poly_shift_left(scale, scale, low);
        fmpz_poly_mul(scale, scale, lin_abs);
        fmpz_poly_mul(e, lin, rest);
        ok = fmpz_poly_degree(e) == n;
        fmpz_t d;
        fmpz_init(d);
        for (slong k = 0; ok && k <= n; k++) {
            fmpz_sub(d, e->coeffs + k, f->coeffs + k);
            ok = within(d, scale->coeffs + k, ROUNDED_TOLERANCE);
        }
        fmpz_clear(d);
        fmpz_poly_clear(scale);
    }
    if (!ok && eligible && deflate) {
        std::vector<rounded_root> taken;
        try {
            ok = recover_linear_split(f, low, &taken, e, rest) || recover_by_deflation(f, low, &taken, e, rest);
        } catch (...) {  // out of time: the budget's abort goes on
            fmpq_poly_clear(qp);
            fmpz_poly_clear(f);
            fmpz_poly_clear(lin);
            fmpz_poly_clear(lin_abs);
            fmpz_poly_clear(rest);
            fmpz_poly_clear(e);
            throw;
        }
        if (split) {
            split->roots.clear();
            if (ok)
                for (const rounded_root &x : taken) split->roots.push_back({x.p, x.q, (long)x.m});
        }
    }
    if (ok) {
        // The exact polynomial, with a's content: a = e * (f's scale).
        fmpq_t scale;
        fmpq_init(scale);
        fmpq_poly_get_coeff_fmpq(scale, qp, n);
        fmpq_div_fmpz(scale, scale, f->coeffs + n);
        fmpq_poly_set_fmpz_poly(qp, e);
        fmpq_poly_scalar_mul_fmpq(qp, qp, scale);
        fmpq_mpoly_set_fmpq_poly(a->p(), qp, 0, a->ctx());
        fmpq_clear(scale);
        if (split) {
            split->complete = fmpz_poly_degree(rest) == 0;
            split->low = (long)low;
        }
    }
    if (!ok && split) *split = poly_linear_split();
    fmpq_poly_clear(qp);
    fmpz_poly_clear(f);
    fmpz_poly_clear(lin);
    fmpz_poly_clear(lin_abs);
    fmpz_poly_clear(rest);
    fmpz_poly_clear(e);
    return ok;
}

}  // namespace

bool poly_recover_rounded(kpoly *a, poly_linear_split *split) { return recover_rounded(a, split, true); }

bool poly_recover_rounded_nearest_first(kpoly *a, poly_linear_split *split) {
    return recover_rounded(a, split, false);
}

namespace {

// A 64-bit fingerprint of a polynomial (its variables, exponents and
// coefficients) and of n_tokens.
uint64_t fingerprint(const kpoly &a) {
    uint64_t h = 1469598103934665603ULL;
    auto mix = [&h](uint64_t x) {
        h ^= x;
        h *= 1099511628211ULL;
    };
    mix((uint64_t)n_tokens);
    const int nv = a.ring().size();
    for (int k = 0; k < nv; k++) mix((uint64_t)a.ring().var(k));
    std::vector<ulong> e((size_t)nv);
    fmpq_t c;
    fmpq_init(c);
    for (slong t = 0; t < a.length(); t++) {
        fmpq_mpoly_get_term_exp_ui(e.data(), a.p(), t, a.ctx());
        for (ulong x : e) mix(x);
        fmpq_mpoly_get_term_coeff_fmpq(c, a.p(), t, a.ctx());
        mix(fmpz_fdiv_ui(fmpq_numref(c), 4294967291UL));
        mix(fmpz_fdiv_ui(fmpq_denref(c), 4294967291UL));
        mix(((uint64_t)fmpz_bits(fmpq_numref(c)) << 32) | (uint64_t)(fmpz_sgn(fmpq_numref(c)) + 1));
    }
    fmpq_clear(c);
    return h;
}

// What the factoring of one sum gave: whether it split and into what
// product (at level 1), for the sum as it entered the kernel (before a
// rounded expansion was recovered), in its ring, at one n_tokens.  The
// simplifier multiplies out what it factored and factors it again in its
// later steps, so the last answers are kept.
struct factoring {
    uint64_t key = 0;
    int tokens = 0;
    std::unique_ptr<poly_ring> ring;
    std::unique_ptr<kpoly> sum;  // of ring, destroyed before it
    bool split = false;
    std::vector<token> product;

    bool holds(uint64_t k, const kpoly &a) const {
        if (!sum || key != k || tokens != n_tokens || ring->size() != a.ring().size()) return false;
        for (int v = 0; v < ring->size(); v++)
            if (ring->var(v) != a.ring().var(v)) return false;
        return fmpq_mpoly_equal(sum->p(), a.p(), a.ctx());
    }
    void keep(uint64_t k, const kpoly &a, bool did_split, std::vector<token> made) {
        std::vector<long> vars;
        for (int v = 0; v < a.ring().size(); v++) vars.push_back(a.ring().var(v));
        sum.reset();
        ring = std::make_unique<poly_ring>(vars);
        sum = std::make_unique<kpoly>(*ring);
        fmpq_mpoly_set(sum->p(), a.p(), a.ctx());
        key = k;
        tokens = n_tokens;
        split = did_split;
        product = std::move(made);
    }
};

factoring recent_factorings[16];
int next_factoring;

// Replaces p[start, start+count) by the product made[0, n) raised to level L,
// when it fits n_tokens.  True when replaced.
bool put_product(token *p, int *np, int start, int count, int L, const token *made, int n) {
    if (*np - count + n > n_tokens) return false;
    memmove(p + start + n, p + start + count, sizeof(token) * (size_t)(*np - start - count));
    for (int j = 0; j < n; j++) {
        p[start + j] = made[j];
        p[start + j].level += L - 1;
    }
    *np += n - count;
    organize(p, np);
    return true;
}

}  // namespace

int rounded_split_direct = 1;
long rounded_split_used = 0;

namespace {

// f: the factorisation of a, univariate, from the linear factors its
// recovery found (split complete): x^low and each (q*x - p)^m, integral and
// primitive, and the constant that makes their product a, as
// fmpq_mpoly_factor and fmpq_mpoly_factor_make_integral would give them (the
// factorisation is unique once each factor is primitive; the order is
// settled by the sort that follows).
void factor_from_split(fmpq_mpoly_factor_t f, const kpoly &a, const poly_linear_split &split) {
    const fmpq_mpoly_ctx_struct *ctx = a.ctx();
    const slong count = (slong)split.roots.size() + (split.low > 0);
    fmpq_mpoly_factor_fit_length(f, count, ctx);
    f->num = count;
    fmpq_t lead, q;
    fmpq_init(lead);
    fmpq_init(q);
    fmpq_mpoly_get_term_coeff_fmpq(lead, a.p(), 0, ctx);
    slong i = 0;
    if (split.low > 0) {
        fmpq_mpoly_gen(f->poly + i, 0, ctx);
        fmpz_set_si(f->exp + i, split.low);
        i++;
    }
    for (const poly_linear_split::root &r : split.roots) {
        fmpq_mpoly_gen(f->poly + i, 0, ctx);
        fmpq_mpoly_scalar_mul_si(f->poly + i, f->poly + i, r.q, ctx);
        fmpq_mpoly_sub_si(f->poly + i, f->poly + i, r.p, ctx);
        fmpz_set_si(f->exp + i, r.m);
        fmpq_set_si(q, r.q, 1);
        fmpq_pow_si(q, q, r.m);
        fmpq_div(lead, lead, q);
        i++;
    }
    fmpq_set(f->constant, lead);
    fmpq_clear(lead);
    fmpq_clear(q);
}

}  // namespace

int pf_sub_exact(token *p, int *np, int start, int count, int L) {
    std::vector<long> vars;
    if (!poly_collect_vars(p + start, count, &vars) || vars.empty()) return POLY_KERNEL_DECLINED;
    poly_ring ring(vars);
    kpoly a(ring);
    const int entry = poly_from_tokens(p + start, count, &a);
    if (entry == POLY_DECLINED) return POLY_KERNEL_DECLINED;
    // The simplifier asks again about the same sums in its later steps.
    const uint64_t key = fingerprint(a);
    for (const factoring &known : recent_factorings)
        if (known.holds(key, a))
            return known.split &&
                   put_product(p, np, start, count, L, known.product.data(), (int)known.product.size());
    kpoly entered(ring);
    fmpq_mpoly_set(entered.p(), a.p(), ring.ctx());
    poly_linear_split split;
    if (entry == POLY_ROUNDED && !poly_recover_rounded(&a, &split)) return POLY_KERNEL_DECLINED;
    if (a.is_constant()) return 0;
    if (a.length() > POLY_FACTOR_MAX_TERMS) return POLY_KERNEL_DECLINED;
    long degree_sum = 0;
    for (int k = 0; k < ring.size(); k++) {
        if (a.degree(k) > POLY_FACTOR_MAX_DEGREE) return POLY_KERNEL_DECLINED;
        degree_sum += a.degree(k);
    }
    if (ring.size() > 1 && (degree_sum > POLY_FACTOR_MAX_DEGREE_SUM || a.length() > POLY_FACTOR_MAX_TERMS_MULTI))
        return POLY_KERNEL_DECLINED;
    // The main variable: the one of highest degree, which orders the signs.
    int main = 0;
    for (int k = 1; k < ring.size(); k++)
        if (a.degree(k) > a.degree(main)) main = k;
    const fmpq_mpoly_ctx_struct *ctx = ring.ctx();
    fmpq_mpoly_factor_t f;
    fmpq_mpoly_factor_init(f, ctx);
    int result = 0;
    // A recovered expansion whose factors are all linear is factored by its
    // recovery already.
    const bool from_split = rounded_split_direct && split.complete && ring.size() == 1;
    if (from_split) {
        factor_from_split(f, a, split);
        rounded_split_used++;
    }
    const int outcome = from_split ? POLY_FACTOR_DONE : poly_factor_bounded(f, a);
    if (outcome == POLY_FACTOR_DECLINED) {
        fmpq_mpoly_factor_clear(f, ctx);
        return POLY_KERNEL_DECLINED;
    }
    if (from_split || (outcome == POLY_FACTOR_DONE && fmpq_mpoly_factor_make_integral(f, ctx))) {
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
        // Room for the product: each factor, a power and a times, the content.
        long bound = 2;
        for (slong i = 0; i < f->num; i++) {
            fmpq_mpoly_set(base.p(), f->poly + i, ctx);
            bound += poly_token_bound(base) + 3;
        }
        const int room = (int)std::min<long>(n_tokens, bound);
        std::vector<token> out((size_t)room);
        // Whether it splits depends on the polynomial and n_tokens alone,
        // not on the room left in this expression.
        factoring &slot = recent_factorings[next_factoring];
        if (pieces < 2 || !expansion_fits(f, ctx)) {
            slot.keep(key, entered, false, {});
            next_factoring = (next_factoring + 1) % (int)(sizeof recent_factorings / sizeof recent_factorings[0]);
        } else if (write_product(f, ring, out.data(), &n, room)) {
            out.resize((size_t)n);
            result = put_product(p, np, start, count, L, out.data(), n);
            slot.keep(key, entered, true, std::move(out));
            next_factoring = (next_factoring + 1) % (int)(sizeof recent_factorings / sizeof recent_factorings[0]);
        }
    }
    fmpq_mpoly_factor_clear(f, ctx);
    return result;
}
