// Start-up, the prompt loop and line dispatch.
#pragma once

#include <cstddef>

#include "core/expr.h"
#include "core/message.h"

extern const char *prog_name;

#include <string>

// The front end's hooks, which core/message.h hands out as getstring,
// exit_program, answer_refused and read_file_next.
char *read_prompted_line(char *buf, int size);
[[noreturn]] void end_session(int status);
void refuse_prompted_answer();
int read_input_file_next(const char *name);

// True while the prompt loop reads a line (not a command at its own prompt).
extern bool reading_main_prompt;
// Nonzero while a line is being read, so that a signal ending the program
// knows the line editor may have changed the terminal.
extern volatile sig_atomic_t line_editor_active;

// Makes getstring take its lines from the size bytes at text, until they run
// out, instead of from standard input; a null text goes back to standard
// input.  While a text is set, the end of the session (end of the text, or
// "quit") throws session_end instead of ending the process.
void set_line_source(const char *text, size_t size);
bool reading_from_memory();
struct session_end {
    int status;
};
int process(char *line);

// Opens name for reading; -1 with errno set when it cannot be opened or is
// a directory (EISDIR).
int open_readable(const char *name);
// After Ctrl-C: forgets the rest of a paste and every file being read.
void abandon_pending_input();
// True (once) when Ctrl-C ended a line that was being read, which left the
// output at the start of a line.
bool take_interrupt_ended_line();
// True when the next line a prompt reads comes from the user at a terminal
// (not a file, a pipe, a paste or a text in memory).
bool reading_interactively();
// Takes the terminal's new size after a resize signal; true when there was one.
bool apply_resize();
// Ends the program with a message on standard error and status 1 when
// writing to standard output has failed (a full disk, a closed pipe).
void check_output();

// Ask the terminal for its size; a zero answer leaves a value alone.
void get_screen_size(int *columns, int *rows);

// Runs process() on one line and reports an abort the way the prompt loop
// does: message by abort code, then clean_up().  Returns process's result, 0
// after an abort.  Where the work areas can grow, a line that ends in
// "Expression too big!" is run again with larger ones, out of sight, until
// it fits or the areas reach their limit.
int run_line(char *line);

// Processor seconds (times budget_scale) for all the runs of one line after
// its first: a run in larger areas that does not end within them leaves the
// line as its first run ended, too big, so that a line that cannot fit at
// any size (a solve that keeps raising both sides to a power) is not tried
// for longer.  10 s; the tests make it smaller.
extern double growth_budget_seconds;

// Enlarges the work areas and the spaces to tokens each (grow_token_areas),
// and the spare pair with them; false when memory is short.
bool grow_line_areas(int tokens);

// save_spaces copies every equation space and cur_equation; restore_spaces
// puts them back after an abort (spaces allocated since stay empty).
void save_spaces();
// The spare pair of arrays an entry is parsed into (n_tokens tokens each,
// allocated at the first entry).
extern token *space_loan_spare_lhs, *space_loan_spare_rhs;
void restore_spaces();
void report_abort(int code);

// One turn of the prompt loop: shows the prompt of the current space, reads a
// line and processes it, reporting an abort.
void prompt_once();

// Start-up and the prompt loop; never returns.
[[noreturn]] void vorelix_main(int argc, char **argv);
