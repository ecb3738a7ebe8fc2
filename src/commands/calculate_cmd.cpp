// The calculate command and the tally command.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/test_hooks.h"
#include "commands/calculate_cmd.h"
#include "commands/commands.h"
#include "core/budget.h"
#include "core/flag_guard.h"
#include "core/list.h"
#include "core/message.h"
#include "core/parse.h"
#include "core/walk.h"
#include "engine/expand/group.h"
#include "engine/expand/unfactor.h"
#include "engine/numeric/calculate.h"
#include "engine/simplify/drivers.h"

double calc_iterate_seconds = 5.0;
bool calc_held_steps = true;

namespace {

void raise_levels(token *p, int n) {
    for (int i = 0; i < n; i++) p[i].level++;
}

// prompt_str = head name ": ", cut to fit.
void set_prompt(const char *head, const char *name) {
    my_strlcpy(prompt_str, head, sizeof prompt_str);
    my_strlcat(prompt_str, name, sizeof prompt_str);
    my_strlcat(prompt_str, ": ", sizeof prompt_str);
}

// True when p[0..n) holds a constant for which pred is true.
template <class Pred> bool holds_constant(const token *p, int n, Pred pred) {
    for (int i = 0; i < n; i += 2)
        if (p[i].kind == K_CONSTANT && pred(p[i].value.constant)) return true;
    return false;
}

bool holds_nan(const token *p, int n) {
    return holds_constant(p, n, [](double d) { return std::isnan(d); });
}

bool holds_non_finite(const token *p, int n) {
    return holds_constant(p, n, [](double d) { return !std::isfinite(d); });
}

// A value of more tokens than this is iterated with its deep parts held
// back (see held_step); a smaller one is simplified whole at every step.
constexpr int CALC_WHOLE_TOKENS = 400;
// Levels of a value that a step sees; deeper subexpressions are held back.
constexpr int CALC_STEP_DEPTH = 4;

// Variables that stand for held-back subexpressions: temp, temp1, ... with
// up to seven primes, skipping any the formula or the value uses.
struct holders {
    std::vector<long> ids;
    std::vector<std::vector<token>> parts;  // levels relative to the holder's place
};

bool uses_var(const token *p, int n, long v) {
    for (int i = 0; i < n; i += 2)
        if (p[i].kind == K_VARIABLE && p[i].value.variable == v) return true;
    return false;
}

// One step x_{k+1} = f(x_k) for a large value: every subexpression of the
// value deeper than CALC_STEP_DEPTH levels, which the step cannot change
// and which is already simplified, is replaced by a holder variable (equal
// parts share one); the formula with that value is simplified and the
// parts are put back.  The rules see the value's upper levels, where the
// formula meets it.  False (tlhs undefined) when there is nothing to hold
// back or too few holder variables; the caller then simplifies whole.
bool held_step(const std::vector<token> &value, long it_var) {
    const int n = (int)value.size();
    std::vector<token> shallow;
    holders h;
    long next_id = 0;
    auto holder_for = [&](const std::vector<token> &part) -> long {
        for (size_t k = 0; k < h.parts.size(); k++)
            if (h.parts[k].size() == part.size() &&
                memcmp(h.parts[k].data(), part.data(), sizeof(token) * part.size()) == 0)
                return h.ids[k];
        for (; next_id < 64 * 8; next_id++) {
            long v = VC_TEMP + ((next_id % 64) << VAR_SUBSCRIPT_SHIFT) + (next_id / 64) * (long)VAR_PRIME_STEP;
            if (uses_var(trhs, n_trhs, v) || uses_var(value.data(), n, v)) continue;
            next_id++;
            h.ids.push_back(v);
            h.parts.push_back(part);
            return v;
        }
        return -1;
    };
    for (int i = 0; i < n;) {
        int j = i;
        while (j < n && value[j].level >= CALC_STEP_DEPTH) j++;
        // [i, j) deep tokens; a run of more than one is a subexpression
        // bounded by shallower operators (or the ends).
        if (j - i > 1 && (i % 2) == 0) {
            int place = 0;
            if (i > 0) place = value[i - 1].level;
            if (j < n && value[j].level > place) place = value[j].level;
            if (place < 1) return false;
            std::vector<token> part(value.begin() + i, value.begin() + j);
            for (token &t : part) t.level -= place;
            long id = holder_for(part);
            if (id < 0) return false;
            shallow.push_back(make_variable(id, place));
            i = j;
            continue;
        }
        if (j == i) j = i + 1;
        shallow.insert(shallow.end(), value.begin() + i, value.begin() + j);
        i = j;
    }
    if (h.ids.empty()) return false;
    copy_tokens(tlhs, trhs, n_trhs);
    n_tlhs = n_trhs;
    subst_var_with_exp(tlhs, &n_tlhs, shallow.data(), (int)shallow.size(), it_var);
    calc_simp(tlhs, &n_tlhs);
    for (size_t k = 0; k < h.ids.size(); k++)
        subst_var_with_exp(tlhs, &n_tlhs, h.parts[k].data(), (int)h.parts[k].size(), h.ids[k]);
    organize(tlhs, &n_tlhs);
    return true;
}

}  // namespace

// The smallest encoded variable of p[0..n) greater than after, or -1.
static long next_variable(const token *p, int n, long after) {
    long best = -1;
    for (int i = 0; i < n; i += 2) {
        if (p[i].kind != K_VARIABLE) continue;
        long x = p[i].value.variable;
        if (x > after && (best < 0 || x < best)) best = x;
    }
    return best;
}

int calculate_cmd(char *args) {
    if (notdefined(cur_equation)) return 0;
    const bool equation = n_rhs[cur_equation] > 0;
    const token *formula = equation ? rhs[cur_equation] : lhs[cur_equation];
    const int n_formula = equation ? n_rhs[cur_equation] : n_lhs[cur_equation];

    long it_var = -1;
    long iterations = 1;
    if (*args) {
        char *cp = parse_var2(&it_var, args);
        if (!cp) return 0;
        char *end = cp;
        iterations = strtol(cp, &end, 10);
        bool trailing = false;
        for (const char *t = end; *t; t++)
            if (*t != ' ' && *t != '\t') trailing = true;
        if (end == cp || trailing || iterations < 1) {
            msg_text("Invalid number of iterations.\n");
            return 0;
        }
        if (!found_var(formula, n_formula, it_var)) {
            msg_text("Iteration variable not found.\n");
            return 0;
        }
    }

    copy_tokens(trhs, formula, n_formula);
    n_trhs = n_formula;

    // Plug in values.  Variables inside an answer are marked (negated) so a
    // later substitution cannot reach into an earlier answer: all answers act
    // as if substituted at once.
    bool marked = false;
    for (long v = next_variable(formula, n_formula, 0); v >= 0; v = next_variable(formula, n_formula, v)) {
        if (!is_ordinary_var(v) || v == it_var) continue;
        list_var(v, LANG_NORMAL);
        set_prompt("Enter ", var_str);
        if (!get_expr(tlhs, &n_tlhs)) continue;
        for (int i = 0; i < n_tlhs; i += 2)
            if (tlhs[i].kind == K_VARIABLE) tlhs[i].value.variable = -tlhs[i].value.variable;
        subst_var_with_exp(trhs, &n_trhs, tlhs, n_tlhs, v);
        marked = true;
    }
    if (marked) {
        for (int i = 0; i < n_trhs; i += 2)
            if (trhs[i].kind == K_VARIABLE && trhs[i].value.variable < 0)
                trhs[i].value.variable = -trhs[i].value.variable;
    }

    if (it_var >= 0) {
        list_var(it_var, LANG_NORMAL);
        set_prompt("Enter initial ", var_str);
        while (!get_expr(tlhs, &n_tlhs)) {
            msg_text("An initial value is needed.\n");
            answer_refused();
        }
        std::vector<token> value(tlhs, tlhs + n_tlhs);
        // x1 = f(x0), ..., xN = f(xN-1); the formula stays in trhs.  The
        // iteration stops by itself when its steps take too long (each can
        // nest the formula once more).
        const cpu_budget budget(calc_iterate_seconds);
        for (long k = 0; k < iterations; k++) {
            if (k > 0 && budget.spent()) {
                msg_text("Iteration stopped after %ld of %ld steps: they take too long.\n", k,
                       iterations);
                return 0;
            }
            const work_budget step(calc_step_seconds, "one calculate step");
            if (!calc_held_steps || (int)value.size() <= CALC_WHOLE_TOKENS || !held_step(value, it_var)) {
                copy_tokens(tlhs, trhs, n_trhs);
                n_tlhs = n_trhs;
                subst_var_with_exp(tlhs, &n_tlhs, value.data(), (int)value.size(), it_var);
                calc_simp(tlhs, &n_tlhs);
            }
            // A fixed point stays one: the remaining steps cannot change it.
            bool same = n_tlhs == (int)value.size() &&
                        memcmp(tlhs, value.data(), sizeof(token) * value.size()) == 0;
            value.assign(tlhs, tlhs + n_tlhs);
            if (same) break;
        }
        copy_tokens(trhs, value.data(), (int)value.size());
        n_trhs = (int)value.size();
    } else {
        const work_budget step(calc_step_seconds, "one calculate step");
        // Already asking for a number: a constant that overflows here (or a
        // division by zero) is reported, not folded into an infinity.
        const flag_guard<int> evaluating(in_calc_cmd, 1);
        simp_side(trhs, &n_trhs);
    }

    // One result per choice of +1/-1 for the sign variables, which are
    // numbered in increasing order of their subscript field.
    int sign_fields[64];
    int n_signs = 0;
    for (int field = 0; field < 64; field++) {
        for (int i = 0; i < n_trhs; i += 2) {
            if (trhs[i].kind == K_VARIABLE && var_base(trhs[i].value.variable) == VC_SIGN &&
                var_subscript_field(trhs[i].value.variable) == field) {
                sign_fields[n_signs++] = field;
                break;
            }
        }
    }
    long combinations = CALC_MAX_SIGN_COMBINATIONS + 1;
    if (n_signs < 62) combinations = 1L << n_signs;
    long shown = combinations;
    if (shown > CALC_MAX_SIGN_COMBINATIONS) shown = CALC_MAX_SIGN_COMBINATIONS;
    bool not_a_number = false;
    for (long c = 0; c < shown; c++) {
        copy_tokens(tlhs, trhs, n_trhs);
        n_tlhs = n_trhs;
        for (int i = 0; i < n_tlhs; i += 2) {
            if (tlhs[i].kind != K_VARIABLE || var_base(tlhs[i].value.variable) != VC_SIGN) continue;
            int field = var_subscript_field(tlhs[i].value.variable);
            int number = 0;
            while (sign_fields[number] != field) number++;
            tlhs[i] = make_constant(((c >> number) & 1) ? -1.0 : 1.0, tlhs[i].level);
        }
        if (n_signs > 0) {
            msg_list("Solution #%ld with ", c + 1);
            for (int k = 0; k < n_signs; k++) {
                // The subscript field alone names the sign variable.
                list_var(VC_SIGN + ((long)sign_fields[k] << VAR_SUBSCRIPT_SHIFT), LANG_NORMAL);
                msg_list("%s%s = %s", k ? ", " : "", var_str, ((c >> k) & 1) ? "-1" : "1");
            }
            msg_list(":\n");
        }
        {
            const work_budget step(calc_step_seconds, "one calculate step");
            calc_simp(tlhs, &n_tlhs);
        }
        if (holds_nan(tlhs, n_tlhs)) {
            msg_list("The value is not a number (NaN).\n");
            not_a_number = true;
            continue;
        }
        msg_list(" ");
        if (equation) {
            list_proc(lhs[cur_equation], n_lhs[cur_equation], 0);
            msg_list(" = ");
        }
        list_proc(tlhs, n_tlhs, 0);
        msg_list("\n");
    }
    if (shown < combinations) {
        if (n_signs < 62)
            msg_list("Only the first %ld of %ld sign combinations are shown.\n", shown, combinations);
        else
            msg_list("Only the first %ld of 2^%d sign combinations are shown.\n", shown, n_signs);
    }
    return not_a_number ? 0 : 1;
}

// calc_simp of p in place; false, after the arithmetic's own message
// (division by zero, overflow), when the evaluation failed on a constant.
static bool evaluates(token *p, int *np) {
    try {
        calc_simp(p, np);
    } catch (const abort_error &e) {
        if (e.code != ABORT_FPE) throw;
        clean_up();
        return false;
    }
    return true;
}

int tally_cmd(char *args) {
    if (extra_garbage(args)) return 0;
    trhs[0] = make_constant(0.0, 1);
    n_trhs = 1;
    double count = 0;
    for (;;) {
        msg_list("Running total = ");
        list_proc(trhs, n_trhs, 0);
        if (count > 0) {
            if (n_trhs + 2 > n_tokens) error_huge();
            copy_tokens(tlhs, trhs, n_trhs);
            raise_levels(tlhs, n_trhs);
            n_tlhs = n_trhs;
            tlhs[n_tlhs++] = make_operator(OP_DIVIDE, 1);
            tlhs[n_tlhs++] = make_constant(count, 1);
            calc_simp(tlhs, &n_tlhs);
            msg_list(", average = ");
            list_proc(tlhs, n_tlhs, 0);
        }
        msg_list("\n");
        my_strlcpy(prompt_str, "Enter value: ", sizeof prompt_str);
        if (!get_expr(tlhs, &n_tlhs)) return 1;
        if (!evaluates(tlhs, &n_tlhs) || holds_non_finite(tlhs, n_tlhs)) {
            msg_text("The value is not a finite number; it is not added.\n");
            continue;
        }
        if (n_trhs + 1 + n_tlhs > n_tokens) error_huge();
        const std::vector<token> total(trhs, trhs + n_trhs);
        raise_levels(trhs, n_trhs);
        trhs[n_trhs++] = make_operator(OP_PLUS, 1);
        copy_tokens(trhs + n_trhs, tlhs, n_tlhs);
        raise_levels(trhs + n_trhs, n_tlhs);
        n_trhs += n_tlhs;
        if (!evaluates(trhs, &n_trhs) || holds_non_finite(trhs, n_trhs)) {
            msg_text("The total would not be a finite number; the value is not added.\n");
            copy_tokens(trhs, total.data(), (int)total.size());
            n_trhs = (int)total.size();
            continue;
        }
        count += 1;
    }
}
