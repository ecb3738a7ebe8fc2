// Commands whose routines are not built yet: each refuses with a notice.
// A command's row leaves this file when its routine lands.
#include <cstdio>

#include "frontend/commands.h"

static int not_available(const char *name) {
    printf("The \"%s\" command is not available yet.\n", name);
    return 0;
}

int compare_cmd(char *) { return not_available("compare"); }
int eliminate_cmd(char *) { return not_available("eliminate"); }
int optimize_cmd(char *) { return not_available("optimize"); }
int replace_cmd(char *) { return not_available("replace"); }
