// Factoring with its cost bounded.  See factor_bound.h.
#include "engine/poly/factor_bound.h"

#include <flint/fmpq_poly.h>

namespace {

// Appends base^e to *f.
void append_factor(fmpq_mpoly_factor_t f, const fmpq_mpoly_struct *base, ulong e,
                   const fmpq_mpoly_ctx_struct *ctx) {
    fmpq_mpoly_factor_fit_length(f, f->num + 1, ctx);
    fmpq_mpoly_set(f->poly + f->num, base, ctx);
    fmpz_set_ui(f->exp + f->num, e);
    f->num++;
}

// For a univariate a of at least two terms: the lowest exponent n, the
// degree d above it, and the largest k such that a is x^n times a
// polynomial in x^k.  False for any other a.
bool deflation(const kpoly &a, ulong *n, ulong *d, ulong *k) {
    const slong len = a.length();
    if (a.ring().size() != 1 || len < 2) return false;
    const fmpq_mpoly_ctx_struct *ctx = a.ctx();
    // Terms are kept in descending order of their exponents.
    const ulong top = fmpq_mpoly_get_term_var_exp_ui(a.p(), 0, 0, ctx);
    *n = fmpq_mpoly_get_term_var_exp_ui(a.p(), len - 1, 0, ctx);
    *d = top - *n;
    *k = 0;
    for (slong t = 0; t < len - 1; t++) *k = n_gcd(*k, fmpq_mpoly_get_term_var_exp_ui(a.p(), t, 0, ctx) - *n);
    return *d > 0;
}

}  // namespace

bool poly_factor_cyclotomic_binomial(fmpq_mpoly_factor_t f, const kpoly &a) {
    if (a.ring().size() != 1 || a.length() != 2) return false;
    const fmpq_mpoly_ctx_struct *ctx = a.ctx();
    fmpq_t high, low;
    fmpq_init(high);
    fmpq_init(low);
    fmpq_mpoly_get_term_coeff_fmpq(high, a.p(), 0, ctx);
    fmpq_mpoly_get_term_coeff_fmpq(low, a.p(), 1, ctx);
    const ulong m = fmpq_mpoly_get_term_var_exp_ui(a.p(), 0, 0, ctx);
    const ulong n = fmpq_mpoly_get_term_var_exp_ui(a.p(), 1, 0, ctx);
    // plus: x^d + 1 (equal coefficients), else x^d - 1 (opposite ones).
    const bool plus = fmpq_equal(high, low);
    fmpq_neg(low, low);
    const bool ok = m > n && (plus || fmpq_equal(high, low));
    if (ok) {
        const ulong d = m - n;
        f->num = 0;
        fmpq_set(f->constant, high);
        fmpq_mpoly_t base;
        fmpq_mpoly_init(base, ctx);
        if (n > 0) {
            fmpq_mpoly_gen(base, 0, ctx);
            append_factor(f, base, n, ctx);
        }
        // x^d - 1 is the product of Phi_k over the divisors k of d; x^d + 1
        // = (x^2d - 1)/(x^d - 1) that over the divisors of 2d not dividing d.
        const ulong top = plus ? 2 * d : d;
        fmpz_poly_t phi;
        fmpz_poly_init(phi);
        fmpq_poly_t q;
        fmpq_poly_init(q);
        for (ulong k = 1; k <= top; k++) {
            if (top % k != 0 || (plus && d % k == 0)) continue;
            fmpz_poly_cyclotomic(phi, k);
            fmpq_poly_set_fmpz_poly(q, phi);
            fmpq_mpoly_set_fmpq_poly(base, q, 0, ctx);
            append_factor(f, base, 1, ctx);
        }
        fmpq_poly_clear(q);
        fmpz_poly_clear(phi);
        fmpq_mpoly_clear(base, ctx);
    }
    fmpq_clear(high);
    fmpq_clear(low);
    return ok;
}

int poly_factor_bounded(fmpq_mpoly_factor_t f, const kpoly &a) {
    ulong n, d, k;
    if (deflation(a, &n, &d, &k) && k > 1 && d > (ulong)POLY_DEFLATED_MAX_DEGREE)
        return poly_factor_cyclotomic_binomial(f, a) ? POLY_FACTOR_DONE : POLY_FACTOR_DECLINED;
    return fmpq_mpoly_factor(f, a.p(), a.ctx()) ? POLY_FACTOR_DONE : POLY_FACTOR_FAILED;
}
