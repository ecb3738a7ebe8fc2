// The level normal form: organize, organize_group, flatten_group.
//
// All three work in place on a token array and never change its length; they
// only lower levels and, when a sub-group is merged after a minus or a divide,
// swap operators.  No allocation.  organize is idempotent.
//
// organize_group runs without recursion, so any nesting depth is safe.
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

// Step 1 of organize_group for the group at s: the position of its last token
// (just before the first operator below `level`, or n-1) and in *m the
// smallest level among the token at s and the operators up to there.
static int group_extent(const token *p, int n, int s, int level, int *m) {
    int lo = p[s].level;
    int i = s + 1;
    for (; i < n; i += 2) {
        if (p[i].level < level) break;
        if (p[i].level < lo) lo = p[i].level;
    }
    *m = lo;
    return i - 1;
}

// Steps 2 and 3: a lone operand gets level-1 (never below 1) and true is
// returned; otherwise the group is lowered so that its outermost operators
// sit at `level`.
static bool enter_group(token *p, int s, int last, int m, int level) {
    if (last == s) {
        p[s].level = level > 1 ? level - 1 : 1;
        return true;
    }
    if (m > level) {
        const int d = m - level;
        for (int k = s; k <= last; k++) p[k].level -= d;
    }
    return false;
}

// Normalises the group starting at `start` as a group at `level`.  Stores the
// position of its last token in *end (when end is not null) and returns its
// operator code (the first operator at `level`), 0 for a lone operand.
//
// This is the natural recursive algorithm (each operand deeper than the
// group is organised as a group one level down, then merged when it is a sum
// in a sum or a product in a product) run as a loop without a stack, so that
// no nesting depth can overflow the machine stack: a finished sub-group finds
// its own start again by scanning back to the operator below its level, and
// its parent's operator is the one next to it.  For groups of one operator
// class (invariant 5, what the parser and every pass produce) the result is
// the same as the recursive form's; in a group mixing classes the merge is
// decided by the adjacent operator, which keeps the left-to-right value.
int organize_group(token *p, int *np, int start, int level, int *end) {
    const int n = *np;
    int m;
    const int last = group_extent(p, n, start, level, &m);
    if (end) *end = last;
    if (enter_group(p, start, last, m, level)) return 0;
    int top_op = 0;
    for (int k = start + 1; k < last; k += 2) {
        if (p[k].level == level) {
            top_op = p[k].value.op;
            break;
        }
    }

    int lv = level;  // level of the group whose operands are being walked
    int j = start;   // the operand being looked at
    for (;;) {
        int e;  // last token of the operand at j once it is done
        if (p[j].level > lv) {
            const int sub = lv + 1;
            const int sub_last = group_extent(p, n, j, sub, &m);
            if (!enter_group(p, j, sub_last, m, sub)) {
                lv = sub;  // walk the sub-group from its first operand, j
                continue;
            }
            e = j;  // a lone operand now at lv: nothing to merge
        } else {
            e = j;
        }
        // The operand ending at e is done: go on in its group, or finish the
        // group (and merge it into its parent) and go on in the parent.
        for (;;) {
            if (e + 1 < n && p[e + 1].level >= lv) break;
            if (lv == level) return top_op;  // e == last
            int s = e;
            while (s > start && p[s - 1].level >= lv) s -= 2;
            int r = 0;
            for (int k = s + 1; k < e; k += 2) {
                if (p[k].level == lv) {
                    r = p[k].value.op;
                    break;
                }
            }
            const int parent = lv - 1;
            const bool first = !(s > start && p[s - 1].level == parent);
            const int next_op = e + 1 < n && p[e + 1].level == parent ? p[e + 1].value.op : 0;
            const int op = first ? next_op : p[s - 1].value.op;
            if (is_additive(r) && is_additive(op))
                flatten_group(p, s, e, parent, !first && op == OP_MINUS);
            else if (is_multiplicative(r) && is_multiplicative(op))
                flatten_group(p, s, e, parent, !first && op == OP_DIVIDE);
            lv = parent;
        }
        j = e + 2;
    }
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
