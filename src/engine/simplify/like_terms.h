// Combination of like terms and like factors.
//
// Each pass works in place on one expression in level normal form, makes a
// bounded amount of rewriting and returns nonzero when it changed something.
// Results are left raw (x*(2*1+3*1), x^(1+1)): the simplification drivers
// re-normalise levels and fold constants between calls, which turns them
// into 5*x and x^2.  Replacements are built in `scratch` and then moved into
// the expression; every growth is checked against n_tokens first and calls
// error_huge() (ABORT_TOO_BIG) before the expression is touched.
#pragma once

#include "core/expr.h"

// Merges terms of a sum that are equal apart from their leading numeric
// coefficient: 2*x+3*x -> x*(2*1+3*1), x-x -> x*(1-1).
// In place; the length shrinks or grows; error_huge when full.  1 if changed.
int subtract_itself(token *p, int *np);

// Takes a factor common to two terms of a sum out in front:
// a*x+b*x -> x*(a*1+b*1).  v = 0: any factor, and also the common part of
// two powers of one base (x^2+x^3 -> x^2*(x^(2-2)*1+x^(3-2)));
// v = VC_ALL: any factor, exact matches only; any other v: only factors that
// contain v, and, when dv is neither 0 nor 1, only factors holding a power
// whose exponent is the constant dv and whose base contains v.
// In place; the length may change; error_huge when full.  1 if changed.
int factor_plus(token *p, int *np, long v, double dv);

// As factor_plus, for factors that stand after a division sign:
// a/x+b/x -> 1/x*(a/1+b/1).  Same contract.
int factor_divide(token *p, int *np, long v, double dv);

// Merges two factors of a product with equal bases into one power with the
// exponents added or subtracted: x*x -> x^(1+1), x^2/x -> x^(2-1).
// In place; the length may change; error_huge when full.  1 if changed.
int factor_times(token *p, int *np);

// Merges two powers of a product whose exponents share a factor into one
// power of a product: a^x*b^x -> (a^1*b^1)^x, a^x/b^x -> (a^1*b^-1)^x.
// In place; the length may change; error_huge when full.  1 if changed.
int factor_power(token *p, int *np);

// Takes the smallest numeric coefficient of a sum out:
// 6*x+9 -> (6*x/6+9/6)*6.  Mode 0: always; mode 1: inside parentheses
// always, in the top-level sum only when it divides every other leading
// constant; mode 2: only when it divides them everywhere; a mode above 2
// returns 0 at once.  Handles one sum per call (the innermost first).
// In place; the length grows; error_huge when full.  1 if changed.
int factor_constants(token *p, int *np, int mode);

// The walkers and pair routines behind the passes above.  A walker handles
// the group that begins at index start at the given level, then, where the
// pass says so, the groups nested in it.  kind: 0 factor_plus,
// 1 subtract_itself, 2 factor_divide.
int factor_plus_sub(token *p, int *np, int start, int level, long v, double dv, int kind);
int factor_term_pair(token *p, int *np, int loc, int i1, int n1, int i2, int n2, int d, int kind,
                     long v, double dv);
int factor_times_sub(token *p, int *np, int start, int level);
int factor_times_pair(token *p, int *np, int loc, int i1, int n1, int i2, int n2, int d);
int factor_power_sub(token *p, int *np, int start, int level);
int factor_power_pair(token *p, int *np, int loc, int i1, int n1, int i2, int n2, int d);

int factor_constants_sub(token *p, int *np, int start, int level, int mode);
