// The simplification drivers.  See drivers.h.
//
// Termination: every loop below repeats only while some pass reports a
// change, and the passes report only changes that reduce something (a
// merged term, factor or constant, a removed identity); moves that merely
// put things in a preferred place are not reported, and reorder runs once
// per elim_loop.  The round counter is a last line of defence: a loop that
// has not settled after driver_round_limit() rounds is a fault of the
// passes, and the command is abandoned with ABORT_INTERNAL rather than left
// spinning or ended quietly with a half-done result.
#include "engine/simplify/drivers.h"
#include "engine/test_hooks.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/budget.h"
#include "core/fraction.h"
#include "core/list.h"
#include "engine/complex/complex.h"
#include "engine/expand/group.h"
#include "engine/expand/unfactor.h"
#include "engine/simplify/compare.h"
#include "engine/simplify/constant.h"
#include "engine/simplify/like_terms.h"
#include "engine/simplify/power_merge.h"
#include "engine/simplify/rationalize.h"

namespace {

// ---------------------------------------------------------------- helpers

// Counts one round of a driver loop; abandons the command when the loop has
// clearly stopped converging.
void count_round(int *rounds) {
    poll_interrupt();
    budget_check();
    if (++*rounds > driver_round_limit()) abort_command(ABORT_INTERNAL);
}

bool is_power(const token &t) { return t.kind == K_OPERATOR && t.value.op == OP_POWER; }

}  // namespace

int driver_round_cap;

int driver_round_limit() { return driver_round_cap > 0 ? driver_round_cap : 4 * n_tokens + 1000; }

// True when the base of the power at i (level L) is known not to be a
// positive real: a negative constant, i# or a sign variable, or a compound
// base holding i#.
// For such a base (b^e1)^e2 is b^(e1*e2) only for an integer e2:
// ((-1*i#)^3)^1.5 is e^(-3*pi*i#/4), but i#^4.5 is e^(pi*i#/4).
static bool base_off_positive_axis(const token *p, int i, int L) {
    const token &b = p[i - 1];
    if (b.level != L) {
        // A compound base holding i#, such as -1 + i# or 2*i#:
        // ((-1 + i#)^1.5)^0.5 is not (-1 + i#)^0.75.
        for (int j = i - 1; j >= 0 && p[j].level > L; j--)
            if (p[j].kind == K_VARIABLE && p[j].value.variable == VC_I) return true;
        return false;
    }
    if (b.kind == K_CONSTANT) return b.value.constant < 0;
    if (b.kind != K_VARIABLE) return false;
    int32_t base = var_base(b.value.variable);
    return base == VC_I || base == VC_SIGN;
}

static bool is_integer_value(double d) { return std::isfinite(d) && d == std::floor(d); }

// The first token of the base of the power at i (level L).
static int base_start(const token *p, int i, int L) {
    int b = i - 1;
    if (p[b].level == L) return b;
    while (b > 0 && p[b - 1].level > L) b--;
    return b;
}

// The merge of the symbolic mode, which takes every base as positive but
// keeps the branch of a base known to lie off the positive real axis.
static bool symbolic_merge(const token *p, int i, int q, int L, bool e2_integer) {
    if (!e2_integer && base_off_positive_axis(p, i, L)) return false;
    if (e2_integer && q == i + 2 && p[i + 1].kind == K_CONSTANT &&
        !(p[i - 1].level == L && p[i - 1].kind == K_CONSTANT && p[i - 1].value.constant > 0) &&
        exponent_branch_of(p[i + 1].value.constant) == EXP_PRINCIPAL &&
        exponent_branch_of(p[i + 1].value.constant * p[q + 1].value.constant) == EXP_ODD_ROOT)
        return false;  // (x^(1/6))^2 is not the real root x^(1/3) at x = -1
    return true;
}

// True when (b^e1)^e2, with the inner power at i (level L), the outer at q
// (level Q) and e2 ending at e2e, is b^(e1*e2) for every value of the
// variables: b known positive with a real e1; or both exponents constants
// that merge on every branch; or an integer e2 over a symbolic e1.
// (x^2)^0.5 is |x|, (x^2)^y is not x^(2*y) at x = -2, y = 0.5.
static bool merge_keeps_value(const token *p, int i, int q, int e2e, int L, bool e2_integer) {
    if (known_positive(p, base_start(p, i, L), i) && real_constant_expr(p, i + 1, q)) return true;
    double e1, e2;
    if (!constant_exponent_value(p, i + 1, q, &e1)) return e2_integer;
    if (!constant_exponent_value(p, q + 1, e2e, &e2)) return false;
    return power_of_power_merges(e1, e2);
}

int simp_pp(token *p, int *np) {
    int n = *np;
    int modified = 0;
    for (int i = 1; i < n; i += 2) {
        if (!is_power(p[i])) continue;
        int L = p[i].level;
        // F: level of the nearest operator to the left below L.
        int F = 1;
        for (int j = i - 2; j > 0; j -= 2) {
            if (p[j].level < L) {
                F = p[j].level;
                break;
            }
        }
        // Q: the first operator to the right at level L or below.
        int q = i + 2;
        while (q < n && p[q].level > L) q += 2;
        if (q >= n || !is_power(p[q]) || p[q].level < F) continue;
        int Q = p[q].level;
        int e2e = q + 2;
        while (e2e < n && p[e2e].level > Q) e2e += 2;
        bool e2_integer = e2e == q + 2 && p[q + 1].kind == K_CONSTANT &&
                          p[q + 1].level == Q && is_integer_value(p[q + 1].value.constant);
        if (symb_flag ? !symbolic_merge(p, i, q, L, e2_integer)
                      : !merge_keeps_value(p, i, q, e2e, L, e2_integer))
            continue;
        p[q].value.op = OP_TIMES;
        for (int j = i + 1; j < q; j++) p[j].level++;
        for (int j = q; j < e2e; j++) p[j].level += L - Q + 1;
        modified = 1;
    }
    if (modified) check_expr(p, n, "simp_pp");
    return modified;
}

void elim_loop(token *p, int *np) {
    if (*np < 1) return;
    list_debug(6, p, *np, nullptr, 0);
    int rounds = 0;
    // reorder runs once, and again only after the folding that followed it
    // made the expression shorter: bringing -1*(5-x) behind 0.75 lets it
    // fold into -4.25+x, a sum that opens with a negative constant again.
    // The length falls with every extra round, so the loop ends.
    int n_at_reorder = -1;
    for (;;) {
        for (;;) {
            count_round(&rounds);
            organize(p, np);
            if (combine_constants(p, np, 1) > 1) continue;
            if (elim_k(p, np)) continue;
            if (simp_pp(p, np)) continue;
            break;
        }
        if (n_at_reorder >= 0 && *np >= n_at_reorder) break;
        n_at_reorder = *np;
        if (!reorder(p, np)) break;
    }
    list_debug(5, p, *np, nullptr, 0);
}

int simp_loop(token *p, int *np) {
    if (*np < 1) return 0;
    // Like simp_ssub, run on whole sides by many commands: a long sum makes
    // the pairing of its like terms slow.
    const work_budget budget(simplify_budget_seconds, "one simplification");
    int times = 0;
    int rounds = 0;
    for (;;) {
        count_round(&rounds);
        elim_loop(p, np);
        if (simp2_power(p, np)) continue;
        if (factor_times(p, np)) {
            times = 1;
            continue;
        }
        if (elim_sign(p, np) || subtract_itself(p, np)) continue;
        return times;
    }
}

int simp_ssub(token *p, int *np, long v, double dv, int power_flag, int times_flag, int mode) {
    if (*np < 1) return 0;
    const work_budget budget(simplify_budget_seconds, "one simplification");
    int rounds = 0;
    for (;;) {
        count_round(&rounds);
        elim_loop(p, np);
        if (simp2_power(p, np)) continue;
        if (times_flag && factor_times(p, np)) continue;
        if (elim_sign(p, np)) continue;
        if (subtract_itself(p, np)) continue;
        if (factor_constants(p, np, mode)) continue;
        if (factor_divide(p, np, v, dv)) continue;
        if (factor_plus(p, np, v, dv)) continue;
        if (power_flag && factor_power(p, np)) continue;
        return 0;
    }
}

int simp_side(token *p, int *np) { return simp_ssub(p, np, 0, 0.0, 1, 1, 1); }

int simps_side(token *p, int *np, int zero_flag) {
    int rounds = 0;
    do {
        count_round(&rounds);
        simp_ssub(p, np, 0, 0.0, !zero_flag, 1, 2);
    } while (*np > 0 && super_factor(p, np, SF_IN_FRACTIONS));
    return 0;
}

int simpv_side(token *p, int *np, long v) {
    if (*np < 1) return 0;
    return simp_ssub(p, np, v, 0.0, v == 0, 1, 2);
}

void simp_sub(int i) {
    if (i < 0 || i >= n_equations) return;
    simp_loop(lhs[i], &n_lhs[i]);
    simp_loop(rhs[i], &n_rhs[i]);
}

int factorv(token *p, int *np, long v) {
    if (*np < 1) return 0;
    int rounds = 0;
    if (v == VC_I) {
        do {
            count_round(&rounds);
            simp_loop(p, np);
        } while (complex_root_simp(p, np));
    }
    for (;;) {
        count_round(&rounds);
        simp_loop(p, np);
        if (factor_plus(p, np, v, 0.0)) continue;
        if (v == VC_I && div_imaginary(p, np)) continue;
        return 0;
    }
}

int simp_divide(token *p, int *np, long v) {
    if (*np < 1) return 0;
    int rounds = 0;
    for (;;) {
        count_round(&rounds);
        simp_loop(p, np);
        if (factor_constants(p, np, 1)) continue;
        if (factor_divide(p, np, v, 0.0)) continue;
        return 0;
    }
}

int simp2_divide(token *p, int *np, long v, int mode) {
    if (*np < 1) return 0;
    int rounds = 0;
    for (;;) {
        count_round(&rounds);
        elim_loop(p, np);
        if (simp2_power(p, np) || elim_sign(p, np) || subtract_itself(p, np) ||
            factor_constants(p, np, mode) || factor_divide(p, np, v, 0.0))
            continue;
        return 0;
    }
}

int simpb_side(token *p, int *np, int power_flag, int mode) {
    if (*np < 1) return 0;
    simp_loop(p, np);
    uf_allpower(p, np);

    // The distinct variables in increasing code order, with their counts.
    var_tally vars[SIMPB_MAX_VARS];
    int nv = 0;
    for (long last = 0; nv < SIMPB_MAX_VARS;) {
        long best = -1;
        int count = 0;
        for (int i = 0; i < *np; i += 2) {
            if (p[i].kind != K_VARIABLE) continue;
            long v = p[i].value.variable;
            if (v <= last) continue;
            if (best < 0 || v < best) {
                best = v;
                count = 1;
            } else if (v == best) {
                count++;
            }
        }
        if (best < 0) break;
        vars[nv].variable = (int)best;
        vars[nv].count = count;
        nv++;
        last = best;
    }

    if (nv > 0) {
        qsort(vars, (size_t)nv, sizeof vars[0], compare_sign_var_counts);
        simp2_divide(p, np, vars[0].variable, mode);
        for (int k = 1; k < nv; k++)
            if (factor_divide(p, np, vars[k].variable, 0.0))
                simp2_divide(p, np, vars[k].variable, mode);
        simp2_divide(p, np, 0, mode);
        int rounds = 0;
        for (int k = 0; k < nv; k++) {
            while (factor_plus(p, np, vars[k].variable, 0.0)) {
                count_round(&rounds);
                simp2_divide(p, np, 0, mode);
            }
        }
        while (factor_plus(p, np, VC_ALL, 0.0)) {
            count_round(&rounds);
            simp2_divide(p, np, 0, mode);
        }
    }
    simp_ssub(p, np, VC_ALL, 0.0, power_flag, 1, mode);
    return 0;
}

int simp_i(token *p, int *np) {
    if (*np < 1) return 0;
    simp_loop(p, np);
    // Every i# becomes (-1)^0.5, one level deeper.
    for (int i = 0; i < *np; i += 2) {
        if (p[i].kind != K_VARIABLE || p[i].value.variable != VC_I) continue;
        if (*np + 2 > n_tokens) error_huge();
        int lev = p[i].level + 1;
        memmove(p + i + 3, p + i + 1, sizeof(token) * (size_t)(*np - i - 1));
        p[i] = make_constant(-1.0, lev);
        p[i + 1] = make_operator(OP_POWER, lev);
        p[i + 2] = make_constant(0.5, lev);
        *np += 2;
        i += 2;
    }
    check_expr(p, *np, "simp_i");
    int rounds = 0;
    do {
        count_round(&rounds);
        organize(p, np);
    } while (combine_constants(p, np, 0) || elim_k(p, np) || simp_pp(p, np) ||
             factor_power(p, np) || factor_times(p, np));
    return simp_loop(p, np);
}
