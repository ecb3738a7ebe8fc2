// Greatest common divisors of polynomials by Euclid's algorithm on top of
// poly_div, and the cancellation of common factors in fractions.
//
// A GCD is only accepted when it divides both operands with remainder 0, so
// a rounding remainder that happened to vanish in one division never makes a
// false common factor.  Like the divisions, the GCD routines fail quietly
// (result 0) when an expansion outgrows a work area; only ABORT_INTERNAL
// passes through.
#include <cstdio>

#include "display/list.h"
#include "expand/unfactor.h"
#include "poly/build.h"
#include "poly/poly.h"
#include "simplify/drivers.h"

using namespace poly_build;

int len_d;

// Most divisions of one Euclid loop.  Each division lowers the degree of the
// remainder, so real inputs end long before this.
constexpr int GCD_MAX_DIVISIONS = 1000;

int poly_gcd_loop(long *vp) {
    for (int count = 1; count <= GCD_MAX_DIVISIONS; count++) {
        if (!poly_div(trhs, n_trhs, gcd_divisor, len_d, vp)) return 0;
        if (is_zero(trhs, n_trhs)) return count;
        if (len_d > n_tokens || n_trhs > POLY_BUF_TOKENS) return 0;
        int n;
        copy(scratch, &n, trhs, n_trhs);
        copy(trhs, &n_trhs, gcd_divisor, len_d);
        copy(gcd_divisor, &len_d, scratch, n);
    }
    return 0;
}

// Runs a GCD routine with aborts other than ABORT_INTERNAL turned into a
// quiet failure.
template <typename F>
static int guarded(F body) {
    try {
        return body();
    } catch (const abort_error &e) {
        if (e.code == ABORT_INTERNAL) throw;
        return 0;
    }
}

// p divided by gcd_divisor leaves remainder 0 (the quotient is then in tlhs).
static bool divides_exactly(const token *p, int n, long *vp) {
    return poly_div(p, n, gcd_divisor, len_d, vp) != 0 && is_zero(trhs, n_trhs);
}

static void report(const char *text) { printf("%s\n", text); }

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
            report("Polynomial GCD found, but smaller divide failed.");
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

int poly_gcd(const token *a, int na, const token *b, int nb, long v) {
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
            report("Polynomial GCD found, but smaller divide failed.");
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

int poly2_gcd(const token *a, int na, const token *b, int nb, long v) {
    return guarded([&] { return poly2_gcd_sub(a, na, b, nb, v); });
}

// ---------------------------------------------------------------- factors

int remove_factors() {
    if (debug_level > 2) report("Entering remove_factors() with:");
    list_debug(3, tlhs, n_tlhs, nullptr, 0);
    const int limit = driver_round_limit();
    for (int round = 0;; round++) {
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

int run_end(const token *p, int n, int start, int level) {
    int i = start;
    while (i < n && p[i].level >= level) i++;
    return i;
}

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
