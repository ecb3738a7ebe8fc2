// Reading lines: readline with history at a terminal, plain reads otherwise,
// or a session text held in memory (the fuzzing target's way in).
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include <readline/history.h>
#include <readline/readline.h>

#include "core/parse.h"
#include "frontend/frontend.h"

char prompt_str[160];

// The session text lines are taken from while one is set, else null.
static const char *mem_next, *mem_end;

void set_line_source(const char *text, size_t size) {
    mem_next = text;
    mem_end = text ? text + size : nullptr;
}

bool reading_from_memory() { return mem_next != nullptr; }

static int next_byte() {
    if (!mem_next) return getchar();
    return mem_next < mem_end ? (unsigned char)*mem_next++ : EOF;
}

// Reads one line into buf (at most size-1 bytes, NUL bytes included, so the
// length is returned in *len); the rest of an over-long line is read and
// dropped.  *complete tells whether the line ended with a newline.  False at
// end of input with nothing read.
static bool read_raw_line(char *buf, int size, size_t *len, bool *complete) {
    size_t n = 0;
    int c = EOF;
    while ((c = next_byte()) != EOF && c != '\n') {
        if (n + 1 < (size_t)size) buf[n++] = (char)c;
    }
    buf[n] = '\0';
    *len = n;
    *complete = c == '\n';
    return c != EOF || n > 0;
}

// Without a terminal (pipes, files) the prompt is printed and the line is read
// plainly and echoed, so the output reads like the session at a terminal.  In
// HTML mode at a terminal the line is read plainly too, but the terminal has
// echoed it already.
static bool read_plain(char *buf, int size, size_t *len) {
    fputs(prompt_str, stdout);
    bool complete;
    if (!read_raw_line(buf, size, len, &complete)) return false;
    if (mem_next || !isatty(0)) {
        fwrite(buf, 1, *len, stdout);
        fputs("\n", stdout);
    }
    return true;
}

static bool read_edited(char *buf, int size, size_t *len) {
    char *line = readline(prompt_str);
    if (!line) return false;
    if (*line) add_history(line);
    my_strlcpy(buf, line, (size_t)size);
    free(line);
    *len = strlen(buf);
    return true;
}

// True when the first len bytes hold a NUL or a control character other than
// a tab, not counting the carriage return and newline that may end a line.
static bool has_control_char(const char *buf, size_t len) {
    while (len > 0 && (buf[len - 1] == '\r' || buf[len - 1] == '\n')) len--;
    for (size_t i = 0; i < len; i++) {
        const unsigned char c = (unsigned char)buf[i];
        if ((c < 0x20 && c != '\t') || c == 0x7f) return true;
    }
    return false;
}

char *getstring(char *buf, int size) {
    for (;;) {
        input_column = (int)strlen(prompt_str);
        size_t len = 0;
        bool ok = (!mem_next && !html_flag && isatty(0)) ? read_edited(buf, size, &len)
                                                         : read_plain(buf, size, &len);
        if (!ok) exit_program(0);
        if (!has_control_char(buf, len)) break;
        printf("Line refused: it holds a control character (only tab is allowed).\n");
    }
    set_error_level(buf);
    return buf;
}
