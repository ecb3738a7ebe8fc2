// The fraction finder: recognising a floating-point constant as a ratio of
// two integers, and writing such constants into an expression as explicit
// divisions so that 0.5*x reads x/2.
#include <cmath>

#include "core/fraction.h"
#include "core/message.h"

// Approximate greatest common divisor of two doubles by Euclid's algorithm
// on the absolute values, with a remainder counting as zero when it lies
// within large*epsilon of 0 or of the divisor.  Returns 0 when no divisor is
// found: a value of 1e14 or more (beyond exact integers), a smaller value
// lost in the tolerance of the larger, no convergence in 49 rounds, or a
// divisor too small to trust.
double gcd(double a, double b) {
    double large = fabs(a), small = fabs(b);
    if (!std::isfinite(large) || !std::isfinite(small)) return 0.0;
    if (small > large) {
        double t = large;
        large = small;
        small = t;
    }
    if (large >= 1e14) return 0.0;
    double tol = large * epsilon;  // fixed by the first, largest value
    if (tol >= small) return 0.0;
    for (int round = 0; round < 49; round++) {
        double r = fmod(large, small);
        if (r <= tol || small - r <= tol) {
            // guarded by ToleranceEdges.ApproximateGcdTrust
            if (r == 0.0 || small > 100.0 * tol) return small;
            return 0.0;
        }
        large = small;
        small = r;
    }
    return 0.0;
}

// x rounded to the nearest integer, halves away from zero.
double my_round(double x) {
    if (x >= 0.0) return trunc(x + 0.5);
    return trunc(x - 0.5);
}

// Finds num/den == x (within a relative small_epsilon) with |num| and den
// below 1e12, reduced, den positive.  An integral x gives x/1.  Returns 1 on
// success; on failure returns 0 with *num = x and *den = 1.
int f_to_fraction(double x, double *num, double *den) {
    *num = x;
    *den = 1.0;
    double ipart;
    if (modf(x, &ipart) == 0.0) return 1;  // integers (and infinities) are their own ratio
    double g = gcd(1.0, x);
    if (!(g > epsilon)) return 0;
    double n = my_round(x / g);
    double d = my_round(1.0 / g);
    if (fabs(n) >= 1e12 || d >= 1e12 || d < 1.5) return 0;
    double g2 = gcd(n, d);
    if (modf(g2, &ipart) != 0.0) {
        msg_text("Error in gcd() function!\n");
        return 0;
    }
    if (g2 > 1.0) {
        n /= g2;
        d /= g2;
    }
    double q = n / d;
    if (fabs(q - x) > fabs(q) * small_epsilon) return 0;  // guarded by ToleranceEdges.FractionFinder
    *num = n;
    *den = d;
    return 1;
}

// Rewrites every constant that is a simple fraction num/den (den > 1) into an
// explicit division, left to right.  A factor heading a product moves its
// denominator to the end of the product's numerator (0.75*x*y -> 3*x*y/4,
// 0.5*x -> x/2); any other constant becomes num/den in place, parenthesised
// unless it already stands before a division (x + 0.5 -> x + (1/2),
// 0.5/x -> 1/2/x).  A constant that is itself a divisor is left alone.
// In place; the length grows by 2 for each constant written out (by 0 when a
// leading factor of 1 is dropped); aborts with ABORT_TOO_BIG, before touching
// the array, when there is no room for two more tokens.  Returns nothing.
void make_fractions(token *p, int *np) {
    int n = *np;
    for (int i = 0; i < n; i += 2) {
        if (p[i].kind != K_CONSTANT) continue;
        int level = p[i].level;
        if (i > 0 && p[i - 1].level == level && p[i - 1].value.op == OP_DIVIDE) continue;
        double num, den;
        if (!f_to_fraction(p[i].value.constant, &num, &den) || den == 1.0) continue;
        if (n + 2 > n_tokens) error_huge();
        if (i + 1 < n && p[i + 1].level == level && p[i + 1].value.op == OP_TIMES) {
            // The constant leads a product: find where the product's
            // numerator ends (end of expression, a shallower operator, or a
            // division of this product).
            int end = i + 1;
            for (; end < n; end += 2) {
                if (p[end].level < level) break;
                if (p[end].level == level && p[end].value.op == OP_DIVIDE) break;
            }
            if (num != 1.0) {
                p[i].value.constant = num;
                for (int k = n - 1; k >= end; k--) p[k + 2] = p[k];
                p[end] = make_operator(OP_DIVIDE, level);
                p[end + 1] = make_constant(den, level);
                n += 2;
                *np = n;
            } else {
                // A factor of 1 is dropped: shift the rest of the numerator
                // left over "1 *" and put "/ den" in the room freed at its end.
                for (int k = i; k < end - 2; k++) p[k] = p[k + 2];
                p[end - 2] = make_operator(OP_DIVIDE, level);
                p[end - 1] = make_constant(den, level);
                i -= 2;  // look again at the operand now at position i
            }
            continue;
        }
        int raise = (n > 1 && !(i + 1 < n && p[i + 1].level == level &&
                                p[i + 1].value.op == OP_DIVIDE))
                        ? 1
                        : 0;
        for (int k = n - 1; k > i; k--) p[k + 2] = p[k];
        p[i] = make_constant(num, level + raise);
        p[i + 1] = make_operator(OP_DIVIDE, level + raise);
        p[i + 2] = make_constant(den, level + raise);
        n += 2;
        *np = n;
        i += 2;  // the denominator just written needs no look
    }
}
