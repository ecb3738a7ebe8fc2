// Clearing a divisor of what the other passes cannot cancel, by multiplying
// numerator and denominator with its conjugate:
//
//   div_imaginary   x/(a+b*i#)    -> x/((a+b*0)^2+(b*1)^2)*(a+b*(-1*i#))
//   rationalize     x/(a+b^0.5)   -> x/(a+b^0.5)*(a+-1*b^0.5)/(a+-1*b^0.5)
//
// Both work in place on one expression, build the inserted material in
// scratch and leave the raw result for the drivers to tidy (organize,
// folding, expansion).  Before a rewrite that would pass n_tokens they call
// error_huge (ABORT_TOO_BIG) with that rewrite not made: the expression is
// then still well formed and keeps its value.
#pragma once

#include "core/expr.h"

// Rewrites the first division whose divisor is a sum holding i# exactly
// once, as a whole term or as a factor (not a divisor, base or exponent) of
// a product term.  The length grows.  1 when a division was rewritten.
int div_imaginary(token *p, int *np);

// One pass over the divisions: each divisor that is a sum with a term
// holding a half-power (a constant exponent 0.5, 1.5, 2.5, ...) is
// multiplied, above and below, by its conjugate; a sum of three or more terms
// only when that is its one half-power.  The length grows.  1 when at least
// one division was rewritten.
int rationalize(token *p, int *np);
