// The extrema command:  extrema variable
//
// Solves f'(x) = 0 for the right side f of the current (solved) equation, or
// for an expression, into a new space that becomes current: x = the critical
// points, with sign variables where there are several.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/flag_guard.h"
#include "core/message.h"
#include "commands/calc_common.h"
#include "commands/commands.h"
#include "core/list.h"
#include "core/parse.h"
#include "engine/calculus/calculus.h"
#include "engine/calculus/exp_terms.h"
#include "engine/expand/unfactor.h"
#include "engine/simplify/drivers.h"
#include "engine/solve/solve.h"

namespace {

// The solution S in p (length *np) becomes S*(1 + s)/2 with a fresh sign
// variable s: S for s = 1, and 0 for s = -1.
void add_zero_solution(token *p, int *np) {
    long s;
    next_sign(&s);
    if (*np + 6 > n_tokens) error_huge();
    calc_raise(p, 0, *np, 2);
    token t[6] = {make_operator(OP_TIMES, 2), make_constant(1.0, 3), make_operator(OP_PLUS, 3),
                  make_variable(s, 3),        make_operator(OP_DIVIDE, 1), make_constant(2.0, 1)};
    memcpy(p + *np, t, sizeof t);
    *np += 6;
}

// True when f' is one product C * c1^E1 * ... of constant bases raised to
// exponents that hold v (C free of v and not 0): such a product is never 0,
// as with the derivatives of e#^x and 2^x.
bool never_zero(const token *d, int n, long v) {
    ep_term t;
    return ep_read_term(d, 0, n, v, &t) && t.power == 0.0 && !t.exps.empty();
}

// When every term of f' (multiplied out) is C * v^p * G(v) with exponential
// parts G of one and the same rate r, f' = e#^(r*v) * sum C * G(0) * v^p and
// the critical points are the zeros of that sum: it replaces f' in d (length
// *n).  False, with d unchanged, otherwise.
bool strip_exponential(token *d, int *n, long v) {
    tvec e(d, d + *n);
    e.resize((size_t)n_tokens);
    int m = *n;
    {
        const flag_guard<int> full(partial_flag, 0);
        uf_simp(e.data(), &m);
    }
    std::vector<ep_signed_term> terms;
    if (!ep_read_sum(e.data(), m, v, &terms)) return false;
    tvec sum;
    for (const ep_signed_term &st : terms) {
        const ep_term &t = st.term;
        const complex_value &r0 = terms[0].term.rate_value;  // rates agree: guarded by transcript mode_edges
        if (t.exps.empty() || !t.rate_known || std::fabs(t.rate_value.re - r0.re) > 1e-12 * std::fabs(r0.re) ||
            std::fabs(t.rate_value.im - r0.im) > 1e-12 * std::fabs(r0.im))
            return false;
        tvec g0 = t.exps;
        tv_subst(g0, v, tv_const(0.0));
        tvec part = tv_join(tv_join(t.coef, OP_TIMES, g0), OP_TIMES,
                            tv_join(tv_var(v), OP_POWER, tv_const(t.power)));
        sum = sum.empty() ? (st.sign < 0 ? tv_join(tv_const(-1.0), OP_TIMES, part) : part)
                          : tv_join(sum, st.sign < 0 ? OP_MINUS : OP_PLUS, part);
    }
    if ((long)sum.size() > n_tokens) error_huge();
    memcpy(d, sum.data(), sizeof(token) * sum.size());
    *n = (int)sum.size();
    organize(d, n);
    calc_result_simp(d, n, 1);
    return true;
}

}  // namespace

int extrema_cmd(char *args) {
    int cur = cur_equation;
    if (notdefined(cur)) return 0;
    bool equation = n_rhs[cur] > 0;
    if (equation && !solved_equation(cur)) {
        msg_text("Current equation is not solved for a variable.\n");
        return 0;
    }
    long v;
    char *text = skip_space(args);
    if (*text) {
        text = parse_var2(&v, text);
        if (!text || extra_garbage(text)) return 0;
    } else if (!prompt_var(&v)) {
        return 0;
    }
    token *src = equation ? rhs[cur] : lhs[cur];
    int n_src = equation ? n_rhs[cur] : n_lhs[cur];
    if (!found_var(src, n_src, v)) {
        msg_text("Variable not found.\n");
        return 0;
    }
    int dst = next_espace();
    space_claim claim(dst);
    token *d = rhs[dst];
    int n = n_src;
    memcpy(d, src, sizeof(token) * (size_t)n);
    simp_loop(d, &n);
    if (!differentiate(d, &n, v)) {
        msg_text("Differentiation failed.\n");
        return 0;
    }
    calc_result_simp(d, &n, 1);
    if (!found_var(d, n, v) || never_zero(d, n, v) || (strip_exponential(d, &n, v) && !found_var(d, n, v))) {
        msg_text("There are no extrema for this equation.\n");
        return 0;
    }
    lhs[dst][0] = make_constant(0.0, 1);
    n_lhs[dst] = 1;
    n_rhs[dst] = n;
    cur_equation = dst;
    token want = make_variable(v, 1);
    int solved;
    try {
        solved = solve_sub_checked(&want, 1, lhs[dst], &n_lhs[dst], rhs[dst], &n_rhs[dst]);
    } catch (const abort_error &) {
        cur_equation = cur;  // the claim empties the new space
        throw;
    }
    if (!solved) {
        // a failed command changes no space: the claim empties the new one
        cur_equation = cur;
        msg_text("Solve failed.\n");
        return 0;
    }
    claim.keep();
    if (solved == 2) {
        // The solver divided the factor v out of 0 = f'(v): v = 0 is a
        // critical point as well.
        list_var(v, 0);
        msg_text("Keeping \"%s = 0\" as a critical point.\n", var_str);
        add_zero_solution(rhs[dst], &n_rhs[dst]);
    }
    calc_result_simp(rhs[dst], &n_rhs[dst], 0);
    if (!calc_all_finite(rhs[dst], n_rhs[dst])) {
        // 0 = c/x^2 "solved" as x = inf: no point has f' = 0
        msg_text("There are no extrema for this equation.\n");
        n_lhs[dst] = n_rhs[dst] = 0;
        cur_equation = cur;
        return 0;
    }
    return_result(dst);
    return 1;
}
