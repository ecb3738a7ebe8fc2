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
    // Puts a line into the line editor's history; without it "push" has
    // nowhere to put its line.
    void (*add_to_history)(const char *text);
    // After an interrupt: true (once) when Ctrl-C ended a line being read,
    // which left the output at the start of a line; then the rest of a paste
    // and every file being read are forgotten (abandon_input).
    bool (*interrupt_line_ended)();
    void (*abandon_input)();
};

// Hands the front end's current hooks out (so that a caller can put them
// back after installing its own).
front_end_hooks installed_front_end();

// Installs the hooks; a null member leaves the hook in place.
void install_front_end(const front_end_hooks &hooks);

char *getstring(char *buf, int size);
[[noreturn]] void exit_program(int status);
void answer_refused();
int read_file_next(const char *name);
// 0 when no line editor takes the line.
int add_to_history(const char *text);
bool interrupt_line_ended();
void abandon_input();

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
message_sink installed_message_sink();

// A message to standard output, formatted as by printf.
void msg_text(const char *format, ...) __attribute__((format(printf, 1, 2)));
// A message to the listing stream gfp, formatted as by printf.
void msg_list(const char *format, ...) __attribute__((format(printf, 1, 2)));

// len bytes of text to stream (standard output or gfp) through the sink, as
// they are (NUL bytes included).
void msg_write(FILE *stream, const char *text, size_t len);
// A string, a character or a printf-formatted text to stream through the sink.
void msg_put(FILE *stream, const char *text);
void msg_putc(FILE *stream, char c);
void msg_print(FILE *stream, const char *format, ...) __attribute__((format(printf, 2, 3)));

// The expression p[0..n) in the one-line form, to the listing stream: in the
// colours of its depths when no sink is installed (list_proc), as plain text
// through the sink otherwise.
void msg_expr(const token *p, int n);

// ---------------------------------------------------------------- a line that may run again
//
// While a line may run again, every message it prints is held, with its
// stream, instead of being written or handed to the sink, so that the line
// driver can throw away what a run printed before it runs the line again
// with larger work areas.  Before the line reads an answer (getstring) the
// held output is written, and the answer is recorded with what was written
// before it; a later run gets the recorded answers again, without a prompt,
// as long as it has printed exactly what the run before showed up to there
// and asks at the same prompt; that output is then dropped, being on the
// screen already.  A run that departs from what was shown is ended with
// ABORT_TOO_BIG, the end of the first run.  A line that reaches further
// outside (reads a file, writes one, puts a line into the history, ends the
// session) or prints more than HELD_OUTPUT_LIMIT bytes cannot run again: what
// is held is written and holding stops.

constexpr size_t HELD_OUTPUT_LIMIT = (size_t)16 << 20;

// Begins the runs of a line: holding, nothing held, no answers.
void begin_line_runs();
// True while the line can still run again unseen.
bool line_may_run_again();
// Before the next run: drops what is held, puts back the colour the listing
// stream showed when the line began, and replays the answers from the first.
void run_line_again();
// True when the run in progress has read every answer recorded so far
// (always in the first run).
bool run_read_every_answer();
// Drops what is held and stops holding: a run after the first has left the
// path the user saw, and the line ends as its first run did.
void abandon_line_run();
// Writes what is held, forgets the answers and stops holding.
void end_line_runs();
// The line is about to act outside the session (a file it writes, say): what
// is held is written, and the line is not run again.
void reach_outside();
