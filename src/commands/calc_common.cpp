// The order argument of the calculus commands.
#include "commands/calc_common.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/message.h"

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
