// The exact polynomial kernel: conversions between the token form and
// FLINT's polynomials over Q, and the factoring and root entry points.
// See kernel.h.
#include "engine/poly/kernel.h"

#include <acb.h>
#include <arb_fmpz_poly.h>
#include <dlfcn.h>
#include <flint/fmpq_mpoly_factor.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <type_traits>

#include "engine/poly/factor_bound.h"
#include "engine/test_hooks.h"

// ---------------------------------------------------------------- rings and polynomials

poly_ring::poly_ring(const std::vector<long> &vars) : vars_(vars) {
    fmpq_mpoly_ctx_init(ctx_, std::max<slong>(1, (slong)vars_.size()), ORD_LEX);
}

poly_ring::~poly_ring() { fmpq_mpoly_ctx_clear(ctx_); }

int poly_ring::index(long v) const {
    auto it = std::find(vars_.begin(), vars_.end(), v);
    return it != vars_.end() ? (int)(it - vars_.begin()) : -1;
}

kpoly::kpoly(const poly_ring &r) : r_(r) { fmpq_mpoly_init(p_, r_.ctx()); }
kpoly::~kpoly() { fmpq_mpoly_clear(p_, r_.ctx()); }
long kpoly::length() const { return fmpq_mpoly_length(p_, ctx()); }
long kpoly::degree(int i) const {
    return i < 0 || i >= r_.size() ? 0 : std::max<slong>(0, fmpq_mpoly_degree_si(p_, i, ctx()));
}
bool kpoly::is_zero() const { return fmpq_mpoly_is_zero(p_, ctx()); }
bool kpoly::is_constant() const { return fmpq_mpoly_is_fmpq(p_, ctx()); }

// ---------------------------------------------------------------- variables and constants

bool poly_collect_vars(const token *p, int n, std::vector<long> *vars) {
    for (int i = 0; i < n; i += 2) {
        if (p[i].kind != K_VARIABLE) continue;
        const long v = p[i].value.variable;
        const int base = var_base(v);
        if (base == VC_NULL || base == VC_I || base == VC_SIGN) return false;
        if (std::find(vars->begin(), vars->end(), v) == vars->end()) {
            if ((int)vars->size() >= POLY_KERNEL_MAX_VARS) return false;
            vars->push_back(v);
        }
    }
    return true;
}

int poly_constant_to_fmpq(double d, fmpq_t out) {
    if (!std::isfinite(d)) return POLY_DECLINED;
    if (d == std::floor(d)) {
        fmpz_set_d(fmpq_numref(out), d);
        fmpz_one(fmpq_denref(out));
        return std::fabs(d) <= 9007199254740992.0 ? POLY_EXACT : POLY_ROUNDED;
    }
    // The convergents of d's continued fraction, until one is within
    // epsilon of d or its denominator is too large.
    const double x = std::fabs(d);
    double h1 = 1, h0 = 0, k1 = 0, k0 = 1, r = x;
    for (int step = 0; step < 64; step++) {
        const double a = std::floor(r);
        const double h = a * h1 + h0, k = a * k1 + k0;
        if (k > (double)POLY_KERNEL_MAX_DENOMINATOR || h > 9007199254740992.0) break;
        if (std::fabs(h / k - x) <= epsilon * x) {
            fmpz_set_d(fmpq_numref(out), d < 0 ? -h : h);
            fmpz_set_d(fmpq_denref(out), k);
            fmpq_canonicalise(out);
            return POLY_EXACT;
        }
        h0 = h1, h1 = h, k0 = k1, k1 = k;
        if (r == a) break;
        r = 1.0 / (r - a);
    }
    return POLY_DECLINED;
}

void poly_double_to_fmpq(double d, fmpq_t out) {
    int ex;
    const double frac = std::frexp(d, &ex);
    fmpz_set_d(fmpq_numref(out), std::ldexp(frac, 53));  // exact: 53 bits
    fmpz_one(fmpq_denref(out));
    if (ex >= 53)
        fmpq_mul_2exp(out, out, (flint_bitcnt_t)(ex - 53));
    else
        fmpq_div_2exp(out, out, (flint_bitcnt_t)(53 - ex));
}

// ---------------------------------------------------------------- tokens to the kernel

int poly_direct_monomials = 1;

namespace {

// Converts runs of one expression into polynomials of one ring.
class reader {
  public:
    reader(const token *p, const poly_ring &r) : p_(p), r_(r) {}
    int status = POLY_EXACT;

    // p_[s, e) into out; false when declined.
    bool run(int s, int e, kpoly *out, int depth) {
        if (depth > 400) return false;
        if (e - s == 1) return operand(p_[s], out);
        int level = p_[s + 1].level;
        for (int i = s + 1; i < e; i += 2) level = std::min(level, p_[i].level);
        bool sum = false, product = false;
        int powers = 0;
        for (int i = s + 1; i < e; i += 2) {
            if (p_[i].level != level) continue;
            switch (p_[i].value.op) {
            case OP_PLUS:
            case OP_MINUS: sum = true; break;
            case OP_TIMES:
            case OP_DIVIDE: product = true; break;
            case OP_POWER: powers++; break;
            default: return false;
            }
        }
        if (sum) return sum_run(s, e, level, out, depth);
        if (product) return product_run(s, e, level, out, depth);
        if (powers == 1) return power_run(s, e, level, out, depth);
        return false;
    }

  private:
    const token *p_;
    const poly_ring &r_;

    bool operand(const token &t, kpoly *out) {
        if (t.kind == K_CONSTANT) {
            fmpq_t c;
            fmpq_init(c);
            const int got = poly_constant_to_fmpq(t.value.constant, c);
            if (got == POLY_ROUNDED) status = POLY_ROUNDED;
            if (got != POLY_DECLINED) fmpq_mpoly_set_fmpq(out->p(), c, out->ctx());
            fmpq_clear(c);
            return got != POLY_DECLINED;
        }
        if (t.kind != K_VARIABLE) return false;
        const int k = r_.index(t.value.variable);
        if (k < 0) return false;
        fmpq_mpoly_gen(out->p(), k, out->ctx());
        return true;
    }

    // The end of the piece that begins at s: the next operator of this level.
    int piece_end(int s, int e, int level) const {
        int i = s + 1;
        while (i < e && p_[i].level != level) i += 2;
        return i;
    }

    bool within_bounds(const kpoly &a) const {
        if (a.length() > POLY_KERNEL_MAX_TERMS) return false;
        for (int k = 0; k < r_.size(); k++)
            if (a.degree(k) > POLY_KERNEL_MAX_DEGREE) return false;
        return true;
    }

    // Below this depth a monomial read directly is one that run() would
    // reach within its own depth bound.
    static constexpr int DIRECT_MAX_DEPTH = 390;

    // One factor of a monomial read directly: a constant (multiplied into
    // c), a variable of the ring, or such a variable to a whole constant
    // power up to POLY_KERNEL_MAX_DEGREE.  False for anything else, and for
    // a zero or declined constant, without a change to status.
    bool direct_factor(int s, int e, fmpq_t c, ulong *exps, bool *rounded) const {
        if (e - s == 1) {
            const token &t = p_[s];
            if (t.kind == K_CONSTANT) {
                if (t.value.constant == 0.0) return false;
                fmpq_t k;
                fmpq_init(k);
                const int got = poly_constant_to_fmpq(t.value.constant, k);
                if (got == POLY_ROUNDED) *rounded = true;
                if (got != POLY_DECLINED) fmpq_mul(c, c, k);
                fmpq_clear(k);
                return got != POLY_DECLINED;
            }
            if (t.kind != K_VARIABLE) return false;
            const int k = r_.index(t.value.variable);
            if (k < 0) return false;
            exps[k]++;
            return true;
        }
        if (e - s != 3 || p_[s + 1].kind != K_OPERATOR || p_[s + 1].value.op != OP_POWER) return false;
        const token &b = p_[s], &x = p_[s + 2];
        if (b.kind != K_VARIABLE || x.kind != K_CONSTANT) return false;
        const double d = x.value.constant;
        if (!(d >= 0 && d <= (double)POLY_KERNEL_MAX_DEGREE && d == std::floor(d))) return false;
        const int k = r_.index(b.value.variable);
        if (k < 0) return false;
        exps[k] += (ulong)d;
        return true;
    }

    // The term p_[s, e) when it is a product (by * alone) of direct factors,
    // or one such factor: its coefficient into c and its exponents into
    // exps, as run() would make it.  False (status unchanged) for any other
    // term, and for one whose degrees pass the bound, so that run() then
    // declines it as before.
    bool direct_monomial(int s, int e, fmpq_t c, ulong *exps) {
        const int nv = r_.size();
        for (int k = 0; k < nv; k++) exps[k] = 0;
        fmpq_one(c);
        bool rounded = false;
        const bool power = e - s == 3 && p_[s + 1].kind == K_OPERATOR && p_[s + 1].value.op == OP_POWER;
        if (e - s == 1 || power) {
            if (!direct_factor(s, e, c, exps, &rounded)) return false;
        } else {
            int level = p_[s + 1].level;
            for (int i = s + 1; i < e; i += 2) level = std::min(level, p_[i].level);
            for (int i = s; i < e;) {
                const int fe = piece_end(i, e, level);
                if (fe < e && (p_[fe].kind != K_OPERATOR || p_[fe].value.op != OP_TIMES)) return false;
                if (!direct_factor(i, fe, c, exps, &rounded)) return false;
                i = fe + 1;
            }
        }
        for (int k = 0; k < nv; k++)
            if (exps[k] > (ulong)POLY_KERNEL_MAX_DEGREE) return false;
        if (rounded) status = POLY_ROUNDED;
        return true;
    }

    // A sum of many terms: each monomial term is appended and all are sorted
    // and combined once at the end, instead of adding each to the sum so far
    // (which costs the square of the terms).  The other terms are added as
    // they come.  The sum so far has at most as many terms as the monomials
    // so far and the other terms' sum together; while those stay within
    // POLY_KERNEL_MAX_TERMS the result is the one of adding term by term
    // (the sum of exact polynomials does not depend on the order), and when
    // they do not, the sum is added term by term after all.
    bool long_sum_run(int s, int e, int level, int pieces, kpoly *out, int depth) {
        kpoly monomials(r_), others(r_), t(r_);
        std::vector<ulong> exps((size_t)std::max(1, r_.size()));
        fmpq_t c;
        fmpq_init(c);
        int op = OP_PLUS;
        bool ok = true, within = true;
        for (int i = s; i < e && ok && within;) {
            const int pe = piece_end(i, e, level);
            if (poly_direct_monomials && depth < DIRECT_MAX_DEPTH && direct_monomial(i, pe, c, exps.data())) {
                if (op == OP_MINUS) fmpq_neg(c, c);
                fmpq_mpoly_push_term_fmpq_ui(monomials.p(), c, exps.data(), out->ctx());
                if (pe < e) op = p_[pe].value.op;
                i = pe + 1;
                continue;
            }
            ok = run(i, pe, &t, depth + 1);
            if (!ok) break;
            if (t.length() == 1) {
                fmpq_mpoly_get_term_coeff_fmpq(c, t.p(), 0, t.ctx());
                fmpq_mpoly_get_term_exp_ui(exps.data(), t.p(), 0, t.ctx());
                if (op == OP_MINUS) fmpq_neg(c, c);
                fmpq_mpoly_push_term_fmpq_ui(monomials.p(), c, exps.data(), out->ctx());
            } else if (op == OP_PLUS) {
                fmpq_mpoly_add(others.p(), others.p(), t.p(), out->ctx());
            } else {
                fmpq_mpoly_sub(others.p(), others.p(), t.p(), out->ctx());
            }
            within = (long)pieces + others.length() <= POLY_KERNEL_MAX_TERMS;
            if (pe < e) op = p_[pe].value.op;
            i = pe + 1;
        }
        fmpq_clear(c);
        if (!ok) return false;
        if (!within) return sum_run_by_terms(s, e, level, out, depth);
        fmpq_mpoly_sort_terms(monomials.p(), out->ctx());
        fmpq_mpoly_combine_like_terms(monomials.p(), out->ctx());
        fmpq_mpoly_add(out->p(), monomials.p(), others.p(), out->ctx());
        return out->length() <= POLY_KERNEL_MAX_TERMS;
    }

    bool sum_run(int s, int e, int level, kpoly *out, int depth) {
        int pieces = 1;
        for (int i = s + 1; i < e; i += 2) pieces += p_[i].level == level;
        if (pieces >= 8 && pieces <= POLY_KERNEL_MAX_TERMS) return long_sum_run(s, e, level, pieces, out, depth);
        return sum_run_by_terms(s, e, level, out, depth);
    }

    bool sum_run_by_terms(int s, int e, int level, kpoly *out, int depth) {
        fmpq_mpoly_zero(out->p(), out->ctx());
        kpoly t(r_);
        int op = OP_PLUS;
        for (int i = s; i < e;) {
            const int pe = piece_end(i, e, level);
            if (!run(i, pe, &t, depth + 1)) return false;
            if (op == OP_PLUS) fmpq_mpoly_add(out->p(), out->p(), t.p(), out->ctx());
            else fmpq_mpoly_sub(out->p(), out->p(), t.p(), out->ctx());
            if (out->length() > POLY_KERNEL_MAX_TERMS) return false;
            if (pe < e) op = p_[pe].value.op;
            i = pe + 1;
        }
        return true;
    }

    bool product_run(int s, int e, int level, kpoly *out, int depth) {
        fmpq_mpoly_one(out->p(), out->ctx());
        kpoly t(r_);
        int op = OP_TIMES;
        for (int i = s; i < e;) {
            const int pe = piece_end(i, e, level);
            if (!run(i, pe, &t, depth + 1)) return false;
            if (op == OP_DIVIDE) {
                // Only a division by a non-zero constant stays a polynomial.
                if (!t.is_constant() || t.is_zero()) return false;
                fmpq_t c;
                fmpq_init(c);
                fmpq_mpoly_get_fmpq(c, t.p(), t.ctx());
                fmpq_mpoly_scalar_div_fmpq(out->p(), out->p(), c, out->ctx());
                fmpq_clear(c);
            } else {
                if ((double)out->length() * (double)t.length() > POLY_KERNEL_MAX_WORK) return false;
                for (int k = 0; k < r_.size(); k++)
                    if (out->degree(k) + t.degree(k) > POLY_KERNEL_MAX_DEGREE) return false;
                fmpq_mpoly_mul(out->p(), out->p(), t.p(), out->ctx());
                if (!within_bounds(*out)) return false;
            }
            if (pe < e) op = p_[pe].value.op;
            i = pe + 1;
        }
        return true;
    }

    bool power_run(int s, int e, int level, kpoly *out, int depth) {
        const int op = piece_end(s, e, level);
        kpoly ex(r_);
        if (!run(op + 1, e, &ex, depth + 1) || !ex.is_constant()) return false;
        fmpq_t c;
        fmpq_init(c);
        fmpq_mpoly_get_fmpq(c, ex.p(), ex.ctx());
        const bool whole = fmpz_is_one(fmpq_denref(c)) && fmpz_sgn(fmpq_numref(c)) >= 0 &&
                           fmpz_cmp_si(fmpq_numref(c), POLY_KERNEL_MAX_DEGREE) <= 0;
        const long k = whole ? fmpz_get_si(fmpq_numref(c)) : -1;
        fmpq_clear(c);
        if (k < 0 || !run(s, op, out, depth + 1)) return false;
        // A bound on the terms of the power: the dense box of its degrees.
        double box = 1;
        for (int i = 0; i < r_.size(); i++) {
            const double d = (double)out->degree(i) * (double)k;
            if (d > POLY_KERNEL_MAX_DEGREE) return false;
            box *= d + 1;
        }
        if (out->length() > 1 && box > POLY_KERNEL_MAX_TERMS) return false;
        return fmpq_mpoly_pow_ui(out->p(), out->p(), (ulong)k, out->ctx()) && within_bounds(*out);
    }
};

}  // namespace

namespace {

// The last few sides converted: a command converts the same operands again
// and again (the division, then the GCD, each checking what enters).  Each
// is kept with its tokens, its ring's variables and the epsilon that read
// its constants, and is given back only for the same three.
struct conversion {
    std::vector<token> tokens;
    double read_epsilon = 0;
    std::unique_ptr<poly_ring> ring;
    std::unique_ptr<kpoly> poly;  // of ring, destroyed before it
    int entry = POLY_DECLINED;

    bool holds(const token *p, int n, const poly_ring &r) const {
        if (!poly || (int)tokens.size() != n || read_epsilon != epsilon || ring->size() != r.size()) return false;
        for (int v = 0; v < r.size(); v++)
            if (ring->var(v) != r.var(v)) return false;
        for (int i = 0; i < n; i++) {
            const token &a = tokens[(size_t)i], &b = p[i];
            if (a.kind != b.kind || a.level != b.level) return false;
            if (a.kind == K_CONSTANT ? memcmp(&a.value.constant, &b.value.constant, sizeof(double)) != 0
                                     : a.value.variable != b.value.variable)
                return false;
        }
        return true;
    }
};

// Sides shorter than this convert faster than they compare.
constexpr int CONVERSION_KEPT_MIN_TOKENS = 64;
constexpr int CONVERSION_KEPT_MAX_TOKENS = 50000;

conversion recent_conversions[4];
int next_conversion;

}  // namespace

int poly_from_tokens(const token *p, int n, kpoly *out) {
    if (n < 1 || n % 2 == 0) return POLY_DECLINED;
    const bool keep = n >= CONVERSION_KEPT_MIN_TOKENS && n <= CONVERSION_KEPT_MAX_TOKENS;
    if (keep)
        for (const conversion &c : recent_conversions)
            if (c.holds(p, n, out->ring())) {
                fmpq_mpoly_set(out->p(), c.poly->p(), out->ctx());
                return c.entry;
            }
    reader r(p, out->ring());
    const int entry = r.run(0, n, out, 0) ? r.status : POLY_DECLINED;
    if (keep) {
        conversion &c = recent_conversions[next_conversion];
        next_conversion = (next_conversion + 1) % (int)(sizeof recent_conversions / sizeof recent_conversions[0]);
        std::vector<long> vars;
        for (int v = 0; v < out->ring().size(); v++) vars.push_back(out->ring().var(v));
        c.poly.reset();
        c.ring = std::make_unique<poly_ring>(vars);
        c.poly = std::make_unique<kpoly>(*c.ring);
        if (entry != POLY_DECLINED) fmpq_mpoly_set(c.poly->p(), out->p(), out->ctx());
        c.tokens.assign(p, p + n);
        c.read_epsilon = epsilon;
        c.entry = entry;
    }
    return entry;
}

// ---------------------------------------------------------------- the kernel to tokens

long poly_token_bound(const kpoly &a) {
    // A term: its operator, its constant and a variable, power operator and
    // exponent with a times for each variable.
    return std::max<long>(1, a.length()) * (2 + 4L * a.ring().size());
}

namespace {

// |coefficient| of term t of a as a double (rounded as fmpq_get_d rounds),
// and its sign.  A coefficient that is a product of the polynomial's
// integer content and an integer below 2^53 is converted directly, without
// forming the rational.
double term_magnitude(const kpoly &a, slong t, fmpq_t scratch_c, bool *negative) {
    const fmpq_mpoly_struct *q = a.p();
    const fmpz *num = fmpq_numref(q->content), *den = fmpq_denref(q->content);
    const fmpz z = q->zpoly->coeffs[t];
    if (fmpz_is_one(den) && !COEFF_IS_MPZ(*num) && !COEFF_IS_MPZ(z)) {
        const __int128 product = (__int128)*num * (__int128)z;
        const __int128 limit = (__int128)1 << 53;
        if (product <= limit && product >= -limit) {
            *negative = product < 0;
            return (double)(product < 0 ? -product : product);
        }
    }
    fmpq_mpoly_get_term_coeff_fmpq(scratch_c, q, t, a.ctx());
    *negative = fmpq_sgn(scratch_c) < 0;
    fmpq_abs(scratch_c, scratch_c);
    return fmpq_get_d(scratch_c);
}

}  // namespace

bool poly_to_tokens(const kpoly &a, token *out, int *n, int cap) {
    const slong len = a.length();
    const int nv = a.ring().size();
    int at = 0;
    auto put = [&](token t) {
        if (at >= cap) return false;
        out[at++] = t;
        return true;
    };
    if (len == 0) {
        if (!put(make_constant(0.0, 1))) return false;
        *n = at;
        return true;
    }
    std::vector<ulong> exps((size_t)std::max(1, nv));
    fmpq_t c;
    fmpq_init(c);
    bool ok = true;
    // Terms at level 2 inside the sum at level 1, powers at level 3;
    // organize takes out the levels a single term or factor does not need.
    for (slong t = 0; t < len && ok; t++) {
        bool negative;
        const double value = term_magnitude(a, t, c, &negative);
        fmpq_mpoly_get_term_exp_ui(exps.data(), a.p(), t, a.ctx());
        if (!std::isfinite(value) || value == 0.0) {
            ok = false;
            break;
        }
        if (t > 0) ok = put(make_operator(negative ? OP_MINUS : OP_PLUS, 1));
        bool any = false;
        const bool first_negative = t == 0 && negative;
        bool has_var = false;
        for (int k = 0; k < nv; k++) has_var |= exps[k] != 0;
        if (value != 1.0 || !has_var || first_negative) {
            ok = ok && put(make_constant(first_negative ? -value : value, 2));
            any = true;
        }
        for (int k = 0; k < nv && ok; k++) {
            if (exps[k] == 0) continue;
            if (any) ok = put(make_operator(OP_TIMES, 2));
            any = true;
            if (exps[k] == 1) {
                ok = ok && put(make_variable(a.ring().var(k), 2));
            } else {
                ok = ok && put(make_variable(a.ring().var(k), 3)) && put(make_operator(OP_POWER, 3)) &&
                     put(make_constant((double)exps[k], 3));
            }
        }
    }
    fmpq_clear(c);
    if (!ok) return false;
    *n = at;
    organize(out, n);
    return true;
}

// ---------------------------------------------------------------- factoring one variable

poly_irreducible::poly_irreducible() : multiplicity(0) { fmpz_poly_init(coeffs); }
poly_irreducible::~poly_irreducible() { fmpz_poly_clear(coeffs); }
poly_irreducible::poly_irreducible(poly_irreducible &&o) noexcept
    : tokens(std::move(o.tokens)), multiplicity(o.multiplicity) {
    fmpz_poly_init(coeffs);
    fmpz_poly_swap(coeffs, o.coeffs);
}

bool poly_factor_univariate(const token *p, int n, long *vp, poly_factorization *out) {
    std::vector<long> vars;
    if (!poly_collect_vars(p, n, &vars) || vars.size() != 1) return false;
    if (*vp != 0 && vars[0] != *vp) return false;
    poly_ring ring(vars);
    kpoly a(ring);
    const int entry = poly_from_tokens(p, n, &a);
    if (entry == POLY_DECLINED || (entry == POLY_ROUNDED && !poly_recover_rounded(&a)) || a.is_constant())
        return false;
    if (a.degree(0) > POLY_FACTOR_MAX_DEGREE) return false;
    *vp = vars[0];
    fmpq_mpoly_factor_t f;
    fmpq_mpoly_factor_init(f, ring.ctx());
    bool ok = poly_factor_bounded(f, a) == POLY_FACTOR_DONE && fmpq_mpoly_factor_make_integral(f, ring.ctx());
    out->factors.clear();
    if (ok) {
        fmpq_t lc;
        fmpq_init(lc);
        fmpq_set(lc, f->constant);
        for (slong i = 0; i < f->num && ok; i++) {
            poly_irreducible item;
            item.multiplicity = (int)fmpz_get_si(f->exp + i);
            kpoly base(ring);
            fmpq_mpoly_set(base.p(), f->poly + i, ring.ctx());
            // A positive leading coefficient; the sign goes to the content.
            fmpq_t c;
            fmpq_init(c);
            fmpq_mpoly_get_term_coeff_fmpq(c, base.p(), 0, ring.ctx());
            if (fmpq_sgn(c) < 0) {
                fmpq_mpoly_neg(base.p(), base.p(), ring.ctx());
                if (item.multiplicity % 2) fmpq_neg(lc, lc);
            }
            fmpq_clear(c);
            fmpq_poly_t q;
            fmpq_poly_init(q);
            fmpq_mpoly_get_fmpq_poly(q, base.p(), 0, ring.ctx());
            fmpq_poly_get_numerator(item.coeffs, q);
            fmpq_poly_clear(q);
            const int cap = (int)std::min<long>(n_tokens, poly_token_bound(base));
            item.tokens.resize((size_t)cap);
            int nt = 0;
            ok = poly_to_tokens(base, item.tokens.data(), &nt, cap);
            item.tokens.resize((size_t)nt);
            out->factors.push_back(std::move(item));
        }
        out->content = fmpq_get_d(lc);
        fmpq_clear(lc);
    }
    fmpq_mpoly_factor_clear(f, ring.ctx());
    return ok;
}

namespace {

// Arb is opened when certified roots are first sought, not linked: binding
// its thousands of symbols at every start of the program would cost more
// than most sessions spend on their work.  The five routines the root
// search calls are looked up once.
struct arb_routines {
    decltype(&_acb_vec_init) vec_init;
    decltype(&_acb_vec_clear) vec_clear;
    decltype(&arb_fmpz_poly_complex_roots) complex_roots;
    decltype(&arf_get_d) arf_to_double;
    decltype(&mag_get_d) mag_to_double;
};

arb_routines arb_entry;
int arb_state;  // 0: not yet opened, 1: ready, -1: not available

// The routines of Arb, or null when the library cannot be opened.
const arb_routines *arb_library() {
    if (arb_state == 0) {
        arb_state = -1;
        void *lib = dlopen(VX_ARB_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (lib != nullptr) {
            auto find = [lib](auto *fn, const char *name) {
                *fn = reinterpret_cast<std::remove_reference_t<decltype(*fn)>>(dlsym(lib, name));
                return *fn != nullptr;
            };
            if (find(&arb_entry.vec_init, "_acb_vec_init") && find(&arb_entry.vec_clear, "_acb_vec_clear") &&
                find(&arb_entry.complex_roots, "arb_fmpz_poly_complex_roots") &&
                find(&arb_entry.arf_to_double, "arf_get_d") && find(&arb_entry.mag_to_double, "mag_get_d"))
                arb_state = 1;
        }
    }
    return arb_state == 1 ? &arb_entry : nullptr;
}

}  // namespace

bool poly_complex_roots(const fmpz_poly_t f, std::vector<poly_root> *roots) {
    const slong d = fmpz_poly_degree(f);
    if (d < 1 || d > POLY_ROOTS_MAX_DEGREE) return false;
    const arb_routines *arb = arb_library();
    if (arb == nullptr) return false;
    fmpz_poly_t g, df;
    fmpz_poly_init(g);
    fmpz_poly_init(df);
    fmpz_poly_derivative(df, f);
    fmpz_poly_gcd(g, f, df);
    const bool squarefree = fmpz_poly_degree(g) == 0;
    fmpz_poly_clear(g);
    fmpz_poly_clear(df);
    if (!squarefree) return false;
    acb_ptr r = arb->vec_init(d);
    arb->complex_roots(r, f, 0, 60);
    roots->clear();
    for (slong i = 0; i < d; i++) {
        poly_root x;
        x.re = arb->arf_to_double(arb_midref(acb_realref(r + i)), ARF_RND_NEAR);
        x.im = arb->arf_to_double(arb_midref(acb_imagref(r + i)), ARF_RND_NEAR);
        x.re_rad = arb->mag_to_double(arb_radref(acb_realref(r + i)));
        x.im_rad = arb->mag_to_double(arb_radref(acb_imagref(r + i)));
        roots->push_back(x);
    }
    arb->vec_clear(r, d);
    return true;
}
