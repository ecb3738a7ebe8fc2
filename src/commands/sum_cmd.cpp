// The sum and product commands: the current equation evaluated term by term
// as one variable steps by 1 between two bounds.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/test_hooks.h"
#include "commands/calculate_cmd.h"
#include "commands/commands.h"
#include "core/budget.h"
#include "core/list.h"
#include "core/message.h"
#include "core/parse.h"
#include "core/list.h"
#include "commands/commands.h"
#include "core/message.h"
#include "engine/calculus/real_eval.h"
#include "engine/numeric/calculate.h"
#include "engine/numeric/sum_closed.h"
#include "engine/simplify/constant.h"
#include "engine/simplify/simplify.h"

namespace {

// The one ordinary variable of p[0..n), or -1 when there are none or several.
long only_variable(const token *p, int n) {
    long v = -1;
    for (int i = 0; i < n; i += 2) {
        if (p[i].kind != K_VARIABLE || !is_ordinary_var(p[i].value.variable)) continue;
        if (v >= 0 && p[i].value.variable != v) return -1;
        v = p[i].value.variable;
    }
    return v;
}

// A bound: a number, or an expression such as n (expr).
struct bound {
    bool numeric = true;
    double d = 0.0;
    tvec expr;
};

// Reads a bound at *textp, or from a line read with prompt when the text is
// empty (buf holds that line).  A number followed by a blank or the end is
// numeric; anything else is read as an expression: one word for the low
// bound (whole_rest 0), the rest of the line for the high bound.  Leaves
// *textp after the bound.  0 after the message when there is no bound, or a
// number that cannot be stepped through (inf is allowed as a high bound).
int read_bound(char **textp, const char *prompt, char *buf, int size, bool whole_rest, bound *out) {
    char *text = skip_space(*textp);
    if (*text == '\0') {
        my_strlcpy(prompt_str, prompt, sizeof prompt_str);
        text = skip_space(getstring(buf, size));
    }
    char *end;
    double d = strtod(text, &end);
    bool number = end != text && (*end == '\0' || *end == ' ' || *end == '\t' || *end == '\n');
    char *after = end;
    if (!number && *text != '\0') {
        char *stop = text;
        if (whole_rest) {
            stop = text + strlen(text);
        } else {
            while (*stop && *stop != ' ' && *stop != '\t') stop++;
        }
        std::string word(text, stop);
        tvec e((size_t)n_tokens);
        int n = 0;
        if (!parse_section(e.data(), &n, word.c_str())) return 0;
        if (n > 0) {
            e.resize((size_t)n);
            after = stop;
            if (real_constant_value(e.data(), n, &d)) {
                number = true;
            } else {
                out->numeric = false;
                out->expr = e;
                *textp = after;
                return 1;
            }
        }
    }
    if (!number) {
        printf("Invalid number.\n");
        return 0;
    }
    bool high_inf = whole_rest && d == HUGE_VAL;
    if (!(std::fabs(d) < SUM_MAX_BOUND) && !high_inf) {  // also nan
        printf("Bounds must be finite and smaller than %.0f in magnitude.\n", SUM_MAX_BOUND);
        return 0;
    }
    *textp = after;
    out->numeric = true;
    out->d = d;
    out->expr = tv_const(d);
    return 1;
}

// Stores e as the result of space dst (the side the source is on, with the
// source's left side for an equation) and shows it.
int store_sum(const tvec &e, int src, int dst, bool equation) {
    token *result = equation ? rhs[dst] : lhs[dst];
    if ((long)e.size() > n_tokens) error_huge();
    int n = (int)e.size();
    memcpy(result, e.data(), sizeof(token) * e.size());
    organize(result, &n);
    simpa_side(result, &n, 0, 0);
    if (equation) {
        memcpy(lhs[dst], lhs[src], sizeof(token) * (size_t)n_lhs[src]);
        n_lhs[dst] = n_lhs[src];
        n_rhs[dst] = n;
    } else {
        n_lhs[dst] = n;
        n_rhs[dst] = 0;
    }
    return_result(dst);
    return 1;
}

// A sum or product with a bound that is not a finite number: a closed form,
// or the value of a sum to infinity.
int sum_unbounded(const token *source, int n_source, long v, const bound &low, const bound &high, int is_product,
                  int src, int dst, bool equation) {
    if (high.numeric && high.d == HUGE_VAL) {
        if (is_product) {
            printf("A product to infinity is not evaluated.\n");
            return 0;
        }
        if (!low.numeric) {
            printf("A sum to infinity needs a number as its low bound.\n");
            return 0;
        }
        double value, error;
        if (!sum_to_infinity(source, n_source, v, low.d, &value, &error)) return 0;
        printf("Estimated error: %.1e\n", error);
        return store_sum(tv_const(value), src, dst, equation);
    }
    tvec closed;
    if (!sum_closed_form(source, n_source, v, low.expr, high.expr, is_product, &closed)) return 0;
    return store_sum(closed, src, dst, equation);
}

// The sum or product of the terms low + step*k, k = 0 .. terms-1, of a
// source that becomes a real number once the variable is replaced: the
// source is compiled once and run at each value, and the values are
// combined in the order the stepping loop combines them, so the rounding
// is the same.  False (nothing stored) when the source is not such a term,
// or a term or the running value is not a finite real number: the
// stepping loop then gives its own result or message.
bool numeric_loop(const token *source, int n_source, long v, double low, double step, long terms,
                  int is_product, double *out) {
    real_program prog;
    if (!prog.compile(source, n_source, v)) return false;
    double acc = is_product ? 1.0 : 0.0;
    for (long k = 0; k < terms; k++) {
        double term;
        if (prog.run(low + step * (double)k, &term, true) != REAL_OK || !std::isfinite(term)) return false;
        // Rounded as the constant folder rounds the running value.
        if (is_product) {
            acc *= term;
            const double w = std::round(acc);
            if (std::fabs(acc) < 4503599627370496.0 && w != 0.0 && std::fabs(w - acc) < std::fabs(acc) * small_epsilon)
                acc = w;
        } else {
            const double r = acc + term;
            acc = std::fabs(r) < std::fabs(acc) * epsilon && !sum_keeps_exact(acc, term, r) ? 0.0 : r;
        }
        if (!std::isfinite(acc)) return false;
    }
    *out = acc == 0.0 ? 0.0 : acc;  // no negative zero
    return true;
}

}  // namespace

double sum_seconds = 10.0;
bool sum_compiled_terms = true;

int sum_product(char *args, int is_product) {
    if (notdefined(cur_equation)) return 0;
    const int src = cur_equation;
    const int dst = next_espace();
    const bool equation = n_rhs[src] > 0;
    const token *source = equation ? rhs[src] : lhs[src];
    const int n_source = equation ? n_rhs[src] : n_lhs[src];

    long v = -1;
    char *text = skip_space(args);
    if (*text) {
        text = parse_var2(&v, text);
        if (!text) return 0;
    } else {
        v = only_variable(source, n_source);
        if (v < 0 && !prompt_var(&v)) return 0;
    }
    // A term free of the variable is summed only in closed form, with bounds
    // typed on the command line (the product of 2 for k from 1 to n is 2^n).
    const bool found = found_var(source, n_source, v);
    if (!found && *skip_space(text) == '\0') {
        printf("Variable not found.\n");
        return 0;
    }

    answer_line low_line, high_line;
    bound low_bound, high_bound;
    list_var(v, LANG_NORMAL);
    char low_prompt[200];
    snprintf(low_prompt, sizeof low_prompt, "%s = ", var_str);
    if (!read_bound(&text, low_prompt, low_line.data(), low_line.size(), false, &low_bound)) return 0;
    if (!read_bound(&text, "To: ", high_line.data(), high_line.size(), true, &high_bound)) return 0;
    if (extra_garbage(text)) return 0;
    const bool closed = !low_bound.numeric || !high_bound.numeric || !std::isfinite(high_bound.d);
    if (!found && !closed) {
        printf("Variable not found.\n");
        return 0;
    }
    if (closed)
        return sum_unbounded(source, n_source, v, low_bound, high_bound, is_product, src, dst, equation);
    const double low = low_bound.d, high = high_bound.d;
    const double span = std::floor(std::fabs(high - low));
    if (span >= (double)SUM_MAX_TERMS) {
        printf("Too many terms: at most %ld are allowed.\n", SUM_MAX_TERMS);
        return 0;
    }
    const long terms = (long)span + 1;
    const double step = high < low ? -1.0 : 1.0;
    double folded = 0.0;
    const bool compiled =
        sum_compiled_terms && numeric_loop(source, n_source, v, low, step, terms, is_product, &folded);

    // The result is built in the new space, which stays empty until the end.
    token *result = equation ? rhs[dst] : lhs[dst];
    result[0] = make_constant(is_product ? 1.0 : 0.0, 1);
    int n_result = 1;
    long work = 0;
    // The loop stops by itself when the terms take too long: a result that
    // does not fold (a product of remainders by i#, say) is simplified whole
    // after every term, and its cost grows faster than the count of terms.
    const cpu_budget budget(sum_seconds);
    if (compiled) result[0] = make_constant(folded, 1);
    for (long k = 0; k < terms && !compiled; k++) {
        if (k > 0 && budget.spent()) {
            printf("%s stopped after %ld of %ld terms: they take too long.\n",
                   is_product ? "Product" : "Sum", k, terms);
            return 0;
        }
        if (n_source + n_result + 1 > n_tokens) error_huge();
        work += n_source + n_result + 1;
        // At 1024 terms and every doubling, the work so far predicts the
        // whole: refuse early what could not finish.  A result that keeps
        // growing is stopped when the work is spent.
        if (k >= 1024 && (k & (k - 1)) == 0 &&
            (double)work / (double)k * (double)terms > (double)SUM_MAX_WORK) {
            printf("Too many terms: at most %ld are allowed.\n",
                   (long)((double)SUM_MAX_WORK * (double)k / (double)work));
            return 0;
        }
        if (work > SUM_MAX_WORK) error_huge();
        // result op (source with the variable replaced by its value)
        const double value = low + step * (double)k;
        for (int i = 0; i < n_result; i++) result[i].level++;
        result[n_result++] = make_operator(is_product ? OP_TIMES : OP_PLUS, 1);
        for (int i = 0; i < n_source; i++) {
            token t = source[i];
            if (t.kind == K_VARIABLE && t.value.variable == v) t = make_constant(value, t.level);
            t.level++;
            result[n_result++] = t;
        }
        calc_simp(result, &n_result);
    }
    if (equation) {
        memcpy(lhs[dst], lhs[src], sizeof(token) * (size_t)n_lhs[src]);
        n_lhs[dst] = n_lhs[src];
        n_rhs[dst] = n_result;
    } else {
        n_lhs[dst] = n_result;
        n_rhs[dst] = 0;
    }
    return_result(dst);
    return 1;
}

int sum_cmd(char *args) { return sum_product(args, 0); }

int product_cmd(char *args) { return sum_product(args, 1); }
