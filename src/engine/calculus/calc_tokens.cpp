// Token helpers of the calculus.
#include "engine/calculus/calc_tokens.h"

#include <cmath>

#include "engine/simplify/simplify.h"

void calc_result_simp(token *p, int *np, int quick) { simpa_side(p, np, 0, quick); }

bool calc_all_finite(const token *p, int n) {
    // Operands sit at even positions with operators between them, so a step of 2 meets every
    // constant; n = 0 gives true.
    for (int i = 0; i < n; i += 2)
        if (p[i].kind == K_CONSTANT && !std::isfinite(p[i].value.constant)) return false;
    return true;
}

void calc_append(token *p, int *np, const token *src, int m, int by) {
    // Tested before any token is written; a total of exactly n_tokens still fits.
    if (*np + m > n_tokens) error_huge();
    for (int k = 0; k < m; k++) {
        p[*np + k] = src[k];
        p[*np + k].level += by;
    }
    *np += m;
}
