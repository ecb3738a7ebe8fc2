// Constant arithmetic inside expressions: folding the constants of each
// parenthesis level, and rewriting powers of constants into foldable or
// canonical forms.  All passes work in place on an expression in level
// normal form and allocate nothing.
#pragma once

#include "core/expr.h"

// Folds the constants of every level into the first constant of that level.
// In place; the length shrinks by 2 per fold, and grows by 2 when a power of a
// negative constant is written with i# (only when imag_flag is nonzero; the
// caller must organize() again).  ABORT_TOO_BIG before such a growth would
// pass n_tokens; "Divide by zero error." and ABORT_FPE for 0 to a negative
// power.  Returns 0 when nothing changed, 1 when constants were folded, 2 or 3
// when i# was introduced.
int combine_constants(token *p, int *np, int imag_flag);

// The recursive worker of combine_constants for the group that begins at
// index start at the given level.  Same contract.
int combine_constants_sub(token *p, int *np, int start, int level, int imag_flag);

// Computes  first <op> second  for two constants of one level.  *prev_op is
// the operator before the first constant (may be rewritten) or a scratch int
// holding 0 when the first constant opens its level; *first is read and
// receives the result.  Returns 1 when done, 0 when left alone.  After
// OP_POWER, domain_check 0 with a done result means a negative base with a
// non-integer exponent, left for the caller.
int calc_const_op(int *prev_op, double *first, int op, double second);

// True when s + t, which rounded to r, is a sum of two integers below 2^53 in
// magnitude that the processor computed exactly: such a sum carries no
// rounding noise and is never cleared by the cancellation tolerance.
bool sum_keeps_exact(double s, double t, double r);

// The number of folds, outside the calculate command, of two finite
// constants into an infinity by overflow (not by a zero divisor): a caller
// that finds an infinite value can tell a number beyond the range of a
// double (1e300/1e-300) from a division by zero.
extern long constant_overflows;

// c1^(c2*R) becomes (c1^c2)^R and c1^(c2/R) becomes (c1^c2)^(1/R), for
// constants c1 > 0 and c2 != 1.  In place; the divide form grows the length
// by 2 (ABORT_TOO_BIG first when full).  Returns nonzero when changed.
int simp_constant_power(token *p, int *np);
int simp_constant_power_sub(token *p, int *np, int index);

// x^(-c*R) becomes 1/x^(c*R) for a negative constant factor -c of the
// exponent.  In place; grows the length by 2 (ABORT_TOO_BIG first when full).
// Returns nonzero when changed.
int simp2_power(token *p, int *np);
int simp2_power_sub(token *p, int *np, int index);

// c1^(c2/c3) with small integers c2, c3 becomes u*(c1^c2/u^c3)^(1/c3) for
// the largest perfect c3-th power u^c3 dividing c1^c2, e.g. 12^(1/2) becomes
// 2*3^(1/2).  In place; grows the length by 2 per rewrite (ABORT_TOO_BIG first
// when full).  Returns nonzero when changed.
int integer_root_simp(token *p, int *np);

// How a power of a negative real base to the constant exponent t is valued:
// an integer power, the real root of an odd denominator ((-8)^(2/3) is 4),
// or the principal complex value (every other exponent).
enum exponent_branch { EXP_INTEGER, EXP_ODD_ROOT, EXP_PRINCIPAL };
exponent_branch exponent_branch_of(double t);

// True when b^e1 op b^e2 may become b^e: e = e1 + e2 or e1 - e2, for a base
// that may be a negative real.  Holds when either exponent is an integer,
// or both are of one branch and e keeps it (two principal exponents may sum
// to an integer, but not to an odd root: x^(1/6)*x^(1/6) is not the real
// x^(1/3) at x = -1).  x^0.5*x^(1/3) is not x^(5/6) at x = -8.
bool merge_keeps_branch(double e1, double e2, double e);
