// Gathering divisions: one denominator per product (group_proc), fractions
// added over a common denominator (super_factor), and the regrouping every
// result display starts with (group_sub).
#pragma once

#include "core/expr.h"

// Modes of super_factor.
enum super_factor_mode {
    SF_IN_FRACTIONS = 0,  // only sums inside a numerator or denominator
    SF_EVERYWHERE = 1,    // every sum
    SF_UNLESS_GCD = 2,    // every sum, but not two denominators with a common factor
};

// Collects the divisors of every product into one parenthesised divisor:
// a/b/c -> a/(b*c), a/b*c/d -> a/(d*b)*c.  In place; the length never
// changes (tokens are only moved and re-levelled).
void group_proc(token *p, int *np);
// The worker for the run that begins at operand position start and whose
// operators have level >= level.
void group_proc_sub(token *p, int *np, int start, int level);

// Prepares equation space i for display: elim_loop, make_fractions and
// group_proc on each non-empty side.  Aborts only as those do.
void group_sub(int i);

// Adds fractions by cross-multiplication: a/b + c/d -> (a*d + c*b)/(b*d),
// x + a/b -> (x*b + a)/b, in the sums the mode selects.  group_proc first,
// organize last.  In place; the length grows (ABORT_TOO_BIG before it would
// pass n_tokens).  True if any fractions were combined.
int super_factor(token *p, int *np, int mode);
// The recursive worker for the run that begins at start with operators of
// level >= level.  Same contract.
int super_factor_sub(token *p, int *np, int start, int level, int mode);
// Combines the term [t1, t1_end) with the later term [t2, t2_end) of the sum
// whose terms lie at level n - 1; the operator before t2 (at t2 - 1) gives the
// sign.  The result takes the place of the first term and the second term is
// removed with its operator.  Declines (0) when neither term has a divisor, or
// with gcd_check when the two divisors have a common polynomial factor.
// Returns 1 when combined.
int super_factor_pair(token *p, int *np, int t1, int t1_end, int t2, int t2_end, int n,
                      int gcd_check);
