// What only the tests and benchmarks use: the slower equals of the engine's
// fast walks, the switches that select the slower way, the counters that
// show a fast way ran, and a tighter round limit.  Besides the files that
// define or read them, only tests/ and bench/ include this header: each fast
// path is checked against its slower equal on random input (see
// doc/internals.md, "Faster walks").
#pragma once

#include "core/expr.h"

// ---------------------------------------------------------------- like terms

// factor_plus_sub, factor_times_sub and factor_power_sub with the end of
// every group and item found by a scan at every level (cost growing with
// the square of the nesting depth per pass); same contracts and results.
int factor_plus_sub_rescan(token *p, int *np, int start, int level, long v, double dv, int kind);
int factor_times_sub_rescan(token *p, int *np, int start, int level);
int factor_power_sub_rescan(token *p, int *np, int start, int level);
// factor_constants makes, in one walk, the changes that one change per walk
// would reach in as many driver rounds with nothing between them to tell
// the difference (1, the default); 0 makes one change per walk.
extern int factor_constants_batch;
// How many changes have been made in a walk after its first: a statistic.
extern long factor_constants_joined;
// factor_constants_sub with every end found by a scan, one change per walk.
// In place; the length grows by 2 per term plus 2; error_huge when full.
int factor_constants_sub_rescan(token *p, int *np, int start, int level, int mode);

// ---------------------------------------------------------------- constants

// constant_exponent_value splitting every group at its outermost operators
// and evaluating each operand again (cost growing with the square of the
// nesting depth); same contract and results.
bool constant_exponent_value_recursive(const token *p, int s, int e, double *v);

// combine_constants_sub walking every sub-group again after folding it (cost
// growing with the square of the nesting depth); same contract and results.
int combine_constants_sub_rescan(token *p, int *np, int start, int level, int imag_flag);

// ---------------------------------------------------------------- drivers

// Above 0: the most rounds a driver loop may make (driver_round_limit); the
// property checks set a tight one so that a loop that does not converge
// fails fast.
extern int driver_round_cap;

// ---------------------------------------------------------------- factoring

// Whether pf_sub remembers, within one simplification, the sums the
// floating-point way could not split (true, the default); the tests compare
// the two.
extern bool unsplit_memory_on;
// The sums pf_sub was not asked again because it remembered them: a
// statistic.
extern long unsplit_memory_hits;

// ---------------------------------------------------------------- series

// The taylor command expands a rational function with numeric coefficients
// about a numeric point by power-series division (1, the default) instead of
// differentiating it order by order (0; the tests compare the two).
extern int rational_taylor_flag;

// ---------------------------------------------------------------- expansion

// 1 (the default): uf_tsimp tries uf_poly_tsimp first.  0: uf_tsimp always
// distributes and combines term by term.
extern int uf_fast_flag;
// 1 (the default): uf_poly_tsimp multiplies runs of factors in one variable
// in dense arrays; 0: every product through the hashed terms (the tests
// compare the two).
extern int uf_dense_flag;
// 1 (the default): uf_poly_tsimp finds like products by their packed
// exponent words where a side allows it; 0: always by their sorted keys.
extern int uf_packed_flag;
// Sides uf_poly_tsimp has rewritten since the program started (the tests and
// benchmarks must know that the fast path really ran).
extern long uf_poly_handled;
// 1 (the default): a pass of rule T starts at its first rewrite, found in one
// walk; 0: it examines every product run from the start.
extern int uf_times_jump;

// ---------------------------------------------------------------- factoring

// 1 (the default): the simplifier lets the exact kernel split a long
// polynomial sum before its like-term passes (poly_factor_long_sum); 0: the
// sum meets those passes first and is split where poly_factor meets it.
extern int poly_long_sum_first;
// 1 (the default): a candidate root of a rounded expansion is first tested
// by its value alone and the Taylor shift made only for a root; 0: every
// candidate is shifted (the tests compare the two).
extern int rounded_root_screen;
// 1 (the default): the kernel reads a long sum's terms that are products of
// constants and variables to whole powers directly into its polynomial; 0:
// every term through the general walk of sums, products and powers.
extern int poly_direct_monomials;
// 1 (the default): a rounded expansion whose recovery found only linear
// factors is factored from them; 0: FLINT factors the recovered polynomial.
extern int rounded_split_direct;
// Factorings made from a recovery's linear factors since the program started.
extern long rounded_split_used;

// ---------------------------------------------------------------- commands

// Whether calculate steps a large value with its deep parts held back (true,
// the default) or simplifies it whole at every step; the tests compare the
// two.
extern bool calc_held_steps;
// Whether sum and product run a term that becomes a real number at every
// value through the compiled evaluator (true, the default) or always step
// symbolically; the tests compare the two.
extern bool sum_compiled_terms;
