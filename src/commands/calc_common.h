// Helpers shared by the calculus command handlers.
#pragma once

#include "core/expr.h"

// The simplification every calculus result ends in (the full simplifier with
// polynomial division off; quick selects its unprotected expansion).
void calc_result_simp(token *p, int *np, int quick);

// Reads the decimal order that may follow a command's variable.  An empty
// text gives 1.  Text after the number, or a number below 1, prints "The
// order must be a positive integer."; one above max prints that the order is
// limited to max.  1 with the order in *order, else 0.
int read_order(const char *text, int max, int *order);

// True for the lone constant 0.
inline bool is_zero_expr(const token *p, int n) {
    return n == 1 && p[0].kind == K_CONSTANT && p[0].value.constant == 0.0;
}

// True when every constant of p is finite.
bool calc_all_finite(const token *p, int n);

// Appends src[0, m) to p at *np with its levels raised by by, and one token;
// ABORT_TOO_BIG first when p would pass n_tokens.
void calc_append(token *p, int *np, const token *src, int m, int by);
inline void calc_append_token(token *p, int *np, token t) { calc_append(p, np, &t, 1, 0); }

// Adds by (which may be negative) to every level of p[from, to).
inline void calc_raise(token *p, int from, int to, int by) {
    for (int i = from; i < to; i++) p[i].level += by;
}

// Prime count of an encoded variable, and the variable with count primes.
inline int var_primes(long v) { return (int)((v / VAR_PRIME_STEP) & 7); }
inline long var_with_primes(long v, int count) {
    return (v & ~(long)(7L * VAR_PRIME_STEP)) | ((long)count * VAR_PRIME_STEP);
}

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

// Highest order the derivative command takes.  A polynomial reaches 0 long
// before it and stops there.
constexpr int MAX_DERIVATIVE_ORDER = 1000;
// Processor seconds the orders of one derivative command may take: some
// derivatives grow with every order (those of x^t gain a factor t-k each
// time), and the full simplification of each costs more than the last.
extern double derivative_seconds;
// Highest order the integrate command takes: 1/order! must stay a double.
constexpr int MAX_INTEGRATE_ORDER = 100;
