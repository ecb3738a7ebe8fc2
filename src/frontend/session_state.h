// Everything a session of Vorelix keeps from one line to the next, gathered
// in one place.  The engine still reaches this state through the
// process-wide variables of the headers below; a session_state holds a copy
// of them, and activate() swaps the copies so that the variables hold the
// state of exactly one session at a time.  A switch happens between lines,
// never inside one, so the fixed-size work areas whose content lives only
// within a command (the polynomial buffers) stay shared.
//
// VX_SESSION_STATE lists the variables a session owns (copied byte for
// byte: every one is plain data, pointers to a session's own allocations
// included).  VX_PROCESS_WIDE names the writable data of the library that
// deliberately stays shared, with the reason; tests/api/state_complete.sh
// checks that every writable variable of the library is in one list or the
// other, so a variable added later cannot be forgotten silently.
#pragma once

#include <type_traits>

#include "commands/calc_common.h"
#include "commands/calculate_cmd.h"
#include "commands/space_cmds.h"
#include "core/budget.h"
#include "core/expr.h"
#include "core/list.h"
#include "core/message.h"
#include "core/parse.h"
#include "display/flist.h"
#include "engine/poly/poly.h"
#include "engine/simplify/constant.h"
#include "engine/simplify/intfactor.h"
#include "engine/solve/solve.h"
#include "engine/test_hooks.h"
#include "frontend/frontend.h"

#define VX_SESSION_STATE(X)                                                              \
    /* equation spaces and variable names */                                            \
    X(var_names) X(var_str) X(lhs) X(rhs) X(n_lhs) X(n_rhs) X(n_equations) X(cur_equation) \
    /* the work areas and their size */                                                 \
    X(n_tokens) X(token_area_limit) X(scratch) X(tlhs) X(trhs) X(n_tlhs) X(n_trhs)         \
    X(space_loan_spare_lhs) X(space_loan_spare_rhs)                                     \
    /* tolerances, per-command flags, options */                                        \
    X(epsilon) X(small_epsilon) X(domain_check) X(high_prec) X(partial_flag) X(symb_flag) \
    X(sign_flag) X(in_calc_cmd) X(debug_level) X(screen_columns) X(screen_rows)          \
    X(case_sensitive_flag) X(groupall) X(preserve_roots) X(true_modulus) X(color_flag)   \
    X(finance_option) X(html_flag) X(test_mode) X(rational_taylor_flag)                  \
    X(driver_round_cap) X(constant_overflows) X(file_commands_allowed)                   \
    /* time budgets */                                                                  \
    X(calc_iterate_seconds) X(derivative_seconds) X(sum_seconds)                         \
    X(simplify_budget_seconds) X(calc_step_seconds) X(kernel_budget_seconds)           \
    X(line_budget_seconds) X(growth_budget_seconds)                                     \
    /* the state of the line being read and shown */                                    \
    X(gfp) X(prompt_str) X(input_column) X(point_flag) X(sign_array) X(last_arrow_offset) \
    X(cur_line) X(cur_pos) X(g_of_f_no_solution) X(g_of_f_quiet_no_solution)             \
    /* the optimize command's temporary spaces */                                       \
    X(new_temp_spaces) X(temp_counter)

// Shared on purpose (read by tests/api/state_complete.sh; never expanded):
#define VX_PROCESS_WIDE(P)                                                               \
    P(interrupt_pending, "set by the signal handler; Ctrl-C stops whichever line runs")  \
    P(budget_scale, "how much slower this build runs, set once by the program or a harness") \
    P(current, "the work budget in force, none between lines")                          \
    P(countdown, "the work budget's check interval, reset by each budget")              \
    P(interval, "the work budget's check interval, fitted to how fast the checks come")  \
    P(last_read, "the work budget's check interval, fitted to how fast the checks come") \
    P(spent_in_line, "a spent budget of the line in progress, cleared by each line")     \
    P(spent_seconds, "a spent budget of the line in progress, cleared by each line")     \
    P(spent_what, "a spent budget of the line in progress, cleared by each line")        \
    P(command_name, "the command of the line in progress, for the budget's message")     \
    P(line_kind, "what the line in progress does, for the budget's message")             \
    P(divisor, "a polynomial routine's work area and result, dead between lines")       \
    P(quotient, "a polynomial routine's work area and result, dead between lines")      \
    P(gcd_divisor, "a polynomial routine's work area and result, dead between lines")   \
    P(n_divisor, "a polynomial routine's work area and result, dead between lines")     \
    P(n_quotient, "a polynomial routine's work area and result, dead between lines")    \
    P(len_d, "a polynomial routine's work area and result, dead between lines")         \
    P(unique, "integer factoring's result, read by its caller at once")                 \
    P(ucnt, "integer factoring's result, read by its caller at once")                   \
    P(uno, "integer factoring's result, read by its caller at once")                    \
    P(installed, "the front end's hooks; a session installs its own around each line")  \
    P(installed_sink, "the message sink; a session installs its own around each line")   \
    P(holding, "a line's held output, empty between lines")                             \
    P(held, "a line's held output, empty between lines")                                \
    P(held_bytes, "a line's held output, empty between lines")                          \
    P(held_color, "a line's held output, empty between lines")                          \
    P(answers, "a line's answers, replayed when it runs again, empty between lines")  \
    P(next_answer, "a line's answers, replayed when it runs again, empty between lines") \
    P(cur_color, "the colour the terminal shows now, a property of the stream")          \
    P(uf_fast_flag, "test switch selecting a slower walk")                               \
    P(uf_dense_flag, "test switch selecting a slower walk")                              \
    P(uf_packed_flag, "test switch selecting a slower walk")                             \
    P(uf_times_jump, "test switch selecting a slower walk")                              \
    P(factor_constants_batch, "test switch selecting a slower walk")                     \
    P(calc_held_steps, "test switch selecting a slower path")                            \
    P(sum_compiled_terms, "test switch selecting a slower path")                         \
    P(poly_long_sum_first, "test switch selecting a slower path")                        \
    P(unsplit_memory_on, "test switch selecting a slower path")                          \
    P(solution_spaces, "the spaces one solve filled, read by its caller at once")       \
    P(solution_multiplicity, "the spaces one solve filled, read by its caller at once") \
    P(uf_poly_handled, "test counter showing a fast path ran")                           \
    P(unsplit_memory_hits, "test counter showing a fast path ran")                       \
    P(rounded_root_screen, "test switch selecting a slower path")                        \
    P(poly_direct_monomials, "test switch selecting a slower path")                      \
    P(rounded_split_direct, "test switch selecting a slower path")                       \
    P(rounded_split_used, "test counter showing a fast path ran")                        \
    P(factor_constants_joined, "test counter showing a fast path ran")                   \
    P(recent_factorings, "cache of polynomials and how they split: a fact of algebra")    \
    P(next_factoring, "cache of polynomials and how they split: a fact of algebra")       \
    P(recent_conversions, "cache of sides and the polynomials they stand for, at one epsilon") \
    P(next_conversion, "cache of sides and the polynomials they stand for, at one epsilon") \
    P(arb_entry, "Arb's routines, opened once: the same for every session")              \
    P(arb_state, "Arb's routines, opened once: the same for every session")              \
    P(unsplit_runs, "sums one simplification could not split, dropped when it ends")     \
    P(unsplit_scopes, "sums one simplification could not split, dropped when it ends")   \
    P(saved_lhs, "the per-line copy of the spaces, dead between lines")                  \
    P(saved_rhs, "the per-line copy of the spaces, dead between lines")                  \
    P(saved_spaces, "the per-line copy of the spaces, dead between lines")               \
    P(saved_current, "the per-line copy of the spaces, dead between lines")              \
    P(solve_note, "set and printed within one line")                                     \
    P(want_space_free, "set by each solve for the solve in progress")                    \
    P(work, "organize's work area, dead between calls")                                  \
    P(operand, "factoring's work area, dead between calls")                              \
    P(n_operand, "factoring's work area, dead between calls")                            \
    P(run_ops, "grouping's work area, dead between calls")                               \
    P(runs, "expansion's work area, dead between calls")                                 \
    P(list, "a tally reused within one call")                                            \
    P(remaining, "trial division's state within one factoring")                          \
    P(trial_limit, "trial division's state within one factoring")                                            \
    P(depth, "a recursion depth, zero between calls")                                    \
    P(compare_calls, "a comparison's budget, reset by each outermost comparison")        \
    P(compare_depth, "a recursion depth, zero between calls")                            \
    P(guard_len1, "a loop guard of one isolation")                                       \
    P(guard_len2, "a loop guard of one isolation")                                       \
    P(guard_repeats, "a loop guard of one isolation")                                    \
    P(gindex, "like-term grouping's work area, dead between calls")                      \
    P(fc_ops, "like-term grouping's work area, dead between calls")                      \
    P(last_replaced, "like-term grouping's work area, dead between calls")               \
    P(detached_tokens, "like-term grouping's work area, dead between calls")             \
    P(pair_buffer, "like-term grouping's work area, dead between calls")                 \
    P(group_ops, "ordering's work area, dead between calls")                             \
    P(measures, "the 2-D layout's measure cache, valid within one listing")              \
    P(measure_gen, "the 2-D layout's measure cache, valid within one listing")           \
    P(measure_cache_on, "the 2-D layout's measure cache, valid within one listing")      \
    P(layout_depth, "a recursion depth, zero between calls")                             \
    P(layout_too_deep, "set and read within one listing")                                \
    P(open_ops, "the 2-D layout's work area, dead between calls")                        \
    P(active_session_state, "which session the variables hold now")                     \
    P(pristine_state, "the start-up values a fresh session begins from")              \
    P(outside_state, "what the variables held before a session became active")        \
    P(running, "the session of the call in progress, null between calls")               \
    P(command_table, "read-only table")                                                  \
    P(general_text, "read-only table") P(general_tail, "read-only table")                \
    P(geometry_text, "read-only table") P(equations_text, "read-only table")             \
    P(set_options_text, "read-only table") P(option_words, "read-only table")            \
    P(html_colors, "read-only table") P(c_reserved, "read-only table")                   \
    P(java_reserved, "read-only table") P(hints, "read-only table")

// A copy of every variable of VX_SESSION_STATE.
struct session_state {
#define VX_MEMBER(name) std::remove_cv_t<decltype(::name)> name;
    VX_SESSION_STATE(VX_MEMBER)
#undef VX_MEMBER
};

// The variables' values at start-up (before main or any session ran), with
// no spaces, names or work areas allocated.
const session_state &start_up_state();

// Makes the variables hold s: the state they hold now goes back to the
// session that was active (if any), then s's state is loaded.  activate of
// the active state does nothing.  deactivate puts the active state away and
// gives the variables back what they held before the first activate.
void activate(session_state *s);
void deactivate();
session_state *active_state();

// Frees what s owns (spaces, names, work areas); s must not be active.
void release_state(session_state *s);

// The state of the active session outside its equation spaces, variable
// names and work areas, which the line driver gives back by itself: taken
// before a line and put back before the line runs again, so that the second
// run starts where the first did (the optimize command's temp counter, the
// caret's column, ...).
void save_line_state(session_state &s);
void restore_line_state(const session_state &s);
