// The nintegrate command:  nintegrate ["trapezoidal"] variable [partitions]
//
// Approximates the definite integral of the current equation's right side
// between two typed bounds, by Simpson's rule or the trapezoidal rule on N
// equal partitions (N even, default 1000).  The sum is built with the
// expression machinery, sample by sample, so that the integrand and the
// bounds may hold other symbols as long as the sum stays short.  When the
// integrand and the bounds are real numbers apart from the variable, the
// samples are instead computed by a compiled evaluator: the same sum, a
// thousand times faster.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

#include "commands/calc_common.h"
#include "commands/commands.h"
#include "core/flag_guard.h"
#include "core/message.h"
#include "core/parse.h"
#include "engine/calculus/calculus.h"
#include "engine/calculus/real_eval.h"
#include "engine/expand/unfactor.h"
#include "engine/simplify/drivers.h"

namespace {

// Most partitions the command takes: a million samples of a small integrand
// take well under a second; far more would keep the prompt away for minutes.
constexpr long MAX_PARTITIONS = 1000000;
constexpr int DEFAULT_PARTITIONS = 1000;

using expr = std::vector<token>;

int read_partitions(const char *text, int *n) {
    text = skip_space(const_cast<char *>(text));
    if (*text == '\0') {
        *n = DEFAULT_PARTITIONS;
        return 1;
    }
    char *end;
    errno = 0;
    long k = strtol(text, &end, 10);
    bool overflow = errno == ERANGE;
    errno = 0;
    end = skip_space(end);
    if (end == text || *end != '\0' || k < 1 || (!overflow && k % 2 != 0)) {
        msg_text("Number of partitions must be a positive, even integer.\n");
        return 0;
    }
    if (overflow || k > MAX_PARTITIONS) {
        msg_text("Number of partitions is limited to %ld.\n", MAX_PARTITIONS);
        return 0;
    }
    *n = (int)k;
    return 1;
}

// True when v stands in a divisor, or in the base of a power with a
// negative constant exponent: the integrand may be singular.
bool may_be_singular(const token *p, int n, long v) {
    for (int i = 1; i < n; i += 2) {
        int op = p[i].value.op, L = p[i].level;
        int end = calc_operand_end(p, i + 1, n, L);
        if (op == OP_DIVIDE) {
            if (found_var(p + i + 1, end - (i + 1), v)) return true;
        } else if (op == OP_POWER) {
            int start = calc_operand_start(p, i, 0, L);
            double d;
            bool negative = real_constant_value(p + i + 1, end - (i + 1), &d) && d < 0.0;
            if (negative && found_var(p + start, i - start, v)) return true;
        }
    }
    return false;
}

// All constants finite and no division by a lone constant 0 (a/0 stays
// symbolic until it meets the other samples as a*inf).
bool sum_defined(const token *p, int n) {
    if (!calc_all_finite(p, n)) return false;
    for (int i = 1; i + 1 < n; i += 2) {
        const token &d = p[i + 1];
        bool lone = i + 2 >= n || p[i + 2].level < d.level || d.level == p[i].level;
        if (p[i].value.op == OP_DIVIDE && lone && d.kind == K_CONSTANT && d.value.constant == 0.0)
            return false;
    }
    return true;
}

// Prompts for a bound into tlhs and copies it out.  0 for an empty answer or
// one holding an infinity (after the message).
int read_bound(const char *prompt, expr *out) {
    my_strlcpy(prompt_str, prompt, sizeof prompt_str);
    if (!get_expr(tlhs, &n_tlhs)) return 0;
    subst_constants(tlhs, &n_tlhs);
    if (!calc_all_finite(tlhs, n_tlhs)) {
        msg_text("Error: Bound contains infinity.\n");
        return 0;
    }
    out->assign(tlhs, tlhs + n_tlhs);
    return 1;
}

double weight(int i, int n, bool simpson) {
    if (i == 0 || i == n) return 1.0;
    return simpson && (i & 1) ? 4.0 : 2.0;
}

// The sum by the compiled evaluator.  1 with the integral in *result, 0 when
// the integrand or a bound is not a real number apart from v (the symbolic
// sum then takes over), -1 when a sample is not finite.
int numeric_sum(const expr &f, const expr &lower, const expr &upper, long v, int n, bool simpson,
                double *result) {
    real_program prog;
    double lo, hi;
    if (!real_constant_value(lower.data(), (int)lower.size(), &lo) ||
        !real_constant_value(upper.data(), (int)upper.size(), &hi))
        return 0;
    if (!prog.compile(f.data(), (int)f.size(), v)) return 0;
    double h = (hi - lo) / n;
    // Neumaier's compensated sum: a million samples lose no digits to rounding.
    double sum = 0.0, comp = 0.0;
    for (int i = 0; i <= n; i++) {
        double y;
        if (prog.run(lo + i * h, &y) != REAL_OK) return 0;
        if (!std::isfinite(y)) return -1;
        double term = y * weight(i, n, simpson);
        double t = sum + term;
        comp += std::fabs(sum) >= std::fabs(term) ? (sum - t) + term : (term - t) + sum;
        sum = t;
    }
    double r = (sum + comp) * h / (simpson ? 3.0 : 2.0);
    if (!std::isfinite(r)) return -1;
    *result = r == 0.0 ? 0.0 : r;
    return 1;
}

void fold_sum(token *sum, int *ns) {
    const flag_guard<int> evaluating(in_calc_cmd, 1);
    elim_loop(sum, ns);
    ufactor(sum, ns);
    simp_divide(sum, ns, 0);
}

// The sum built term by term in sum (length *ns).  1 on success; 0 after
// "Integration failed." when a sample is not finite, a constant operation
// fails, or the sum keeps growing.
int symbolic_sum(const expr &f, const expr &lower, const expr &h, long v, int n, bool simpson,
                 token *sum, int *ns) {
    // lower + i*h, for the variable's place (levels relative to it)
    expr at;
    sum[0] = make_constant(0.0, 1);
    *ns = 1;
    int reference = 0;
    try {
        for (int i = 0; i <= n; i++) {
            at.clear();
            for (token t : lower) at.push_back({t.kind, t.level + 1, t.value});
            at.push_back(make_operator(OP_PLUS, 1));
            at.push_back(make_constant((double)i, 2));
            at.push_back(make_operator(OP_TIMES, 2));
            for (token t : h) at.push_back({t.kind, t.level + 2, t.value});
            calc_raise(sum, 0, *ns, 1);
            calc_append_token(sum, ns, make_operator(OP_PLUS, 1));
            int start = *ns;
            calc_append(sum, ns, f.data(), (int)f.size(), 2);
            int nf = *ns - start;
            subst_constants(sum + start, &nf);
            int uses = 0;
            for (int k = 0; k < nf; k += 2)
                if (sum[start + k].kind == K_VARIABLE && sum[start + k].value.variable == (int32_t)v) uses++;
            if (start + nf + (long)uses * ((int)at.size() - 1) > n_tokens) error_huge();
            subst_var_with_exp(sum + start, &nf, at.data(), (int)at.size(), v);
            *ns = start + nf;
            if (i > 0 && i < n) {
                calc_append_token(sum, ns, make_operator(OP_TIMES, 2));
                calc_append_token(sum, ns, make_constant(weight(i, n, simpson), 2));
            }
            fold_sum(sum, ns);
            bool grown = i >= 2 && *ns / 8 >= reference;
            if (i == 1) reference = *ns < 4 ? 4 : *ns;
            if (!sum_defined(sum, *ns) || grown) {
                msg_text("Integration failed.\n");
                return 0;
            }
        }
    } catch (const abort_error &e) {
        // 0 to a negative power at a sample: the integrand is singular there.
        if (e.code != ABORT_FPE) throw;
        msg_text("Integration failed.\n");
        return 0;
    }
    calc_raise(sum, 0, *ns, 1);
    calc_append_token(sum, ns, make_operator(OP_DIVIDE, 1));
    calc_append_token(sum, ns, make_constant(simpson ? 3.0 : 2.0, 1));
    calc_append_token(sum, ns, make_operator(OP_TIMES, 1));
    calc_append(sum, ns, h.data(), (int)h.size(), 1);
    fold_sum(sum, ns);
    if (!sum_defined(sum, *ns)) {
        msg_text("Integration failed.\n");
        return 0;
    }
    return 1;
}

// h = (upper - lower) / n, simplified.
expr step_of(const expr &lower, const expr &upper, int n) {
    int m = 0;
    token *t = trhs;
    calc_append(t, &m, upper.data(), (int)upper.size(), 2);
    calc_append_token(t, &m, make_operator(OP_MINUS, 2));
    calc_append(t, &m, lower.data(), (int)lower.size(), 2);
    calc_append_token(t, &m, make_operator(OP_DIVIDE, 1));
    calc_append_token(t, &m, make_constant((double)n, 1));
    simp_loop(t, &m);
    return expr(t, t + m);
}

}  // namespace

int nintegrate_cmd(char *args) {
    int cur = cur_equation;
    if (notdefined(cur)) return 0;
    if (n_rhs[cur] <= 0) {
        msg_text("Not an equation.\n");
        return 0;
    }
    int dst = next_espace();
    space_claim claim(dst);
    char *text = skip_space(args);
    bool simpson = true;
    if (strncasecmp(text, "trap", 4) == 0) {
        simpson = false;
        text = skip_param(text);
    }
    long v;
    int n = DEFAULT_PARTITIONS;
    if (*text) {
        text = parse_var2(&v, text);
        if (!text || !read_partitions(text, &n)) return 0;
    } else if (!prompt_var(&v)) {
        return 0;
    }
    expr f(rhs[cur], rhs[cur] + n_rhs[cur]);
    if (may_be_singular(f.data(), (int)f.size(), v))
        msg_text("Warning: Singularity detected, result of numerical integration may be wrong.\n");
    expr lower, upper;
    if (!read_bound("Enter lower bound: ", &lower)) return 0;
    if (!read_bound("Enter upper bound: ", &upper)) return 0;
    if (debug_level >= 0)
        msg_text("Approximating the definite integral using %s...\n",
               simpson ? "Simpson's rule" : "the trapezoidal method");
    int nf = (int)f.size();
    subst_constants(f.data(), &nf);
    token *sum = rhs[dst];
    int ns;
    double value;
    int numeric = numeric_sum(f, lower, upper, v, n, simpson, &value);
    if (numeric < 0) {
        msg_text("Integration failed.\n");
        return 0;
    }
    if (numeric > 0) {
        sum[0] = make_constant(value, 1);
        ns = 1;
    } else if (!symbolic_sum(f, lower, step_of(lower, upper, n), v, n, simpson, sum, &ns)) {
        return 0;
    }
    if (debug_level >= 0) msg_text("Integration successful.\n");
    memcpy(lhs[dst], lhs[cur], sizeof(token) * (size_t)n_lhs[cur]);
    n_lhs[dst] = n_lhs[cur];
    n_rhs[dst] = ns;
    claim.keep();
    cur_equation = dst;
    return_result(dst);
    return 1;
}
