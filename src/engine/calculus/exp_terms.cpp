// Exponential-polynomial terms and the token-vector builders (see
// exp_terms.h).
#include "engine/calculus/exp_terms.h"

#include <cerrno>
#include <cmath>
#include <cstring>

#include "core/parse.h"
#include "engine/calculus/calculus.h"
#include "engine/simplify/drivers.h"

// ---------------------------------------------------------------- builders

tvec tv_const(double d) { return {make_constant(d, 1)}; }
tvec tv_var(long v) { return {make_variable(v, 1)}; }

// Both operands end up at level 2 or deeper under an operator at level 1, so each stays a group
// whatever it holds: joining a+b and c with times gives a and b at level 2 and c at level 2, read
// as (a+b)*c. The result is a new vector, so callers can assign it back to one of the operands.
tvec tv_join(const tvec &a, int op, const tvec &b) {
    tvec r;
    r.reserve(a.size() + b.size() + 1);
    for (token t : a) {
        t.level++;
        r.push_back(t);
    }
    r.push_back(make_operator(op, 1));
    for (token t : b) {
        t.level++;
        r.push_back(t);
    }
    return r;
}

tvec tv_complex(complex_value c) {
    // Adding 0.0 turns a negative zero into plain 0.
    if (c.im == 0.0) return tv_const(c.re + 0.0);
    tvec im = tv_join(tv_const(c.im), OP_TIMES, tv_var(VC_I));
    if (c.re == 0.0) return im;
    return tv_join(tv_const(c.re), OP_PLUS, im);
}

tvec tv_range(const token *p, int a, int b) {
    tvec r(p + a, p + b);
    int low = min_level(p + a, b - a);
    // Subtracting the same amount from each level keeps the grouping: levels 3, 4, 4 become 1, 2,
    // 2.
    for (token &t : r) t.level -= low - 1;
    return r;
}

void tv_simp(tvec &e) {
    int n = (int)e.size();
    if (n > n_tokens) error_huge();
    // The simplifier works in place and may lengthen the expression on the way, so the vector is
    // stretched to the full token limit first and cut back to the real length afterwards.
    e.resize((size_t)n_tokens);
    organize(e.data(), &n);
    simp_loop(e.data(), &n);
    e.resize((size_t)n);
}

void tv_subst(tvec &e, long v, const tvec &x) {
    long uses = 0;
    for (const token &t : e)
        if (t.kind == K_VARIABLE && t.value.variable == (int32_t)v) uses++;
    // Upper bound on the result, counted before anything is written: each use of v can grow by the
    // length of x. The buffer must hold this much because the substitution is done in place.
    long need = (long)e.size() + uses * ((long)x.size() + 1);
    if (need > n_tokens) error_huge();
    int n = (int)e.size();
    e.resize((size_t)need);
    subst_var_with_exp(e.data(), &n, x.data(), (int)x.size(), v);
    e.resize((size_t)n);
}

// ---------------------------------------------------------------- constants

namespace {

// Evaluates p[a, b) by splitting it at its lowest-level operators, recursing into each operand and
// folding the results from left to right. There is no operator precedence here, only levels: 1+2*3
// with every token on one level would give 9, so the product must already sit deeper than the sum.
bool const_value_range(const token *p, int a, int b, complex_value *out) {
    if (b - a == 1) {
        const token &t = p[a];
        double d;
        if (t.kind == K_CONSTANT) {
            *out = {t.value.constant, 0.0};
            return std::isfinite(t.value.constant);
        }
        if (t.kind != K_VARIABLE) return false;
        if (t.value.variable == VC_I) {
            *out = {0.0, 1.0};
            return true;
        }
        if (!var_is_const(t.value.variable, &d)) return false;
        *out = {d, 0.0};
        return true;
    }
    int low = p[a + 1].level;
    for (int i = a + 3; i < b; i += 2)
        if (p[i].level < low) low = p[i].level;
    int start = a, pending = 0;
    complex_value acc{0.0, 0.0};
    // Runs to b inclusive so that the last operand, which no operator follows, is folded too. The
    // range has odd length, so i lands exactly on b.
    for (int i = a + 1; i <= b; i += 2) {
        if (i < b && p[i].level != low) continue;
        complex_value x;
        // A factorial is stored as an operator followed by a placeholder operand, which keeps
        // operands and operators alternating; its value is not read.
        if (pending == OP_FACTORIAL) {
            x = {0.0, 0.0};  // the dummy operand
        } else if (!const_value_range(p, start, i, &x)) {
            return false;
        }
        switch (pending) {
        case 0: acc = x; break;
        case OP_PLUS: acc = complex_add(acc, x); break;
        case OP_MINUS: acc = complex_add(acc, complex_negate(x)); break;
        case OP_TIMES: acc = complex_mult(acc, x); break;
        case OP_DIVIDE:
            if (x.re == 0.0 && x.im == 0.0) return false;
            acc = complex_div(acc, x);
            break;
        case OP_POWER:
            // Real pow covers positive bases and whole exponents, so (-2)^3 is exactly real. A
            // negative base with a fractional exponent goes to the complex power, and 0 to a
            // fractional or complex exponent is refused. 0^(-1) gives infinity here and is
            // rejected by the finite test at the end.
            if (acc.im == 0.0 && x.im == 0.0 && (acc.re > 0.0 || std::trunc(x.re) == x.re)) {
                acc = {std::pow(acc.re, x.re), 0.0};
            } else if (acc.re == 0.0 && acc.im == 0.0) {
                return false;
            } else {
                acc = complex_pow(acc, x);
            }
            break;
        case OP_FACTORIAL:
            // Negative whole numbers are poles of the gamma function, so they have no factorial; 5
            // gives tgamma(6) = 120.
            if (acc.im != 0.0 || (acc.re < 0.0 && std::trunc(acc.re) == acc.re)) return false;
            acc = {std::tgamma(acc.re + 1.0), 0.0};
            break;
        default: return false;
        }
        if (i < b) {
            if (p[i].kind != K_OPERATOR) return false;
            pending = p[i].value.op;
        }
        start = i + 1;
    }
    *out = acc;
    return std::isfinite(acc.re) && std::isfinite(acc.im);
}

}  // namespace

bool const_complex_value(const token *p, int n, complex_value *out) {
    if (n < 1 || (n & 1) == 0) return false;
    // The math library functions may set errno for a range or domain error, which here only means
    // a false result, so the caller's value is put back.
    int saved = errno;
    bool ok = const_value_range(p, 0, n, out);
    errno = saved;
    return ok;
}

// Guarded by transcript mode_edges (powers times an exponential).
int whole_number(double d) {
    double r = std::round(d);
    // The tolerance is absolute up to 1 and relative above it. Negative numbers and those over 1e6
    // also give -1, so callers need only test for a negative result before using it as a loop
    // bound.
    if (std::fabs(d - r) > 1e-12 * std::fmax(1.0, std::fabs(d)) || r < 0.0 || r > 1e6) return -1;
    return (int)r;
}

// ---------------------------------------------------------------- terms

namespace {

bool holds(const token *p, int a, int b, long v) {
    // Steps over operands only, so a must be the position of an operand.
    for (int i = a; i < b; i += 2)
        if (p[i].kind == K_VARIABLE && p[i].value.variable == (int32_t)v) return true;
    return false;
}

// ln of the constant base p[a, b) as a token vector: 1 for e#, else the
// principal logarithm as a number.  False for a base that is not a constant
// or is 0.
bool base_log_tokens(const token *p, int a, int b, tvec *ln) {
    // Handled apart from the numeric path so that the logarithm is exactly 1 and the rate of
    // e#^(a*v) keeps no rounding.
    if (b - a == 1 && p[a].kind == K_VARIABLE && p[a].value.variable == VC_E) {
        *ln = tv_const(1.0);
        return true;
    }
    complex_value c;
    if (!const_complex_value(p + a, b - a, &c) || (c.re == 0.0 && c.im == 0.0)) return false;
    complex_value l = complex_log(c);
    complex_fixup(&l);
    *ln = tv_complex(l);
    return true;
}

// d/dv of the exponent p[a, b), simplified; false when it is not free of v
// (the exponent is not linear) or cannot be formed.
bool exponent_slope(const token *p, int a, int b, long v, tvec *slope) {
    // Works on a padded copy, since differentiation rewrites its input in place and lengthens it.
    tvec d = tv_range(p, a, b);
    int n = (int)d.size();
    d.resize((size_t)n_tokens);
    if (!differentiate(d.data(), &n, v)) return false;
    simp_loop(d.data(), &n);
    d.resize((size_t)n);
    // Simplifying first lets uses of v cancel. For the exponent 2*v the slope is 2; for v^2 it is
    // 2*v, which still holds v, so the exponent is not linear.
    if (found_var(d.data(), n, v)) return false;
    *slope = d;
    return true;
}

// Adds the factor p[f0, f1), taken with op (OP_TIMES or OP_DIVIDE), to the
// term.
bool add_factor(const token *p, int f0, int f1, int op, long v, ep_term *t) {
    // Sorts one factor into the coefficient, the power of v or the exponential part. The
    // coefficient starts as the constant 1, so a first factor that divides needs no special case:
    // it becomes 1/a.
    if (!holds(p, f0, f1, v)) {
        t->coef = tv_join(t->coef, op, tv_range(p, f0, f1));
        return true;
    }
    double sign = op == OP_DIVIDE ? -1.0 : 1.0;
    if (f1 - f0 == 1) {  // v itself
        // Powers add up over the factors: v/v^3 gives 1 - 3 = -2.
        t->power += sign;
        return true;
    }
    int low = p[f0 + 1].level;
    for (int i = f0 + 3; i < f1; i += 2)
        if (p[i].level < low) low = p[i].level;
    int q = -1;
    // The factor must have exactly one operator at its lowest level, and it must be a power. This
    // turns away sums such as (v+1) and several powers chained on one level.
    for (int i = f0 + 1; i < f1; i += 2)
        if (p[i].level == low) {
            if (q >= 0 || p[i].value.op != OP_POWER) return false;
            q = i;
        }
    if (holds(p, f0, q, v)) {
        // v^n: v alone as the base, a real constant exponent
        complex_value n;
        // An exponent that holds v as well, as in v^v, fails the constant test here.
        if (q - f0 != 1 || !const_complex_value(p + q + 1, f1 - q - 1, &n) || n.im != 0.0) return false;
        t->power += sign * n.re;
        return true;
    }
    // c^E with E linear in v
    tvec ln, slope;
    if (!base_log_tokens(p, f0, q, &ln) || !exponent_slope(p, q + 1, f1, v, &slope)) return false;
    tvec factor = tv_range(p, f0, f1);
    // The rate follows the same operator as the factor. For 1/e#^(2*v) the first factor is stored
    // as 1/e#^(2*v) with rate -1*(2*1), which simplifies to -2; a later divided factor subtracts
    // its rate instead.
    t->exps = t->exps.empty() ? (op == OP_DIVIDE ? tv_join(tv_const(1.0), OP_DIVIDE, factor) : factor)
                              : tv_join(t->exps, op, factor);
    tvec r = tv_join(slope, OP_TIMES, ln);
    t->rate = t->rate.empty() ? (op == OP_DIVIDE ? tv_join(tv_const(-1.0), OP_TIMES, r) : r)
                              : tv_join(t->rate, op == OP_DIVIDE ? OP_MINUS : OP_PLUS, r);
    return true;
}

}  // namespace

// Splits the term at its lowest-level operators and passes each factor to add_factor. For
// 3*v^2*e#^(2*v) this gives coef 1*3, power 2, exps e#^(2*v) and rate 2. The result is built in a
// local and moved out at the end, so *out is untouched on failure.
bool ep_read_term(const token *p, int t0, int t1, long v, ep_term *out) {
    ep_term t;
    t.coef = tv_const(1.0);
    int low = -1;
    for (int i = t0 + 1; i < t1; i += 2)
        if (low < 0 || p[i].level < low) low = p[i].level;
    // A single token has no operator, and a lone power or sum has the wrong kind at its lowest
    // level; these are taken whole as one factor.
    bool product = low >= 0;
    for (int i = t0 + 1; product && i < t1; i += 2)
        if (p[i].level == low && p[i].value.op != OP_TIMES && p[i].value.op != OP_DIVIDE) product = false;
    if (!product) {
        if (!add_factor(p, t0, t1, OP_TIMES, v, &t)) return false;
    } else {
        int f0 = t0, op = OP_TIMES;
        for (int i = t0 + 1; i <= t1; i += 2) {
            if (i < t1 && p[i].level != low) continue;
            if (!add_factor(p, f0, i, op, v, &t)) return false;
            if (i < t1) op = p[i].value.op;
            f0 = i + 1;
        }
    }
    if (!t.rate.empty()) {
        // The rate is a raw tree of products and sums at this point. One that still holds a
        // symbolic variable after simplification stays as tokens with rate_known false.
        tv_simp(t.rate);
        t.rate_known = const_complex_value(t.rate.data(), (int)t.rate.size(), &t.rate_value);
    }
    *out = std::move(t);
    return true;
}

// Cuts at level 1 when a plus or minus stands there, and otherwise reads the whole range as one
// term. v - e#^v gives two terms with signs 1 and -1. On failure *out may still hold the terms
// read before the bad one.
bool ep_read_sum(const token *p, int n, long v, std::vector<ep_signed_term> *out) {
    out->clear();
    bool sum = false;
    for (int i = 1; i < n; i += 2)
        if (p[i].level == 1 && (p[i].value.op == OP_PLUS || p[i].value.op == OP_MINUS)) sum = true;
    int t0 = 0, sign = 1;
    for (int i = 1; i <= n; i += 2) {
        if (i < n && (!sum || p[i].level != 1)) continue;
        ep_signed_term st;
        st.sign = sign;
        if (!ep_read_term(p, t0, i, v, &st.term)) return false;
        out->push_back(std::move(st));
        // The operator that ends this term supplies the sign of the next, so it is read only after
        // the current term is stored.
        if (i < n) sign = p[i].value.op == OP_MINUS ? -1 : 1;
        t0 = i + 1;
    }
    return true;
}
