// Polynomials: measuring terms and degrees, long and heuristic division,
// greatest common divisors and the cancellation of common factors.
//
// The measuring routines (terms.cpp) only read their input.  The division
// and GCD routines work in the shared areas and leave their results there:
//
//   poly_div, smart_div   trhs = remainder, tlhs = quotient
//   poly_gcd              trhs = G,        tlhs = A/G
//   poly2_gcd(A, B)       tlhs = A/G,      trhs = B/G
//
// They also use divisor, quotient, gcd_divisor and scratch, so a caller takes
// its results out before it calls any other routine declared here.  Operands
// may be trhs (dividend) and tlhs (divisor) themselves; any other operand
// must lie outside the work areas.  These routines fail quietly (result 0)
// when an expression would outgrow a work area; only ABORT_INTERNAL passes.
#pragma once

#include "core/expr.h"

// ---------------------------------------------------------------- terms (terms.cpp)

// Number of + and - operators at the lowest operator level; 0 when the
// expression is not a sum.
int level1_plus(const token *p, int n);
// Number of variable tokens.
int var_count(const token *p, int n);
// The k-th (1-based) term of the sum at level 1 (the whole expression when it
// is not a sum there): true with its start and token count, false when there
// are fewer than k terms.
int get_term(const token *p, int n, int k, int *start, int *len);
// Token count without the purely constant factors of the top-level product:
// 2*x*3 gives 1; a constant alone gives -1.
int basic_size(const token *p, int n);
// True only when the expression takes integer values whenever its ordinary
// variables do: no division, no i#, e# or pi, no non-integer constant and
// only powers to non-negative integer constants.
int is_integer_expr(const token *p, int n);
// True when every top-level term is a polynomial term in v: v occurs at
// most once per term, as a factor or as the base of a power (any exponent),
// and, when allow_divide is 0, never right after a division sign.
int poly_in_v(const token *p, int n, long v, int allow_divide);
// The same test for one term.
int poly_in_v_sub(const token *p, int n, long v, int allow_divide);
// The tie-break values of the top-level term that begins at start:
// tv[0] total degree (divisor powers count negative), tv[1] sum of the
// variable codes, tv[2] degree-weighted sum of the codes.
void term_value(double tv[3], const token *p, int n, int start);
// The top-level term with the greatest constant power of *vp (0: of any
// variable; *vp is then set to the one chosen).  *dcodep selects where an
// occurrence counts: 0 outside any divisor, 1 inside, 2 both (and it is set
// to the chosen term's state, 0 or 1), 3 both.  Sets *power (0 when the
// variable does not occur where it counts; a bare variable counts 1), *start
// (-1 when no term was chosen) and *len.  Among terms with equal powers the
// one with the smallest term_value wins.  Returns the number of terms tied at
// the greatest power, counted only when a variable was given.
int find_greatest_power(const token *p, int n, long *vp, double *power, int *start, int *len,
                        int *dcodep);
// The variable to divide p1 by p2 in: the most frequent variable of p1
// (ordinary variables before i# and sign variables) in which p2 has a power
// that p1 reaches at no fewer terms.  Returns its number of occurrences in p1
// with *vp set, or 0 when no variable qualifies.  At most FHC_MAX_VARS
// distinct variables (those of lowest code) are considered.
int find_highest_count(const token *p1, int n1, const token *p2, int n2, long *vp);
constexpr int FHC_MAX_VARS = 500;

// ---------------------------------------------------------------- division (division.cpp)

extern int n_quotient, n_divisor;  // lengths of the quotient and divisor buffers

// Long division of dividend by divisor in the base variable *vp (0: chosen by
// find_highest_count; set to the one used).  Returns 1 when divided and the
// result is simpler (or the remainder is 0), -1 when divided but not
// simpler, -2 when the remainder is larger than both operands, 0 when the
// division failed.  On a non-zero result tlhs holds the quotient and trhs the
// remainder, both expanded; on 0 they are undefined.
// Both operands that enter the exact kernel (kernel.h) are divided exactly;
// otherwise, and when the divisor's leading coefficient in the base
// variable is not a constant and the division is not exact, the long
// division on floating-point coefficients runs.
int poly_div(const token *d1, int n1, const token *d2, int n2, long *vp);
// The long division on floating-point coefficients alone, each step built
// and expanded in the token form.
int poly_div_long_double(const token *d1, int n1, const token *d2, int n2, long *vp);
// Heuristic division by a divisor in several variables, keyed on the divisor
// term with the fewest variables.  1 with the quotient in tlhs and the
// remainder in trhs, 0 when it failed.  Unguarded: an overflow outside its
// poly_div calls aborts the command.
// An exact division of operands that enter the kernel is made there.
int smart_div(const token *d1, int n1, const token *d2, int n2);
// The heuristic division on floating-point coefficients alone.
int smart_div_heuristic_double(const token *d1, int n1, const token *d2, int n2);
// Rewrites one fraction N/D whose numerator factor N is a sum as Q + R/D
// when that does not add variables.  poly_first chooses poly_div before
// smart_div; regroup runs group_proc first.  p must lie outside the work
// areas (it is left alone otherwise).  True when a fraction was rewritten.
int div_remainder(token *p, int *np, int poly_first, int regroup);

// ---------------------------------------------------------------- GCD (gcd.cpp)

extern int len_d;  // length of gcd_divisor

// Euclid's loop on trhs (larger) and gcd_divisor (smaller): the number of
// divisions until a zero remainder (gcd_divisor is then the GCD), or 0.
int poly_gcd_loop(long *vp);
// GCD of the polynomial factors of b with a.  The count of divisions, with
// trhs = G and tlhs = A/G, or 0.  G is accepted only when it divides both
// operands exactly.
// Operands that enter the exact kernel get their whole GCD (monomial and
// multivariate factors included) from it.
int poly_gcd(const token *a, int na, const token *b, int nb, long v);
// Euclid's algorithm on floating-point coefficients alone, on the sum
// factors of b.
int poly_gcd_euclid_double(const token *a, int na, const token *b, int nb, long v);
// GCD of a and b (b must expand to a sum), with both cofactors: the count of
// divisions, with tlhs = A/G and trhs = B/G, or 0.
int poly2_gcd(const token *a, int na, const token *b, int nb, long v);
int poly2_gcd_euclid_double(const token *a, int na, const token *b, int nb, long v);
// Reduces tlhs to the product of its parenthesised sum factors
// (3*x*(x+1)*(x-2)/y becomes (x+1)*(x-2)).  False when there is none or
// tlhs is not a product of factors.
int remove_factors();
// Replaces p[start, start+count) by tlhs * trhs, with the * at level lvl and
// both factors raised by lvl.  ABORT_TOO_BIG, before anything changes, when
// the result would not fit.
void save_factors(token *p, int *np, int start, int count, int lvl);
// Cancels the polynomial GCD of a numerator factor and its divisor, the first
// found in a walk from the innermost parentheses out.  p must lie outside the
// work areas.  ABORT_TOO_BIG, before anything changes, when the cancelled
// form would not fit.  True when a factor was cancelled.
int polydiv_simp(token *p, int *np);
