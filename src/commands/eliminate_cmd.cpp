// The eliminate command: removes variables from the current equation by
// solving other equations for them and substituting the solutions.
//
//   eliminate x y using 3      x from any other equation, y from equation 3
//   eliminate all              every ordinary variable, largest code first
//
// A space that has served as a source in one command is not used again, so
// two equations cannot feed each other in a cycle.
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/message.h"
#include "commands/commands.h"
#include "commands/space_cmds.h"
#include "core/list.h"
#include "engine/simplify/drivers.h"
#include "engine/solve/solve.h"

long next_space_var(int i, long after) {
    long best = -1;
    const token *sides[2] = {lhs[i], rhs[i]};
    const int lens[2] = {n_lhs[i], n_rhs[i]};
    for (int s = 0; s < 2; s++) {
        for (int j = 0; j < lens[s]; j += 2) {
            if (sides[s][j].kind != K_VARIABLE) continue;
            long x = sides[s][j].value.variable;
            if (x > after && (best < 0 || x < best)) best = x;
        }
    }
    return best;
}

void store_work_pair(int c) {
    organize(tlhs, &n_tlhs);
    if (n_trhs > 0) organize(trhs, &n_trhs);
    memcpy(lhs[c], tlhs, sizeof(token) * (size_t)n_tlhs);
    if (n_trhs > 0) memcpy(rhs[c], trhs, sizeof(token) * (size_t)n_trhs);
    n_lhs[c] = n_tlhs;
    n_rhs[c] = n_trhs;
}

int eliminate_using(int i, long v) {
    list_var(v, LANG_NORMAL);
    if (debug_level >= 0) msg_text("Solving equation #%d for (%s)...\n", i + 1, var_str);
    token want = make_variable(v, 1);
    if (!solve_sub_checked(&want, 1, lhs[i], &n_lhs[i], rhs[i], &n_rhs[i])) {
        if (debug_level >= 0) msg_text("Solve failed.\n");
        return 0;
    }
    // Substitute into copies, so that an equation too big for the solution
    // keeps its old content on both sides instead of changing on one.
    int c = cur_equation;
    n_tlhs = n_lhs[c];
    n_trhs = n_rhs[c];
    memcpy(tlhs, lhs[c], sizeof(token) * (size_t)n_tlhs);
    if (n_trhs > 0) memcpy(trhs, rhs[c], sizeof(token) * (size_t)n_trhs);
    subst_var_with_exp(trhs, &n_trhs, rhs[i], n_rhs[i], v);
    subst_var_with_exp(tlhs, &n_tlhs, rhs[i], n_rhs[i], v);
    store_work_pair(c);
    return 1;
}

namespace {

enum elim_outcome { ELIM_STOP = -1, ELIM_NONE = 0, ELIM_DONE = 1 };

constexpr int NO_USING = INT_MIN;  // no "using": any other space may serve

// Eliminates v from the current equation with space using_en (or, for
// NO_USING, with the first other space that can serve).  ELIM_STOP when the
// command must end at once.
elim_outcome eliminate_one(long v, int using_en, bool *used) {
    list_var(v, LANG_NORMAL);
    if (!var_in_equation(cur_equation, v)) {
        msg_text("Variable (%s) not found in current equation.\n", var_str);
        return ELIM_NONE;
    }
    int source = -1;
    if (using_en != NO_USING) {
        if (notdefined(using_en)) return ELIM_STOP;
        if (using_en == cur_equation) {
            msg_text("Error: source and destination are the same.\n");
            return ELIM_STOP;
        }
        if (eliminate_using(using_en, v)) source = using_en;
    } else {
        // The spaces before the current one, nearest first, then from the
        // last space down to the one after the current.
        for (int k = 1; k < n_equations && source < 0; k++) {
            int i = (cur_equation - k + n_equations) % n_equations;
            if (used[i] || n_lhs[i] <= 0 || n_rhs[i] <= 0 || !var_in_equation(i, v)) continue;
            if (eliminate_using(i, v)) source = i;
        }
        if (source < 0) {
            list_var(v, LANG_NORMAL);
            msg_text("Variable (%s) not found in any other equation.\n", var_str);
            return ELIM_NONE;
        }
    }
    if (source < 0) return ELIM_NONE;
    used[source] = true;
    simp_sub(cur_equation);
    return ELIM_DONE;
}

// The distinct ordinary variables of space i in increasing encoded order,
// at most max of them; returns how many.
int gather_ordinary_vars(int i, long *vars, int max) {
    int n = 0;
    for (long v = next_space_var(i, -1); v >= 0 && n < max; v = next_space_var(i, v))
        if (is_ordinary_var(v)) vars[n++] = v;
    return n;
}

// Reads "using N" at *textp when it is there: the 0-based space, or INT_MIN
// + 1 (never a defined space) when no number follows.  NO_USING without
// "using".
int read_using(char **textp) {
    char *cp = *textp;
    if (strcmp_tospace(cp, "using") != 0) return NO_USING;
    cp = skip_param(cp);
    long k = INT_MIN + 2;
    if (isdigit((unsigned char)*cp)) {
        k = strtol(cp, &cp, 10);
        if (k > INT_MAX) k = INT_MAX;
    }
    *textp = skip_space(cp);
    return (int)(k - 1);
}

}  // namespace

int eliminate_cmd(char *args) {
    if (notdefined(cur_equation)) return 0;
    bool used[N_EQUATIONS] = {};
    bool any = false;
    char *cp = skip_space(args);
    if (is_all(cp)) {
        if (extra_garbage(cp + 3)) return 0;
        long vars[MAX_LISTED_VARS];
        int n = gather_ordinary_vars(cur_equation, vars, MAX_LISTED_VARS);
        for (int k = n - 1; k >= 0; k--)
            if (eliminate_one(vars[k], NO_USING, used) == ELIM_DONE) any = true;
    } else if (*cp == '\0') {
        long v;
        if (!prompt_var(&v)) return 0;
        any = eliminate_one(v, NO_USING, used) == ELIM_DONE;
    } else {
        while (*cp) {
            long v;
            cp = parse_var2(&v, cp);
            if (!cp) return 0;
            int using_en = read_using(&cp);
            elim_outcome r = eliminate_one(v, using_en, used);
            if (r == ELIM_STOP) return 0;
            if (r == ELIM_DONE) any = true;
        }
    }
    if (!any) return 0;
    return_result(cur_equation);
    return 1;
}
