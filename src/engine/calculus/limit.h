// Limits of expressions in one variable, each checked numerically before it
// is given out.
#pragma once

#include <vector>

#include "core/expr.h"

enum limit_status {
    LIMIT_FOUND = 0,   // the limit is in the result: a finite expression, or the constant +inf or -inf
    LIMIT_DIFFER = 1,  // the limits from the left and from the right exist and differ
    LIMIT_NONE = 2,    // no method gave a value that passed the numerical check
};

// The limit of f[0, nf) as the variable v goes to point[0, np).  The point is
// an expression (it may hold other variables) or a lone constant +inf or
// -inf.  f and point are not changed; on LIMIT_FOUND *result holds the limit
// in level normal form, free of v: a lone constant (+inf and -inf for an
// infinite limit) or a simplified expression.  Methods, in turn:
//   - the exact rational-function limit, for a rational function with
//     numeric coefficients at a rational point or at infinity: the factors
//     (v - a) of numerator and denominator cancelled, then the value, 0, or
//     an infinity with the sign of each side; degrees and leading
//     coefficients at infinity;
//   - substitution into the simplified expression (at infinity: v -> +-1/v,
//     simplified, then v = 0), which also serves for other variables;
//   - a generalized power series in t, with v = a + t, v = a - t or
//     v = +-1/t as t goes to 0 from above, beside exponential scales
//     e^(c/t^k) at infinity: 0/0 and inf/inf forms of roots, powers and
//     exponentials, 1^inf forms, sums of exponentials;
//   - for f = N/D at a finite point, l'Hopital's rule with the program's
//     derivative, up to three rounds (0/0 forms with other variables);
//   - for f = g^h, e# to the limit of h*(g - 1) by substitution (1^inf
//     forms with other variables).
// Every value is accepted only when the expression, evaluated in quadruple
// precision (samples lost to rounding left out) at points approaching the
// limit point from each side where it is real (at growing magnitudes for
// an infinite point), approaches it; other variables take test values of
// both signs.  A side where the expression is not real at all is left out,
// so x^(1/2) at 0 has the limit 0 from the right.  A polynomial in v with
// i# in it (or at a point with i#) takes its value unchecked.  ABORT_TOO_BIG
// (and ABORT_FPE from the simplifier, for raw input such as 0^-2) may pass
// through.
limit_status limit_of(const token *f, int nf, long v, const token *point, int np, std::vector<token> *result);

// The numerical check limit_of applies, on its own: true when f[0, nf)
// approaches value[0, nvalue) (an expression free of v, or a lone constant
// +inf or -inf) as v goes to point[0, np), from each side where f is real.
bool limit_confirms(const token *f, int nf, long v, const token *point, int np, const token *value, int nvalue);
