// Sums to infinity, evaluated numerically: an alternating series by the
// Cohen-Rodriguez Villegas-Zagier acceleration, a series of terms of one sign
// turned into an alternating one first (van Wijngaarden's transformation,
// b_k = sum_j 2^j a(2^j k)).  The error is estimated by summing again from a
// later start, the earlier terms added one by one.
#include <cmath>
#include <cstdio>

#include "core/message.h"
#include "core/parse.h"
#include "engine/numeric/sum_closed.h"

namespace {

// The term a(v) for numeric v: the variable's positions are filled in and the
// copy evaluated.
class term_fn {
  public:
    term_fn(const token *p, int n, long v) : e_(p, p + n) {
        for (int i = 0; i < n; i += 2)
            if (p[i].kind == K_VARIABLE && p[i].value.variable == (int32_t)v) at_.push_back(i);
    }
    // False when the value is not a finite real number.
    bool value(double k, double *out) {
        for (int i : at_) e_[(size_t)i] = make_constant(k, e_[(size_t)i].level);
        complex_value c;
        if (!const_complex_value(e_.data(), (int)e_.size(), &c)) return false;
        if (std::fabs(c.im) > 1e-14 * std::fabs(c.re)) return false;  // guarded by transcript mode_edges
        *out = c.re;
        return true;
    }

  private:
    tvec e_;
    std::vector<int> at_;
};

constexpr int CVZ_TERMS = 28;

// sum_{k>=0} (-1)^k b(k) for b given at k = 0 .. CVZ_TERMS-1.
double cvz(const std::vector<double> &b) {
    int n = (int)b.size();
    double d = std::pow(3.0 + std::sqrt(8.0), n);
    d = (d + 1.0 / d) / 2.0;
    double bb = -1.0, c = -d, s = 0.0;
    for (int k = 0; k < n; k++) {
        c = bb - c;
        s += c * b[(size_t)k];
        bb = (double)(k + n) * (double)(k - n) * bb / ((k + 0.5) * (k + 1.0));
    }
    return s / d;
}

enum outcome { SUM_OK, SUM_DIVERGES, SUM_UNDEFINED, SUM_SLOW };

// sum of a(start + m) for m >= 0, all terms of one sign: van Wijngaarden.
// The inner sums 2^j a(2^j k) shrink geometrically once a falls faster than
// 1/v; when they still do not shrink after 300 doublings, the terms fall
// like 1/v or slower and the sum diverges.
outcome positive_sum(term_fn &a, double start, double *out) {
    std::vector<double> b(CVZ_TERMS);
    for (int k = 1; k <= CVZ_TERMS; k++) {
        double s = 0.0, prev = 0.0, term = 0.0;
        bool settled = false;
        for (int j = 0; j < 300 && !settled; j++) {
            double w = std::ldexp(1.0, j), t;
            if (!a.value(start - 1.0 + w * k, &t)) {
                // overflow far out after growing terms, as with 2^v
                return j > 1 && std::fabs(term) >= std::fabs(prev) ? SUM_DIVERGES : SUM_UNDEFINED;
            }
            prev = term;
            term = w * t;
            s += term;
            settled = std::fabs(term) <= 1e-17 * std::fabs(s);
        }
        if (!settled) return std::fabs(term) >= 0.999 * std::fabs(prev) ? SUM_DIVERGES : SUM_SLOW;
        b[(size_t)k - 1] = s;
    }
    *out = cvz(b);
    return SUM_OK;
}

// sum of a(start + m), m >= 0, whose signs alternate.
outcome alternating_sum(term_fn &a, double start, double *out) {
    std::vector<double> b(CVZ_TERMS);
    for (int k = 0; k < CVZ_TERMS; k++) {
        double t;
        if (!a.value(start + k, &t)) return SUM_UNDEFINED;
        b[(size_t)k] = k % 2 ? -t : t;
    }
    *out = cvz(b);
    return SUM_OK;
}

// Terms that fall at least geometrically (|a(v+1)/a(v)| below 0.95 for the
// last 8 terms) are added one by one until they no longer count; the rest of
// the tail is below |t| r/(1-r).  False when the terms do not fall so within
// 5000 terms.
bool direct_sum(term_fn &a, double lo, double *out, double *est) {
    double s = 0.0, prev = 0.0;
    int falling = 0;
    for (int k = 0; k < 5000; k++) {
        double t;
        if (!a.value(lo + k, &t)) return false;
        s += t;
        double r = prev != 0.0 ? std::fabs(t / prev) : 1.0;
        falling = r < 0.95 ? falling + 1 : 0;
        if (t == 0.0 && prev == 0.0 && k > 30) falling = 8;
        if (falling >= 8 && std::fabs(t) <= 1e-17 * std::fabs(s)) {
            *out = s;
            *est = (r < 1.0 ? std::fabs(t) * r / (1.0 - r) : 0.0) + 1e-16 * std::fabs(s) * std::sqrt((double)k + 1.0);
            return true;
        }
        prev = t;
    }
    return false;
}

}  // namespace

int sum_to_infinity(const token *src, int n, long v, double low, double *value, double *error) {
    for (int i = 0; i < n; i += 2) {
        double d;
        if (src[i].kind == K_VARIABLE && src[i].value.variable != (int32_t)v && src[i].value.variable != VC_I &&
            !var_is_const(src[i].value.variable, &d)) {
            msg_text("A sum to infinity is evaluated only for a term of numbers and the variable.\n");
            return 0;
        }
    }
    term_fn a(src, n, v);
    const double lo = low;
    // signs of the first terms, and whether the terms go to 0 at all
    int plus = 0, minus = 0, alternations = 0, last = 0;
    for (int k = 0; k < 24; k++) {
        double t;
        if (!a.value(lo + k, &t)) {
            msg_text("The terms of the sum must be real numbers for every whole value from the low bound on.\n");
            return 0;
        }
        int s = t > 0 ? 1 : t < 0 ? -1 : 0;
        if (s > 0) plus++;
        if (s < 0) minus++;
        if (s != 0 && last != 0 && s != last) alternations++;
        if (s != 0) last = s;
    }
    bool alternating = plus > 0 && minus > 0;
    if (alternating) {
        // The terms must fall to 0.  An alternating series whose terms fall
        // slowly, like 1/v^0.2 or 1/ln v, still converges, so divergence is
        // reported only when the terms far out are not falling at all: as
        // large as a tenth of the first ones and not smaller at 10^12 than
        // at 10^6.  Slow falls go on to the evaluation, whose error check
        // decides between a value and "too slowly".
        double first = 0.0, t;
        for (int k = 0; k < 4; k++)
            if (a.value(lo + k, &t)) first = std::fmax(first, std::fabs(t));
        double far1, far2;
        if (!a.value(lo + 1e6, &far1) || !a.value(lo + 1e12, &far2)) {
            // no value far out: terms that have grown by 10^3 overflow
            double mid;
            bool grown = !a.value(lo + 1e3, &mid) || std::fabs(mid) >= first;
            msg_text(grown ? "The sum does not converge.\n" : "The sum converges too slowly to be evaluated.\n");
            return 0;
        }
        bool not_falling = std::fabs(far2) >= 0.9 * std::fabs(far1) && std::fabs(far2) >= 0.1 * first;
        if (not_falling) {
            msg_text("The sum does not converge.\n");
            return 0;
        }
    }
    if (alternating && alternations < plus + minus - 2) {
        msg_text("The sum's terms change sign irregularly: it is not evaluated.\n");
        return 0;
    }
    if (direct_sum(a, lo, value, error)) return 1;
    // two evaluations: from lo, and from lo + 8 with the first terms added
    double s1, s2, head = 0.0;
    outcome o1 = alternating ? alternating_sum(a, lo, &s1) : positive_sum(a, lo, &s1);
    outcome o2 = SUM_OK;
    if (o1 == SUM_OK) {
        for (int k = 0; k < 8; k++) {
            double t = 0.0;
            a.value(lo + k, &t);
            head += t;
        }
        o2 = alternating ? alternating_sum(a, lo + 8, &s2) : positive_sum(a, lo + 8, &s2);
        s2 += head;
    }
    outcome o = o1 != SUM_OK ? o1 : o2;
    switch (o) {
    case SUM_OK: break;
    case SUM_DIVERGES: msg_text("The sum does not converge.\n"); return 0;
    case SUM_SLOW: msg_text("The sum converges too slowly to be evaluated.\n"); return 0;
    default:
        msg_text("The terms of the sum must be real numbers for every whole value from the low bound on.\n");
        return 0;
    }
    double est = std::fabs(s1 - s2) + 1e-15 * std::fabs(s1);
    // Guarded by transcript mode_edges (a sum whose evaluations disagree).
    if (!std::isfinite(s1) || est > 1e-6 * std::fmax(1.0, std::fabs(s1))) {
        msg_text("The sum converges too slowly to be evaluated.\n");
        return 0;
    }
    *value = s1;
    *error = est;
    return 1;
}
