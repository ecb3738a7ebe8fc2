// Factoring over Q with its cost bounded.  FLINT factors a polynomial in
// x^k (k > 1) by factoring it in y = x^k and then each factor with y put
// back, and that last step can run for minutes inside one call, where no
// budget is checked and Ctrl-C is not seen: x^720 - 1 takes 25 s, a
// 241-term polynomial in x^4 of degree 960 15 s.  Such polynomials of high
// degree are declined, except x^n*(x^d - 1) and x^n*(x^d + 1), which split
// into cyclotomic polynomials at once.
#pragma once

#include <flint/fmpq_mpoly_factor.h>

#include "engine/poly/kernel.h"

// A univariate polynomial in x^k, k > 1 (times a power of x), of a degree
// above this is not given to FLINT's general factoring.
constexpr long POLY_DEFLATED_MAX_DEGREE = 200;

enum poly_factor_outcome {
    POLY_FACTOR_FAILED = 0,     // FLINT could not factor it
    POLY_FACTOR_DONE = 1,       // *f holds the factorization
    POLY_FACTOR_DECLINED = -1,  // it might run long: not attempted
};

// Factors a into *f (initialised, in a's ring) as fmpq_mpoly_factor does:
// a = constant * prod poly[i]^exp[i], the factors irreducible.  A
// univariate polynomial in x^k, k > 1, of degree above
// POLY_DEFLATED_MAX_DEGREE (not counting a power of x it holds) takes the
// cyclotomic route when it is a binomial whose two coefficients are equal
// or opposite, and is declined otherwise.  Returns a poly_factor_outcome.
int poly_factor_bounded(fmpq_mpoly_factor_t f, const kpoly &a);

// The cyclotomic factorization of the univariate binomial a =
// c*x^n*(x^d - 1) or c*x^n*(x^d + 1), d >= 1, into *f: the constant c, x
// to the power n when n > 0, then Phi_k(x) once for every k that divides d
// (x^d - 1) or that divides 2d but not d (x^d + 1), in increasing k.
// False, with *f unchanged, for any other a.
bool poly_factor_cyclotomic_binomial(fmpq_mpoly_factor_t f, const kpoly &a);
