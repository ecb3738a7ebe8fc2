// When a power may be split over a product, or a power of a power merged,
// without changing the value anywhere: for every real value of the variables
// (with the real odd roots Vorelix takes of negative reals, (-8)^(1/3) = -2)
// and for every complex value (principal powers).  The symbolic mode of
// simplify (symb_flag) does not ask: it takes every base as positive.
#pragma once

#include "core/expr.h"

// True when the operand [s, e) (one token, or a parenthesised group) is a
// positive real whatever the variables are: a positive constant, e#, pi, a
// product, quotient or sum of such, or a power of such to a real constant
// exponent (2^0.5, e#^-1).
bool known_positive(const token *p, int s, int e);

// True when [s, e) is a real constant expression: constants, e#, pi and sign
// variables under + - * / only.
bool real_constant_expr(const token *p, int s, int e);

// The value of an exponent [s, e) made of constants under + - * / (2/9,
// -1*0.5, (0.25 + 1) + 0.125); false for anything else.
bool constant_exponent_value(const token *p, int s, int e, double *v);

// True when (u^e1)^e2 equals u^(e1*e2) for every real or complex u:
// e2 an integer (unless e1 is a principal root whose product with e2 is a
// real odd root: (x^(1/6))^2 is not x^(1/3) at x = -1), or -1 < e1 < 1 with
// branches that agree ((x^0.5)^0.5 is x^0.25; (x^(1/3))^0.5 is not x^(1/6)
// at x = -1, nor (x^0.5)^(2/3) the real x^(1/3)).
bool power_of_power_merges(double e1, double e2);
