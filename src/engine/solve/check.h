// Checking solutions against the equation they came from.
//
// Raising both sides to a power, squaring away a root, multiplying through
// by a divisor or cancelling one can bring in values that are not
// solutions.  The routines here substitute a solution back into the
// original equation, numerically, under every choice of its sign variables,
// and say which choices fail.
#pragma once

#include <complex>
#include <string>
#include <vector>

#include "core/expr.h"

// ---------------------------------------------------------------- evaluation

// Values of the variables of one evaluation, by encoded variable.
struct check_point {
    std::vector<std::pair<int32_t, std::complex<double>>> values;
    void set(long v, std::complex<double> x);
    bool get(long v, std::complex<double> *x) const;
};

// What an evaluation found.
enum check_status {
    CHECK_VALUE,      // a finite value
    CHECK_UNDEFINED,  // a divisor (or 0 to a negative power, a factorial pole) is 0
    CHECK_UNKNOWN,    // no value: an unknown variable, an overflow, a modulus of
                      // complex values, an infinite constant
};

// Value of p[0..n) at pt in complex doubles, in the program's own
// conventions: the real odd root of a negative real base ((-8)^(1/3) is -2),
// the principal value of every other non-integer power, e#, pi and i#, the
// remainder with the sign of the dividend (or true_modulus), the signed
// gamma function for non-integer factorials.  Sums snap to 0 under epsilon
// (exact sums of integers below 2^53 excepted) and products to integers
// under small_epsilon, as constant folding does.
// *scale receives the largest magnitude met on the way.  Reads only; the
// recursion is as deep as the nesting.
check_status check_eval(const token *p, int n, const check_point &pt, std::complex<double> *value,
                        double *scale);

// ---------------------------------------------------------------- solutions

// Result of checking one solution.
struct check_report {
    std::vector<long> signs;       // the sign variables of the solution, by subscript
    std::vector<unsigned> failed;  // the choices that fail: bit k set is signs[k] = -1
    std::vector<unsigned> kept;    // the other choices
    bool checked = false;          // false: too many sign variables, nothing was tried
    // The solution's integer variables ran through a range of values (the
    // verdicts then cover only the values tried).
    bool integers_sampled = false;
    // Kept choices that hold for some values of the integer variables only,
    // with those values in words ("integer <= 0", "integer = -1").
    std::vector<std::pair<unsigned, std::string>> partial;
};

// Checks the solution v = sol of the equation l = r: every choice of the
// solution's sign variables (at most CHECK_MAX_SIGNS of them) is tried at a
// few points of the other variables.  A choice fails when at no point it
// satisfies the equation and at one point at least the solution is infinite
// or not a number, the equation is undefined there, or its sides differ.  A
// choice that could not be evaluated anywhere is kept.  Integer variables
// of the solution (x = 2 + 5*integer) run through a range of integers, so
// that a choice holding for some of them only (for integer >= 0 when the
// remainder takes the sign of the dividend) is kept with those values named.
constexpr int CHECK_MAX_SIGNS = 6;
check_report check_solution(const token *l, int nl, const token *r, int nr, long v, const token *sol,
                            int nsol);

// "sign1 = -1", "sign1 = 1, sign2 = -1": one choice in words.
std::string check_choice_text(const check_report &rep, unsigned choice);

// Replaces every sign variable of rep.signs in p[0..n) by its value under
// choice.  In place, the length is unchanged.
void check_substitute_choice(token *p, int n, const check_report &rep, unsigned choice);
