// Gathering divisions.
//
// group_proc gives every product a single divisor, super_factor brings the
// terms of sums over one denominator, and group_sub prepares an equation
// space for display.  Both rewrites walk the levels recursively: the run of
// tokens at level L is the stretch whose levels are all >= L, its own
// operators are those of level exactly L, and every stretch of deeper tokens
// inside it is a run of level L+1.
#include "engine/expand/group.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/fraction.h"
#include "engine/poly/poly.h"
#include "engine/simplify/drivers.h"

// First operator after the operand at start whose level is below level, or n:
// the end of the run that begins at start.
static int run_end(const token *p, int n, int start, int level) {
    for (int k = start + 1; k < n; k += 2)
        if (p[k].level < level) return k;
    return n;
}

// ---------------------------------------------------------------- group_proc

// Length never changes: divisor blocks are rotated into place and the
// gathered divisors re-levelled.
// The operators of the runs being walked, innermost run last: each run
// records its own operators as the walk passes them, so that regrouping a
// run costs the number of its operators, not of its tokens.
static std::vector<int> run_ops;

// Regroups the products in the run at start/level, nested runs first, and
// returns where the run ends.
static int group_proc_walk(token *p, int n, int start, int level) {
    const size_t base = run_ops.size();
    struct pop_ops {
        size_t base;
        ~pop_ops() { run_ops.resize(base); }
    } popper{base};
    int i = start;
    while (i < n && p[i].level >= level) {
        if (p[i].level > level) {
            i = group_proc_walk(p, n, i, level + 1);
        } else {
            if (i & 1) run_ops.push_back(i);
            i++;
        }
    }
    const int end = i;
    const int *ops = run_ops.data() + base;
    const int nops = (int)(run_ops.size() - base);
    // Only a product group is regrouped; a group of any other kind (or a
    // malformed one mixing kinds) is left alone.
    for (int t = 0; t < nops; t++)
        if (p[ops[t]].value.op != OP_TIMES && p[ops[t]].value.op != OP_DIVIDE) return end;
    int first_div = -1;   // F: the first division of the group
    int block_end = end;  // G: end of the block of divisions that starts at F
    bool other_seen = false, second = false;
    for (int t = 0; t < nops; t++) {
        const int k = ops[t];
        if (p[k].value.op != OP_DIVIDE) {
            if (first_div >= 0 && !other_seen) {
                other_seen = true;
                block_end = k;
            }
            continue;
        }
        if (first_div < 0) {
            first_div = k;
            continue;
        }
        second = true;
        if (!other_seen) continue;  // this divisor already touches the block
        // The divisions from k up to the next multiplication, or the end.
        int u = t + 1;
        while (u < nops && p[ops[u]].value.op == OP_DIVIDE) u++;
        const int b = u < nops ? ops[u] : end;
        // Put the divisions [k, b) in front of the first one.  The operators
        // after b keep their places.
        std::rotate(p + first_div, p + k, p + b);
        block_end += b - k;
        t = u - 1;
    }
    if (!second) return end;
    for (int j = first_div + 1; j < block_end; j++) {
        if (p[j].kind == K_OPERATOR && p[j].level == level && p[j].value.op == OP_DIVIDE)
            p[j].value.op = OP_TIMES;
        p[j].level++;
    }
    return end;
}

void group_proc_sub(token *p, int *np, int start, int level) { group_proc_walk(p, *np, start, level); }

void group_proc(token *p, int *np) {
    if (*np <= 0) return;
    group_proc_sub(p, np, 0, 1);
}

// ---------------------------------------------------------------- group_sub

void group_sub(int i) {
    if (i < 0 || i >= n_equations) return;
    if (n_lhs[i] > 0) {
        elim_loop(lhs[i], &n_lhs[i]);
        make_fractions(lhs[i], &n_lhs[i]);
        group_proc(lhs[i], &n_lhs[i]);
    }
    if (n_rhs[i] > 0) {
        elim_loop(rhs[i], &n_rhs[i]);
        make_fractions(rhs[i], &n_rhs[i]);
        group_proc(rhs[i], &n_rhs[i]);
    }
}

// ---------------------------------------------------------------- super_factor

// The common-factor test of SF_UNLESS_GCD: true when the divisors
// p[d1, d1_end) and p[d2, d2_end) have a polynomial GCD, tried in either
// order.  The GCD works in tlhs, trhs and scratch, so an expression that
// lies in one of them is not tested (its fractions combine as in mode 1).
static int divisors_share_factor(const token *p, int d1, int d1_end, int d2, int d2_end) {
    if (p == tlhs || p == trhs || p == scratch) return 0;
    return poly2_gcd(p + d1, d1_end - d1, p + d2, d2_end - d2, 0) ||
           poly2_gcd(p + d2, d2_end - d2, p + d1, d1_end - d1, 0);
}

// One term of a sum, split at its first division of level n.
struct term_parts {
    int num, num_end;    // numerator part: the factors before the division
    int div, div_end;    // the divisor (div == div_end when there is none)
    int rest, rest_end;  // the operators and factors after the divisor
    int raise;           // 1 for a term without a divisor: it acts as one factor
    bool has_div() const { return div < div_end; }
};

static term_parts split_term(const token *p, int ts, int te, int n) {
    term_parts t{ts, te, te, te, te, te, 1};
    for (int k = ts + 1; k < te; k += 2) {
        if (p[k].level == n && p[k].value.op == OP_DIVIDE) {
            int de = te;
            for (int j = k + 2; j < te; j += 2) {
                if (p[j].level <= n) {
                    de = j;
                    break;
                }
            }
            t = term_parts{ts, k, k + 1, de, de, te, 0};
            break;
        }
    }
    return t;
}

// Builds (N1*R1*D2 op N2*R2*D1)/(D1*D2) in scratch, with a missing divisor
// left out, then puts it in place of the first term and removes the second
// with its operator.  Checks the size before it changes anything.
int super_factor_pair(token *p, int *np, int t1, int t1_end, int t2, int t2_end, int n,
                      int gcd_check) {
    const term_parts a = split_term(p, t1, t1_end, n);
    const term_parts b = split_term(p, t2, t2_end, n);
    if (!a.has_div() && !b.has_div()) return 0;
    if (gcd_check && a.has_div() && b.has_div() &&
        divisors_share_factor(p, a.div, a.div_end, b.div, b.div_end))
        return 0;
    const int len_d1 = a.div_end - a.div, len_d2 = b.div_end - b.div;
    if ((t1_end - t1) + (t2_end - t2) + len_d1 + len_d2 + 8 > n_tokens) error_huge();

    const int op = p[t2 - 1].value.op;
    int len = 0;
    auto copy = [&](int from, int to, int raise) {
        for (int k = from; k < to; k++) {
            scratch[len] = p[k];
            scratch[len].level += raise;
            len++;
        }
    };
    auto put_op = [&](int code, int level) { scratch[len++] = make_operator(code, level); };

    copy(a.num, a.num_end, 2 + a.raise);
    copy(a.rest, a.rest_end, 2);
    if (b.has_div()) {
        put_op(OP_TIMES, n + 2);
        copy(b.div, b.div_end, 2);
    }
    put_op(op, n + 1);
    copy(b.num, b.num_end, 2 + b.raise);
    copy(b.rest, b.rest_end, 2);
    if (a.has_div()) {
        put_op(OP_TIMES, n + 2);
        copy(a.div, a.div_end, 2);
    }
    put_op(OP_DIVIDE, n);
    copy(a.div, a.div_end, 1);
    if (a.has_div() && b.has_div()) put_op(OP_TIMES, n + 1);
    copy(b.div, b.div_end, 1);

    const int removed = (t2_end - (t2 - 1)) + (t1_end - t1);
    if (*np - removed + len > n_tokens) error_huge();
    // The second term lies after the first, so removing it first leaves the
    // first term where it is.
    memmove(p + t2 - 1, p + t2_end, sizeof(token) * (size_t)(*np - t2_end));
    *np -= t2_end - (t2 - 1);
    memmove(p + t1 + len, p + t1_end, sizeof(token) * (size_t)(*np - t1_end));
    memcpy(p + t1, scratch, sizeof(token) * (size_t)len);
    *np += len - (t1_end - t1);
    return 1;
}

static int term_end(const token *p, int from, int limit, int level) {
    for (int k = from + 1; k < limit; k += 2)
        if (p[k].level <= level) return k;
    return limit;
}

int super_factor_sub(token *p, int *np, int start, int level, int mode) {
    int end = run_end(p, *np, start, level);
    if (mode == SF_IN_FRACTIONS) {
        for (int k = start + 1; k < end; k += 2) {
            if (p[k].level == level && p[k].value.op == OP_DIVIDE) {
                mode = SF_EVERYWHERE;
                break;
            }
        }
    }
    int deeper = 0, last_op = 0;
    for (int i = start; i < end;) {
        if (p[i].level > level) {
            const int before = *np;
            deeper |= super_factor_sub(p, np, i, level + 1, mode);
            end += *np - before;
            i = run_end(p, *np, i, level + 1);
        } else {
            if (p[i].kind == K_OPERATOR) last_op = p[i].value.op;
            i++;
        }
    }
    if (deeper || mode == SF_IN_FRACTIONS) return deeper;
    if (last_op != OP_PLUS && last_op != OP_MINUS) return 0;

    int combined = 0;
    for (;;) {
        const int t1_end = term_end(p, start, end, level);
        bool again = false;
        for (int k = t1_end; k < end;) {
            const int t2 = k + 1;
            const int t2_end = term_end(p, t2, end, level);
            const int before = *np;
            if (super_factor_pair(p, np, start, t1_end, t2, t2_end, level + 1,
                                  mode == SF_UNLESS_GCD)) {
                end += *np - before;
                combined = again = true;
                break;
            }
            k = t2_end;
        }
        if (!again) break;
    }
    return combined;
}

int super_factor(token *p, int *np, int mode) {
    group_proc(p, np);
    int r = super_factor_sub(p, np, 0, 1, mode);
    organize(p, np);
    return r;
}
