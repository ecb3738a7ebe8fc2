// The evaluating simplification behind calculate and the numeric results
// of the other commands.
#include "engine/numeric/calculate.h"

#include "core/parse.h"
#include "engine/expand/unfactor.h"
#include "engine/simplify/drivers.h"

void calc_simp(token *expr, int *length) {
    calc_scope scope;
    subst_constants(expr, length);
    simp_side(expr, length);
    uf_simp(expr, length);
    factorv(expr, length, VC_I);
    simp_side(expr, length);
    uf_simp(expr, length);
}
