// The simplification drivers: loops that run the rewriting passes in fixed
// orders until a full round changes nothing.  A ladder of increasing
// strength:
//
//   elim_loop    levels, constant folding, identities, powers of powers,
//                canonical order
//   simp_loop    + negative exponents, equal bases, powers of i# and sign,
//                like terms
//   simp_ssub    + common constants, divisors and factors (steered by
//                parameters), with the presets simp_side, simps_side,
//                simpv_side
//   factorv, simp_divide, simp2_divide, simpb_side: factoring by chosen
//                variables
//   simp_i       expressions holding the imaginary unit
//   simp_sub     simp_loop on both sides of an equation space
//
// Every driver works in place on one expression (array and pointer to its
// length, which may change), allocates nothing and uses scratch.  Aborts of
// the passes (ABORT_TOO_BIG, ABORT_FPE, ABORT_INTERNAL) pass through and
// leave the expression as far as it was rewritten.  A loop that fails to
// settle within a generous bound aborts the command with ABORT_INTERNAL.
#pragma once

#include "core/expr.h"

// Most distinct variables simpb_side factors by.
constexpr int SIMPB_MAX_VARS = 500;

// Re-normalise levels, fold constants (writing i# where needed), remove
// identity constants, merge powers of powers, and order the groups (again
// only when the folding after ordering shortened the expression).
void elim_loop(token *p, int *np);

// (b^e1)^e2 becomes b^(e1*e2) where that keeps the value for every real or
// complex b (power_of_power_merges, or b known positive, or an integer e2):
// (x^2)^0.5 and (x^2)^y stay, (x^2)^3 and (x^0.5)^0.5 merge.  With symb_flag
// set every base but a negative constant, a sign variable or one holding i#
// is taken as positive, and (x^2)^0.5 becomes x.  In place; the length never
// changes.  Returns 1 when a power was merged.
int simp_pp(token *p, int *np);

// elim_loop plus negative exponents, equal bases, powers of i# and sign
// variables, and like terms.  Returns 1 when factor_times merged anything,
// else 0; 0 at once for an empty expression.
int simp_loop(token *p, int *np);

// simp_loop plus factor_constants(mode), factor_divide(v, dv),
// factor_plus(v, dv), and factor_power when power_flag is set;
// factor_times only when times_flag is set.  Returns 0.
int simp_ssub(token *p, int *np, long v, double dv, int power_flag, int times_flag, int mode);

// simp_ssub(v 0, dv 0, power 1, times 1, constants mode 1).
int simp_side(token *p, int *np);
// simp_ssub(v 0, dv 0, power unless zero_flag, times 1, mode 2), repeated
// while super_factor changes something.  Returns 0.
int simps_side(token *p, int *np, int zero_flag);
// For a non-empty expression, simp_ssub(v, dv 0, power when v is 0,
// times 1, mode 2).  Returns 0.
int simpv_side(token *p, int *np, long v);
// simp_loop on the left side, then the right side of equation space i.
void simp_sub(int i);

// Collects the terms of sums by powers of v (for i#: into real part plus
// i# times imaginary part).  Returns 0.
int factorv(token *p, int *np, long v);
// simp_loop, factor_constants(1) and factor_divide(v, 0) until settled.
// Returns 0.
int simp_divide(token *p, int *np, long v);
// elim_loop with simp2_power, elim_sign, subtract_itself,
// factor_constants(mode) and factor_divide(v, 0) until settled.  Returns 0.
int simp2_divide(token *p, int *np, long v, int mode);
// Factoring by every variable of the expression in turn, most frequent
// (sign variables) first, at most SIMPB_MAX_VARS of them, then
// simp_ssub(VC_ALL, 0, power_flag, 1, mode).  Returns 0.
int simpb_side(token *p, int *np, int power_flag, int mode);

// Simplification of expressions holding i#: powers and products of i# are
// worked out as powers of -1.  Returns what the final simp_loop returns.
int simp_i(token *p, int *np);

// Most rounds any driver loop may make before the command is abandoned as an
// internal error: 4*n_tokens + 1000, far more than any expression that fits
// in n_tokens needs, or the tighter driver_round_cap the property checks set
// (engine/test_hooks.h).
int driver_round_limit();
