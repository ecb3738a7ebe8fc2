// Sign variables: which subscript fields are in use, and the issuing
// of fresh ones for "+/-" and for the solver.
#include "core/parse.h"

char sign_array[64];

void set_sign_array() {
    for (char &f : sign_array) f = 0;
    for (int i = 0; i < n_equations; i++) {
        if (n_lhs[i] <= 0) continue;
        const token *sides[2] = {lhs[i], rhs[i]};
        const int lens[2] = {n_lhs[i], n_rhs[i]};
        for (int s = 0; s < 2; s++) {
            if (!sides[s]) continue;
            for (int j = 0; j < lens[s]; j += 2) {
                const token &t = sides[s][j];
                if (t.kind == K_VARIABLE && var_base(t.value.variable) == VC_SIGN)
                    sign_array[var_subscript_field(t.value.variable)] = 1;
            }
        }
    }
}

int next_sign(long *var) {
    for (int k = 2; k < 64; k++) {
        if (!sign_array[k]) {
            sign_array[k] = 1;
            *var = VC_SIGN + ((long)k << VAR_SUBSCRIPT_SHIFT);
            return 1;
        }
    }
    *var = VC_SIGN;
    return 0;
}
