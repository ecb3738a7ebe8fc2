// Reading lines: the input files named on the command line and those of the
// "read" command first, then standard input, through readline with history
// and completion when both standard input and standard output are a
// terminal, and plainly otherwise; or a session text held in memory (the
// fuzzing target's way in).  Every wait for input can be ended by Ctrl-C.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <readline/history.h>
#include <readline/readline.h>

#include "core/list.h"
#include "core/parse.h"
#include "frontend/completion.h"
#include "frontend/frontend.h"

volatile sig_atomic_t line_editor_active;

namespace {

// A file descriptor read through a buffer of its own, so that a wait for
// more input polls and can be interrupted (stdio would hide what is
// buffered).
struct byte_source {
    int fd = -1;
    bool owned = false;   // a file, closed when used up; not standard input
    bool at_end = false;  // a file's end; standard input may have more after one
    size_t pos = 0, end = 0;
    char buf[65536];

    ~byte_source() {
        if (owned && fd >= 0) close(fd);
    }
};

// The input still to be read before standard input, front first: the files
// named on the command line, with those of "read" put in front of them.  A
// null entry stands for standard input ("-" on the command line).
std::deque<std::unique_ptr<byte_source>> sources;
byte_source stdin_source;
// Depth of "read" commands whose files are still being read.
constexpr size_t MAX_OPEN_FILES = 32;

// Lines of a multi-line paste that have not been handed out yet.
std::vector<std::string> pasted_lines;
size_t next_pasted = 0;

// The session text lines are taken from while one is set, else null.
const char *mem_next, *mem_end;

// Set when Ctrl-C ended a line being read, so that the output is at the
// start of a line again.
bool interrupt_ended_line = false;

// Waits until fd can be read; gives way to a resize and to Ctrl-C (by
// throwing) while it waits.  False on a poll error.
bool wait_readable(int fd) {
    for (;;) {
        poll_interrupt();
        apply_resize();
        struct pollfd p {fd, POLLIN, 0};
        int r = poll(&p, 1, -1);
        if (r > 0) return true;
        if (r < 0 && errno != EINTR) return false;
    }
}

// True when s has a byte to hand out, reading more when its buffer is used
// up; false at its end (or after a read error).
bool fill(byte_source &s) {
    if (s.pos < s.end) return true;
    while (!s.at_end) {
        if (!wait_readable(s.fd)) break;
        ssize_t r = read(s.fd, s.buf, sizeof s.buf);
        if (r > 0) {
            s.pos = 0;
            s.end = (size_t)r;
            return true;
        }
        if (r == 0 || (errno != EINTR && errno != EAGAIN)) break;  // end, or an error
    }
    if (s.owned) s.at_end = true;
    return false;
}

int next_byte(byte_source &s) { return fill(s) ? (unsigned char)s.buf[s.pos++] : EOF; }

int next_input_byte(byte_source *s) {
    if (!mem_next) return next_byte(*s);
    return mem_next < mem_end ? (unsigned char)*mem_next++ : EOF;
}

// Set by the readers when the line did not fit in the buffer; getstring
// then refuses it.
bool line_too_long;

// Writes echoed input: escaped inside the HTML page, as it is elsewhere (NUL
// bytes included, so that a refused line shows whole).
// Standard output is unbuffered: each run of plain bytes goes out in one
// write, not one write a byte.
void echo_bytes(const char *text, size_t len) {
    size_t run = 0;  // start of the bytes not yet written
    for (size_t k = 0; k < len; k++) {
        char c = text[k];
        if (!(html_flag && (c == '<' || c == '>' || c == '&'))) continue;
        fwrite(text + run, 1, k - run, stdout);
        fputs(c == '<' ? "&lt;" : c == '>' ? "&gt;" : "&amp;", stdout);
        run = k + 1;
    }
    fwrite(text + run, 1, len - run, stdout);
}

// Writes echoed input and a line end.
void echo_line(const char *text, size_t len) {
    echo_bytes(text, len);
    putchar('\n');
}

// Reads one line into buf (at most size-1 bytes, NUL bytes included, so the
// length is returned in *len) without its line end, LF or CR LF, and with
// echo shows it whole.  The rest of an over-long line is read, shown and
// dropped, and line_too_long set.  False at end of input with nothing read.
bool read_raw_line(byte_source *in, char *buf, int size, size_t *len, bool echo) {
    size_t n = 0;
    bool over = false, held_cr = false;  // a CR not yet shown: it may end the line
    int c = EOF;
    while ((c = next_input_byte(in)) != EOF && c != '\n') {
        if (!over && n + 1 < (size_t)size) {
            buf[n++] = (char)c;
            continue;
        }
        if (!over) {
            if (c == '\r') {  // perhaps only the CR of CR LF does not fit
                int next = next_input_byte(in);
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
bool read_plain(byte_source *in, char *buf, int size, size_t *len, bool echo) {
    fputs(prompt_str, stdout);
    try {
        return read_raw_line(in, buf, size, len, echo);
    } catch (const abort_error &) {
        putchar('\n');  // Ctrl-C while waiting: the next output starts a line
        interrupt_ended_line = true;
        throw;
    }
}

// Splits an edited line that holds line ends (a bracketed paste) into the
// line returned now and the lines handed out by the next reads.  A line end
// at the very end of the paste adds no empty line.
void split_paste(const char *line) {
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

void hand_out_pasted(char *buf, int size, size_t *len) {
    const std::string &line = pasted_lines[next_pasted++];
    if (!line.empty()) add_history(line.c_str());
    line_too_long = line.size() >= (size_t)size;
    my_strlcpy(buf, line.c_str(), (size_t)size);
    *len = strlen(buf);
}

// The next line of a paste, shown after its prompt as if it had been typed.
bool read_pasted(char *buf, int size, size_t *len) {
    fputs(prompt_str, stdout);
    const std::string &line = pasted_lines[next_pasted];
    echo_line(line.c_str(), line.size());
    hand_out_pasted(buf, size, len);
    return true;
}

// The byte Ctrl-C would send; with the terminal's signal keys on it never
// arrives as input, so edited_getc uses it to tell readline about an
// interrupt.
constexpr int INTERRUPT_KEY = 3;

// Readline's key reader: waits for a byte with poll, which an interrupt
// always ends, so that Ctrl-C is seen at once.  After Ctrl-C it hands out
// INTERRUPT_KEY, whose binding ends the line.
int edited_getc(FILE *in) {
    for (;;) {
        if (interrupt_pending) return INTERRUPT_KEY;
        if (apply_resize()) rl_resize_terminal();
        struct pollfd p {fileno(in), POLLIN, 0};
        int r = poll(&p, 1, -1);
        if (r < 0) {
            if (errno == EINTR) continue;
            return EOF;
        }
        unsigned char c;
        ssize_t n = read(fileno(in), &c, 1);
        if (n == 1) return c;
        if (n == 0) return EOF;
        if (errno != EINTR && errno != EAGAIN) return EOF;
    }
}

// Bound to INTERRUPT_KEY: shows "^C" at the end of the line and ends it; the
// line is then thrown away by read_edited.
int interrupt_key(int count, int key) {
    rl_point = rl_end;
    rl_redisplay();
    fputs("^C", rl_outstream);
    interrupt_ended_line = true;
    return rl_newline(count, key);
}

void init_editing() {
    init_completion();
    // Readline leaves the signals to us: the handlers only set flags, and
    // edited_getc answers them.
    rl_catch_signals = 0;
    rl_catch_sigwinch = 0;
    rl_getc_function = edited_getc;
    rl_bind_key_in_map(INTERRUPT_KEY, interrupt_key, emacs_standard_keymap);
    rl_bind_key_in_map(INTERRUPT_KEY, interrupt_key, vi_insertion_keymap);
    rl_bind_key_in_map(INTERRUPT_KEY, interrupt_key, vi_movement_keymap);
}

bool read_edited(char *buf, int size, size_t *len) {
    static bool ready = false;
    if (!ready) {
        init_editing();
        ready = true;
    }
    char *line = readline(prompt_str);
    if (interrupt_pending) {
        free(line);
        poll_interrupt();
    }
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

// The line editor is for a user at a terminal who also sees the output
// there; a log or a pipe gets plain text.
bool editing_wanted() { return !html_flag && isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

// Reads from standard input; false at its end.  Standard input named among
// the files ("-") shows no prompt at its end when read plainly, as a file.
bool read_stdin(char *buf, int size, size_t *len, bool among_files) {
    if (editing_wanted()) return read_edited(buf, size, len);
    // Typed lines are echoed unless the terminal has shown them where the
    // output goes, so that a log or an HTML page holds the whole session.
    bool terminal_shows_them = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
    stdin_source.fd = STDIN_FILENO;
    if (among_files && !fill(stdin_source)) return false;
    return read_plain(&stdin_source, buf, size, len, !terminal_shows_them);
}

bool read_line(char *buf, int size, size_t *len) {
    if (mem_next) return read_plain(nullptr, buf, size, len, true);
    if (next_pasted < pasted_lines.size()) return read_pasted(buf, size, len);
    while (!sources.empty()) {
        byte_source *s = sources.front().get();
        // A file's end shows no prompt: the next input's prompt follows.
        bool got = s ? fill(*s) && read_plain(s, buf, size, len, true)
                     : read_stdin(buf, size, len, true);
        if (got) return true;
        sources.pop_front();
    }
    return read_stdin(buf, size, len, false);
}

// True when the first len bytes hold a NUL or a control character other than
// a tab.
bool has_control_char(const char *buf, size_t len) {
    for (size_t i = 0; i < len; i++) {
        const unsigned char c = (unsigned char)buf[i];
        if ((c < 0x20 && c != '\t') || c == 0x7f) return true;
    }
    return false;
}

}  // namespace

void set_line_source(const char *text, size_t size) {
    mem_next = text;
    mem_end = text ? text + size : nullptr;
}

bool reading_from_memory() { return mem_next != nullptr; }

int open_readable(const char *name) {
    int fd = open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        int e = S_ISDIR(st.st_mode) ? EISDIR : errno;
        close(fd);
        errno = e;
        return -1;
    }
    return fd;
}

static std::unique_ptr<byte_source> file_source(int fd) {
    auto s = std::make_unique<byte_source>();
    s->fd = fd;
    s->owned = true;
    return s;
}

bool open_input_files(char *const *names, int count) {
    for (int k = 0; k < count; k++) {
        if (strcmp(names[k], "-") == 0) {
            sources.push_back(nullptr);
            continue;
        }
        int fd = open_readable(names[k]);
        if (fd < 0) {
            fprintf(stderr, "%s: cannot open input file \"%s\": %s\n", prog_name, names[k],
                    strerror(errno));
            sources.clear();
            return false;
        }
        sources.push_back(file_source(fd));
    }
    return true;
}

int read_input_file_next(const char *name) {
    if (sources.size() >= MAX_OPEN_FILES) {
        printf("Too many files being read at once (at most %zu).\n", MAX_OPEN_FILES);
        return 0;
    }
    int fd = open_readable(name);
    if (fd < 0) {
        printf("Cannot read \"%s\": %s.\n", name, strerror(errno));
        return 0;
    }
    sources.push_front(file_source(fd));
    return 1;
}

bool take_interrupt_ended_line() {
    bool ended = interrupt_ended_line;
    interrupt_ended_line = false;
    return ended;
}

void abandon_pending_input() {
    pasted_lines.clear();
    next_pasted = 0;
    // Files go; standard input, named by "-" or not, stays.
    std::deque<std::unique_ptr<byte_source>> kept;
    for (auto &s : sources)
        if (!s) kept.push_back(nullptr);
    sources.swap(kept);
}

bool reading_interactively() {
    if (mem_next || next_pasted < pasted_lines.size()) return false;
    if (!sources.empty() && sources.front()) return false;
    return isatty(STDIN_FILENO);
}

bool reading_main_prompt = false;

char *read_prompted_line(char *buf, int size) {
    for (;;) {
        poll_interrupt();
        input_column = (int)strlen(prompt_str);
        size_t len = 0;
        line_too_long = false;
        check_output();
        bool got;
        {
            struct reading {
                reading() { line_editor_active = 1; }
                ~reading() { line_editor_active = 0; }
            } now;
            got = read_line(buf, size, &len);
        }
        if (!got) exit_program(0);
        if (line_too_long) {
            // Never a cut line: the command it was typed for ends here.
            buf[0] = '\0';
            printf("Line too long: at most %d characters fit.\n", size - 1);
            abort_command(ABORT_REPORTED);
        }
        if (!has_control_char(buf, len)) break;
        printf("Line refused: it holds a control character (only tab is allowed).\n");
        if (!reading_main_prompt) answer_refused();
    }
    set_error_level(buf);
    return buf;
}

void refuse_prompted_answer() {
    if (!reading_interactively()) abort_command(ABORT_REPORTED);
}

static void add_history_line(const char *text) { add_history(text); }

// Installed before main runs, so that every session, a test's included,
// reads its prompted lines and files here and ends in end_session.
static const bool front_end_installed =
    (install_front_end({read_prompted_line, end_session, refuse_prompted_answer,
                        read_input_file_next, add_history_line, take_interrupt_ended_line,
                        abandon_pending_input}),
     true);
