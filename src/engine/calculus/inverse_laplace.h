// The inverse Laplace transform of rational functions by partial fractions.
#pragma once

#include "engine/calculus/exp_terms.h"

enum inv_laplace_result {
    INV_OK,            // the transform is in *out
    INV_NOT_RATIONAL,  // not a quotient of polynomials with numeric coefficients
    INV_POLYNOMIAL,    // a polynomial part (an impulse), which has no inverse here
};

// The inverse transform of src[0, n), a quotient N(v)/D(v) of polynomials in
// v with numeric coefficients, deg N < deg D, as a sum of
// c * v^k * e#^(r*v) terms (r a root of D, complex roots with i#).  Not
// simplified.  Reads src only.
int rational_inv_laplace(const token *src, int n, long v, tvec *out);

// The same transform when src[0, n) is, read exactly over Q, a proper
// quotient whose denominator splits into linear factors over Q: the
// coefficients are computed exactly and rounded once.  Else, when src is a
// product and quotient of constants and linear factors to whole powers
// (any real constants), the poles are read from the dividing factors and
// the coefficients computed from their differences, so that poles close
// together lose no more digits than their input carries.  True with the
// transform in *out; false (out untouched) otherwise.
bool rational_inv_laplace_exact(const token *src, int n, long v, tvec *out);
