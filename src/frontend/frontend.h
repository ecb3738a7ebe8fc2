// Start-up, the prompt loop and line dispatch.
#pragma once

#include <cstddef>

#include "core/expr.h"
#include "core/message.h"

extern const char *prog_name;

#include <string>

// The front end's line reader and session end, which core/message.h hands
// out as getstring and exit_program.
char *read_prompted_line(char *buf, int size);
[[noreturn]] void end_session(int status);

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

// Ask the terminal for its size; a zero answer leaves a value alone.
void get_screen_size(int *columns, int *rows);

// Runs process() on one line and reports an abort the way the prompt loop
// does: message by abort code, then clean_up().  Returns process's result, 0
// after an abort.
int run_line(char *line);

// save_spaces copies every equation space and cur_equation; restore_spaces
// puts them back after an abort (spaces allocated since stay empty).
void save_spaces();
void restore_spaces();
void report_abort(int code);

// One turn of the prompt loop: shows the prompt of the current space, reads a
// line and processes it, reporting an abort.
void prompt_once();

// Start-up and the prompt loop; never returns.
[[noreturn]] void vorelix_main(int argc, char **argv);
