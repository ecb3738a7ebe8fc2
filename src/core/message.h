// The way from the engine and the commands to the user.  Nothing below the
// front end reads the terminal, opens input files or ends the process
// itself: it calls getstring, answer_refused, read_file_next and
// exit_program here, which go to the hooks the front end installs.  The messages of the engine go through
// msg_text and msg_list, which hand their text to the message sink.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "core/expr.h"
#include "core/message.h"

// ---------------------------------------------------------------- the prompt reader

// The prompt the next getstring shows.
extern char prompt_str[160];

// Shows prompt_str, reads one line into buf (size bytes), prepared by
// set_error_level, and returns buf.  A line that does not fit is refused with
// a message and ends the command (ABORT_REPORTED); at the end of the input
// the session ends (exit_program(0)); so the result is never null.
using line_reader = char *(*)(char *buf, int size);
// Ends the session with the given status; does not return.
using session_ender = void (*)(int status);

// What the front end installs.  Without a reader every read is the end of
// the input; without a session end the process exits with the status;
// without a refusal a bad answer ends the command (ABORT_REPORTED), as with
// answers from a script; without a file reader no file is read.
struct front_end_hooks {
    line_reader read_line;
    session_ender end_session;
    // Called after a bad answer at a command's prompt, its message printed:
    // returns when the user at the terminal may answer again; with answers
    // from a script the command fails (ABORT_REPORTED).
    void (*refuse_answer)();
    // The "read" command's file: its lines are read next, before the rest of
    // the current input.  0 after a message when it cannot be read.
    int (*read_file_next)(const char *name);
};

// Installs the hooks; a null member leaves the hook in place.
void install_front_end(const front_end_hooks &hooks);

char *getstring(char *buf, int size);
[[noreturn]] void exit_program(int status);
void answer_refused();
int read_file_next(const char *name);

// False in the fuzzing target: "save" and "read" then touch no file.
extern bool file_commands_allowed;

// A buffer for a line typed at a command's prompt, as long as the input
// buffer (input_buffer_size()), so that an answer is never cut shorter than
// what the prompt line itself could hold.
class answer_line {
  public:
    answer_line() : text_((size_t)input_buffer_size()) {}
    char *data() { return text_.data(); }
    int size() const { return (int)text_.size(); }
    // Reads the line (getstring) and returns it.
    char *read() { return getstring(data(), size()); }

  private:
    std::vector<char> text_;
};

// Text with <, > and & written as HTML entities, for the HTML page.
std::string html_escaped(const char *text);

// ---------------------------------------------------------------- the message sink

// Receives every message: len bytes of text meant for stream (standard
// output or the listing stream gfp).
using message_sink = void (*)(FILE *stream, const char *text, size_t len);

// Installs a sink; a null pointer puts back the default, which writes the
// text to the stream itself.
void install_message_sink(message_sink sink);

// A message to standard output, formatted as by printf.
void msg_text(const char *format, ...) __attribute__((format(printf, 1, 2)));
// A message to the listing stream gfp, formatted as by printf.
void msg_list(const char *format, ...) __attribute__((format(printf, 1, 2)));

// The expression p[0..n) in the one-line form, to the listing stream: in the
// colours of its depths when no sink is installed (list_proc), as plain text
// through the sink otherwise.
void msg_expr(const token *p, int n);
