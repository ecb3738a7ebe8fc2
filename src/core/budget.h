// Budgets of processor time.
//
// cpu_budget: for a command that repeats one step many times (an iteration,
// the terms of a sum, the orders of a derivative).  An interrupt ends the
// whole program and loses every equation space, so such a command checks its
// budget before each step and stops by itself, with a message, once the
// steps have taken too long; the check also answers the user's Ctrl-C.
//
// work_budget: a bound on one unit of work that cannot be cut into steps by
// its caller (one full simplification, one calculate step, one polynomial
// division or GCD, a whole input line).  The hot loops of the simplifier and
// of the polynomial routines call budget_check(); once the innermost budget
// in force is spent it throws ABORT_BUDGET, and every later check in the same
// line throws again, so a routine that turns aborts into a quiet failure
// cannot carry the line on.  The prompt loop then gives every space back and
// names the command and the unit of work that ran too long.
#pragma once

#include <ctime>

#include "core/expr.h"

// Seconds of processor time for each unit of work.  budget_scale multiplies
// them all, and the seconds of every cpu_budget too (the sanitizer builds
// start it above 1, the fuzzing targets below).
extern double simplify_budget_seconds;  // one full simplification
extern double calc_step_seconds;        // one evaluation step of calculate
extern double kernel_budget_seconds;    // one polynomial division, GCD or factoring
extern double line_budget_seconds;      // everything one input line does
extern double budget_scale;

class cpu_budget {
  public:
    // seconds times budget_scale, from now.
    explicit cpu_budget(double seconds) : seconds_(seconds * budget_scale), start_(clock()) {}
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

class work_budget {
  public:
    // Limits the work while the object lives to seconds (times budget_scale)
    // from now, or to the enclosing budget's limit where that comes first.
    // what names the unit of work in the message ("one simplification").
    work_budget(double seconds, const char *what);
    ~work_budget();
    work_budget(const work_budget &) = delete;
    work_budget &operator=(const work_budget &) = delete;

  protected:
    struct state {
        double deadline;  // processor seconds; HUGE_VAL when no budget is in force
        double seconds;
        const char *what;
    };
    explicit work_budget(const state &fresh);

  private:
    state saved_;
};

// The budget of one input line: starts afresh (an enclosing line, when a
// file is read, does not shorten it) and clears the record of a spent budget.
class line_budget : public work_budget {
  public:
    line_budget();
    ~line_budget();

  private:
    bool saved_spent_;
    const char *saved_command_;
    const char *saved_kind_;
};

// The name of the command the current line runs, for the message; nullptr
// for an entry.
void budget_set_command(const char *name);

// For a line that is no command: what it does ("solve"), for the message;
// "entry" unless set.
void budget_set_line_kind(const char *kind);

// True once a budget was spent during the current line.
bool budget_spent();

// Prints the message of a spent budget: the command, the unit of work and
// its seconds, and that no space changed.
void budget_report();

namespace budget_detail {
extern int countdown;
extern int interval;
extern double last_read;
void check_clock();
}  // namespace budget_detail

// Cheap enough for inner loops: reads the clock only every so many calls, up
// to a thousand while the calls are quick, fewer while each takes long.
inline void budget_check() {
    if (--budget_detail::countdown <= 0) budget_detail::check_clock();
}
