// The one-line listing: expressions printed in infix form with parentheses
// rebuilt from the levels, colours per depth, variable names in every output
// form, the debug trace and the list command.
#pragma once

#include "core/expr.h"

extern FILE *gfp;  // output stream of the listings

enum list_language { LANG_EXPORT = -1, LANG_NORMAL = 0, LANG_C = 1, LANG_JAVA = 2 };

void set_color(int index);
void default_color();
// The colour index the listing stream shows now (-1: none), and putting it
// back, for output that was held and dropped before it reached the stream.
int shown_color();
void set_shown_color(int index);
void reset_attr();

// True when the operand at i is a negative constant that is the direct left
// operand of a power or factorial: it prints as (-2)^x, since a unary minus
// binds less tightly than ^ and ! and -2^x reads as -(2^x).
bool list_negative_base(const token *p, int n, int i);
int list_var(long v, int language);
// The digits of the integer d, |d| < 1e15, in buf (size bytes), as %.12g
// prints an integer of at most 12 digits (a negative zero gives 0, where
// %.12g gives -0); returns the length.
int list_integer_text(char *buf, size_t size, double d);
// Spelling of an operator code: " + ", "*", ... or "(unknown operator)".
const char *list_op_text(int op);
int list_proc(const token *p, int n, int export_flag);
int list_string_sub(const token *p, int n, char *dst, int export_flag);
char *list_equation(int i, int export_flag);
int list1_sub(int i, int export_flag);
void list_debug(int level, const token *left, int n_left, const token *right, int n_right);
