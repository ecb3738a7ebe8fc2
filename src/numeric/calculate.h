// Numeric evaluation: the evaluating simplification, the calculate command
// (plug in values, iterate, one result per choice of signs) and the running
// tally.  The handlers calculate_cmd and tally_cmd are declared with the
// other command handlers in frontend/commands.h.
#pragma once

#include "core/expr.h"

// Evaluates an expression as far as it goes: e# and pi become numbers, roots
// of constants are computed, and complex results are collected into
// re + im*i#.  In place; the length may change (ABORT_TOO_BIG when it would
// pass n_tokens, ABORT_FPE on an arithmetic error).  Clobbers scratch.
void calc_simp(token *expr, int *length);

// Most sign-variable combinations calculate prints for one formula.
constexpr long CALC_MAX_SIGN_COMBINATIONS = 64;
