// The library's public session (include/vorelix.h): a session_state swapped
// in for every call, the front end's hooks replaced by ones that read the
// caller's lines and collect the output.
#include "vorelix.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "frontend/session_state.h"

struct vx::session::impl {
    session_state state = start_up_state();
    std::vector<std::string> history;  // lines "push" puts in
    std::string output;                // what the current call printed
    std::string pending;               // lines not yet read
    size_t next = 0;                   // where the next line starts in pending
    std::vector<size_t> file_ends;     // where the texts of files being read end
    bool ended = false;
    int exit_status = 0;
    bool show_prompts = false;
};

namespace {

// The session of the call in progress (calls never nest).
vx::session::impl *running = nullptr;

struct ended_signal {
    int status;
};

// Takes the next line of the caller's text into buf and its length (NUL
// bytes included) into *len; false when none is left.  A line that does not
// fit ends the command, as at the terminal; with echo it is shown whole first.
bool take_line(char *buf, int size, size_t *len, bool echo) {
    vx::session::impl &s = *running;
    // The files whose text has been read to the end are closed.
    while (!s.file_ends.empty() && s.file_ends.back() <= s.next) s.file_ends.pop_back();
    if (s.next >= s.pending.size()) return false;
    size_t end = s.pending.find('\n', s.next);
    if (end == std::string::npos) end = s.pending.size();
    size_t n = end - s.next;
    if (n > 0 && s.pending[s.next + n - 1] == '\r') n--;
    const char *line = s.pending.data() + s.next;
    s.next = end + 1;
    if (n >= (size_t)size) {
        if (echo) {
            msg_write(stdout, line, n);
            msg_text("\n");
        }
        buf[0] = '\0';
        msg_text("Line too long: at most %d characters fit.\n", size - 1);
        abort_command(ABORT_REPORTED);
    }
    memcpy(buf, line, n);
    buf[n] = '\0';
    *len = n;
    return true;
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

// A command's prompt: shows the prompt and the answer as a log would.
char *read_answer(char *buf, int size) {
    for (;;) {
        input_column = (int)strlen(prompt_str);
        msg_text("%s", prompt_str);
        size_t len = 0;
        if (!take_line(buf, size, &len, true)) {
            msg_text("\n");
            abort_command(ABORT_REPORTED);  // the caller gave no answer
        }
        msg_write(stdout, buf, len);
        msg_text("\n");
        if (!has_control_char(buf, len)) break;
        msg_text("Line refused: it holds a control character (only tab is allowed).\n");
        answer_refused();
    }
    set_error_level(buf);
    return buf;
}

[[noreturn]] void end_called(int status) { throw ended_signal{status}; }

void refuse() { abort_command(ABORT_REPORTED); }

// Files read at once, as at the terminal.
constexpr size_t MAX_OPEN_FILES = 32;

// The "read" command: the file's lines are entered next, before the rest of
// the caller's text.  0 after a message when it cannot be read.
int read_file(const char *name) {
    vx::session::impl &s = *running;
    // A file whose last line was just read still counts, as at the terminal,
    // where its end is found only by the next read: so a file that reads
    // itself meets the limit.
    if (s.file_ends.size() >= MAX_OPEN_FILES) {
        msg_text("Too many files being read at once (at most %zu).\n", MAX_OPEN_FILES);
        return 0;
    }
    int fd = open(name, O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd >= 0 && (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode))) {
        int e = S_ISDIR(st.st_mode) ? EISDIR : errno;
        close(fd);
        fd = -1;
        errno = e;
    }
    if (fd < 0) {
        msg_text("Cannot read \"%s\": %s.\n", name, strerror(errno));
        return 0;
    }
    std::string text;
    char chunk[4096];
    for (ssize_t got; (got = read(fd, chunk, sizeof chunk)) != 0;) {
        if (got < 0) {
            if (errno == EINTR) continue;
            int e = errno;
            close(fd);
            msg_text("Cannot read \"%s\": %s.\n", name, strerror(e));
            return 0;
        }
        text.append(chunk, (size_t)got);
    }
    close(fd);
    if (text.empty()) return 1;
    if (text.back() != '\n') text += '\n';
    // pending may lack its last line end: the file's text starts a line.
    if (s.next > s.pending.size()) s.next = s.pending.size();
    s.pending.insert(s.next, text);
    for (size_t &end : s.file_ends) end += text.size();
    s.file_ends.push_back(s.next + text.size());
    return 1;
}

void remember(const char *text) { running->history.emplace_back(text); }

void collect(FILE *, const char *text, size_t len) { running->output.append(text, len); }

// For the length of one call: the session's state in the variables, its
// hooks and sink installed; everything as it was afterwards.
class call_scope {
  public:
    explicit call_scope(vx::session::impl &s)
        : hooks_(installed_front_end()), sink_(installed_message_sink()), outer_(active_state()) {
        activate(&s.state);
        running = &s;
        s.output.clear();
        install_front_end({read_answer, end_called, refuse, read_file, remember, nullptr, nullptr});
        install_message_sink(collect);
    }
    ~call_scope() {
        install_front_end(hooks_);
        install_message_sink(sink_);
        running = nullptr;
        if (outer_)
            activate(outer_);  // a session made inside another one's state
        else
            deactivate();
    }

  private:
    front_end_hooks hooks_;
    message_sink sink_;
    session_state *outer_;
};

// Runs every line of the pending text as the prompt loop would; false when
// one of them failed.
bool run_pending(vx::session::impl &s) {
    bool ok = true;
    try {
        while (s.next < s.pending.size()) {
            char *buf = (char *)tlhs;  // the prompt's line lives in tlhs
            snprintf(prompt_str, sizeof prompt_str, "%d-> ", cur_equation + 1);
            if (s.show_prompts) msg_text("%s", prompt_str);
            size_t len = 0;
            try {
                if (!take_line(buf, input_buffer_size(), &len, s.show_prompts)) break;
                if (s.show_prompts) {
                    msg_write(stdout, buf, len);
                    msg_text("\n");
                }
            } catch (const abort_error &e) {
                report_abort(e.code);
                ok = false;
                continue;
            }
            if (has_control_char(buf, len)) {
                msg_text("Line refused: it holds a control character (only tab is allowed).\n");
                ok = false;
                continue;
            }
            // The caret of a message counts the prompt, as in a log of the
            // terminal, where the output follows the prompt and the line.
            input_column = (int)strlen(prompt_str);
            set_error_level(buf);
            if (!run_line(buf)) ok = false;
        }
    } catch (const ended_signal &e) {
        s.ended = true;
        s.exit_status = e.status;
    }
    s.pending.clear();
    s.next = 0;
    s.file_ends.clear();
    return ok;
}

}  // namespace

vx::session::session(const options &opts) : impl_(std::make_unique<impl>()) {
    const double multiplier = opts.memory_multiplier.value_or(1.0);
    const double product = multiplier * DEFAULT_N_TOKENS;
    if (!(multiplier > 0.0) || !(product >= 1.0) || !(product < (double)MAX_N_TOKENS + 1.0))
        throw error("Invalid memory size multiplier specified!");
    impl_->show_prompts = opts.show_prompts;
    call_scope scope(*impl_);
    n_tokens = (int)product;
    token_area_limit = opts.memory_multiplier ? 0 : DEFAULT_TOKEN_AREA_LIMIT;
    test_mode = 1;
    color_flag = 0;
    screen_columns = screen_rows = 0;
    gfp = stdout;
    if (!init_mem()) throw error("Not enough memory.");
}

vx::session::~session() {
    if (active_state() == &impl_->state) deactivate();
    release_state(&impl_->state);
}

vx::result vx::session::enter(const std::string &text) {
    result r;
    if (impl_->ended) {
        r.ended = true;
        r.exit_status = impl_->exit_status;
        return r;
    }
    call_scope scope(*impl_);
    impl_->pending = text;
    impl_->next = 0;
    r.ok = run_pending(*impl_);
    r.output = std::move(impl_->output);
    r.ended = impl_->ended;
    r.exit_status = impl_->exit_status;
    if (r.ended) r.ok = r.ok && r.exit_status == 0;
    return r;
}

std::string vx::session::run(const std::string &text) {
    result r = enter(text);
    if (!r.ok) throw error(r.output.empty() ? "the line failed" : r.output);
    return r.output;
}

vx::result vx::session::command(const std::string &name, const std::string &args) {
    int ci = name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos
                 ? find_command(name.c_str(), (int)name.size())
                 : -1;
    if (name.empty() || ci < 0) throw error("\"" + name + "\" is not a command.");
    if (args.find('\n') != std::string::npos) throw error("A command's arguments are one line.");
    return enter(name + (args.empty() ? "" : " " + args));
}

std::string vx::session::space(int n) {
    if (n < 1 || n > N_EQUATIONS) throw error("Equation number out of range.");
    call_scope scope(*impl_);
    char *s = list_equation(n - 1, 0);
    std::string text = s ? s : "";
    free(s);
    return text;
}

void vx::session::set_space(int n, const std::string &text) {
    if (n < 1 || n > N_EQUATIONS) throw error("Equation number out of range.");
    if (text.find('\n') != std::string::npos) throw error("An entry is one line.");
    call_scope scope(*impl_);
    bool ok = false;
    // An entry too long for the work areas is parsed again in larger ones,
    // where they can grow, as a line at the prompt is run again.
    for (;;) {
        std::vector<char> line(text.begin(), text.end());
        line.push_back('\0');
        if (!case_sensitive_flag) str_tolower(line.data());
        save_spaces();
        ok = false;
        int code = 0;
        try {
            if (n > n_equations && !allocate_espaces(n)) {
                msg_text("Out of memory!  (can't malloc()).\n");
            } else {
                input_column = 0;
                set_error_level(line.data());
                ok = parse_equation(n - 1, line.data()) != nullptr;
                const bool one_side = (n_lhs[n - 1] == 0) != (n_rhs[n - 1] == 0);
                if (ok && (n_lhs[n - 1] == 0 || (one_side && strchr(line.data(), '=')))) {
                    msg_text("An entry needs a left side and, after \"=\", a right side.\n");
                    ok = false;
                }
            }
        } catch (const abort_error &e) {
            code = e.code;
            ok = false;
        }
        int bigger = 0;
        if (code == ABORT_TOO_BIG && (bigger = next_token_area_size()) != 0 && grow_line_areas(bigger)) {
            restore_spaces();
            clean_up();
            impl_->output.clear();
            continue;
        }
        if (code) report_abort(code);
        break;
    }
    if (!ok) {
        restore_spaces();
        throw error(impl_->output);
    }
    cur_equation = n - 1;
}

int vx::session::current_space() {
    call_scope scope(*impl_);
    return cur_equation + 1;
}

bool vx::session::ended() const { return impl_->ended; }
