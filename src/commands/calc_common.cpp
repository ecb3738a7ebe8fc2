// Helpers shared by the calculus commands.
#include "commands/calc_common.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/message.h"
#include "engine/simplify/simplify.h"

void calc_result_simp(token *p, int *np, int quick) { simpa_side(p, np, 0, quick); }

bool calc_all_finite(const token *p, int n) {
    for (int i = 0; i < n; i += 2)
        if (p[i].kind == K_CONSTANT && !std::isfinite(p[i].value.constant)) return false;
    return true;
}

void calc_append(token *p, int *np, const token *src, int m, int by) {
    if (*np + m > n_tokens) error_huge();
    for (int k = 0; k < m; k++) {
        p[*np + k] = src[k];
        p[*np + k].level += by;
    }
    *np += m;
}

int read_order(const char *text, int max, int *order) {
    while (*text == ' ' || *text == '\t') text++;
    if (*text == '\0') {
        *order = 1;
        return 1;
    }
    char *end;
    errno = 0;
    long k = strtol(text, &end, 10);
    bool overflow = errno == ERANGE;
    errno = 0;
    while (*end == ' ' || *end == '\t') end++;
    if (end == text || *end != '\0' || k < 1) {
        msg_text("The order must be a positive integer.\n");
        return 0;
    }
    if (overflow || k > max) {
        msg_text("The order is limited to %d.\n", max);
        return 0;
    }
    *order = (int)k;
    return 1;
}
