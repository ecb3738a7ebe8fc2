// The commands that work across equation spaces: compare, eliminate,
// replace and optimize, and the routines behind them.  The handlers
// themselves are declared with the others in commands/commands.h.
#pragma once

#include "core/expr.h"

// Most variables a list of eliminate or replace holds.
constexpr int MAX_LISTED_VARS = 500;

// The smallest encoded variable on either side of space i that is greater
// than after, or -1 when there is none.  Read only.
long next_space_var(int i, long after);

// Organizes the work pair tlhs/trhs (the right side only when it is not
// empty) and copies it into space c, whose old content it replaces.
void store_work_pair(int c);

// ---------------------------------------------------------------- compare (compare_cmd.cpp)

// True when p1 and p2 denote the same value for every choice of their sign
// variables: either they compare equal with every sign variable kept apart,
// or a one-to-one renaming of the sign variables of p1 into those of p2
// makes them compare equal (each side then takes the same set of values).
// *opposite as for se_compare.  p1 is renamed in place while the renamings
// are tried and always given back as it was; p1 and p2 must not overlap.
// Tries at most SIGN_RENAMING_LIMIT renamings, fewer for long sides (about
// SIGN_RENAMING_TOKENS tokens compared in all), but never fewer than the 24
// that cover four sign variables; a side beyond the bound may differ.
int compare_sign_aware(token *p1, int n1, const token *p2, int n2, int *opposite);
constexpr int SIGN_RENAMING_LIMIT = 5040;
constexpr long SIGN_RENAMING_TOKENS = 2000000;

// Compares the right sides of spaces a and b as compare_sign_aware does;
// *opposite tells whether they are equal only up to a factor -1.  First
// checks that the right side of a compares equal to itself; when it does not
// (too many terms), prints "Error in compare function or too many terms to
// compare!" and returns 0.
int compare_right_sides(int a, int b, int *opposite);
// The same on the left sides; true only when equal and not opposite.
int compare_left_sides(int a, int b);

// ---------------------------------------------------------------- eliminate (eliminate_cmd.cpp)

// Solves space i for the variable v in place and, on success, substitutes
// the solution for v on both sides of the current equation (which keeps its
// old content when the substitution would not fit) and returns 1.  Prints
// "Solving equation #..." and, on failure, "Solve failed." at debug level 0
// or above; returns 0 on failure.
int eliminate_using(int i, long v);

// ---------------------------------------------------------------- optimize (optimize_cmd.cpp)

// Spaces of the temp equations created while one space is optimised, ended
// by -1.
extern int new_temp_spaces[N_EQUATIONS + 1];
// Subscript field of the next temp variable; kept for the whole run.
extern int temp_counter;

// Finds one sub-expression of p (at least 7 tokens) that occurs again, on its
// own or as part of the terms of a larger sum (or the factors of a larger
// product), moves it into a new temp equation, puts the temp variable in
// every place it occurred and returns 1; 0 when there is no repeat.  p is an
// equation space's side; its length may only shrink.  Aborts with the
// messages of next_espace, or when every temp name is in use.
int find_repeated(token *p, int *np);
// Replaces the first sub-expression of p, or part of a sum or product of p,
// that equals the right side of temp space t (or its opposite) by the temp
// variable of t (or -1 times it) and returns 1; 0 when there is none.
int replace_defined(token *p, int *np, int t);
