// Program code output: solved equations printed as assignment statements of
// C, Java or integer C, so that a formula worked out at the prompt can be
// pasted into a program.  The code_cmd handler is declared with the other
// command handlers in commands/commands.h.
#pragma once

#include <map>
#include <string>

#include "core/expr.h"

// Prints space i as "name = right side;\n" to gfp.  The caller has checked
// that the space can be written in the chosen language (code_cmd does).
void list_c_equation(int i, int java, int integer);
// Prints the expression p[0..n) in the chosen language to gfp; returns the
// number of characters written.  A power x^2 of a lone operand prints as
// (x * x); the tokens are only read.
int list_c_code(const token *p, int n, int java, int integer);
// The same text, appended to out.
void code_text(const token *p, int n, int java, int integer, std::string &out);
// True when every constant of p[0..n) is an integer and every power is a
// lone operand squared (the only power integer code can write).
int int_expr(const token *p, int n);
// The name variable v has in code of the chosen language: list_var's form,
// with a "_prime" suffix for primes ("_prime2" for two, ...) so that y' and
// y stay apart.
std::string code_var_name(long v, int java);

// The checks of the code command, one space at a time.
namespace code_output {

// Why space i cannot be written as code, or 0 when it can.
enum refusal { CODE_OK = 0, CODE_INVALID, CODE_NOT_INTEGER };

// The names already given out in this command, so that two variables never
// share one (a\b and a_b, or y' and a variable named y_prime).
using name_table = std::map<std::string, long>;

// The left side must be one variable that can be assigned: not e#, pi or i#.
bool assignable(int i);
// Checks the prepared space i.
refusal check_space(int i, int java, int integer, const name_table &names, name_table &fresh);
// Simplification for integer code and regrouping, with roots of constants
// evaluated; in_calc_cmd is cleared again on every way out.
void prepare(int i, int integer);

}  // namespace code_output
