// The integrate and laplace commands:
//
//   integrate ["definite"] variable [order]
//   laplace ["inverse"] variable
//
// Both first expand the current equation's side (its right side, or the left
// side of an expression) and collect it by powers of the variable, in place,
// then transform a copy term by term into a new space, which becomes current.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "commands/calc_common.h"
#include "commands/commands.h"
#include "core/flag_guard.h"
#include "core/list.h"
#include "core/message.h"
#include "core/parse.h"
#include "engine/calculus/calculus.h"
#include "engine/calculus/exp_rules.h"
#include "engine/calculus/inverse_laplace.h"
#include "engine/calculus/real_eval.h"
#include "engine/expand/unfactor.h"
#include "engine/poly/poly.h"
#include "engine/simplify/drivers.h"

namespace {

// The side a command works on, and where its result goes in space dst.
struct sides {
    bool equation;
    token *src;
    int *n_src;
    token *res;
};

sides sides_of(int cur, int dst) {
    bool eq = n_rhs[cur] > 0;
    return {eq, eq ? rhs[cur] : lhs[cur], eq ? &n_rhs[cur] : &n_lhs[cur], eq ? rhs[dst] : lhs[dst]};
}

// Multiplies out the side fully and collects it by powers of v, in place.
void expand_and_collect(token *p, int *np, long v) {
    {
        const flag_guard<int> full(partial_flag, 0);
        uf_simp(p, np);
    }
    factorv(p, np, v);
}

// Removes count primes from a solved left variable, down to none.
void remove_primes(token *left, int count) {
    long var = left->value.variable;
    int primes = var_primes(var) - count;
    left->value.variable = (int32_t)var_with_primes(var, primes < 0 ? 0 : primes);
}

// +1 or -1 when the bound p[0, n) simplifies to the constant plus or minus
// infinity (inf, -inf), else 0.
int infinite_bound(const token *p, int n) {
    bool inf = false;
    for (int i = 0; i < n; i += 2)
        if (p[i].kind == K_CONSTANT && std::isinf(p[i].value.constant)) inf = true;
    if (!inf) return 0;
    tvec c(p, p + n);
    tv_simp(c);
    if (c.size() != 1 || c[0].kind != K_CONSTANT || !std::isinf(c[0].value.constant)) return 0;
    return c[0].value.constant > 0 ? 1 : -1;
}

// The value of a bound that is a real number or an infinity.
bool bound_number(const token *p, int n, double *d) {
    if (int dir = infinite_bound(p, n)) {
        *d = dir * HUGE_VAL;
        return true;
    }
    return real_constant_value(p, n, d);
}

// The antiderivative p at the bound b: b put in for v, or the limit as v
// goes to an infinite bound.  False after the message when that limit does
// not exist or is not known.
bool value_at_bound(const token *p, int n, long v, const token *b, int nb, tvec *out) {
    int dir = infinite_bound(b, nb);
    if (dir == 0) {
        *out = tvec(p, p + n);
        tv_subst(*out, v, tvec(b, b + nb));
        return true;
    }
    switch (ep_limit_at_infinity(p, n, v, dir, out)) {
    case EP_LIMIT_FOUND: return true;
    case EP_LIMIT_NONE: msg_text("The integral does not converge.\n"); return false;
    default: msg_text("The limit of the integral at infinity is not known.\n"); return false;
    }
}

// upper - lower of the antiderivative p (length *np), bounds in tlhs/trhs.
// False after the message when an infinite bound has no limit there.
bool apply_bounds(token *p, int *np, long v) {
    tvec lower, upper;
    if (!value_at_bound(p, *np, v, tlhs, n_tlhs, &lower) || !value_at_bound(p, *np, v, trhs, n_trhs, &upper))
        return false;
    tvec d = tv_join(upper, OP_MINUS, lower);
    if ((long)d.size() > n_tokens) error_huge();
    memcpy(p, d.data(), sizeof(token) * d.size());
    *np = (int)d.size();
    organize(p, np);
    return true;
}

}  // namespace

int integrate_cmd(char *args) {
    int cur = cur_equation;
    if (notdefined(cur)) return 0;
    char *text = skip_space(args);
    bool definite = strcmp_tospace(text, "definite") == 0;
    if (definite) text = skip_param(text);
    int dst = next_espace();
    space_claim claim(dst);
    long v;
    int order = 1;
    if (*text) {
        text = parse_var2(&v, text);
        if (!text || !read_order(text, MAX_INTEGRATE_ORDER, &order)) return 0;
    } else if (!prompt_var(&v)) {
        return 0;
    }
    sides s = sides_of(cur, dst);
    bool solved = solved_equation(cur);
    expand_and_collect(s.src, s.n_src, v);
    int n = *s.n_src;
    memcpy(s.res, s.src, sizeof(token) * (size_t)n);
    bool pole = definite && pole_at_zero(s.res, n, v);
    for (int k = 0; k < order; k++) {
        if (!integrate(s.res, &n, v)) {
            msg_text("Integration failed.\n");
            return 0;
        }
        simp_loop(s.res, &n);
    }
    if (definite) {
        my_strlcpy(prompt_str, "Enter lower bound: ", sizeof prompt_str);
        if (!get_expr(tlhs, &n_tlhs)) return 0;
        my_strlcpy(prompt_str, "Enter upper bound: ", sizeof prompt_str);
        if (!get_expr(trhs, &n_trhs)) return 0;
        double lo, hi;
        if (pole && bound_number(tlhs, n_tlhs, &lo) && bound_number(trhs, n_trhs, &hi) &&
            std::fmin(lo, hi) <= 0.0 && std::fmax(lo, hi) >= 0.0) {
            list_var(v, 0);
            msg_text("The integrand is singular at %s = 0, within the bounds.\n", var_str);
            msg_text("Integration failed.\n");
            return 0;
        }
        if (!apply_bounds(s.res, &n, v)) return 0;
    }
    calc_result_simp(s.res, &n, 0);
    if (!calc_all_finite(s.res, n)) {
        msg_text("Integration failed.\n");
        return 0;
    }
    return store_calc_result(cur, dst, s.equation, n, claim, remove_primes, solved ? order : 0);
}

int laplace_cmd(char *args) {
    int cur = cur_equation;
    if (notdefined(cur)) return 0;
    int dst = next_espace();
    space_claim claim(dst);
    char *text = skip_space(args);
    bool inverse = strcmp_tospace(text, "inverse") == 0;
    if (inverse) text = skip_param(text);
    long v;
    if (*text) {
        text = parse_var2(&v, text);
        if (!text || extra_garbage(text)) return 0;
    } else if (!prompt_var(&v)) {
        return 0;
    }
    sides s = sides_of(cur, dst);
    // the side as typed: multiplying out would turn 1/(s+a)^2 into a
    // quotient whose pole is no longer in sight
    tvec typed = inverse ? tvec(s.src, s.src + *s.n_src) : tvec();
    expand_and_collect(s.src, s.n_src, v);
    int n = *s.n_src;
    memcpy(s.res, s.src, sizeof(token) * (size_t)n);
    if (inverse) {
        if (!poly_in_v(s.res, n, v, 1) || !inv_laplace(s.res, &n, v)) {
            // a quotient of polynomials: partial fractions over the roots
            tvec t;
            // the typed side first: its factors read exactly, where the
            // multiplied-out one has rounded products of them
            int how = rational_inv_laplace_exact(typed.data(), (int)typed.size(), v, &t)
                          ? INV_OK
                          : rational_inv_laplace(s.src, *s.n_src, v, &t);
            if (how == INV_NOT_RATIONAL) how = rational_inv_laplace(typed.data(), (int)typed.size(), v, &t);
            switch (how) {
            case INV_OK:
                if ((long)t.size() > n_tokens) error_huge();
                n = (int)t.size();
                memcpy(s.res, t.data(), sizeof(token) * t.size());
                organize(s.res, &n);
                break;
            case INV_POLYNOMIAL:
                msg_text("A polynomial part has no inverse transform.\n");
                msg_text("Inverse Laplace failed.\n");
                return 0;
            default: msg_text("Inverse Laplace failed.\n"); return 0;
            }
        }
    } else if (!laplace(s.res, &n, v)) {
        msg_text("Laplace failed.\n");
        return 0;
    }
    simp_loop(s.res, &n);
    if (!calc_all_finite(s.res, n)) {  // n! past 170!
        msg_text(inverse ? "Inverse Laplace failed.\n" : "Laplace failed.\n");
        return 0;
    }
    return store_calc_result(cur, dst, s.equation, n, claim, remove_primes, 0);
}
