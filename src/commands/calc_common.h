// Helpers shared by the calculus command handlers: the order argument, the
// claim on a result space, the commands' limits; and, through calc_tokens.h,
// the token helpers of the calculus.
#pragma once

#include "core/expr.h"
#include "engine/calculus/calc_tokens.h"

// Reads the decimal order that may follow a command's variable.  An empty
// text gives 1.  Text after the number, or a number below 1, prints "The
// order must be a positive integer."; one above max prints that the order is
// limited to max.  1 with the order in *order, else 0.
int read_order(const char *text, int max, int *order);

// Equation space i as it is now; its arrays and lengths are given back by
// the destructor unless keep() was called.  For commands that build a result
// in a space taken from next_espace: whatever way the command ends, a space
// it did not keep holds nothing of the half-built result.
class space_claim {
  public:
    explicit space_claim(int i) : i_(i) {}
    void keep() { i_ = -1; }
    ~space_claim() {
        if (i_ >= 0) {
            n_lhs[i_] = 0;
            n_rhs[i_] = 0;
        }
    }

  private:
    int i_;
};

// Stores a result of length n, built in space dst (on its right side for an
// equation, else on its left), there: for an equation after a copy of space
// cur's left side, on which mark_left(left, count) runs when count > 0.
// Keeps the claim, makes dst current and shows it; returns 1.
int store_calc_result(int cur, int dst, bool equation, int n, space_claim &claim,
                      void (*mark_left)(token *left, int count), int count);

// Highest order the derivative command takes.  A polynomial reaches 0 long
// before it and stops there.
constexpr int MAX_DERIVATIVE_ORDER = 1000;
// Processor seconds the orders of one derivative command may take: some
// derivatives grow with every order (those of x^t gain a factor t-k each
// time), and the full simplification of each costs more than the last.
extern double derivative_seconds;
// Highest order the integrate command takes: 1/order! must stay a double.
constexpr int MAX_INTEGRATE_ORDER = 100;
