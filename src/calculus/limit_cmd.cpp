// The limit command:  limit variable [expression]
//
// Takes the limit of the solved current equation y = f(x) as x goes to a
// point, in place: by substitution when x stands in no divisor (or the point
// is infinite and no divisor is hard), otherwise by solving for x, putting
// the point in its place and solving back for y.  A limit that comes out
// infinite or undefined is not reported as a result.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "calculus/calc_common.h"
#include "calculus/calculus.h"
#include "core/parse.h"
#include "display/list.h"
#include "expand/group.h"
#include "frontend/commands.h"
#include "frontend/frontend.h"
#include "simplify/drivers.h"
#include "simplify/simplify.h"
#include "solve/solve.h"

namespace {

// How x stands in the divisors of p.
struct divisor_use {
    bool in_divisor = false;  // some divisor holds x
    bool hard = false;        // x above and below one division, or a division in a divisor
};

divisor_use classify_divisors(const token *p, int n, long v) {
    divisor_use u;
    for (int i = 1; i < n; i += 2) {
        int op = p[i].value.op, L = p[i].level;
        if (op != OP_DIVIDE && op != OP_MODULUS) continue;
        int end = i + 2;
        while (end < n && p[end].level > L) end += 2;
        int start = i - 1;
        while (start > 0 && p[start - 1].level >= L) start -= 2;
        bool below = found_var(p + i + 1, end - (i + 1), v);
        bool above = found_var(p + start, i - start, v);
        bool nested = false;
        for (int k = i + 2; k < end; k += 2)
            if (p[k].value.op == OP_DIVIDE || p[k].value.op == OP_MODULUS) nested = true;
        if (below) u.in_divisor = true;
        if ((below && above) || nested) u.hard = true;
    }
    return u;
}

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

void symbolic_simp(token *p, int *np) {
    symb_flag = 1;
    simpa_side(p, np, 0, 0);
    symb_flag = 0;
}

// Space i gets the saved sides back.
void restore(int i, const std::vector<token> &left, const std::vector<token> &right) {
    memcpy(lhs[i], left.data(), sizeof(token) * left.size());
    n_lhs[i] = (int)left.size();
    memcpy(rhs[i], right.data(), sizeof(token) * right.size());
    n_rhs[i] = (int)right.size();
}

// The result y = limit is in space i; when it is not finite, the space gets
// the saved sides back and the command fails.
int finish(int i, const std::vector<token> &left, const std::vector<token> &right) {
    if (calc_all_finite(lhs[i], n_lhs[i]) && calc_all_finite(rhs[i], n_rhs[i])) {
        return_result(i);
        return 1;
    }
    restore(i, left, right);
    printf("The limit is infinite or undefined.\n");
    return 0;
}

}  // namespace

int limit_cmd(char *args) {
    int cur = cur_equation;
    if (notdefined(cur)) return 0;
    if (!solved_equation(cur)) {
        printf("Current equation is not solved for a variable.\n");
        return 0;
    }
    token y = lhs[cur][0];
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
    bool infinite = np == 1 && point[0].kind == K_CONSTANT && std::isinf(point[0].value.constant);
    bool negative_infinity = infinite && point[0].value.constant < 0;

    simpa_side(rhs[cur], &n_rhs[cur], 0, 0);
    group_proc(rhs[cur], &n_rhs[cur]);
    std::vector<token> saved_left(lhs[cur], lhs[cur] + n_lhs[cur]);
    std::vector<token> saved_right(rhs[cur], rhs[cur] + n_rhs[cur]);
    divisor_use u = classify_divisors(rhs[cur], n_rhs[cur], v);
    if (!u.in_divisor || (infinite && !u.hard)) {
        subst_var_with_exp(rhs[cur], &n_rhs[cur], point, np, v);
        simpa_side(rhs[cur], &n_rhs[cur], 0, 0);
        return finish(cur, saved_left, saved_right);
    }
    if (infinite) {
        // x -> +inf is 1/x -> 0 from above, x -> -inf is -1/x -> 0
        point[0] = make_constant(0.0, 1);
        np = 1;
        token inv[3] = {make_constant(negative_infinity ? -1.0 : 1.0, 1), make_operator(OP_DIVIDE, 1),
                        make_variable(v, 1)};
        subst_var_with_exp(rhs[cur], &n_rhs[cur], inv, 3, v);
    }
    token want = make_variable(v, 1);
    if (solve_sub_checked(&want, 1, lhs[cur], &n_lhs[cur], rhs[cur], &n_rhs[cur])) {
        memcpy(lhs[cur], point, sizeof(token) * (size_t)np);
        n_lhs[cur] = np;
        symbolic_simp(rhs[cur], &n_rhs[cur]);
        if (solve_sub_checked(&y, 1, lhs[cur], &n_lhs[cur], rhs[cur], &n_rhs[cur])) {
            symbolic_simp(rhs[cur], &n_rhs[cur]);
            return finish(cur, saved_left, saved_right);
        }
    }
    // The equation is not left half solved: y = f(x) comes back.
    restore(cur, saved_left, saved_right);
    printf("Can't take limit of this equation because solve failed.\n");
    return 0;
}
