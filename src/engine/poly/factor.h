// Symbolic factoring of the parenthesised sums of an expression, and the
// simplification of moduli by the rules of congruences.
#pragma once

#include "core/expr.h"

// Splits the first sum (walking from the outermost level in) that pf_sub can
// split into a product of polynomials, in place.  True when one was split.
// p must lie outside the work areas.
int poly_factor(token *p, int *np, int do_symbolic);

// Tries to split the sum p[start, start+count), whose operators at level L
// are + or -, into a product at level L: first by repeated factors (the GCD
// of A and v*dA/dv), then, when that finds nothing and do_symbolic is set, by
// the coefficient of a leading power.  Each split is exact: the factors
// multiply back to A.  An abort other than ABORT_INTERNAL ends the attempt
// with what was already split kept; the expression stays well formed.  True
// when the sum was split.
// A sum that enters the exact kernel (kernel.h) is split there into its
// content and irreducible factors over Q, each with its multiplicity as a
// power; any other goes the floating-point way below.
int pf_sub(token *p, int *np, int start, int count, int L, int do_symbolic);
// The repeated-factor and trial-factor methods on floating-point
// coefficients alone.
int pf_sub_repeated_double(token *p, int *np, int start, int count, int L, int do_symbolic);

// A side that is one long sum of polynomial terms: the like-term passes pair
// its terms two by two, so the simplifier lets the exact kernel split it
// first (poly_factor_long_sum) and runs those passes on the factors.
constexpr int POLY_LONG_SUM_TERMS = 32;

// Splits p, when it is one sum of at least POLY_LONG_SUM_TERMS terms that
// enters the exact kernel, into its content and irreducible factors there,
// as poly_factor would split it; nothing else is tried.  True when split.
// p must lie outside the work areas.
int poly_factor_long_sum(token *p, int *np);

// Marks a simplification while it runs: within the outermost one, pf_sub
// remembers the sums the floating-point way could not split (the
// simplifier asks again about the same sums in its later rounds, and the
// answer depends only on the sum and the flags in force); the memory is
// dropped when the outermost one ends.
class unsplit_memory_scope {
  public:
    unsplit_memory_scope();
    ~unsplit_memory_scope();
    unsplit_memory_scope(const unsplit_memory_scope &) = delete;
    unsplit_memory_scope &operator=(const unsplit_memory_scope &) = delete;
};

// Makes one simplification of a modulus, from the innermost parentheses out:
// an inner % n made redundant by an outer % n is removed, or a polynomial
// dividend is replaced by its remainder after division by the modulus when
// that is simpler and the quotient takes integer values (printing that the
// variables are then taken to be integers).  Only rewrites that keep the
// value under the modulus in force are made: with true_modulus off the
// remainder takes the dividend's sign, and removing an inner modulus from a
// sum, or replacing a dividend by its remainder, could change that sign, so
// only the product and double-modulus rules apply.  ABORT_TOO_BIG, before
// anything changes, when the remainder does not fit.  True when a rewrite was
// made.  p must lie outside the work areas.
int mod_simp(token *p, int *np);
