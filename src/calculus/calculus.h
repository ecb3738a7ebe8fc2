// Calculus: symbolic differentiation, extrema, Taylor series, limits,
// term-by-term integration, Laplace transforms and numerical integration.
// The command handlers (derivative_cmd, integrate_cmd, ...) are declared with
// the other handlers in frontend/commands.h.
#pragma once

#include "core/expr.h"

// ---------------------------------------------------------------- differentiation

// Rewrites expr (length *length) in place into its derivative with respect to
// v: an encoded variable, or VC_ALL for "every ordinary variable at once"
// (each ordinary variable then has derivative 1).  Runs organize first and
// makes every product and quotient binary; the result is not simplified.
// The length grows up to n_tokens (ABORT_TOO_BIG before it would pass).
// Returns 1 when the derivative was formed, 0 when a rule does not apply
// (a variable exponent over a base that is not a constant with a finite
// logarithm, a factorial or modulus of v, malformed levels); the array is then
// partly rewritten and must be thrown away.
int differentiate(token *expr, int *length, long v);

// Replaces the sub-expression at position p and level L (the run of tokens
// from p whose levels are all at least L, or the token at p alone when its
// level is below L) by its derivative with respect to v, adjusting *length.
// 1 on success, 0 on failure (after printing "Error in d_recurse()." for
// malformed levels).
int d_recurse(token *expr, int *length, int p, int L, long v);

// True when the token is a variable that v stands for: the same encoded
// variable, or any ordinary variable when v is VC_ALL.
bool d_matches(const token &t, long v);

// Highest order the derivative command takes.  Higher derivatives of
// everything but a polynomial keep their size, so a bound keeps the command
// short; a polynomial reaches 0 long before it and stops there.
constexpr int MAX_DERIVATIVE_ORDER = 1000;
