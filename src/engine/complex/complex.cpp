// Complex constants: arithmetic, recognition in token arrays, and the
// evaluation of powers with a complex base or exponent.
#include "engine/complex/complex.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/message.h"
#include "core/parse.h"

// A component smaller than this fraction of the other one is rounding noise.
// Guarded by ToleranceEdges.ComplexNoiseRatio.
static constexpr double COMPLEX_ZERO_RATIO = 5e-14;

complex_value complex_add(complex_value a, complex_value b) { return {a.re + b.re, a.im + b.im}; }

complex_value complex_negate(complex_value a) { return {-a.re, -a.im}; }

complex_value complex_mult(complex_value a, complex_value b) {
    return {a.re * b.re - a.im * b.im, a.re * b.im + b.re * a.im};
}

complex_value complex_div(complex_value a, complex_value b) {
    double d = b.re * b.re + b.im * b.im;
    complex_value r = complex_mult(a, complex_value{b.re, -b.im});
    return {r.re / d, r.im / d};
}

// log and exp may set errno (log of 0, overflowing exp); these routines
// follow IEEE arithmetic instead, so the caller's error number is kept.
complex_value complex_log(complex_value a) {
    int saved = errno;
    complex_value r{0.5 * log(a.re * a.re + a.im * a.im), atan2(a.im, a.re)};
    errno = saved;
    return r;
}

complex_value complex_exp(complex_value a) {
    int saved = errno;
    double m = exp(a.re);
    complex_value r{m * cos(a.im), m * sin(a.im)};
    errno = saved;
    return r;
}

complex_value complex_pow(complex_value a, complex_value b) {
    complex_value r = complex_exp(complex_mult(complex_log(a), b));
    complex_fixup(&r);
    return r;
}

int complex_fixup(complex_value *a) {
    if (fabs(a->im) < fabs(a->re * COMPLEX_ZERO_RATIO)) {
        a->im = 0.0;
        return 1;
    }
    if (fabs(a->re) < fabs(a->im * COMPLEX_ZERO_RATIO)) {
        a->re = 0.0;
        return 1;
    }
    return 0;
}

int get_constant(const token *p, int n, double *d) {
    if (n != 1) return 0;
    if (p[0].kind == K_CONSTANT) {
        *d = p[0].value.constant;
        return 1;
    }
    if (p[0].kind == K_VARIABLE) return var_is_const(p[0].value.variable, d);
    return 0;
}

static bool is_imag_unit(const token &t) { return t.kind == K_VARIABLE && t.value.variable == VC_I; }

// A lone operand at the given level that is a real constant (or e#, pi).
static bool lone_constant(const token &t, int level, double *d) {
    return t.level == level && get_constant(&t, 1, d);
}

int parse_complex(const token *p, int n, complex_value *out) {
    double d;
    if (n < 1) return 0;
    if (get_constant(p, n, &d)) {
        *out = {d + 0.0, 0.0};
        return 1;
    }
    double re = 0.0, im = 1.0;
    int n_i = 0, n_times = 0, n_plus = 0;
    // Right to left, so that a minus knows whether the i# term follows it.
    for (int j = n - 1; j >= 0; j--) {
        const token &t = p[j];
        if (t.kind == K_CONSTANT) continue;  // taken by the operator next to it
        if (t.kind == K_VARIABLE) {
            if (is_imag_unit(t)) {
                n_i++;
            } else if (!var_is_const(t.value.variable, &d)) {
                return 0;
            }
            continue;
        }
        if (j == 0 || j == n - 1) return 0;  // malformed
        int level = t.level;
        switch (t.value.op) {
        case OP_TIMES: {
            if (n_times++) return 0;
            const token &l = p[j - 1], &r = p[j + 1];
            if (l.level != level || r.level != level) return 0;
            if (is_imag_unit(l) && lone_constant(r, level, &d)) {
                im = d;
            } else if (is_imag_unit(r) && lone_constant(l, level, &d)) {
                im = d;
            } else {
                return 0;
            }
            break;
        }
        case OP_MINUS:
        case OP_PLUS:
            if (n_plus++) return 0;
            if (t.value.op == OP_MINUS && n_i) im = -im;
            if (lone_constant(p[j - 1], level, &d)) {
                re = d;
            } else if (lone_constant(p[j + 1], level, &d)) {
                re = t.value.op == OP_MINUS ? -d : d;
            } else {
                return 0;
            }
            break;
        default:
            return 0;
        }
    }
    if (n_i != 1) return 0;
    // Adding +0 turns a negative zero (from -0*i# or 1-0*i#) into +0, so that
    // a negative real base stays on the upper side of the logarithm's cut.
    *out = {re + 0.0, im + 0.0};
    return 1;
}

static double no_negative_zero(double d) { return d == 0.0 ? 0.0 : d; }

int complex_root_simp(token *p, int *np) {
    int n = *np;
    for (int k = 1; k < n; k += 2) {
        if (p[k].value.op != OP_POWER) continue;
        int level = p[k].level;
        int b = k - 1;  // first token of the base
        while (b > 0 && p[b - 1].level >= level) b--;
        int e = k + 1;  // one past the last token of the exponent
        while (e < n && p[e].level >= level) e++;
        complex_value base, expo;
        if (!parse_complex(&p[b], k - b, &base) || !parse_complex(&p[k + 1], e - k - 1, &expo))
            continue;
        if (base.im == 0.0 && expo.im == 0.0) continue;
        complex_value r;
        if (base.re == 0.0 && base.im == 0.0) {
            // 0^z is 0 when Re z > 0 and undefined otherwise; the logarithm
            // would turn even the defined case into NaN.
            if (!(expo.re > 0.0)) continue;
            r = {0.0, 0.0};
        } else {
            r = complex_pow(base, expo);
        }
        // An overflowing power is left as written rather than folded into
        // infinities and NaN.
        if (!std::isfinite(r.re) || !std::isfinite(r.im)) continue;
        if (debug_level >= 0) msg_text("%s\n", "Warning: Complex number root taken.");
        int new_n = n - (e - b) + 5;
        if (new_n > n_tokens) error_huge();
        memmove(&p[b + 5], &p[e], sizeof(token) * (size_t)(n - e));
        p[b] = make_constant(no_negative_zero(r.re), level);
        p[b + 1] = make_operator(OP_PLUS, level);
        p[b + 2] = make_constant(no_negative_zero(r.im), level + 1);
        p[b + 3] = make_operator(OP_TIMES, level + 1);
        p[b + 4] = make_variable(VC_I, level + 1);
        *np = new_n;
        check_expr(p, *np, "complex_root_simp");
        return 1;
    }
    return 0;
}
