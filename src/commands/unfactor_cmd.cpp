// The unfactor command: multiply out the equations of a range.
//
//   unfactor [fully] [equation-number-range]
//
// Without "fully" a fraction whose denominator is a sum is kept whole (its
// numerator is still multiplied out); with it every fraction is split.
#include <cmath>
#include <cstdio>
#include <strings.h>

#include "commands/commands.h"
#include "core/flag_guard.h"
#include "core/message.h"
#include "engine/expand/unfactor.h"

namespace {

// True when every constant of p[0..n) is finite.
bool all_finite(const token *p, int n) {
    for (int i = 0; i < n; i += 2)
        if (p[i].kind == K_CONSTANT && !std::isfinite(p[i].value.constant)) return false;
    return true;
}

}  // namespace

int unfactor_cmd(char *args) {
    char *text = skip_space(args);
    int full = 0;
    if (strncasecmp(text, "fully", 4) == 0) {  // "full", "fully", "fullness"...
        full = 1;
        text = skip_param(text);
    }
    int first, last;
    if (!get_range_eol(&text, &first, &last)) return 0;
    const flag_guard<int> how_far(partial_flag, full ? 0 : 1);
    int result = 1;
    for (int i = first; i <= last; i++) {
        if (n_lhs[i] <= 0) continue;
        if (!all_finite(lhs[i], n_lhs[i]) || !all_finite(rhs[i], n_rhs[i])) {
            // Every term of the expansion would carry it.
            msg_text("Equation #%d has a coefficient that is not finite; it is not expanded.\n", i + 1);
            result = 0;
            continue;
        }
        uf_simp(lhs[i], &n_lhs[i]);
        uf_simp(rhs[i], &n_rhs[i]);
        return_result(i);
    }
    return result;
}
