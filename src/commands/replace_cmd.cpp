// The replace command: substitutes variables of the current equation with
// expressions, or e# and pi with their values.
//
//   replace                    asks for every variable in turn
//   replace x y                asks for x and y
//   replace x y with x+y       puts x+y in place of both
//   replace constants          e# and pi become numbers
//
// The new equation is built in tlhs/trhs and copied back only when every
// substitution is done, so an abort half way leaves the equation as it was.
// Variables inserted by a replacement are held negated meanwhile (a valid
// variable is never negative), so a later substitution in the same command
// does not replace them again.
#include <cstdio>
#include <cstring>

#include "commands/commands.h"
#include "commands/space_cmds.h"
#include "core/list.h"
#include "core/message.h"
#include "core/parse.h"
#include "engine/simplify/drivers.h"

namespace {

void negate_variables(token *p, int n) {
    for (int i = 0; i < n; i += 2)
        if (p[i].kind == K_VARIABLE) p[i].value.variable = -p[i].value.variable;
}

void unnegate_variables(token *p, int n) {
    for (int i = 0; i < n; i += 2)
        if (p[i].kind == K_VARIABLE && p[i].value.variable < 0)
            p[i].value.variable = -p[i].value.variable;
}

int replace_constants(char *text) {
    if (extra_garbage(text)) return 0;
    int c = cur_equation;
    subst_constants(lhs[c], &n_lhs[c]);
    if (n_rhs[c] > 0) subst_constants(rhs[c], &n_rhs[c]);
    simp_sub(c);
    return_result(c);
    return 1;
}

// Parses the expression after "with" into scratch; 0 (after a message)
// when it does not parse, is empty or does not end the line.
int read_with_expression(char *args, char *text, int *n) {
    if (!case_sensitive_flag) str_tolower(text);
    input_column += (int)(text - args);
    const char *end = parse_section(scratch, n, text);
    if (!end) return 0;
    if (*n <= 0) {
        msg_text("No expression after \"with\".\n");
        return 0;
    }
    return !extra_garbage(end);
}

bool listed(const long *vars, int n, long v) {
    for (int k = 0; k < n; k++)
        if (vars[k] == v) return true;
    return false;
}

// Substitutes the replacement e (m tokens, variables negated) for v in the
// work pair.
void substitute_in_work_pair(const token *e, int m, long v) {
    subst_var_with_exp(tlhs, &n_tlhs, e, m, v);
    if (n_trhs > 0) subst_var_with_exp(trhs, &n_trhs, e, m, v);
}

}  // namespace

int replace_cmd(char *args) {
    if (notdefined(cur_equation)) return 0;
    const int c = cur_equation;
    char *cp = skip_space(args);
    if (strcmp_tospace(cp, "constants") == 0) return replace_constants(cp + 9);

    long vars[MAX_LISTED_VARS];
    int nv = 0;
    bool with = false;
    while (*cp) {
        if (strcmp_tospace(cp, "with") == 0) {
            with = true;
            cp = skip_param(cp);
            break;
        }
        if (nv >= MAX_LISTED_VARS) {
            msg_text("Too many variables specified.\n");
            return 0;
        }
        long v;
        cp = parse_var2(&v, cp);
        if (!cp) return 0;
        if (!var_in_equation(c, v)) {
            msg_text("Variable not found.\n");
            return 0;
        }
        vars[nv++] = v;
    }
    int n_with = 0;
    if (with) {
        if (nv == 0) {
            msg_text("Name the variables to replace before \"with\".\n");
            return 0;
        }
        if (!read_with_expression(args, cp, &n_with)) return 0;
        negate_variables(scratch, n_with);
    }

    n_tlhs = n_lhs[c];
    n_trhs = n_rhs[c];
    memcpy(tlhs, lhs[c], sizeof(token) * (size_t)n_tlhs);
    if (n_trhs > 0) memcpy(trhs, rhs[c], sizeof(token) * (size_t)n_trhs);
    for (long v = next_space_var(c, -1); v >= 0; v = next_space_var(c, v)) {
        if (nv > 0 && !listed(vars, nv, v)) continue;
        if (with) {
            substitute_in_work_pair(scratch, n_with, v);
            continue;
        }
        list_var(v, LANG_NORMAL);
        my_strlcpy(prompt_str, "Enter ", sizeof prompt_str);
        my_strlcat(prompt_str, var_str, sizeof prompt_str);
        my_strlcat(prompt_str, ": ", sizeof prompt_str);
        int m = 0;
        if (!get_expr(scratch, &m)) continue;  // an empty answer keeps v
        negate_variables(scratch, m);
        substitute_in_work_pair(scratch, m, v);
    }
    unnegate_variables(tlhs, n_tlhs);
    unnegate_variables(trhs, n_trhs);
    store_work_pair(c);
    simp_sub(c);
    return_result(c);
    return 1;
}
