// The level normal form: organize, organize_group, flatten_group.
//
// All three work in place on a token array and never change its length; they
// only lower levels and, when a sub-group is merged after a minus or a divide,
// swap operators.  No allocation.  organize is idempotent.
//
// organize_group runs without recursion, so any nesting depth is safe.
#include <vector>

#include "core/budget.h"
#include "core/expr.h"
#include "core/message.h"
#include "core/walk.h"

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


// The first step of organize_group for the group at s: the position of its last token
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
// class (invariant 5 of the level form in doc/internals.md, what the parser
// and every pass produce) the result is the same as the recursive form's; in
// a group mixing classes the merge is decided by the adjacent operator, which
// keeps the left-to-right value.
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

// ---------------------------------------------------------------- linear form
//
// organize_group visits each token once per group that contains it, which
// on a deeply nested expression is the square of the depth.  organize uses
// the same rules in a few linear passes instead.  The groups are the runs of
// operators of one level with no lower operator between; the parent of a
// group is the group of the nearer, deeper one of the two operators just
// outside it.  A group is merged into its parent (takes its level) when its
// first operator and the parent operator next to it are both additive or both
// multiplicative; its operators are swapped when an odd number of the merges
// on the way up came after a minus or a divide.  Every other group sits one
// level below its parent, the outermost at level 1, and an operand takes the
// level of the deeper operator next to it.

namespace {

struct organize_work {
    std::vector<int> group;   // per operator position k/2: its group
    std::vector<int> stack;   // operators of rising level, left to right
    std::vector<int> first;   // per group: its first operator
    std::vector<int> last;    // per group: its last operator
    std::vector<int> left;    // per group: the operator before it, -1 for none
    std::vector<int> right;   // per operator: the next one of lower level, -1
    std::vector<int> level;   // per group: its new level, 0 while unknown
    std::vector<char> flip;   // per group: swap its operators
    std::vector<int> chain;
};

organize_work work;

int op_class(int op) {
    if (is_additive(op)) return 1;
    if (is_multiplicative(op)) return 2;
    return 0;
}

int swapped(int op) {
    switch (op) {
    case OP_PLUS: return OP_MINUS;
    case OP_MINUS: return OP_PLUS;
    case OP_TIMES: return OP_DIVIDE;
    case OP_DIVIDE: return OP_TIMES;
    default: return op;
    }
}

// True when every level is at least 1 and no operand is shallower than an
// operator next to it: the arrays the linear form is exact for.
bool linear_form_applies(const token *p, int n) {
    for (int i = 0; i < n; i++) {
        if (p[i].level < 1) return false;
        if ((i & 1) == 0 && ((i > 0 && p[i].level < p[i - 1].level) ||
                             (i + 1 < n && p[i].level < p[i + 1].level)))
            return false;
    }
    return true;
}

// Groups, their first and last operators, the operator before each group and
// the next lower operator after each operator.
void find_groups(const token *p, int n, organize_work &w) {
    const size_t ops = (size_t)n / 2;
    w.group.assign(ops, -1);
    w.right.assign(ops, -1);
    w.first.clear();
    w.last.clear();
    w.left.clear();
    w.stack.clear();
    for (int k = 1; k < n; k += 2) {
        const int lv = p[k].level;
        while (!w.stack.empty() && p[w.stack.back()].level > lv) {
            w.right[(size_t)w.stack.back() / 2] = k;
            w.stack.pop_back();
        }
        if (!w.stack.empty() && p[w.stack.back()].level == lv) {
            const int g = w.group[(size_t)w.stack.back() / 2];
            w.group[(size_t)k / 2] = g;
            w.last[(size_t)g] = k;
            w.stack.back() = k;
        } else {
            w.group[(size_t)k / 2] = (int)w.first.size();
            w.first.push_back(k);
            w.last.push_back(k);
            w.left.push_back(w.stack.empty() ? -1 : w.stack.back());
            w.stack.push_back(k);
        }
    }
}

// The new level and swap flag of group g, its parent's first.
void settle_group(const token *p, organize_work &w, int g) {
    w.chain.clear();
    for (;;) {
        if (w.level[(size_t)g]) break;
        const int lb = w.left[(size_t)g];
        const int rb = w.right[(size_t)w.last[(size_t)g] / 2];
        if (lb < 0 && rb < 0) {  // the outermost group
            w.level[(size_t)g] = 1;
            w.flip[(size_t)g] = 0;
            break;
        }
        w.chain.push_back(g);
        const bool from_left = lb >= 0 && (rb < 0 || p[lb].level >= p[rb].level);
        g = w.group[(size_t)(from_left ? lb : rb) / 2];
    }
    while (!w.chain.empty()) {
        const int c = w.chain.back();
        w.chain.pop_back();
        const int lb = w.left[(size_t)c];
        const int rb = w.right[(size_t)w.last[(size_t)c] / 2];
        const bool from_left = lb >= 0 && (rb < 0 || p[lb].level >= p[rb].level);
        const int b = from_left ? lb : rb;
        const int parent = w.group[(size_t)b / 2];
        const int cls = op_class(p[w.first[(size_t)c]].value.op);
        if (cls != 0 && cls == op_class(p[b].value.op)) {
            const int op = p[b].value.op;
            const bool after_inverse = from_left && (op == OP_MINUS || op == OP_DIVIDE);
            w.level[(size_t)c] = w.level[(size_t)parent];
            w.flip[(size_t)c] = (char)(after_inverse != (w.flip[(size_t)parent] != 0));
        } else {
            w.level[(size_t)c] = w.level[(size_t)parent] + 1;
            w.flip[(size_t)c] = 0;
        }
    }
}

// organize_group(p, np, 0, 1, nullptr) for an array that linear_form_applies
// to, in linear time.
int organize_linear(token *p, int n) {
    if (n == 1) {
        p[0].level = 1;
        return 0;
    }
    organize_work &w = work;
    find_groups(p, n, w);
    const size_t groups = w.first.size();
    w.level.assign(groups, 0);
    w.flip.assign(groups, 0);
    int top_op = 0;
    for (size_t g = 0; g < groups; g++) {
        settle_group(p, w, (int)g);
        if (!top_op && w.left[g] < 0 && w.right[(size_t)w.last[g] / 2] < 0)
            top_op = p[w.first[g]].value.op;
    }
    for (int k = 1; k < n; k += 2) {
        const int g = w.group[(size_t)k / 2];
        p[k].level = w.level[(size_t)g];
        if (w.flip[(size_t)g]) p[k].value.op = swapped(p[k].value.op);
    }
    for (int i = 0; i < n; i += 2) {
        int lv = i > 0 ? p[i - 1].level : 1;
        if (i + 1 < n && p[i + 1].level > lv) lv = p[i + 1].level;
        p[i].level = lv;
    }
    return top_op;
}

}  // namespace

int organize(token *p, int *np) {
    poll_interrupt();
    budget_check();
    const int n = *np;
    if (n < 1 || (n & 1) == 0) {
        msg_text("Organize called with bad expression size!  n = %d\n", n);
        abort_command(ABORT_INTERNAL);
    }
    if (n > n_tokens) {
        msg_text("Expression is corrupt!  (larger than the work area of 'n_tokens')\n");
        abort_command(ABORT_INTERNAL);
    }
    int r = linear_form_applies(p, n) ? organize_linear(p, n) : organize_group(p, np, 0, 1, nullptr);
    for (int i = 0; i < n; i += 2)
        if (p[i].level > MAX_NESTING) error_too_deep();
#ifdef VX_CHECK_BUILD
    check_expr(p, *np, "organize");
#endif
    return r;
}
