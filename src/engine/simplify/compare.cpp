// Structural equality of sub-expressions and the var_tally comparators.
#include "core/walk.h"
#include "engine/simplify/compare.h"

#include <cmath>
#include <cstdint>

namespace {

// The most operands one level of the second range may hold.
constexpr int MAX_COMPARE_OPERANDS = 399;

// A bound on the work of one comparison.  Comparing is polynomial, but a sum
// may be matched twice (once for each sign); nested sums whose matching
// keeps failing on the sign alone could double the work at every level.
// Beyond the bound the ranges are declared different, the safe answer.
constexpr long COMPARE_BUDGET = 50000000;
long compare_calls;  // calls in the current outermost comparison
int compare_depth;   // nesting of se_compare_sub

struct depth_guard {
    depth_guard() {
        if (compare_depth++ == 0) compare_calls = 0;
    }
    ~depth_guard() { compare_depth--; }
};


// Operator of the group at the given level: the first operator at that level,
// 0 for a lone operand.
int group_op(const token *p, int n, int level) {
    for (int i = 1; i < n; i += 2)
        if (p[i].level == level) return p[i].value.op;
    return 0;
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
    double tol = std::fabs(x) * epsilon;  // guarded by ToleranceEdges.CompareConstants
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
    if (std::fabs(std::fabs(c) - 1.0) > epsilon) return -1;  // guarded by ToleranceEdges.CompareConstants
    int s = 0;
    if (!se_compare_sub(p1 + 2, n1 - 2, min_level(p1 + 2, n1 - 2), p2, n2, level2, &s)) return 0;
    *opposite = s ^ (c < 0);
    return 1;
}

enum match_mode { MATCH_PRODUCT, MATCH_SUM, MATCH_POSITIONAL };

// Pairs every operand of p1 with an unused operand of p2 and checks that the
// operands left over are unit factors.  In a sum, every pair must have the
// sign `target` (0: same terms, 1: opposite terms), the signed terms then
// form equal multisets; in a product the signs of the pairs multiply; for
// ^, ! and % the operands must stand in the same places and be equal.
// Returns 1 and the overall sign in *opp when the ranges are equal.  When a
// sum fails because a term found only partners of the other sign,
// *wrong_sign is set: only then can the other target succeed.
int match_operands(const token *p1, int n1, int level1, int op1, const token *p2, int n2,
                   int level2, int op2, match_mode mode, int target, int *opp,
                   bool *wrong_sign) {
    // Only used-flags are kept for the operands of p2: positions are found
    // again by walking, which keeps the frame small for deep nesting.
    uint64_t used[(MAX_COMPARE_OPERANDS + 64) / 64] = {};
    int sign = mode == MATCH_SUM ? target : 0;

    for (int i = 0, ia = 0; i < n1; ia++) {
        int ie = operand_end(p1, n1, i, level1);
        const token *a = p1 + i;
        int na = ie - i;
        int a_op = i > 0 ? p1[i - 1].value.op : 0;
        bool matched = false, other_sign = false;
        for (int j = 0, jb = 0; j < n2 && !matched; jb++) {
            int je = operand_end(p2, n2, j, level2);
            int b_op = j > 0 ? p2[j - 1].value.op : 0;
            if (!(used[jb >> 6] >> (jb & 63) & 1)) {
                if (mode == MATCH_POSITIONAL && (ia == 0) != (jb == 0)) return 0;
                if (mode != MATCH_PRODUCT || (a_op == OP_DIVIDE) == (b_op == OP_DIVIDE)) {
                    int s = 0;
                    if (se_compare_sub(a, na, operand_level(a, na), p2 + j, je - j,
                                       operand_level(p2 + j, je - j), &s)) {
                        if (mode == MATCH_PRODUCT) {
                            sign ^= s;
                            matched = true;
                        } else if (mode == MATCH_SUM) {
                            s ^= (a_op == OP_MINUS) ^ (b_op == OP_MINUS);
                            matched = s == target;
                            other_sign |= !matched;
                        } else {
                            matched = s == 0;
                        }
                        if (matched) used[jb >> 6] |= (uint64_t)1 << (jb & 63);
                    }
                }
            }
            j = je + 1;
        }
        if (!matched) {
            int u = is_multiplicative(op1) ? unit_constant(a, na) : 0;
            if (u == 0) {
                *wrong_sign = other_sign;
                return 0;
            }
            if (u < 0) sign ^= 1;
        }
        i = ie + 1;
    }

    for (int j = 0, jb = 0; j < n2; jb++) {
        int je = operand_end(p2, n2, j, level2);
        if (!(used[jb >> 6] >> (jb & 63) & 1)) {
            int u = is_multiplicative(op2) ? unit_constant(p2 + j, je - j) : 0;
            if (u == 0) return 0;
            if (u < 0) sign ^= 1;
        }
        j = je + 1;
    }
    *opp = sign;
    return 1;
}

}  // namespace

// Read only, recursive in the depth of the ranges.
int se_compare_sub(const token *p1, int n1, int level1, const token *p2, int n2, int level2,
                   int *opposite) {
    *opposite = 0;
    if (n1 < 1 || n2 < 1 || !(n1 & 1) || !(n2 & 1)) return 0;
    depth_guard guard;
    if (++compare_calls > COMPARE_BUDGET) return 0;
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

    int count2 = 0;
    for (int j = 0; j < n2; j = operand_end(p2, n2, j, level2) + 1) count2++;
    if (count2 > MAX_COMPARE_OPERANDS) return 0;

    int opp = 0;
    if (is_additive(op1)) {
        // Equal terms first, then opposite terms: trying each sign on its
        // own keeps one pair with the wrong sign (-0.5 against - -0.5) from
        // deciding the sign of the whole sum.
        bool wrong_sign = false;
        if (!match_operands(p1, n1, level1, op1, p2, n2, level2, op2, MATCH_SUM, 0, &opp,
                            &wrong_sign) &&
            !(wrong_sign && match_operands(p1, n1, level1, op1, p2, n2, level2, op2, MATCH_SUM,
                                           1, &opp, &wrong_sign)))
            return 0;
    } else {
        match_mode mode = (op1 == 0 || is_multiplicative(op1)) ? MATCH_PRODUCT : MATCH_POSITIONAL;
        bool unused = false;
        if (!match_operands(p1, n1, level1, op1, p2, n2, level2, op2, mode, 0, &opp, &unused))
            return 0;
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
