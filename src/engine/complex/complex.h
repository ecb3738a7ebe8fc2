// Complex constants: arithmetic on (re, im) pairs, reading a complex constant
// such as 1+2*i# out of a token array, and evaluating powers whose base or
// exponent is a complex constant.
#pragma once

#include "core/expr.h"

struct complex_value {
    double re;
    double im;
};

// Pure arithmetic.  Division by zero and the logarithm of zero follow IEEE
// arithmetic (infinities or NaN); callers test operands where it matters.
// None of these leaves the math library's error number changed.
complex_value complex_add(complex_value a, complex_value b);
complex_value complex_negate(complex_value a);
complex_value complex_mult(complex_value a, complex_value b);
complex_value complex_div(complex_value a, complex_value b);
complex_value complex_log(complex_value a);  // principal logarithm
complex_value complex_exp(complex_value a);
complex_value complex_pow(complex_value a, complex_value b);  // principal power, fixed up

// Clears a component that is below 5e-14 times the other one.  Changes *a in
// place; returns 1 when it cleared one, else 0.
int complex_fixup(complex_value *a);

// True when p[0..n) is one token that is a constant, or the variable e# or
// pi; stores its value in *d.
int get_constant(const token *p, int n, double *d);

// True when p[0..n) is a complex constant of one of the shapes c, i#, c*i#,
// i#*c, c+c*i#, c-i#, c*i#+c, c*i#-c (c a constant, e# or pi, each operand a
// lone token at its operator's level); stores it in *out.  Reads only.
int parse_complex(const token *p, int n, complex_value *out);

// Evaluates the first power (from the left) whose base and exponent are both
// complex constants, one at least with a nonzero imaginary part, into
// re + im*i#.  In place; the length may grow by up to 2 (ABORT_TOO_BIG when
// that would pass n_tokens, before anything changes).  Prints "Warning:
// Complex number root taken." unless debug_level is negative.  Returns 1 when
// it evaluated a power, 0 when none qualified.
int complex_root_simp(token *p, int *np);

// The k-th of the n n-th roots of w (w not 0, 1 <= n, 0 <= k < n): modulus
// |w|^(1/n), angle (arg w + 2*pi*k)/n, fixed up.  The modulus is worked out
// from the larger component, so it neither overflows nor underflows for any
// finite w (the roots of 1e-200 are not 0, those of 1e200 not infinite).
complex_value complex_root(complex_value w, int n, int k);

// Most roots the roots command computes, plus one.
constexpr double ROOTS_LIMIT = 1000;

// The real (want_imaginary 0) or imaginary part of the equation named by
// text (default the current one), as a new current equation space.  The
// source side is left simplified and expanded when a part is made; on a
// refusal it is given back as it was.  1 on success, 0 after the message.
int complex_part_sub(char *text, int want_imaginary);
