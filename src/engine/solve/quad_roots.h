// Roots of a quadratic with numeric coefficients, to the precision of a
// double, and whether the quadratic formula folded in doubles keeps it.
#pragma once

// The largest ratio of |mean| to the smaller root for which mean -
// half-difference, folded in doubles, still gives that root to about 14
// digits.
constexpr double QUAD_CANCELLATION_MAX = 64;

struct quad_roots {
    bool valid = false;    // false: a is 0, a coefficient is not finite, or a root
                           // lies beyond the range of a double
    bool complex = false;  // the pair re +- im*i (im > 0); otherwise r1 and r2
    double r1 = 0, r2 = 0; // real roots, |r1| >= |r2|; r2 is c/(a*r1), not a difference
    double re = 0, im = 0;
    // Not valid, but only because r1 lies beyond the range of a double; r2
    // holds the other root (1e-300*x^2 + 1e300*x + 1 has -1e600 and -1e-300).
    bool only_r2 = false;
    // True when ((b^2 - 4*a*c)^0.5*sign - b)/(2*a), folded by constant
    // arithmetic in doubles, gives both roots to nearly full precision: b^2
    // and 4*a*c are exact doubles, their difference is exact and kept by the
    // cancellation tolerance, and the root nearer 0 is not much smaller than
    // the mean -b/(2*a), from which the formula subtracts.
    bool formula_exact = false;
};

// The roots of a*x^2 + b*x + c.  The discriminant is computed from the exact
// residuals of b*b and a*c (an fma each) in extended precision, and the
// root of smaller magnitude as c/(a*r1), so that neither cancellation in the
// discriminant nor the subtraction of nearly equal numbers costs digits.
// Coefficients anywhere in the double range (b^2 may overflow a double).
quad_roots quadratic_roots(double a, double b, double c);
