// Multiplying out (the uf_ family): the four expansion rules, the passes
// that apply them, and the fixed sequences the simplifier, the solver and
// the unfactor command call.
//
// The rules, each applied to the run of tokens around one operator:
//   T  a*(x+y-z)*b -> a*x*b + a*y*b - a*z*b   (never a sum that is a divisor)
//   P  (a*b/c)^n   -> a^n*b^n/c^n
//   E  x^(a+b-c)   -> x^a*x^b/x^c
//   R  (x+1)^3     -> (x+1)*(x+1)*(x+1),  (x+1)^1.5 -> (x+1)^0.5*(x+1)
// T, P and E build the replacement in scratch and abort with ABORT_TOO_BIG
// before touching the expression when it would not fit; R opens its gap in
// place and declines silently when fewer than 10 tokens would be left.
#include "core/message.h"
#include "engine/expand/unfactor.h"
#include "engine/test_hooks.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/budget.h"
#include "engine/expand/group.h"
#include "engine/expand/uf_poly.h"
#include "engine/simplify/compare.h"
#include "engine/simplify/drivers.h"
#include "engine/simplify/power_merge.h"

// ---------------------------------------------------------------- helpers

static bool is_sum_op(const token &t) {
    return t.kind == K_OPERATOR && (t.value.op == OP_PLUS || t.value.op == OP_MINUS);
}
static bool is_product_op(const token &t) {
    return t.kind == K_OPERATOR && (t.value.op == OP_TIMES || t.value.op == OP_DIVIDE);
}

// The run of tokens that the operator at op (level L) applies to: [*start,
// *end), bounded by the nearest operators of a lower level on either side.
static void operator_run(const token *p, int n, int op, int *start, int *end) {
    const int L = p[op].level;
    int s = 0;
    for (int k = op - 2; k > 0; k -= 2) {
        if (p[k].level < L) {
            s = k + 1;
            break;
        }
    }
    int e = n;
    for (int k = op + 2; k < n; k += 2) {
        if (p[k].level < L) {
            e = k;
            break;
        }
    }
    *start = s;
    *end = e;
}

// Opens room for k tokens at position pos (the tokens from pos on move right).
// Aborts with ABORT_TOO_BIG before anything moves when the length would pass
// n_tokens.
static void open_gap(token *p, int *np, int pos, int k) {
    if (*np + k > n_tokens) error_huge();
    memmove(p + pos + k, p + pos, sizeof(token) * (size_t)(*np - pos));
    *np += k;
}

// The replacement of one run, assembled in scratch.  Every append first
// checks that what is built so far, the new piece and one separator fit in
// n_tokens, so scratch (n_tokens + 10 tokens) can never overflow.
struct run_builder {
    int len = 0;

    void room(int k) const {
        if (len + k + 1 > n_tokens) error_huge();
    }
    // Copies src[from, to) with every level raised by raise.
    void copy(const token *src, int from, int to, int raise) {
        room(to - from);
        for (int k = from; k < to; k++) {
            scratch[len] = src[k];
            scratch[len].level += raise;
            len++;
        }
    }
    void op(int code, int level) {
        room(1);
        scratch[len++] = make_operator(code, level);
    }
    // Puts the built tokens in place of p[start, end), moving the tail first.
    // Aborts with ABORT_TOO_BIG, leaving p alone, when the result would not fit.
    void replace(token *p, int *np, int start, int end) const {
        const int new_n = *np - (end - start) + len;
        if (new_n > n_tokens) error_huge();
        memmove(p + start + len, p + end, sizeof(token) * (size_t)(*np - end));
        memcpy(p + start, scratch, sizeof(token) * (size_t)len);
        *np = new_n;
    }
};

// The end of the piece of [from, limit) that starts at operand position from
// and stops at the first operator whose level is at most level.
static int piece_end(const token *p, int from, int limit, int level) {
    for (int k = from + 1; k < limit; k += 2)
        if (p[k].level <= level) return k;
    return limit;
}

// ---------------------------------------------------------------- the rules

// Rule T at the product run [start, end) of level L: the first factor that is
// a sum (and not a divisor) is multiplied out.  True if rewritten.
static int rule_times(token *p, int *np, int start, int end, int L) {
    for (int i = start + 1; i < end; i += 2) {
        if (p[i].level != L + 1 || !is_sum_op(p[i])) continue;
        int fs = start;
        for (int k = i - 2; k > start; k -= 2) {
            if (p[k].level <= L) {
                fs = k + 1;
                break;
            }
        }
        const int fe = piece_end(p, i + 1, end, L);
        if (fs > start && p[fs - 1].value.op == OP_DIVIDE) {
            i = fe;  // a divisor stays whole: look further on
            continue;
        }
        run_builder b;
        for (int t = fs; t < fe;) {
            const int te = piece_end(p, t, fe, L + 1);
            if (t > fs) b.op(p[t - 1].value.op, L);
            b.copy(p, start, fs, 1);
            b.copy(p, t, te, 0);
            b.copy(p, fe, end, 1);
            t = te + 1;
        }
        b.replace(p, np, start, end);
        return 1;
    }
    return 0;
}

// True when the exponent [op+1, end) of a power at level L is a lone integer
// constant.
static bool integer_exponent(const token *p, int op, int end, int L) {
    const token &e = p[op + 1];
    return end == op + 2 && e.level == L && e.kind == K_CONSTANT && std::isfinite(e.value.constant) &&
           fmod(e.value.constant, 1.0) == 0.0;
}

// For rule P with a fractional exponent: false when a factor of the base
// [start, op) (factors at level L + 1) is a negative constant, a sign
// variable or holds i#.  Such a factor may lie off the positive real axis,
// and the angles of the factors then pass the branch cut: (sign*x)^0.5 is
// not sign^0.5*x^0.5 at sign = -1, x < 0, and (0.25/(2*i#)^2)^1.5, the power
// of -1/16, is not 0.25^1.5/((2*i#)^2)^1.5.
static bool split_keeps_branch(const token *p, int start, int op, int L) {
    for (int f = start; f < op; f = piece_end(p, f, op, L + 1) + 1) {
        const int fe = piece_end(p, f, op, L + 1);
        if (fe == f + 1 && p[f].kind == K_CONSTANT && p[f].value.constant < 0.0) return false;
        if (fe == f + 1 && p[f].kind == K_VARIABLE && var_base(p[f].value.variable) == VC_SIGN)
            return false;
        for (int k = f; k < fe; k += 2)
            if (p[k].kind == K_VARIABLE && p[k].value.variable == VC_I) return false;
    }
    return true;
}

// True when the factor [f, fe) of a base may take the exponent of a
// fractional power on its own: known positive, and not the constant 1 (which
// the split writes in front of a remaining divisor).
static bool positive_factor(const token *p, int f, int fe) {
    if (fe == f + 1 && p[f].kind == K_CONSTANT && p[f].value.constant == 1.0) return false;
    return known_positive(p, f, fe);
}

// Rule P at the power run [start, end) with its operator at op, level L: a
// parenthesised product base is split, each factor getting the exponent.
// With an integer exponent every factor is split off.  Otherwise only the
// factors known positive are, and the others stay one power: (a*b)^t is
// a^t*b^t for every a, b only when a or b is positive ((x*y)^0.5 is 2, but
// x^0.5*y^0.5 is -2, at x = -4, y = -1), and (1/y)^t is not 1/y^t at a
// negative y.  So (4*x*y)^0.5 becomes (x*y)^0.5*4^0.5 and (x/y)^0.5 stays.
// In the symbolic mode every factor is split off unless the branch of a
// negative constant, a sign variable or i# is at stake.
static int rule_power_product(token *p, int *np, int start, int op, int end, int L) {
    int first = 0;
    for (int k = start + 1; k < op; k += 2) {
        if (p[k].level == L + 1) {
            first = k;
            break;
        }
    }
    if (first == 0 || !is_product_op(p[first])) return 0;
    const bool whole = integer_exponent(p, op, end, L);
    if (symb_flag && !whole && !split_keeps_branch(p, start, op, L)) return 0;
    const bool split_all = whole || symb_flag;
    bool any_positive = false, any_other = false;
    for (int f = start; f < op; f = piece_end(p, f, op, L + 1) + 1) {
        const bool positive = split_all || positive_factor(p, f, piece_end(p, f, op, L + 1));
        (positive ? any_positive : any_other) = true;
    }
    if (!any_positive) return 0;
    // Factors in their order; those that stay under the exponent form one
    // power where the first of them stood.
    run_builder b;
    bool others_written = false;
    for (int f = start; f < op;) {
        const int fe = piece_end(p, f, op, L + 1);
        const int code = f > start ? p[f - 1].value.op : OP_TIMES;
        if (split_all || positive_factor(p, f, fe)) {
            if (f > start) b.op(code, L);
            b.copy(p, f, fe, 0);
            b.copy(p, op, end, 1);
        } else if (!others_written) {
            others_written = true;
            if (f > start) b.op(OP_TIMES, L);
            if (code == OP_DIVIDE) {
                b.room(2);
                scratch[b.len++] = make_constant(1.0, L + 2);
                b.op(OP_DIVIDE, L + 2);
            }
            b.copy(p, f, fe, 1);
            for (int g = fe + 1; g < op;) {
                const int ge = piece_end(p, g, op, L + 1);
                if (!positive_factor(p, g, ge)) {
                    b.op(p[g - 1].value.op, L + 2);
                    b.copy(p, g, ge, 1);
                }
                g = ge + 1;
            }
            b.copy(p, op, end, 1);
        }
        f = fe + 1;
    }
    b.replace(p, np, start, end);
    return 1;
}

// Rule E at the power run [start, end): a parenthesised sum exponent becomes a
// product of powers, a subtracted term a divided power.
static int rule_power_sum(token *p, int *np, int start, int op, int end, int L) {
    int first = 0;
    for (int k = op + 2; k < end; k += 2) {
        if (p[k].level == L + 1) {
            first = k;
            break;
        }
    }
    if (first == 0 || !is_sum_op(p[first])) return 0;
    run_builder b;
    for (int t = op + 1; t < end;) {
        const int te = piece_end(p, t, end, L + 1);
        if (t > op + 1) b.op(p[t - 1].value.op == OP_PLUS ? OP_TIMES : OP_DIVIDE, L);
        b.copy(p, start, op + 1, 1);
        b.copy(p, t, te, 0);
        t = te + 1;
    }
    b.replace(p, np, start, end);
    return 1;
}

// Rule R at the power run [start, end): base^f with a constant f > 1 becomes
// base^(f-g)*base*...*base with g = ceil(f)-1 extra copies.  In mode
// UF_REPEAT only a constant base, or a compound base to a power that is an
// integer or at most 2, qualifies.  Declines without a message when the copies
// would leave fewer than 10 tokens spare.
static int rule_repeat(token *p, int *np, int start, int op, int end, int L, int mode) {
    token &ex = p[op + 1];
    if (ex.level != L || ex.kind != K_CONSTANT) return 0;
    const double f = ex.value.constant;
    if (!std::isfinite(f) || f <= 1.0) return 0;
    const int nb = op - start;  // base tokens
    if (mode == UF_REPEAT) {
        if (nb > 1 && f > 2.0 && fmod(f, 1.0) != 0.0) return 0;
        if (nb == 1 && p[start].kind != K_CONSTANT) return 0;
    }
    const double gd = ceil(f) - 1.0;
    // Compared in doubles: a huge exponent must not overflow the int count.
    if ((double)*np + (double)(nb + 1) * gd > (double)(n_tokens - 10)) return 0;
    const int g = (int)gd;
    const int gap = (nb + 1) * g;
    memmove(p + end + gap, p + end, sizeof(token) * (size_t)(*np - end));
    *np += gap;
    ex.value.constant = f - gd;
    for (int c = 0; c < g; c++) {
        token *dst = p + end + c * (nb + 1);
        dst[0] = make_operator(OP_TIMES, L);
        memcpy(dst + 1, p + start, sizeof(token) * (size_t)nb);
    }
    if (ex.value.constant == 1.0) {
        memmove(p + op, p + op + 2, sizeof(token) * (size_t)(*np - op - 2));
        *np -= 2;
    } else {
        for (int k = start; k < end; k++) p[k].level++;
    }
    return 1;
}

// Applies the rule of the mode to the run [start, end) of the operator at op
// (level L).  True if the expression was rewritten.
static int uf_expand_op(token *p, int *np, int start, int op, int end, int L, int mode) {
    budget_check();  // one pass may rewrite many runs before organize runs again
    switch (mode) {
    case UF_TIMES:
        return rule_times(p, np, start, end, L);
    case UF_ALLPOWER:
        if (rule_power_product(p, np, start, op, end, L)) return 1;
        return rule_power_sum(p, np, start, op, end, L);
    case UF_POWER:
        return rule_power_product(p, np, start, op, end, L);
    case UF_PPLUS:
        return rule_power_sum(p, np, start, op, end, L);
    case UF_REPEAT:
    case UF_REPEAT_ALWAYS:
        return rule_repeat(p, np, start, op, end, L, mode);
    default:
        return 0;
    }
}

// ---------------------------------------------------------------- passes

namespace {

// A run being walked by first_times_rewrite: the operators of one level
// between two operators of a lower level.
struct open_run {
    int level;
    int first_product;  // its first * or /, -1 if none yet
    bool sum_factor;    // it has a factor that is a sum and not a divisor
    bool after_divide;  // its latest operator is a /
    bool has_sum;       // it holds a + or - (it is a sum as a factor one level down)
};

}  // namespace

// The first * or / whose run rule T would rewrite, or -1: where a pass of
// rule T makes its first change.  One walk keeps the open runs on a stack,
// one per level, and each closing run tells the run one level down whether
// it was a sum, so the cost is the length of the expression however deeply
// it nests.
static int first_times_rewrite(const token *p, int n) {
    static std::vector<open_run> runs;  // reused: no allocation per pass
    runs.clear();
    int first = -1;
    for (int i = 1;; i += 2) {
        const int L = i < n ? p[i].level : 0;  // the end closes every run
        bool first_factor_sum = false;  // the run closed one level above L
        while (!runs.empty() && runs.back().level > L) {
            const open_run r = runs.back();
            runs.pop_back();
            if (r.first_product >= 0 && r.sum_factor && (first < 0 || r.first_product < first))
                first = r.first_product;
            if (!runs.empty() && runs.back().level == r.level - 1) {
                if (r.has_sum && !runs.back().after_divide) runs.back().sum_factor = true;
            } else if (r.level - 1 == L) {
                first_factor_sum = r.has_sum;  // the first factor of a run opening at i
            }
        }
        if (i >= n) return first;
        const int code = p[i].value.op;
        const bool product = code == OP_TIMES || code == OP_DIVIDE;
        if (runs.empty() || runs.back().level < L) {
            runs.push_back({L, product ? i : -1, first_factor_sum, code == OP_DIVIDE,
                            is_sum_op(p[i])});
            continue;
        }
        open_run &r = runs.back();
        if (product && r.first_product < 0) r.first_product = i;
        r.after_divide = code == OP_DIVIDE;
        if (is_sum_op(p[i])) r.has_sum = true;
    }
}

int uf_times_jump = 1;

// One walk over the operators; a rewritten run is scanned again from its
// first operator, so one call may apply a rule several times.
int sub_ufactor(token *p, int *np, int mode) {
    int changed = 0;
    int op = 1;
    // Rule T changes nothing before its first rewrite: start the walk there,
    // not with every run examined in turn (each one scans what it holds).
    if (mode == UF_TIMES && uf_times_jump) {
        op = first_times_rewrite(p, *np);
        if (op < 0) return 0;
    }
    for (; op < *np; op += 2) {
        const int code = p[op].value.op;
        const bool times = (code == OP_TIMES || code == OP_DIVIDE) && mode == UF_TIMES;
        const bool power = code == OP_POWER && mode % 2 == 0;
        if (!times && !power) continue;
        int start, end;
        operator_run(p, *np, op, &start, &end);
        if (uf_expand_op(p, np, start, op, end, p[op].level, mode)) {
            changed = 1;
            op = start - 1;  // the loop step makes it start + 1
        }
    }
    return changed;
}

// Length unchanged; only levels move.
void uf_group_numerators(token *p, int *np) {
    const int n = *np;
    for (int d = 1; d < n; d += 2) {
        if (p[d].value.op != OP_DIVIDE) continue;
        const int a = p[d].level;
        if (partial_flag != 2) {
            bool sum = false;
            for (int k = d + 2; k < n && p[k].level > a; k += 2)
                if (is_sum_op(p[k])) sum = true;
            if (!sum) continue;
        }
        for (int k = d - 1; k >= 0 && p[k].level >= a; k--) p[k].level += 2;
    }
}

// X/B^E -> X*B^(-1*E) at the power operator pw (level a), when the power is
// the whole divisor of a division.  True if rewritten.
static int unsimp_one_power(token *p, int *np, int pw) {
    const int a = p[pw].level;
    int k = pw - 2;
    while (k > 0 && p[k].level >= a) k -= 2;
    if (k < 1 || p[k].level != a - 1 || p[k].value.op != OP_DIVIDE) return 0;
    if (*np + 2 > n_tokens) error_huge();
    p[k].value.op = OP_TIMES;
    for (int j = pw + 1; j < *np && p[j].level >= a; j++) p[j].level++;
    open_gap(p, np, pw + 1, 2);
    p[pw + 1] = make_constant(-1.0, a + 1);
    p[pw + 2] = make_operator(OP_TIMES, a + 1);
    return 1;
}

int unsimp_power(token *p, int *np) {
    int changed = 0;
    for (int i = 1; i < *np; i += 2) {
        if (p[i].value.op != OP_POWER) continue;
        const token &e = p[i + 1];
        if (e.level == p[i].level && e.kind == K_CONSTANT) continue;
        if (unsimp_one_power(p, np, i)) changed = 1;
    }
    return changed;
}

void uf_neg_help(token *p, int *np) {
    for (int i = 0; i < *np - 1; i += 2) {
        const token &c = p[i];
        const token &o = p[i + 1];
        if (c.kind != K_CONSTANT || !(c.value.constant < 0.0)) continue;
        if (o.level != c.level || !is_product_op(o)) continue;
        if (*np + 2 > n_tokens) error_huge();
        const int level = c.level;
        p[i].value.constant = -p[i].value.constant;
        open_gap(p, np, i + 1, 2);
        p[i + 1] = make_operator(OP_DIVIDE, level);
        p[i + 2] = make_constant(-1.0, level);
        i += 2;
    }
}

// X/k1^k2 with constants k1, k2.  A non-integer k1 moves up as (1/k1)^k2 only
// where that keeps the value: for k1 > 0, or for an integer k2 (a negative
// base to a fractional power sits on the branch cut, where (1/k1)^k2 is the
// conjugate reciprocal, not the reciprocal).
void patch_root_div(token *p, int *np) {
    for (int i = 1; i < *np - 2; i += 2) {
        if (p[i].value.op != OP_DIVIDE) continue;
        const int L = p[i].level;
        token &k1 = p[i + 1];
        const token &pw = p[i + 2];
        token &k2 = p[i + 3];
        if (pw.value.op != OP_POWER || pw.level != L + 1) continue;
        if (k1.kind != K_CONSTANT || k1.level != L + 1) continue;
        if (k2.kind != K_CONSTANT || k2.level != L + 1) continue;
        const double b = k1.value.constant, e = k2.value.constant;
        if (fmod(b, 1.0) != 0.0) {
            if (!std::isfinite(b) || !std::isfinite(1.0 / b)) continue;
            if (!(b > 0.0) && fmod(e, 1.0) != 0.0) continue;
            p[i].value.op = OP_TIMES;
            k1.value.constant = 1.0 / b;
        } else if (std::isfinite(e) && e > 0.0 && e < 1.0) {
            if (*np + 2 > n_tokens) error_huge();
            k2.value.constant = e - 1.0;
            open_gap(p, np, i, 2);
            p[i] = make_operator(OP_DIVIDE, L);
            p[i + 1] = make_constant(b, L);
            i += 2;  // on to the division that was rewritten, then past it
        }
    }
}

// ---------------------------------------------------------------- sequences

static void debug_line(const char *text) {
    if (debug_level > 4) msg_text("%s\n", text);
}

int uf_power(token *p, int *np) {
    debug_line("uf_power()");
    organize(p, np);
    int changed = sub_ufactor(p, np, UF_POWER);
    if (changed) organize(p, np);
    return changed;
}

int uf_pplus(token *p, int *np) {
    debug_line("uf_pplus()");
    organize(p, np);
    int changed = sub_ufactor(p, np, UF_PPLUS);
    if (changed) organize(p, np);
    return changed;
}

void uf_allpower(token *p, int *np) {
    do {
        organize(p, np);
    } while (sub_ufactor(p, np, UF_ALLPOWER));
}

void uf_repeat(token *p, int *np) {
    debug_line("uf_repeat()");
    organize(p, np);
    if (sub_ufactor(p, np, UF_REPEAT)) organize(p, np);
    patch_root_div(p, np);
}

void uf_repeat_always(token *p, int *np) {
    organize(p, np);
    if (sub_ufactor(p, np, UF_REPEAT_ALWAYS)) organize(p, np);
}

int uf_times(token *p, int *np) {
    debug_line("uf_times()");
    int any = 0, changed;
    do {
        organize(p, np);
        if (partial_flag) reorder(p, np);
        group_proc(p, np);
        if (partial_flag) uf_group_numerators(p, np);
        changed = sub_ufactor(p, np, UF_TIMES);
        any |= changed;
    } while (changed);
    organize(p, np);
    return any;
}

// A polynomial side is multiplied out with like terms combined as it goes
// (uf_poly.h), to the same result; anything else term by term.
void uf_tsimp(token *p, int *np) {
    if (uf_fast_flag && uf_poly_tsimp(p, np)) return;
    uf_times(p, np);
    simp_loop(p, np);
    while (uf_times(p, np)) simp_loop(p, np);
}

int ufactor(token *p, int *np) {
    uf_allpower(p, np);
    uf_repeat(p, np);
    return uf_times(p, np);
}

void uf_simp(token *p, int *np) {
    if (*np == 0) return;
    uf_tsimp(p, np);
    uf_power(p, np);
    uf_repeat(p, np);
    uf_tsimp(p, np);
}

void uf_simp_no_repeat(token *p, int *np) {
    uf_power(p, np);
    uf_tsimp(p, np);
}
