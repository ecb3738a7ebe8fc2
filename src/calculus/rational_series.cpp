// Rational functions and their series by division (see rational_series.h).
#include "calculus/rational_series.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "core/parse.h"

namespace {

// Coefficients run from the lowest power up, so exact zeros at the back are dropped to keep size()
// - 1 equal to the degree. One entry is always kept: the zero polynomial is {0}, which is_zero
// looks for and the size sum in mul relies on.
void trim(rpoly &a) {
    while (a.size() > 1 && a.back() == 0.0) a.pop_back();
}

rpoly mul(const rpoly &a, const rpoly &b) {
    rpoly r(a.size() + b.size() - 1, 0.0);
    for (size_t i = 0; i < a.size(); i++)
        for (size_t j = 0; j < b.size(); j++) r[i + j] += a[i] * b[j];
    trim(r);
    return r;
}

// Gives a + sb * b. Leading terms can cancel, as in (x + 1) - x, which leaves {1, 0} and is
// trimmed to {1}.
rpoly add(const rpoly &a, const rpoly &b, double sb) {
    rpoly r(std::max(a.size(), b.size()), 0.0);
    for (size_t i = 0; i < a.size(); i++) r[i] += a[i];
    for (size_t i = 0; i < b.size(); i++) r[i] += sb * b[i];
    trim(r);
    return r;
}

bool is_zero(const rpoly &a) { return a.size() == 1 && a[0] == 0.0; }

int degree(const rational_fn &f) { return (int)std::max(f.num.size(), f.den.size()) - 1; }

// Folds x into acc as acc op x. On false acc may already be changed, so the caller has to give up
// the whole reading.
bool combine(rational_fn &acc, int op, const rational_fn &x) {
    switch (op) {
    case OP_PLUS:
    case OP_MINUS:
        // An equal denominator is kept, so 1/x + 2/x becomes 3/x and not 3x/x^2; common factors
        // are not cancelled here, and the degree would grow with each term.
        if (acc.den == x.den) {
            acc.num = add(acc.num, x.num, op == OP_MINUS ? -1.0 : 1.0);
        } else {
            acc.num = add(mul(acc.num, x.den), mul(x.num, acc.den), op == OP_MINUS ? -1.0 : 1.0);
            acc.den = mul(acc.den, x.den);
        }
        break;
    case OP_TIMES:
        acc.num = mul(acc.num, x.num);
        acc.den = mul(acc.den, x.den);
        break;
    case OP_DIVIDE:
        if (is_zero(x.num)) return false;
        acc.num = mul(acc.num, x.den);
        acc.den = mul(acc.den, x.num);
        break;
    case OP_POWER: {
        // x must be a whole constant
        if (x.num.size() != 1 || x.den.size() != 1) return false;
        double e = x.num[0] / x.den[0];
        // The size test comes before the cast to int, and it also turns away an infinite exponent,
        // which trunc leaves unchanged.
        if (std::trunc(e) != e || std::fabs(e) > RATIONAL_MAX_DEGREE) return false;
        int k = (int)std::fabs(e);
        if ((long)k * degree(acc) > RATIONAL_MAX_DEGREE) return false;
        rational_fn r{{1.0}, {1.0}};
        for (int i = 0; i < k; i++) {
            r.num = mul(r.num, acc.num);
            r.den = mul(r.den, acc.den);
        }
        // A negative power is the positive one turned over: (x/2)^-2 is built as x^2/4 and swapped
        // to 4/x^2. A zero base would put 0 in the denominator.
        if (e < 0) {
            if (is_zero(r.num)) return false;
            std::swap(r.num, r.den);
        }
        acc = r;
        break;
    }
    default: return false;
    }
    return degree(acc) <= RATIONAL_MAX_DEGREE;
}

// Reads the tokens [a, b), operands and operators in turn, by splitting at the operators of the
// lowest level, which apply last, and reading each piece between them recursively.
bool read_range(const token *p, int a, int b, long v, rational_fn *out) {
    if (b - a == 1) {
        const token &t = p[a];
        double d;
        if (t.kind == K_CONSTANT) {
            // An infinite coefficient would turn into NaN when mul meets a 0 coefficient.
            if (!std::isfinite(t.value.constant)) return false;
            *out = {{t.value.constant}, {1.0}};
        } else if (t.kind == K_VARIABLE && t.value.variable == (int32_t)v) {
            *out = {{0.0, 1.0}, {1.0}};
        } else if (t.kind == K_VARIABLE && var_is_const(t.value.variable, &d)) {
            *out = {{d}, {1.0}};
        } else {
            return false;
        }
        trim(out->num);
        return true;
    }
    int low = p[a + 1].level;
    for (int i = a + 3; i < b; i += 2)
        if (p[i].level < low) low = p[i].level;
    int start = a, pending = 0;
    // The extra pass at i == b closes the last operand, and p[b] is not read there. Pieces are
    // combined from left to right, so a - b + c is (a - b) + c.
    for (int i = a + 1; i <= b; i += 2) {
        if (i < b && p[i].level != low) continue;
        rational_fn x;
        if (!read_range(p, start, i, v, &x)) return false;
        if (pending == 0) {
            *out = x;
        } else if (!combine(*out, pending, x)) {
            return false;
        }
        if (i < b) {
            if (p[i].kind != K_OPERATOR) return false;
            pending = p[i].value.op;
        }
        start = i + 1;
    }
    return true;
}

// a(x + h) as coefficients in h (repeated synthetic division).
rpoly shift(const rpoly &a, double x) {
    rpoly c = a;
    int n = (int)c.size();
    // Pass k settles c[k]. For x^2 at x = 1, {0, 0, 1} becomes {1, 1, 1} and then {1, 2, 1}, which
    // is 1 + 2h + h^2.
    for (int k = 0; k < n; k++)
        for (int j = n - 2; j >= k; j--) c[j] += x * c[j + 1];
    return c;
}

double max_abs(const rpoly &a) {
    double m = 0.0;
    for (double d : a) m = std::max(m, std::fabs(d));
    return m;
}

// The shifted numerator and denominator with their common factors h
// cancelled; a coefficient below 1e-12 of the largest one counts as 0
// (guarded by transcript mode_edges, Taylor series by division).
void cancelled(const rational_fn &f, double a, rpoly *num, rpoly *den) {
    *num = shift(f.num, a);
    *den = shift(f.den, a);
    double sn = max_abs(*num), sd = max_abs(*den);
    auto low_zeros = [](const rpoly &c, double scale) {
        size_t k = 0;
        while (k + 1 < c.size() && std::fabs(c[k]) <= 1e-12 * scale) k++;
        return k;
    };
    // Only zeros shared by both sides go. (x^2 - 1)/(x - 1) at 1 shifts to {0, 2, 1} over {0, 1}
    // and leaves {2, 1} over {1}, that is 2 + h. Since low_zeros stops before the last
    // coefficient, neither side becomes empty.
    size_t common = std::min(low_zeros(*num, sn), low_zeros(*den, sd));
    for (size_t k = 0; k < common; k++) {
        (*num)[k] = 0.0;
        (*den)[k] = 0.0;
    }
    num->erase(num->begin(), num->begin() + (long)common);
    den->erase(den->begin(), den->begin() + (long)common);
}

}  // namespace

bool rational_read(const token *p, int n, long v, rational_fn *out) {
    if (n < 1 || (n & 1) == 0) return false;
    // Products of tiny coefficients can underflow to 0, so the finished denominator is tested once
    // more.
    return read_range(p, 0, n, v, out) && !is_zero(out->den);
}

// Solves num = den * c one power at a time: c[k] is num[k] less the products of den[j] with
// earlier coefficients, over den[0]. For 1/(1 - h) each c[k] comes out as 1.
bool rational_series(const rational_fn &f, double a, int order, std::vector<double> *c) {
    rpoly num, den;
    cancelled(f, a, &num, &den);
    // A constant term still negligible after cancelling means a pole at a, where no Taylor series
    // exists.
    if (std::fabs(den[0]) <= 1e-12 * max_abs(den)) return false;
    c->assign((size_t)order + 1, 0.0);
    for (int k = 0; k <= order; k++) {
        double s = k < (int)num.size() ? num[(size_t)k] : 0.0;
        for (int j = 1; j <= k && j < (int)den.size(); j++) s -= den[(size_t)j] * (*c)[(size_t)(k - j)];
        (*c)[(size_t)k] = s / den[0];
    }
    return true;
}

// The answer depends on a, because only factors that vanish there are cancelled: (x^2 - 1)/(x - 1)
// gives true with degree 1 at a = 1, but false at a = 0.
bool rational_is_polynomial(const rational_fn &f, double a, int *deg) {
    rpoly num, den;
    cancelled(f, a, &num, &den);
    double sd = max_abs(den);
    for (size_t k = 1; k < den.size(); k++)
        if (std::fabs(den[k]) > 1e-12 * sd) return false;
    *deg = (int)num.size() - 1;
    return true;
}

namespace {

std::complex<double> eval_cpoly(const std::vector<double> &c, std::complex<double> x) {
    std::complex<double> s = 0.0;
    for (size_t i = c.size(); i-- > 0;) s = s * x + c[i];
    return s;
}

}  // namespace

// Takes coefficients from the lowest power up, with a nonzero leading one. On false *roots is
// empty.
bool poly_complex_roots(const std::vector<double> &c, std::vector<std::complex<double>> *roots) {
    int d = (int)c.size() - 1;
    roots->clear();
    if (d < 1 || c[(size_t)d] == 0.0) return false;
    std::vector<double> m(c.size());
    for (int i = 0; i <= d; i++) m[(size_t)i] = c[(size_t)i] / c[(size_t)d];
    double bound = 0.0;
    for (int i = 0; i < d; i++) bound = std::max(bound, std::fabs(m[(size_t)i]));
    // With the leading coefficient 1, no root is larger in magnitude than this. For x^2 - 3x + 2
    // the bound is 4, so the circle has radius 2.
    bound += 1.0;
    std::vector<double> mp((size_t)d);
    for (int j = 1; j <= d; j++) mp[(size_t)j - 1] = j * m[(size_t)j];
    // Aberth's iteration from points on a circle
    std::vector<std::complex<double>> z((size_t)d);
    // The quarter step keeps the starting points off the real axis and not mirrored in it. Real
    // starting points would stay real and could not reach a complex pair.
    for (int i = 0; i < d; i++) z[(size_t)i] = std::polar(0.5 * bound, 2.0 * M_PI * (i + 0.25) / d);
    for (int it = 0; it < 500; it++) {
        double moved = 0.0;
        for (int i = 0; i < d; i++) {
            std::complex<double> zi = z[(size_t)i];
            std::complex<double> pv = eval_cpoly(m, zi), dv = eval_cpoly(mp, zi);
            if (pv == 0.0) continue;
            std::complex<double> ratio = pv / dv;
            std::complex<double> sum = 0.0;
            for (int j = 0; j < d; j++)
                if (j != i) sum += 1.0 / (zi - z[(size_t)j]);
            // This is the Newton step corrected by the pull of the other estimates, which keeps
            // two of them from settling on the same simple root. Estimates already moved in this
            // sweep are used at once.
            std::complex<double> w = ratio / (1.0 - ratio * sum);
            // A zero derivative or two coinciding estimates end up here as a value that is not
            // finite.
            if (!std::isfinite(w.real()) || !std::isfinite(w.imag())) return false;
            z[(size_t)i] = zi - w;
            moved = std::max(moved, std::abs(w) / std::max(1.0, std::abs(zi)));
        }
        if (moved < 1e-15) break;
    }
    for (std::complex<double> &r : z) {
        // Newton polish, then snap to nearby whole numbers and the real axis
        for (int k = 0; k < 3; k++) {
            std::complex<double> dv = eval_cpoly(mp, r);
            if (dv != 0.0) r -= eval_cpoly(m, r) / dv;
        }
        // The imaginary part is cleared first, because the whole-number test below asks for
        // exactly 0.
        if (std::fabs(r.imag()) < 1e-10 * std::max(1.0, std::abs(r))) r = {r.real(), 0.0};
        double w = std::round(r.real());
        if (r.imag() == 0.0 && std::fabs(r.real() - w) < 1e-10 * std::max(1.0, std::fabs(w))) r = {w, 0.0};
    }
    *roots = z;
    return true;
}
