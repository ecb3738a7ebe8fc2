// Calculus: symbolic differentiation, extrema, Taylor series, limits,
// term-by-term integration, Laplace transforms and numerical integration.
// The command handlers (derivative_cmd, integrate_cmd, ...) are declared with
// the other handlers in commands/commands.h.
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

// The operand of an operator of level L that starts at i (or ends just
// before q): end is the position just past it, within [i, end) and
// (begin, q) respectively.
inline int calc_operand_end(const token *p, int i, int end, int L) {
    int j = i + 1;
    while (j < end && p[j].level > L) j += 2;
    return j < end ? j : end;
}
inline int calc_operand_start(const token *p, int q, int begin, int L) {
    int j = q - 1;
    while (j - 1 > begin && p[j - 1].level > L) j -= 2;
    return j;
}


// ---------------------------------------------------------------- integration and Laplace

// Writes every v that is not the base of a power, outside exponents, as
// v^1.  In place; the length grows by 2 per occurrence (ABORT_TOO_BIG first
// when it would pass n_tokens).
void make_powers(token *expr, int *length, long v);

// The transforms, term by term over the top-level terms of a sum (or the
// whole expression): each term routine rewrites its term [start, end) in
// place and returns 1, or 0 for a term of a shape it does not know; the
// first 0 makes the transform return 0, leaving earlier terms transformed.
// Lengths grow up to n_tokens (ABORT_TOO_BIG first).  The results are not
// simplified.
//
//   integrate     k*v^n -> k*v^(n+1)/(n+1) (not for n = -1), k*a^v -> k*a^v/ln(a),
//                 k -> k*v
//   laplace       k*v^n -> k*v^(-(n+1))*n! (n > -1), k*a^v -> k/(v - ln(a)), k -> k/v
//   inv_laplace   k/v^n -> k*v^(n-1)/(n-1)! (n > 0); a term without v fails
//
// a is a constant base (real or complex, not 0); ln is the principal value.
int integrate(token *expr, int *length, long v);
int integrate_term(token *expr, int *length, int start, int end, long v);
int laplace(token *expr, int *length, long v);
int laplace_term(token *expr, int *length, int start, int end, long v);
int inv_laplace(token *expr, int *length, long v);
int inv_laplace_term(token *expr, int *length, int start, int end, long v);

// True when some top-level term of p is k*v^n with n a negative constant
// (after make_powers on a copy; p is not changed): the integrand is then
// singular at v = 0.
bool pole_at_zero(const token *p, int n, long v);

