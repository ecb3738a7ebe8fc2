// Exponential-polynomial terms: reading a term of an expression as
// C * v^n * c1^E1 * c2^E2 ... (C and the bases c free of v, each exponent E
// linear in v), the rate of its exponential part, and small builders of token
// vectors for the rules that rewrite such terms (integration by parts, the
// Laplace transform, closed-form sums).
#pragma once

#include <vector>

#include "core/expr.h"
#include "engine/complex/complex.h"

using tvec = std::vector<token>;

// ---------------------------------------------------------------- builders
//
// A tvec holds a well-formed expression whose smallest level is 1 (not
// necessarily in level normal form until tv_normal).

tvec tv_const(double d);
tvec tv_var(long v);
// a op b: both raised by one level, op at level 1.
tvec tv_join(const tvec &a, int op, const tvec &b);
// re + im*i#, or re alone when im is 0.
tvec tv_complex(complex_value c);
// The tokens p[a, b) with their levels shifted so that the smallest is 1.
tvec tv_range(const token *p, int a, int b);
// organize, then simp_loop (with a buffer of n_tokens; ABORT_TOO_BIG when the
// expression does not fit).
void tv_simp(tvec &e);
// Every v in e replaced by a copy of x.
void tv_subst(tvec &e, long v, const tvec &x);

// ---------------------------------------------------------------- constants

// True with the value in *out when p[0, n) holds constants, e#, pi and i#
// only, joined by + - * / ^ and factorial of real values, and its value is
// finite.  Reads only; keeps the error number.
bool const_complex_value(const token *p, int n, complex_value *out);

// ---------------------------------------------------------------- terms

// One term read as coef * v^power * exps, where exps (empty when there is no
// exponential factor) is the product and quotient of the factors c^E that
// hold v, and rate = d/dv of the logarithm of exps: the sum of E' * ln(c),
// free of v (G(v) = G(0) * e#^(rate*v)).
struct ep_term {
    tvec coef;            // free of v; the constant 1 when there is none
    double power = 0.0;   // exponent of v (a real number)
    tvec exps;            // product of the exponential factors, or empty
    tvec rate;            // simplified rate, or empty when exps is
    bool rate_known = false;  // rate is a number, held in rate_value
    complex_value rate_value{0.0, 0.0};
};

// Reads the term p[t0, t1) of an expression (a product and quotient of
// factors, or one factor).  False when a factor holds v in another way: v
// under a sum, a power of v whose exponent is not a real constant, v in an
// exponent over a base that is not constant or is 0, an exponent that is not
// linear in v.  Reads only.
bool ep_read_term(const token *p, int t0, int t1, long v, ep_term *out);

// The top-level terms of p[0, n) (one term when p is not a sum), each with
// its sign: false when one is not an exponential-polynomial term.
struct ep_signed_term {
    int sign;  // +1 or -1
    ep_term term;
};
bool ep_read_sum(const token *p, int n, long v, std::vector<ep_signed_term> *out);

// The whole number n when d is one (within 1e-12), else -1.
int whole_number(double d);
