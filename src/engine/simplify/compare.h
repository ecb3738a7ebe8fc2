// Structural comparison of sub-expressions, canonical ordering of groups and
// removal of identity constants.
//
// All ranges are token runs in the level form of core/expr.h.  The rewriting
// passes (reorder, elim_k, elim_sign) work in place on one expression and
// return nonzero only when they made a change that the simplifier's loops
// should follow with another round; moves that merely put things in a
// preferred place are not reported, so the loops end.
#pragma once

#include "core/expr.h"

// ---------------------------------------------------------------- comparison

// True when the ranges p1[0..n1) and p2[0..n2) denote the same expression,
// blind to the order of the operands of + and *, to factors of +1 and -1 and to
// constant differences below epsilon (relative).  *opposite is set to 1 when
// they are equal except for sign (p1 = -p2), else 0.  Read only; allocates
// nothing.  A range whose top group holds more than 399 operands never
// compares equal.  While sign_flag is set every sign variable equals every
// other.
int se_compare(const token *p1, int n1, const token *p2, int n2, int *opposite);

// The worker: as se_compare, with the level of each range's outermost group
// given (min_level of the range for a whole range).
int se_compare_sub(const token *p1, int n1, int level1, const token *p2, int n2, int level2,
                   int *opposite);

// A variable and its number of occurrences, sorted with qsort to decide which
// variable to factor out first.
struct var_tally {
    int variable;  // encoded variable
    int count;     // occurrences
};

// qsort comparators over var_tally records.  compare_var_counts: larger count
// first, then smaller encoded variable.  compare_sign_var_counts: sign
// variables before all others, then as compare_var_counts.
int compare_var_counts(const void *a, const void *b);
int compare_sign_var_counts(const void *a, const void *b);

// ---------------------------------------------------------------- ordering (order.cpp)

// Puts every product group into the order multiplications-then-divisions
// (a/b*c becomes a*c/b) and moves a positive term to the front of a sum that
// begins with a negative constant term (-2+x becomes x+-2).  In place, the
// length never changes; uses scratch for the moves.  Also the consistency
// check of the level structure: a malformed array prints an
// "Expression is corrupt!" message and aborts with ABORT_INTERNAL.
// Returns 1 when anything moved.
int reorder(token *p, int *np);

// The recursive worker for the group that begins at even position start at
// the given level.
int reorder_sub(token *p, int n, int start, int level);

// Exchanges the term starting at first with the term starting at other
// (other > first), both terms of the sum group at the given level; the
// operators between them stay in place.  Length unchanged; uses scratch.
void swap_terms(token *p, int n, int level, int first, int other);

// ---------------------------------------------------------------- identities (elim.cpp)

// One left-to-right pass that removes identity and absorbing constants
// (x+0, 1*x, x^1 -> x; 0*x, 0/x, 0%x -> 0; x^0, 1^x -> 1; 0-x -> -1*x),
// moves a constant factor to the front of its product, turns division by a
// constant into multiplication by its reciprocal, folds the sign of a
// negative constant term into the + or - before it and collapses a sum that
// holds one infinite constant into that infinity.  In place; the length only
// shrinks.  Returns 1 when something counted as a change (the moves, the
// sign folding and the division rewrite do not).
int elim_k(token *p, int *np);

// One pass simplifying powers of i# (i#^2 -> (-1)^1, i#^3 -> i#*-1), even
// powers of sign variables and negative constants (sign^2 -> 1^2), odd powers
// of sign variables (sign^3 -> sign^1, not counted) and division by i#
// (x/i# -> x*-1*i#).  In place; the length grows by 2 per division by i#,
// calling error_huge() before the array would pass n_tokens.  Returns 1 when
// something changed.
int elim_sign(token *p, int *np);
