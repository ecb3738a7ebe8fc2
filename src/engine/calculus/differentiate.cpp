// Symbolic differentiation of a token array, in place: the sum, product,
// quotient and power rules and the rule for a constant raised to a power that
// holds the variable.  The result is left for the caller to simplify.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/message.h"
#include "core/parse.h"
#include "core/walk.h"
#include "engine/calculus/calculus.h"
#include "engine/calculus/exp_terms.h"
#include "engine/complex/complex.h"

bool d_matches(const token &t, long v) {
    if (t.kind != K_VARIABLE) return false;
    if (v == VC_ALL) return is_ordinary_var(t.value.variable);
    return t.value.variable == (int32_t)v;
}

namespace {

bool any_match(const token *expr, int from, int to, long v) {
    for (int i = from; i < to; i++)
        if (d_matches(expr[i], v)) return true;
    return false;
}

// Opens a gap of k tokens at position at, moving the tail right.  Checks the
// new length against n_tokens first (ABORT_TOO_BIG).
void open_gap(token *expr, int *length, int at, int k) {
    if (*length + k > n_tokens) error_huge();
    memmove(expr + at + k, expr + at, sizeof(token) * (size_t)(*length - at));
    *length += k;
}

// Removes the k tokens from position at.
void close_gap(token *expr, int *length, int at, int k) {
    memmove(expr + at, expr + at + k, sizeof(token) * (size_t)(*length - at - k));
    *length -= k;
}

// Sum rule: every operand of level L, and every deeper group, is
// differentiated on its own; the operators stay.
int d_sum(token *expr, int *length, int p, int s, int L, long v) {
    int ok = 1;
    for (int i = p; i < s;) {
        int before = *length;
        if (!d_recurse(expr, length, i, L + 1, v)) ok = 0;
        s += *length - before;
        i = calc_operand_end(expr, i, s, L) + 1;
    }
    return ok;
}

// (u*w)' = u'*w + u*w'
int d_times(token *expr, int *length, int p, int q, int s, int L, long v) {
    int n = s - p;
    raise_levels(expr, p, s, 1);
    open_gap(expr, length, s, n + 1);
    expr[s] = make_operator(OP_PLUS, L);
    memcpy(expr + s + 1, expr + p, sizeof(token) * (size_t)n);
    int ok = d_recurse(expr, length, s + 1 + (q + 1 - p), L + 2, v);
    return d_recurse(expr, length, p, L + 2, v) && ok;
}

// (u/w)' = (u'*w - u*w')/w^2
int d_divide(token *expr, int *length, int p, int q, int s, int L, long v) {
    int n = s - p;
    int nw = s - (q + 1);
    raise_levels(expr, p, s, 2);
    expr[q].value.op = OP_TIMES;
    open_gap(expr, length, s, n + 1 + 1 + nw + 2);
    expr[s] = make_operator(OP_MINUS, L + 1);
    memcpy(expr + s + 1, expr + p, sizeof(token) * (size_t)n);
    int t = s + 1 + n;
    expr[t] = make_operator(OP_DIVIDE, L);
    memcpy(expr + t + 1, expr + q + 1, sizeof(token) * (size_t)nw);
    expr[t + 1 + nw] = make_operator(OP_POWER, L + 1);
    expr[t + 2 + nw] = make_constant(2.0, L + 1);
    int ok = d_recurse(expr, length, s + 1 + (q + 1 - p), L + 3, v);
    return d_recurse(expr, length, p, L + 3, v) && ok;
}

// (c^w)' = c^w * ln(c) * w' for a constant c whose logarithm is finite (a
// number, or any expression of numbers, e#, pi and i# such as 2*e#); 0 for
// any other base (x^x, and 0^x, whose logarithm is -inf).
int d_const_power(token *expr, int *length, int p, int q, int s, int L, long v) {
    complex_value c;
    if (!parse_complex(expr + p, q - p, &c) && !const_complex_value(expr + p, q - p, &c)) return 0;
    complex_value ln = complex_log(c);
    if (!std::isfinite(ln.re) || !std::isfinite(ln.im)) return 0;
    int nw = s - (q + 1);
    open_gap(expr, length, s, 7 + nw);
    token *t = expr + s;
    t[0] = make_operator(OP_TIMES, L);
    t[1] = make_constant(ln.re, L + 1);
    t[2] = make_operator(OP_PLUS, L + 1);
    t[3] = make_constant(ln.im, L + 2);
    t[4] = make_operator(OP_TIMES, L + 2);
    t[5] = make_variable(VC_I, L + 2);
    t[6] = make_operator(OP_TIMES, L);
    memcpy(t + 7, expr + q + 1, sizeof(token) * (size_t)nw);
    raise_levels(expr, p, s, 1);
    return d_recurse(expr, length, s + 7, L + 1, v);
}

// (u^w)' = w * u^(w-1) * u' for w free of v.  Built in scratch, then copied
// over [p, s).
int d_power(token *expr, int *length, int p, int q, int s, int L, long v) {
    int nu = q - p, nw = s - (q + 1);
    int m = nw + 1 + nu + 1 + nw + 2 + 1 + nu;
    if (*length - (s - p) + m > n_tokens) error_huge();
    token *t = scratch;
    int k = 0;
    memcpy(t + k, expr + q + 1, sizeof(token) * (size_t)nw);
    k += nw;
    t[k++] = make_operator(OP_TIMES, L);
    for (int i = p; i < q; i++) {
        t[k] = expr[i];
        t[k++].level += 1;
    }
    t[k] = expr[q];
    t[k++].level += 1;
    for (int i = q + 1; i < s; i++) {
        t[k] = expr[i];
        t[k++].level += 2;
    }
    t[k++] = make_operator(OP_MINUS, L + 2);
    t[k++] = make_constant(1.0, L + 2);
    t[k++] = make_operator(OP_TIMES, L);
    int u_copy = p + k;
    memcpy(t + k, expr + p, sizeof(token) * (size_t)nu);
    k += nu;
    open_gap(expr, length, s, m - (s - p));  // m > s - p: the rule always lengthens
    memcpy(expr + p, t, sizeof(token) * (size_t)m);
    return d_recurse(expr, length, u_copy, L + 1, v);
}

}  // namespace

int d_recurse(token *expr, int *length, int p, int L, long v) {
    if (expr[p].level < L) {
        bool one = d_matches(expr[p], v);
        expr[p] = make_constant(one ? 1.0 : 0.0, expr[p].level);
        return 1;
    }
    int s = p + 1, q = -1;
    for (; s < *length && expr[s].level >= L; s += 2) {
        if (expr[s].level != L) continue;
        if (q >= 0) {
            int a = expr[q].value.op, b = expr[s].value.op;
            bool sums = (a == OP_PLUS || a == OP_MINUS) && (b == OP_PLUS || b == OP_MINUS);
            if (!sums) {
                msg_text("Error in d_recurse().\n");
                return 0;
            }
        }
        q = s;
    }
    int op = q < 0 ? 0 : expr[q].value.op;
    switch (op) {
    case 0:
    case OP_PLUS:
    case OP_MINUS: return d_sum(expr, length, p, s, L, v);
    case OP_TIMES: return d_times(expr, length, p, q, s, L, v);
    case OP_DIVIDE: return d_divide(expr, length, p, q, s, L, v);
    case OP_POWER:
        if (any_match(expr, q, s, v)) return d_const_power(expr, length, p, q, s, L, v);
        return d_power(expr, length, p, q, s, L, v);
    default:
        if (any_match(expr, p, s, v)) return 0;
        close_gap(expr, length, p + 1, s - p - 1);
        expr[p] = make_constant(0.0, L);
        return 1;
    }
}

int differentiate(token *expr, int *length, long v) {
    organize(expr, length);
    for (int i = 1; i < *length; i += 2) {
        int op = expr[i].value.op;
        if (op == OP_TIMES || op == OP_DIVIDE) binary_parenthesize(expr, *length, i);
    }
    int ok = d_recurse(expr, length, 0, 1, v);
    check_expr(expr, *length, "differentiate");
    return ok;
}
