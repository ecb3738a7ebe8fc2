// The handler of "simplify": option words (poly, symbolic, quick; first four
// letters, any case, any order, repeatable), then an equation range that must
// end the line.  Each non-empty space of the range is simplified on both
// sides and shown.  A space whose simplification aborts gets its old content
// back before the abort goes on.  1 on success, 0 when the range is refused.
#include <strings.h>

#include "commands/commands.h"
#include "core/backup.h"
#include "core/flag_guard.h"
#include "engine/simplify/simplify.h"

namespace {

// Simplifies both sides of space i; on an abort the space gets its old
// content back and the abort goes on.
void simplify_space(int i, int poly_flag, int quick_flag) {
    space_backup backup(i);
    simpa_side(lhs[i], &n_lhs[i], poly_flag, quick_flag);
    simpa_side(rhs[i], &n_rhs[i], poly_flag, quick_flag);
    backup.keep();
}

}  // namespace

int simplify_cmd(char *args) {
    char *cp = skip_space(args);
    int poly_flag = 0, symbolic = 0, quick_flag = 0;
    for (;;) {
        if (strncasecmp(cp, "poly", 4) == 0)
            poly_flag = 1;
        else if (strncasecmp(cp, "symb", 4) == 0)
            symbolic = 1;
        else if (strncasecmp(cp, "quic", 4) == 0)
            quick_flag = 1;
        else
            break;
        cp = skip_param(cp);
    }
    int first, last;
    if (!get_range_eol(&cp, &first, &last)) return 0;
    const flag_guard<int> mode(symb_flag, symbolic);
    for (int i = first; i <= last; i++) {
        if (n_lhs[i] <= 0) continue;
        simplify_space(i, poly_flag, quick_flag);
        return_result(i);
    }
    return 1;
}
