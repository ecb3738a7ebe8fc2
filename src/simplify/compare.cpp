// Structural equality of sub-expressions and the var_tally comparators.
#include "simplify/compare.h"

#include <cmath>
#include <cstdint>

namespace {

// The most operands one level of the second range may hold.
constexpr int MAX_COMPARE_OPERANDS = 399;

inline bool is_additive(int op) { return op == OP_PLUS || op == OP_MINUS; }
inline bool is_multiplicative(int op) { return op == OP_TIMES || op == OP_DIVIDE; }

// Operator of the group at the given level: the first operator at that level,
// 0 for a lone operand.
int group_op(const token *p, int n, int level) {
    for (int i = 1; i < n; i += 2)
        if (p[i].level == level) return p[i].value.op;
    return 0;
}

// End (exclusive) of the operand of the level-`level` group that starts at i.
inline int operand_end(const token *p, int n, int i, int level) {
    int j = i + 1;
    while (j < n && p[j].level > level) j += 2;
    return j;
}

// Level at which an operand range is itself a group: its own outermost level.
inline int operand_level(const token *p, int n) { return min_level(p, n); }

// A lone constant within epsilon of -1 (returns -1) or of +1 (returns 1); 0
// otherwise.  Such factors may be left unmatched in a product.
int unit_constant(const token *p, int n) {
    if (n != 1 || p[0].kind != K_CONSTANT) return 0;
    double c = p[0].value.constant;
    if (std::fabs(c + 1.0) <= epsilon) return -1;
    if (std::fabs(c - 1.0) <= epsilon) return 1;
    return 0;
}

int compare_single(const token &a, const token &b, int *opposite) {
    if (a.kind != b.kind) return 0;
    if (a.kind == K_VARIABLE) {
        int32_t va = a.value.variable, vb = b.value.variable;
        if (va == vb) return 1;
        return sign_flag && var_base(va) == VC_SIGN && var_base(vb) == VC_SIGN;
    }
    if (a.kind != K_CONSTANT) return a.value.op == b.value.op;
    double x = a.value.constant, y = b.value.constant;
    if (x == y) return 1;
    if (x == -y) {
        *opposite = 1;
        return 1;
    }
    double tol = std::fabs(x) * epsilon;
    if (std::fabs(x - y) < tol) return 1;
    if (std::fabs(x + y) < tol) {
        *opposite = 1;
        return 1;
    }
    return 0;
}

// Compares p1 (a product at level1 whose first factor is a unit constant)
// with its unit factor removed against p2.  Returns -1 when p1 has no unit
// head, else the comparison's result.
int compare_without_unit(const token *p1, int n1, int level1, int op1, const token *p2, int n2,
                         int level2, int *opposite) {
    if (n1 < 3 || op1 != OP_TIMES || p1[0].kind != K_CONSTANT || p1[0].level != level1) return -1;
    double c = p1[0].value.constant;
    if (std::fabs(std::fabs(c) - 1.0) > epsilon) return -1;
    int s = 0;
    if (!se_compare_sub(p1 + 2, n1 - 2, min_level(p1 + 2, n1 - 2), p2, n2, level2, &s)) return 0;
    *opposite = s ^ (c < 0);
    return 1;
}

}  // namespace

// Read only, recursive in the depth of the ranges; the per-level table is a
// bit set of used operands on the stack.
int se_compare_sub(const token *p1, int n1, int level1, const token *p2, int n2, int level2,
                   int *opposite) {
    *opposite = 0;
    if (n1 < 1 || n2 < 1 || !(n1 & 1) || !(n2 & 1)) return 0;
    if (n1 == 1 && n2 == 1) return compare_single(p1[0], p2[0], opposite);

    int op1 = n1 > 1 ? group_op(p1, n1, level1) : 0;
    int op2 = n2 > 1 ? group_op(p2, n2, level2) : 0;
    bool compatible = (is_additive(op1) && is_additive(op2)) ||
                      (is_multiplicative(op1) && is_multiplicative(op2)) ||
                      (op1 == op2 && op1 != 0) || (op1 == 0 && is_multiplicative(op2)) ||
                      (op2 == 0 && is_multiplicative(op1));
    if (!compatible) {
        // 1*x against x, -1*(a+b) against a+b: strip the unit factor once.
        int r = compare_without_unit(p1, n1, level1, op1, p2, n2, level2, opposite);
        if (r >= 0) return r;
        r = compare_without_unit(p2, n2, level2, op2, p1, n1, level1, opposite);
        if (r >= 0) return r;
        *opposite = 0;
        return 0;
    }

    // The operand table of the second range: only used-flags are kept, the
    // positions are found again by walking, which keeps the stack frame small
    // for deeply nested expressions.
    int count2 = 0;
    for (int j = 0; j < n2; j = operand_end(p2, n2, j, level2) + 1) count2++;
    if (count2 > MAX_COMPARE_OPERANDS) return 0;
    uint64_t used[(MAX_COMPARE_OPERANDS + 64) / 64] = {};

    const bool mult = op1 == 0 || is_multiplicative(op1);
    const bool additive = is_additive(op1);
    int opp = 0;
    bool first_additive_match = true;

    for (int i = 0, ia = 0; i < n1; ia++) {
        int ie = operand_end(p1, n1, i, level1);
        const token *a = p1 + i;
        int na = ie - i;
        int a_op = i > 0 ? p1[i - 1].value.op : 0;
        bool matched = false;
        for (int j = 0, jb = 0; j < n2; jb++) {
            int je = operand_end(p2, n2, j, level2);
            if (!(used[jb >> 6] >> (jb & 63) & 1)) {
                const token *b = p2 + j;
                int nb = je - j;
                int b_op = j > 0 ? p2[j - 1].value.op : 0;
                bool candidate = true;
                if (mult) {
                    candidate = (a_op == OP_DIVIDE) == (b_op == OP_DIVIDE);
                } else if (!additive) {
                    // ^, ! and %: operands must stand in the same places.
                    if ((ia == 0) != (jb == 0)) return 0;
                }
                int s = 0;
                if (candidate && se_compare_sub(a, na, operand_level(a, na), b, nb,
                                                operand_level(b, nb), &s)) {
                    if (mult) {
                        opp ^= s;
                        matched = true;
                    } else if (additive) {
                        s ^= (a_op == OP_MINUS);
                        s ^= (b_op == OP_MINUS);
                        if (first_additive_match) {
                            opp = s;
                            first_additive_match = false;
                            matched = true;
                        } else if (s == opp) {
                            matched = true;
                        }
                    } else if (s == 0) {
                        matched = true;
                    }
                    if (matched) {
                        used[jb >> 6] |= (uint64_t)1 << (jb & 63);
                        break;
                    }
                }
            }
            j = je + 1;
        }
        if (!matched) {
            int u = is_multiplicative(op1) ? unit_constant(a, na) : 0;
            if (u == 0) return 0;
            if (u < 0) opp ^= 1;
        }
        i = ie + 1;
    }

    for (int j = 0, jb = 0; j < n2; jb++) {
        int je = operand_end(p2, n2, j, level2);
        if (!(used[jb >> 6] >> (jb & 63) & 1)) {
            int u = is_multiplicative(op2) ? unit_constant(p2 + j, je - j) : 0;
            if (u == 0) return 0;
            if (u < 0) opp ^= 1;
        }
        j = je + 1;
    }
    *opposite = opp;
    return 1;
}

int se_compare(const token *p1, int n1, const token *p2, int n2, int *opposite) {
    *opposite = 0;
    if (n1 < 1 || n2 < 1) return 0;
    return se_compare_sub(p1, n1, min_level(p1, n1), p2, n2, min_level(p2, n2), opposite);
}

int compare_var_counts(const void *a, const void *b) {
    const var_tally *x = (const var_tally *)a;
    const var_tally *y = (const var_tally *)b;
    if (x->count != y->count) return x->count > y->count ? -1 : 1;
    if (x->variable != y->variable) return x->variable < y->variable ? -1 : 1;
    return 0;
}

int compare_sign_var_counts(const void *a, const void *b) {
    bool sa = var_base(((const var_tally *)a)->variable) == VC_SIGN;
    bool sb = var_base(((const var_tally *)b)->variable) == VC_SIGN;
    if (sa != sb) return sa ? -1 : 1;
    return compare_var_counts(a, b);
}
