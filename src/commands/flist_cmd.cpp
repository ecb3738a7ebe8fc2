// flist ["factor"] [range]: the spaces of the range drawn as pictures.
#include "commands/commands.h"
#include "display/flist.h"
#include "engine/expand/group.h"
#include "engine/simplify/intfactor.h"

namespace {

// Regrouping before display: group_sub gathers each product's divisors into
// one denominator and writes constant fractions out.
void regroup_for_display(int i) { group_sub(i); }

// Writes the integer constants of both sides of space i as products of prime
// powers, in place.
void factor_integers_for_display(int i) {
    factor_int(lhs[i], &n_lhs[i]);
    if (n_rhs[i] > 0) factor_int(rhs[i], &n_rhs[i]);
}

}  // namespace

// flist ["factor"] [range]: regroups each non-empty space of the range in
// place, with "factor" also writes its integers as products of primes, and
// shows it as a picture.  Returns 0 when the range is refused, else 1.
int flist_cmd(char *args) {
    char *cp = skip_space(args);
    int factor_flag = 0;
    if (strcmp_tospace(cp, "factor") == 0) {
        factor_flag = 1;
        cp = skip_param(cp);
    }
    int first, last;
    if (!get_range_eol(&cp, &first, &last)) return 0;
    for (int i = first; i <= last; i++) {
        if (i >= n_equations || n_lhs[i] <= 0) continue;
        regroup_for_display(i);
        if (factor_flag) factor_integers_for_display(i);
        flist_sub(i);
    }
    return 1;
}
