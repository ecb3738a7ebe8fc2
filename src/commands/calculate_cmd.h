// The limits of the calculate, sum and product commands, and the sum and
// product worker.  The handlers are declared with the others in
// commands/commands.h.
#pragma once

#include "core/expr.h"

// Processor seconds after which "calculate" with iterations stops (5).
extern double calc_iterate_seconds;

// Most sign-variable combinations calculate prints for one formula.
constexpr long CALC_MAX_SIGN_COMBINATIONS = 64;

// Largest magnitude a bound of sum and product may have: from 2^53 on,
// adding 1 to a double no longer changes it.
constexpr double SUM_MAX_BOUND = 9007199254740992.0;
// Most terms one sum or product may have: a million terms of a short
// formula take about a second.
constexpr long SUM_MAX_TERMS = 1000000;
// Most tokens one sum or product may simplify in all (the formula and the
// result, summed over the steps): about ten seconds of work.  Once 1024
// terms are done the work so far predicts the whole, and a sum that could
// not finish is refused; a result that keeps growing stops with
// "Expression too big!" once the work is spent.
constexpr long SUM_MAX_WORK = 10000000;
// Processor seconds after which a sum or product stops with a message and
// stores nothing: 10, the time SUM_MAX_WORK stands for (the tests make it
// smaller).
extern double sum_seconds;

// The sum (is_product 0) or product of the current equation's right side
// (or expression) as a variable steps by 1 from low to high, into a new
// space that is displayed but not made current.  1 on success, 0 after the
// message.
int sum_product(char *args, int is_product);
