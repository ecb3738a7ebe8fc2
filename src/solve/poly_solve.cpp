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

#include "poly/kernel.h"
#include "simplify/drivers.h"
#include "solve/check.h"
#include "solve/solve.h"
#include "solve/terms.h"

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
        one.resize(n);
        out->push_back({one, f.multiplicity, value_of(one)});
    }
    return true;
}

// Real roots first in increasing order, then the others by real part and
// imaginary part.
bool root_before(const solve_root &a, const solve_root &b) {
    bool ra = a.value.imag() == 0, rb = b.value.imag() == 0;
    if (ra != rb) return ra;
    if (a.value.real() != b.value.real()) return a.value.real() < b.value.real();
    return a.value.imag() > b.value.imag();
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
    if (!poly_factor_univariate(d.data(), (int)d.size(), &var, &fz) || var != v) return 0;
    long degree = 0;
    bool v_divides = false;
    for (const poly_irreducible &f : fz.factors) {
        degree += fmpz_poly_degree(f.coeffs) * f.multiplicity;
        if (fmpz_poly_degree(f.coeffs) == 1 && fmpz_is_zero(fmpz_poly_get_coeff_ptr(f.coeffs, 0)))
            v_divides = true;
    }
    if (degree < 1) return 0;
    // A linear equation and one quadratic without the root 0 are left to
    // the isolation steps, whose formula holds both roots.
    if (!every_degree && (degree < 2 || (degree == 2 && !v_divides))) return -1;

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
