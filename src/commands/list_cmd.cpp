// The list command: equation spaces in the one-line form, or in the export
// form (20-digit numbers, %E %PI %I, no primes, ";" at the end).
#include "commands/commands.h"
#include "core/list.h"

int list_cmd(char *args) {
    char *text = skip_space(args);
    int export_flag = 0;
    if (strcmp_tospace(text, "export") == 0) {
        export_flag = 1;
        text = skip_param(text);
    }
    int first, last;
    if (!get_range_eol(&text, &first, &last)) return 0;
    for (int i = first; i <= last; i++) list1_sub(i, export_flag);
    return 1;
}
