// The simplification calculus results end in.
#include "calculus/calc_common.h"
#include "simplify/simplify.h"

// Simplifies finished results, checks them for infinite or NaN constants, appends level-shifted
// token runs within the n_tokens limit, and parses a command's optional order.
void calc_result_simp(token *p, int *np, int quick) { simpa_side(p, np, 0, quick); }
