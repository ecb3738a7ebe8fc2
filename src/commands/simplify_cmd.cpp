// The handler of "simplify": option words (poly, symbolic, quick; first four
// letters, any case, any order, repeatable), then an equation range that must
// end the line.  Each non-empty space of the range is simplified on both
// sides and shown.  A space whose simplification aborts gets its old content
// back before the abort goes on.  1 on success, 0 when the range is refused.
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "commands/commands.h"
#include "engine/simplify/simplify.h"

namespace {

// A copy of one equation space, given back when its simplification aborts.
class space_backup {
public:
    // False when memory for the copy is short.
    bool save(int i) {
        if (!l_) l_ = (token *)malloc(sizeof(token) * (size_t)n_tokens);
        if (!r_) r_ = (token *)malloc(sizeof(token) * (size_t)n_tokens);
        if (!l_ || !r_) return false;
        i_ = i;
        nl_ = n_lhs[i];
        nr_ = n_rhs[i];
        memcpy(l_, lhs[i], sizeof(token) * (size_t)nl_);
        memcpy(r_, rhs[i], sizeof(token) * (size_t)nr_);
        return true;
    }
    void restore() const {
        memcpy(lhs[i_], l_, sizeof(token) * (size_t)nl_);
        memcpy(rhs[i_], r_, sizeof(token) * (size_t)nr_);
        n_lhs[i_] = nl_;
        n_rhs[i_] = nr_;
    }

private:
    static inline token *l_, *r_;  // kept for the next command
    int i_ = -1, nl_ = 0, nr_ = 0;
};

// Simplifies both sides of space i; on an abort the space gets its old
// content back and the abort goes on.
void simplify_space(int i, int poly_flag, int quick_flag) {
    space_backup backup;
    bool saved = backup.save(i);
    try {
        simpa_side(lhs[i], &n_lhs[i], poly_flag, quick_flag);
        simpa_side(rhs[i], &n_rhs[i], poly_flag, quick_flag);
    } catch (const abort_error &) {
        if (saved) backup.restore();
        throw;
    }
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
    symb_flag = symbolic;
    for (int i = first; i <= last; i++) {
        if (n_lhs[i] <= 0) continue;
        simplify_space(i, poly_flag, quick_flag);
        return_result(i);
    }
    symb_flag = 0;
    return 1;
}
