// A budget of processor time for a command that repeats one step many times
// (an iteration, the terms of a sum, the orders of a derivative).  Such a
// command checks its budget before each step and stops by itself, with a
// message, once the steps have taken too long; the check also answers the
// user's Ctrl-C.
#pragma once

#include <ctime>

#include "core/expr.h"

class cpu_budget {
  public:
    explicit cpu_budget(double seconds) : seconds_(seconds), start_(clock()) {}
    // True once more than the budget's seconds have been spent since it
    // began; throws ABORT_INTERRUPT first when Ctrl-C was pressed.
    bool spent() const {
        poll_interrupt();
        return (double)(clock() - start_) / CLOCKS_PER_SEC > seconds_;
    }

  private:
    double seconds_;
    clock_t start_;
};
