// Small helpers over the terms of one side, shared by the solver files.
// A term is a maximal run of tokens holding no level-1 operator; the level-1
// operator in front of it is its operator (the first term has none).
#pragma once

#include "core/expr.h"
#include "core/walk.h"

namespace solve_detail {

// Adds k to the level of every token of p[0..n).  In place, length unchanged.
inline void raise_levels(token *p, int n, int k = 1) {
    for (int i = 0; i < n; i++) p[i].level += k;
}

// OP_PLUS for + and -, OP_TIMES for * and /, any other code itself.
inline int op_class(int op) {
    if (op == OP_PLUS || op == OP_MINUS) return OP_PLUS;
    if (op == OP_TIMES || op == OP_DIVIDE) return OP_TIMES;
    return op;
}

// Index of the first level-1 operator at or after the odd position from, or n.
inline int next_level1_op(const token *p, int n, int from) {
    if (from % 2 == 0) from++;
    for (int i = from; i < n; i += 2)
        if (p[i].level == 1) return i;
    return n;
}

// The operation of the term starting at even position start: its operator,
// or for the first term the class of the next level-1 operator (OP_PLUS when
// there is none).
inline int term_operation(const token *p, int n, int start) {
    if (start > 0) return p[start - 1].value.op;
    int j = next_level1_op(p, n, 1);
    return j < n ? op_class(p[j].value.op) : OP_PLUS;
}

inline bool is_constant(const token &t, double d) {
    return t.kind == K_CONSTANT && t.value.constant == d;
}

inline bool is_var(const token &t, long v) {
    return t.kind == K_VARIABLE && t.value.variable == (int32_t)v;
}

// Occurrences of variable v among the operands of p[0..n).
inline int count_var(const token *p, int n, long v) {
    int c = 0;
    for (int i = 0; i < n; i += 2)
        if (is_var(p[i], v)) c++;
    return c;
}

}  // namespace solve_detail
