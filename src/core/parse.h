// Parsing typed text into token arrays, the small string routines shared by
// the front end, and the bookkeeping of sign variables.
#pragma once

#include "core/expr.h"

extern int input_column;  // screen column where the text being parsed begins
extern int point_flag;    // every character of the line is printable
extern char sign_array[64];

const char *parse_equation(int i, const char *text);
const char *parse_section(token *p, int *np, const char *text);
const char *parse_var(long *v, const char *text);

void handle_negate(token *p, int n);
void prior_sub(token *p, int n);
void binary_parenthesize(token *p, int n, int i);

int var_is_const(long v, double *d);
int subst_constants(token *p, int *np);

void set_error_level(char *line);
void put_up_arrow(int offset, const char *message);
// Number of blanks put_up_arrow prints before the caret for a given offset.
int up_arrow_column(int offset);

void str_tolower(char *s);
int isvarchar(int c);
size_t my_strlcpy(char *dst, const char *src, size_t size);
size_t my_strlcat(char *dst, const char *src, size_t size);

void set_sign_array();
int next_sign(long *var);
