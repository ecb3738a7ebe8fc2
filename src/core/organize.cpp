// The level normal form (Part 1.1): organize, organize_group, flatten_group.
//
// All three work in place on a token array and never change its length; they
// only lower levels and, when a sub-group is merged after a minus or a divide,
// swap operators.  No allocation.  organize is idempotent.
//
// Recursion depth of organize_group is the nesting depth of the groups, which
// is at most n/2 (one operator per group).
#include "core/expr.h"

// Lowers every token from first to last by one level; with invert set, every
// operator that is then at `level` has PLUS/MINUS or TIMES/DIVIDE swapped.
void flatten_group(token *p, int first, int last, int level, int invert) {
    for (int k = first; k <= last; k++) {
        p[k].level--;
        if (invert && p[k].kind == K_OPERATOR && p[k].level == level) {
            switch (p[k].value.op) {
            case OP_PLUS: p[k].value.op = OP_MINUS; break;
            case OP_MINUS: p[k].value.op = OP_PLUS; break;
            case OP_TIMES: p[k].value.op = OP_DIVIDE; break;
            case OP_DIVIDE: p[k].value.op = OP_TIMES; break;
            default: break;
            }
        }
    }
}

static bool is_additive(int op) { return op == OP_PLUS || op == OP_MINUS; }
static bool is_multiplicative(int op) { return op == OP_TIMES || op == OP_DIVIDE; }

// Normalises the group starting at `start` as a group at `level`.  Stores the
// position of its last token in *end (when end is not null) and returns its
// operator code, 0 for a lone operand.
int organize_group(token *p, int *np, int start, int level, int *end) {
    const int n = *np;
    int m = p[start].level;
    int i = start + 1;
    for (; i < n; i += 2) {
        if (p[i].level < level) break;
        if (p[i].level < m) m = p[i].level;
    }
    const int last = i - 1;
    if (end) *end = last;

    if (last == start) {
        p[start].level = level > 1 ? level - 1 : 1;
        return 0;
    }
    if (m > level) {
        const int d = m - level;
        for (int k = start; k <= last; k++) p[k].level -= d;
    }
    int op = 0;
    for (int k = start + 1; k < last; k += 2) {
        if (p[k].level == level) {
            op = p[k].value.op;
            break;
        }
    }
    for (int j = start; j <= last;) {
        if (p[j].level <= level) {
            j += 2;
            continue;
        }
        int sub_end = j;
        int r = organize_group(p, np, j, level + 1, &sub_end);
        const int before = j > start ? p[j - 1].value.op : 0;
        if (is_additive(r) && is_additive(op))
            flatten_group(p, j, sub_end, level, before == OP_MINUS);
        else if (is_multiplicative(r) && is_multiplicative(op))
            flatten_group(p, j, sub_end, level, before == OP_DIVIDE);
        j = sub_end + 2;
    }
    return op;
}

int organize(token *p, int *np) {
    const int n = *np;
    if (n < 1 || (n & 1) == 0) {
        printf("Organize called with bad expression size!  n = %d\n", n);
        abort_command(ABORT_INTERNAL);
    }
    if (n > n_tokens) {
        printf("Memory leak detected!  Expression larger than 'n_tokens'.\n");
        abort_command(ABORT_INTERNAL);
    }
    int r = organize_group(p, np, 0, 1, nullptr);
#ifdef VX_CHECK_BUILD
    check_expr(p, *np, "organize");
#endif
    return r;
}
