// The taylor command:  taylor variable
//
// Builds the Taylor polynomial of the current equation's right side (the
// left side of an expression) about a typed point a, term by term
// f^(n)(a) * (x - a)^n / n!, to a typed order or until a derivative is 0,
// into a new space that becomes current.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "commands/calc_common.h"
#include "commands/commands.h"
#include "core/budget.h"
#include "core/list.h"
#include "core/message.h"
#include "core/parse.h"
#include "engine/calculus/calculus.h"
#include "engine/calculus/exp_terms.h"
#include "engine/calculus/rational_series.h"
#include "engine/calculus/real_eval.h"
#include "engine/simplify/drivers.h"
#include "engine/test_hooks.h"

namespace {

// Highest order of a series: far more terms than a truncated series is read
// for, and n! stays a double (170! is the last that does).
constexpr int MAX_TAYLOR_ORDER = 100;
// Processor seconds (a cpu_budget, so times budget_scale) after which no
// further term is started.  Derivatives
// such as those of 2^(x^2 + 1/x) stay short but take the full simplifier
// longer at every order; this keeps the prompt from being away for minutes.
constexpr double TAYLOR_SECONDS = 5.0;
// Length after which no further term is added: coefficients such as those of
// x^a about 1 (a*(a-1)*...*(a-n+1)) make the series grow with the square of
// its order, and so does the time to simplify and display it.
constexpr int TAYLOR_MAX_TOKENS = 3000;

// Reads the order line: a number of at least 0, or empty for "until the
// derivatives reach zero" (-1).  0 after the message when the line does not
// start with a number.
int read_taylor_order(int *order) {
    answer_line line;
    my_strlcpy(prompt_str, "Enter order (number of derivatives to take): ", sizeof prompt_str);
    char *cp = skip_space(line.read());
    if (*cp == '\0') {
        msg_text("Derivatives will be taken until they reach zero.\n");
        *order = -1;
        return 1;
    }
    char *end;
    long k = strtol(cp, &end, 10);
    if (end == cp || k < 0) {
        msg_text("Positive integer required.\n");
        return 0;
    }
    *order = k > MAX_TAYLOR_ORDER ? MAX_TAYLOR_ORDER + 1 : (int)k;
    return 1;
}

// The term f^(n) from ts to the end of res becomes f^(n)(a) * (x - a)^n / n!.
void finish_term(token *res, int *n, int ts, const token *a, int na, long v, int order) {
    int nt = *n - ts;
    int uses = 0;
    for (int i = ts; i < *n; i += 2)
        if (res[i].kind == K_VARIABLE && res[i].value.variable == (int32_t)v) uses++;
    if (*n + (long)uses * (na - 1) > n_tokens) error_huge();
    subst_var_with_exp(res + ts, &nt, a, na, v);
    *n = ts + nt;
    calc_raise(res, ts, *n, 1);
    double fact = 1.0;
    for (int k = 2; k <= order; k++) fact *= k;
    calc_append_token(res, n, make_operator(OP_TIMES, 1));
    calc_append_token(res, n, make_variable(v, 3));
    calc_append_token(res, n, make_operator(OP_MINUS, 3));
    calc_append(res, n, a, na, 3);
    calc_append_token(res, n, make_operator(OP_POWER, 2));
    calc_append_token(res, n, make_constant((double)order, 2));
    calc_append_token(res, n, make_operator(OP_DIVIDE, 1));
    calc_append_token(res, n, make_constant(fact, 1));
    calc_raise(res, ts, *n, 1);
}

// The series of a rational function with numeric coefficients about a
// numeric point, by power-series division, into res (length *n): the sum of
// c_k * (v - a)^k for k = 0 .. order (-1: until the series ends, at most
// MAX_TAYLOR_ORDER terms).  False, with nothing changed, when src is not
// such a function or has a pole at the point: the caller then differentiates.
bool rational_taylor(const token *src, int n_src, long v, const token *a, int na, int order, token *res,
                     int *n) {
    rational_fn f;
    double at;
    if (!real_constant_value(a, na, &at) || !rational_read(src, n_src, v, &f)) return false;
    int last = order < 0 || order > MAX_TAYLOR_ORDER ? MAX_TAYLOR_ORDER : order;
    std::vector<double> c;
    if (!rational_series(f, at, last, &c)) return false;
    for (double ck : c)
        if (!std::isfinite(ck)) return false;
    if (order < 0) {
        int deg;
        if (rational_is_polynomial(f, at, &deg)) {
            last = deg < last ? deg : last;
        } else {
            // a quotient that cancels to a polynomial ends in exact zeros
            int k = last;
            while (k > 0 && c[(size_t)k] == 0.0) k--;
            if (k < last - 1) last = k;
        }
    }
    tvec shift = tv_join(tv_var(v), OP_MINUS, tv_range(a, 0, na));
    tvec sum;
    for (int k = 0; k <= last; k++) {
        if (c[(size_t)k] == 0.0) continue;
        tvec term = tv_const(c[(size_t)k]);
        if (k > 0) term = tv_join(term, OP_TIMES, tv_join(shift, OP_POWER, tv_const(k)));
        sum = sum.empty() ? term : tv_join(sum, OP_PLUS, term);
        if ((long)sum.size() > n_tokens) error_huge();
    }
    if (sum.empty()) sum = tv_const(0.0);
    memcpy(res, sum.data(), sizeof(token) * sum.size());
    *n = (int)sum.size();
    organize(res, n);
    simp_loop(res, n);
    if (last == MAX_TAYLOR_ORDER && (order < 0 || order > MAX_TAYLOR_ORDER))
        msg_text("The series is cut at order %d.\n", MAX_TAYLOR_ORDER);
    return true;
}

}  // namespace

int taylor_cmd(char *args) {
    int cur = cur_equation;
    if (notdefined(cur)) return 0;
    // R gets the result; while D is taken R counts as occupied.  A claim
    // frees R again on every way out that does not keep it.
    int r = next_espace();
    space_claim claim(r);
    memcpy(lhs[r], lhs[cur], sizeof(token) * (size_t)n_lhs[cur]);
    n_lhs[r] = n_lhs[cur];
    n_rhs[r] = 0;
    int d = next_espace();
    n_lhs[r] = 0;
    bool equation = n_rhs[cur] > 0;
    token *src = equation ? rhs[cur] : lhs[cur];
    int n_src = equation ? n_rhs[cur] : n_lhs[cur];
    token *res = equation ? rhs[r] : lhs[r];
    long v;
    char *text = skip_space(args);
    if (*text) {
        text = parse_var2(&v, text);
        if (!text || extra_garbage(text)) return 0;
    } else if (!prompt_var(&v)) {
        return 0;
    }
    if (!found_var(src, n_src, v)) {
        msg_text("Variable not found.\n");
        return 0;
    }
    token *deriv = rhs[d];
    int nd = n_src;
    memcpy(deriv, src, sizeof(token) * (size_t)nd);
    if (!differentiate(deriv, &nd, v)) {
        msg_text("Differentiation failed.\n");
        return 0;
    }
    list_var(v, 0);
    msg_text("Taylor approximation of current equation about %s = point.\n", var_str);
    token *a = lhs[d];
    int na;
    my_strlcpy(prompt_str, "Enter point: ", sizeof prompt_str);
    while (!get_expr(a, &na)) {
        msg_text("Enter 0 if you don't know.\n");
        answer_refused();
        my_strlcpy(prompt_str, "Enter point: ", sizeof prompt_str);
    }
    int order;
    if (!read_taylor_order(&order)) return 0;
    int n = n_src;
    bool done = rational_taylor_flag && rational_taylor(src, n_src, v, a, na, order, res, &n);
    if (!done) memcpy(res, src, sizeof(token) * (size_t)n);
    int ts = 0;
    const cpu_budget budget(TAYLOR_SECONDS);
    for (int k = 0; !done; k++) {
        finish_term(res, &n, ts, a, na, v, k);
        simp_loop(res, &n);
        list_debug(1, res, n, nullptr, 0);
        if (!calc_all_finite(res, n)) {
            msg_text("The series has a coefficient that is not finite at this point.\n");
            return 0;
        }
        if (k == order) break;
        if (n > TAYLOR_MAX_TOKENS) {
            msg_text("The series is cut at order %d: it grows too long.\n", k);
            break;
        }
        if (k > 0 && !differentiate(deriv, &nd, v)) {
            msg_text("Differentiation failed.\n");
            return 0;
        }
        calc_result_simp(deriv, &nd, 1);
        if (is_zero_expr(deriv, nd)) break;
        if (k == MAX_TAYLOR_ORDER) {
            msg_text("The series is cut at order %d.\n", MAX_TAYLOR_ORDER);
            break;
        }
        if (budget.spent()) {
            msg_text("The series is cut at order %d: its derivatives take too long to simplify.\n", k);
            break;
        }
        calc_raise(res, 0, n, 1);
        calc_append_token(res, &n, make_operator(OP_PLUS, 1));
        ts = n;
        calc_append(res, &n, deriv, nd, 0);
    }
    if (equation) {
        n_lhs[r] = n_lhs[cur];
        n_rhs[r] = n;
    } else {
        n_lhs[r] = n;
    }
    claim.keep();
    cur_equation = r;
    return_result(r);
    return 1;
}
