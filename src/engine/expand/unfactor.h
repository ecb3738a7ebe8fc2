// Multiplying out: products distributed over sums, powers distributed over
// products, sums in exponents split into products of powers, and small
// constant powers of sums written as repeated products.
//
// Every entry takes an expression (first token, pointer to its length) and
// rewrites it in place, leaving it in level normal form.  The pieces are
// built in the shared scratch buffer, so these routines must not be nested
// inside one another and scratch holds nothing across a call.
//
// How fractions are split is steered by partial_flag (core/expr.h):
//   0  every fraction may be split into a sum of fractions
//   1  a fraction whose denominator holds a + or - is kept whole (default)
//   2  every fraction is kept whole
// In every mode numerators are still multiplied out.
//
// Size: rules T, P and E (and unsimp_power, uf_neg_help, patch_root_div)
// check before they change anything and abort with ABORT_TOO_BIG when the
// result would pass n_tokens, so the expression keeps the rewrites already
// made.  Rule R never aborts: with less than 10 tokens to spare it leaves
// the power alone.
#pragma once

#include "core/expr.h"

// Expansion modes of sub_ufactor: which operators are considered, and which
// rules are tried on them.
enum uf_mode {
    UF_ALLPOWER = 0,      // ^ : distribute over a product base (P), else split a sum exponent (E)
    UF_TIMES = 1,         // * and / : distribute over one sum factor (T)
    UF_POWER = 2,         // ^ : rule P only
    UF_PPLUS = 4,         // ^ : rule E only
    UF_REPEAT = 6,        // ^ : repeated product (R), only for sums to small powers
    UF_REPEAT_ALWAYS = 8  // ^ : repeated product (R) for any base and constant power
};

// (a*b/c)^n -> a^n*b^n/c^n.  organize, one pass, organize.  True if changed.
int uf_power(token *p, int *np);
// x^(a+b-c) -> x^a*x^b/x^c.  organize, one pass, organize.  True if changed.
int uf_pplus(token *p, int *np);
// Rules P and E until nothing changes.
void uf_allpower(token *p, int *np);
// (x+1)^3 -> (x+1)*(x+1)*(x+1), (x+1)^1.5 -> (x+1)^0.5*(x+1), 2^2.5 ->
// 2^0.5*2*2; a variable to a power and a sum to a non-integer power above 2
// are left alone.  Then patch_root_div.
void uf_repeat(token *p, int *np);
// As uf_repeat for any base: x^2.5 -> x^0.5*x*x.  No patch_root_div.
void uf_repeat_always(token *p, int *np);
// Distributes products over sums under partial_flag until nothing changes.
// True if any pass changed something.
int uf_times(token *p, int *np);
// uf_times and simp_loop alternately until uf_times changes nothing.  A
// polynomial side takes the shorter way of uf_poly_tsimp (uf_poly.h) to the
// same result.
void uf_tsimp(token *p, int *np);
// uf_allpower, uf_repeat, uf_times; returns the result of uf_times.
int ufactor(token *p, int *np);
// The standard expansion behind the unfactor command: uf_tsimp, uf_power,
// uf_repeat, uf_tsimp.  An empty expression (length 0) is left alone.
void uf_simp(token *p, int *np);
// uf_power, uf_tsimp: as uf_simp without repeated products.
void uf_simp_no_repeat(token *p, int *np);

// One pass of the rules of the given mode over every operator it considers.
// In place; the length may grow or shrink.  True if anything changed.
int sub_ufactor(token *p, int *np, int mode);

// Raises the numerator of every division whose denominator holds a sum (every
// division when partial_flag is 2) two levels, so that rule T multiplies out
// inside the numerator but never splits the fraction.  In place, the length
// never changes; the levels are left untidy for the pass that follows.
void uf_group_numerators(token *p, int *np);

// X/B^E -> X*B^(-1*E) for every power with a non-constant exponent that is the
// whole divisor of a division.  In place; grows by 2 per rewrite
// (ABORT_TOO_BIG first when full).  True if anything changed.
int unsimp_power(token *p, int *np);

// -3*x -> 3/-1*x for every negative constant that is the left operand of a
// * or /.  In place; grows by 2 per rewrite (ABORT_TOO_BIG first when full).
void uf_neg_help(token *p, int *np);

// X/k1^k2 for constants: X*(1/k1)^k2 when k1 is not an integer (and the
// rewrite keeps the value, see the routine), X/k1/k1^(k2-1) when k1 is an
// integer and 0 < k2 < 1, which moves the root into the numerator.  In place;
// the second form grows by 2 (ABORT_TOO_BIG first when full).
void patch_root_div(token *p, int *np);
