// The factor command.  Integer mode ("factor number 12 35") prints the prime
// factors of each integer; equation mode ("factor 1-3 x y") simplifies and
// factors the equations of a range in each variable in turn.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "commands/commands.h"
#include "core/message.h"
#include "engine/simplify/drivers.h"
#include "engine/simplify/intfactor.h"

namespace {

// Prints "12 = 2^2 * 3" for the table factor_one has just filled.
void print_factors(double x) {
    printf("%.0f = ", x);
    if (uno == 0) printf("1");  // the empty product: x is 1
    for (int k = 0; k < uno; k++) {
        if (k > 0) printf(" * ");
        printf("%.0f", unique[k]);
        if (ucnt[k] > 1) printf("^%d", ucnt[k]);
    }
    printf("\n");
}

// Integer mode: factors every number of the text, prompting for a line when
// none is given.  1 when all were integers, 0 at the first that is not.
int factor_numbers(char *cp) {
    answer_line line;
    do {
        if (*cp == '\0') {
            snprintf(prompt_str, sizeof prompt_str, "%s", "Enter integers to factor: ");
            cp = skip_space(line.read());
            if (*cp == '\0') return 0;
        }
        char *end;
        double x = strtod(cp, &end);
        if (end == cp) x = 0;  // not a number at all
        cp = skip_space(end);
        if (!factor_one(x)) {
            printf("%s\n", "Not a valid integer.");
            return 0;
        }
        print_factors(x);
    } while (*cp != '\0');
    return 1;
}

// Simplifies and factors both sides of every equation of [first, last] with
// the variable v (0: any factor).
void factor_range(int first, int last, long v) {
    for (int i = first; i <= last; i++) {
        if (n_lhs[i] <= 0) continue;
        simpv_side(lhs[i], &n_lhs[i], v);
        simpv_side(rhs[i], &n_rhs[i], v);
    }
}

// Equation mode: a range, then any number of variables, each factored by in
// the order typed; the range is displayed once at the end.  0 (after the
// helper's message) for a bad range or variable.
int factor_equations(char *cp) {
    int first, last;
    if (!get_range(&cp, &first, &last)) return 0;
    cp = skip_space(cp);
    long v = 0;
    if (*cp != '\0') {
        cp = parse_var2(&v, cp);
        if (!cp) return 0;
    }
    for (;;) {
        factor_range(first, last, v);
        if (*cp == '\0') break;
        cp = parse_var2(&v, cp);
        if (!cp) return 0;
    }
    for (int i = first; i <= last; i++)
        if (n_lhs[i] > 0) return_result(i);
    return 1;
}

}  // namespace

int factor_cmd(char *args) {
    char *cp = skip_space(args);
    if (strncasecmp(cp, "number", 6) == 0) return factor_numbers(skip_param(cp));
    return factor_equations(cp);
}
