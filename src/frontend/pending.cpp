// Commands whose routines are not built yet: each refuses with a notice.
// A command's row leaves this file when its routine lands.
#include <cstdio>

#include "frontend/commands.h"

static int not_available(const char *name) {
    printf("The \"%s\" command is not available yet.\n", name);
    return 0;
}

int code_cmd(char *) { return not_available("code"); }
int compare_cmd(char *) { return not_available("compare"); }
int eliminate_cmd(char *) { return not_available("eliminate"); }
int imaginary_cmd(char *) { return not_available("imaginary"); }
int optimize_cmd(char *) { return not_available("optimize"); }
int product_cmd(char *) { return not_available("product"); }
int real_cmd(char *) { return not_available("real"); }
int replace_cmd(char *) { return not_available("replace"); }
int roots_cmd(char *) { return not_available("roots"); }
int sum_cmd(char *) { return not_available("sum"); }
