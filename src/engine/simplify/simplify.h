// The full simplifier and the simplify command.
//
// simpa_side is the strongest simplification Vorelix has: one fixed sequence
// of steps in three phases (fractions kept whole, split, then kept whole where
// the denominator is a sum) that runs the drivers together with expansion,
// grouping, rationalisation, polynomial division, GCD cancellation, symbolic
// factoring and modulus simplification.  It works in place on one expression
// and leaves partial_flag at 1.
#pragma once

#include "core/expr.h"

// Simplifies p[0, *np) in place; an expression of length 0 or 1 is left
// alone.  poly_flag and quick_flag go to div_remainder (poly division first;
// regroup before dividing); quick_flag also makes the expansion step
// unprotected.  Without it, an abort other than ABORT_INTERNAL inside the
// full expansion takes the expression back to where that step began and goes
// on with the light expansion.  Other aborts pass on, leaving the expression
// as far as it was rewritten (still well formed and of the same value).
// A repeat loop whose round ends where one of its last rounds ended is in a
// cycle and is left there; every repeat loop is also bounded by
// driver_round_limit(), and reaching the bound aborts with ABORT_INTERNAL.  p must lie outside the work areas (tlhs, trhs,
// scratch), which the steps use.  Callers other than the simplify command
// pass (0, 1) or (0, 0).
void simpa_side(token *p, int *np, int poly_flag, int quick_flag);
