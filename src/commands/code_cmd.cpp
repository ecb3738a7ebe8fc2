// code ["c" or "java" or "integer"] [range]: each space of the range as an
// assignment statement, or the reason it cannot be one.
#include <cstdio>

#include "core/message.h"
#include "commands/commands.h"
#include "core/backup.h"
#include "display/code.h"

using namespace code_output;

int code_cmd(char *args) {
    char *text = skip_space(args);
    int java = 0, integer = 0;
    if (strcmp_tospace(text, "c") == 0) {
        text = skip_param(text);
    } else if (strcmp_tospace(text, "java") == 0) {
        java = 1;
        text = skip_param(text);
    } else if (strcmp_tospace(text, "integer") == 0) {
        integer = 1;
        text = skip_param(text);
    }
    int first, last;
    if (!get_range_eol(&text, &first, &last)) return 0;
    name_table names;
    for (int i = first; i <= last; i++) {
        if (n_lhs[i] <= 0) continue;
        if (!assignable(i)) {
            msg_text("Equation #%d is not a valid equation.\n", i + 1);
            continue;
        }
        // The preparation works on the stored space; it is given back as it
        // was once the code is written or refused.
        space_backup backup(i);
        prepare(i, integer);
        name_table fresh;
        refusal why = check_space(i, java, integer, names, fresh);
        if (why == CODE_INVALID) {
            msg_text("Equation #%d is not a valid equation.\n", i + 1);
            continue;
        }
        if (why == CODE_NOT_INTEGER) {
            msg_text("Equation #%d is not an integer equation.\n", i + 1);
            continue;
        }
        names.insert(fresh.begin(), fresh.end());
        list_c_equation(i, java, integer);
    }
    return 1;
}
