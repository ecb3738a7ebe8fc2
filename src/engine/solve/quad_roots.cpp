// Roots of a quadratic with numeric coefficients.  See quad_roots.h.
#include "engine/solve/quad_roots.h"

#include <cmath>

#include "core/expr.h"
#include "engine/simplify/constant.h"

namespace {

// Whether the quadratic formula, folded as constant arithmetic folds it
// (b^2, then 4*a, times c, then the difference), computes the exact
// discriminant.
bool discriminant_folds_exactly(double a, double b, double c) {
    double bb = b * b;
    if (!std::isfinite(bb) || std::fma(b, b, -bb) != 0.0) return false;
    double a4 = 4.0 * a;
    double q = a4 * c;
    if (!std::isfinite(q) || std::fma(a4, c, -q) != 0.0) return false;
    // A product in the subnormal range (or lost to 0) has rounded, whatever
    // the fma says of it.
    const double tiny = 2.2250738585072014e-308;
    if (b != 0.0 && std::fabs(bb) < tiny) return false;
    if (a != 0.0 && c != 0.0 && std::fabs(q) < tiny) return false;
    double d = bb - q;
    double bv = d - bb, av = d - bv;
    if ((bb - av) + (-q - bv) != 0.0) return false;  // the difference rounded
    // Constant folding clears a small difference unless it is an exact sum
    // of integers.
    if (std::fabs(d) < std::fabs(bb) * epsilon && !sum_keeps_exact(bb, -q, d)) return d == 0.0;
    return true;
}

}  // namespace

quad_roots quadratic_roots(double a, double b, double c) {
    quad_roots out;
    if (a == 0.0 || !std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c)) return out;
    // Scale by a power of two (exact) so that the largest coefficient is
    // near 1: the products below then neither overflow nor underflow.
    double big = std::fmax(std::fabs(a), std::fmax(std::fabs(b), std::fabs(c)));
    int k = std::ilogb(big);
    long double A = std::ldexp((long double)a, -k);
    long double B = std::ldexp((long double)b, -k);
    long double C = std::ldexp((long double)c, -k);
    // b^2 - 4ac from the products and their exact rounding errors.
    long double p = B * B, ep = std::fma(B, B, -p);
    long double q = A * C, eq = std::fma(A, C, -q);
    long double d = (p - 4 * q) + (ep - 4 * eq);
    if (d < 0) {
        out.complex = true;
        out.re = (double)(-B / (2 * A));
        out.im = (double)(std::sqrt(-d) / (2 * std::fabs(A)));
        if (!std::isfinite(out.re) || !std::isfinite(out.im)) return out;
        if (out.re == 0.0) out.re = 0.0;  // no negative zero
    } else {
        long double s = std::sqrt(d);
        long double h = -(B + std::copysign(s, B)) / 2;  // no cancellation
        long double r1 = h / A;
        long double r2 = h != 0 ? C / h : 0;
        out.r1 = (double)r1;
        out.r2 = (double)r2;
        if (!std::isfinite(out.r2)) return out;
        if (!std::isfinite(out.r1)) {
            out.only_r2 = true;
            return out;
        }
        if (out.r1 == 0.0) out.r1 = 0.0;
        if (out.r2 == 0.0) out.r2 = 0.0;
    }
    out.valid = true;
    if (!discriminant_folds_exactly(a, b, c)) return out;
    if (out.complex) {
        out.formula_exact = true;
        return out;
    }
    double mean = std::fabs(b / (2 * a));
    double small = std::fmin(std::fabs(out.r1), std::fabs(out.r2));
    out.formula_exact = std::isfinite(mean) && (small == 0.0 || mean <= QUAD_CANCELLATION_MAX * small);
    return out;
}
