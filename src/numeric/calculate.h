// Numeric evaluation: the evaluating simplification, the calculate command
// (plug in values, iterate, one result per choice of signs) and the running
// tally.  The handlers calculate_cmd and tally_cmd are declared with the
// other command handlers in frontend/commands.h.
#pragma once

#include "core/expr.h"

// Processor seconds after which "calculate" with iterations stops (5).
extern double calc_iterate_seconds;
// Whether a large value is stepped with its deep parts held back (true) or
// simplified whole at every step.
extern bool calc_held_steps;

// Evaluates an expression as far as it goes: e# and pi become numbers, roots
// of constants are computed, and complex results are collected into
// re + im*i#.  In place; the length may change (ABORT_TOO_BIG when it would
// pass n_tokens, ABORT_FPE on an arithmetic error).  Clobbers scratch.
void calc_simp(token *expr, int *length);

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
// Whether sum and product run a term that becomes a real number at every
// value through the compiled evaluator (true) or always step symbolically.
extern bool sum_compiled_terms;

// The sum (is_product 0) or product of the current equation's right side
// (or expression) as a variable steps by 1 from low to high, into a new
// space that is displayed but not made current.  1 on success, 0 after the
// message.
int sum_product(char *args, int is_product);
