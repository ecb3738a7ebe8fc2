// Reading lines: readline with history at a terminal, plain reads otherwise.
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include <readline/history.h>
#include <readline/readline.h>

#include "core/parse.h"
#include "frontend/frontend.h"

char prompt_str[160];

// Reads the rest of an over-long line so that it is not taken as the next one.
static void discard_rest_of_line() {
    int c;
    while ((c = getchar()) != EOF && c != '\n') {
    }
}

// Without a terminal (pipes, files) the prompt is printed and the line is read
// plainly and echoed, so the output reads like the session at a terminal.  In
// HTML mode at a terminal the line is read plainly too, but the terminal has
// echoed it already.
static bool read_plain(char *buf, int size) {
    fputs(prompt_str, stdout);
    if (!fgets(buf, size, stdin)) return false;
    size_t len = strlen(buf);
    bool complete = len > 0 && buf[len - 1] == '\n';
    if (!complete && len == (size_t)size - 1) discard_rest_of_line();
    if (!isatty(0)) {
        fputs(buf, stdout);
        if (!complete) fputs("\n", stdout);
    }
    return true;
}

static bool read_edited(char *buf, int size) {
    char *line = readline(prompt_str);
    if (!line) return false;
    if (*line) add_history(line);
    my_strlcpy(buf, line, (size_t)size);
    free(line);
    return true;
}

char *getstring(char *buf, int size) {
    input_column = (int)strlen(prompt_str);
    bool ok = (!html_flag && isatty(0)) ? read_edited(buf, size) : read_plain(buf, size);
    if (!ok) exit_program(0);
    set_error_level(buf);
    return buf;
}
