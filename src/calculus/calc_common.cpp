// The simplification calculus results end in.
#include "calculus/calc_common.h"
#include "expand/unfactor.h"
#include "simplify/drivers.h"

void calc_result_simp(token *p, int *np, int quick) {
    (void)quick;
    if (*np <= 1) return;
    uf_tsimp(p, np);
    simpb_side(p, np, 1, 1);
}
