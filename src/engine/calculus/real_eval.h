// A compiled real evaluator for expressions in one variable: the token array
// is turned once into postfix steps, which are then run at many points.  For
// numerical integration, where the integrand is sampled up to a million times.
#pragma once

#include <vector>

#include "core/expr.h"

struct real_step {
    int what;  // 0 constant, 1 the variable, 2 operator
    int op;    // operator code when what is 2
    double c;  // the constant when what is 0
};

enum real_eval_status {
    REAL_OK = 0,         // a finite or non-finite real value
    REAL_NOT_REAL = 1,   // the value is complex (a negative base to a fractional power)
    REAL_NOT_FINITE = 2, // when folding: a step gave an infinity or NaN
};

class real_program {
  public:
    // Compiles p[0..n) in the variable v (0: no variable).  False when the
    // expression holds another variable, an operator other than + - * / ^,
    // or malformed levels; the program is then unusable.
    bool compile(const token *p, int n, long v);
    // Value at v = x in *out.  Division by zero and overflow give IEEE
    // infinities or NaN; the caller tests the value.  With folding, each
    // step rounds as the constant folder of the simplifier does (a sum
    // below epsilon of its first operand is 0, a product or quotient within
    // small_epsilon of a whole number is that number), and REAL_NOT_FINITE
    // comes as soon as a step is not finite (1/0 then ^-2 would otherwise
    // give a finite 0).
    real_eval_status run(double x, double *out, bool folding = false);

  private:
    bool compile_range(const token *p, int a, int b, long v);
    std::vector<real_step> steps_;
    std::vector<double> stack_;
};

// True with the value in *d when p[0, n) is a constant expression whose
// value is a finite real number (e# and pi count as constants).
bool real_constant_value(const token *p, int n, double *d);
