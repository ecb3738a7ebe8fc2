// Integration and the Laplace transform of exponential-polynomial terms
// C * v^n * G(v), G a product of constant bases raised to exponents linear
// in v, so that G(v) = G(0) * e#^(r*v) with the rate r:
//
//   integral    C * G(v) * sum_{k=0..n} (-1)^k n!/(n-k)! v^(n-k) / r^(k+1)
//               (repeated integration by parts; n a whole number), or
//               C * G * v^(n+1)/(n+1) when r is 0
//   Laplace     C * G(0) * Gamma(n+1) / (s - r)^(n+1)   (n > -1)
//
// and the limit of such a sum as v goes to plus or minus infinity.
#include <cmath>
#include <cstring>

#include "core/flag_guard.h"
#include "engine/calculus/calculus.h"
#include "engine/calculus/exp_rules.h"
#include "engine/calculus/exp_terms.h"
#include "engine/expand/unfactor.h"
#include "engine/poly/poly.h"
#include "engine/simplify/drivers.h"

namespace {

// Replaces the term p[t0, t1) by e, raised by one level when the term is one
// of several in a top-level sum (the whole expression otherwise).
void splice_term(token *p, int *np, int t0, int t1, const tvec &e) {
    bool whole = t0 == 0 && t1 == *np;
    int m = (int)e.size();
    if (*np - (t1 - t0) + m > n_tokens) error_huge();
    memmove(p + t0 + m, p + t1, sizeof(token) * (size_t)(*np - t1));
    for (int k = 0; k < m; k++) {
        p[t0 + k] = e[(size_t)k];
        if (!whole) p[t0 + k].level++;
    }
    *np += m - (t1 - t0);
}

double factorial(int n) {
    double f = 1.0;
    for (int k = 2; k <= n; k++) f *= k;
    return f;
}

// v^d, or 1 for d = 0.
tvec var_power(long v, double d) {
    if (d == 0.0) return tv_const(1.0);
    if (d == 1.0) return tv_var(v);
    return tv_join(tv_var(v), OP_POWER, tv_const(d));
}

}  // namespace

tvec gamma_tokens(double x) {
    int w = whole_number(x - 1.0);
    if (w >= 0) return tv_const(factorial(w));
    int m = whole_number(x - 0.5);
    if (m >= 0 && m <= 80) {
        // Gamma(m + 1/2) = (2m)! / (4^m m!) * pi^(1/2)
        double r = 1.0;
        for (int k = 1; k <= m; k++) r *= (2.0 * k - 1.0) / 2.0;
        tvec root = tv_join(tv_var(VC_PI), OP_POWER, tv_const(0.5));
        return r == 1.0 ? root : tv_join(tv_const(r), OP_TIMES, root);
    }
    return tv_const(std::tgamma(x));
}

// A term such as x*(e#^x + 1), which collecting by powers of v made, is
// multiplied out and transformed (integrate or laplace) as the sum it then
// is.
static int transform_expanded(token *p, int *np, int t0, int t1, long v, int (*transform)(token *, int *, long)) {
    static int depth = 0;
    if (depth > 0) return 0;
    tvec e = tv_range(p, t0, t1);
    int n = (int)e.size();
    e.resize((size_t)n_tokens);
    organize(e.data(), &n);
    {
        const flag_guard<int> full(partial_flag, 0);
        uf_simp(e.data(), &n);
    }
    if (level1_plus(e.data(), n) == 0) return 0;
    int ok;
    {
        const flag_guard<int> nested(depth, depth + 1);
        ok = transform(e.data(), &n, v);
    }
    if (!ok) return 0;
    e.resize((size_t)n);
    splice_term(p, np, t0, t1, e);
    return 1;
}

int ep_integrate_term(token *p, int *np, int t0, int t1, long v) {
    ep_term t;
    if (!ep_read_term(p, t0, t1, v, &t)) return transform_expanded(p, np, t0, t1, v, integrate);
    tvec f;
    bool no_rate = t.exps.empty() || (t.rate_known && t.rate_value.re == 0.0 && t.rate_value.im == 0.0);
    if (no_rate) {
        if (t.power == -1.0) return 0;  // 1/v
        f = tv_join(var_power(v, t.power + 1.0), OP_DIVIDE, tv_const(t.power + 1.0));
        if (!t.exps.empty()) f = tv_join(t.exps, OP_TIMES, f);
    } else {
        int n = whole_number(t.power);
        if (n < 0) return 0;  // v^n e#^(r v) for n not whole has no closed form here
        tvec sum;
        double c = 1.0;  // n!/(n-k)!
        for (int k = 0; k <= n; k++) {
            if (k > 0) c *= n - k + 1;
            tvec term;
            if (t.rate_known) {
                complex_value d{1.0, 0.0};
                for (int j = 0; j <= k; j++) d = complex_mult(d, t.rate_value);
                complex_value q = complex_div({(k % 2 ? -c : c), 0.0}, d);
                complex_fixup(&q);
                term = tv_join(tv_complex(q), OP_TIMES, var_power(v, n - k));
            } else {
                term = tv_join(tv_join(tv_const(k % 2 ? -c : c), OP_TIMES, var_power(v, n - k)), OP_DIVIDE,
                               tv_join(t.rate, OP_POWER, tv_const(k + 1.0)));
            }
            sum = sum.empty() ? term : tv_join(sum, OP_PLUS, term);
            if ((long)sum.size() > n_tokens) error_huge();
        }
        f = tv_join(t.exps, OP_TIMES, sum);
    }
    f = tv_join(t.coef, OP_TIMES, f);
    splice_term(p, np, t0, t1, f);
    return 1;
}

int ep_laplace_term(token *p, int *np, int t0, int t1, long v) {
    ep_term t;
    if (!ep_read_term(p, t0, t1, v, &t)) return transform_expanded(p, np, t0, t1, v, laplace);
    if (t.power <= -1.0) return 0;
    tvec shift = tv_var(v);
    tvec f = gamma_tokens(t.power + 1.0);
    if (!t.exps.empty()) {
        tvec g0 = t.exps;
        tv_subst(g0, v, tv_const(0.0));
        f = tv_join(g0, OP_TIMES, f);
        shift = tv_join(shift, OP_MINUS, t.rate);
    }
    f = tv_join(tv_join(t.coef, OP_TIMES, f), OP_DIVIDE, tv_join(shift, OP_POWER, tv_const(t.power + 1.0)));
    splice_term(p, np, t0, t1, f);
    return 1;
}

int ep_limit_at_infinity(const token *p, int n, long v, int direction, tvec *out) {
    tvec e(p, p + n);
    e.resize((size_t)n_tokens);
    int m = n;
    {
        const flag_guard<int> full(partial_flag, 0);
        uf_simp(e.data(), &m);
    }
    std::vector<ep_signed_term> terms;
    if (!ep_read_sum(e.data(), m, v, &terms)) return EP_LIMIT_UNKNOWN;
    tvec sum = tv_const(0.0);
    for (const ep_signed_term &st : terms) {
        const ep_term &t = st.term;
        bool decays = false;
        if (!t.exps.empty()) {
            if (!t.rate_known) return EP_LIMIT_UNKNOWN;
            double growth = t.rate_value.re * direction;
            if (growth > 0.0 || (growth == 0.0 && t.rate_value.im != 0.0)) return EP_LIMIT_NONE;
            decays = growth < 0.0;
        }
        if (!decays) {
            if (t.power > 0.0) return EP_LIMIT_NONE;
            decays = t.power < 0.0;
        }
        if (decays) continue;
        tvec kept = t.exps.empty() ? t.coef : tv_join(t.coef, OP_TIMES, t.exps);
        sum = tv_join(sum, st.sign < 0 ? OP_MINUS : OP_PLUS, kept);
    }
    tv_simp(sum);
    *out = sum;
    return EP_LIMIT_FOUND;
}
