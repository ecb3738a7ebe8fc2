// Start-up, the prompt loop and line dispatch.
#pragma once

#include "core/expr.h"

extern const char *prog_name;
extern char prompt_str[160];

char *getstring(char *buf, int size);
int process(char *line);
[[noreturn]] void exit_program(int status);

// Ask the terminal for its size; a zero answer leaves a value alone.
void get_screen_size(int *columns, int *rows);
