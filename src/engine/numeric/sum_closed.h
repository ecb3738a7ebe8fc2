// Sums and products in closed form, for a bound that is not a number, and
// sums to infinity evaluated numerically with convergence acceleration.
#pragma once

#include <complex>
#include <vector>

#include "engine/calculus/exp_terms.h"

// sum (is_product 0) or product of src[0, n) for v from low to high (token
// vectors, not both numbers), as a closed form in *out (not simplified).
// Closed forms: polynomial terms (Faulhaber), c^(a*v+b) times a polynomial,
// rational terms whose partial fractions telescope, products of constants,
// of C*v^p (factorials) and of c^(a*v+b).  0 after the message
// "This sum has no closed form here." (or for a product) otherwise.
int sum_closed_form(const token *src, int n, long v, const tvec &low, const tvec &high, int is_product,
                    tvec *out);

// The sum of src[0, n) for v from low to infinity, where the term is a real
// number for every whole v >= low: *value and an estimate of its error.
// 1 on success; 0 after a message ("The sum does not converge.", or why it
// cannot be evaluated).
int sum_to_infinity(const token *src, int n, long v, double low, double *value, double *error);
