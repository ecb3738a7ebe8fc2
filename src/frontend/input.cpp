// Reading lines: the input files named on the command line first, then
// standard input, through readline with history and completion at a
// terminal and plainly otherwise; or a session text held in memory (the
// fuzzing target's way in).
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include <readline/history.h>
#include <readline/readline.h>

#include "core/parse.h"
#include "core/list.h"
#include "frontend/completion.h"
#include "frontend/frontend.h"

// Files still to be read, in order; the front one is being read.
static std::vector<FILE *> input_files;
static size_t next_file = 0;

// Lines of a multi-line paste that have not been handed out yet.
static std::vector<std::string> pasted_lines;
static size_t next_pasted = 0;

// The session text lines are taken from while one is set, else null.
static const char *mem_next, *mem_end;

void set_line_source(const char *text, size_t size) {
    mem_next = text;
    mem_end = text ? text + size : nullptr;
}

bool reading_from_memory() { return mem_next != nullptr; }

bool open_input_files(char *const *names, int count) {
    for (int k = 0; k < count; k++) {
        FILE *f = fopen(names[k], "r");
        if (!f) {
            fprintf(stderr, "%s: cannot open input file \"%s\": %s\n", prog_name, names[k],
                    strerror(errno));
            for (FILE *g : input_files) fclose(g);
            input_files.clear();
            return false;
        }
        input_files.push_back(f);
    }
    return true;
}

// The input file to read the next line from, or null once all are used up.
static FILE *current_file() {
    while (next_file < input_files.size()) {
        FILE *f = input_files[next_file];
        int c = getc(f);
        if (c != EOF) {
            ungetc(c, f);
            return f;
        }
        fclose(f);
        input_files[next_file++] = nullptr;
    }
    return nullptr;
}

static int next_byte(FILE *in) {
    if (!mem_next) return getc(in);
    return mem_next < mem_end ? (unsigned char)*mem_next++ : EOF;
}

// Set by the readers when the line did not fit in the buffer; getstring
// then refuses it.
static bool line_too_long;

// Writes echoed input: escaped inside the HTML page, as it is elsewhere (NUL
// bytes included, so that a refused line shows whole).
static void echo_bytes(const char *text, size_t len) {
    for (size_t k = 0; k < len; k++) {
        char c = text[k];
        if (html_flag && (c == '<' || c == '>' || c == '&'))
            fputs(c == '<' ? "&lt;" : c == '>' ? "&gt;" : "&amp;", stdout);
        else
            putchar(c);
    }
}

// Writes echoed input and a line end.
static void echo_line(const char *text, size_t len) {
    echo_bytes(text, len);
    putchar('\n');
}

// Reads one line into buf (at most size-1 bytes, NUL bytes included, so the
// length is returned in *len) without its line end, LF or CR LF, and with
// echo shows it whole.  The rest of an over-long line is read, shown and
// dropped, and line_too_long set.  False at end of input with nothing read.
static bool read_raw_line(FILE *in, char *buf, int size, size_t *len, bool echo) {
    size_t n = 0;
    bool over = false, held_cr = false;  // a CR not yet shown: it may end the line
    int c = EOF;
    while ((c = next_byte(in)) != EOF && c != '\n') {
        if (!over && n + 1 < (size_t)size) {
            buf[n++] = (char)c;
            continue;
        }
        if (!over) {
            if (c == '\r') {  // perhaps only the CR of CR LF does not fit
                int next = next_byte(in);
                if (next == '\n' || next == EOF) {
                    c = next;
                    break;
                }
                if (echo) echo_bytes(buf, n);
                over = held_cr = true;
                c = next;
            } else {
                if (echo) echo_bytes(buf, n);
                over = true;
            }
        }
        if (held_cr && c != EOF) {
            if (echo) echo_bytes("\r", 1);
            held_cr = false;
        }
        if (c == '\r') {
            held_cr = true;
        } else if (echo) {
            const char ch = (char)c;
            echo_bytes(&ch, 1);
        }
    }
    if (!over && n > 0 && buf[n - 1] == '\r') n--;
    line_too_long = over;
    buf[n] = '\0';
    *len = n;
    if (echo) {
        if (over)
            putchar('\n');
        else if (c != EOF || n > 0)
            echo_line(buf, n);
    }
    return c != EOF || n > 0 || over;
}

// Prints the prompt and reads one line plainly; with echo the line is shown
// after the prompt, so the output reads like the session at a terminal.
static bool read_plain(FILE *in, char *buf, int size, size_t *len, bool echo) {
    fputs(prompt_str, stdout);
    return read_raw_line(in, buf, size, len, echo);
}

// Splits an edited line that holds line ends (a bracketed paste) into the
// line returned now and the lines handed out by the next reads.  A line end
// at the very end of the paste adds no empty line.
static void split_paste(const char *line) {
    pasted_lines.clear();
    next_pasted = 0;
    std::string piece;
    for (const char *s = line; *s; s++) {
        if (*s == '\r' || *s == '\n') {
            pasted_lines.push_back(piece);
            piece.clear();
            if (*s == '\r' && s[1] == '\n') s++;
        } else {
            piece += *s;
        }
    }
    if (!piece.empty()) pasted_lines.push_back(piece);
}

static void hand_out_pasted(char *buf, int size, size_t *len) {
    const std::string &line = pasted_lines[next_pasted++];
    if (!line.empty()) add_history(line.c_str());
    line_too_long = line.size() >= (size_t)size;
    my_strlcpy(buf, line.c_str(), (size_t)size);
    *len = strlen(buf);
}

// The next line of a paste, shown after its prompt as if it had been typed.
static bool read_pasted(char *buf, int size, size_t *len) {
    fputs(prompt_str, stdout);
    const std::string &line = pasted_lines[next_pasted];
    echo_line(line.c_str(), line.size());
    hand_out_pasted(buf, size, len);
    return true;
}

static bool read_edited(char *buf, int size, size_t *len) {
    static bool ready = false;
    if (!ready) {
        init_completion();
        ready = true;
    }
    char *line = readline(prompt_str);
    if (!line) return false;
    if (strpbrk(line, "\r\n")) {
        split_paste(line);  // at least one line, maybe empty
        free(line);
        hand_out_pasted(buf, size, len);
        return true;
    }
    if (*line) add_history(line);
    line_too_long = strlen(line) >= (size_t)size;
    my_strlcpy(buf, line, (size_t)size);
    free(line);
    *len = strlen(buf);
    return true;
}

static bool read_line(char *buf, int size, size_t *len) {
    if (mem_next) return read_plain(stdin, buf, size, len, true);
    if (next_pasted < pasted_lines.size()) return read_pasted(buf, size, len);
    if (FILE *f = current_file()) return read_plain(f, buf, size, len, true);
    if (!html_flag && isatty(0)) return read_edited(buf, size, len);
    // In HTML mode at a terminal the line is read plainly, but the terminal
    // has echoed it already.
    return read_plain(stdin, buf, size, len, !isatty(0));
}

// True when the first len bytes hold a NUL or a control character other than
// a tab.
static bool has_control_char(const char *buf, size_t len) {
    for (size_t i = 0; i < len; i++) {
        const unsigned char c = (unsigned char)buf[i];
        if ((c < 0x20 && c != '\t') || c == 0x7f) return true;
    }
    return false;
}

char *read_prompted_line(char *buf, int size) {
    for (;;) {
        input_column = (int)strlen(prompt_str);
        size_t len = 0;
        line_too_long = false;
        if (!read_line(buf, size, &len)) exit_program(0);
        if (line_too_long) {
            // Never a cut line: the command it was typed for ends here.
            buf[0] = '\0';
            printf("Line too long: at most %d characters fit.\n", size - 1);
            abort_command(ABORT_REPORTED);
        }
        if (!has_control_char(buf, len)) break;
        printf("Line refused: it holds a control character (only tab is allowed).\n");
    }
    set_error_level(buf);
    return buf;
}

// Installed before main runs, so that every session, a test's included,
// reads its prompted lines here and ends in end_session.
static const bool front_end_installed = (install_front_end(read_prompted_line, end_session), true);
