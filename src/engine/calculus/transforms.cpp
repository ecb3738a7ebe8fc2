// Term-by-term transforms of expressions in one variable v: integration of
// k*v^n and k*a^v, the Laplace transform of the same shapes, and the inverse
// Laplace transform of k/v^n.  make_powers first writes every bare v as v^1;
// then each top-level term is rewritten by a fixed rule, and a term of any
// other shape makes the whole transform fail.
#include <cmath>
#include <cstring>
#include <vector>

#include "core/walk.h"
#include "engine/calculus/calculus.h"
#include "engine/calculus/exp_rules.h"
#include "engine/calculus/exp_terms.h"
#include "engine/calculus/real_eval.h"
#include "engine/complex/complex.h"
#include "engine/poly/poly.h"

namespace {

// Inserts m tokens from src at position at (ABORT_TOO_BIG first when the
// expression would pass n_tokens).  src must not lie in p after at.
void insert(token *p, int *np, int at, const token *src, int m) {
    if (*np + m > n_tokens) error_huge();
    memmove(p + at + m, p + at, sizeof(token) * (size_t)(*np - at));
    memcpy(p + at, src, sizeof(token) * (size_t)m);
    *np += m;
}

// ln of the constant base p[a, b): false when it is not a constant or its
// logarithm is not finite (a base of 0).
bool base_log(const token *p, int a, int b, complex_value *ln) {
    complex_value c;
    if (!parse_complex(p + a, b - a, &c) && !const_complex_value(p + a, b - a, &c)) return false;
    *ln = complex_log(c);
    return std::isfinite(ln->re) && std::isfinite(ln->im);
}

enum shape_kind { SHAPE_NONE, SHAPE_FREE, SHAPE_EXP, SHAPE_POWER };

// Where v stands in the term [t0, t1) of level L, and how.
struct term_shape {
    shape_kind kind = SHAPE_NONE;
    int pv = -1;  // position of v
    int pw = -1;  // the power operator next to v
};

// Classifies a term for integration and the Laplace transform: v at most
// once; a single-token exponent (k*a^v), or the base of a power (k*v^n).
term_shape classify(const token *p, int t0, int t1, int L, long v, bool laplace) {
    term_shape s;
    int uses = 0;
    for (int i = t0; i < t1; i += 2)
        if (p[i].kind == K_VARIABLE && p[i].value.variable == (int32_t)v) {
            uses++;
            s.pv = i;
        }
    if (uses == 0) {
        s.kind = SHAPE_FREE;
        return s;
    }
    if (uses > 1) return s;
    int pv = s.pv, lv = p[pv].level;
    auto level_ops_multiply = [&](int except) {
        for (int i = t0 + 1; i < t1; i += 2)
            if (p[i].level == L && i != except && p[i].value.op != OP_TIMES && p[i].value.op != OP_DIVIDE)
                return false;
        return true;
    };
    // exponential: v directly after a power of its own level
    if (pv > t0 && p[pv - 1].value.op == OP_POWER && p[pv - 1].level == lv) {
        int pw = pv - 1, lp = p[pw].level;
        bool ok = lp == L || (lp == L + 1 && level_ops_multiply(-1));
        if (ok && laplace) {
            int b = pw - 1;
            ok = (b == t0 || p[b - 1].level < lp) && p[b].level == lp;
        }
        if (!ok) return s;
        s.kind = SHAPE_EXP;
        s.pw = pw;
        return s;
    }
    // power: v^n with v at level L or L+1
    if (pv + 1 >= t1 || p[pv + 1].value.op != OP_POWER) return s;
    int pw = pv + 1;
    if (lv == L) {
        if (!level_ops_multiply(pw)) return s;
    } else if (lv == L + 1) {
        if (p[pw].level != lv || !level_ops_multiply(-1)) return s;
    } else {
        return s;
    }
    if (laplace && pv > t0 && p[pv - 1].value.op == OP_DIVIDE && p[pv - 1].level == L) return s;
    s.kind = SHAPE_POWER;
    s.pw = pw;
    return s;
}

// Appends the tokens of "/ ln" (or "* ln") to the end t1 of a term: op at
// level L, re (L+1), + (L+1), im (L+2), * (L+2), i# (L+2).
void append_log(token *p, int *np, int t1, int op, int L, complex_value ln) {
    token t[6] = {make_operator(op, L),       make_constant(ln.re, L + 1),
                  make_operator(OP_PLUS, L + 1), make_constant(ln.im, L + 2),
                  make_operator(OP_TIMES, L + 2), make_variable(VC_I, L + 2)};
    insert(p, np, t1, t, 6);
}

// The value of the exponent [e0, e1) when it is a real constant.
bool exponent_value(const token *p, int e0, int e1, double *d) {
    return real_constant_value(p + e0, e1 - e0, d);
}

// The rule applied to one term.  Returns 1 or 0 as the term routines do.
typedef int (*term_rule)(token *p, int *np, int t0, int t1, long v);

// Applies rule to every top-level term of p, from the left.
int each_term(token *p, int *np, long v, term_rule rule) {
    make_powers(p, np, v);
    if (level1_plus(p, *np) == 0) return rule(p, np, 0, *np, v);
    for (int t0 = 0; t0 < *np;) {
        int t1 = t0 + 1;
        while (t1 < *np && p[t1].level > 1) t1 += 2;
        int before = *np;
        if (!rule(p, np, t0, t1, v)) return 0;
        t0 = t1 + (*np - before) + 1;
    }
    return 1;
}

// A term k*(B)^n whose base B is a product holding v once, as the factor
// v^a (a constant), and whose exponent n is a real constant:
// its integral is the term times v/(a*n + 1), a*n with the sign of -a when v^a
// divides B.  The power is integrated whole, so its product is never split:
// (y/x)^0.5 gives 2*x*(y/x)^0.5, right for every real or complex x and y,
// where y^0.5*x^-0.5 would not be.  In place (the term grows by 4 tokens,
// ABORT_TOO_BIG first when full); 0, unchanged, for any other term.
int integrate_root_of_monomial(token *p, int *np, int t0, int t1, int L, long v) {
    int pv = -1, uses = 0;
    for (int i = t0; i < t1; i += 2)
        if (p[i].kind == K_VARIABLE && p[i].value.variable == (int32_t)v) {
            uses++;
            pv = i;
        }
    if (uses != 1 || pv + 1 >= t1) return 0;
    // The factor of B that holds v: v^a at its own level, or a bare v (a = 1;
    // make_powers leaves it bare when the power of B follows it).
    const bool own_power = p[pv + 1].value.op == OP_POWER && p[pv + 1].level == p[pv].level;
    double a = 1.0;
    int fe = pv + 1;
    int lb = p[pv].level;
    if (own_power) {
        if (pv + 2 >= t1 || p[pv + 2].kind != K_CONSTANT || p[pv + 2].level != lb ||
            (pv + 3 < t1 && p[pv + 3].level >= lb))
            return 0;
        a = p[pv + 2].value.constant;
        fe = pv + 3;
        lb--;
    }
    const int lg = lb - 1;  // the power (B)^n
    if (lg < L) return 0;
    const bool before = pv > t0 && p[pv - 1].level == lb;
    const bool after = fe < t1 && p[fe].level == lb;
    if (!before && !after) return 0;
    const int opb = before ? p[pv - 1].value.op : p[fe].value.op;
    if (opb != OP_TIMES && opb != OP_DIVIDE) return 0;
    const bool divided = before && p[pv - 1].value.op == OP_DIVIDE;
    int bs = pv, be = pv;
    while (bs > t0 && p[bs - 1].level >= lb) bs--;
    while (be < t1 && p[be].level >= lb) be++;
    if (be >= t1 || p[be].value.op != OP_POWER || p[be].level != lg) return 0;
    if (bs > t0 && p[bs - 1].level >= lg) return 0;  // B must be the whole base
    int ge = be + 1;
    while (ge < t1 && p[ge].level >= lg) ge++;
    double n;
    if (!real_constant_value(p + be + 1, ge - be - 1, &n)) return 0;
    if (lg == L) {
        if (bs != t0 || ge != t1) return 0;
    } else if (lg == L + 1) {
        for (int i = t0 + 1; i < t1; i += 2)
            if (p[i].level == L && p[i].value.op != OP_TIMES && p[i].value.op != OP_DIVIDE) return 0;
        if (bs > t0 && p[bs - 1].value.op == OP_DIVIDE) return 0;
    } else {
        return 0;
    }
    const double d = (divided ? -a : a) * n + 1.0;
    if (d == 0.0 || !std::isfinite(d)) return 0;  // the logarithm is not written here
    raise_levels(p, t0, t1, 2);
    token t[4] = {make_operator(OP_TIMES, L + 1), make_variable(v, L + 1),
                  make_operator(OP_DIVIDE, L + 1), make_constant(d, L + 1)};
    insert(p, np, t1, t, 4);
    return 1;
}

}  // namespace

void make_powers(token *p, int *np, long v) {
    for (int i = 0; i < *np; i++) {
        if (p[i].kind == K_OPERATOR) {
            if (p[i].value.op != OP_POWER) continue;
            int a = p[i].level;
            int k = i + 2;
            while (k < *np && p[k].level >= a) k += 2;
            i = k - 1;  // the loop's i++ lands on the operator after the exponent
            continue;
        }
        if (p[i].kind != K_VARIABLE || p[i].value.variable != (int32_t)v) continue;
        if (i + 1 < *np && p[i + 1].value.op == OP_POWER) continue;
        int l = ++p[i].level;
        token t[2] = {make_operator(OP_POWER, l), make_constant(1.0, l)};
        insert(p, np, i + 1, t, 2);
        i += 2;
    }
}

int integrate_term(token *p, int *np, int t0, int t1, long v) {
    int L = min_level(p + t0, t1 - t0);
    term_shape s = classify(p, t0, t1, L, v, false);
    switch (s.kind) {
    case SHAPE_NONE:
        // the unsplit root of a monomial first; it leaves any other term alone
        return integrate_root_of_monomial(p, np, t0, t1, L, v) || ep_integrate_term(p, np, t0, t1, v);
    case SHAPE_FREE: {
        raise_levels(p, t0, t1, 2);
        token t[2] = {make_operator(OP_TIMES, L + 1), make_variable(v, L + 1)};
        insert(p, np, t1, t, 2);
        return 1;
    }
    case SHAPE_EXP: {
        int lp = p[s.pw].level;
        int b = calc_operand_start(p, s.pw, t0, lp);
        complex_value ln;
        // a base of 1 has ln 0: 1^v is 1, integrated elsewhere once simplified
        if (!base_log(p, b, s.pw, &ln) || (ln.re == 0.0 && ln.im == 0.0))
            return ep_integrate_term(p, np, t0, t1, v);
        if (b > t0 && p[b - 1].value.op == OP_DIVIDE) ln = complex_negate(ln);
        raise_levels(p, t0, t1, 1);
        append_log(p, np, t1, OP_DIVIDE, L, ln);
        return 1;
    }
    case SHAPE_POWER: break;
    }
    raise_levels(p, t0, t1, 2);
    int pv = s.pv, pw = s.pw, lp = p[pw].level;
    int e0 = pw + 1, e1 = calc_operand_end(p, e0, t1, lp);
    bool divided = pv > t0 && p[pv - 1].value.op == OP_DIVIDE;
    double n;
    if (exponent_value(p, e0, e1, &n) && (divided ? -n : n) + 1.0 == 0.0) return 0;  // v^-1
    if (divided) {
        // k / v^n becomes k * v^(-1*n): -1 and * one level above the power
        p[pv - 1].value.op = OP_TIMES;
        raise_levels(p, e0, e1, 2);
        token t[2] = {make_constant(-1.0, lp + 2), make_operator(OP_TIMES, lp + 2)};
        insert(p, np, e0, t, 2);
        e1 += 2;
        t1 += 2;
    } else {
        raise_levels(p, e0, e1, 1);
    }
    token plus1[2] = {make_operator(OP_PLUS, lp + 1), make_constant(1.0, lp + 1)};
    insert(p, np, e1, plus1, 2);
    e1 += 2;
    t1 += 2;
    // term / (n+1): the new exponent copied after the term
    int m = e1 - e0;
    if (*np + 1 + m > n_tokens) error_huge();
    token div = make_operator(OP_DIVIDE, L + 1);
    insert(p, np, t1, &div, 1);
    insert(p, np, t1 + 1, p + e0, m);  // e0 < t1: the source does not move
    return 1;
}

// Copies p[e0, e1) into scratch, which has room for two tokens more, with
// every level raised by lift; returns scratch.
static token *lifted_copy(const token *p, int e0, int e1, int lift) {
    const int m = e1 - e0;
    memcpy(scratch, p + e0, sizeof(token) * (size_t)m);
    raise_levels(scratch, 0, m, lift);
    return scratch;
}

// Appends op (copy[0, m))! to the term of level L that ends at t1; copy is
// an operand lifted at least three levels above the term, with room for two
// tokens more.  In place; the length grows by m + 3 (the caller checks the
// room).
static void append_factorial(token *p, int *np, int t1, int L, int op, token *copy, int m) {
    copy[m] = make_operator(OP_FACTORIAL, L + 2);
    copy[m + 1] = make_constant(0.0, L + 2);
    token t = make_operator(op, L + 1);
    insert(p, np, t1, &t, 1);
    insert(p, np, t1 + 1, copy, m + 2);
}

int laplace_term(token *p, int *np, int t0, int t1, long v) {
    int L = min_level(p + t0, t1 - t0);
    term_shape s = classify(p, t0, t1, L, v, true);
    switch (s.kind) {
    case SHAPE_NONE: return ep_laplace_term(p, np, t0, t1, v);
    case SHAPE_FREE: {
        raise_levels(p, t0, t1, 2);
        token t[2] = {make_operator(OP_DIVIDE, L + 1), make_variable(v, L + 1)};
        insert(p, np, t1, t, 2);
        return 1;
    }
    case SHAPE_EXP: {
        int pw = s.pw, pv = s.pv, lp = p[pw].level, b = pw - 1;
        complex_value ln;
        if (!base_log(p, b, pw, &ln)) return ep_laplace_term(p, np, t0, t1, v);  // 0^v fails there too
        if (b > t0 && p[b - 1].value.op == OP_DIVIDE) {
            p[b - 1].value.op = OP_TIMES;
            ln = complex_negate(ln);
        }
        // a^v becomes 1 / (v - (re + im*i#))
        p[b] = make_constant(1.0, lp);
        p[pw].value.op = OP_DIVIDE;
        p[pv].level = lp + 1;
        token t[7] = {make_operator(OP_MINUS, lp + 1), make_constant(ln.re, lp + 2),
                      make_operator(OP_PLUS, lp + 2),  make_constant(ln.im, lp + 3),
                      make_operator(OP_TIMES, lp + 3), make_variable(VC_I, lp + 3)};
        insert(p, np, pv + 1, t, 6);
        return 1;
    }
    case SHAPE_POWER: break;
    }
    raise_levels(p, t0, t1, 2);
    int pw = s.pw, lp = p[pw].level;
    int e0 = pw + 1, e1 = calc_operand_end(p, e0, t1, lp);
    double n;
    // t^n has a transform only for n > -1: (n)! is then finite
    if (exponent_value(p, e0, e1, &n) && n <= -1.0) return 0;
    // the copy of n for n!, at least three levels above the term
    int m = e1 - e0;
    int lift = L + 3 - lp > 0 ? L + 3 - lp : 0;
    if (*np + 4 + m + 3 > n_tokens) error_huge();
    token *copy = lifted_copy(p, e0, e1, lift);
    // exponent ((n + 1) * -1)
    raise_levels(p, e0, e1, 2);
    token t[4] = {make_operator(OP_PLUS, lp + 2), make_constant(1.0, lp + 2),
                  make_operator(OP_TIMES, lp + 1), make_constant(-1.0, lp + 1)};
    insert(p, np, e1, t, 4);
    t1 += 4;
    // * n!
    append_factorial(p, np, t1, L, OP_TIMES, copy, m);
    return 1;
}

int inv_laplace_term(token *p, int *np, int t0, int t1, long v) {
    int uses = 0, pv = -1;
    for (int i = t0; i < t1; i += 2)
        if (p[i].kind == K_VARIABLE && p[i].value.variable == (int32_t)v) {
            uses++;
            pv = i;
        }
    if (uses != 1) return 0;
    int L = min_level(p + t0, t1 - t0);
    if (pv == t0 || p[pv - 1].value.op != OP_DIVIDE || pv + 1 >= t1 || p[pv + 1].value.op != OP_POWER)
        return 0;
    raise_levels(p, t0, t1, 2);
    int pw = pv + 1, lp = p[pw].level;
    int e0 = pw + 1, e1 = calc_operand_end(p, e0, t1, lp);
    double n;
    // 1/s^n comes from t^(n-1)/(n-1)! only for n > 0
    if (exponent_value(p, e0, e1, &n) && n <= 0.0) return 0;
    p[pv - 1].value.op = OP_TIMES;
    raise_levels(p, e0, e1, 1);
    token minus1[2] = {make_operator(OP_MINUS, lp + 1), make_constant(1.0, lp + 1)};
    insert(p, np, e1, minus1, 2);
    e1 += 2;
    t1 += 2;
    // / (n-1)!
    int m = e1 - e0;
    int lift = L + 3 - (lp + 1) > 0 ? L + 3 - (lp + 1) : 0;
    if (*np + 3 + m > n_tokens) error_huge();
    append_factorial(p, np, t1, L, OP_DIVIDE, lifted_copy(p, e0, e1, lift), m);
    return 1;
}

bool pole_at_zero(const token *src, int n, long v) {
    std::vector<token> copy(src, src + n);
    copy.resize((size_t)n_tokens);
    token *p = copy.data();
    make_powers(p, &n, v);
    bool sum = level1_plus(p, n) > 0;
    for (int t0 = 0; t0 < n;) {
        int t1 = t0 + 1;
        while (t1 < n && (!sum || p[t1].level > 1)) t1 += 2;
        int L = min_level(p + t0, t1 - t0);
        term_shape s = classify(p, t0, t1, L, v, false);
        if (s.kind == SHAPE_POWER) {
            double e;
            int e0 = s.pw + 1, e1 = calc_operand_end(p, e0, t1, p[s.pw].level);
            bool divided = s.pv > t0 && p[s.pv - 1].value.op == OP_DIVIDE;
            if (exponent_value(p, e0, e1, &e) && (divided ? -e : e) < 0.0) return true;
        }
        t0 = t1 + 1;
    }
    return false;
}

int integrate(token *p, int *np, long v) { return each_term(p, np, v, integrate_term); }
int laplace(token *p, int *np, long v) { return each_term(p, np, v, laplace_term); }
int inv_laplace(token *p, int *np, long v) { return each_term(p, np, v, inv_laplace_term); }
