// Reading lines: the input files named on the command line first, then
// standard input, through readline with history and completion at a
// terminal and plainly otherwise.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include <readline/history.h>
#include <readline/readline.h>

#include "core/parse.h"
#include "display/list.h"
#include "frontend/completion.h"
#include "frontend/frontend.h"

char prompt_str[160];

// Files still to be read, in order; the front one is being read.
static std::vector<FILE *> input_files;
static size_t next_file = 0;

// Lines of a multi-line paste that have not been handed out yet.
static std::vector<std::string> pasted_lines;
static size_t next_pasted = 0;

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

// Reads the rest of an over-long line so that it is not taken as the next one.
static void discard_rest_of_line(FILE *in) {
    int c;
    while ((c = getc(in)) != EOF && c != '\n') {
    }
}

std::string html_escaped(const char *text) {
    std::string out;
    for (const char *s = text; *s; s++) {
        switch (*s) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        default: out += *s;
        }
    }
    return out;
}

// Writes echoed input: escaped inside the HTML page, as it is elsewhere.
static void echo_text(const char *text) {
    fputs(html_flag ? html_escaped(text).c_str() : text, stdout);
}

// Removes the line end, LF or CR LF, from a line read whole.
static void strip_line_end(char *buf) {
    size_t len = strlen(buf);
    if (len > 0 && buf[len - 1] == '\n') buf[--len] = '\0';
    if (len > 0 && buf[len - 1] == '\r') buf[--len] = '\0';
}

// Prints the prompt and reads one line plainly; with echo the line is shown
// after the prompt, so the output reads like the session at a terminal.
static bool read_plain(FILE *in, char *buf, int size, bool echo) {
    fputs(prompt_str, stdout);
    if (!fgets(buf, size, in)) return false;
    size_t len = strlen(buf);
    bool complete = len > 0 && buf[len - 1] == '\n';
    if (!complete && len == (size_t)size - 1) discard_rest_of_line(in);
    strip_line_end(buf);
    if (echo) {
        echo_text(buf);
        fputs("\n", stdout);
    }
    return true;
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

static void hand_out_pasted(char *buf, int size) {
    const std::string &line = pasted_lines[next_pasted++];
    if (!line.empty()) add_history(line.c_str());
    my_strlcpy(buf, line.c_str(), (size_t)size);
}

// The next line of a paste, shown after its prompt as if it had been typed.
static bool read_pasted(char *buf, int size) {
    fputs(prompt_str, stdout);
    echo_text(pasted_lines[next_pasted].c_str());
    fputs("\n", stdout);
    hand_out_pasted(buf, size);
    return true;
}

static bool read_edited(char *buf, int size) {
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
        hand_out_pasted(buf, size);
        return true;
    }
    if (*line) add_history(line);
    my_strlcpy(buf, line, (size_t)size);
    free(line);
    return true;
}

static bool read_line(char *buf, int size) {
    if (next_pasted < pasted_lines.size()) return read_pasted(buf, size);
    if (FILE *f = current_file()) return read_plain(f, buf, size, true);
    if (!html_flag && isatty(0)) return read_edited(buf, size);
    // In HTML mode at a terminal the line is read plainly, but the terminal
    // has echoed it already.
    return read_plain(stdin, buf, size, !isatty(0));
}

char *getstring(char *buf, int size) {
    input_column = (int)strlen(prompt_str);
    if (!read_line(buf, size)) exit_program(0);
    set_error_level(buf);
    return buf;
}
