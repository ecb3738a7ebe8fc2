// Polynomial division: long division in one base variable (poly_div) and
// the heuristic division by a divisor in several variables (smart_div).
//
// Both work in the shared areas: trhs is the working dividend and ends as the
// remainder, the quotient is built in `quotient` and ends in tlhs, and a copy
// of the expanded divisor is kept in `divisor`.  Every step removes the
// dividend's leading term exactly: with q = lt(R)/lt(D) the new dividend is
// (R - lt(R)) - q*(D - lt(D)), which is R - q*D without a leading term left
// to cancel by rounding.
#include <algorithm>
#include <cstdio>

#include "core/budget.h"
#include "core/flag_guard.h"
#include "core/list.h"
#include "core/message.h"
#include "engine/expand/unfactor.h"
#include "engine/poly/build.h"
#include "engine/poly/kernel.h"
#include "engine/poly/poly.h"
#include "engine/simplify/drivers.h"

using namespace poly_build;

int n_quotient, n_divisor;

// Room of the static quotient and divisor buffers.
static int poly_buf_room() { return std::min(POLY_BUF_TOKENS, n_tokens); }

// Puts the dividend in trhs and the divisor in tlhs, either of which may
// already be there (or in the other area).
static void load_operands(const token *d1, int n1, const token *d2, int n2) {
    if (d1 == tlhs && d2 == trhs) {
        copy(scratch, &n_tlhs, trhs, n2);
        copy(trhs, &n_trhs, tlhs, n1);
        copy(tlhs, &n_tlhs, scratch, n2);
    } else if (d2 == trhs) {
        copy(tlhs, &n_tlhs, d2, n2);
        copy(trhs, &n_trhs, d1, n1);
    } else {
        copy(trhs, &n_trhs, d1, n1);
        copy(tlhs, &n_tlhs, d2, n2);
    }
}

// The operator in front of the term that begins at start: OP_MINUS makes it
// negative.
static bool negative_term(const token *p, int start) {
    return start > 0 && p[start - 1].value.op == OP_MINUS;
}

// tlhs = (p1[s1, s1+l1)) / (p2[s2, s2+l2)), simplified by simp_loop.  False
// when it does not fit; *merged is simp_loop's answer.
static bool build_term_quotient(const token *p1, int s1, int l1, const token *p2, int s2, int l2,
                                int *merged) {
    if (l1 + l2 + 1 > n_tokens) return false;
    n_tlhs = 0;
    append(tlhs, &n_tlhs, p1 + s1, l1, 1);
    append_op(tlhs, &n_tlhs, OP_DIVIDE, 1);
    append(tlhs, &n_tlhs, p2 + s2, l2, 1);
    *merged = simp_loop(tlhs, &n_tlhs);
    return true;
}

// Appends the signed quotient term q[0..nq) to the quotient.  False when the
// quotient would outgrow its buffer.
static bool append_quotient(int sign, const token *q, int nq) {
    if (n_quotient + nq + 1 > poly_buf_room()) return false;
    append_op(quotient, &n_quotient, sign, 1);
    append(quotient, &n_quotient, q, nq, 1);
    return true;
}

// trhs = (trhs with [ls, ls+ll) replaced by 0) -+ q*(divisor with its term
// [ks, ks+kl) replaced by 0), where sign is the step's sign and q[0..nq) the
// quotient term with its levels already raised by 1 (one more puts it inside
// the product, where a power term must not share the product's level).
// False when it would not fit.
static bool subtract_step(int ls, int ll, int sign, const token *q, int nq, int ks, int kl) {
    if (nq + n_trhs + n_divisor + 2 > n_tokens) return false;
    int len = 0;
    append(scratch, &len, trhs, ls, 1);
    scratch[len++] = make_constant(0.0, 2);
    append(scratch, &len, trhs + ls + ll, n_trhs - ls - ll, 1);
    append_op(scratch, &len, sign == OP_PLUS ? OP_MINUS : OP_PLUS, 1);
    append(scratch, &len, q, nq, 1);
    append_op(scratch, &len, OP_TIMES, 2);
    append(scratch, &len, divisor, ks, 2);
    scratch[len++] = make_constant(0.0, 3);
    append(scratch, &len, divisor + ks + kl, n_divisor - ks - kl, 2);
    copy(trhs, &n_trhs, scratch, len);
    return true;
}

// Sign of a step: + unless exactly one of the two leading terms is negative.
static int step_sign(int dividend_start, int key_start) {
    bool neg = negative_term(trhs, dividend_start) != negative_term(divisor, key_start);
    return neg ? OP_MINUS : OP_PLUS;
}

// Copies the quotient into tlhs in level normal form, without the 0 it was
// started with when its first term is added.
static void quotient_out() {
    const int skip = n_quotient > 2 && quotient[1].value.op == OP_PLUS ? 2 : 0;
    copy(tlhs, &n_tlhs, quotient + skip, n_quotient - skip);
    organize(tlhs, &n_tlhs);
}

// ---------------------------------------------------------------- poly_div

// The leading terms of trhs and tlhs in v: false unless the divisor has v
// and the dividend reaches its power (trying both divisor states).
struct leading {
    double p_power, v_power;
    int p_start, p_len, v_start, v_len, count, dcode;
};

static bool find_leading(long v, leading *ld) {
    long w = v;
    ld->dcode = 2;
    for (int attempt = 0; attempt < 2; attempt++) {
        if (attempt) ld->dcode = ld->dcode == 0 ? 1 : 0;
        ld->count = find_greatest_power(trhs, n_trhs, &w, &ld->p_power, &ld->p_start, &ld->p_len,
                                        &ld->dcode);
        find_greatest_power(tlhs, n_tlhs, &w, &ld->v_power, &ld->v_start, &ld->v_len, &ld->dcode);
        if (ld->v_power > 0 && ld->p_power >= ld->v_power) return true;
    }
    return false;
}

// How the finished division compares with its dividend of size start_size.
static int division_result(int start_size) {
    if (is_zero(trhs, n_trhs)) return 1;
    if (n_trhs + n_quotient < start_size) return 1;
    if (n_trhs + 1 > start_size && n_trhs > n_divisor) return -2;
    return -1;
}

static int poly_div_sub(const token *d1, int n1, const token *d2, int n2, long *vp) {
    if (n1 > n_tokens || n2 > n_tokens || n1 < 1 || n2 < 1) return 0;
    load_operands(d1, n1, d2, n2);
    uf_simp(trhs, &n_trhs);
    uf_simp(tlhs, &n_tlhs);
    if (*vp == 0 && find_highest_count(trhs, n_trhs, tlhs, n_tlhs, vp) <= 0) return 0;
    const long v = *vp;
    if (debug_level > 2) {
        list_var(v, 0);
        msg_list("poly_div starts using variable (%s):\n", var_str);
        list_debug(3, trhs, n_trhs, tlhs, n_tlhs);
    }
    leading ld;
    if (!find_leading(v, &ld)) return 0;
    n_quotient = 0;
    quotient[n_quotient++] = make_constant(0.0, 1);
    if (n_tlhs > poly_buf_room()) return 0;
    copy(divisor, &n_divisor, tlhs, n_tlhs);
    const int start_size = 1 + n_trhs;

    for (;;) {
        budget_check();
        const int sign = step_sign(ld.p_start, ld.v_start);
        int merged;
        if (!build_term_quotient(trhs, ld.p_start, ld.p_len, divisor, ld.v_start, ld.v_len,
                                 &merged) ||
            !merged)
            return 0;
        const int q_at = n_quotient + 1;
        if (!append_quotient(sign, tlhs, n_tlhs)) return 0;
        if (!subtract_step(ld.p_start, ld.p_len, sign, quotient + q_at, n_quotient - q_at,
                           ld.v_start, ld.v_len))
            return 0;
        list_debug(3, trhs, n_trhs, nullptr, 0);
        uf_repeat(trhs, &n_trhs);
        uf_tsimp(trhs, &n_trhs);
        list_debug(4, trhs, n_trhs, nullptr, 0);

        long w = v;
        double new_power;
        const int new_count = find_greatest_power(trhs, n_trhs, &w, &new_power, &ld.p_start,
                                                  &ld.p_len, &ld.dcode);
        if (new_power < ld.v_power) {
            quotient_out();
            list_debug(3, tlhs, n_tlhs, trhs, n_trhs);
            return division_result(start_size);
        }
        // Progress: the leading power falls, or fewer terms share it.
        if (new_power > ld.p_power || (new_power == ld.p_power && new_count >= ld.count))
            return 0;
        ld.p_power = new_power;
        ld.count = new_count;
    }
}

// Runs a division with partial_flag 0 (full expansion), turning aborts
// other than ABORT_INTERNAL into a failed division.
template <typename F>
static int guarded_division(F body) {
    const flag_guard<int> full(partial_flag, 0);
    const work_budget budget(kernel_budget_seconds, "one polynomial division");
    try {
        return body();
    } catch (const abort_error &e) {
        if (abort_passes_on(e.code)) throw;
        return 0;
    }
}

int poly_div_long_double(const token *d1, int n1, const token *d2, int n2, long *vp) {
    return guarded_division([&] { return poly_div_sub(d1, n1, d2, n2, vp); });
}

int poly_div(const token *d1, int n1, const token *d2, int n2, long *vp) {
    return guarded_division([&] {
        const int exact = poly_div_exact(d1, n1, d2, n2, vp);
        budget_check();
        return exact != POLY_KERNEL_DECLINED ? exact : poly_div_sub(d1, n1, d2, n2, vp);
    });
}

// ---------------------------------------------------------------- smart_div

// The divisor term with an ordinary variable and the fewest variable tokens
// (the first of equal ones): false when there is none.  *terms is the number
// of top-level terms of the divisor.
static bool key_term(const token *p, int n, int *ks, int *kl, int *terms) {
    int best = -1, start, len;
    *terms = 0;
    for (int k = 1; get_term(p, n, k, &start, &len); k++) {
        (*terms)++;
        bool ordinary = false;
        for (int i = start; i < start + len; i += 2)
            if (p[i].kind == K_VARIABLE && is_ordinary_var(p[i].value.variable)) ordinary = true;
        if (!ordinary) continue;
        const int c = var_count(p + start, len);
        if (best < 0 || c < best) {
            best = c;
            *ks = start;
            *kl = len;
        }
    }
    return best >= 0;
}

constexpr int SMART_SKIP_MAX = 100;

// The first dividend term not skipped whose quotient by the key term merges
// factors and is no larger than the term itself.  Leaves that quotient in
// tlhs; *ts and *tl give the term.  -1 when a term does not fit, 0 when none
// qualifies.
static int pick_term(int ks, int kl, const int *skip, int n_skip, int *ts, int *tl) {
    int start, len;
    for (int k = 1; get_term(trhs, n_trhs, k, &start, &len); k++) {
        if (std::find(skip, skip + n_skip, start) != skip + n_skip) continue;
        int merged;
        if (!build_term_quotient(trhs, start, len, divisor, ks, kl, &merged)) return -1;
        if (merged == 1 && basic_size(tlhs, n_tlhs) <= basic_size(trhs + start, len)) {
            *ts = start;
            *tl = len;
            return 1;
        }
    }
    return 0;
}

int smart_div(const token *d1, int n1, const token *d2, int n2) {
    const work_budget budget(kernel_budget_seconds, "one polynomial division");
    const int exact = smart_div_exact(d1, n1, d2, n2);
    budget_check();  // the exact kernel runs without checks of its own
    return exact != POLY_KERNEL_DECLINED ? exact : smart_div_heuristic_double(d1, n1, d2, n2);
}

int smart_div_heuristic_double(const token *d1, int n1, const token *d2, int n2) {
    if (n1 > n_tokens || n2 > n_tokens || n1 < 1 || n2 < 1) return 0;
    load_operands(d1, n1, d2, n2);
    uf_simp_no_repeat(trhs, &n_trhs);
    uf_simp_no_repeat(tlhs, &n_tlhs);
    if (debug_level > 2) {
        msg_list("smart_div() starts:\n");
        list_debug(3, trhs, n_trhs, tlhs, n_tlhs);
    }
    int ks, kl, terms;
    if (!key_term(tlhs, n_tlhs, &ks, &kl, &terms)) return 0;
    n_quotient = 0;
    quotient[n_quotient++] = make_constant(0.0, 1);
    if (n_tlhs > poly_buf_room()) return 0;
    copy(divisor, &n_divisor, tlhs, n_tlhs);

    for (;;) {  // outer passes: the key term, then the whole divisor
        const int start_size = n_trhs;
        int skip[SMART_SKIP_MAX], n_skip = 0, steps = 0;
        bool check = false;
        for (;;) {
            const int before = n_quotient + n_trhs;
            int ts, tl;
            const int picked = pick_term(ks, kl, skip, n_skip, &ts, &tl);
            if (picked < 0) return 0;
            if (picked == 0) break;
            const int sign = step_sign(ts, ks);
            const int old_nq = n_quotient, q_at = n_quotient + 1;
            if (!append_quotient(sign, tlhs, n_tlhs)) return 0;
            // The quotient term now lives in the quotient buffer, so tlhs
            // is free to keep the dividend for an undo.
            copy(tlhs, &n_tlhs, trhs, n_trhs);
            if (!subtract_step(ts, tl, sign, quotient + q_at, n_quotient - q_at, ks, kl)) return 0;
            list_debug(3, trhs, n_trhs, nullptr, 0);
            uf_tsimp(trhs, &n_trhs);
            list_debug(4, trhs, n_trhs, nullptr, 0);

            if (is_zero(trhs, n_trhs)) {
                quotient_out();
                list_debug(3, tlhs, n_tlhs, trhs, n_trhs);
                return 1;
            }
            if (terms > 1 && n_quotient + n_trhs >= before) {
                const bool full = n_skip >= SMART_SKIP_MAX;
                if (full && steps == 0) return 0;
                copy(trhs, &n_trhs, tlhs, n_tlhs);
                n_quotient = old_nq;
                if (full) {
                    check = true;
                    break;
                }
                skip[n_skip++] = ts;
                if (debug_level > 2) msg_list("Skipping last operation.\n");
                continue;
            }
            if (n_trhs == 1 && trhs[0].kind == K_CONSTANT) {
                check = true;
                break;
            }
            n_skip = 0;
            steps++;
        }
        if (!check && steps == 0) {
            if (terms < 2) return 0;
            ks = 0;  // a second pass with the whole divisor as the key
            kl = n_divisor;
            terms = 1;
            continue;
        }
        if (terms >= 2 && n_quotient + n_trhs >= start_size + 1) return 0;
        quotient_out();
        list_debug(3, tlhs, n_tlhs, trhs, n_trhs);
        return 1;
    }
}
