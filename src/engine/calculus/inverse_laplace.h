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
