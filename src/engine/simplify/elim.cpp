// Removal of identity and absorbing constants, and the simplification of
// powers of i# and of sign variables.
#include <cmath>
#include <cstring>

#include "core/fraction.h"
#include "core/parse.h"
#include "engine/simplify/compare.h"

namespace {

inline bool const_at(const token &t, int level) {
    return t.kind == K_CONSTANT && t.level == level;
}

// First token of the group whose operator at `level` sits at position i.
inline int group_start(const token *p, int i, int level) {
    int j = i;
    while (j > 0 && p[j - 1].level >= level) j--;
    return j;
}

// Position just after the group whose operator at `level` sits at i.
inline int group_end(const token *p, int n, int i, int level) {
    int j = i;
    while (j < n && p[j].level >= level) j++;
    return j;
}

// The operand at level `level` ending at position k (k even) is the first of
// its group, or follows the operator `op`.
inline bool opens_or_follows(const token *p, int k, int level, int op) {
    return k == 0 || p[k - 1].level < level || p[k - 1].value.op == op;
}

inline void remove_tokens(token *p, int *np, int from, int count) {
    memmove(p + from, p + from + count, sizeof(token) * (size_t)(*np - from - count));
    *np -= count;
}

// Replaces the sum group [start, end) by the one constant at k, negated when
// it was subtracted, when no other constant of the group is infinite or not
// a number.  Returns 1 when it did.
int collapse_infinity(token *p, int *np, int k, int level) {
    int start = group_start(p, k, level);
    int end = group_end(p, *np, k, level);
    for (int j = start; j < end; j++)
        if (j != k && p[j].kind == K_CONSTANT && !std::isfinite(p[j].value.constant)) return 0;
    double v = p[k].value.constant;
    if (k > start && p[k - 1].value.op == OP_MINUS) v = -v;
    p[start] = make_constant(v, level);
    remove_tokens(p, np, start + 1, end - start - 1);
    return 1;
}

// Removes the operator at i and everything after it up to the end of its
// group at `level`: an absorbing operand (0*x*y, 0/x, 0%x, 1^x) stays alone.
inline void keep_only_first(token *p, int *np, int i, int level) {
    remove_tokens(p, np, i, group_end(p, *np, i, level) - i);
}

}  // namespace

// In place, the length only shrinks; never needs room.
int elim_k(token *p, int *np) {
    if (*np < 3) return 0;
    int changed = 0;
    int i = 1;
    while (i + 1 < *np) {
        if (p[i].kind != K_OPERATOR) {  // an operand left here by an edit
            i++;
            continue;
        }
        const int L = p[i].level;
        token &a = p[i - 1];
        token &b = p[i + 1];
        const bool a_const = const_at(a, L);
        const bool b_const = const_at(b, L);
        int c = p[i].value.op;

        if (c == OP_PLUS || c == OP_MINUS) {
            // x+-2*y -> x-2*y: the sign of a leading constant factor goes
            // into the operator.  Not a change.
            if (b.kind == K_CONSTANT && b.value.constant < 0 && i + 2 < *np &&
                p[i + 2].level == L + 1 &&
                (p[i + 2].value.op == OP_TIMES || p[i + 2].value.op == OP_DIVIDE)) {
                b.value.constant = -b.value.constant;
                c = p[i].value.op = (c == OP_PLUS) ? OP_MINUS : OP_PLUS;
            }
            if (b_const) {
                if (b.value.constant < 0) {  // x+-2 -> x-2, not a change
                    b.value.constant = -b.value.constant;
                    c = p[i].value.op = (c == OP_PLUS) ? OP_MINUS : OP_PLUS;
                }
                if (b.value.constant == 0) {  // x-0 -> x
                    remove_tokens(p, np, i, 2);
                    changed = 1;
                    continue;
                }
            }
            int k = (a_const && std::isinf(a.value.constant)) ? i - 1 : i + 1;
            if (const_at(p[k], L) && std::isinf(p[k].value.constant) &&
                collapse_infinity(p, np, k, L)) {
                check_expr(p, *np, "elim_k");
                return 1;
            }
        }

        switch (c) {
        case OP_PLUS:
            // 0+x -> x.  (A zero after a minus is removed by the minus.)
            if (a_const && a.value.constant == 0 && opens_or_follows(p, i - 1, L, OP_PLUS)) {
                remove_tokens(p, np, i - 1, 2);
                changed = 1;
                continue;
            }
            break;
        case OP_MINUS:
            // 0-x -> -1*x, the product in parentheses of its own.
            if (a_const && a.value.constant == 0 && (i - 1 == 0 || p[i - 2].level < L)) {
                a.value.constant = -1.0;
                p[i].value.op = OP_TIMES;
                binary_parenthesize(p, *np, i);
                changed = 1;
                continue;
            }
            break;
        case OP_TIMES:
            // Only a multiplied constant is an identity or absorbing factor;
            // a divisor is turned into a factor first (below).
            if (a_const && opens_or_follows(p, i - 1, L, OP_TIMES)) {
                if (a.value.constant == 0) {  // 0*x*y -> 0
                    keep_only_first(p, np, i, L);
                    changed = 1;
                    continue;
                }
                // within epsilon of 1: guarded by transcript mode_edges
                if (std::fabs(a.value.constant - 1.0) <= epsilon) {  // 1*x -> x
                    remove_tokens(p, np, i - 1, 2);
                    changed = 1;
                    continue;
                }
            }
            if (b_const) {
                int start = group_start(p, i, L);
                if (!const_at(p[start], L)) {
                    // x*3 -> 3*x; not a change.  Look again from just before
                    // the group, whose operator may now act on the constant.
                    token t = b;
                    memmove(p + start + 2, p + start, sizeof(token) * (size_t)(i - start));
                    p[start] = t;
                    p[start + 1] = make_operator(OP_TIMES, L);
                    i = start > 0 ? start - 1 : 1;
                    continue;
                }
            }
            break;
        case OP_DIVIDE:
            // 0/x -> 0, but 0/0 has no value and is left to constant folding.
            if (a_const && a.value.constant == 0 && opens_or_follows(p, i - 1, L, OP_TIMES) &&
                !(b_const && b.value.constant == 0)) {
                keep_only_first(p, np, i, L);
                changed = 1;
                continue;
            }
            if (b_const && b.value.constant != 0) {
                // x/4 -> x*0.25, examined again at once as a product.
                double num, den;
                if (!f_to_fraction(b.value.constant, &num, &den)) {
                    num = b.value.constant;
                    den = 1.0;
                }
                b.value.constant = den / num;
                p[i].value.op = OP_TIMES;
                continue;
            }
            if (b.kind == K_VARIABLE && b.level == L && var_base(b.value.variable) == VC_SIGN) {
                p[i].value.op = OP_TIMES;  // 1/sign = sign
                continue;
            }
            break;
        case OP_MODULUS:
            if (a_const && a.value.constant == 0) {  // 0%x -> 0
                keep_only_first(p, np, i, L);
                changed = 1;
                continue;
            }
            break;
        case OP_POWER:
            if (a_const && a.value.constant == 1) {  // 1^x -> 1
                keep_only_first(p, np, i, L);
                changed = 1;
                continue;
            }
            if (b_const) {
                if (b.value.constant == 0) {  // x^0 -> 1
                    int start = group_start(p, i, L);
                    b.value.constant = 1.0;
                    remove_tokens(p, np, start, i + 1 - start);
                    changed = 1;
                    i = start + 1;
                    continue;
                }
                // within epsilon of 1: guarded by transcript mode_edges
                if (std::fabs(b.value.constant - 1.0) <= epsilon) {  // x^1 -> x
                    remove_tokens(p, np, i, 2);
                    changed = 1;
                    continue;
                }
            }
            break;
        default:  // factorial and anything else: nothing to remove
            break;
        }
        i += 2;
    }
    check_expr(p, *np, "elim_k");
    return changed;
}

// In place; grows by 2 tokens per division by i#, error_huge() first when
// that would pass n_tokens.
int elim_sign(token *p, int *np) {
    if (*np < 3) return 0;
    int changed = 0;
    for (int i = 1; i + 1 < *np; i += 2) {
        if (p[i].kind != K_OPERATOR) continue;
        const int L = p[i].level;
        const int op = p[i].value.op;
        if (op == OP_DIVIDE) {
            const token &b = p[i + 1];
            if (b.kind == K_VARIABLE && b.level == L && b.value.variable == VC_I) {
                // x/i# -> x*-1*i#
                int n = *np;
                if (n + 2 > n_tokens) error_huge();
                memmove(p + i + 3, p + i + 1, sizeof(token) * (size_t)(n - i - 1));
                p[i].value.op = OP_TIMES;
                p[i + 1] = make_constant(-1.0, L);
                p[i + 2] = make_operator(OP_TIMES, L);
                *np = n + 2;
                changed = 1;
            }
            continue;
        }
        if (op != OP_POWER) continue;
        token &e = p[i + 1];
        if (!const_at(e, L)) continue;
        token &base = p[i - 1];
        const bool base_is_i =
            base.kind == K_VARIABLE && base.level == L && base.value.variable == VC_I;
        double num, den;
        if (!f_to_fraction(e.value.constant, &num, &den)) {
            num = e.value.constant;
            den = 1.0;
        }
        const double parity = std::fmod(num, 2.0);
        if (parity == 0) {
            if (base_is_i) {
                // i#^4 -> (-1)^2.  Only for an integer exponent: i#^(2/3)
                // is the principal e^(pi*i#/3), while (-1)^(1/3) folds to
                // the real root -1.
                if (den == 1.0) {
                    base = make_constant(-1.0, L);
                    e.value.constant /= 2;
                    changed = 1;
                }
                continue;
            }
            // An even power of a single operand or of a product: every sign
            // variable factor becomes 1 and every negative constant factor
            // its absolute value.  (-2*sign*x)^2 -> (2*1*x)^2.  Not for an
            // even root such as 2/3: (-2*x)^(2/3) is (2*x)^(2/3) for a real
            // x only, not at x = i#.
            if (den != 1.0 && !symb_flag) continue;
            int start = i - 1;
            while (start > 0 && p[start - 1].level > L) start--;
            bool product = true;
            for (int k = i - 2; k > start; k -= 2)
                if (p[k].level == L + 1) {
                    product = p[k].value.op == OP_TIMES || p[k].value.op == OP_DIVIDE;
                    break;
                }
            if (!product) continue;
            for (int k = start; k < i; k += 2) {
                token &t = p[k];
                if (t.level != L && t.level != L + 1) continue;
                if (t.kind == K_VARIABLE && var_base(t.value.variable) == VC_SIGN) {
                    t = make_constant(1.0, t.level);
                    changed = 1;
                } else if (t.kind == K_CONSTANT && t.value.constant < 0) {
                    t.value.constant = -t.value.constant;
                    changed = 1;
                }
            }
        } else if (std::fabs(parity) == 1) {
            if (base_is_i) {
                double r = std::fmod(e.value.constant, 4.0);
                if (r == 1 || r == 3) {  // i#^5 -> i#*1, i#^3 -> i#*-1
                    p[i].value.op = OP_TIMES;
                    e.value.constant = (r == 1) ? 1.0 : -1.0;
                    changed = 1;
                }
            } else if (base.kind == K_VARIABLE && base.level == L &&
                       var_base(base.value.variable) == VC_SIGN) {
                e.value.constant = std::fmod(e.value.constant, 2.0);  // sign^3 -> sign^1
            }
        }
    }
    check_expr(p, *np, "elim_sign");
    return changed;
}
