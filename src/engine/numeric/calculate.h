// Numeric evaluation: the evaluating simplification that the calculate
// command and the numeric results of other commands rest on.
#pragma once

#include "core/expr.h"

// Evaluates an expression as far as it goes: e# and pi become numbers, roots
// of constants are computed, and complex results are collected into
// re + im*i#.  In place; the length may change (ABORT_TOO_BIG when it would
// pass n_tokens, ABORT_FPE on an arithmetic error).  Clobbers scratch.
void calc_simp(token *expr, int *length);
