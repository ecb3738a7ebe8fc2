// The unfactor command: multiply out the equations of a range.
//
//   unfactor [fully] [equation-number-range]
//
// Without "fully" a fraction whose denominator is a sum is kept whole (its
// numerator is still multiplied out); with it every fraction is split.
#include <strings.h>

#include "commands/commands.h"
#include "engine/expand/unfactor.h"

int unfactor_cmd(char *args) {
    char *text = skip_space(args);
    int full = 0;
    if (strncasecmp(text, "fully", 4) == 0) {  // "full", "fully", "fullness"...
        full = 1;
        text = skip_param(text);
    }
    int first, last;
    if (!get_range_eol(&text, &first, &last)) return 0;
    partial_flag = full ? 0 : 1;
    for (int i = first; i <= last; i++) {
        if (n_lhs[i] <= 0) continue;
        uf_simp(lhs[i], &n_lhs[i]);
        uf_simp(rhs[i], &n_rhs[i]);
        return_result(i);
    }
    partial_flag = 1;
    return 1;
}
