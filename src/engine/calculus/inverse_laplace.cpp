// The inverse Laplace transform of a proper rational function N(s)/D(s)
// with numeric coefficients, by partial fractions over the complex roots of
// D: a root r of multiplicity m contributes
//   sum_{j=1..m} c_j / (s - r)^j  ->  sum_j c_j t^(j-1) e#^(r t) / (j-1)!,
// where c_{m-k} is the k-th Taylor coefficient at r of N/(D/(s-r)^m).  The
// roots and their multiplicities come from the exact factors of D
// (rpoly_roots).
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>

#include "engine/calculus/calculus.h"
#include "engine/calculus/exp_rules.h"
#include "engine/calculus/inverse_laplace.h"
#include "engine/calculus/rational_series.h"
#include "engine/simplify/drivers.h"

namespace {

using cplx = std::complex<double>;
using cpoly = std::vector<cplx>;

cpoly cmul(const cpoly &a, const cpoly &b) {
    cpoly r(a.size() + b.size() - 1, 0.0);
    for (size_t i = 0; i < a.size(); i++)
        for (size_t j = 0; j < b.size(); j++) r[i + j] += a[i] * b[j];
    return r;
}

// a(x + h) as coefficients in h.
cpoly cshift(cpoly c, cplx x) {
    int n = (int)c.size();
    for (int k = 0; k < n; k++)
        for (int j = n - 2; j >= k; j--) c[(size_t)j] += x * c[(size_t)j + 1];
    return c;
}

// A number within 1e-9 of a whole one is that whole number: residues from
// a denominator multiplied out carry the rounding of its coefficients.
double snap(double d) {
    double w = std::round(d);
    return std::fabs(d - w) <= 1e-9 * std::fmax(1.0, std::fabs(w)) ? w : d;
}

cplx snap(cplx z) {
    double re = snap(z.real()), im = snap(z.imag());
    double m = std::abs(z);
    if (std::fabs(re) < 1e-12 * m) re = 0.0;
    if (std::fabs(im) < 1e-12 * m) im = 0.0;
    return {re + 0.0, im + 0.0};
}

tvec complex_tokens(cplx c) {
    complex_value z{c.real(), c.imag()};
    complex_fixup(&z);
    return tv_complex(z);
}

int inverse_of_quotient(const token *src, int n, long v, tvec *out);
tvec inverse_of_exact_poles(const std::vector<exact_pole> &poles, long v);

bool holds_var(const token *p, int a, int b, long v) {
    for (int i = a; i < b; i += 2)
        if (p[i].kind == K_VARIABLE && p[i].value.variable == (int32_t)v) return true;
    return false;
}

// A term C / (alpha*v + beta)^n with alpha and beta free of v (symbolic ones
// too) and n a whole number of at least 1: its inverse transform is
// C / alpha^n * v^(n-1)/(n-1)! * e#^(-beta/alpha * v).  False for any other
// term.
bool inverse_of_symbolic_pole(const token *p, int n, long v, tvec *out) {
    int low = -1;
    for (int i = 1; i < n; i += 2)
        if (low < 0 || p[i].level < low) low = p[i].level;
    if (low < 0) return false;
    tvec coef = tv_const(1.0), base;
    int power = 0;
    int f0 = 0, op = OP_TIMES;
    for (int i = 1; i <= n; i += 2) {
        if (i < n && p[i].level != low) continue;
        if (i < n && p[i].value.op != OP_TIMES && p[i].value.op != OP_DIVIDE) return false;
        if (!holds_var(p, f0, i, v)) {
            coef = tv_join(coef, op, tv_range(p, f0, i));
        } else {
            if (op != OP_DIVIDE || !base.empty()) return false;
            // the factor is (base) or (base)^n
            int q = -1, fl = -1;
            for (int j = f0 + 1; j < i; j += 2)
                if (fl < 0 || p[j].level < fl) fl = p[j].level;
            for (int j = f0 + 1; j < i; j += 2)
                if (p[j].level == fl && p[j].value.op == OP_POWER) q = j;
            if (q >= 0) {
                complex_value e;
                if (holds_var(p, q, i, v) || !const_complex_value(p + q + 1, i - q - 1, &e) || e.im != 0.0)
                    return false;
                power = whole_number(e.re);
                base = tv_range(p, f0, q);
            } else {
                power = 1;
                base = tv_range(p, f0, i);
            }
            if (power < 1 || power > 20) return false;
        }
        if (i < n) op = p[i].value.op;
        f0 = i + 1;
    }
    if (base.empty()) return false;
    // alpha = d(base)/dv must be free of v: the base is linear
    tvec alpha = base;
    int m = (int)alpha.size();
    alpha.resize((size_t)n_tokens);
    if (!differentiate(alpha.data(), &m, v)) return false;
    simp_loop(alpha.data(), &m);
    alpha.resize((size_t)m);
    if (found_var(alpha.data(), m, v) || (m == 1 && alpha[0].kind == K_CONSTANT && alpha[0].value.constant == 0.0))
        return false;
    tvec beta = base;
    tv_subst(beta, v, tv_const(0.0));
    double fact = 1.0;
    for (int k = 2; k < power; k++) fact *= k;
    tvec r = tv_join(tv_const(-1.0), OP_TIMES, tv_join(beta, OP_DIVIDE, alpha));
    tvec t = tv_join(coef, OP_DIVIDE, tv_join(tv_join(alpha, OP_POWER, tv_const(power)), OP_TIMES, tv_const(fact)));
    if (power > 1) t = tv_join(t, OP_TIMES, tv_join(tv_var(v), OP_POWER, tv_const(power - 1.0)));
    *out = tv_join(t, OP_TIMES, tv_join(tv_var(VC_E), OP_POWER, tv_join(r, OP_TIMES, tv_var(v))));
    return true;
}

int inverse_of_term(const token *p, int n, long v, tvec *out) {
    int r = inverse_of_quotient(p, n, v, out);
    if (r == INV_NOT_RATIONAL && inverse_of_symbolic_pole(p, n, v, out)) return INV_OK;
    return r;
}

}  // namespace

namespace {

// The factor p[a, b) of a product as base^k: k a whole constant from 1 to
// 20 when the factor is one such power, else the factor itself with k = 1.
bool read_factor(const token *src, int a, int b, long v, bool divide, struct typed_factors *t, int depth);

void factor_power(const token *p, int a, int b, int *ba, int *bb, int *k) {
    int low = -1, at = -1, count = 0;
    for (int i = a + 1; i < b; i += 2)
        if (low < 0 || p[i].level < low) low = p[i].level;
    for (int i = a + 1; i < b; i += 2)
        if (p[i].level == low) at = i, count++;
    complex_value e;
    *ba = a, *bb = b, *k = 1;
    if (count == 1 && p[at].value.op == OP_POWER && !holds_var(p, at + 1, b, 0) &&
        const_complex_value(p + at + 1, b - at - 1, &e) && e.im == 0.0 && e.re >= 1 && e.re <= 20 &&
        e.re == std::floor(e.re)) {
        *bb = at;
        *k = (int)e.re;
    }
}

// src[0, n) as typed: a product and quotient of constants and of linear
// factors in v to whole powers, the linear ones that divide giving real
// poles read from each factor itself, so that poles close together keep
// the distance the factors give them.  Partial-fraction coefficients from
// those distances.  False for any other form, a numerator of degree at
// least that of the denominator, or a pole shared by a numerator factor.
struct typed_factors {
    rpoly num{1.0};
    double lead = 1.0;  // the denominator's leading coefficient over the constants
    std::vector<std::pair<double, int>> poles;
    int degree = 0;
};

// Reads the factors of src[a, b) into *t, dividing when divide.  False for
// a factor of another form.
bool read_factors(const token *src, int a, int b, long v, bool divide, typed_factors *t, int depth) {
    if (depth > 8) return false;
    int low = -1;
    for (int i = a + 1; i < b; i += 2)
        if (low < 0 || src[i].level < low) low = src[i].level;
    int f0 = a, op = OP_TIMES;
    for (int i = a + 1; i <= b; i += 2) {
        if (i < b && src[i].level != low) continue;
        if (i < b && src[i].value.op != OP_TIMES && src[i].value.op != OP_DIVIDE) {
            if (f0 == a && i < b) break;  // the whole range is one factor (a sum)
            return false;
        }
        const bool div = (op == OP_DIVIDE) != divide;
        if (!read_factor(src, f0, i, v, div, t, depth)) return false;
        if (i < b) op = src[i].value.op;
        f0 = i + 1;
        if (i >= b) return true;
    }
    return read_factor(src, a, b, v, divide, t, depth);
}

// One factor src[a, b): a constant, a linear polynomial in v, a power of
// one, or a product to read factor by factor.
bool read_factor(const token *src, int a, int b, long v, bool divide, typed_factors *t, int depth) {
    rational_fn f;
    if (rational_read(src + a, b - a, v, &f) && f.den.size() == 1 && f.num.size() <= 2) {
        if (f.num.size() == 1) {
            if (f.num[0] == 0.0) return false;
            double c = f.num[0] / f.den[0];
            if (divide) t->lead *= c;
            else t->lead /= c;
        } else if (divide) {
            t->poles.push_back({-f.num[0] / f.num[1], 1});
            t->lead *= f.num[1] / f.den[0];
            t->degree += 1;
        } else {
            rpoly m(t->num.size() + 1, 0.0);
            for (size_t j = 0; j < t->num.size(); j++) {
                m[j] += t->num[j] * f.num[0] / f.den[0];
                m[j + 1] += t->num[j] * f.num[1] / f.den[0];
            }
            t->num = m;
        }
        return true;
    }
    int ba, bb, k;
    factor_power(src, a, b, &ba, &bb, &k);
    if (k >= 2) {
        if (!divide || !rational_read(src + ba, bb - ba, v, &f) || f.den.size() != 1 || f.num.size() != 2)
            return false;
        t->poles.push_back({-f.num[0] / f.num[1], k});
        t->lead *= std::pow(f.num[1] / f.den[0], k);
        t->degree += k;
        return true;
    }
    // a product or quotient in parentheses
    int low = -1;
    for (int i = a + 1; i < b; i += 2)
        if (low < 0 || src[i].level < low) low = src[i].level;
    for (int i = a + 1; i < b; i += 2)
        if (src[i].level == low && src[i].value.op != OP_TIMES && src[i].value.op != OP_DIVIDE) return false;
    if (low < 0) return false;
    return read_factors(src, a, b, v, divide, t, depth + 1);
}

// src[0, n) as typed: a product and quotient of constants and of linear
// factors in v to whole powers, the linear ones that divide giving real
// poles read from each factor itself, so that poles close together keep
// the distance the factors give them.  Partial-fraction coefficients from
// those distances.  False for any other form, a numerator of degree at
// least that of the denominator, or a pole met twice.
bool typed_factor_poles(const token *src, int n, long v, std::vector<exact_pole> *out) {
    typed_factors t;
    if (!read_factors(src, 0, n, v, false, &t, 0)) return false;
    rpoly &num = t.num;
    const double lead = t.lead;
    const int degree = t.degree;
    std::vector<std::pair<double, int>> &poles = t.poles;
    if (poles.empty() || (int)num.size() - 1 >= degree || !std::isfinite(lead) || lead == 0.0) return false;
    for (size_t i = 0; i < poles.size(); i++)
        for (size_t j = 0; j < i; j++)
            if (poles[i].first == poles[j].first) return false;  // left to the general way
    out->clear();
    for (size_t i = 0; i < poles.size(); i++) {
        const double r = poles[i].first;
        const int m = poles[i].second;
        // b(h) = lead * prod over the other poles of (h + (r - r_j))^m_j
        cpoly b{lead};
        for (size_t j = 0; j < poles.size(); j++)
            if (j != i)
                for (int k = 0; k < poles[j].second; k++) b = cmul(b, cpoly{r - poles[j].first, 1.0});
        cpoly a = cshift(cpoly(num.begin(), num.end()), r);
        cpoly g((size_t)m, 0.0);
        for (int k = 0; k < m; k++) {
            cplx s = k < (int)a.size() ? a[(size_t)k] : 0.0;
            for (int j = 1; j <= k && j < (int)b.size(); j++) s -= b[(size_t)j] * g[(size_t)(k - j)];
            g[(size_t)k] = s / b[0];
        }
        exact_pole e{r + 0.0, m, std::vector<double>((size_t)m, 0.0)};
        for (int k = 0; k < m; k++) e.coef[(size_t)(m - 1 - k)] = g[(size_t)k].real();
        for (double c : e.coef)
            if (!std::isfinite(c)) return false;
        out->push_back(e);
    }
    return true;
}

}  // namespace

bool rational_inv_laplace_exact(const token *src, int n, long v, tvec *out) {
    std::vector<exact_pole> poles;
    if (!rational_exact_poles(src, n, v, &poles) && !typed_factor_poles(src, n, v, &poles)) return false;
    *out = inverse_of_exact_poles(poles, v);
    return true;
}

int rational_inv_laplace(const token *src, int n, long v, tvec *out) {
    // Term by term first: the transform is linear, and a common
    // denominator of the terms would multiply their poles together into a
    // larger polynomial to factor.
    std::vector<std::pair<int, int>> terms;
    int t0 = 0;
    for (int i = 1; i <= n; i += 2)
        if (i == n || (src[i].level == 1 && (src[i].value.op == OP_PLUS || src[i].value.op == OP_MINUS))) {
            terms.push_back({t0, i});
            t0 = i + 1;
        }
    if (terms.size() > 1) {
        tvec sum;
        bool ok = true;
        for (auto [a, b] : terms) {
            tvec part;
            tvec term = tv_range(src, a, b);
            if (inverse_of_term(term.data(), (int)term.size(), v, &part) != INV_OK) {
                ok = false;
                break;
            }
            int op = a > 0 && src[a - 1].value.op == OP_MINUS ? OP_MINUS : OP_PLUS;
            sum = sum.empty() ? (op == OP_MINUS ? tv_join(tv_const(-1.0), OP_TIMES, part) : part)
                              : tv_join(sum, op, part);
            if ((long)sum.size() > n_tokens) error_huge();
        }
        if (ok) {
            *out = sum;
            return INV_OK;
        }
    }
    return inverse_of_term(src, n, v, out);
}

namespace {

// The transform from poles whose partial-fraction coefficients are exact:
// c_j / (v - r)^j -> c_j t^(j-1) e#^(r t) / (j-1)!.
tvec inverse_of_exact_poles(const std::vector<exact_pole> &poles, long v) {
    tvec sum;
    for (const exact_pole &p : poles) {
        tvec ert;
        if (p.z != 0.0) ert = tv_join(tv_var(VC_E), OP_POWER, tv_join(tv_const(p.z), OP_TIMES, tv_var(v)));
        double fact = 1.0;
        for (int j = 1; j <= p.multiplicity; j++) {
            if (j > 1) fact *= j - 1;
            double c = p.coef[(size_t)j - 1] / fact;
            if (c == 0.0) continue;
            tvec term = tv_const(c);
            if (j > 1) {
                tvec tp = j == 2 ? tv_var(v) : tv_join(tv_var(v), OP_POWER, tv_const(j - 1.0));
                term = tv_join(term, OP_TIMES, tp);
            }
            if (!ert.empty()) term = tv_join(term, OP_TIMES, ert);
            sum = sum.empty() ? term : tv_join(sum, OP_PLUS, term);
            if ((long)sum.size() > n_tokens) error_huge();
        }
    }
    return sum.empty() ? tv_const(0.0) : sum;
}

int inverse_of_quotient(const token *src, int n, long v, tvec *out) {
    rational_fn f;
    if (!rational_read(src, n, v, &f)) return INV_NOT_RATIONAL;
    std::vector<exact_pole> exact;
    if (rational_exact_poles(src, n, v, &exact)) {
        *out = inverse_of_exact_poles(exact, v);
        return INV_OK;
    }
    std::vector<double> num = f.num, den = f.den;
    int dd = (int)den.size() - 1;
    if (dd < 1) return INV_POLYNOMIAL;
    if ((int)num.size() - 1 >= dd) {
        // N = Q*D + R: a nonzero Q is an impulse, which has no formula here
        double scale = 0.0;
        for (double c : num) scale = std::fmax(scale, std::fabs(c));
        for (int k = (int)num.size() - 1; k >= dd; k--) {
            double c = num[(size_t)k] / den[(size_t)dd];
            for (int j = 0; j <= dd; j++) num[(size_t)(k - dd + j)] -= c * den[(size_t)j];
            if (std::fabs(c) > 1e-12 * scale) return INV_POLYNOMIAL;
        }
        num.resize((size_t)dd);
    }
    std::vector<rpoly_root> poles;
    if (!rpoly_roots(den, &poles)) return INV_NOT_RATIONAL;
    cpoly cn(num.begin(), num.end()), lead{den[(size_t)dd]};
    tvec sum;
    for (size_t i = 0; i < poles.size(); i++) {
        const rpoly_root &p = poles[i];
        // H = lc * prod over the other poles of (s - r)^m
        cpoly h = lead;
        for (size_t j = 0; j < poles.size(); j++)
            if (j != i)
                for (int k = 0; k < poles[j].multiplicity; k++) h = cmul(h, cpoly{-poles[j].z, 1.0});
        cpoly a = cshift(cn, p.z), b = cshift(h, p.z);
        // Taylor coefficients of a/b at h = 0, up to mult - 1
        cpoly g((size_t)p.multiplicity, 0.0);
        for (int k = 0; k < p.multiplicity; k++) {
            cplx s = k < (int)a.size() ? a[(size_t)k] : 0.0;
            for (int j = 1; j <= k && j < (int)b.size(); j++) s -= b[(size_t)j] * g[(size_t)(k - j)];
            g[(size_t)k] = s / b[0];
        }
        cplx r = p.z;
        tvec ert;
        if (r != 0.0) {
            ert = tv_join(tv_var(VC_E), OP_POWER, tv_join(complex_tokens(r), OP_TIMES, tv_var(v)));
        }
        double fact = 1.0;
        for (int j = 1; j <= p.multiplicity; j++) {
            if (j > 1) fact *= j - 1;
            cplx c = snap(g[(size_t)(p.multiplicity - j)] / fact);
            if (c == 0.0) continue;
            tvec term = complex_tokens(c);
            if (j > 1) {
                tvec tp = j == 2 ? tv_var(v) : tv_join(tv_var(v), OP_POWER, tv_const(j - 1.0));
                term = tv_join(term, OP_TIMES, tp);
            }
            if (!ert.empty()) term = tv_join(term, OP_TIMES, ert);
            sum = sum.empty() ? term : tv_join(sum, OP_PLUS, term);
            if ((long)sum.size() > n_tokens) error_huge();
        }
    }
    *out = sum.empty() ? tv_const(0.0) : sum;
    return INV_OK;
}

}  // namespace
