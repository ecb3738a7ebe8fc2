// Modulus simplification by the rules of integer congruences.  See
// factor.h for the contract of mod_simp.
//
// Which rules keep the value depends on the modulus in force.  With
// true_modulus on, x % n is x - n*floor(x/n): any x - k*n with an integer k
// has the same remainder, so an inner a % n (which is a - k*n) may be
// replaced by a anywhere its multiple stays a whole multiple of n.  With it
// off, x % n takes the sign of x, and two dividends that are congruent give
// the same remainder only when they also have the same sign.  That holds for
// (a % n) % n, whose inner remainder already has a's sign and is below |n|,
// and for ((a % n)*b) % n with integers, where (a % n)*b has the sign of
// a*b; it fails for a sum ((a % 3 + c) % 3 at a = -5, c = 4 is 2, (a + c) % 3
// is -1) and for a dividend replaced by its remainder ((2*x + 3) % x at
// x = -2 is -1, 3 % x is 1).  Those two rules are made only with
// true_modulus on.
#include <cstdio>
#include <cstring>

#include "core/message.h"
#include "core/walk.h"
#include "engine/poly/factor.h"
#include "engine/poly/poly.h"
#include "engine/simplify/compare.h"

namespace {

bool is_op_at(const token &t, int op, int level) {
    return t.kind == K_OPERATOR && t.value.op == op && t.level == level;
}

// One past the divisor of the modulus operator at k: a lone operand at the
// operator's level, or the run above it.
int divisor_end(const token *p, int n, int k) {
    if (p[k + 1].level <= p[k].level) return k + 2;
    return run_end(p, n, k + 1, p[k].level + 1);
}

bool same_expr(const token *a, int na, const token *b, int nb) {
    int opposite = 0;
    return se_compare(a, na, b, nb, &opposite) && !opposite;
}

// The modulus at k (within [.., end)) has the divisor d[0, nd) and its
// divisor runs exactly to end.
bool mod_by(const token *p, int k, int end, const token *d, int nd) {
    return divisor_end(p, end, k) == end && same_expr(p + k + 1, end - k - 1, d, nd);
}

void remove_modulus(token *p, int *np, int k) {
    int end = divisor_end(p, *np, k);
    memmove(p + k, p + end, sizeof(token) * (size_t)(*np - end));
    *np -= end - k;
}

// The top operator of P = p[s, e) at level: the last one found, or 0.
int top_op(const token *p, int s, int e, int level) {
    int op = 0;
    for (int j = s + 1; j < e; j += 2)
        if (p[j].level == level) op = p[j].value.op;
    return op;
}

// Rule a, for the sum P = p[s, e) with its terms at level L + 1: an inner
// % D in a term, as the term's own modulus or in an integer product term.
// Position of the modulus to remove, or -1.
int sum_rule(const token *p, int s, int e, int L, const token *d, int nd) {
    for (int ts = s; ts < e;) {
        int te = ts + 1;
        while (te < e && !(p[te].kind == K_OPERATOR && p[te].level == L + 1)) te++;
        for (int j = ts + 1; j < te; j += 2) {
            if (p[j].level != L + 2) continue;
            if (p[j].value.op == OP_TIMES) {
                if (is_integer_expr(p + ts, te - ts))
                    for (int k = ts + 1; k < te; k += 2)
                        if (is_op_at(p[k], OP_MODULUS, L + 3) &&
                            mod_by(p, k, run_end(p, te, k + 1, L + 3), d, nd))
                            return k;
                break;
            }
            if (p[j].value.op == OP_MODULUS && mod_by(p, j, te, d, nd)) return j;
        }
        ts = te + 1;
    }
    return -1;
}

// Rule b, for the integer product P = p[s, e) with its factors at level
// L + 1: a factor's own % D.  Position of the modulus to remove, or -1.
int product_rule(const token *p, int s, int e, int L, const token *d, int nd) {
    for (int fs = s; fs < e;) {
        int fe = fs + 1;
        while (fe < e && !(p[fe].kind == K_OPERATOR && p[fe].level == L + 1)) fe++;
        for (int k = fs + 1; k < fe; k += 2)
            if (is_op_at(p[k], OP_MODULUS, L + 2) && mod_by(p, k, fe, d, nd)) return k;
        fs = fe + 1;
    }
    return -1;
}

// The remainder rule: P = p[s, e) becomes its remainder after division by D when the
// division makes it simpler and the quotient takes integer values.
int remainder_rule(token *p, int *np, int s, int e, int L, const token *d, int nd) {
    long v = 0;
    if (poly_div(p + s, e - s, d, nd, &v) != 1) return 0;
    if (!is_integer_expr(tlhs, n_tlhs)) return 0;
    if (*np - (e - s) + n_trhs > n_tokens) error_huge();
    for (int i = 0; i < n_tlhs; i += 2) {
        if (tlhs[i].kind == K_VARIABLE) {
            msg_text("Modulus simplification made some variables integer only.\n");
            break;
        }
    }
    for (int i = 0; i < n_trhs; i++) trhs[i].level += L;
    memmove(p + s + n_trhs, p + e, sizeof(token) * (size_t)(*np - e));
    memcpy(p + s, trhs, sizeof(token) * (size_t)n_trhs);
    *np += n_trhs - (e - s);
    return 1;
}

// The modulus at k, level L, whose dividend is p[s, k).
int simplify_modulus(token *p, int *np, int s, int k, int L) {
    const int dend = divisor_end(p, *np, k);
    const token *d = p + k + 1;
    const int nd = dend - k - 1;
    int at = -1;
    switch (top_op(p, s, k, L + 1)) {
    case OP_PLUS:
    case OP_MINUS:
        if (true_modulus) at = sum_rule(p, s, k, L, d, nd);
        break;
    case OP_TIMES:
        if (is_integer_expr(p + s, k - s)) at = product_rule(p, s, k, L, d, nd);
        break;
    case OP_MODULUS:
        for (int j = s + 1; j < k; j += 2)
            if (is_op_at(p[j], OP_MODULUS, L + 1) && divisor_end(p, k, j) == k &&
                same_expr(p + j + 1, k - j - 1, d, nd))
                at = j;
        break;
    default:
        break;
    }
    if (at >= 0) {
        remove_modulus(p, np, at);
        return 1;
    }
    return true_modulus && remainder_rule(p, np, s, k, L, d, nd);
}

// The walk over the run that begins at start with operators of level >=
// level: deeper runs first, and this run only when none of them changed.
int mod_simp_sub(token *p, int *np, int start, int level) {
    int end = run_end(p, *np, start, level);
    for (int i = start; i < end;) {
        if (p[i].level > level) {
            if (mod_simp_sub(p, np, i, level + 1)) return 1;
            i = run_end(p, end, i, level + 1);
        } else {
            i++;
        }
    }
    // Only a modulus that opens its group: the dividend is the run before it.
    int k = start + 1;
    while (k < end && p[k].level != level) k += 2;
    if (k >= end || !is_op_at(p[k], OP_MODULUS, level)) return 0;
    return simplify_modulus(p, np, start, k, level);
}

}  // namespace

int mod_simp(token *p, int *np) {
    if (*np < 3) return 0;
    return mod_simp_sub(p, np, 0, 1);
}
