// The limit command:  limit variable [expression]
//
// Takes the limit of the solved current equation y = f(x) as x goes to a
// point and rewrites the equation into y = the limit (limit_of finds it and
// checks it numerically).  When no value passes the check, or the limits
// from the two sides differ, the command says so and the equation stays as
// it was.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "commands/calc_common.h"
#include "commands/commands.h"
#include "core/list.h"
#include "core/message.h"
#include "core/parse.h"
#include "engine/calculus/calculus.h"
#include "engine/calculus/limit.h"
#include "engine/simplify/drivers.h"

namespace {

// Reads the point from the rest of the command line, or at "Enter
// expression: ", into p; simplified.  0 when there is none or it does not parse.
int read_point(char *args, char *text, token *p, int *np) {
    if (*text) {
        if (!case_sensitive_flag) str_tolower(text);
        input_column += (int)(text - args);
        const char *rest = parse_section(p, np, text);
        if (!rest || *np <= 0 || extra_garbage(rest)) return 0;
    } else {
        my_strlcpy(prompt_str, "Enter expression: ", sizeof prompt_str);
        if (!get_expr(p, np)) return 0;
    }
    simp_loop(p, np);
    return 1;
}

}  // namespace

int limit_cmd(char *args) {
    int cur = cur_equation;
    if (notdefined(cur)) return 0;
    if (!solved_equation(cur)) {
        printf("Current equation is not solved for a variable.\n");
        return 0;
    }
    int pt = next_espace();
    space_claim claim(pt);  // only its left array is used, for the point
    long v;
    char *text = skip_space(args);
    if (*text) {
        text = parse_var2(&v, text);
        if (!text) return 0;
    } else if (!prompt_var(&v)) {
        return 0;
    }
    if (!found_var(rhs[cur], n_rhs[cur], v)) {
        printf("Variable not found.\n");
        return 0;
    }
    token *point = lhs[pt];
    int np;
    if (!read_point(args, text, point, &np)) return 0;

    std::vector<token> limit;
    switch (limit_of(rhs[cur], n_rhs[cur], v, point, np, &limit)) {
    case LIMIT_FOUND:
        memcpy(rhs[cur], limit.data(), sizeof(token) * limit.size());
        n_rhs[cur] = (int)limit.size();
        return_result(cur);
        return 1;
    case LIMIT_DIFFER:
        printf("The limits from the left and from the right differ.\n");
        return 0;
    default:
        printf("Can't take limit of this equation.\n");
        return 0;
    }
}
