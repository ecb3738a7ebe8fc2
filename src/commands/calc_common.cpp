// The order argument and the result of the calculus commands.
#include "commands/calc_common.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "commands/commands.h"
#include "core/message.h"

int read_order(const char *text, int max, int *order) {
    while (*text == ' ' || *text == '\t') text++;
    if (*text == '\0') {
        *order = 1;
        return 1;
    }
    char *end;
    // strtol sets errno on overflow but does not clear it on success, so an older ERANGE would be
    // mistaken for one from this number.
    errno = 0;
    long k = strtol(text, &end, 10);
    bool overflow = errno == ERANGE;
    errno = 0;
    while (*end == ' ' || *end == '\t') end++;
    // A huge negative number is clamped by strtol to a negative value and so gets this message,
    // not the one about the limit.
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

int store_calc_result(int cur, int dst, bool equation, int n, space_claim &claim,
                      void (*mark_left)(token *left, int count), int count) {
    if (equation) {
        memcpy(lhs[dst], lhs[cur], sizeof(token) * (size_t)n_lhs[cur]);
        n_lhs[dst] = n_lhs[cur];
        // The marking works on the copy, so the left side of cur stays as it was.
        if (count > 0) mark_left(&lhs[dst][0], count);
        n_rhs[dst] = n;
    } else {
        n_lhs[dst] = n;
        // An empty right side marks the result as an expression, not an equation.
        n_rhs[dst] = 0;
    }
    // From here on the claim's destructor no longer empties dst, however the display below ends.
    claim.keep();
    cur_equation = dst;
    return_result(dst);
    return 1;
}
