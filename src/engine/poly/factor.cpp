// Symbolic polynomial factoring: repeated factors from the GCD of A and
// v*A', and trial factors from the coefficient of a leading power.  See
// factor.h.
#include "engine/poly/factor.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/budget.h"
#include "core/list.h"
#include "core/message.h"
#include "engine/calculus/calculus.h"
#include "engine/expand/unfactor.h"
#include "engine/poly/kernel.h"
#include "engine/poly/poly.h"
#include "engine/simplify/drivers.h"
#include "engine/test_hooks.h"

namespace {

// A polynomial being split: its place in the expression and the level of
// its operators.
struct run {
    int start = -1, len = 0, level = 0;
};

void count_round(int *rounds) {
    poll_interrupt();
    if (++*rounds > driver_round_limit()) abort_command(ABORT_INTERNAL);
}

// The second operand of a GCD: v*dA/dv or a trial factor.  The GCD
// routines overwrite tlhs, so it is kept here while they run.
token operand[POLY_BUF_TOKENS];
int n_operand;

void copy_to(token *dst, int *n_dst, const token *src, int n) {
    memmove(dst, src, sizeof(token) * (size_t)n);
    *n_dst = n;
}

// The smallest encoded variable of p[0, n) above after, or 0 when none.
long next_variable(const token *p, int n, long after) {
    long best = 0;
    for (int i = 0; i < n; i += 2) {
        if (p[i].kind != K_VARIABLE) continue;
        long x = p[i].value.variable;
        if (x > after && (best == 0 || x < best)) best = x;
    }
    return best;
}

int occurrences(const token *p, int n, long v) {
    int c = 0;
    for (int i = 0; i < n; i += 2) c += p[i].kind == K_VARIABLE && p[i].value.variable == v;
    return c;
}

// Step c of the repeated-factor loop on the expanded copy in trhs: keeps *vp
// when A is a polynomial in it, else takes the first ordinary variable that
// A is a polynomial in.  Returns the smallest occurrence count of A's ordinary
// variables (0 when it has none).  At most FHC_MAX_VARS variables are looked
// at, those of lowest code.
int choose_variable(long *vp) {
    if (*vp != 0 && !poly_in_v(trhs, n_trhs, *vp, 1)) *vp = 0;
    int least = 0;
    long v = 0;
    for (int k = 0; k < FHC_MAX_VARS && (v = next_variable(trhs, n_trhs, v)) != 0; k++) {
        if (!is_ordinary_var(v)) continue;
        if (*vp == 0 && poly_in_v(trhs, n_trhs, v, 1)) *vp = v;
        int c = occurrences(trhs, n_trhs, v);
        if (least == 0 || c < least) least = c;
    }
    return least;
}

// Copies the run into trhs and expands it there.
void expand_copy(const token *p, const run &a) {
    copy_to(trhs, &n_trhs, p + a.start, a.len);
    uf_simp(trhs, &n_trhs);
}

// v*dA/dv of the expanded A in trhs, built in tlhs and kept in operand.
// False when it cannot be formed or would not fit the division buffers.
bool v_times_derivative(long v) {
    copy_to(tlhs, &n_tlhs, trhs, n_trhs);
    if (!differentiate(tlhs, &n_tlhs, v)) return false;
    if (debug_level > 2) {
        list_var(v, 0);
        msg_text("Differentiation successful using variable (%s).\n", var_str);
    }
    simp_loop(tlhs, &n_tlhs);
    if (n_tlhs > POLY_BUF_TOKENS - 2 || n_tlhs > n_tokens - 2) return false;
    for (int i = 0; i < n_tlhs; i++) tlhs[i].level++;
    tlhs[n_tlhs++] = make_operator(OP_TIMES, 1);
    tlhs[n_tlhs++] = make_variable(v, 1);
    uf_simp(tlhs, &n_tlhs);
    if (n_tlhs > POLY_BUF_TOKENS) return false;
    copy_to(operand, &n_operand, tlhs, n_tlhs);
    return true;
}

// Replaces the polynomial a by (tlhs)*(trhs) at its level.  Returns the run
// of the second factor.
run save_split(token *p, int *np, const run &a) {
    const int first = n_tlhs, second = n_trhs;
    save_factors(p, np, a.start, a.len, a.level);
    return run{a.start + first + 1, second, a.level + 1};
}

bool lone_constant(const token *q, int n) { return n == 1 && q[0].kind == K_CONSTANT; }

// What the repeated-factor loop found: the first two cofactors and the
// current (last) GCD.
struct repeated {
    int steps = 0;
    run c1, c2, g;
    long v = 0;
};

// The repeated-factor step: while the current polynomial has three or more terms and a
// repeated factor, split it into cofactor * G and go on with G.
void repeated_factors(token *p, int *np, repeated *r) {
    int rounds = 0;
    for (;;) {
        count_round(&rounds);
        expand_copy(p, r->g);
        if (level1_plus(trhs, n_trhs) < 2) return;
        list_debug(3, p + r->g.start, r->g.len, nullptr, 0);
        if (choose_variable(&r->v) < 2 || r->v == 0) return;
        if (!v_times_derivative(r->v)) return;
        if (!poly_gcd(p + r->g.start, r->g.len, operand, n_operand, r->v)) return;
        if (level1_plus(tlhs, n_tlhs) == 0) return;
        const run a = r->g;
        const int cofactor = n_tlhs;
        r->g = save_split(p, np, a);
        if (r->steps == 0) {
            if (debug_level > 0) msg_text("%s\n", "Polynomial with repeated factor factored.");
            r->c1 = run{a.start, cofactor, a.level + 1};
        } else if (r->steps == 1) {
            r->c2 = run{a.start, cofactor, a.level + 1};
        }
        r->steps++;
    }
}

// The symbolic step, after the repeated factors: a trial factor from the
// coefficient of the leading power of each variable in turn.  True when A
// was split.
bool symbolic_factor(token *p, int *np, const run &a) {
    long last = 0;
    for (;;) {
        expand_copy(p, a);
        for (;;) {
            last = next_variable(p + a.start, a.len, last);
            if (last == 0) return false;
            long v = last;
            double power;
            int ts, tl, dcode = 3;
            if (find_greatest_power(trhs, n_trhs, &v, &power, &ts, &tl, &dcode) < 2) continue;
            copy_to(tlhs, &n_tlhs, trhs, n_trhs);
            factorv(tlhs, &n_tlhs, last);
            dcode = 3;
            if (find_greatest_power(tlhs, n_tlhs, &v, &power, &ts, &tl, &dcode) != 1) continue;
            if (tl > POLY_BUF_TOKENS) continue;
            copy_to(operand, &n_operand, tlhs + ts, tl);
            organize(operand, &n_operand);
            break;
        }
        if (debug_level > 2) {
            msg_text("Trying factor: ");
            msg_expr(operand, n_operand);
            msg_text("\n");
        }
        if (!poly_gcd(p + a.start, a.len, operand, n_operand, 0)) continue;
        if (level1_plus(tlhs, n_tlhs) == 0) continue;
        if (debug_level > 0) msg_text("%s\n", "Symbolic polynomial factored.");
        save_split(p, np, a);
        return true;
    }
}

// The last step: the cofactors of the repeated-factor loop may share factors with
// the last GCD; split them out.  A split whose cofactor is a constant (it
// would only add a factor 1) is not made.
void split_cofactors(token *p, int *np, repeated *r) {
    const run &x = r->steps > 1 ? r->c2 : r->c1;
    if (poly_gcd(p + r->g.start, r->g.len, p + x.start, x.len, r->v) &&
        !lone_constant(tlhs, n_tlhs))
        r->g = save_split(p, np, r->g);
    run cur = r->steps > 1 ? r->c2 : r->g;
    if (poly_gcd(p + r->c1.start, r->c1.len, p + cur.start, cur.len, 0) &&
        !lone_constant(tlhs, n_tlhs))
        save_split(p, np, r->c1);
}

// The walk of poly_factor over the run that begins at start with operators
// of level >= level.
int poly_factor_sub(token *p, int *np, int start, int level, int do_symbolic) {
    int end = start;
    while (end < *np && p[end].level >= level) end++;
    for (int k = start + 1; k < end; k += 2) {
        if (p[k].level != level) continue;
        if (p[k].value.op == OP_PLUS || p[k].value.op == OP_MINUS) {
            if (pf_sub(p, np, start, end - start, level, do_symbolic)) return 1;
        }
        break;
    }
    for (int i = start; i < end;) {
        if (p[i].level > level) {
            if (poly_factor_sub(p, np, i, level + 1, do_symbolic)) return 1;
            while (i < end && p[i].level > level) i++;
        } else {
            i++;
        }
    }
    return 0;
}

}  // namespace

namespace {

// The sums the floating-point way left unsplit in the simplification that
// runs (unsplit_memory_scope), by fingerprint, and the nesting of scopes.
std::vector<uint64_t> unsplit_runs;
int unsplit_scopes;

uint64_t mix_in(uint64_t f, uint64_t x) {
    f ^= x + 0x9e3779b97f4a7c15ull + (f << 6) + (f >> 2);
    f ^= f >> 31;
    f *= 0xbf58476d1ce4e5b9ull;
    return f ^ (f >> 29);
}

// A 64-bit fingerprint of the sum p[start, start + count) at level L
// (levels counted from L) with what else the floating-point way reads: the
// trial-factor switch, the fraction mode, the symbolic and sign modes and
// the size of the work area.
uint64_t run_fingerprint(const token *p, int start, int count, int L, int do_symbolic) {
    uint64_t f = mix_in((uint64_t)count, (uint64_t)do_symbolic);
    f = mix_in(f, (uint64_t)(uint32_t)partial_flag << 32 | (uint64_t)(uint32_t)n_tokens);
    f = mix_in(f, (uint64_t)(uint32_t)symb_flag << 32 | (uint64_t)(uint32_t)sign_flag);
    for (int i = start; i < start + count; i++) {
        uint64_t value;
        if (p[i].kind == K_CONSTANT)
            memcpy(&value, &p[i].value.constant, sizeof value);
        else
            value = (uint32_t)p[i].value.variable;  // or the operator, the same field
        f = mix_in(f, (uint64_t)(uint32_t)(p[i].level - L) << 8 | (uint64_t)(uint32_t)p[i].kind);
        f = mix_in(f, value);
    }
    return f;
}

// pf_sub_repeated_double; *settled: the answer is the sum's own, not cut
// short by an abort.
int repeated_double(token *p, int *np, int start, int count, int L, int do_symbolic, bool *settled);

}  // namespace

bool unsplit_memory_on = true;
long unsplit_memory_hits;

unsplit_memory_scope::unsplit_memory_scope() {
    if (unsplit_scopes++ == 0) unsplit_runs.clear();
}

unsplit_memory_scope::~unsplit_memory_scope() {
    if (--unsplit_scopes == 0) unsplit_runs.clear();
}

int pf_sub(token *p, int *np, int start, int count, int L, int do_symbolic) {
    if (debug_level > 2) msg_text("%s\n", "Entering pf_sub().");
    const int exact = pf_sub_exact(p, np, start, count, L);
    budget_check();  // the exact kernel runs without checks of its own
    if (exact != POLY_KERNEL_DECLINED) return exact;
    if (unsplit_scopes == 0 || !unsplit_memory_on) return pf_sub_repeated_double(p, np, start, count, L, do_symbolic);
    const uint64_t key = run_fingerprint(p, start, count, L, do_symbolic);
    if (std::find(unsplit_runs.begin(), unsplit_runs.end(), key) != unsplit_runs.end()) {
        unsplit_memory_hits++;
        return 0;
    }
    bool settled = false;
    const int split = repeated_double(p, np, start, count, L, do_symbolic, &settled);
    // A spent budget may have cut a GCD short without an abort reaching here.
    if (!split && settled && !budget_spent() && unsplit_runs.size() < 256) unsplit_runs.push_back(key);
    return split;
}

int pf_sub_repeated_double(token *p, int *np, int start, int count, int L, int do_symbolic) {
    bool settled;
    return repeated_double(p, np, start, count, L, do_symbolic, &settled);
}

namespace {

int repeated_double(token *p, int *np, int start, int count, int L, int do_symbolic, bool *settled) {
    *settled = false;
    repeated r;
    double power;
    int ts, tl, dcode = 2;
    find_greatest_power(p + start, count, &r.v, &power, &ts, &tl, &dcode);
    if (r.v == 0) {
        *settled = true;
        return 0;
    }
    r.g = run{start, count, L};
    bool split = false;
    try {
        repeated_factors(p, np, &r);
        if (r.steps > 0) {
            split = true;
            split_cofactors(p, np, &r);
        } else if (do_symbolic) {
            split = symbolic_factor(p, np, run{start, count, L});
        }
    } catch (const abort_error &e) {
        if (abort_passes_on(e.code)) throw;
        return r.steps > 0;
    }
    *settled = true;
    return split;
}

}  // namespace

int poly_long_sum_first = 1;

int poly_factor_long_sum(token *p, int *np) {
    if (!poly_long_sum_first || *np < 3 || min_level(p, *np) != 1) return 0;
    if (level1_plus(p, *np) + 1 < POLY_LONG_SUM_TERMS) return 0;
    const work_budget budget(kernel_budget_seconds, "one polynomial factoring");
    const int split = pf_sub_exact(p, np, 0, *np, 1);
    budget_check();
    return split == 1;
}

int poly_factor(token *p, int *np, int do_symbolic) {
    if (*np < 3) return 0;
    const work_budget budget(kernel_budget_seconds, "one polynomial factoring");
    return poly_factor_sub(p, np, 0, 1, do_symbolic);
}
