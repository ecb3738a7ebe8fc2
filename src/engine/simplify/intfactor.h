// Factoring integers into primes by trial division with a mod-210 wheel.
//
// factor_one fills the process-wide table unique/ucnt/uno, which every call
// overwrites:  x = product over k < uno of unique[k]^ucnt[k].
#pragma once

#include "core/expr.h"

constexpr int UNIQUE_MAX = 64;  // table entries; fewer than 14 are ever used

extern double unique[UNIQUE_MAX];  // distinct factors, in the order found
extern int ucnt[UNIQUE_MAX];       // multiplicity of each
extern int uno;                    // entries in use

// Factors x (an integer with 0 < |x| < 1e14) into the table: 2, 3, 5, 7 and
// the wheel divisors in increasing order, then the last cofactor (a prime, or
// -1 for a negative number).  Returns 1 on success; 0 with an empty table
// when x is 0, not an integer, or 1e14 or more in magnitude.  factor_one(1)
// succeeds with an empty table.
int factor_one(double x);

// Divides the remaining cofactor by p as often as it goes, recording p.
void factor_one_try(double p);

// The product of the table, unique[k] multiplied in ucnt[k] times; 1 when
// the table is empty.
double multiply_out_unique();

// Replaces every integer constant of the expression that is not a prime
// (or 1, 0, -1) by the product of its prime powers: 12 -> 2^2*3, x^12 ->
// x^(2^2*3), 12*x -> (2^2*3)*x.  In place; the length grows, calling
// error_huge() before it would pass n_tokens.  Returns 1 when a constant was
// replaced.
int factor_int(token *p, int *np);
