// Small builders shared by the division and GCD routines: copying runs of
// tokens with their levels raised, and recognising the constant 0.
#pragma once

#include <cstring>

#include "core/expr.h"

namespace poly_build {

// Appends src[0..n) to dst at *len with every level raised by raise.  The
// caller has checked the room.
inline void append(token *dst, int *len, const token *src, int n, int raise) {
    for (int i = 0; i < n; i++) {
        dst[*len + i] = src[i];
        dst[*len + i].level += raise;
    }
    *len += n;
}

inline void append_op(token *dst, int *len, int op, int level) {
    dst[(*len)++] = make_operator(op, level);
}

inline void copy(token *dst, int *dst_len, const token *src, int n) {
    if (dst != src) memmove(dst, src, sizeof(token) * (size_t)n);
    *dst_len = n;
}

// The single constant 0.
inline bool is_zero(const token *p, int n) {
    return n == 1 && p[0].kind == K_CONSTANT && p[0].value.constant == 0.0;
}

inline bool is_additive_op(const token &t) {
    return t.kind == K_OPERATOR && (t.value.op == OP_PLUS || t.value.op == OP_MINUS);
}

// True when the run p[0..n) has a + or - at the given level.
inline bool has_sum_at(const token *p, int n, int level) {
    for (int i = 1; i < n; i += 2)
        if (p[i].level == level && is_additive_op(p[i])) return true;
    return false;
}

}  // namespace poly_build
