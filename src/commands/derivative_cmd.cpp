// The derivative command:  derivative variable|all [order]
//
// Differentiates the right side of the current equation (the left side of an
// expression) order times into a new space, which becomes current.  A solved
// left variable gains one prime per order (y = x^3 twice gives y'' = 6*x).
#include <cstdio>
#include <cstring>

#include "core/message.h"
#include "commands/calc_common.h"
#include "commands/commands.h"
#include "core/budget.h"
#include "engine/calculus/calculus.h"
#include "engine/simplify/drivers.h"

namespace {

// Parses "variable|all [order]", prompting for the variable when the text is
// empty.  1 with both set, else 0 after the message.
int derivative_args(char *text, long *v, int *order) {
    text = skip_space(text);
    *order = 1;
    if (*text == '\0') return prompt_var(v);
    if (is_all(text)) {
        *v = VC_ALL;
        text = skip_param(text);
    } else {
        text = parse_var2(v, text);
        if (!text) return 0;
    }
    return read_order(text, MAX_DERIVATIVE_ORDER, order);
}

// Adds order primes to the variable token *left (the solved left side of a
// space), when the order is at most 9 and the count stays within 7; else
// leaves it unchanged.
void add_primes(token *left, int order) {
    long var = left->value.variable;
    int primes = var_primes(var) + order;
    if (order <= 9 && primes <= 7) left->value.variable = (int32_t)var_with_primes(var, primes);
}

}  // namespace

double derivative_seconds = 10.0;

int derivative_cmd(char *args) {
    int cur = cur_equation;
    if (notdefined(cur)) return 0;
    int dst = next_espace();
    space_claim claim(dst);
    long v;
    int order;
    if (!derivative_args(args, &v, &order)) return 0;
    bool equation = n_rhs[cur] > 0;
    token *src = equation ? rhs[cur] : lhs[cur];
    int n_src = equation ? n_rhs[cur] : n_lhs[cur];
    if (v != VC_ALL && !found_var(src, n_src, v)) {
        msg_text("Variable not found.  Result would be zero.\n");
        return 0;
    }
    token *res = equation ? rhs[dst] : lhs[dst];
    int n = n_src;
    memcpy(res, src, sizeof(token) * (size_t)n);
    simp_loop(res, &n);
    if (!calc_all_finite(res, n)) {
        // Every order would carry it: said before any work is done.
        msg_text("A coefficient is not finite.\n");
        msg_text("Differentiation failed.\n");
        return 0;
    }
    const cpu_budget budget(derivative_seconds);
    for (int k = 0; k < order && !is_zero_expr(res, n); k++) {
        if (k > 0 && budget.spent()) {
            msg_text("Differentiation stopped after %d of %d orders: they take too long.\n", k, order);
            return 0;
        }
        if (!differentiate(res, &n, v)) {
            msg_text("Differentiation failed.\n");
            return 0;
        }
        calc_result_simp(res, &n, 1);
        if (!calc_all_finite(res, n)) {
            // 1000! and the like: no double holds the coefficient
            msg_text("A coefficient of the derivative is not finite.\n");
            msg_text("Differentiation failed.\n");
            return 0;
        }
    }
    return store_calc_result(cur, dst, equation, n, claim, add_primes,
                             equation && solved_equation(cur) ? order : 0);
}
