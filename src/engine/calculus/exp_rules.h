// Integration, the Laplace transform and limits at infinity of
// exponential-polynomial terms (see exp_terms.h).
#pragma once

#include "engine/calculus/exp_terms.h"

// Term rules with the contract of integrate_term and laplace_term: the term
// p[t0, t1) is rewritten in place (the length changes; ABORT_TOO_BIG first
// when it would pass n_tokens).  1 on success, 0 (p unchanged) for a term
// that is not C * v^n * G(v), or whose integral needs n whole, or whose
// transform needs n > -1.
int ep_integrate_term(token *p, int *np, int t0, int t1, long v);
int ep_laplace_term(token *p, int *np, int t0, int t1, long v);

// Gamma(x) as tokens: (x-1)! for whole x-1, a rational times pi^0.5 for x a
// half-integer, else its value.
tvec gamma_tokens(double x);

enum ep_limit_result { EP_LIMIT_FOUND, EP_LIMIT_NONE, EP_LIMIT_UNKNOWN };

// The limit of p[0, n) as v goes to +infinity (direction 1) or -infinity
// (-1), for a sum of exponential-polynomial terms with numeric rates, after
// multiplying it out: terms that decay vanish, terms free of v stay.
// EP_LIMIT_FOUND with the limit in *out, EP_LIMIT_NONE when a term grows or
// oscillates, EP_LIMIT_UNKNOWN when p is not such a sum.  Reads p only.
int ep_limit_at_infinity(const token *p, int n, long v, int direction, tvec *out);
