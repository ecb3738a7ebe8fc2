// The commands built on complex arithmetic: roots (every n-th root of a
// complex number, each with its check) and real and imaginary (the real or
// imaginary terms of an equation copied into a new space).
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "commands/commands.h"
#include "core/backup.h"
#include "core/flag_guard.h"
#include "core/list.h"
#include "core/message.h"
#include "core/parse.h"
#include "engine/complex/complex.h"
#include "engine/expand/unfactor.h"
#include "engine/simplify/drivers.h"

static constexpr double ROOTS_PI = 3.141592653589793;

complex_value complex_root(complex_value w, int n, int k) {
    // |w| = s * hypot(re/s, im/s) with s the larger component: the second
    // factor lies in [1, sqrt 2], so neither factor overflows or underflows.
    double s = std::fmax(std::fabs(w.re), std::fabs(w.im));
    double m_big = std::pow(s, 1.0 / n);
    double m_small = std::pow(std::hypot(w.re / s, w.im / s), 1.0 / n);
    double angle = (k * 2.0 * ROOTS_PI + std::atan2(w.im, w.re)) / n;
    complex_value z{m_big * (m_small * std::cos(angle)), m_big * (m_small * std::sin(angle))};
    complex_fixup(&z);
    return z;
}

// Reads one part of the number with the given prompt, asking again after
// "Invalid number." until the line is a finite number or empty (0); with
// answers from a script the bad answer fails the command.
static double read_part(const char *prompt) {
    answer_line line;
    for (;;) {
        my_strlcpy(prompt_str, prompt, sizeof prompt_str);
        char *text = skip_space(line.read());
        if (*text == '\0') return 0.0;
        char *end;
        double d = strtod(text, &end);
        if (end != text && *skip_space(end) == '\0' && std::isfinite(d)) return d;
        msg_text("Invalid number.\n");
        answer_refused();
    }
}

// "%.12g" of z, with " %+.12g*i#" after it unless the imaginary part is 0.
static void print_complex(FILE *fp, const char *head, complex_value z) {
    if (z.im == 0.0)
        msg_print(fp, "%s%.12g\n", head, z.re);
    else
        msg_print(fp, "%s%.12g %+.12g*i#\n", head, z.re, z.im);
}

int roots_cmd(char *args) {
    answer_line line;
    char *text = skip_space(args);
    if (*text == '\0') {
        my_strlcpy(prompt_str, "Enter root (positive integer): ", sizeof prompt_str);
        text = skip_space(line.read());
        if (*text == '\0') return 0;
    }
    char *end;
    double root = strtod(text, &end);
    // Written so that NaN fails every test.
    if (end == text || *skip_space(end) != '\0' ||
        !(root > 0.0 && root < ROOTS_LIMIT && root == std::floor(root))) {
        msg_text("Root must be a positive integer less than %.12g.\n", ROOTS_LIMIT);
        return 0;
    }
    int n = (int)root;
    complex_value w{read_part("Enter real part: "), 0.0};
    w.im = read_part("Enter imaginary part: ");
    if (w.re == 0.0 && w.im == 0.0) return 0;

    // A math-library error in the roots is reported before anything prints.
    errno = 0;
    complex_root(w, n, 0);
    check_err();
    if (w.im != 0.0)
        msg_list("The %.12g roots of (%.12g%+.12g*i#)^(1/%.12g) are:\n\n", root, w.re, w.im, root);
    else
        msg_list("The %.12g roots of %.12g^(1/%.12g) are:\n\n", root, w.re, root);
    for (int k = 0; k < n; k++) {
        complex_value z = complex_root(w, n, k);
        print_complex(gfp, "", z);
        complex_value check = z;
        for (int j = 1; j < n; j++) check = complex_mult(check, z);
        complex_fixup(&check);
        print_complex(stdout, "Inverse Check: ", check);
        msg_text("\n");
    }
    return 1;
}

// True when the term p[0..n) holds the imaginary unit.
static bool has_imaginary_unit(const token *p, int n) {
    for (int i = 0; i < n; i += 2)
        if (p[i].kind == K_VARIABLE && p[i].value.variable == VC_I) return true;
    return false;
}

int complex_part_sub(char *text, int want_imaginary) {
    int src = get_default_en(text);
    if (src < 0) return 0;
    int dst = next_espace();
    const bool equation = n_rhs[src] > 0;
    token *p = equation ? rhs[src] : lhs[src];
    int *np = equation ? &n_rhs[src] : &n_lhs[src];
    space_backup backup(src);

    simp_loop(p, np);
    uf_simp(p, np);
    factorv(p, np, VC_I);
    {
        const flag_guard<int> full(partial_flag, 0);
        uf_simp(p, np);
    }

    // The terms of the top-level sum, each with the operator before it.
    token *out = equation ? rhs[dst] : lhs[dst];
    out[0] = make_constant(0.0, 1);
    int n_out = 1;
    bool seen_imaginary = false;
    const int n = *np;
    const int top = min_level(p, n);
    for (int start = 0; start < n;) {
        int end = start + 1;
        while (end < n && !(p[end].level == top &&
                            (p[end].value.op == OP_PLUS || p[end].value.op == OP_MINUS)))
            end += 2;
        bool imaginary = has_imaginary_unit(&p[start], end - start);
        seen_imaginary |= imaginary;
        if (imaginary == (want_imaginary != 0)) {
            if (start == 0) {
                n_out = 0;  // the first term replaces the initial 0
            } else {
                if (n_out + 1 + (end - start) > n_tokens) error_huge();
                out[n_out++] = p[start - 1];
            }
            memcpy(&out[n_out], &p[start], sizeof(token) * (size_t)(end - start));
            n_out += end - start;
        }
        start = end + 1;
    }
    if (!seen_imaginary) {
        msg_text("%s\n", "No imaginary parts found.  Expression is not complex.");
        return 0;
    }
    // A purely imaginary expression is complex too: its real part is 0.
    simp_divide(out, &n_out, 0);
    if (equation) {
        memcpy(lhs[dst], lhs[src], sizeof(token) * (size_t)n_lhs[src]);
        n_lhs[dst] = n_lhs[src];
        n_rhs[dst] = n_out;
    } else {
        n_lhs[dst] = n_out;
        n_rhs[dst] = 0;
    }
    backup.keep();
    cur_equation = dst;
    return_result(dst);
    return 1;
}

int real_cmd(char *args) { return complex_part_sub(args, 0); }

int imaginary_cmd(char *args) { return complex_part_sub(args, 1); }
