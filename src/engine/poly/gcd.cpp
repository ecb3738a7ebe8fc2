// Greatest common divisors of polynomials by Euclid's algorithm on top of
// poly_div, and the cancellation of common factors in fractions.
//
// A GCD is only accepted when it divides both operands with remainder 0, so
// a rounding remainder that happened to vanish in one division never makes a
// false common factor.  Like the divisions, the GCD routines fail quietly
// (result 0) when an expansion outgrows a work area; only ABORT_INTERNAL
// passes through.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/budget.h"
#include "core/fraction.h"
#include "core/list.h"
#include "core/message.h"
#include "core/walk.h"
#include "engine/expand/unfactor.h"
#include "engine/poly/build.h"
#include "engine/poly/kernel.h"
#include "engine/poly/poly.h"
#include "engine/simplify/drivers.h"

using namespace poly_build;

int len_d;

// Most divisions of one Euclid loop.  Each division lowers the degree of the
// remainder, so real inputs end long before this.
constexpr int GCD_MAX_DIVISIONS = 1000;

// ---------------------------------------------------------------- coefficients
//
// Euclid's loop runs on floating-point coefficients, so the last remainder of
// a dense input is rounding noise rather than an exact 0.  The loop keeps
// every new divisor monic, takes a remainder whose coefficients are all
// below GCD_NOISE times the divisor's as 0, and then writes the GCD with the
// nearest small integer coefficients.  Such a GCD is only a candidate: it is
// accepted when it divides both operands with remainder exactly 0.

// No test stands at this limit: every candidate it lets through must still
// divide both operands exactly, so a looser limit cannot give a wrong GCD.
constexpr double GCD_NOISE = 1e-9;
constexpr double GCD_MAX_DENOMINATOR = 1e6;

// Whether the operand at i stands at the top of its term (as a factor of
// the term's product, or as the whole term), where a constant is the term's
// coefficient.
static bool coefficient_slot(const token *p, int s, int e, int i) {
    if (e - s == 1) return true;
    const int l = min_level(p + s, e - s);
    for (int k = s + 1; k < e; k += 2)
        if (p[k].level == l && p[k].value.op != OP_TIMES && p[k].value.op != OP_DIVIDE) return false;
    return p[i].level == l;
}

// Calls f(term start, term end, sign) for every top-level term.
template <typename F>
static void each_term(const token *p, int n, F f) {
    for (int s = 0; s < n;) {
        int e = s + 1;
        while (e < n && !(p[e].level == 1 && is_additive_op(p[e]))) e += 2;
        f(s, e, s > 0 && p[s - 1].value.op == OP_MINUS ? -1.0 : 1.0);
        s = e + 1;
    }
}

// The numeric factor of the term [s, e), sign not included.
static double term_coefficient(const token *p, int s, int e) {
    double c = 1.0;
    for (int i = s; i < e; i += 2) {
        if (p[i].kind != K_CONSTANT || !coefficient_slot(p, s, e, i)) continue;
        c = i > s && p[i - 1].value.op == OP_DIVIDE ? c / p[i].value.constant : c * p[i].value.constant;
    }
    return c;
}

static double largest_coefficient(const token *p, int n) {
    double m = 0;
    each_term(p, n, [&](int s, int e, double) { m = std::max(m, fabs(term_coefficient(p, s, e))); });
    return m;
}

// Every coefficient of trhs is below GCD_NOISE times the largest of
// gcd_divisor's.
static bool negligible_remainder() {
    const double limit = GCD_NOISE * largest_coefficient(gcd_divisor, len_d);
    bool small = true;
    each_term(trhs, n_trhs, [&](int s, int e, double) {
        if (fabs(term_coefficient(trhs, s, e)) > limit) small = false;
    });
    return small;
}

// gcd_divisor times c, multiplied out (in tlhs).  False when it would not
// fit.
static bool scale_divisor(double c) {
    if (len_d + 2 > n_tokens || !std::isfinite(c) || c == 0) return false;
    n_tlhs = 0;
    append(tlhs, &n_tlhs, gcd_divisor, len_d, 1);
    append_op(tlhs, &n_tlhs, OP_TIMES, 1);
    tlhs[n_tlhs++] = make_constant(c, 1);
    uf_tsimp(tlhs, &n_tlhs);
    if (n_tlhs > POLY_BUF_TOKENS) return false;
    copy(gcd_divisor, &len_d, tlhs, n_tlhs);
    return true;
}

// The signed coefficient of gcd_divisor's leading term in v, 0 if none.
static double leading_coefficient(long v) {
    double power;
    int start, len, d = 3;
    find_greatest_power(gcd_divisor, len_d, &v, &power, &start, &len, &d);
    if (start < 0) return 0;
    const double sign = start > 0 && gcd_divisor[start - 1].value.op == OP_MINUS ? -1.0 : 1.0;
    return sign * term_coefficient(gcd_divisor, start, start + len);
}

// The denominator of the fraction with denominator up to
// GCD_MAX_DENOMINATOR nearest to x within GCD_NOISE (relative), or 0.
static double near_denominator(double x) {
    double h1 = 1, h2 = 0, k1 = 0, k2 = 1, r = x;
    for (int step = 0; step < 40; step++) {
        const double a = floor(r);
        const double h = a * h1 + h2, k = a * k1 + k2;
        if (k > GCD_MAX_DENOMINATOR) return 0;
        if (fabs(h / k - x) <= GCD_NOISE * fabs(x)) return k;
        h2 = h1, h1 = h, k2 = k1, k1 = k;
        if (r == a) return 0;
        r = 1.0 / (r - a);
    }
    return 0;
}

// Snaps every coefficient of gcd_divisor within GCD_NOISE of an integer to it.
static void snap_coefficients() {
    each_term(gcd_divisor, len_d, [&](int s, int e, double) {
        for (int i = s; i < e; i += 2) {
            token &t = gcd_divisor[i];
            if (t.kind != K_CONSTANT || !coefficient_slot(gcd_divisor, s, e, i)) continue;
            const double r = my_round(t.value.constant);
            if (fabs(t.value.constant - r) <= GCD_NOISE * std::max(1.0, fabs(r))) t.value.constant = r;
        }
    });
}

// Makes gcd_divisor monic in v; false when it cannot.
static bool make_monic(long v) {
    const double lc = leading_coefficient(v);
    return lc != 0 && (lc == 1 || scale_divisor(1.0 / lc));
}

// Rewrites the monic candidate GCD with the smallest integer coefficients
// when its coefficients are near fractions; otherwise leaves it monic.
static void make_integral() {
    double lcm = 1;
    bool ok = true;
    each_term(gcd_divisor, len_d, [&](int s, int e, double) {
        const double d = near_denominator(fabs(term_coefficient(gcd_divisor, s, e)));
        if (d == 0) ok = false;
        else lcm = lcm / gcd(lcm, d) * d;
    });
    if (!ok || lcm > GCD_MAX_DENOMINATOR) return;
    if (lcm == 1 || scale_divisor(lcm)) snap_coefficients();
}

int poly_gcd_loop(long *vp) {
    for (int count = 1; count <= GCD_MAX_DIVISIONS; count++) {
        budget_check();
        if (!poly_div(trhs, n_trhs, gcd_divisor, len_d, vp)) return 0;
        if (is_zero(trhs, n_trhs)) {
            if (count > 1) make_integral();
            return count;
        }
        if (count > 1 && negligible_remainder()) {
            make_integral();
            return count;
        }
        if (len_d > n_tokens || n_trhs > POLY_BUF_TOKENS) return 0;
        int n;
        copy(scratch, &n, trhs, n_trhs);
        copy(trhs, &n_trhs, gcd_divisor, len_d);
        copy(gcd_divisor, &len_d, scratch, n);
        if (!make_monic(*vp)) return 0;
    }
    return 0;
}

// Runs a GCD routine with aborts other than ABORT_INTERNAL turned into a
// quiet failure.
template <typename F>
static int guarded(F body) {
    const work_budget budget(kernel_budget_seconds, "one polynomial GCD");
    try {
        return body();
    } catch (const abort_error &e) {
        if (abort_passes_on(e.code)) throw;
        return 0;
    }
}

// p divided by gcd_divisor leaves remainder 0 (the quotient is then in tlhs).
static bool divides_exactly(const token *p, int n, long *vp) {
    return poly_div(p, n, gcd_divisor, len_d, vp) != 0 && is_zero(trhs, n_trhs);
}

static void report(const char *text) { msg_text("%s\n", text); }

// A trace of an attempt that failed on the way and that the caller recovers
// from: shown only when a debug level asks for traces.
static void trace(const char *text) {
    if (debug_level >= 1) report(text);
}

// tlhs reduced to its sum factors and stored as the Euclid divisor.
static bool factors_to_divisor() {
    if (!remove_factors() || n_tlhs > POLY_BUF_TOKENS) return false;
    copy(gcd_divisor, &len_d, tlhs, n_tlhs);
    return true;
}

static int poly_gcd_sub(const token *a, int na, const token *b, int nb, long v) {
    if (na > n_tokens || nb > POLY_BUF_TOKENS || nb > n_tokens || na < 1 || nb < 1) return 0;
    copy(trhs, &n_trhs, a, na);
    copy(tlhs, &n_tlhs, b, nb);
    if (!factors_to_divisor()) return 0;
    const int count = poly_gcd_loop(&v);
    if (!count) return 0;
    if (count > 1) {
        if (len_d > n_tokens) return 0;
        copy(tlhs, &n_tlhs, gcd_divisor, len_d);
        if (!factors_to_divisor()) return 0;
        if (!divides_exactly(b, nb, &v)) {
            trace("Polynomial GCD found, but smaller divide failed.");
            return 0;
        }
        if (!divides_exactly(a, na, &v)) {
            report("Polynomial GCD found, but larger divide failed.");
            return 0;
        }
    }
    copy(trhs, &n_trhs, gcd_divisor, len_d);
    uf_simp(tlhs, &n_tlhs);
    uf_simp(trhs, &n_trhs);
    if (debug_level > 2) report("poly_gcd() successful.");
    return count;
}

int poly_gcd_euclid_double(const token *a, int na, const token *b, int nb, long v) {
    return guarded([&] { return poly_gcd_sub(a, na, b, nb, v); });
}

static int poly2_gcd_sub(const token *a, int na, const token *b, int nb, long v) {
    if (debug_level > 2) report("Entering poly2_gcd():");
    list_debug(3, a, na, b, nb);
    if (na > n_tokens || nb > POLY_BUF_TOKENS || nb > n_tokens || na < 1 || nb < 1) return 0;
    copy(trhs, &n_trhs, a, na);
    copy(tlhs, &n_tlhs, b, nb);
    uf_simp_no_repeat(tlhs, &n_tlhs);
    if (level1_plus(tlhs, n_tlhs) == 0 || n_tlhs > POLY_BUF_TOKENS) return 0;
    copy(gcd_divisor, &len_d, tlhs, n_tlhs);
    const int count = poly_gcd_loop(&v);
    if (!count) return 0;
    if (count == 1) {  // b divides a: tlhs holds a/b
        trhs[0] = make_constant(1.0, 1);
        n_trhs = 1;
    } else {
        if (level1_plus(gcd_divisor, len_d) == 0) return 0;
        if (!divides_exactly(b, nb, &v)) {
            trace("Polynomial GCD found, but smaller divide failed.");
            return 0;
        }
        if (n_tlhs > POLY_BUF_TOKENS) return 0;
        // gcd_divisor keeps b/G from here on; the divisor G goes to tlhs.
        int n;
        copy(scratch, &n, tlhs, n_tlhs);
        copy(tlhs, &n_tlhs, gcd_divisor, len_d);
        copy(gcd_divisor, &len_d, scratch, n);
        if (poly_div(a, na, tlhs, n_tlhs, &v) == 0 || !is_zero(trhs, n_trhs)) {
            report("Polynomial GCD found, but larger divide failed.");
            return 0;
        }
        copy(trhs, &n_trhs, gcd_divisor, len_d);
    }
    uf_simp(tlhs, &n_tlhs);
    uf_simp(trhs, &n_trhs);
    return count;
}

int poly2_gcd_euclid_double(const token *a, int na, const token *b, int nb, long v) {
    return guarded([&] { return poly2_gcd_sub(a, na, b, nb, v); });
}

int poly_gcd(const token *a, int na, const token *b, int nb, long v) {
    const work_budget budget(kernel_budget_seconds, "one polynomial GCD");
    const int exact = poly_gcd_exact(a, na, b, nb, v);
    budget_check();  // the exact kernel runs without checks of its own
    return exact != POLY_KERNEL_DECLINED ? exact : poly_gcd_euclid_double(a, na, b, nb, v);
}

int poly2_gcd(const token *a, int na, const token *b, int nb, long v) {
    const work_budget budget(kernel_budget_seconds, "one polynomial GCD");
    const int exact = poly2_gcd_exact(a, na, b, nb, v);
    budget_check();  // the exact kernel runs without checks of its own
    return exact != POLY_KERNEL_DECLINED ? exact : poly2_gcd_euclid_double(a, na, b, nb, v);
}

// ---------------------------------------------------------------- factors

int remove_factors() {
    if (debug_level > 2) report("Entering remove_factors() with:");
    list_debug(3, tlhs, n_tlhs, nullptr, 0);
    const int limit = driver_round_limit();
    for (int round = 0;; round++) {
        poll_interrupt();
        if (round >= limit) abort_command(ABORT_INTERNAL);
        simp_ssub(tlhs, &n_tlhs, 0, 1.0, 0, 1, 0);
        if (!uf_power(tlhs, &n_tlhs)) break;
    }
    for (int i = 1; i < n_tlhs; i += 2) {
        if (tlhs[i].level != 1) continue;
        if (is_additive_op(tlhs[i])) return 1;  // one polynomial: kept whole
        if (tlhs[i].value.op != OP_TIMES && tlhs[i].value.op != OP_DIVIDE) return 0;
    }
    int len = 0;
    for (int fs = 0; fs < n_tlhs;) {
        int fe = fs + 1;
        while (fe < n_tlhs && tlhs[fe].level > 1) fe += 2;
        const bool numerator = fs == 0 || tlhs[fs - 1].value.op != OP_DIVIDE;
        if (numerator && has_sum_at(tlhs + fs, fe - fs, 2)) {
            if (len) append_op(scratch, &len, OP_TIMES, 1);
            append(scratch, &len, tlhs + fs, fe - fs, 0);
        }
        fs = fe + 1;
    }
    if (len == 0) return 0;
    copy(tlhs, &n_tlhs, scratch, len);
    list_debug(3, tlhs, n_tlhs, nullptr, 0);
    return 1;
}

void save_factors(token *p, int *np, int start, int count, int lvl) {
    const int len = n_tlhs + 1 + n_trhs;
    if (*np - count + len > n_tokens) error_huge();
    memmove(p + start + len, p + start + count, sizeof(token) * (size_t)(*np - start - count));
    int at = start;
    append(p, &at, tlhs, n_tlhs, lvl);
    append_op(p, &at, OP_TIMES, lvl);
    append(p, &at, trhs, n_trhs, lvl);
    *np += len - count;
}

// ---------------------------------------------------------------- cancellation

namespace {

// Replaces p[s, e) by src[0..n) with levels raised by raise.  The caller has
// checked the room.
void replace_run(token *p, int *np, int s, int e, const token *src, int n, int raise) {
    memmove(p + s + n, p + e, sizeof(token) * (size_t)(*np - e));
    int at = s;
    append(p, &at, src, n, raise);
    *np += n - (e - s);
}

// Cancels the GCD of the numerator factor p[ns, ne) and the divisor
// p[ds, de) of a fraction at level L.  True when it did.
bool cancel_pair(token *p, int *np, int ns, int ne, int ds, int de, int level) {
    const token *num, *den;
    int n_num, n_den;
    if (poly2_gcd(p + ds, de - ds, p + ns, ne - ns, 0)) {
        den = tlhs, n_den = n_tlhs, num = trhs, n_num = n_trhs;
    } else if (poly2_gcd(p + ns, ne - ns, p + ds, de - ds, 0)) {
        num = tlhs, n_num = n_tlhs, den = trhs, n_den = n_trhs;
    } else {
        return false;
    }
    if (*np - (ne - ns) - (de - ds) + n_num + n_den > n_tokens) error_huge();
    if (ns < ds) {
        replace_run(p, np, ds, de, den, n_den, level);
        replace_run(p, np, ns, ne, num, n_num, level);
    } else {
        replace_run(p, np, ns, ne, num, n_num, level);
        replace_run(p, np, ds, de, den, n_den, level);
    }
    if (debug_level >= 0) report("Found polynomial Greatest Common Divisor.  Division simplified.");
    return true;
}

// The deeper runs of [start, ...) first, then the fractions of level L.
bool cancel_run(token *p, int *np, int start, int level) {
    bool changed = false;
    for (int i = start; i < run_end(p, *np, start, level);) {
        if (p[i].level > level) {
            changed |= cancel_run(p, np, i, level + 1);
            i = run_end(p, *np, i, level + 1);
        } else {
            i++;
        }
    }
    const int end = run_end(p, *np, start, level);
    for (int k = start + 1; k < end; k += 2) {
        if (p[k].level != level || p[k].value.op != OP_DIVIDE) continue;
        const int ds = k + 1;
        int de = ds + 1;
        while (de < end && p[de].level > level) de += 2;
        for (int fs = start; fs < end;) {
            int fe = fs + 1;
            while (fe < end && p[fe].level > level) fe += 2;
            const bool numerator = fs == start || p[fs - 1].value.op != OP_DIVIDE;
            if (numerator && cancel_pair(p, np, fs, fe, ds, de, level)) return true;
            fs = fe + 1;
        }
    }
    return changed;
}

}  // namespace

int polydiv_simp(token *p, int *np) {
    if (p == tlhs || p == trhs || p == scratch || *np < 3) return 0;
    if (!cancel_run(p, np, 0, 1)) return 0;
    organize(p, np);
    return 1;
}
