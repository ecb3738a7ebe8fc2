// check_expr: the invariant check of a check build (VX_CHECK_BUILD, defined by
// the sanitizer build).  Call it at the end of a rewriting pass; in a release
// build it compiles to nothing.
#include "core/expr.h"
#include "core/message.h"

#ifdef VX_CHECK_BUILD
[[noreturn]] static void corrupt(const char *where, const char *what, int pos) {
    msg_text("Expression is corrupt!  (%s: %s at position %d)\n", where ? where : "?", what, pos);
    abort_command(ABORT_INTERNAL);
}
#endif

void check_expr(const token *p, int n, const char *where) {
#ifdef VX_CHECK_BUILD
    if (n < 1 || (n & 1) == 0 || n > n_tokens) corrupt(where, "bad expression size", n);
    for (int i = 0; i < n; i++) {
        const token &t = p[i];
        if (t.level < 1) corrupt(where, "level below 1", i);
        if ((i & 1) == 0) {
            if (t.kind != K_CONSTANT && t.kind != K_VARIABLE)
                corrupt(where, "operator or bad kind in operand place", i);
            if (i > 0 && t.level < p[i - 1].level)
                corrupt(where, "operand shallower than the operator before it", i);
            if (i + 1 < n && t.level < p[i + 1].level)
                corrupt(where, "operand shallower than the operator after it", i);
        } else {
            if (t.kind != K_OPERATOR) corrupt(where, "operand in operator place", i);
            if (t.value.op < OP_PLUS || t.value.op > OP_MODULUS || t.value.op == OP_NEGATE)
                corrupt(where, "unknown operator code", i);
        }
    }
#else
    (void)p;
    (void)n;
    (void)where;
#endif
}
