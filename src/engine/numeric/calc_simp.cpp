// The evaluating simplification behind calculate and the numeric results
// of the other commands.
#include "engine/numeric/calculate.h"

#include "core/flag_guard.h"
#include "core/parse.h"
#include "engine/expand/unfactor.h"
#include "engine/simplify/drivers.h"

void calc_simp(token *expr, int *length) {
    // in_calc_cmd is given back also when the evaluation aborts, so roots
    // are never evaluated by accident later.
    const flag_guard<int> evaluating(in_calc_cmd, 1);
    subst_constants(expr, length);
    simp_side(expr, length);
    uf_simp(expr, length);
    factorv(expr, length, VC_I);
    simp_side(expr, length);
    uf_simp(expr, length);
}
