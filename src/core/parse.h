// Parsing typed text into token arrays, the small string routines shared by
// the front end, and the bookkeeping of sign variables.
#pragma once

#include <cstddef>

#include "core/expr.h"

extern int input_column;     // screen column where the text being parsed begins
extern int point_flag;       // every character of the line is printable ASCII
extern char sign_array[64];  // flag k: the sign variable with subscript field k is in use
// Offset passed to the latest put_up_arrow call (-1 before any), so that tests
// can check where the caret would go without a terminal.
extern int last_arrow_offset;

// Parses the left side of text into lhs[i]/n_lhs[i] and, from where it
// stopped, the right side into rhs[i]/n_rhs[i].  Returns the text after the
// right side, or null when either side failed or a second "=" follows
// (message printed; the space is then in an undefined state and the caller
// empties it).
const char *parse_equation(int i, const char *text);
// Parses one section (up to end of text, newline, ";" or "=") into p, which
// must hold n_tokens tokens.  On success stores the length in *np (0 for an
// empty section), normalises the levels, adds the section's length to
// input_column and returns the terminator (or the text after an "=").  On an
// error prints the message with a caret, leaves *np alone and returns null.
// A section that would pass n_tokens - 6 tokens aborts with ABORT_TOO_BIG.
const char *parse_section(token *p, int *np, const char *text);
// Reads one variable at text into *v (encoded as in expr.h); returns the text
// after it, or null when text does not start a valid variable.  May add a
// name to var_names and mark sign_array.
const char *parse_var(long *v, const char *text);

// The precedence pass, in place, length unchanged: prior_sub parenthesises
// factorials (left to right), then powers and negations (right to left, each
// OP_NEGATE becoming OP_TIMES: -x^2 is -1*(x^2), a^b^c is a^(b^c)), then *, /
// and % (left to right); binary_parenthesize(p, n, i) raises the operator at
// i and its two operands by one level (printing "Invalid use of
// binary_parenthesize()." first if i is not an operator).
void prior_sub(token *p, int n);
void binary_parenthesize(token *p, int n, int i);

// 1 with the value in *d for exactly e# or pi, else 0.
int var_is_const(long v, double *d);
// Replaces every e# and pi operand by its constant, in place; 1 if any.
int subst_constants(token *p, int *np);

// Strips trailing CR/LF, cuts the line at ";" and sets point_flag.
void set_error_level(char *line);
// On a terminal with point_flag set, prints up_arrow_column(offset) blanks and
// "^ "; then the message and a newline, on stdout.
void put_up_arrow(int offset, const char *message);
// Number of blanks put_up_arrow prints before the caret: input_column + offset.
int up_arrow_column(int offset);

void str_tolower(char *s);  // ASCII upper case to lower case, in place
int isvarchar(int c);       // ASCII letter, '_' or '\'
size_t my_strlcpy(char *dst, const char *src, size_t size);  // returns strlen(src)
size_t my_strlcat(char *dst, const char *src, size_t size);  // returns the length tried

// Rebuilds sign_array from the stored equations (before every input line).
void set_sign_array();
// Stores a sign variable not yet in use (sign1 first) in *var, marks it and
// returns 1; when all 62 are taken stores the plain sign and returns 0.
int next_sign(long *var);
