// Limits of expressions in one variable (see limit.h): candidate values from
// exact rational functions, from substitution and from generalized power
// series, each checked numerically.
#include "engine/calculus/limit.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numeric>

// The routines of libquadmath this file uses, declared here since its
// header sits among the compiler's own headers, where clang does not look.
extern "C" {
__float128 powq(__float128, __float128);
__float128 logq(__float128);
__float128 expq(__float128);
__float128 acosq(__float128);
__float128 fabsq(__float128);
__float128 floorq(__float128);
__float128 fmodq(__float128, __float128);
__float128 tgammaq(__float128);
__float128 ldexpq(__float128, int);
int finiteq(__float128);
}

#include "core/flag_guard.h"
#include "core/parse.h"
#include "engine/calculus/calc_tokens.h"
#include "engine/calculus/calculus.h"
#include "engine/simplify/simplify.h"

namespace {

using ld = long double;

// ---------------------------------------------------------------- expression trees

// A binary tree over the token array: the operators of a group apply from
// left to right.  Variables other than the limit variable are parameters,
// numbered in the shared table of the trees of one limit.
struct lnode {
    enum { CONST, VAR, PARAM, OP } kind;
    ld c = 0;      // CONST
    int named = 0;  // CONST: VC_E or VC_PI for e# and pi, 0 for a number
    int slot = 0;  // PARAM
    int op = 0;    // OP
    int a = -1, b = -1;
};

struct ltree {
    std::vector<lnode> n;
    int root = -1;
    bool has_param = false;
    bool has_imaginary = false;  // i# stands in it, as a parameter of slot -1 with no real value
};

struct param_table {
    std::vector<long> vars;
    int slot(long var) {
        for (size_t i = 0; i < vars.size(); i++)
            if (vars[i] == var) return (int)i;
        vars.push_back(var);
        return (int)vars.size() - 1;
    }
};

int build_range(const token *p, int a, int b, long v, param_table &pt, ltree &t, bool &ok) {
    if (!ok) return -1;
    if (b - a == 1) {
        const token &tk = p[a];
        lnode nd;
        double d;
        if (tk.kind == K_CONSTANT) {
            nd.kind = lnode::CONST;
            nd.c = tk.value.constant;
        } else if (tk.kind == K_VARIABLE && v != 0 && tk.value.variable == (int32_t)v) {
            nd.kind = lnode::VAR;
        } else if (tk.kind == K_VARIABLE && var_is_const(tk.value.variable, &d)) {
            nd.kind = lnode::CONST;
            nd.c = tk.value.variable == VC_E ? expl(1.0L) : tk.value.variable == VC_PI ? acosl(-1.0L) : (ld)d;
            nd.named = tk.value.variable;
        } else if (tk.kind == K_VARIABLE && (is_ordinary_var(tk.value.variable) || var_base(tk.value.variable) == VC_SIGN)) {
            nd.kind = lnode::PARAM;
            nd.slot = pt.slot(tk.value.variable);
            t.has_param = true;
        } else if (tk.kind == K_VARIABLE && tk.value.variable == VC_I) {
            nd.kind = lnode::PARAM;
            nd.slot = -1;
            t.has_param = t.has_imaginary = true;
        } else {
            ok = false;  // an operator where an operand belongs
            return -1;
        }
        t.n.push_back(nd);
        return (int)t.n.size() - 1;
    }
    int low = p[a + 1].level;
    for (int i = a + 3; i < b; i += 2) low = std::min(low, (int)p[i].level);
    int start = a, acc = -1, pending = 0;
    for (int i = a + 1; i <= b; i += 2) {
        if (i < b && p[i].level != low) continue;
        int sub = build_range(p, start, i, v, pt, t, ok);
        if (!ok) return -1;
        if (acc < 0) {
            acc = sub;
        } else {
            lnode nd;
            nd.kind = lnode::OP;
            nd.op = pending;
            nd.a = acc;
            nd.b = sub;
            t.n.push_back(nd);
            acc = (int)t.n.size() - 1;
        }
        if (i < b) {
            if (p[i].kind != K_OPERATOR || p[i].value.op < OP_PLUS || p[i].value.op > OP_MODULUS ||
                p[i].value.op == OP_NEGATE) {
                ok = false;
                return -1;
            }
            pending = p[i].value.op;
        }
        start = i + 1;
    }
    return acc;
}

bool build_tree(const token *p, int n, long v, param_table &pt, ltree &t) {
    t = ltree{};
    if (n < 1 || (n & 1) == 0) return false;
    bool ok = true;
    t.root = build_range(p, 0, n, v, pt, t, ok);
    return ok && t.root >= 0;
}

// True when the subtree at i is a polynomial in the limit variable: the
// variable stands only under +, -, * and powers to constant whole exponents
// of at least 0.  Such a function is continuous at every point.
bool is_polynomial(const ltree &t, int i);

// True when the subtree at i holds the limit variable.
bool has_var(const ltree &t, int i) {
    const lnode &nd = t.n[i];
    if (nd.kind == lnode::VAR) return true;
    if (nd.kind != lnode::OP) return false;
    return has_var(t, nd.a) || has_var(t, nd.b);
}

bool is_polynomial(const ltree &t, int i) {
    const lnode &nd = t.n[i];
    if (nd.kind != lnode::OP || !has_var(t, i)) return true;
    switch (nd.op) {
    case OP_PLUS:
    case OP_MINUS:
    case OP_TIMES: return is_polynomial(t, nd.a) && is_polynomial(t, nd.b);
    case OP_POWER: {
        if (has_var(t, nd.b) || t.n[nd.b].kind != lnode::CONST) return false;
        ld r = t.n[nd.b].c;
        return r >= 0 && r == floorl(r) && is_polynomial(t, nd.a);
    }
    default: return false;
    }
}

// p/q with q <= max_q and |d - p/q| <= tol*|d|, by continued fractions.
bool to_fraction(ld d, long long max_q, ld tol, long long *p, long long *q) {
    if (!std::isfinite(d) || fabsl(d) > 1e15L) return false;
    ld x = d;
    long long h0 = 0, h1 = 1, k0 = 1, k1 = 0;
    for (int it = 0; it < 64; it++) {
        ld a = floorl(x);
        if (fabsl(a) > 1e15L) break;
        long long ai = (long long)a;
        long long h2 = ai * h1 + h0, k2 = ai * k1 + k0;
        if (k2 > max_q || k2 <= 0) break;
        h0 = h1; h1 = h2; k0 = k1; k1 = k2;
        if (fabsl(d - (ld)h1 / (ld)k1) <= tol * fabsl(d)) {
            *p = h1;
            *q = k1;
            return true;
        }
        ld frac = x - a;
        if (frac == 0) break;
        x = 1 / frac;
    }
    if (d == 0) {
        *p = 0;
        *q = 1;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- numerical values

// The sampling runs in quadruple precision, constants and points in long double.
using qd = __float128;
inline ld m_pow(ld a, ld b) { return powl(a, b); }
inline ld m_log(ld a) { return logl(a); }
inline ld m_fabs(ld a) { return fabsl(a); }
inline ld m_floor(ld a) { return floorl(a); }
inline ld m_fmod(ld a, ld b) { return fmodl(a, b); }
inline ld m_tgamma(ld a) { return tgammal(a); }
inline qd m_pow(qd a, qd b) { return powq(a, b); }
inline qd m_log(qd a) { return logq(a); }
inline qd m_fabs(qd a) { return fabsq(a); }
inline qd m_floor(qd a) { return floorq(a); }
inline qd m_fmod(qd a, qd b) { return fmodq(a, b); }
inline qd m_tgamma(qd a) { return tgammaq(a); }
inline bool m_isnan(qd a) { return a != a; }
inline bool m_isnan(ld a) { return std::isnan(a); }
inline bool m_isfinite(qd a) { return finiteq(a); }
inline bool m_isfinite(ld a) { return std::isfinite(a); }
template <class T> T unit_roundoff();
template <> inline ld unit_roundoff<ld>() { return LDBL_EPSILON / 2; }
template <> inline qd unit_roundoff<qd>() { return ldexpq((qd)1, -113); }

// a^b as a real number: odd roots of negative numbers are real, as in the
// constant arithmetic; NaN where the power is not real.
template <class T>
T real_pow(T a, T b) {
    if (a >= 0 || b == m_floor(b)) return m_pow(a, b);
    long long p, q;
    if (to_fraction((ld)b, 1000, 1e-12L, &p, &q) && (q & 1)) {
        T r = m_pow(-a, b);
        return (p & 1) ? -r : r;
    }
    return (T)NAN;
}

template <class T> T named_constant(int var, ld value);
template <> ld named_constant<ld>(int, ld value) { return value; }
template <> qd named_constant<qd>(int var, ld value) { return var == VC_E ? expq((qd)1) : var == VC_PI ? acosq((qd)-1) : (qd)value; }

// A value with a bound on its rounding error, to first order; nonreal when
// some power on the way had a negative base and no odd root for its
// exponent (a NaN without it comes from rounding, such as 0/0 near a hole).
template <class T>
struct bounded {
    T v, e;
    bool nonreal = false;
};

// The value of the subtree at the variable x in the precision T, with the
// bound on the error the rounding of each step may have caused.
template <class T>
bounded<T> eval_bounded(const ltree &t, int i, T x, const std::vector<ld> &params) {
    const T u = unit_roundoff<T>();
    const T inf = (T)INFINITY, nan = (T)NAN;
    const lnode &nd = t.n[i];
    switch (nd.kind) {
    case lnode::CONST:
        // a number is exact; e# and pi are rounded to T
        if (nd.named) return {named_constant<T>(nd.named, nd.c), u * m_fabs((T)nd.c)};
        return {(T)nd.c, 0};
    case lnode::VAR: return {x, 0};
    case lnode::PARAM: return {nd.slot < 0 ? nan : (T)params[nd.slot], nd.slot < 0 ? inf : 0};
    default: break;
    }
    bounded<T> a = eval_bounded(t, nd.a, x, params);
    bounded<T> b = eval_bounded(t, nd.b, x, params);
    T v, e;
    bool nonreal = a.nonreal || b.nonreal;
    switch (nd.op) {
    case OP_PLUS:
    case OP_MINUS:
        v = nd.op == OP_PLUS ? a.v + b.v : a.v - b.v;
        e = a.e + b.e + u * m_fabs(v);
        break;
    case OP_TIMES:
        v = a.v * b.v;
        e = m_fabs(a.v) * b.e + m_fabs(b.v) * a.e + a.e * b.e + u * m_fabs(v);
        break;
    case OP_DIVIDE:
        v = a.v / b.v;
        e = b.e < m_fabs(b.v) ? (a.e + m_fabs(v) * b.e) / (m_fabs(b.v) - b.e) + u * m_fabs(v) : inf;
        break;
    case OP_POWER:
        v = real_pow<T>(a.v, b.v);
        if (m_isnan(v) && a.v < 0 && m_isfinite(b.v)) nonreal = true;
        if (a.v == 0)
            e = a.e == 0 && b.e == 0 ? 0 : inf;
        else
            e = m_fabs(v) * (m_fabs(b.v) * a.e / m_fabs(a.v) + m_fabs(m_log(m_fabs(a.v))) * b.e + 4 * u);
        break;
    case OP_FACTORIAL:
        v = (a.v < 0 && a.v == m_floor(a.v)) ? nan : m_tgamma(a.v + 1);
        if (m_isnan(v) && a.e == 0) nonreal = true;
        e = a.e == 0 ? 16 * u * m_fabs(v) : inf;
        break;
    case OP_MODULUS:
        if (b.v == 0) return {nan, inf};
        v = m_fmod(a.v, b.v);
        if (true_modulus && v < 0) v += m_fabs(b.v);
        e = a.e + b.e * m_fabs(m_floor(a.v / b.v)) + u * m_fabs(v);
        break;
    default: return {nan, inf};
    }
    return {v, e, nonreal};
}

ld eval(const ltree &t, int i, ld x, const std::vector<ld> &params) { return eval_bounded<ld>(t, i, x, params).v; }

// ---------------------------------------------------------------- the numerical check

// The value a candidate claims: finite, or an infinity with its sign.
struct claim {
    bool infinite = false;
    ld value = 0;  // the finite value, or +1 / -1 for the sign of the infinity
};

enum side_verdict { SIDE_PASS, SIDE_FAIL, SIDE_UNDEFINED };

// Aitken's extrapolation of three values of a sequence that converges
// geometrically; NaN when they are not in geometric progression.
ld aitken(ld f0, ld f1, ld f2) {
    ld d1 = f1 - f0, d2 = f2 - f1, den = d2 - d1;
    if (den == 0 || !(fabsl(d2) < fabsl(d1))) return NAN;
    return f2 - d2 * d2 / den;
}

// True when the values f[0..n), taken at points ever closer to the limit
// point, approach c.  For a finite c (errors relative to max(1, |c|)): the
// last three within 1e-10 of it, or the last five errors each at most 0.8
// of the one before with the Aitken extrapolations of the last two triples
// both within 1e-9 of c.  For an infinity: the last five of its sign,
// growing by at least a quarter each step, the last past 1000.
// Guarded by LimitCheck.AcceptsTheLimitAndRejectsNearMisses.
bool approaches(const std::vector<ld> &f, const claim &c) {
    size_t n = f.size();
    if (n < 5) return false;
    if (c.infinite) {
        for (size_t k = n - 5; k < n; k++) {
            if (f[k] * c.value <= 0) return false;
            if (k > n - 5 && fabsl(f[k]) < 1.25L * fabsl(f[k - 1])) return false;
        }
        return fabsl(f[n - 1]) >= 1000;
    }
    ld scale = std::max((ld)1, fabsl(c.value));
    std::vector<ld> e(n);
    for (size_t k = 0; k < n; k++) e[k] = fabsl(f[k] - c.value) / scale;
    if (e[n - 1] <= 1e-10L && e[n - 2] <= 1e-10L && e[n - 3] <= 1e-10L) return true;
    for (size_t k = n - 4; k < n; k++)
        if (!(e[k] <= 0.8L * e[k - 1])) return false;
    ld x1 = aitken(f[n - 3], f[n - 2], f[n - 1]);
    ld x2 = aitken(f[n - 4], f[n - 3], f[n - 2]);
    return fabsl(x1 - c.value) <= 1e-9L * scale && fabsl(x2 - c.value) <= 1e-9L * scale;
}

// The limit point as the check sees it: a value, or the direction of an infinity.
struct point_info {
    bool infinite = false;
    int dir = 1;  // +1 or -1 for an infinite point
    const ltree *expr = nullptr;  // the finite point
};

// The value of f at x, clean when its rounding error bound is within 1e-12
// of max(1, |value|).
struct sample {
    ld y;
    bool clean;
    bool nonreal;
};
sample sample_at(const ltree &f, qd x, const std::vector<ld> &params) {
    bounded<qd> b = eval_bounded<qd>(f, f.root, x, params);
    bool clean = m_isfinite(b.v) && m_isfinite(b.e) && b.e <= (qd)1e-12L * std::max((qd)1, m_fabs(b.v));
    return {(ld)b.v, clean, b.nonreal};
}

// Samples f approaching the point from side s (+1 right, -1 left; for an
// infinite point its direction) and compares them with the claim.  The
// samples run at half-decade steps from 0.1 to 1e-15 away from the point
// (relative to its size), or from 10 to 1e15 for an infinite point; those
// drowned in rounding noise, or past an overflow, are left out.  A finite
// point's side is undefined when f is not real at any of them, and fails
// when it is not real at some.
side_verdict check_side(const ltree &f, ld a, bool infinite, int s, const claim &c,
                        const std::vector<ld> &params) {
    std::vector<ld> vals;
    int nan = 0, total = 0;
    ld reach = 0;  // the largest magnitude with a clean value
    for (int k = 0; k <= 28; k++) {
        ld x = infinite ? s * powl(10.0L, 1.0L + 0.5L * k)
                        : a + s * powl(10.0L, -1.0L - 0.5L * k) * std::max((ld)1, fabsl(a));
        if (!infinite && x == a) break;
        sample sm = sample_at(f, (qd)x, params);
        total++;
        if (sm.nonreal) nan++;
        if (sm.clean) {
            vals.push_back(sm.y);
            reach = fabsl(x);
        }
    }
    if (nan == total) return SIDE_UNDEFINED;
    if (infinite) {
        if (reach < 1000) return SIDE_FAIL;
    } else if (nan > 0) {
        return SIDE_FAIL;
    }
    return approaches(vals, c) ? SIDE_PASS : SIDE_FAIL;
}

// Test values for the parameters: sign variables take +1 and -1, others
// numbers of no special form, all positive in the first set, all negative
// in the second and of both signs in the third, so that a limit that holds
// for some signs of a parameter only is not taken for the limit.
std::vector<std::vector<ld>> param_sets(const param_table &pt) {
    static const ld values[3][4] = {{1.3137L, 0.7182L, 2.4142L, 1.8733L},
                                   {-0.6180L, -2.1772L, -1.1416L, -3.3166L},
                                   {2.7359L, -1.4251L, 0.8862L, -1.6487L}};
    std::vector<std::vector<ld>> sets(pt.vars.empty() ? 1 : 3);
    for (size_t s = 0; s < sets.size(); s++)
        for (size_t i = 0; i < pt.vars.size(); i++) {
            if (var_base(pt.vars[i]) == VC_SIGN)
                sets[s].push_back((s + i) % 2 ? -1.0L : 1.0L);
            else
                sets[s].push_back(values[s][i % 4] * (1 + 0.37L * (ld)(i / 4)));
        }
    return sets;
}

// The check for one side of a finite point (s = +1, -1) or for both sides
// (s = 0).  cand, when given, is the claimed value as an expression (it may
// hold parameters); otherwise c is.  A parameter set counts when f is real
// near the point on some side looked at: every such side must then pass,
// and the claimed value be real; sets where f is nowhere real near the
// point (and the point or the claim not real) are left out.  At least one
// set must count.
bool check_claim(const ltree &f, const point_info &pi, const ltree *cand, claim c, int s,
                 const param_table &pt) {
    int counted = 0;
    for (const std::vector<ld> &params : param_sets(pt)) {
        ld a = 0;
        if (!pi.infinite) {
            a = eval(*pi.expr, pi.expr->root, 0, params);
            if (std::isnan(a)) continue;  // the point is not real for these values
            if (!std::isfinite(a)) return false;
        }
        bool claim_real = true;
        if (cand) {
            c.infinite = false;
            c.value = eval(*cand, cand->root, 0, params);
            claim_real = std::isfinite(c.value);
        }
        int passed = 0;
        for (int side : {1, -1}) {
            if (pi.infinite ? side != pi.dir : (s != 0 && side != s)) continue;
            if (!claim_real) {
                // only a function that is not real here either may go with a claim that is not
                if (check_side(f, a, pi.infinite, pi.infinite ? pi.dir : side, claim{}, params) != SIDE_UNDEFINED)
                    return false;
                continue;
            }
            side_verdict r = check_side(f, a, pi.infinite, pi.infinite ? pi.dir : side, c, params);
            if (r == SIDE_FAIL) return false;
            if (r == SIDE_PASS) passed++;
        }
        if (passed > 0) counted++;
    }
    return counted > 0;
}

// ---------------------------------------------------------------- exact rational functions

struct overflow {};

struct rat {
    long long n = 0, d = 1;
};

long long checked(__int128 x) {
    if (x > (__int128)INT64_MAX || x < -(__int128)INT64_MAX) throw overflow{};
    return (long long)x;
}

rat make_rat(__int128 n, __int128 d) {
    if (d == 0) throw overflow{};
    if (d < 0) n = -n, d = -d;
    __int128 a = n < 0 ? -n : n, b = d;
    while (b) {
        __int128 r = a % b;
        a = b;
        b = r;
    }
    if (a > 1) n /= a, d /= a;
    return rat{checked(n), checked(d)};
}
rat operator+(rat a, rat b) { return make_rat((__int128)a.n * b.d + (__int128)b.n * a.d, (__int128)a.d * b.d); }
rat operator-(rat a, rat b) { return make_rat((__int128)a.n * b.d - (__int128)b.n * a.d, (__int128)a.d * b.d); }
rat operator*(rat a, rat b) { return make_rat((__int128)a.n * b.n, (__int128)a.d * b.d); }
rat operator/(rat a, rat b) { return make_rat((__int128)a.n * b.d, (__int128)a.d * b.n); }

using poly = std::vector<rat>;  // coefficients from the constant term up, no zero leading one

constexpr int MAX_RAT_DEGREE = 120;

void trim(poly &p) {
    while (!p.empty() && p.back().n == 0) p.pop_back();
}
poly padd(const poly &a, const poly &b, int sign) {
    poly r(std::max(a.size(), b.size()));
    for (size_t i = 0; i < r.size(); i++) {
        rat x = i < a.size() ? a[i] : rat{};
        rat y = i < b.size() ? b[i] : rat{};
        r[i] = sign > 0 ? x + y : x - y;
    }
    trim(r);
    return r;
}
poly pmul(const poly &a, const poly &b) {
    if (a.empty() || b.empty()) return {};
    if (a.size() + b.size() - 2 > (size_t)MAX_RAT_DEGREE) throw overflow{};
    poly r(a.size() + b.size() - 1);
    for (size_t i = 0; i < a.size(); i++)
        for (size_t j = 0; j < b.size(); j++) r[i + j] = r[i + j] + a[i] * b[j];
    trim(r);
    return r;
}

struct ratfun {
    poly num, den;
};

// The rational function of the subtree, or false when it is not one (a
// parameter, a power that is not a constant integer, a division by 0).
bool to_ratfun(const ltree &t, int i, ratfun *out) {
    const lnode &nd = t.n[i];
    if (nd.kind == lnode::PARAM) return false;
    if (nd.kind == lnode::CONST) {
        long long p, q;
        if (!to_fraction(nd.c, 1000000, 1e-15L, &p, &q)) return false;
        out->num = p ? poly{rat{p, q}} : poly{};
        out->den = {rat{1, 1}};
        return true;
    }
    if (nd.kind == lnode::VAR) {
        out->num = {rat{0, 1}, rat{1, 1}};
        out->den = {rat{1, 1}};
        return true;
    }
    ratfun a, b;
    if (!to_ratfun(t, nd.a, &a)) return false;
    if (nd.op == OP_POWER) {
        if (has_var(t, nd.b)) return false;
        ratfun e;
        if (!to_ratfun(t, nd.b, &e) || e.num.size() > 1 || e.den.size() != 1) return false;
        rat r = e.num.empty() ? rat{} : e.num[0] / e.den[0];
        if (r.d != 1 || r.n > 60 || r.n < -60) return false;
        long long k = r.n;
        if (k < 0) {
            if (a.num.empty()) return false;
            std::swap(a.num, a.den);
            k = -k;
        }
        ratfun p{{rat{1, 1}}, {rat{1, 1}}};
        for (long long j = 0; j < k; j++) {
            p.num = pmul(p.num, a.num);
            p.den = pmul(p.den, a.den);
        }
        *out = p;
        return true;
    }
    if (!to_ratfun(t, nd.b, &b)) return false;
    switch (nd.op) {
    case OP_PLUS:
    case OP_MINUS: {
        int sign = nd.op == OP_PLUS ? 1 : -1;
        if (a.den.size() == b.den.size() && std::equal(a.den.begin(), a.den.end(), b.den.begin(), [](rat x, rat y) {
                return x.n == y.n && x.d == y.d;
            })) {
            out->num = padd(a.num, b.num, sign);
            out->den = a.den;
        } else {
            out->num = padd(pmul(a.num, b.den), pmul(b.num, a.den), sign);
            out->den = pmul(a.den, b.den);
        }
        return true;
    }
    case OP_TIMES:
        out->num = pmul(a.num, b.num);
        out->den = pmul(a.den, b.den);
        return true;
    case OP_DIVIDE:
        if (b.num.empty()) return false;
        out->num = pmul(a.num, b.den);
        out->den = pmul(a.den, b.num);
        return true;
    default: return false;
    }
}

// Divides p by (x - a) as long as a is a root; the number of times.
int remove_root(poly &p, rat a) {
    int m = 0;
    while (p.size() > 1) {
        poly q(p.size() - 1);
        rat r = p.back();
        for (size_t i = p.size() - 1; i-- > 0;) {
            q[i] = r;
            r = p[i] + r * a;
        }
        if (r.n != 0) break;
        p = q;
        m++;
    }
    return m;
}

rat peval(const poly &p, rat a) {
    rat r;
    for (size_t i = p.size(); i-- > 0;) r = r * a + p[i];
    return r;
}

// The outcome of a method: one claim for both sides, or one for each side.
struct outcome {
    bool ok = false;
    claim right, left;  // equal when the two sides agree
    bool differ = false;
};

// The limit of the rational function f at a rational point, or at an
// infinity in direction dir.
outcome rational_limit(const ltree &f, bool infinite, int dir, ld point) {
    outcome o;
    try {
        ratfun r;
        if (!to_ratfun(f, f.root, &r) || r.den.empty()) return o;
        if (r.num.empty()) {
            o.ok = true;
            o.right = o.left = claim{};
            return o;
        }
        if (infinite) {
            long dn = (long)r.num.size() - (long)r.den.size();
            rat lead = r.num.back() / r.den.back();
            claim c;
            if (dn < 0) {
                c.value = 0;
            } else if (dn == 0) {
                c.value = (ld)lead.n / (ld)lead.d;
            } else {
                c.infinite = true;
                c.value = ((lead.n > 0) == (dir > 0 || dn % 2 == 0)) ? 1 : -1;
            }
            o.ok = true;
            o.right = o.left = c;
            return o;
        }
        long long p, q;
        if (!to_fraction(point, 1000000, 1e-15L, &p, &q)) return o;
        rat a{p, q};
        int k = remove_root(r.num, a) - remove_root(r.den, a);
        rat v = peval(r.num, a) / peval(r.den, a);
        if (k > 0) {
            o.right.value = 0;
            o.left = o.right;
        } else if (k == 0) {
            o.right.value = (ld)v.n / (ld)v.d;
            o.left = o.right;
        } else {
            // f ~ v*(x - a)^k: positive powers of a positive distance on the right
            o.right.infinite = o.left.infinite = true;
            o.right.value = v.n > 0 ? 1 : -1;
            o.left.value = (k % 2 == 0) ? o.right.value : -o.right.value;
            o.differ = o.left.value != o.right.value;
        }
        o.ok = true;
    } catch (overflow &) {
        o.ok = false;
    }
    return o;
}

// ---------------------------------------------------------------- generalized power series

// A series in t^(1/D): the terms c[k] t^((v+k)/D) for k < c.size() are known,
// the rest are not.  c[0] is not 0 unless the series is exactly zero.
struct series {
    bool zero = false;  // exactly 0 to every order
    int v = 0;
    std::vector<ld> c;
};

struct series_fail {};

struct series_ctx {
    int D = 1;  // the grading: exponents are multiples of 1/D
    int N = 16;  // terms kept
};

ld coef(const series &s, int absolute) {
    int k = absolute - s.v;
    return (k >= 0 && k < (int)s.c.size()) ? s.c[k] : 0;
}

// Drops leading zero terms; no known term left means nothing is known.
void normalize(series &s) {
    if (s.zero) return;
    size_t k = 0;
    while (k < s.c.size() && s.c[k] == 0) k++;
    if (k == s.c.size()) throw series_fail{};
    s.v += (int)k;
    s.c.erase(s.c.begin(), s.c.begin() + (long)k);
}

series constant_series(ld c, const series_ctx &cx) {
    series s;
    if (c == 0) {
        s.zero = true;
        return s;
    }
    s.c.assign(cx.N, 0);
    s.c[0] = c;
    return s;
}

series add(const series &a, const series &b, int sign, const series_ctx &cx) {
    if (b.zero) return a;
    if (a.zero) {
        series r = b;
        if (sign < 0)
            for (ld &x : r.c) x = -x;
        return r;
    }
    int lo = std::min(a.v, b.v);
    int hi = std::min(a.v + (int)a.c.size(), b.v + (int)b.c.size());
    if (hi <= lo) throw series_fail{};
    series r;
    r.v = lo;
    r.c.resize(std::min(hi - lo, cx.N));
    for (int k = 0; k < (int)r.c.size(); k++) {
        ld x = coef(a, lo + k), y = coef(b, lo + k);
        ld z = sign > 0 ? x + y : x - y;
        // cancellation to rounding level is cancellation
        if (fabsl(z) <= 1e-13L * (fabsl(x) + fabsl(y))) z = 0;
        r.c[k] = z;
    }
    normalize(r);
    return r;
}

series mul(const series &a, const series &b) {
    if (a.zero || b.zero) {
        series z;
        z.zero = true;
        return z;
    }
    series r;
    r.v = a.v + b.v;
    size_t n = std::min(a.c.size(), b.c.size());
    r.c.assign(n, 0);
    for (size_t i = 0; i < n; i++)
        for (size_t j = 0; i + j < n; j++) r.c[i + j] += a.c[i] * b.c[j];
    return r;
}

series inverse(const series &a) {
    if (a.zero) throw series_fail{};
    series r;
    r.v = -a.v;
    size_t n = a.c.size();
    r.c.assign(n, 0);
    r.c[0] = 1 / a.c[0];
    for (size_t k = 1; k < n; k++) {
        ld s = 0;
        for (size_t j = 1; j <= k; j++) s += a.c[j] * r.c[k - j];
        r.c[k] = -s / a.c[0];
    }
    return r;
}

// a^r for a constant real r that is not an integer.
series power_real(const series &a, ld r, const series_ctx &cx) {
    if (a.zero) {
        if (r > 0) return a;
        throw series_fail{};
    }
    ld vr = (ld)a.v * r;
    if (fabsl(vr - roundl(vr)) > 1e-9L) throw series_fail{};
    ld lead = real_pow<ld>(a.c[0], r);
    if (!std::isfinite(lead)) throw series_fail{};
    size_t n = a.c.size();
    std::vector<ld> g(n);
    for (size_t k = 0; k < n; k++) g[k] = a.c[k] / a.c[0];
    series f;
    f.v = (int)roundl(vr);
    f.c.assign(n, 0);
    f.c[0] = 1;
    // f = g^r with g[0] = 1: k f_k = sum_{j=1..k} ((r+1) j - k) g_j f_{k-j}
    for (size_t k = 1; k < n; k++) {
        ld s = 0;
        for (size_t j = 1; j <= k; j++) s += ((r + 1) * (ld)j - (ld)k) * g[j] * f.c[k - j];
        f.c[k] = s / (ld)k;
    }
    for (ld &x : f.c) x *= lead;
    (void)cx;
    return f;
}

// e^a; a must stay bounded (no negative exponents).
series exp_series(const series &a, const series_ctx &cx) {
    if (a.zero) return constant_series(1, cx);
    if (a.v < 0) throw series_fail{};
    int horizon = std::min(a.v + (int)a.c.size(), cx.N);
    std::vector<ld> g(horizon, 0);
    for (int k = 1; k < horizon; k++) g[k] = coef(a, k);
    ld lead = expl(coef(a, 0));
    series f;
    f.v = 0;
    f.c.assign(horizon, 0);
    f.c[0] = 1;
    for (int k = 1; k < horizon; k++) {
        ld s = 0;
        for (int j = 1; j <= k; j++) s += (ld)j * g[j] * f.c[k - j];
        f.c[k] = s / (ld)k;
    }
    for (ld &x : f.c) x *= lead;
    if (!std::isfinite(lead)) throw series_fail{};
    return f;
}

// ln a; a must tend to a positive constant.
series log_series(const series &a, const series_ctx &cx) {
    if (a.zero || a.v != 0 || !(a.c[0] > 0)) throw series_fail{};
    size_t n = a.c.size();
    std::vector<ld> g(n);
    for (size_t k = 0; k < n; k++) g[k] = a.c[k] / a.c[0];
    series f;
    f.v = 0;
    f.c.assign(n, 0);
    // k f_k = k g_k - sum_{j=1..k-1} j f_j g_{k-j}
    for (size_t k = 1; k < n; k++) {
        ld s = (ld)k * g[k];
        for (size_t j = 1; j < k; j++) s -= (ld)j * f.c[j] * g[k - j];
        f.c[k] = s / (ld)k;
    }
    f.c[0] = logl(a.c[0]);
    (void)cx;
    if (std::all_of(f.c.begin(), f.c.end(), [](ld x) { return x == 0; })) {
        f.zero = true;
        f.c.clear();
        return f;
    }
    normalize(f);
    return f;
}

// ---------------------------------------------------------------- exponential scales
//
// Near an infinite point (and near 0 for e^(1/x)) exponentials grow faster
// than any power: e^(c/t) is no series in t.  An expansion is a sum of
// terms e^(P(t)) * S(t), where the scale P holds only negative powers of t
// (none for the plain series) and S is a series.  Terms of different scales
// are kept apart; where a term must be divided by, or raised to a power
// that is not an integer, only its dominant term is kept, since the others
// are smaller than every power of t relative to it.  A scale whose terms
// cancel in full leaves nothing known (series_fail), so the dropped parts
// cannot come to decide a limit.

// sum c[k] t^((lo + k)/D), every exponent below 0; empty for no exponential.
struct scale {
    int lo = 0;
    std::vector<ld> c;
};

ld scale_coef(const scale &p, int unit) {
    int k = unit - p.lo;
    return (k >= 0 && k < (int)p.c.size()) ? p.c[k] : 0;
}

// a + sign*b, leading terms that cancel to rounding level dropped.
scale scale_add(const scale &a, const scale &b, ld sign) {
    scale r;
    if (a.c.empty() && b.c.empty()) return r;
    int lo = std::min(a.c.empty() ? 0 : a.lo, b.c.empty() ? 0 : b.lo);
    r.lo = lo;
    for (int u = lo; u < 0; u++) {
        ld x = scale_coef(a, u), y = sign * scale_coef(b, u);
        ld z = x + y;
        if (fabsl(z) <= 1e-12L * (fabsl(x) + fabsl(y))) z = 0;
        r.c.push_back(z);
    }
    size_t k = 0;
    while (k < r.c.size() && r.c[k] == 0) k++;
    r.lo += (int)k;
    r.c.erase(r.c.begin(), r.c.begin() + (long)k);
    return r;
}

// +1 when e^a outgrows e^b as t goes to 0 from above, -1 when it is the
// smaller, 0 for the same scale.
int dominance(const scale &a, const scale &b) {
    scale d = scale_add(a, b, -1);
    if (d.c.empty()) return 0;
    return d.c[0] > 0 ? 1 : -1;
}

struct eterm {
    scale p;
    series s;
};

struct expansion {
    std::vector<eterm> t;  // distinct scales; none for exactly 0
};

// More scales than this in one expansion (powers of sums of exponentials
// multiply them) and the method gives up rather than grow without bound.
constexpr size_t MAX_SCALES = 12;

expansion plain(const series &s) {
    expansion e;
    if (!s.zero) e.t.push_back({scale{}, s});
    return e;
}

void merge_term(expansion &e, const eterm &x, int sign, const series_ctx &cx) {
    for (size_t i = 0; i < e.t.size(); i++) {
        if (dominance(e.t[i].p, x.p) != 0) continue;
        series sum = add(e.t[i].s, x.s, sign, cx);
        if (sum.zero)
            e.t.erase(e.t.begin() + (long)i);
        else
            e.t[i].s = sum;
        return;
    }
    if (e.t.size() >= MAX_SCALES) throw series_fail{};
    eterm y = x;
    if (sign < 0)
        for (ld &c : y.s.c) c = -c;
    e.t.push_back(y);
}

expansion e_add(const expansion &a, const expansion &b, int sign, const series_ctx &cx) {
    expansion r = a;
    for (const eterm &x : b.t) merge_term(r, x, sign, cx);
    return r;
}

expansion e_mul(const expansion &a, const expansion &b, const series_ctx &cx) {
    expansion r;
    for (const eterm &x : a.t)
        for (const eterm &y : b.t) merge_term(r, {scale_add(x.p, y.p, 1), mul(x.s, y.s)}, 1, cx);
    return r;
}

// The index of the term that outgrows the others.
size_t dominant(const expansion &a) {
    if (a.t.empty()) throw series_fail{};
    size_t d = 0;
    for (size_t i = 1; i < a.t.size(); i++)
        if (dominance(a.t[i].p, a.t[d].p) > 0) d = i;
    return d;
}

scale scale_times(const scale &p, ld r) {
    scale q = p;
    for (ld &c : q.c) c *= r;
    return q;
}

expansion e_inverse(const expansion &a) {
    const eterm &d = a.t[dominant(a)];
    expansion r;
    r.t.push_back({scale_times(d.p, -1), inverse(d.s)});
    return r;
}

expansion e_power(const expansion &a, ld r, const series_ctx &cx) {
    if (r == floorl(r) && fabsl(r) <= 1000) {
        long long k = (long long)r;
        if (k < 0) return e_inverse(e_power(a, -r, cx));
        if (a.t.empty()) return k == 0 ? plain(constant_series(1, cx)) : a;
        expansion res = plain(constant_series(1, cx)), base = a;
        while (k > 0) {
            if (k & 1) res = e_mul(res, base, cx);
            k >>= 1;
            if (k) base = e_mul(base, base, cx);
        }
        return res;
    }
    if (a.t.empty()) {
        if (r > 0) return a;
        throw series_fail{};
    }
    const eterm &d = a.t[dominant(a)];
    expansion res;
    res.t.push_back({scale_times(d.p, r), power_real(d.s, r, cx)});
    return res;
}

// e^a for a plain series a: its negative powers become the scale.
expansion e_exp(const expansion &a, const series_ctx &cx) {
    if (a.t.empty()) return plain(constant_series(1, cx));
    if (a.t.size() != 1 || !a.t[0].p.c.empty()) throw series_fail{};
    const series &s = a.t[0].s;
    scale p;
    series rest;
    if (s.v < 0) {
        p.lo = s.v;
        for (int u = s.v; u < 0; u++) p.c.push_back(coef(s, u));
        if (s.v + (int)s.c.size() <= 0) throw series_fail{};  // nothing known from t^0 on
        rest.v = 0;
        rest.c.assign(s.c.begin() + (-s.v), s.c.end());
        size_t k = 0;
        while (k < rest.c.size() && rest.c[k] == 0) k++;
        if (k == rest.c.size()) {
            rest = series{};
            rest.zero = true;
        } else {
            rest.v = (int)k;
            rest.c.erase(rest.c.begin(), rest.c.begin() + (long)k);
        }
    } else {
        rest = s;
    }
    expansion r;
    r.t.push_back({p, exp_series(rest, cx)});
    return r;
}

// ln a, as a plain series.
expansion e_log(const expansion &a, const series_ctx &cx) {
    const eterm &d = a.t[dominant(a)];
    series l = log_series(d.s, cx);
    if (d.p.c.empty()) return plain(l);
    series p;
    p.v = d.p.lo;
    p.c.assign((size_t)cx.N, 0);
    for (size_t k = 0; k < d.p.c.size() && k < p.c.size(); k++) p.c[k] = d.p.c[k];
    return plain(add(p, l, 1, cx));
}

ld constant_value(const ltree &t, int i) {
    ld r = eval(t, i, 0, {});
    if (!std::isfinite(r)) throw series_fail{};
    return r;
}

// The expansion of a subtree with the variable replaced by x_series.
expansion to_expansion(const ltree &t, int i, const series &x_series, const series_ctx &cx) {
    const lnode &nd = t.n[i];
    switch (nd.kind) {
    case lnode::CONST: return plain(constant_series(nd.c, cx));
    case lnode::VAR: return plain(x_series);
    case lnode::PARAM: throw series_fail{};
    default: break;
    }
    if (nd.op == OP_POWER) {
        if (!has_var(t, nd.b)) return e_power(to_expansion(t, nd.a, x_series, cx), constant_value(t, nd.b), cx);
        expansion b = to_expansion(t, nd.b, x_series, cx);
        if (!has_var(t, nd.a)) {
            ld base = constant_value(t, nd.a);
            if (!(base > 0)) throw series_fail{};
            return e_exp(e_mul(b, plain(constant_series(logl(base), cx)), cx), cx);
        }
        expansion a = to_expansion(t, nd.a, x_series, cx);
        return e_exp(e_mul(b, e_log(a, cx), cx), cx);
    }
    expansion a = to_expansion(t, nd.a, x_series, cx);
    expansion b = to_expansion(t, nd.b, x_series, cx);
    switch (nd.op) {
    case OP_PLUS: return e_add(a, b, 1, cx);
    case OP_MINUS: return e_add(a, b, -1, cx);
    case OP_TIMES: return e_mul(a, b, cx);
    case OP_DIVIDE:
        if (b.t.empty()) throw series_fail{};
        return e_mul(a, e_inverse(b), cx);
    default: throw series_fail{};
    }
}

// The grading: the least common multiple of the denominators of the
// constant exponents (0 when one is not a fraction with a small denominator).
int series_grading(const ltree &t) {
    long long D = 1;
    for (const lnode &nd : t.n) {
        if (nd.kind != lnode::OP || nd.op != OP_POWER || has_var(t, nd.b)) continue;
        ld r = eval(t, nd.b, 0, {});
        long long p, q;
        if (!to_fraction(r, 12, 1e-12L, &p, &q)) return 0;
        D = std::lcm(D, q);
        if (D > 12) return 0;
    }
    return (int)D;
}

// The limit of the series as t goes to 0 from above.
bool series_claim(const series &s, claim *c) {
    if (s.zero || s.v > 0) {
        *c = claim{};
        return true;
    }
    if (s.c.empty() || !std::isfinite(s.c[0])) return false;
    if (s.v < 0) {
        c->infinite = true;
        c->value = s.c[0] > 0 ? 1 : -1;
        return true;
    }
    c->infinite = false;
    c->value = s.c[0];
    long long p, q;
    if (to_fraction(c->value, 10000, 1e-13L, &p, &q)) c->value = (ld)p / (ld)q;
    return true;
}

// The limit of the expansion as t goes to 0 from above: its dominant term
// decides.
bool expansion_claim(const expansion &e, claim *c) {
    if (e.t.empty()) {
        *c = claim{};
        return true;
    }
    const eterm &d = e.t[dominant(e)];
    if (d.p.c.empty()) return series_claim(d.s, c);
    if (d.s.zero || d.s.c.empty() || !std::isfinite(d.s.c[0])) return false;
    if (d.p.c[0] < 0) {
        *c = claim{};
        return true;
    }
    c->infinite = true;
    c->value = d.s.c[0] > 0 ? 1 : -1;
    return true;
}

// The limit from the series in t of f with x = a + s*t (s = +1, -1), or
// x = dir/t for an infinite point.
bool series_side(const ltree &f, bool infinite, ld a, int s, claim *c) {
    if (f.has_param || f.n.size() > 3000) return false;
    series_ctx cx;
    cx.D = series_grading(f);
    if (cx.D == 0) return false;
    cx.N = std::min(8 * cx.D + 8, 64);
    try {
        series x;
        x.c.assign(cx.N, 0);
        if (infinite) {
            x.v = -cx.D;
            x.c[0] = s;
        } else if (a == 0) {
            x.v = cx.D;
            x.c[0] = s;
        } else {
            x.c[0] = a;
            if (cx.D < cx.N) x.c[cx.D] = s;
        }
        return expansion_claim(to_expansion(f, f.root, x, cx), c);
    } catch (series_fail &) {
        return false;
    }
}

outcome series_limit(const ltree &f, bool infinite, int dir, ld a) {
    outcome o;
    if (infinite) {
        o.ok = series_side(f, true, 0, dir, &o.right);
        o.left = o.right;
        return o;
    }
    bool r = series_side(f, false, a, 1, &o.right);
    bool l = series_side(f, false, a, -1, &o.left);
    if (r && !l) o.left = o.right;  // the left side may be undefined; the check decides
    if (l && !r) o.right = o.left;
    o.ok = r || l;
    auto same = [](const claim &x, const claim &y) {
        if (x.infinite != y.infinite) return false;
        return x.value == y.value || fabsl(x.value - y.value) <= 1e-12L * std::max((ld)1, fabsl(x.value));
    };
    o.differ = o.ok && !same(o.left, o.right);
    return o;
}

// ---------------------------------------------------------------- results

void claim_tokens(const claim &c, std::vector<token> *out) {
    double d = c.infinite ? (c.value > 0 ? INFINITY : -INFINITY) : (double)c.value;
    if (d == 0) d = 0;  // no negative zero
    out->assign(1, make_constant(d, 1));
}

// Accepts an outcome when the check confirms it; LIMIT_NONE otherwise.
limit_status accept(const outcome &o, const ltree &f, const point_info &pi, const param_table &pt,
                    std::vector<token> *result) {
    if (!o.ok) return LIMIT_NONE;
    if (o.differ) {
        if (check_claim(f, pi, nullptr, o.right, 1, pt) && check_claim(f, pi, nullptr, o.left, -1, pt))
            return LIMIT_DIFFER;
        return LIMIT_NONE;
    }
    if (!check_claim(f, pi, nullptr, o.right, 0, pt)) return LIMIT_NONE;
    claim_tokens(o.right, result);
    return LIMIT_FOUND;
}

// w[0, *n) with e[0, m) put in for v, simplified.
void put_in(std::vector<token> &w, int *n, const token *e, int m, long v) {
    subst_var_with_exp(w.data(), n, e, m, v);
    simpa_side(w.data(), n, 0, 0);
}

// The simplified expression with the point put in for v, in *out when it
// is free of v and finite.  For an infinite point in direction dir, dir/v
// goes in for v first and then 0: the limit at 0 from above, by
// substitution into the simplified form.
bool substituted(const token *f, int nf, long v, const token *point, int np, bool infinite, int dir,
                 std::vector<token> *out) {
    const flag_guard<int> quiet(debug_level, -1);  // the simplifier's reports belong to the commands
    std::vector<token> w(f, f + nf);
    w.resize((size_t)n_tokens);
    int n = nf;
    simpa_side(w.data(), &n, 0, 0);
    if (infinite) {
        token inv[3] = {make_constant(dir, 1), make_operator(OP_DIVIDE, 1), make_variable(v, 1)};
        token zero = make_constant(0.0, 1);
        put_in(w, &n, inv, 3, v);
        put_in(w, &n, &zero, 1, v);
    } else {
        put_in(w, &n, point, np, v);
    }
    if (found_var(w.data(), n, v) || !calc_all_finite(w.data(), n)) return false;
    out->assign(w.begin(), w.begin() + n);
    return true;
}

// The position of the one operator at the lowest level of f, or -1 when
// there are several (or none).
int top_operator(const token *f, int nf) {
    if (nf < 3) return -1;
    int low = f[1].level, at = -1, count = 0;
    for (int i = 1; i < nf; i += 2) low = std::min(low, (int)f[i].level);
    for (int i = 1; i < nf; i += 2)
        if (f[i].level == low) at = i, count++;
    return count == 1 ? at : -1;
}

// p[from, to) as an expression of its own, in a work-area-sized array.
std::vector<token> operand(const token *p, int from, int to, int *n) {
    std::vector<token> w(p + from, p + to);
    int low = w[0].level;
    for (const token &t : w) low = std::min(low, (int)t.level);
    for (token &t : w) t.level -= low - 1;
    *n = (int)w.size();
    w.resize((size_t)n_tokens);
    organize(w.data(), n);
    return w;
}

// For f = g^h, the candidate e#^L with L the limit by substitution of
// h*(g - 1): the limit of a 1^inf form, where h*ln(g) and h*(g - 1) have
// the same limit.  False when f is not a power or L does not come out.
bool one_to_infinity(const token *f, int nf, long v, const token *point, int np, bool infinite, int dir,
                     std::vector<token> *out) {
    int at = top_operator(f, nf);
    if (at < 0 || f[at].value.op != OP_POWER) return false;
    int low = f[at].level;
    if (nf + 4 > n_tokens) return false;
    // (h)*((g) - 1), with g and h moved so that their own operands sit at level 2
    std::vector<token> e;
    for (int i = at + 1; i < nf; i++) e.push_back(f[i]), e.back().level += 2 - low;
    e.push_back(make_operator(OP_TIMES, 1));
    for (int i = 0; i < at; i++) e.push_back(f[i]), e.back().level += 3 - low;
    e.push_back(make_operator(OP_MINUS, 2));
    e.push_back(make_constant(1.0, 2));
    int ne = (int)e.size();
    e.resize((size_t)n_tokens);
    organize(e.data(), &ne);
    std::vector<token> L;
    if (!substituted(e.data(), ne, v, point, np, infinite, dir, &L)) return false;
    if ((int)L.size() + 2 > n_tokens) return false;
    const flag_guard<int> quiet(debug_level, -1);  // the simplifier's reports belong to the commands
    std::vector<token> c = {make_variable(VC_E, 1), make_operator(OP_POWER, 1)};
    for (token t : L) c.push_back(t), c.back().level += 1;
    int nc = (int)c.size();
    c.resize((size_t)n_tokens);
    simpa_side(c.data(), &nc, 0, 0);
    if (!calc_all_finite(c.data(), nc)) return false;
    out->assign(c.begin(), c.begin() + nc);
    return true;
}

// For f = N/D at a finite point, l'Hopital's rule: N'/D' with the
// program's derivative, simplified, then the point put in; up to three
// rounds while the point does not go in.  The candidate in *out.
bool lhopital(const token *f, int nf, long v, const token *point, int np, std::vector<token> *out) {
    int at = top_operator(f, nf);
    if (at < 0 || f[at].value.op != OP_DIVIDE) return false;
    const flag_guard<int> quiet(debug_level, -1);  // the simplifier's reports belong to the commands
    int nn, nd;
    std::vector<token> num = operand(f, 0, at, &nn), den = operand(f, at + 1, nf, &nd);
    for (int round = 0; round < 3; round++) {
        if (!differentiate(num.data(), &nn, v) || !differentiate(den.data(), &nd, v)) return false;
        simpa_side(num.data(), &nn, 0, 1);
        simpa_side(den.data(), &nd, 0, 1);
        if (nn + nd + 1 > n_tokens) return false;
        std::vector<token> ratio;
        for (int i = 0; i < nn; i++) ratio.push_back(num[i]), ratio.back().level += 1;
        ratio.push_back(make_operator(OP_DIVIDE, 1));
        for (int i = 0; i < nd; i++) ratio.push_back(den[i]), ratio.back().level += 1;
        int nr = (int)ratio.size();
        ratio.resize((size_t)n_tokens);
        organize(ratio.data(), &nr);
        if (substituted(ratio.data(), nr, v, point, np, false, 0, out)) return true;
    }
    return false;
}

// The trees of f and of the point, and what the check needs of the point.
struct limit_setup {
    param_table pt;
    ltree ft, ptree;
    point_info pi;
    ld a = 0;               // the finite point's value when it holds no parameter
    bool numeric_point = false;  // infinite, or finite without parameters
};

bool set_up(const token *f, int nf, long v, const token *point, int np, limit_setup &ls) {
    if (!build_tree(f, nf, v, ls.pt, ls.ft)) return false;
    ls.pi.infinite = np == 1 && point[0].kind == K_CONSTANT && std::isinf(point[0].value.constant);
    if (ls.pi.infinite) {
        ls.pi.dir = point[0].value.constant > 0 ? 1 : -1;
    } else {
        if (found_var(point, np, v) || !build_tree(point, np, 0, ls.pt, ls.ptree)) return false;
        ls.pi.expr = &ls.ptree;
        if (!ls.ptree.has_param) {
            ls.a = eval(ls.ptree, ls.ptree.root, 0, {});
            if (!std::isfinite(ls.a)) return false;
        }
    }
    ls.numeric_point = ls.pi.infinite || !ls.ptree.has_param;
    return true;
}

}  // namespace

limit_status limit_of(const token *f, int nf, long v, const token *point, int np, std::vector<token> *result) {
    limit_setup ls;
    if (!set_up(f, nf, v, point, np, ls)) return LIMIT_NONE;
    const ltree &ft = ls.ft;
    if (ls.numeric_point && !ft.has_param) {
        limit_status st = accept(rational_limit(ft, ls.pi.infinite, ls.pi.dir, ls.a), ft, ls.pi, ls.pt, result);
        if (st != LIMIT_NONE) return st;
    }
    std::vector<token> cand;
    bool inf = ls.pi.infinite;
    // The simplified forms, derivatives and products the symbolic methods
    // build may outgrow the work area where the limit does not need them:
    // that ends the method, not the command.
    auto within_room = [](auto method) {
        try {
            return method();
        } catch (const abort_error &e) {
            if (e.code != ABORT_TOO_BIG) throw;
            return false;
        }
    };
    if (ft.has_imaginary || ls.ptree.has_imaginary) {
        // no real values to check with: only a polynomial, continuous everywhere, at a finite point
        if (!inf && is_polynomial(ft, ft.root) && substituted(f, nf, v, point, np, false, 0, &cand)) {
            *result = cand;
            return LIMIT_FOUND;
        }
        return LIMIT_NONE;
    }
    auto confirmed = [&](const std::vector<token> &c) {
        ltree ct;
        return build_tree(c.data(), (int)c.size(), 0, ls.pt, ct) && check_claim(ft, ls.pi, &ct, claim{}, 0, ls.pt);
    };
    if (within_room([&] { return substituted(f, nf, v, point, np, inf, ls.pi.dir, &cand); }) && confirmed(cand)) {
        *result = cand;
        return LIMIT_FOUND;
    }
    if (ls.numeric_point && !ft.has_param) {
        limit_status st = accept(series_limit(ft, ls.pi.infinite, ls.pi.dir, ls.a), ft, ls.pi, ls.pt, result);
        if (st != LIMIT_NONE) return st;
    }
    if (!inf && within_room([&] { return lhopital(f, nf, v, point, np, &cand); }) && confirmed(cand)) {
        *result = cand;
        return LIMIT_FOUND;
    }
    if (within_room([&] { return one_to_infinity(f, nf, v, point, np, inf, ls.pi.dir, &cand); }) &&
        confirmed(cand)) {
        *result = cand;
        return LIMIT_FOUND;
    }
    return LIMIT_NONE;
}

bool limit_confirms(const token *f, int nf, long v, const token *point, int np, const token *value, int nvalue) {
    limit_setup ls;
    if (!set_up(f, nf, v, point, np, ls) || found_var(value, nvalue, v)) return false;
    if (nvalue == 1 && value[0].kind == K_CONSTANT && std::isinf(value[0].value.constant)) {
        claim c;
        c.infinite = true;
        c.value = value[0].value.constant > 0 ? 1 : -1;
        return check_claim(ls.ft, ls.pi, nullptr, c, 0, ls.pt);
    }
    ltree ct;
    return build_tree(value, nvalue, 0, ls.pt, ct) && check_claim(ls.ft, ls.pi, &ct, claim{}, 0, ls.pt);
}
