// Every solution of a polynomial equation in one variable with exact
// coefficients: the difference of the sides is factored over the rationals,
// and each irreducible factor is solved on its own.  A linear factor gives
// its rational root, a quadratic factor the quadratic formula (split into
// its two roots when other factors stand beside it), and every other factor
// its complex roots, each certified by Arb to the digits shown.
#include <algorithm>
#include <cmath>
#include <complex>

#include <flint/fmpq.h>
#include <flint/fmpq_poly.h>
#include <flint/fmpz_poly_factor.h>

#include "core/flag_guard.h"
#include "core/message.h"
#include "engine/poly/kernel.h"
#include "engine/simplify/drivers.h"
#include "engine/simplify/simplify.h"
#include "engine/solve/check.h"
#include "engine/solve/solve.h"
#include "engine/solve/terms.h"

using namespace solve_detail;

namespace {

// l - r as one expression: (l) - (r), levels raised.
std::vector<token> difference(const token *l, int nl, const token *r, int nr) {
    std::vector<token> d(l, l + nl);
    raise_levels(d.data(), nl);
    d.push_back(make_operator(OP_MINUS, 1));
    for (int i = 0; i < nr; i++) {
        token t = r[i];
        t.level++;
        d.push_back(t);
    }
    return d;
}

// A complex constant re + im*i# in level normal form.
std::vector<token> complex_tokens(double re, double im) {
    std::vector<token> t;
    if (im == 0) {
        t.push_back(make_constant(re, 1));
        return t;
    }
    if (re != 0) {
        t.push_back(make_constant(re, 1));
        t.push_back(make_operator(im < 0 ? OP_MINUS : OP_PLUS, 1));
        t.push_back(make_constant(std::fabs(im), 2));
        t.push_back(make_operator(OP_TIMES, 2));
        t.push_back(make_variable(VC_I, 2));
    } else {
        t.push_back(make_constant(im, 1));
        t.push_back(make_operator(OP_TIMES, 1));
        t.push_back(make_variable(VC_I, 1));
    }
    return t;
}

// The roots of f by Arb, as complex constants; false when Arb declines.
// A component far below the other is cleared, as the roots command does.
bool numeric_roots(const fmpz_poly_t f, int multiplicity, std::vector<solve_root> *out) {
    std::vector<poly_root> roots;
    if (!poly_complex_roots(f, &roots)) return false;
    for (const poly_root &z : roots) {
        double re = z.re, im = z.im;
        if (std::fabs(im) < std::fabs(re) * 5e-14) im = 0;
        if (std::fabs(re) < std::fabs(im) * 5e-14) re = 0;
        out->push_back({complex_tokens(re, im), multiplicity, {re, im}});
    }
    return true;
}

// Numeric value of a solution free of variables other than e#, pi, i#.
std::complex<double> value_of(const std::vector<token> &t) {
    check_point pt;
    std::complex<double> z(NAN, NAN);
    double scale = 0;
    if (check_eval(t.data(), (int)t.size(), pt, &z, &scale) != CHECK_VALUE) return {NAN, NAN};
    return z;
}

// Solves the quadratic factor f = 0 by the quadratic formula; with `split`
// the formula's sign variable is replaced by 1 and by -1, giving two
// solutions.  False when the formula does not come out.
bool quadratic_roots(const poly_irreducible &f, long v, bool split, std::vector<solve_root> *out) {
    std::vector<token> s1(n_tokens), s2(n_tokens);
    int n1 = (int)f.tokens.size(), n2 = 1;
    copy_tokens(s1.data(), f.tokens.data(), n1);
    s2[0] = make_constant(0.0, 1);
    const token want = make_variable(v, 1);
    if (!solve_sub(&want, 1, s2.data(), &n2, s1.data(), &n1)) return false;
    // s2 holds v alone, s1 the formula.
    std::vector<token> formula(s1.begin(), s1.begin() + n1);
    if (found_var(formula.data(), n1, v)) return false;
    const token zero = make_constant(0.0, 1);
    check_report rep = check_solution(f.tokens.data(), (int)f.tokens.size(), &zero, 1, v, formula.data(), n1);
    if (!split || rep.signs.size() != 1) {
        if (rep.signs.size() > 1) return false;
        out->push_back({formula, f.multiplicity, value_of(formula)});
        return true;
    }
    for (unsigned choice = 0; choice < 2; choice++) {
        std::vector<token> one = formula;
        int n = (int)one.size();
        check_substitute_choice(one.data(), n, rep, choice);
        one.resize(n_tokens);
        simps_side(one.data(), &n, 0);
        // The full simplifier takes square factors out of the roots
        // (12^0.5 is 2*3^0.5); when it gives up, the form above stays.
        std::vector<token> full(one.begin(), one.begin() + n);
        full.resize(n_tokens);
        int nf = n;
        try {
            {
                const flag_guard<int> quiet(debug_level, -1);  // no traces or warnings of this rewriting
                simpa_side(full.data(), &nf, 0, 0);
            }
            if (nf > 0 && !found_var(full.data(), nf, v)) one.swap(full), n = nf;
        } catch (const abort_error &e) {
            if (abort_passes_on(e.code)) throw;
        }
        one.resize(n);
        out->push_back({one, f.multiplicity, value_of(one)});
    }
    return true;
}

// A polynomial over Q that frees itself.
struct qpoly {
    fmpq_poly_t p;
    qpoly() { fmpq_poly_init(p); }
    ~qpoly() { fmpq_poly_clear(p); }
    qpoly(const qpoly &) = delete;
    qpoly &operator=(const qpoly &) = delete;
};

// p[s, e), whose operators lie at level `level` or deeper, as a polynomial
// in v, each constant taken as the exact binary fraction it is: sums,
// products, division by a part free of v, whole powers; a part free of v
// is evaluated once (e#, pi, 2^0.5).  False for anything else or a degree
// above POLY_FACTOR_MAX_DEGREE.
bool exact_poly(const token *p, int s, int e, int level, long v, fmpq_poly_t out) {
    if (!found_var(p + s, e - s, v)) {
        check_point pt;
        std::complex<double> z;
        double scale = 0;
        if (check_eval(p + s, e - s, pt, &z, &scale) != CHECK_VALUE || z.imag() != 0 || !std::isfinite(z.real()))
            return false;
        fmpq_t q;
        fmpq_init(q);
        poly_double_to_fmpq(z.real(), q);
        fmpq_poly_set_fmpq(out, q);
        fmpq_clear(q);
        return true;
    }
    if (e - s == 1) {
        fmpq_poly_zero(out);
        fmpq_poly_set_coeff_si(out, 1, 1);
        return true;
    }
    int first = -1;
    for (int i = s + 1; i < e; i += 2)
        if (p[i].level == level) {
            first = i;
            break;
        }
    if (first < 0) return exact_poly(p, s, e, level + 1, v, out);
    qpoly acc, b;
    if (!exact_poly(p, s, first, level + 1, v, acc.p)) return false;
    for (int i = first; i < e;) {
        int next = i + 2;
        while (next < e && p[next].level != level) next += 2;
        const int op = p[i].value.op;
        if (!exact_poly(p, i + 1, std::min(next, e), level + 1, v, b.p)) return false;
        const bool constant = fmpq_poly_degree(b.p) <= 0;
        if (op == OP_PLUS) {
            fmpq_poly_add(acc.p, acc.p, b.p);
        } else if (op == OP_MINUS) {
            fmpq_poly_sub(acc.p, acc.p, b.p);
        } else if (op == OP_TIMES) {
            if (fmpq_poly_degree(acc.p) + fmpq_poly_degree(b.p) > POLY_FACTOR_MAX_DEGREE) return false;
            fmpq_poly_mul(acc.p, acc.p, b.p);
        } else if (op == OP_DIVIDE && constant && !fmpq_poly_is_zero(b.p)) {
            fmpq_t c;
            fmpq_init(c);
            fmpq_poly_get_coeff_fmpq(c, b.p, 0);
            fmpq_poly_scalar_div_fmpq(acc.p, acc.p, c);
            fmpq_clear(c);
        } else if (op == OP_POWER && constant) {
            fmpq_t c;
            fmpq_init(c);
            fmpq_poly_get_coeff_fmpq(c, b.p, 0);
            bool whole = fmpz_is_one(fmpq_denref(c)) && fmpz_sgn(fmpq_numref(c)) >= 0 &&
                         fmpz_cmp_si(fmpq_numref(c), POLY_FACTOR_MAX_DEGREE) <= 0;
            slong k = whole ? fmpz_get_si(fmpq_numref(c)) : 0;
            fmpq_clear(c);
            if (!whole || fmpq_poly_degree(acc.p) * k > POLY_FACTOR_MAX_DEGREE) return false;
            fmpq_poly_pow(acc.p, acc.p, (ulong)k);
        } else {
            return false;
        }
        i = next;
    }
    fmpq_poly_swap(out, acc.p);
    return true;
}

// Every root of f by squarefree factoring and Arb, each with its
// multiplicity.  False when Arb declines.
bool exact_poly_roots(const fmpq_poly_t f, std::vector<solve_root> *out) {
    fmpz_poly_t g;
    fmpz_poly_init(g);
    fmpq_poly_get_numerator(g, f);
    fmpz_poly_factor_t fac;
    fmpz_poly_factor_init(fac);
    fmpz_poly_factor_squarefree(fac, g);
    bool ok = true;
    for (slong i = 0; i < fac->num && ok; i++)
        ok = numeric_roots(fac->p + i, (int)fac->exp[i], out);
    fmpz_poly_factor_clear(fac);
    fmpz_poly_clear(g);
    return ok;
}

// True for a*x^4 + b*x^2 + c with b != 0.
bool full_biquadratic(const fmpz_poly_t f) {
    return fmpz_poly_degree(f) == 4 && fmpz_is_zero(fmpz_poly_get_coeff_ptr(f, 1)) &&
           fmpz_is_zero(fmpz_poly_get_coeff_ptr(f, 3)) && !fmpz_is_zero(fmpz_poly_get_coeff_ptr(f, 2));
}

// Real roots first in increasing order, then the others by real part and
// imaginary part.
bool root_before(const solve_root &a, const solve_root &b) {
    bool ra = a.value.imag() == 0, rb = b.value.imag() == 0;
    if (ra != rb) return ra;
    if (a.value.real() != b.value.real()) return a.value.real() < b.value.real();
    return a.value.imag() > b.value.imag();
}

// A polynomial with more distinct roots than there are equation spaces
// cannot have them shown: the message, before any root is sought (a root
// search of degree 1000 would take minutes), and ABORT_REPORTED.
void refuse_more_roots_than_spaces(long distinct) {
    if (distinct <= N_EQUATIONS) return;
    msg_text("There are %ld solutions, more than the free equation spaces can hold.\n", distinct);
    no_free_espace();
}

}  // namespace

int solve_polynomial(const token *l, int nl, const token *r, int nr, long v, std::vector<solve_root> *out,
                     bool every_degree) {
    out->clear();
    if (nl <= 0 || nr <= 0) return 0;
    std::vector<token> d = difference(l, nl, r, nr);
    if ((int)d.size() > n_tokens) return 0;
    long var = v;
    poly_factorization fz;
    if (!poly_factor_univariate(d.data(), (int)d.size(), &var, &fz) || var != v) {
        // Coefficients with no small rational form: the roots of the
        // polynomial they stand for, numerically with the same bounds.
        int n = (int)d.size();
        organize(d.data(), &n);
        qpoly f;
        if (!exact_poly(d.data(), 0, n, 1, v, f.p)) return 0;
        const slong deg = fmpq_poly_degree(f.p);
        if (deg < 1) return 0;
        fmpq_t c0;
        fmpq_init(c0);
        fmpq_poly_get_coeff_fmpq(c0, f.p, 0);
        const bool zero_root = fmpq_is_zero(c0);
        fmpq_clear(c0);
        if (!every_degree && (deg < 2 || (deg == 2 && !zero_root))) return -1;
        refuse_more_roots_than_spaces(deg);
        if (!exact_poly_roots(f.p, out)) {
            out->clear();
            return 0;
        }
        std::stable_sort(out->begin(), out->end(), root_before);
        return 1;
    }
    long degree = 0;
    bool v_divides = false;
    for (const poly_irreducible &f : fz.factors) {
        degree += fmpz_poly_degree(f.coeffs) * f.multiplicity;
        if (fmpz_poly_degree(f.coeffs) == 1 && fmpz_is_zero(fmpz_poly_get_coeff_ptr(f.coeffs, 0)))
            v_divides = true;
    }
    if (degree < 1) return 0;
    long distinct = 0;
    for (const poly_irreducible &f : fz.factors) distinct += fmpz_poly_degree(f.coeffs);
    refuse_more_roots_than_spaces(distinct);
    // A linear equation and one quadratic without the root 0 are left to
    // the isolation steps, whose formula holds both roots.
    if (!every_degree && (degree < 2 || (degree == 2 && !v_divides))) return -1;
    // So is a*x^4 + b*x^2 + c with b != 0: the formula in x^2 and the even
    // root give all four roots with two sign variables.
    if (!every_degree && degree == 4 && !v_divides) {
        fmpz_poly_t whole, g;
        fmpz_poly_init(whole);
        fmpz_poly_init(g);
        fmpz_poly_one(whole);
        for (const poly_irreducible &f : fz.factors) {
            fmpz_poly_pow(g, f.coeffs, (ulong)f.multiplicity);
            fmpz_poly_mul(whole, whole, g);
        }
        const bool even = full_biquadratic(whole);
        fmpz_poly_clear(g);
        fmpz_poly_clear(whole);
        if (even) return -1;
    }

    for (const poly_irreducible &f : fz.factors) {
        const slong deg = fmpz_poly_degree(f.coeffs);
        if (deg == 1) {
            fmpq_t q;
            fmpq_init(q);
            fmpz_neg(fmpq_numref(q), fmpz_poly_get_coeff_ptr(f.coeffs, 0));
            fmpz_set(fmpq_denref(q), fmpz_poly_get_coeff_ptr(f.coeffs, 1));
            fmpq_canonicalise(q);
            double x = fmpq_get_d(q);
            fmpq_clear(q);
            out->push_back({{make_constant(x, 1)}, f.multiplicity, {x, 0}});
        } else if (deg == 2 && quadratic_roots(f, v, every_degree || fz.factors.size() > 1, out)) {
        } else if (!numeric_roots(f.coeffs, f.multiplicity, out)) {
            out->clear();
            return 0;
        }
    }
    std::stable_sort(out->begin(), out->end(), root_before);
    return 1;
}

long polynomial_degree(const token *p, int n, long v) {
    std::vector<token> d(p, p + n);
    organize(d.data(), &n);
    qpoly f;
    if (!exact_poly(d.data(), 0, n, 1, v, f.p)) return -1;
    return fmpq_poly_degree(f.p);
}
