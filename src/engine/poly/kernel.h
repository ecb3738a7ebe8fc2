// The exact polynomial kernel: polynomials over the rationals in several
// variables, held by FLINT, with conversions to and from the token form.
//
// A polynomial side enters the kernel when it is a sum of products of
// constants, variables and sums, to whole constant powers, in any nesting
// (Horner forms included), and every constant is an integer or a rational
// with a small denominator that the double stands for within epsilon (0.1
// is 1/10, 0.333... is 1/3).  Anything else (i#, sign variables, a
// variable in an exponent, a division by a non-constant, a factorial, a
// modulus, a constant such as sqrt(2)) is declined, and the caller takes
// its floating-point way.  An integer constant beyond 2^53 has lost digits
// when it was rounded to a double; it enters as "rounded", and callers that
// need exact input decline it too.
//
// Every conversion is bounded: no variable's degree above
// POLY_KERNEL_MAX_DEGREE, no intermediate polynomial above
// POLY_KERNEL_MAX_TERMS terms, no product of more than POLY_KERNEL_MAX_WORK
// term pairs.  A side beyond the bounds is declined, so the kernel never
// runs away on x^1000000000 - 1.
#pragma once

#include <flint/fmpq_mpoly.h>
#include <flint/fmpz_poly.h>

#include <vector>

#include "core/expr.h"

constexpr long POLY_KERNEL_MAX_DEGREE = 100000;
constexpr long POLY_KERNEL_MAX_TERMS = 200000;
constexpr double POLY_KERNEL_MAX_WORK = 4e7;
constexpr int POLY_KERNEL_MAX_VARS = 64;
// Factoring is attempted only below these (FLINT's factoring grows fast
// with the degree): each variable's degree and the number of terms.
constexpr long POLY_FACTOR_MAX_DEGREE = 1200;
constexpr long POLY_FACTOR_MAX_TERMS = 4000;
// Certified complex roots are sought only up to this degree: their cost
// grows with the cube of the degree (and the precision the roots need), and
// a polynomial of higher degree has more roots than the equation spaces
// could show.
constexpr long POLY_ROOTS_MAX_DEGREE = 200;
// In several variables: the sum of the variables' degrees and the terms.
constexpr long POLY_FACTOR_MAX_DEGREE_SUM = 120;
constexpr long POLY_FACTOR_MAX_TERMS_MULTI = 1000;
// The largest denominator a constant may stand for.
constexpr long POLY_KERNEL_MAX_DENOMINATOR = 1000000;

// Q[v1, ..., vn] over given variables, in the order they first occur in
// the operands (so that results keep the user's order of variables), with
// lexicographic order of monomials in that variable order.
class poly_ring {
  public:
    explicit poly_ring(const std::vector<long> &vars);
    ~poly_ring();
    poly_ring(const poly_ring &) = delete;
    poly_ring &operator=(const poly_ring &) = delete;

    int size() const { return (int)vars_.size(); }
    long var(int i) const { return vars_[i]; }
    // Index of v in the ring, -1 when it is none of its variables.
    int index(long v) const;
    const fmpq_mpoly_ctx_struct *ctx() const { return ctx_; }
    fmpq_mpoly_ctx_struct *ctx() { return ctx_; }

  private:
    std::vector<long> vars_;
    fmpq_mpoly_ctx_t ctx_;
};

// One polynomial of a ring.
class kpoly {
  public:
    explicit kpoly(const poly_ring &r);
    ~kpoly();
    kpoly(const kpoly &) = delete;
    kpoly &operator=(const kpoly &) = delete;

    fmpq_mpoly_struct *p() { return p_; }
    const fmpq_mpoly_struct *p() const { return p_; }
    const poly_ring &ring() const { return r_; }
    const fmpq_mpoly_ctx_struct *ctx() const { return r_.ctx(); }
    long length() const;
    long degree(int var_index) const;
    bool is_zero() const;
    bool is_constant() const;

  private:
    const poly_ring &r_;
    fmpq_mpoly_t p_;
};

enum poly_entry {
    POLY_DECLINED = 0,  // not a polynomial the kernel takes
    POLY_EXACT = 1,     // converted exactly
    POLY_ROUNDED = 2,   // converted, but a constant beyond 2^53 was rounded
};

// Adds the variables of p[0, n) not yet in *vars, in the order they occur.  False
// when a variable the kernel does not take (i#, a sign variable, null)
// occurs, or there would be more than POLY_KERNEL_MAX_VARS.
bool poly_collect_vars(const token *p, int n, std::vector<long> *vars);

// The rational a double stands for: an integer, or p/q with q up to
// POLY_KERNEL_MAX_DENOMINATOR within epsilon (relative).  POLY_EXACT,
// POLY_ROUNDED (an integer beyond 2^53, taken as it is) or POLY_DECLINED.
int poly_constant_to_fmpq(double d, fmpq_t out);

// The exact binary fraction the finite double d is, into out.
void poly_double_to_fmpq(double d, fmpq_t out);

// Converts p[0, n) (any level structure) into *out.  Returns a poly_entry.
int poly_from_tokens(const token *p, int n, kpoly *out);

// The most tokens poly_to_tokens can write for a (its length at most).
long poly_token_bound(const kpoly &a);

// Writes a in the expanded token form of the program (terms joined at level
// 1, each coefficient rounded once to a double), in level normal form, into
// out with room for cap tokens.  False when it does not fit or a
// coefficient is beyond the range of a double.
bool poly_to_tokens(const kpoly &a, token *out, int *n, int cap);

// Replaces the univariate a, converted as POLY_ROUNDED (a polynomial
// multiplied out in doubles, such as (x+1)^100), by the exact polynomial it
// stands for: the product of its rational roots' linear factors, found from
// its exact lowest and leading coefficients with their multiplicities, and
// an integer cofactor, when that product matches every coefficient of a
// within 1e-12.  False, with a unchanged, when there is no such polynomial.
bool poly_recover_rounded(kpoly *a);
// The linear factors poly_recover_rounded found: x to the power low, and
// each (q*x - p) to the power m; complete when the cofactor is a constant,
// so that these are all the factors of the recovered polynomial.
struct poly_linear_split {
    bool complete = false;
    long low = 0;
    struct root {
        long p, q, m;
    };
    std::vector<root> roots;
};
bool poly_recover_rounded(kpoly *a, poly_linear_split *split);
// The same, with the candidate roots taken only nearest to 0 first while
// their multiplicities fit the degree.  poly_recover_rounded gives the same
// answer wherever this one recovers; where it does not (near a root of high
// multiplicity other candidates vanish to within the rounding too, as they
// do when the leading coefficient or the content is not 1, in
// (x+1)^60*(2x-1)^2 or 3*(x+1)^60*(x-2)^3), it looks for the multiplicities
// of a split into linear factors that the exact end coefficients and the
// power sums of the roots allow, and else deflates by the roots of highest
// multiplicity; the product found is checked against every coefficient.
bool poly_recover_rounded_nearest_first(kpoly *a, poly_linear_split *split);

// ---------------------------------------------------------------- entry points for others

// One irreducible factor of a univariate polynomial over Q.
struct poly_irreducible {
    std::vector<token> tokens;  // the factor, expanded, in level normal form
    fmpz_poly_t coeffs;         // its primitive integer coefficients
    int multiplicity;
    poly_irreducible();
    ~poly_irreducible();
    poly_irreducible(const poly_irreducible &) = delete;
    poly_irreducible &operator=(const poly_irreducible &) = delete;
    poly_irreducible(poly_irreducible &&o) noexcept;
};

struct poly_factorization {
    double content = 1;  // the rational constant, rounded once
    std::vector<poly_irreducible> factors;
};

// Factors the univariate polynomial p[0, n) in *vp (0: the one variable it
// holds, set on return) into its content and irreducible factors over Q,
// each primitive with a positive leading coefficient and its
// multiplicity, so that p = content * prod factor^multiplicity.  A side
// multiplied out in doubles is taken as the exact polynomial it stands for
// (poly_recover_rounded).  False when p is not a polynomial in one variable
// within the factoring bounds, or a factor does not fit n_tokens.
bool poly_factor_univariate(const token *p, int n, long *vp, poly_factorization *out);

// One complex root: midpoint and radius of a box certified to hold it.
struct poly_root {
    double re, im;          // midpoint
    double re_rad, im_rad;  // half-widths of the box
};

// All complex roots of the squarefree (for example irreducible) integer
// polynomial f, certified by Arb to hold each root in its box, to about
// 15 significant digits: the real roots first in increasing order (im and
// im_rad exactly 0), then conjugate pairs, the upper one first.  False for a
// constant or non-squarefree f or one of degree above
// POLY_FACTOR_MAX_DEGREE.
bool poly_complex_roots(const fmpz_poly_t f, std::vector<poly_root> *roots);

// ---------------------------------------------------------------- exact routines (exact.cpp)
//
// The exact counterparts of the division, GCD and factoring routines
// declared in poly.h, with the same results in the same work areas.  Each
// returns POLY_KERNEL_DECLINED when an operand does not enter the kernel
// exactly, and the caller then runs its floating-point routine.

constexpr int POLY_KERNEL_DECLINED = -100;

int poly_div_exact(const token *d1, int n1, const token *d2, int n2, long *vp);
int smart_div_exact(const token *d1, int n1, const token *d2, int n2);
int poly_gcd_exact(const token *a, int na, const token *b, int nb, long v);
int poly2_gcd_exact(const token *a, int na, const token *b, int nb, long v);
// Splits the sum p[start, start+count) (operators at level L) into its
// content and irreducible factors over Q, each with its multiplicity as a
// power, in place.  1 when split, 0 when irreducible or when the product
// would not fit.
int pf_sub_exact(token *p, int *np, int start, int count, int L);
