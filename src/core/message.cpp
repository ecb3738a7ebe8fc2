// The prompt reader, the session end and the message sink (see message.h).
#include "core/message.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/list.h"
#include "core/parse.h"

char prompt_str[160];

namespace {

front_end_hooks installed{};
message_sink installed_sink = nullptr;

// The held output of the line in progress: runs of text, each for one stream.
struct held_run {
    FILE *stream;
    std::string text;
};
// An answer a run of the line read, with what was shown before it and the
// state the read left.
struct recorded_answer {
    std::string text, prompt, shown_before;
    int point_flag, input_column;
};
bool holding = false;
std::vector<held_run> held;
size_t held_bytes = 0;
int held_color = -1;  // the colour shown when the line began
std::vector<recorded_answer> answers;
size_t next_answer = 0;  // the answer the run in progress reads next

// Hands text to the sink, or writes it to the stream when there is none.
void deliver(FILE *stream, const char *text, size_t len) {
    if (installed_sink)
        installed_sink(stream, text, len);
    else
        fwrite(text, 1, len, stream);
}

// What is held, all streams together.
std::string held_text() {
    std::string all;
    for (const held_run &r : held) all += r.text;
    return all;
}

// Writes what is held, in order; holding goes on.
void write_held() {
    std::vector<held_run> runs;
    runs.swap(held);
    held_bytes = 0;
    for (const held_run &r : runs) deliver(r.stream, r.text.data(), r.text.size());
}

// Takes text into the held output; past the limit everything goes out.
void keep(FILE *stream, const char *text, size_t len) {
    if (held.empty() || held.back().stream != stream) held.push_back({stream, std::string()});
    held.back().text.append(text, len);
    held_bytes += len;
    if (held_bytes > HELD_OUTPUT_LIMIT) reach_outside();
}

// Every message ends here: held, handed to the sink or written.
void put_out(FILE *stream, const char *text, size_t len) {
    if (holding)
        keep(stream, text, len);
    else
        deliver(stream, text, len);
}

// The next recorded answer into buf, for a run after the first: only when
// the run has printed what the run before showed and asks at the same
// prompt; then that output is dropped.  Otherwise the run ends as the first
// did, too big.
char *replay_answer(char *buf, int size) {
    const recorded_answer &a = answers[next_answer++];
    if (held_text() != a.shown_before || a.prompt != prompt_str || a.text.size() >= (size_t)size) {
        abandon_line_run();
        abort_command(ABORT_TOO_BIG);
    }
    held.clear();
    held_bytes = 0;
    memcpy(buf, a.text.c_str(), a.text.size() + 1);
    point_flag = a.point_flag;
    input_column = a.input_column;
    return buf;
}

// Formats into a string and puts it out; with neither a sink nor a hold the
// text goes straight to the stream.
void send(FILE *stream, const char *format, va_list ap) {
    if (!installed_sink && !holding) {
        vfprintf(stream, format, ap);
        return;
    }
    va_list again;
    va_copy(again, ap);
    int len = vsnprintf(nullptr, 0, format, ap);
    if (len > 0) {
        std::vector<char> text((size_t)len + 1);
        vsnprintf(text.data(), text.size(), format, again);
        put_out(stream, text.data(), (size_t)len);
    }
    va_end(again);
}

}  // namespace

bool file_commands_allowed = true;

void install_front_end(const front_end_hooks &hooks) {
    if (hooks.read_line) installed.read_line = hooks.read_line;
    if (hooks.end_session) installed.end_session = hooks.end_session;
    if (hooks.refuse_answer) installed.refuse_answer = hooks.refuse_answer;
    if (hooks.read_file_next) installed.read_file_next = hooks.read_file_next;
    if (hooks.add_to_history) installed.add_to_history = hooks.add_to_history;
    if (hooks.interrupt_line_ended) installed.interrupt_line_ended = hooks.interrupt_line_ended;
    if (hooks.abandon_input) installed.abandon_input = hooks.abandon_input;
}

front_end_hooks installed_front_end() { return installed; }

void begin_line_runs() {
    held.clear();
    held_bytes = 0;
    held_color = shown_color();
    answers.clear();
    next_answer = 0;
    holding = true;
}

bool line_may_run_again() { return holding; }

void run_line_again() {
    held.clear();
    held_bytes = 0;
    set_shown_color(held_color);
    next_answer = 0;
}

bool run_read_every_answer() { return next_answer == answers.size(); }

void abandon_line_run() {
    held.clear();
    held_bytes = 0;
    holding = false;
}

void end_line_runs() {
    write_held();
    holding = false;
    answers.clear();
    next_answer = 0;
}

void reach_outside() {
    if (!holding) return;
    write_held();
    holding = false;
}

int add_to_history(const char *text) {
    reach_outside();
    if (!installed.add_to_history) return 0;
    installed.add_to_history(text);
    return 1;
}

bool interrupt_line_ended() { return installed.interrupt_line_ended && installed.interrupt_line_ended(); }

void abandon_input() {
    if (installed.abandon_input) installed.abandon_input();
}

char *getstring(char *buf, int size) {
    if (holding && next_answer < answers.size()) return replay_answer(buf, size);
    if (!holding) {
        if (!installed.read_line) exit_program(0);
        return installed.read_line(buf, size);
    }
    // The user sees what comes before the prompt, and the prompt and the
    // answer as the reader shows them; a later run replays the answer
    // without them.
    std::string shown = held_text();
    write_held();
    holding = false;
    if (!installed.read_line) exit_program(0);
    char *line = installed.read_line(buf, size);
    holding = true;
    answers.push_back({line, prompt_str, std::move(shown), point_flag, input_column});
    next_answer++;
    return line;
}

[[noreturn]] void exit_program(int status) {
    reach_outside();
    if (installed.end_session) installed.end_session(status);
    exit(status);
}

void answer_refused() {
    // A run after the first that has another answer to replay knows that the
    // refusal let the user answer again.
    if (holding && next_answer < answers.size()) return;
    if (installed.refuse_answer)
        installed.refuse_answer();
    else
        abort_command(ABORT_REPORTED);
}

int read_file_next(const char *name) {
    reach_outside();
    return installed.read_file_next ? installed.read_file_next(name) : 0;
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

void install_message_sink(message_sink sink) { installed_sink = sink; }

message_sink installed_message_sink() { return installed_sink; }

void msg_text(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    send(stdout, format, ap);
    va_end(ap);
}

void msg_list(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    send(gfp, format, ap);
    va_end(ap);
}

void msg_write(FILE *stream, const char *text, size_t len) { put_out(stream, text, len); }

void msg_put(FILE *stream, const char *text) { msg_write(stream, text, strlen(text)); }

void msg_putc(FILE *stream, char c) { msg_write(stream, &c, 1); }

void msg_print(FILE *stream, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    send(stream, format, ap);
    va_end(ap);
}

void msg_expr(const token *p, int n) {
    if (!installed_sink) {
        list_proc(p, n, 0);
        return;
    }
    std::vector<char> text((size_t)list_string_sub(p, n, nullptr, 0) + 1, '\0');
    list_string_sub(p, n, text.data(), 0);
    put_out(gfp, text.data(), strlen(text.data()));
}
