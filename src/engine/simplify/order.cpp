// Canonical order of product and sum groups, and the check that an
// expression's levels and operator places are sound.
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/message.h"
#include "engine/simplify/compare.h"

namespace {

[[noreturn]] void corrupt(const char *why) {
    msg_text("Expression is corrupt!  (%s)\n", why);
    abort_command(ABORT_INTERNAL);
}

inline int op_class(int op) {
    if (op == OP_PLUS || op == OP_MINUS) return 1;
    if (op == OP_TIMES || op == OP_DIVIDE) return 2;
    return 0;  // a group of its own: ^, !, % and anything unknown
}

// End (exclusive) of the term of the level-`level` group starting at i.
inline int term_end(const token *p, int n, int i, int level) {
    int j = i + 1;
    while (j < n && p[j].level > level) j += 2;
    return j;
}

// A sum term that starts with a negative constant: the constant itself at
// the group's level, or the first factor of a product one level deeper.
bool negative_term(const token *p, int n, int i, int level) {
    if (p[i].kind != K_CONSTANT || !(p[i].value.constant < 0)) return false;
    if (p[i].level == level) return true;
    return p[i].level == level + 1 && i + 1 < n && p[i + 1].level == level + 1 &&
           (p[i + 1].value.op == OP_TIMES || p[i + 1].value.op == OP_DIVIDE);
}

// Positions of the operators of the groups being walked, innermost group
// last: reorder_group records its group's operators while it walks, so that
// it finds the ends of its terms without scanning each term again.
std::vector<int> group_ops;

// The worker: checks and rearranges the group at `level` starting at the
// even position start; stores the position just after the group in *end.
// The operators at `level` it meets are pushed on group_ops and removed
// again before it returns.
int reorder_group(token *p, int n, int start, int level, int *end) {
    if (start & 1) corrupt("Parenthesis incorrect");
    int result = 0;
    int op = 0;
    int i = start;
    const size_t base = group_ops.size();
    while (i < n) {
        const token &t = p[i];
        if (t.level < level) {
            if (t.kind == K_OPERATOR) break;
            corrupt("Parenthesis incorrect");
        }
        if (t.level > level) {
            int sub_end;
            result |= reorder_group(p, n, i, level + 1, &sub_end);
            i = sub_end;
            continue;
        }
        if ((t.kind == K_OPERATOR) != ((i & 1) != 0)) corrupt("operator in wrong place");
        if (t.kind == K_OPERATOR) {
            group_ops.push_back(i);
            if (op == 0) {
                op = t.value.op;
            } else if (op_class(op) == 0 || op_class(op) != op_class(t.value.op)) {
                corrupt("Incompatible operators on same level");
            }
        }
        i++;
    }
    *end = i;
    // An operand must follow the group's last operator.
    if (i > start && (i - start) % 2 == 0) corrupt("operator in wrong place");
    // The terms end at this group's operators, then at i.
    const size_t nops = group_ops.size() - base;
    auto op_at = [&](size_t t) { return t < nops ? group_ops[base + t] : i; };
    struct pop_ops {
        size_t base;
        ~pop_ops() { group_ops.resize(base); }
    } popper{base};

    if (op_class(op) == 2) {
        // Multiplications before divisions: a/b*c/d*e -> a*c*e/b/d.  The
        // factors after the first division are sorted stably through scratch.
        size_t first_div = nops;
        for (size_t t = 0; t < nops; t++)
            if (p[op_at(t)].value.op == OP_DIVIDE) {
                first_div = t;
                break;
            }
        if (first_div == nops) return result;
        int m = 0;
        bool moved = false, seen_div = false;
        for (size_t t = first_div; t < nops; t++) {
            const int k = op_at(t), e = op_at(t + 1);
            if (p[k].value.op == OP_TIMES) {
                if (seen_div) moved = true;
                memcpy(scratch + m, p + k, sizeof(token) * (size_t)(e - k));
                m += e - k;
            } else {
                seen_div = true;
            }
        }
        if (!moved) return result;
        for (size_t t = first_div; t < nops; t++) {
            const int k = op_at(t), e = op_at(t + 1);
            if (p[k].value.op != OP_TIMES) {
                memcpy(scratch + m, p + k, sizeof(token) * (size_t)(e - k));
                m += e - k;
            }
        }
        memcpy(p + op_at(first_div), scratch, sizeof(token) * (size_t)m);
        return 1;
    }
    if (op_class(op) == 1 && negative_term(p, n, start, level)) {
        // A sum opening with a negative constant term: bring the first
        // added term that does not itself open with a negative constant to
        // the front.  -2+x -> x+-2.
        for (size_t t = 0; t < nops; t++) {
            const int k = op_at(t);
            if (p[k].value.op == OP_PLUS && !negative_term(p, n, k + 1, level)) {
                swap_terms(p, n, level, start, k + 1);
                return 1;
            }
        }
    }
    return result;
}

}  // namespace

int reorder_sub(token *p, int n, int start, int level) {
    int end;
    return reorder_group(p, n, start, level, &end);
}

// In place, length unchanged; aborts with ABORT_INTERNAL on a corrupt array.
int reorder(token *p, int *np) {
    int n = *np;
    if (n < 1) return 0;
    if (n > n_tokens) {
        msg_text("Expression is corrupt!  (larger than the work area of 'n_tokens')\n");
        abort_command(ABORT_INTERNAL);
    }
    int end;
    group_ops.clear();  // an abort may have left entries behind
    int result = reorder_group(p, n, 0, 1, &end);
    // The outermost group must reach the end: a token below level 1 is not
    // a parenthesis level at all.
    if (end != n) corrupt("Parenthesis incorrect");
    return result;
}

// In place through scratch; the length is unchanged.
void swap_terms(token *p, int n, int level, int first, int other) {
    int first_end = term_end(p, n, first, level);
    int other_end = term_end(p, n, other, level);
    int len = other_end - first;
    memcpy(scratch, p + first, sizeof(token) * (size_t)len);
    int k = first;
    // the other term, then the stretch between the two terms, then the first
    memcpy(p + k, scratch + (other - first), sizeof(token) * (size_t)(other_end - other));
    k += other_end - other;
    memcpy(p + k, scratch + (first_end - first), sizeof(token) * (size_t)(other - first_end));
    k += other - first_end;
    memcpy(p + k, scratch, sizeof(token) * (size_t)(first_end - first));
}
