// Start-up, the prompt loop and line dispatch.
#pragma once

#include "core/expr.h"

extern const char *prog_name;
extern char prompt_str[160];

#include <string>

char *getstring(char *buf, int size);
// Text with <, > and & written as HTML entities, for the HTML page.
std::string html_escaped(const char *text);
int process(char *line);
[[noreturn]] void exit_program(int status);

// Ask the terminal for its size; a zero answer leaves a value alone.
void get_screen_size(int *columns, int *rows);

// Runs process() on one line and reports an abort the way the prompt loop
// does: message by abort code, then clean_up().  Returns process's result, 0
// after an abort.
int run_line(char *line);
void report_abort(int code);

// Start-up and the prompt loop; never returns.
[[noreturn]] void vorelix_main(int argc, char **argv);
