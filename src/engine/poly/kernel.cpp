// The exact polynomial kernel: conversions between the token form and
// FLINT's polynomials over Q, and the factoring and root entry points.
// See kernel.h.
#include "engine/poly/kernel.h"

#include <acb.h>
#include <arb_fmpz_poly.h>
#include <flint/fmpq_mpoly_factor.h>

#include <algorithm>
#include <cmath>

#include "engine/poly/factor_bound.h"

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

    bool sum_run(int s, int e, int level, kpoly *out, int depth) {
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

int poly_from_tokens(const token *p, int n, kpoly *out) {
    if (n < 1 || n % 2 == 0) return POLY_DECLINED;
    reader r(p, out->ring());
    if (!r.run(0, n, out, 0)) return POLY_DECLINED;
    return r.status;
}

// ---------------------------------------------------------------- the kernel to tokens

long poly_token_bound(const kpoly &a) {
    // A term: its operator, its constant and a variable, power operator and
    // exponent with a times for each variable.
    return std::max<long>(1, a.length()) * (2 + 4L * a.ring().size());
}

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
        fmpq_mpoly_get_term_coeff_fmpq(c, a.p(), t, a.ctx());
        fmpq_mpoly_get_term_exp_ui(exps.data(), a.p(), t, a.ctx());
        const bool negative = fmpq_sgn(c) < 0;
        fmpq_abs(c, c);
        const double value = fmpq_get_d(c);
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

bool poly_complex_roots(const fmpz_poly_t f, std::vector<poly_root> *roots) {
    const slong d = fmpz_poly_degree(f);
    if (d < 1 || d > POLY_ROOTS_MAX_DEGREE) return false;
    fmpz_poly_t g, df;
    fmpz_poly_init(g);
    fmpz_poly_init(df);
    fmpz_poly_derivative(df, f);
    fmpz_poly_gcd(g, f, df);
    const bool squarefree = fmpz_poly_degree(g) == 0;
    fmpz_poly_clear(g);
    fmpz_poly_clear(df);
    if (!squarefree) return false;
    acb_ptr r = _acb_vec_init(d);
    arb_fmpz_poly_complex_roots(r, f, 0, 60);
    roots->clear();
    for (slong i = 0; i < d; i++) {
        poly_root x;
        x.re = arf_get_d(arb_midref(acb_realref(r + i)), ARF_RND_NEAR);
        x.im = arf_get_d(arb_midref(acb_imagref(r + i)), ARF_RND_NEAR);
        x.re_rad = mag_get_d(arb_radref(acb_realref(r + i)));
        x.im_rad = mag_get_d(arb_radref(acb_imagref(r + i)));
        roots->push_back(x);
    }
    _acb_vec_clear(r, d);
    return true;
}
