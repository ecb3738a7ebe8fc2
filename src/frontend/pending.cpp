// Commands whose routines are not built yet: each refuses with a notice.
// A command's row leaves this file when its routine lands.
#include <cstdio>

#include "frontend/commands.h"

static int not_available(const char *name) {
    printf("The \"%s\" command is not available yet.\n", name);
    return 0;
}

int compare_cmd(char *) { return not_available("compare"); }
int derivative_cmd(char *) { return not_available("derivative"); }
int divide_cmd(char *) { return not_available("divide"); }
int eliminate_cmd(char *) { return not_available("eliminate"); }
int extrema_cmd(char *) { return not_available("extrema"); }
int integrate_cmd(char *) { return not_available("integrate"); }
int laplace_cmd(char *) { return not_available("laplace"); }
int limit_cmd(char *) { return not_available("limit"); }
int nintegrate_cmd(char *) { return not_available("nintegrate"); }
int optimize_cmd(char *) { return not_available("optimize"); }
int replace_cmd(char *) { return not_available("replace"); }
int simplify_cmd(char *) { return not_available("simplify"); }
int taylor_cmd(char *) { return not_available("taylor"); }
