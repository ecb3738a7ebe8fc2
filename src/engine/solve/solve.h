// The solver: isolates one variable (or zero) in an equation by applying
// inverse operations to both sides, with the quadratic formula and a few
// fallback strategies when no single step applies.
//
// The driver works in the shared pair tlhs/trhs; the wanted variable is always
// isolated in tlhs, and the caller's arrays are written back on success (and
// before a nested solve for zero).
#pragma once

#include <complex>
#include <vector>

#include "core/expr.h"

// Solves equation space en for the want held in equation space want_en (its
// left side, or its right side when the left is empty; the variable then ends
// up alone on that side of en).  Empties want_en whatever the outcome, prints
// "Solve failed." on failure.  A solution in a variable is then substituted
// into the equation as it was: when no choice of its sign variables
// satisfies it, "There are no solutions." and the equation is put back, as
// for a failed solve; when some choices fail, one remaining choice is
// written into the result and print_solve_note names the failed ones.
// Returns the result of solve_sub, or 0.  When want_free, the want space
// only carries the variable and may take a further solution; otherwise it is
// left for its caller to give back.
int solve(int want_en, int en, bool want_free = false);

// Prints, after the result of a solve, the line naming the sign choices of
// the solution that do not satisfy the original equation (when some did
// not), and forgets it.
void print_solve_note();

// The spaces that hold the solutions of the last solve, in order, when it
// found several (empty when its one solution is in the solved space), until
// print_solve_result shows them.
const std::vector<int> &solve_solution_spaces();
// How often each of those solutions is a root, in the same order.
const std::vector<int> &solve_solution_multiplicities();
// Forgets the solutions of the last solve (print_solve_result does, after
// showing them).
void solve_forget_solutions();

// One solution of an equation: the value of the variable, how often it is a
// root, and its numeric value (NaN when it holds a sign variable).
struct solve_root {
    std::vector<token> tokens;
    int multiplicity;
    std::complex<double> value;
};

// Finds every solution of l = r for v when l - r is a polynomial in v alone
// with exact coefficients, of degree 3 or more, or of degree 2 with the root
// 0 (one quadratic, and a*x^4 + b*x^2 + c with b, c != 0, are left to the
// isolation steps), or of any degree with
// every_degree (the roots of a quadratic then given one by one).  Each
// distinct root once, real ones first in increasing order.  Returns 1 with
// *out filled, -1 for a polynomial it leaves to the isolation steps, 0 when
// l - r is no such polynomial.
int solve_polynomial(const token *l, int nl, const token *r, int nr, long v, std::vector<solve_root> *out,
                     bool every_degree = false);

// The degree in v of p[0..n) when it is a polynomial in v with constant
// coefficients (-1 for the polynomial 0), else -1.
long polynomial_degree(const token *p, int n, long v);

// Solves l = r for v when it reduces to simpler equations: l - r a product
// with two factors or more holding v (each factor = 0 solved, down to the
// polynomial roots or the isolation steps), or a polynomial in one power
// c^(a*v+b) with powers of the same base rate (t = c^(a*v) solved first,
// its positive real roots then for v).  Each value once.  1 with *out
// filled, 0 when it does not reduce or gives no solution.
int solve_reduced(const token *l, int nl, const token *r, int nr, long v, std::vector<solve_root> *out);

// Solves side1 = side2 for want (one token: a variable, or the constant 0 for
// "solve for zero").  0 on failure, 1 on success, 2 on success after the
// possible solution v = 0 was divided out.  On success side1 holds exactly the
// want and side2 the solution, lengths updated; both arrays need n_tokens of
// room.  Clobbers tlhs, trhs and scratch.
int solve_sub(const token *want, int want_len, token *side1, int *len1, token *side2, int *len2);

// solve_sub for a variable, with the solution then checked against side1 =
// side2 as they were given: 0 (the sides put back) when no choice of its
// sign variables satisfies the equation; when some fail and one remains,
// that choice is written into the solution.  For commands that solve on
// their own arrays.
int solve_sub_checked(const token *want, int want_len, token *side1, int *len1, token *side2, int *len2);

// Puts the power with constant exponent d whose base holds v alone on the left
// of tlhs = trhs, then raises both sides to 1/d.  0 on failure.
int increase(double d, long v);

// ---------------------------------------------------------------- isolation steps

// Undoes operation op, whose operand starts at the term beginning at
// `operand` inside side1, on both sides: appends the inverse operation (see
// isolate.cpp) to both sides, or for powers, moduli, logarithms and
// factorials rewrites side1 directly.  In place; both lengths may grow, and
// ABORT_TOO_BIG is raised before either side would pass n_tokens.  Returns 1
// when both sides were rewritten, 0 when the step does not apply or failed
// (after printing the reason where there is one).
int g_of_f(int op, token *operand, token *side1, int *length1, token *side2, int *length2);

// Clears the repeat counter of g_of_f's loop guard; called at the start of
// every solve.
void g_of_f_reset_guard();

// Replaces both sides by their reciprocals: each grows by 2 (ABORT_TOO_BIG
// first when that would pass n_tokens).  Always returns 1.
int take_reciprocal(token *side1, int *length1, token *side2, int *length2);

// g_of_f sets g_of_f_no_solution when it finds that the equation has no
// solution (x % 5 = 7, c^x = 0) and says so, unless g_of_f_quiet_no_solution
// is set: the solver then has a solution set aside and says nothing.
extern bool g_of_f_no_solution;
extern bool g_of_f_quiet_no_solution;

// Recognises a*X^2 + b*X + c in trhs (the zero form 0 = trhs, X a power of an
// expression in v) and rewrites tlhs/trhs into X = formula with a fresh sign
// variable.  Returns 1 when it did, 0 otherwise (trhs is left expanded and
// collected by powers of v).  ABORT_TOO_BIG when the formula would not fit.
int quad_solve(long v);

// tlhs = 0 (in trhs) where tlhs is a product of two factors linear in v with
// numeric coefficients and of nonzero constants, and multiplying the factors
// out would round a coefficient: the roots are read off the factors
// ((x-1)*(x-1.0000001) = 0 has the roots 1 and 1.0000001, which the
// expanded x^2 - 2.0000001*x + 1.0000001 no longer has).  On success tlhs
// holds v and trhs the roots with a new sign variable; returns 1.  Otherwise
// changes nothing and returns 0.
int linear_factors_solve(long v);
