// The vocabulary of token walks: operator tests, the end of an operand and
// of a run, level raising and token copies.  A file that walks tokens uses
// these instead of defining its own.
#pragma once

#include <cstring>

#include "core/expr.h"

// True when t is the operator op.
inline bool is_op(const token &t, int op) { return t.kind == K_OPERATOR && t.value.op == op; }

// + and -: the operators of a sum.
inline bool is_additive(int op) { return op == OP_PLUS || op == OP_MINUS; }
inline bool is_additive(const token &t) { return t.kind == K_OPERATOR && is_additive(t.value.op); }

// * and /: the operators of a product.
inline bool is_multiplicative(int op) { return op == OP_TIMES || op == OP_DIVIDE; }
inline bool is_multiplicative(const token &t) {
    return t.kind == K_OPERATOR && is_multiplicative(t.value.op);
}

// One past the run that begins at start with levels of at least level: the
// index of the first token below level, or n.
inline int run_end(const token *p, int n, int start, int level) {
    int i = start;
    while (i < n && p[i].level >= level) i++;
    return i;
}

// One past the operand that starts at i in a group of the given level: the
// index of the first operator after i at that level or below, or n.
inline int operand_end(const token *p, int n, int i, int level) {
    int j = i + 1;
    while (j < n && p[j].level > level) j += 2;
    return j;
}

// Adds by to the level of every token of p[from, to).  In place.
inline void raise_levels(token *p, int from, int to, int by) {
    for (int i = from; i < to; i++) p[i].level += by;
}

// Copies n tokens from src to dst; the ranges may overlap.
inline void copy_tokens(token *dst, const token *src, int n) {
    if (n > 0 && dst != src) memmove(dst, src, sizeof(token) * (size_t)n);
}
