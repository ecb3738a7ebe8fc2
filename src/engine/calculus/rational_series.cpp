// Rational functions and their series by division (see rational_series.h).
#include "engine/calculus/rational_series.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include <flint/fmpq.h>
#include <flint/fmpq_poly.h>
#include <flint/fmpz_poly_factor.h>

#include "core/parse.h"
#include "engine/poly/kernel.h"
#include "engine/test_hooks.h"

// Reads infix token arrays as quotients of two polynomials and works on them in two arithmetics:
// doubles for Taylor series and numeric roots, FLINT rationals for partial fractions. Both readers
// split a range at its operators of lowest level, recurse into the operands and fold them from
// left to right into an accumulator. On the double side a fraction that was read is then shifted
// to the expansion point, stripped of common powers of h, and divided out term by term. The exact
// side does its own reading, reduces the fraction and factors the denominator. Failure is reported
// by returning false, and the root and pole lists are then left empty.
int rational_taylor_flag = 1;

namespace {

// At least one coefficient stays, so the zero polynomial is {0}, the form is_zero tests for, and
// size() - 1 is the degree. Only exact zeros are dropped, not small ones.
void trim(rpoly &a) {
    while (a.size() > 1 && a.back() == 0.0) a.pop_back();
}

rpoly mul(const rpoly &a, const rpoly &b) {
    // Both operands need at least one coefficient. For example, {1, 1} times {1, -1} gives 2 + 2 -
    // 1 = 3 entries: {1, 0, -1}.
    rpoly r(a.size() + b.size() - 1, 0.0);
    for (size_t i = 0; i < a.size(); i++)
        for (size_t j = 0; j < b.size(); j++) r[i + j] += a[i] * b[j];
    trim(r);
    return r;
}

rpoly add(const rpoly &a, const rpoly &b, double sb) {
    rpoly r(std::max(a.size(), b.size()), 0.0);
    for (size_t i = 0; i < a.size(); i++) r[i] += a[i];
    for (size_t i = 0; i < b.size(); i++) r[i] += sb * b[i];
    // Leading terms can cancel: {1, 1} minus {0, 1} is {1, 0} and must become {1}, or the degree
    // checks would count too much.
    trim(r);
    return r;
}

bool is_zero(const rpoly &a) { return a.size() == 1 && a[0] == 0.0; }

// The larger of the two degrees counts, since a division or a negative power moves one side to the
// other.
int degree(const rational_fn &f) { return (int)std::max(f.num.size(), f.den.size()) - 1; }

bool combine(rational_fn &acc, int op, const rational_fn &x) {
    switch (op) {
    case OP_PLUS:
    case OP_MINUS:
        // Equal denominators are kept instead of multiplied: 1/v + 2/v stays 3/v and not 3v/v^2,
        // and a long sum of plain terms keeps the denominator {1}.
        if (acc.den == x.den) {
            acc.num = add(acc.num, x.num, op == OP_MINUS ? -1.0 : 1.0);
        } else {
            acc.num = add(mul(acc.num, x.den), mul(x.num, acc.den), op == OP_MINUS ? -1.0 : 1.0);
            acc.den = mul(acc.den, x.den);
        }
        break;
    case OP_TIMES:
        acc.num = mul(acc.num, x.num);
        acc.den = mul(acc.den, x.den);
        break;
    case OP_DIVIDE:
        // Dividing multiplies the denominator by x.num, so a zero here would make the denominator
        // the zero polynomial.
        if (is_zero(x.num)) return false;
        acc.num = mul(acc.num, x.den);
        acc.den = mul(acc.den, x.num);
        break;
    case OP_POWER: {
        // x must be a whole constant
        if (x.num.size() != 1 || x.den.size() != 1) return false;
        // The exponent is itself a fraction that was read, so v^(4/2) arrives as {4} over {2} and
        // counts as 2.
        double e = x.num[0] / x.den[0];
        if (std::trunc(e) != e || std::fabs(e) > RATIONAL_MAX_DEGREE) return false;
        int k = (int)std::fabs(e);
        // Tested before the loop, so an oversized product is not built: a base of degree 2 may be
        // raised to 200 but not to 201. With k = 0 the result stays 1/1 for each base, 0 included.
        if ((long)k * degree(acc) > RATIONAL_MAX_DEGREE) return false;
        rational_fn r{{1.0}, {1.0}};
        for (int i = 0; i < k; i++) {
            r.num = mul(r.num, acc.num);
            r.den = mul(r.den, acc.den);
        }
        if (e < 0) {
            // The inversion would put a zero numerator below the line, as in 0^-1.
            if (is_zero(r.num)) return false;
            std::swap(r.num, r.den);
        }
        acc = r;
        break;
    }
    default: return false;
    }
    return degree(acc) <= RATIONAL_MAX_DEGREE;
}

// Operands stand at a, a + 2, ... and operators between them, so b - a must be odd. In 1 + 2*v
// with + at level 1 and * at level 2, only the + splits this range, and 2*v is read by the
// recursive call.
bool read_range(const token *p, int a, int b, long v, rational_fn *out) {
    if (b - a == 1) {
        const token &t = p[a];
        double d;
        if (t.kind == K_CONSTANT) {
            if (!std::isfinite(t.value.constant)) return false;
            *out = {{t.value.constant}, {1.0}};
        } else if (t.kind == K_VARIABLE && t.value.variable == (int32_t)v) {
            *out = {{0.0, 1.0}, {1.0}};
        } else if (t.kind == K_VARIABLE && var_is_const(t.value.variable, &d)) {
            *out = {{d}, {1.0}};
        } else {
            return false;
        }
        trim(out->num);
        return true;
    }
    int low = p[a + 1].level;
    for (int i = a + 3; i < b; i += 2)
        if (p[i].level < low) low = p[i].level;
    int start = a, pending = 0;
    // i runs up to b itself: that last pass has no operator and only closes the final operand. The
    // tests i < b keep p[b] from being read.
    for (int i = a + 1; i <= b; i += 2) {
        if (i < b && p[i].level != low) continue;
        rational_fn x;
        if (!read_range(p, start, i, v, &x)) return false;
        if (pending == 0) {
            *out = x;
        } else if (!combine(*out, pending, x)) {
            return false;
        }
        if (i < b) {
            if (p[i].kind != K_OPERATOR) return false;
            pending = p[i].value.op;
        }
        start = i + 1;
    }
    return true;
}

// a(x + h) as coefficients in h (repeated synthetic division).
rpoly shift(const rpoly &a, double x) {
    // Pass k leaves c[k] final. For x^2 about 3, {0, 0, 1} becomes {9, 3, 1} after the first pass
    // and {9, 6, 1} after the second, that is 9 + 6h + h^2.
    rpoly c = a;
    int n = (int)c.size();
    for (int k = 0; k < n; k++)
        for (int j = n - 2; j >= k; j--) c[j] += x * c[j + 1];
    return c;
}

double max_abs(const rpoly &a) {
    double m = 0.0;
    for (double d : a) m = std::max(m, std::fabs(d));
    return m;
}

// The shifted numerator and denominator with their common factors h
// cancelled; a coefficient below 1e-12 of the largest one counts as 0
// (guarded by transcript mode_edges, Taylor series by division).
void cancelled(const rational_fn &f, double a, rpoly *num, rpoly *den) {
    *num = shift(f.num, a);
    *den = shift(f.den, a);
    // Each side is measured against its own largest coefficient, so a common scale on one of them
    // does not change what counts as zero.
    double sn = max_abs(*num), sd = max_abs(*den);
    // Counts the leading coefficients that are zero to rounding, but never the last one, so at
    // least one coefficient is left after the erasing below.
    auto low_zeros = [](const rpoly &c, double scale) {
        size_t k = 0;
        while (k + 1 < c.size() && std::fabs(c[k]) <= 1e-12 * scale) k++;
        return k;
    };
    // Only a power of h found in both may go. For x^5/(x^2 + x^3) at 0 the counts are 5 and 2, so
    // h^2 is removed and h^3/(1 + h) remains.
    size_t common = std::min(low_zeros(*num, sn), low_zeros(*den, sd));
    for (size_t k = 0; k < common; k++) {
        (*num)[k] = 0.0;
        (*den)[k] = 0.0;
    }
    num->erase(num->begin(), num->begin() + (long)common);
    den->erase(den->begin(), den->begin() + (long)common);
}

}  // namespace

bool rational_read(const token *p, int n, long v, rational_fn *out) {
    if (n < 1 || (n & 1) == 0) return false;
    // The last test is needed although zero divisors are refused on the way: in v/1e-200/1e-200
    // the product of the two divisors underflows to 0.
    return read_range(p, 0, n, v, out) && !is_zero(out->den);
}

bool rational_series(const rational_fn &f, double a, int order, std::vector<double> *c) {
    rpoly num, den;
    cancelled(f, a, &num, &den);
    // The common powers of h are gone, so a constant term that is still negligible means a pole at
    // a. *c is not touched in that case.
    if (std::fabs(den[0]) <= 1e-12 * max_abs(den)) return false;
    c->assign((size_t)order + 1, 0.0);
    for (int k = 0; k <= order; k++) {
        double s = k < (int)num.size() ? num[(size_t)k] : 0.0;
        // Comparing the coefficients of h^k in den * c = num gives den[0]*c_k = num[k] minus the
        // sum over j >= 1 of den[j]*c_(k-j), so each coefficient needs the earlier ones. For 1/(1
        // - h), c_0 = 1 and c_1 = (0 + 1*1)/1 = 1.
        for (int j = 1; j <= k && j < (int)den.size(); j++) s -= den[(size_t)j] * (*c)[(size_t)(k - j)];
        (*c)[(size_t)k] = s / den[0];
    }
    return true;
}

bool rational_is_polynomial(const rational_fn &f, double a, int *deg) {
    rpoly num, den;
    cancelled(f, a, &num, &den);
    double sd = max_abs(den);
    // Only a denominator that is constant to rounding passes. The answer depends on a, since only
    // factors h are cancelled: (x^2 - 1)/(x - 1) becomes 2 + h about 1 and gives true with degree
    // 1, but about 0 nothing cancels and the result is false.
    for (size_t k = 1; k < den.size(); k++)
        if (std::fabs(den[k]) > 1e-12 * sd) return false;
    *deg = (int)num.size() - 1;
    return true;
}

namespace {

using cplx = std::complex<double>;

// c as an integer polynomial with the same roots: each coefficient as the
// rational the kernel reads it as (*exact true when every one is such), or
// else each as the binary fraction it is.  False for a non-finite one.
bool integer_poly(const rpoly &c, fmpz_poly_t out, bool *exact) {
    fmpq_poly_t q;
    fmpq_poly_init(q);
    fmpq_t a;
    fmpq_init(a);
    bool ok = true;
    *exact = true;
    // This pass only settles which reading applies. One coefficient that is not exact switches all
    // of them to their binary fractions, so the two readings are not mixed in one polynomial.
    for (size_t i = 0; i < c.size() && ok; i++) {
        ok = std::isfinite(c[i]);
        if (ok && poly_constant_to_fmpq(c[i], a) != POLY_EXACT) *exact = false;
    }
    for (size_t i = 0; i < c.size() && ok; i++) {
        if (!*exact) poly_double_to_fmpq(c[i], a);
        else poly_constant_to_fmpq(c[i], a);
        fmpq_poly_set_coeff_fmpq(q, (slong)i, a);
    }
    // Dropping the common denominator multiplies by a constant and leaves the roots alone: 1/2 +
    // x/3 becomes 3 + 2x.
    if (ok) fmpq_poly_get_numerator(out, q);
    fmpq_clear(a);
    fmpq_poly_clear(q);
    return ok;
}

// The roots of the squarefree integer polynomial f, each with multiplicity
// m: a linear factor's rational root rounded once, the others the
// midpoints of Arb's boxes, with a part whose box holds 0 set to 0 and each
// lower root of a pair the conjugate of the upper one.
bool factor_roots(const fmpz_poly_t f, int m, std::vector<rpoly_root> *out) {
    if (fmpz_poly_degree(f) == 1) {
        fmpq_t q;
        fmpq_init(q);
        // The root of c0 + c1 x is -c0/c1. The two parts are written directly, so the fraction has
        // to be canonicalised before it is used.
        fmpz_neg(fmpq_numref(q), fmpz_poly_get_coeff_ptr(f, 0));
        fmpz_set(fmpq_denref(q), fmpz_poly_get_coeff_ptr(f, 1));
        fmpq_canonicalise(q);
        out->push_back({cplx(fmpq_get_d(q) + 0.0, 0.0), m});
        fmpq_clear(q);
        return true;
    }
    std::vector<poly_root> roots;
    if (!poly_complex_roots(f, &roots)) return false;
    for (size_t i = 0; i < roots.size(); i++) {
        const poly_root &r = roots[i];
        double re = std::fabs(r.re) <= r.re_rad ? 0.0 : r.re;
        double im = std::fabs(r.im) <= r.im_rad ? 0.0 : r.im;
        // Only the root stored last is compared, so this relies on the upper root coming directly
        // before its lower partner. A lower root without such a neighbour is stored as it is.
        if (im < 0 && !out->empty() && std::abs(out->back().z - cplx(re, -im)) <= 1e-12 * std::abs(out->back().z)) {
            out->push_back({std::conj(out->back().z), m});
            continue;
        }
        out->push_back({cplx(re + 0.0, im + 0.0), m});
    }
    return true;
}

cplx eval_at(const rpoly &c, cplx x) {
    cplx s = 0.0;
    // Horner's rule from the highest coefficient. The test i-- > 0 stops the unsigned index before
    // it wraps.
    for (size_t i = c.size(); i-- > 0;) s = s * x + c[i];
    return s;
}

// |p(x)| is 0 to rounding against the size of p's terms at x.
bool vanishes(const rpoly &p, cplx x) {
    // size sums |c_k| |x|^k, the scale of the rounding error in the value, so multiplying p by a
    // constant does not change the verdict.
    double size = 0.0, ax = std::abs(x), w = 1.0;
    for (double c : p) {
        size += std::fabs(c) * w;
        w *= ax;
    }
    return std::abs(eval_at(p, x)) <= 1e-8 * size;
}

// Coefficients that were rounded split a root of multiplicity m into m
// roots about eps^(1/m) apart: the nearest roots of each are tried as one
// root of multiplicity m, from the most down, and merged at their mean when
// c and its first m-1 derivatives vanish there.  In place.
void merge_split_roots(const rpoly &c, std::vector<rpoly_root> *roots) {
    std::vector<rpoly_root> z = *roots, merged;
    std::vector<int> used(z.size(), 0);
    for (size_t i = 0; i < z.size(); i++) {
        if (used[i]) continue;
        std::vector<size_t> near;
        for (size_t j = 0; j < z.size(); j++)
            if (!used[j]) near.push_back(j);
        // Root i is itself in the list at distance 0, so the first m entries are i and its nearest
        // unused neighbours.
        std::stable_sort(near.begin(), near.end(), [&](size_t a, size_t b) {
            return std::abs(z[a].z - z[i].z) < std::abs(z[b].z - z[i].z);
        });
        const double scale = std::fmax(1.0, std::abs(z[i].z));
        for (int m = (int)near.size(); m >= 1; m--) {
            // The list is sorted, so testing the m-th root covers the nearer ones. The radius
            // grows with m: near 1 it is about 1.5e-6 for two roots and 6e-4 for three.
            if (m > 1 && std::abs(z[near[(size_t)m - 1]].z - z[i].z) > 100.0 * std::pow(2.2e-16, 1.0 / m) * scale)
                continue;
            cplx r = 0.0;
            int mult = 0;
            // m counts list entries while mult adds up their multiplicities, and mult decides
            // below how many derivatives must vanish.
            for (int k = 0; k < m; k++) r += z[near[(size_t)k]].z, mult += z[near[(size_t)k]].multiplicity;
            r /= (double)m;
            if (m > 1) {
                // The mean of a conjugate cluster may keep a tiny imaginary part, and a real
                // multiple root should come out real.
                if (std::fabs(r.imag()) <= 1e-9 * scale) r = {r.real(), 0.0};
                rpoly d = c;
                bool all = vanishes(d, r);
                for (int k = 1; k < mult && all; k++) {
                    // Differentiates d in place: {1, 2, 3} becomes {2, 6} once the last entry is
                    // dropped.
                    for (size_t j = 1; j < d.size(); j++) d[j - 1] = (double)j * d[j];
                    d.pop_back();
                    all = vanishes(d, r);
                }
                // A failed trial goes on to a smaller m. With m = 1 the root is taken unchanged,
                // so no root is lost.
                if (!all) continue;
            } else {
                r = z[i].z;
            }
            for (int k = 0; k < m; k++) used[near[(size_t)k]] = 1;
            merged.push_back({r, mult});
            break;
        }
    }
    *roots = merged;
}

}  // namespace

bool rpoly_roots(const rpoly &c, std::vector<rpoly_root> *roots) {
    roots->clear();
    const int d = (int)c.size() - 1;
    if (d < 1 || c[(size_t)d] == 0.0 || d > POLY_FACTOR_MAX_DEGREE) return false;
    fmpz_poly_t f;
    fmpz_poly_init(f);
    bool exact = false;
    bool ok = integer_poly(c, f, &exact);
    fmpz_poly_factor_t fac;
    fmpz_poly_factor_init(fac);
    if (ok) {
        // Irreducible factors isolate each rational root as a linear factor. A squarefree factor
        // may hold several roots together, and these then come from the numeric root finder.
        if (exact)
            fmpz_poly_factor(fac, f);
        else
            fmpz_poly_factor_squarefree(fac, f);
    }
    // Constant factors have no roots. The exponent of a factor is the multiplicity of each of its
    // roots.
    for (slong i = 0; ok && i < fac->num; i++)
        if (fmpz_poly_degree(fac->p + i) >= 1) ok = factor_roots(fac->p + i, (int)fac->exp[i], roots);
    fmpz_poly_factor_clear(fac);
    fmpz_poly_clear(f);
    if (ok && !exact) merge_split_roots(c, roots);
    // Earlier factors may already have added roots when a later one fails.
    if (!ok) roots->clear();
    return ok;
}

namespace {

// N/D with both over Q.
class qfn {
  public:
    // A new object is 0/1. The leaf cases of qread_range rely on this denominator.
    qfn() {
        fmpq_poly_init(num);
        fmpq_poly_init(den);
        fmpq_poly_one(den);
    }
    // FLINT polynomials own their storage, so a memberwise copy would share it and clear it twice.
    // The target is initialised first and then filled.
    qfn(const qfn &o) : qfn() {
        fmpq_poly_set(num, o.num);
        fmpq_poly_set(den, o.den);
    }
    qfn &operator=(const qfn &o) {
        fmpq_poly_set(num, o.num);
        fmpq_poly_set(den, o.den);
        return *this;
    }
    ~qfn() {
        fmpq_poly_clear(num);
        fmpq_poly_clear(den);
    }
    // FLINT gives the zero polynomial degree -1, so for 0/1 the denominator decides and the result
    // is 0.
    slong degree() const { return std::max(fmpq_poly_degree(num), fmpq_poly_degree(den)); }
    fmpq_poly_t num, den;
};

// acc op= x; false for an operation the exact reading does not take.
bool qcombine(qfn &acc, int op, const qfn &x) {
    fmpq_poly_t t;
    fmpq_poly_init(t);
    bool ok = true;
    switch (op) {
    case OP_PLUS:
    case OP_MINUS:
        fmpq_poly_mul(acc.num, acc.num, x.den);
        // Needs the old acc.den, which is therefore multiplied last. Equal denominators are not
        // noticed here: 1/v + 1/v is held as 2v/v^2 until rational_exact_poles reduces it, and the
        // degree limit applies to the unreduced form.
        fmpq_poly_mul(t, x.num, acc.den);
        if (op == OP_MINUS) fmpq_poly_sub(acc.num, acc.num, t);
        else fmpq_poly_add(acc.num, acc.num, t);
        fmpq_poly_mul(acc.den, acc.den, x.den);
        break;
    case OP_TIMES:
        fmpq_poly_mul(acc.num, acc.num, x.num);
        fmpq_poly_mul(acc.den, acc.den, x.den);
        break;
    case OP_DIVIDE:
        if (fmpq_poly_is_zero(x.num)) {
            ok = false;
            break;
        }
        fmpq_poly_mul(acc.num, acc.num, x.den);
        fmpq_poly_mul(acc.den, acc.den, x.num);
        break;
    case OP_POWER: {
        // a whole constant exponent
        fmpq_poly_div(t, x.num, x.den);
        fmpq_t e;
        fmpq_init(e);
        fmpq_poly_get_coeff_fmpq(e, t, 0);
        // The degree tests reject an exponent that contains v; a numerator of degree -1 is the
        // exponent 0 and is allowed. fmpz_fits_si must come before fmpz_get_si, whose result is
        // only meaningful for a value that fits.
        ok = fmpq_poly_degree(x.num) <= 0 && fmpq_poly_degree(x.den) == 0 && fmpz_is_one(fmpq_denref(e)) &&
             fmpz_fits_si(fmpq_numref(e)) && std::labs(fmpz_get_si(fmpq_numref(e))) <= RATIONAL_MAX_DEGREE;
        if (ok) {
            slong k = fmpz_get_si(fmpq_numref(e));
            ulong a = (ulong)(k < 0 ? -k : k);
            // The degree of the result is tested before the power is computed, and a zero base may
            // not have a negative exponent.
            ok = (slong)a * acc.degree() <= RATIONAL_MAX_DEGREE && !(k < 0 && fmpq_poly_is_zero(acc.num));
            if (ok) {
                fmpq_poly_pow(acc.num, acc.num, a);
                fmpq_poly_pow(acc.den, acc.den, a);
                if (k < 0) fmpq_poly_swap(acc.num, acc.den);
            }
        }
        fmpq_clear(e);
        break;
    }
    default: ok = false;
    }
    fmpq_poly_clear(t);
    return ok && acc.degree() <= RATIONAL_MAX_DEGREE;
}

// Splits the range as read_range does, but a leaf must be v or a constant with an exact rational
// reading; each other variable fails, named constants included.
bool qread_range(const token *p, int a, int b, long v, qfn *out) {
    if (b - a == 1) {
        const token &t = p[a];
        if (t.kind == K_CONSTANT) {
            fmpq_t c;
            fmpq_init(c);
            bool ok = std::isfinite(t.value.constant) && poly_constant_to_fmpq(t.value.constant, c) == POLY_EXACT;
            // Only the numerator is written, so *out must still have its initial denominator 1.
            if (ok) fmpq_poly_set_fmpq(out->num, c);
            fmpq_clear(c);
            return ok;
        }
        if (t.kind == K_VARIABLE && t.value.variable == (int32_t)v) {
            fmpq_poly_zero(out->num);
            fmpq_poly_set_coeff_si(out->num, 1, 1);
            return true;
        }
        return false;
    }
    int low = p[a + 1].level;
    for (int i = a + 3; i < b; i += 2)
        if (p[i].level < low) low = p[i].level;
    int start = a, pending = 0;
    for (int i = a + 1; i <= b; i += 2) {
        if (i < b && p[i].level != low) continue;
        // Declared inside the loop so that each operand starts as 0/1 again.
        qfn x;
        if (!qread_range(p, start, i, v, &x)) return false;
        if (pending == 0) *out = x;
        else if (!qcombine(*out, pending, x)) return false;
        if (i < b) {
            if (p[i].kind != K_OPERATOR) return false;
            pending = p[i].value.op;
        }
        start = i + 1;
    }
    return true;
}

// The partial-fraction coefficients at the rational root r of multiplicity
// m of f->den: with H = den/(v - r)^m, c_{m-k} is the k-th Taylor
// coefficient of num/H at r.
void exact_coefficients(const qfn &f, const fmpq_t r, int m, exact_pole *out) {
    fmpq_poly_t lin, h, q, a, b, g, shift;
    fmpq_poly_init(lin);
    fmpq_poly_init(h);
    fmpq_poly_init(q);
    fmpq_poly_init(a);
    fmpq_poly_init(b);
    fmpq_poly_init(g);
    fmpq_poly_init(shift);
    fmpq_t c;
    fmpq_init(c);
    fmpq_neg(c, r);
    fmpq_poly_set_fmpq(lin, c);
    fmpq_poly_set_coeff_si(lin, 1, 1);
    fmpq_poly_pow(q, lin, (ulong)m);
    // The division leaves no remainder because r is a root of multiplicity m, and h does not
    // vanish at r.
    fmpq_poly_div(h, f.den, q);
    // Substituting r + v for v moves the pole to 0, so the constant term of b is h(r). It is not
    // zero, as the series division requires.
    fmpq_poly_set_fmpq(shift, r);
    fmpq_poly_set_coeff_si(shift, 1, 1);
    fmpq_poly_compose(a, f.num, shift);
    fmpq_poly_compose(b, h, shift);
    fmpq_poly_div_series(g, a, b, m);
    out->z = fmpq_get_d(r) + 0.0;
    out->multiplicity = m;
    out->coef.assign((size_t)m, 0.0);
    for (int k = 0; k < m; k++) {
        fmpq_poly_get_coeff_fmpq(c, g, k);
        // Term k of the series belongs to (v - r)^(k - m), hence index m - 1 - k. For (v + 2)/(v -
        // 1)^2 the series is 3 + t, so coef is {1, 3}: 1/(v - 1) + 3/(v - 1)^2.
        out->coef[(size_t)(m - 1 - k)] = fmpq_get_d(c) + 0.0;
    }
    fmpq_clear(c);
    fmpq_poly_clear(lin);
    fmpq_poly_clear(h);
    fmpq_poly_clear(q);
    fmpq_poly_clear(a);
    fmpq_poly_clear(b);
    fmpq_poly_clear(g);
    fmpq_poly_clear(shift);
}

}  // namespace

bool rational_exact_poles(const token *p, int n, long v, std::vector<exact_pole> *poles) {
    poles->clear();
    if (n < 1 || (n & 1) == 0) return false;
    qfn f;
    if (!qread_range(p, 0, n, v, &f) || fmpq_poly_is_zero(f.den)) return false;
    fmpq_poly_t g;
    fmpq_poly_init(g);
    // Without lowest terms a cancelled root would count as a pole: (v - 1)/(v^2 - 1) has only the
    // pole -1. A zero numerator reduces the denominator to a constant, which the degree test below
    // turns away.
    fmpq_poly_gcd(g, f.num, f.den);
    if (!fmpq_poly_is_zero(g)) {
        fmpq_poly_div(f.num, f.num, g);
        fmpq_poly_div(f.den, f.den, g);
    }
    fmpq_poly_clear(g);
    slong dd = fmpq_poly_degree(f.den);
    // A numerator of equal or higher degree would need a polynomial part, which the list of poles
    // cannot express.
    if (dd < 1 || dd > POLY_FACTOR_MAX_DEGREE || fmpq_poly_degree(f.num) >= dd) return false;
    fmpz_poly_t z;
    fmpz_poly_init(z);
    // z serves only to find the roots. The coefficients are computed from f.den, so the constant
    // factor dropped here does not affect them.
    fmpq_poly_get_numerator(z, f.den);
    fmpz_poly_factor_t fac;
    fmpz_poly_factor_init(fac);
    fmpz_poly_factor(fac, z);
    bool ok = true;
    // All factors are checked before any pole is computed; one factor such as v^2 + 1 or v^2 - 2
    // is enough to give up.
    for (slong i = 0; ok && i < fac->num; i++) ok = fmpz_poly_degree(fac->p + i) == 1;
    for (slong i = 0; ok && i < fac->num; i++) {
        fmpq_t r;
        fmpq_init(r);
        fmpz_neg(fmpq_numref(r), fmpz_poly_get_coeff_ptr(fac->p + i, 0));
        fmpz_set(fmpq_denref(r), fmpz_poly_get_coeff_ptr(fac->p + i, 1));
        fmpq_canonicalise(r);
        exact_pole e;
        exact_coefficients(f, r, (int)fac->exp[i], &e);
        poles->push_back(e);
        fmpq_clear(r);
    }
    fmpz_poly_factor_clear(fac);
    fmpz_poly_clear(z);
    if (!ok) poles->clear();
    return ok;
}
