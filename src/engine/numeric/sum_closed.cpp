// Closed forms of sums and products with a bound that is not a number (see
// sum_closed.h).  Every closed form is an antidifference U with
// U(k) - U(k-1) = term(k), so that the sum from low to high is
// U(high) - U(low - 1); a product is the exponential counterpart.
#include "engine/numeric/sum_closed.h"

#include <cmath>
#include <cstdio>

#include "core/flag_guard.h"
#include "core/message.h"
#include "engine/calculus/rational_series.h"
#include "engine/expand/unfactor.h"
#include "engine/simplify/drivers.h"

namespace {

// Highest power of the variable summed in closed form: the coefficients of
// the sums of k^p are found in floating point, and past this power their
// rounding shows in the value.
constexpr int MAX_SUM_POWER = 20;

using cplx = std::complex<double>;
using cpoly = std::vector<cplx>;  // coefficients from the constant term up

double binomial(int n, int k) {
    double b = 1.0;
    for (int i = 1; i <= k; i++) b = b * (n - k + i) / i;
    return b;
}

// Q with q*Q(k) - Q(k-1) = P(k) for q != 1 (Q has P's degree), or, for
// q = 1, F with F(k) - F(k-1) = P(k) and F(0) = 0 (one degree more).
cpoly antidifference(cplx q, const cpoly &p) {
    int d = (int)p.size() - 1;
    bool plain = std::abs(q - 1.0) < 1e-14;  // guarded by transcript mode_edges (geometric ratios)
    cpoly f((size_t)(plain ? d + 2 : d + 1), 0.0);
    int top = (int)f.size() - 1;
    // coefficient of k^j in q*F(k) - F(k-1):
    //   (q - 1) f_j + sum_{i>j} f_i C(i,j) (-1)^(i-j+1)
    for (int j = plain ? d : d; j >= 0; j--) {
        cplx rest = 0.0;
        for (int i = j + (plain ? 2 : 1); i <= top; i++)
            rest += f[(size_t)i] * binomial(i, j) * (((i - j) % 2) ? 1.0 : -1.0);
        cplx pj = j <= d ? p[(size_t)j] : 0.0;
        if (plain) {
            f[(size_t)j + 1] = (pj - rest) / (double)(j + 1);  // the i = j+1 term is (j+1) f_{j+1}
        } else {
            f[(size_t)j] = (pj - rest) / (q - 1.0);
        }
    }
    return f;
}

tvec complex_tokens(cplx c) {
    complex_value z{c.real(), c.imag()};
    complex_fixup(&z);
    return tv_complex(z);
}

// sum of c_j * v^j, or 0.
tvec poly_tokens(const cpoly &c, long v) {
    tvec s;
    for (size_t j = 0; j < c.size(); j++) {
        if (c[j] == 0.0) continue;
        tvec t = complex_tokens(c[j]);
        if (j == 1) t = tv_join(t, OP_TIMES, tv_var(v));
        if (j > 1) t = tv_join(t, OP_TIMES, tv_join(tv_var(v), OP_POWER, tv_const((double)j)));
        s = s.empty() ? t : tv_join(s, OP_PLUS, t);
        if ((long)s.size() > n_tokens) error_huge();
    }
    return s.empty() ? tv_const(0.0) : s;
}

// src multiplied out, in level normal form.
tvec expanded(const token *src, int n) {
    tvec e(src, src + n);
    e.resize((size_t)n_tokens);
    organize(e.data(), &n);
    {
        const flag_guard<int> full(partial_flag, 0);
        uf_simp(e.data(), &n);
    }
    e.resize((size_t)n);
    return e;
}

tvec shifted(const tvec &e, long v, double by) {
    tvec r = e;
    tv_subst(r, v, tv_join(tv_var(v), OP_PLUS, tv_const(by)));
    return r;
}

// Antidifference of a sum of C * v^p * G(v) terms (p whole, G of numeric
// rate): false when a term is of another kind.
bool ep_antidifference(const token *src, int n, long v, tvec *u) {
    tvec e = expanded(src, n);
    std::vector<ep_signed_term> terms;
    if (!ep_read_sum(e.data(), (int)e.size(), v, &terms)) return false;
    tvec sum;
    for (const ep_signed_term &st : terms) {
        const ep_term &t = st.term;
        int p = whole_number(t.power);
        if (p < 0 || p > MAX_SUM_POWER) return false;
        cpoly mono((size_t)p + 1, 0.0);
        mono[(size_t)p] = 1.0;
        tvec part;
        bool exponential = !t.exps.empty() && !(t.rate_known && t.rate_value.re == 0.0 && t.rate_value.im == 0.0);
        if (!exponential) {
            part = poly_tokens(antidifference(1.0, mono), v);
            if (!t.exps.empty()) part = tv_join(t.exps, OP_TIMES, part);
        } else {
            if (!t.rate_known) return false;
            complex_value q = complex_exp(t.rate_value);
            cplx qc(q.re, q.im);
            if (std::abs(qc - 1.0) < 1e-14) return false;  // a rate of 2*pi*i#: not worth a rule
            part = tv_join(shifted(t.exps, v, 1.0), OP_TIMES, poly_tokens(antidifference(qc, mono), v));
        }
        part = tv_join(t.coef, OP_TIMES, part);
        sum = sum.empty() ? (st.sign < 0 ? tv_join(tv_const(-1.0), OP_TIMES, part) : part)
                          : tv_join(sum, st.sign < 0 ? OP_MINUS : OP_PLUS, part);
        if ((long)sum.size() > n_tokens) error_huge();
    }
    *u = sum;
    return true;
}

cplx eval_poly(const std::vector<double> &c, cplx x) {
    cplx s = 0.0;
    for (size_t i = c.size(); i-- > 0;) s = s * x + c[i];
    return s;
}

// Antidifference of a rational term N/D whose partial fractions over the
// roots of D telescope: the roots fall into classes that differ by whole
// numbers, and the residues of each class add up to 0.
bool telescoping_antidifference(const token *src, int n, long v, tvec *u) {
    rational_fn f;
    if (!rational_read(src, n, v, &f) || f.den.size() < 2 || f.den.size() > 21) return false;
    // polynomial part by division: N = Q*D + R
    std::vector<double> num = f.num, den = f.den, quo;
    int dd = (int)den.size() - 1;
    if ((int)num.size() - 1 >= dd) {
        quo.assign(num.size() - (size_t)dd, 0.0);
        for (int k = (int)num.size() - 1; k >= dd; k--) {
            double c = num[(size_t)k] / den[(size_t)dd];
            quo[(size_t)(k - dd)] = c;
            for (int j = 0; j <= dd; j++) num[(size_t)(k - dd + j)] -= c * den[(size_t)j];
        }
        num.resize((size_t)dd);
    }
    std::vector<rpoly_root> roots;
    if (!rpoly_roots(den, &roots) || (int)roots.size() != dd) return false;  // a repeated root
    std::vector<double> dprime((size_t)dd, 0.0);
    for (int j = 1; j <= dd; j++) dprime[(size_t)j - 1] = j * den[(size_t)j];
    std::vector<double> rho((size_t)dd), res((size_t)dd);
    double rmax = 0.0;
    for (int j = 0; j < dd; j++) {
        cplx r = roots[(size_t)j].z;
        if (r.imag() != 0.0) return false;
        cplx dp = eval_poly(dprime, r);
        rho[(size_t)j] = -r.real();
        res[(size_t)j] = (eval_poly(num, r) / dp).real();
        rmax = std::max(rmax, std::fabs(res[(size_t)j]));
    }
    std::vector<int> done((size_t)dd, 0);
    tvec sum;
    for (int j = 0; j < dd; j++) {
        if (done[(size_t)j]) continue;
        // the class of root j, based at its smallest member
        std::vector<int> cls;
        for (int i = 0; i < dd; i++) {
            double diff = rho[(size_t)i] - rho[(size_t)j];
            if (!done[(size_t)i] && std::fabs(diff - std::round(diff)) < 1e-9) cls.push_back(i);
        }
        double base = rho[(size_t)j], total = 0.0;
        for (int i : cls) {
            done[(size_t)i] = 1;
            base = std::min(base, rho[(size_t)i]);
            total += res[(size_t)i];
        }
        if (std::fabs(total) > 1e-9 * std::max(1.0, rmax)) return false;
        // U(N) = sum_i A_i sum_{m=1..shift_i} 1/(N + base + m)
        for (int i : cls) {
            int shift = (int)std::round(rho[(size_t)i] - base);
            if (shift > 50) return false;
            for (int m = 1; m <= shift; m++) {
                tvec t = tv_join(tv_const(res[(size_t)i]), OP_DIVIDE,
                                 tv_join(tv_var(v), OP_PLUS, tv_const(base + m)));
                sum = sum.empty() ? t : tv_join(sum, OP_PLUS, t);
            }
        }
    }
    if (!quo.empty()) {
        cpoly q(quo.begin(), quo.end());
        tvec pq = poly_tokens(antidifference(1.0, q), v);
        sum = sum.empty() ? pq : tv_join(sum, OP_PLUS, pq);
    }
    *u = sum.empty() ? tv_const(0.0) : sum;
    return true;
}

// U(high) - U(low - 1)
tvec between(const tvec &u, long v, const tvec &low, const tvec &high) {
    tvec top = u, bottom = u;
    tv_subst(top, v, high);
    tv_subst(bottom, v, tv_join(low, OP_MINUS, tv_const(1.0)));
    return tv_join(top, OP_MINUS, bottom);
}

// The product of src for v from low to high, for a term C * v^p * G(v)
// (p whole, G(v) = G(0) * q^v): C^m * (high!/(low-1)!)^p * G(0)^m * q^S with
// m = high - low + 1 and S the sum of v.
bool closed_product(const token *src, int n, long v, const tvec &low, const tvec &high, tvec *out) {
    ep_term t;
    tvec e(src, src + n);
    if (!ep_read_term(e.data(), 0, n, v, &t)) return false;
    int p = whole_number(t.power);
    if (p < 0) return false;
    tvec count = tv_join(tv_join(high, OP_MINUS, low), OP_PLUS, tv_const(1.0));
    tvec r = tv_join(t.coef, OP_POWER, count);
    if (p > 0) {
        tvec lm1 = tv_join(low, OP_MINUS, tv_const(1.0));
        tvec fact = tv_join(tv_join(high, OP_FACTORIAL, tv_const(0.0)), OP_DIVIDE,
                            tv_join(lm1, OP_FACTORIAL, tv_const(0.0)));
        r = tv_join(r, OP_TIMES, p == 1 ? fact : tv_join(fact, OP_POWER, tv_const((double)p)));
    }
    if (!t.exps.empty()) {
        tvec g0 = t.exps, g1 = t.exps;
        tv_subst(g0, v, tv_const(0.0));
        tv_subst(g1, v, tv_const(1.0));
        tvec q = tv_join(g1, OP_DIVIDE, g0);
        tv_simp(q);
        tvec sum_v = between(tv_join(tv_join(tv_var(v), OP_TIMES, tv_join(tv_var(v), OP_PLUS, tv_const(1.0))),
                                     OP_DIVIDE, tv_const(2.0)),
                             v, low, high);
        r = tv_join(r, OP_TIMES, tv_join(tv_join(g0, OP_POWER, count), OP_TIMES, tv_join(q, OP_POWER, sum_v)));
    }
    *out = r;
    return true;
}

}  // namespace

int sum_closed_form(const token *src, int n, long v, const tvec &low, const tvec &high, int is_product,
                    tvec *out) {
    if (is_product) {
        if (closed_product(src, n, v, low, high, out)) return 1;
        msg_text("This product has no closed form here.\n");
        return 0;
    }
    tvec u;
    if (ep_antidifference(src, n, v, &u) || telescoping_antidifference(src, n, v, &u)) {
        *out = between(u, v, low, high);
        return 1;
    }
    msg_text("This sum has no closed form here.\n");
    return 0;
}
