// The command table, the argument helpers every command handler shares,
// and the handlers themselves.
#pragma once

#include "core/expr.h"

typedef int (*command_handler)(char *args);

struct command_entry {
    const char *name;
    command_handler handler;
    const char *usage;
    const char *description;
};

constexpr int N_COMMANDS = 34;
extern const command_entry command_table[N_COMMANDS];

// Index of the command the word at text names, or -1 (abbreviation rule:
// a name of 3 letters or fewer only whole, a longer one from 4 letters on).
int find_command(const char *word, int len);

// Argument helpers.
char *skip_space(char *text);
char *skip_param(char *text);
int strcmp_tospace(const char *a, const char *b);
int is_all(const char *text);
int extra_garbage(const char *text);
int get_range(char **textp, int *first, int *last);
int get_range_eol(char **textp, int *first, int *last);
int get_default_en(char *text);
int notdefined(int i);
char *parse_var2(long *v, char *text);
int prompt_var(long *v);
int get_expr(token *p, int *np);
int return_result(int i);

// Handlers, one per row of the table.
int calculate_cmd(char *args);
int clear_cmd(char *args);
int code_cmd(char *args);
int compare_cmd(char *args);
int copy_cmd(char *args);
int derivative_cmd(char *args);
int divide_cmd(char *args);
int eliminate_cmd(char *args);
int extrema_cmd(char *args);
int flist_cmd(char *args);
int factor_cmd(char *args);
int help_cmd(char *args);
int imaginary_cmd(char *args);
int integrate_cmd(char *args);
int laplace_cmd(char *args);
int limit_cmd(char *args);
int list_cmd(char *args);
int nintegrate_cmd(char *args);
int optimize_cmd(char *args);
int pause_cmd(char *args);
int product_cmd(char *args);
int push_cmd(char *args);
int quit_cmd(char *args);
int read_cmd(char *args);
int real_cmd(char *args);
int replace_cmd(char *args);
int roots_cmd(char *args);
int save_cmd(char *args);
int set_cmd(char *args);
int simplify_cmd(char *args);
int sum_cmd(char *args);
int tally_cmd(char *args);
int taylor_cmd(char *args);
int unfactor_cmd(char *args);

// Displays the result of the last solve, whose first solution is in space
// en: that space alone, or, when the solve found several solutions, a line
// with their number and then each space in order.  A repeated root is
// followed by a line giving its multiplicity.  Then the note of
// print_solve_note.
void print_solve_result(int en);

// Options and small commands.
int set_options(char *text);
int isno(const char *text);
int push_en(int i);
