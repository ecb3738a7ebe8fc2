// Commands whose routines are not built yet: each refuses with a notice.
// A command's row leaves this file when its routine lands.
#include <cstdio>

#include "frontend/commands.h"

static int not_available(const char *name) {
    printf("The \"%s\" command is not available yet.\n", name);
    return 0;
}

int code_cmd(char *) { return not_available("code"); }
int extrema_cmd(char *) { return not_available("extrema"); }
int imaginary_cmd(char *) { return not_available("imaginary"); }
int integrate_cmd(char *) { return not_available("integrate"); }
int laplace_cmd(char *) { return not_available("laplace"); }
int limit_cmd(char *) { return not_available("limit"); }
int product_cmd(char *) { return not_available("product"); }
int real_cmd(char *) { return not_available("real"); }
int roots_cmd(char *) { return not_available("roots"); }
int sum_cmd(char *) { return not_available("sum"); }
int taylor_cmd(char *) { return not_available("taylor"); }
