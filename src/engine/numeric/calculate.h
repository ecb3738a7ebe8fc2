// Numeric evaluation: the evaluating simplification that the calculate
// command and the numeric results of other commands rest on.
#pragma once

#include "core/expr.h"

// Evaluates an expression as far as it goes: e# and pi become numbers, roots
// of constants are computed, and complex results are collected into
// re + im*i#.  In place; the length may change (ABORT_TOO_BIG when it would
// pass n_tokens, ABORT_FPE on an arithmetic error).  Clobbers scratch.
void calc_simp(token *expr, int *length);

// in_calc_cmd is set while an evaluation runs and cleared afterwards, also
// when the evaluation aborts, so roots are never evaluated by accident later.
struct calc_scope {
    calc_scope() { in_calc_cmd = 1; }
    ~calc_scope() { in_calc_cmd = 0; }
};
