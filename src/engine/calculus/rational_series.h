// Rational functions of one variable with real coefficients, read from token
// arrays, and their power series by division: the cost of a Taylor series
// follows its order instead of the size of the n-th derivative.
#pragma once

#include <complex>
#include <vector>

#include "core/expr.h"

// Coefficients from the constant term up.
using rpoly = std::vector<double>;

struct rational_fn {
    rpoly num;
    rpoly den;
};

// Largest degree a reading or a power may build.
constexpr int RATIONAL_MAX_DEGREE = 400;

// Reads p[0, n) as N(v)/D(v): numbers, e#, pi and v joined by + - * / and
// powers to whole constant exponents (negative ones too).  False for anything
// else (another variable, i#, a fractional power, a factorial, a degree past
// RATIONAL_MAX_DEGREE, a zero divisor).  Reads only.
bool rational_read(const token *p, int n, long v, rational_fn *out);

// The coefficients c0..c_order of the series of f about a:
// f(a + h) = sum c_k h^k.  Common factors h of the shifted numerator and
// denominator are cancelled first (a removable form such as x^5/(x^2+x^3) at
// 0).  False when f has a pole at a.
bool rational_series(const rational_fn &f, double a, int order, std::vector<double> *c);

// True when f is a polynomial once cancelled at a: its series ends, and the
// degree of the last term is in *degree.
bool rational_is_polynomial(const rational_fn &f, double a, int *degree);

// One distinct complex root of a real polynomial and its multiplicity.
struct rpoly_root {
    std::complex<double> z;
    int multiplicity;
};

// The distinct complex roots of c[0] + c[1] x + ... + c[d] x^d (c[d] not 0,
// d >= 1), each once with its multiplicity, from the factors of the exact
// polynomial c stands for.  When every coefficient is an integer or a small
// rational (poly_constant_to_fmpq), its irreducible factors over Q give
// exact multiplicities and the rational roots exactly (rounded once); the
// other roots are the midpoints of boxes Arb certifies, a part whose box
// holds 0 being 0 and conjugates exact.  Otherwise each coefficient is the
// binary fraction it is, its squarefree factors give the roots the same
// way, and roots that the rounding of the coefficients split apart are
// merged again.  Factor by factor: real roots increasing, then conjugate
// pairs, the upper first.  False for a non-finite coefficient, a degree
// above POLY_FACTOR_MAX_DEGREE, or when Arb declines.
bool rpoly_roots(const rpoly &c, std::vector<rpoly_root> *roots);

// One pole r of a rational function over Q and its partial-fraction
// coefficients: coef[j-1] is c_j, the coefficient of 1/(v - r)^j, for j = 1
// .. multiplicity.  Each is computed exactly and rounded once.
struct exact_pole {
    double z;
    int multiplicity;
    std::vector<double> coef;
};

// The poles of p[0, n) read as N(v)/D(v) exactly over Q (every constant an
// integer or a small rational, no pi or e#), cancelled to lowest terms,
// with deg N < deg D, when D splits into linear factors over Q; poles in
// the order of FLINT's factors.  False otherwise (the caller takes the floating-point
// way).
bool rational_exact_poles(const token *p, int n, long v, std::vector<exact_pole> *poles);
