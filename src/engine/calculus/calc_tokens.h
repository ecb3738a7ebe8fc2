// Token helpers of the calculus, shared by its algorithms and its commands.
#pragma once

#include "core/expr.h"

// The simplification every calculus result ends in (the full simplifier with
// polynomial division off; quick selects its unprotected expansion).
void calc_result_simp(token *p, int *np, int quick);

// True for the lone constant 0.
inline bool is_zero_expr(const token *p, int n) {
    return n == 1 && p[0].kind == K_CONSTANT && p[0].value.constant == 0.0;
}

// True when every constant of p is finite.
bool calc_all_finite(const token *p, int n);

// Appends src[0, m) to p at *np with its levels raised by by, and one token;
// ABORT_TOO_BIG first when p would pass n_tokens.
void calc_append(token *p, int *np, const token *src, int m, int by);
inline void calc_append_token(token *p, int *np, token t) { calc_append(p, np, &t, 1, 0); }

// Adds by (which may be negative) to every level of p[from, to).
inline void calc_raise(token *p, int from, int to, int by) {
    for (int i = from; i < to; i++) p[i].level += by;
}

// Prime count of an encoded variable, and the variable with count primes.
inline int var_primes(long v) { return (int)((v / VAR_PRIME_STEP) & 7); }
inline long var_with_primes(long v, int count) {
    return (v & ~(long)(7L * VAR_PRIME_STEP)) | ((long)count * VAR_PRIME_STEP);
}
