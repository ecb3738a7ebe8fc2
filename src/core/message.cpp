// The prompt reader, the session end and the message sink (see message.h).
#include "core/message.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/list.h"

char prompt_str[160];

namespace {

front_end_hooks installed{};
message_sink installed_sink = nullptr;

// Formats into a string and hands it to the sink; with no sink installed the
// text goes straight to the stream.
void send(FILE *stream, const char *format, va_list ap) {
    if (!installed_sink) {
        vfprintf(stream, format, ap);
        return;
    }
    va_list again;
    va_copy(again, ap);
    int len = vsnprintf(nullptr, 0, format, ap);
    if (len > 0) {
        std::vector<char> text((size_t)len + 1);
        vsnprintf(text.data(), text.size(), format, again);
        installed_sink(stream, text.data(), (size_t)len);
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
}

char *getstring(char *buf, int size) {
    if (!installed.read_line) exit_program(0);
    return installed.read_line(buf, size);
}

[[noreturn]] void exit_program(int status) {
    if (installed.end_session) installed.end_session(status);
    exit(status);
}

void answer_refused() {
    if (installed.refuse_answer)
        installed.refuse_answer();
    else
        abort_command(ABORT_REPORTED);
}

int read_file_next(const char *name) {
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

void msg_expr(const token *p, int n) {
    if (!installed_sink) {
        list_proc(p, n, 0);
        return;
    }
    std::vector<char> text((size_t)list_string_sub(p, n, nullptr, 0) + 1, '\0');
    list_string_sub(p, n, text.data(), 0);
    installed_sink(gfp, text.data(), strlen(text.data()));
}
