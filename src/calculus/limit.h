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
// in level normal form, simplified, free of v.  Methods, in turn: the exact
// rational-function limit (common factors of the numerator and denominator
// cancelled at the point, degrees and leading coefficients at infinity),
// substitution of the point into the simplified expression, and a
// generalized power series in t with v = a + t, v = a - t or v = +-1/t as t
// goes to 0 from above (which covers 0/0 and inf/inf forms of roots, powers,
// exponentials and logarithms, and 1^inf forms through the exponential).
// Every value is accepted only when the expression, evaluated in long
// double at points approaching the limit point from each side where it is
// defined (at growing magnitudes for an infinite point), approaches it;
// other variables take several sets of test values.  A side where the
// expression is not real at all is left out, so x^(1/2) at 0 has the limit
// 0 from the right.  ABORT_TOO_BIG may pass through when a simplification
// outgrows n_tokens.
limit_status limit_of(const token *f, int nf, long v, const token *point, int np, std::vector<token> *result);

// The numerical check limit_of applies, on its own: true when f[0, nf)
// approaches value[0, nvalue) (an expression free of v, or a lone constant
// +inf or -inf) as v goes to point[0, np), from each side where f is real.
bool limit_confirms(const token *f, int nf, long v, const token *point, int np, const token *value, int nvalue);
