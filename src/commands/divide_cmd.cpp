// The divide command: prompts for a dividend and a divisor, and shows their
// quotient and remainder (numeric, complex or polynomial) and their greatest
// common divisor.
//
//   divide [variable]
//
// The variable is the base variable of the polynomial division; without it
// the division chooses one.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "commands/commands.h"
#include "core/fraction.h"
#include "core/list.h"
#include "core/message.h"
#include "core/parse.h"
#include "engine/complex/complex.h"
#include "engine/numeric/calculate.h"
#include "engine/poly/kernel.h"
#include "engine/poly/poly.h"
#include "engine/simplify/drivers.h"

// Prompts with text and reads one expression into p; false when none was
// given.
static bool read_operand(const char *text, token *p, int *np) {
    my_strlcpy(prompt_str, text, sizeof prompt_str);
    return get_expr(p, np) != 0;
}

// Quotient, remainder, GCD and LCM of two numbers.  The remainder is fmod's,
// exact for every pair of doubles, with the sign of the dividend.
static int divide_numbers(double a, double b) {
    if (b == 0.0) {
        fprintf(gfp, "Divide by zero error.\n");
        return 0;
    }
    if (!std::isfinite(a / b)) {
        // 1e308/1e-10, or an infinite dividend: no number to show.
        fprintf(gfp, "Overflow error in constant!\n");
        return 0;
    }
    // + 0.0 shows a zero dividend's results as 0, not -0.
    fprintf(gfp, "Result of numerical division: %.14g\n", a / b + 0.0);
    const double r = fmod(a, b) + 0.0;
    fprintf(gfp, "Quotient: %.14g, Remainder: %.14g\n", (a - r) / b + 0.0, r);
    const double g = gcd(fabs(a), fabs(b));
    if (g <= 0) {
        fprintf(gfp, "No GCD found.\n");
    } else {
        fprintf(gfp, "Greatest Common Divisor (GCD) = %.14g\n", g);
        fprintf(gfp, "Least Common Multiple (LCM) = %.14g\n", fabs(a) / g * fabs(b));
    }
    return 1;
}

// Whether p is a polynomial in ordinary variables that the exact kernel
// takes as it stands: the divisions and the GCD need no numeric
// simplification of it first.
static bool exact_polynomial(const token *p, int n) {
    std::vector<long> vars;
    if (!poly_collect_vars(p, n, &vars) || vars.empty()) return false;
    for (long v : vars)
        if (!is_ordinary_var(v)) return false;
    poly_ring ring(vars);
    kpoly a(ring);
    return poly_from_tokens(p, n, &a) == POLY_EXACT;
}

// calc_simp on an operand, unless the exact kernel takes it as it stands;
// when its expansion outgrows the work areas the operand is kept as it was
// typed (the exact kernel takes any nesting of sums and products, so two
// large products can still be divided).
static void simplify_operand(token *p, int *np) {
    if (exact_polynomial(p, *np)) return;
    std::vector<token> saved(p, p + *np);
    try {
        calc_simp(p, np);
    } catch (const abort_error &e) {
        if (e.code != ABORT_TOO_BIG) throw;
        std::copy(saved.begin(), saved.end(), p);
        *np = (int)saved.size();
    }
}

static void show_result(const char *title, const token *p, int n) {
    fprintf(gfp, "%s", title);
    list_proc(p, n, 0);
}

int divide_cmd(char *args) {
    long v = 0;
    char *text = skip_space(args);
    if (*text) {
        text = parse_var2(&v, text);
        if (!text || extra_garbage(text)) return 0;
    }
    const long v_given = v;
    const int i = next_espace();
    token *dividend = rhs[i], *div = lhs[i];
    int n_dividend = 0, n_div = 0;
    if (!read_operand("Enter dividend: ", dividend, &n_dividend)) return 0;
    if (!read_operand("Enter divisor: ", div, &n_div)) return 0;
    fprintf(gfp, "\n");
    simplify_operand(div, &n_div);
    simplify_operand(dividend, &n_dividend);

    double a, b;
    if (get_constant(dividend, n_dividend, &a) && get_constant(div, n_div, &b))
        return divide_numbers(a, b);
    complex_value ca, cb;
    if (parse_complex(dividend, n_dividend, &ca) && parse_complex(div, n_div, &cb)) {
        if (cb.re == 0.0 && cb.im == 0.0) {
            fprintf(gfp, "Divide by zero error.\n");
            return 0;
        }
        const complex_value c = complex_div(ca, cb);
        if (!std::isfinite(c.re) || !std::isfinite(c.im)) {
            fprintf(gfp, "Overflow error in constant!\n");
            return 0;
        }
        fprintf(gfp, "Result of complex division: ");
        if (c.im == 0.0) fprintf(gfp, "%.12g\n\n", c.re);
        else fprintf(gfp, "%.12g%+.12g*i#\n\n", c.re, c.im);
    }

    if (poly_div(dividend, n_dividend, div, n_div, &v)) {
        simp_divide(tlhs, &n_tlhs, v);
        simp_divide(trhs, &n_trhs, v);
        list_var(v, 0);
        fprintf(gfp, "Polynomial division successful using base variable (%s).\n", var_str);
        show_result("The quotient is:\n", tlhs, n_tlhs);
        show_result("\n\nThe remainder is:\n", trhs, n_trhs);
        fprintf(gfp, "\n");
    } else {
        fprintf(gfp, "Polynomial division failed.\n");
    }
    fprintf(gfp, "\n");

    int count = poly_gcd(dividend, n_dividend, div, n_div, v_given);
    if (!count) count = poly_gcd(div, n_div, dividend, n_dividend, v_given);
    if (!count) {
        fprintf(gfp, "No univariate polynomial GCD found.\n");
        return 1;
    }
    simp_divide(trhs, &n_trhs, v_given);
    fprintf(gfp, "Found polynomial Greatest Common Divisor (iterations = %d):\n", count);
    list_proc(trhs, n_trhs, 0);
    fprintf(gfp, "\n");
    return 1;
}
