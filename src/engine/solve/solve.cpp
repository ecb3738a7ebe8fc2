// The solve driver: moves terms and undoes operations on both sides of an
// equation until the wanted variable (or zero) stands alone on the left.
//
// solve_sub runs as a small state machine over the stages below, one
// function each over a solve_state; each stage returns the one that follows
// it.  Everything happens in the shared pair
// tlhs = trhs; the caller's arrays are written back at the end, and before
// a nested solve for zero.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/backup.h"
#include "core/expr.h"
#include "core/flag_guard.h"
#include "core/fraction.h"
#include "core/list.h"
#include "core/message.h"
#include "core/parse.h"
#include "engine/expand/group.h"
#include "engine/expand/unfactor.h"
#include "engine/numeric/calculate.h"
#include "engine/simplify/compare.h"
#include "engine/simplify/constant.h"
#include "engine/simplify/drivers.h"
#include "engine/solve/check.h"
#include "engine/solve/solve.h"
#include "engine/solve/terms.h"

using namespace solve_detail;

namespace {

// How often one solve may pass through the simplify stage or the done test
// (every move leads to one of them).  The strategies below each have their
// own limit, but together they could in principle cycle with changing
// lengths; this bound makes a solve always end.
constexpr int MAX_SOLVE_PASSES = 400;


void show(int level) { list_debug(level, tlhs, n_tlhs, trhs, n_trhs); }

// True when a constant of p[0..n) is not a number (0/0 folds to one).  Such
// an equation has no meaning to solve, and no quotient of it ever cancels.
bool holds_nan(const token *p, int n) {
    for (int i = 0; i < n; i += 2)
        if (p[i].kind == K_CONSTANT && std::isnan(p[i].value.constant)) return true;
    return false;
}

// One more pass of the driver: false when the pass bound is reached or the
// pair holds a NaN, and the solve must fail.
bool next_pass(int *passes) {
    if (++*passes > MAX_SOLVE_PASSES) {
        if (debug_level > 0) msg_text("Infinite loop aborted in solve routine.\n");
        return false;
    }
    return !holds_nan(tlhs, n_tlhs) && !holds_nan(trhs, n_trhs);
}

// True when the token at i is v, or v raised to a positive constant, standing
// as one whole factor after a level-1 operator at i-1.
bool v_factor_at(const token *p, int n, int i, long v) {
    if (i >= n || !is_var(p[i], v)) return false;
    int end = next_level1_op(p, n, i + 1);
    if (p[i].level == 1) return end == i + 1;
    return p[i].level == 2 && i + 3 == end && p[i + 1].value.op == OP_POWER &&
           p[i + 1].level == 2 && p[i + 2].kind == K_CONSTANT && p[i + 2].level == 2 &&
           p[i + 2].value.constant > 0;
}

// The start of the base of the power operator at p: the tokens to its left
// whose level is at least its own.
int power_base_start(const token *p, int op_pos) {
    int level = p[op_pos].level;
    int s = op_pos - 1;
    while (s > 0 && p[s - 1].level >= level) s -= 2;
    return s;
}

// True when the power operator at q has a lone constant exponent at its own
// level; stores it in *c.
bool constant_exponent(const token *p, int n, int q, double *c) {
    if (q + 1 >= n) return false;
    const token &t = p[q + 1];
    if (t.kind != K_CONSTANT || t.level != p[q].level) return false;
    *c = t.value.constant;
    return true;
}

enum stage { SIMPLIFY, SWEEP, RESET, DONE_TEST, PEEL, STUCK, ZERO_FINISH, FINISH, FAILED, SOLVED };

// What the stages of one solve share: the want and the caller's arrays, the
// variable (0 in zero mode), and the flags that one stage leaves for another.
struct solve_state {
    const token *want;
    token *side1;
    int *len1;
    token *side2;
    int *len2;
    bool zero_mode;
    long v;
    int zflag;                     // 1 in zero mode: the simplification flag
    int result = 1;                // 2 once a possible solution v = 0 was divided out
    bool unfactor_allowed = true;  // the left side may be expanded once more
    bool expanded = false;         // the left side is expanded
    bool zero_solved = false;      // a solve for zero was made
    int repeat_zero = 0;           // solves for zero since the last progress
    int raise_count = 0;           // times both sides were raised to a power
    int passes = 0;                // passes through the bounded stages
    bool right_is_zero = false;    // the right side is 0 (set by PEEL)
};

// Simplifies both sides (once the left side was expanded, the right one is
// expanded and factored for v).  One pass of the bound.
stage simplify_sides(solve_state &s) {
    if (!next_pass(&s.passes)) return FAILED;
    show(2);
    simps_side(tlhs, &n_tlhs, s.zflag);
    if (s.expanded) {
        simp_loop(trhs, &n_trhs);
        uf_simp(trhs, &n_trhs);
        factorv(trhs, &n_trhs, s.v);
    } else {
        simps_side(trhs, &n_trhs, s.zflag);
    }
    show(1);
    return SWEEP;
}

// Moves the first term of the right side that holds v (in zero mode: the
// divisor of the right side) to the left.
stage sweep_right(solve_state &s) {
    // Every term holding v leaves the right side before anything else.
    token *operand = nullptr;
    int op = 0;
    if (s.zero_mode) {
        int d = 1;
        while (d < n_trhs && !(trhs[d].level == 1 && trhs[d].value.op == OP_DIVIDE)) d += 2;
        if (d < n_trhs) {
            op = OP_DIVIDE;
            operand = &trhs[d + 1];
        }
    } else {
        int last_op = 0;
        token *term = &trhs[0];
        for (int i = 0; i < n_trhs; i++) {
            if (trhs[i].kind == K_OPERATOR) {
                if (trhs[i].level == 1) {
                    last_op = trhs[i].value.op;
                    term = &trhs[i + 1];
                }
            } else if (is_var(trhs[i], s.v)) {
                op = last_op;
                if (op == 0) {
                    int j = next_level1_op(trhs, n_trhs, i + 1);
                    op = j < n_trhs ? op_class(trhs[j].value.op) : OP_PLUS;
                }
                operand = term;
                if (op == OP_TIMES || op == OP_DIVIDE || op == OP_POWER) {
                    raise_levels(trhs, n_trhs);
                    operand = &trhs[0];
                    op = OP_PLUS;
                }
                break;
            }
        }
    }
    if (operand) {
        if (!g_of_f(op, operand, trhs, &n_trhs, tlhs, &n_tlhs)) return FAILED;
        return SIMPLIFY;
    }
    if (s.expanded) simps_side(trhs, &n_trhs, s.zflag);
    return RESET;
}

// Allows the left side to be expanded again.
stage reset_expansion(solve_state &s) {
    s.unfactor_allowed = true;
    s.expanded = false;
    return DONE_TEST;
}

// Ends when the left side is the want; a solve for zero goes on to tidy the
// right side.  One pass of the bound.
stage done_test(solve_state &s) {
    if (!next_pass(&s.passes)) return FAILED;
    int opp = 0;
    if (se_compare(s.want, 1, tlhs, n_tlhs, &opp) && !opp) {
        if (s.zero_mode) return ZERO_FINISH;
        if (found_var(trhs, n_trhs, s.v)) return FAILED;
        return FINISH;
    }
    return PEEL;
}

// Moves a term or operand of the left side that is free of v to the right,
// or takes reciprocals, or expands the left side once; else the solve is
// stuck.
stage peel_left(solve_state &s) {
    int total = count_var(tlhs, n_tlhs, s.v);
    int in_divisors = 0;
    int move_at = -1, move_op = 0;
    bool whole_side = false;
    for (int ts = 0; ts < n_tlhs;) {
        int te = next_level1_op(tlhs, n_tlhs, ts + 1);
        int here = count_var(tlhs + ts, te - ts, s.v);
        if (ts > 0 && tlhs[ts - 1].value.op == OP_DIVIDE) in_divisors += here;
        bool last = te >= n_tlhs;
        if (here == 0 && move_at < 0) {
            if (!s.zero_mode && last && total == 0 && n_tlhs <= 1 && tlhs[0].kind == K_CONSTANT)
                break;
            bool one_over = te == ts + 1 && is_constant(tlhs[ts], 1.0) && te < n_tlhs &&
                            tlhs[te].value.op == OP_DIVIDE;
            if (!one_over) {
                int op = term_operation(tlhs, n_tlhs, ts);
                if (!s.zero_mode) {
                    move_at = ts, move_op = op;
                } else if (!last) {
                    if (op == OP_PLUS || op == OP_MINUS || op == OP_DIVIDE)
                        move_at = ts, move_op = op;
                } else if (op == OP_DIVIDE) {
                    move_at = ts, move_op = op;
                } else {
                    whole_side = true;
                    move_at = 0, move_op = OP_PLUS;
                }
            }
        }
        ts = te + 1;
    }
    if (move_at >= 0) {
        if (whole_side) raise_levels(tlhs, n_tlhs);
        // After the solution v = 0 was set aside, a step that finds
        // no other solution leaves v = 0 as the solution (x*2^x = 0).
        g_of_f_no_solution = false;
        g_of_f_quiet_no_solution = s.result == 2 && !s.zero_mode;
        int moved = g_of_f(move_op, &tlhs[move_at], tlhs, &n_tlhs, trhs, &n_trhs);
        g_of_f_quiet_no_solution = false;
        if (!moved && g_of_f_no_solution && s.result == 2 && !s.zero_mode) {
            tlhs[0] = make_variable(s.v, 1);
            n_tlhs = 1;
            trhs[0] = make_constant(0.0, 1);
            n_trhs = 1;
            return FINISH;
        }
        if (!moved) return FAILED;
        show(2);
        if (s.expanded)
            simp_loop(tlhs, &n_tlhs);
        else
            simps_side(tlhs, &n_tlhs, s.zflag);
        simps_side(trhs, &n_trhs, s.zflag);
        show(1);
        return DONE_TEST;
    }

    // The walk ended without a move.
    if (total == 0) {
        if (found_var(trhs, n_trhs, s.v)) return FAILED;
        calc_simp(tlhs, &n_tlhs);
        calc_simp(trhs, &n_trhs);
        int opp = 0;
        if (se_compare(tlhs, n_tlhs, trhs, n_trhs, &opp) && !opp) {
            msg_text("This equation is an identity.\n");
            msg_text("That is, the left equation side is identical to the right equation side.\n");
            return FAILED;
        }
        bool other = false;
        for (int i = 0; i < n_tlhs && !other; i += 2)
            other = tlhs[i].kind == K_VARIABLE && tlhs[i].value.variable > VC_I;
        for (int i = 0; i < n_trhs && !other; i += 2)
            other = trhs[i].kind == K_VARIABLE && trhs[i].value.variable > VC_I;
        if (other)
            msg_text("This equation is independent of the solve variable.\n");
        else
            msg_text("There are no possible values for the solve variable.\n");
        return FAILED;
    }
    s.right_is_zero = n_trhs == 1 && is_constant(trhs[0], 0.0);
    if (in_divisors >= total) {
        if (s.right_is_zero) trhs[0].value.constant = 0.0;  // +0, whatever its sign was
        take_reciprocal(tlhs, &n_tlhs, trhs, &n_trhs);
        show(2);
        simps_side(tlhs, &n_tlhs, s.zflag);
        simps_side(trhs, &n_trhs, s.zflag);
        show(1);
        return RESET;
    }
    if (s.right_is_zero && !s.zero_mode && linear_factors_solve(s.v)) {
        return RESET;
    }
    if (s.unfactor_allowed && !s.expanded) {
        s.unfactor_allowed = false;
        if (debug_level > 0) msg_text("Unfactoring...\n");
        {
            const flag_guard<int> full(partial_flag, 0);
            uf_simp(tlhs, &n_tlhs);
        }
        factorv(tlhs, &n_tlhs, s.v);
        show(1);
        s.expanded = true;
        return DONE_TEST;
    }
    if (s.expanded) {
        simps_side(tlhs, &n_tlhs, s.zflag);
        show(1);
        s.expanded = false;
        return DONE_TEST;
    }
    return STUCK;
}

// What is left when nothing peels off: divide out v = 0, multiply out a
// divisor, raise both sides to undo a root, or solve for zero and try the
// quadratic formula, in that order.
stage stuck(solve_state &s) {
    if (s.zero_mode) return FAILED;  // cannot happen: the last term always moves
    // 1. What the top level of the left side is made of.
    int op = 0;
    token *operand = &tlhs[0];
    for (int i = 1; i < n_tlhs; i += 2) {
        if (tlhs[i].level != 1) continue;
        int code = tlhs[i].value.op;
        if (code != OP_TIMES && code != OP_DIVIDE) {
            op = code;
            break;
        }
        if (op == 0) op = OP_TIMES;
        if (s.right_is_zero) {
            if (code == OP_DIVIDE) {
                op = OP_DIVIDE;
                operand = &tlhs[i + 1];
                break;
            }
            // The factor heading the product counts as well, so
            // x^2*(x+1) = 0 loses its x^2 whatever the order.
            if (operand == &tlhs[0] && v_factor_at(tlhs, n_tlhs, 0, s.v)) op = OP_TIMES;
            if (v_factor_at(tlhs, n_tlhs, i + 1, s.v)) {
                op = OP_TIMES;
                operand = &tlhs[i + 1];
            }
        } else if (code == OP_DIVIDE) {
            int first = -1;
            for (int j = i + 2; j < n_tlhs && tlhs[j].level > 1; j += 2) {
                if (tlhs[j].level == 2) {
                    first = j;
                    break;
                }
            }
            if (first >= 0 && (tlhs[first].value.op == OP_PLUS || tlhs[first].value.op == OP_MINUS)) {
                op = OP_DIVIDE;
                operand = &tlhs[i + 1];
            }
        }
    }
    // 2. With zero on the right, v = 0 is divided out of a product.
    int oi = (int)(operand - tlhs);
    if (s.right_is_zero && s.zero_solved && op == OP_TIMES && v_factor_at(tlhs, n_tlhs, oi, s.v)) {
        s.repeat_zero = 0;
        s.result = 2;
        msg_list("Removing possible solution: \"");
        msg_expr(operand, 1);
        msg_list(" = 0\".\n");
        if (!g_of_f(OP_TIMES, operand, tlhs, &n_tlhs, trhs, &n_trhs)) return FAILED;
        return SIMPLIFY;
    }
    // 3. A divisor holding a sum is multiplied out.
    if (op == OP_DIVIDE) {
        if (debug_level > 0) msg_text("Juggling...\n");
        s.expanded = true;
        if (!g_of_f(OP_DIVIDE, operand, tlhs, &n_tlhs, trhs, &n_trhs)) return FAILED;
        return SIMPLIFY;
    }
    // 4. A root of something holding v: raise both sides to its power.
    int best = -1;
    double best_c = 0;
    for (int q = 1; q < n_tlhs; q += 2) {
        double c, num, den;
        if (tlhs[q].value.op != OP_POWER || !constant_exponent(tlhs, n_tlhs, q, &c)) continue;
        if (!(fabs(c) < 1) || !f_to_fraction(c, &num, &den) || fabs(num) != 1 || den < 2) continue;
        int bs = power_base_start(tlhs, q);
        if (!found_var(tlhs + bs, q - bs, s.v)) continue;
        if (best < 0 || fabs(c) > fabs(best_c)) best = q, best_c = c;
    }
    if (best >= 0 && s.zero_solved) {
        if (++s.raise_count > 20) return FAILED;
        msg_text("Raising both sides to the power of %g and unfactoring...\n", 1.0 / best_c);
        s.zero_solved = false;
        s.repeat_zero = 0;
        if (!increase(best_c, s.v)) {
            msg_text("increase() function failed.\n");
            return FAILED;
        }
        s.expanded = true;
        return SIMPLIFY;
    }
    // 5. Solve for zero, then try the quadratic formula.
    if (s.repeat_zero != 0) return FAILED;
    if (debug_level > 0) msg_text("Solving for zero...\n");
    copy_tokens(s.side1, tlhs, n_tlhs);
    *s.len1 = n_tlhs;
    copy_tokens(s.side2, trhs, n_trhs);
    *s.len2 = n_trhs;
    const token zero = make_constant(0.0, 1);
    if (!solve_sub(&zero, 1, s.side1, s.len1, s.side2, s.len2)) return FAILED;
    if (s.zero_solved)
        s.repeat_zero++;
    else
        s.zero_solved = true;
    return quad_solve(s.v) ? RESET : SIMPLIFY;
}

// The right side of a solve for zero is made as small as its zeros allow:
// factors free of ordinary variables and a positive power are dropped.  One
// pass of the bound each time round.
stage zero_finish(solve_state &s) {
    if (!next_pass(&s.passes)) return FAILED;
    show(4);
    uf_power(trhs, &n_trhs);
    do {
        do {
            simp_ssub(trhs, &n_trhs, 0, 0.0, 0, 1, 0);
        } while (uf_power(trhs, &n_trhs));
    } while (super_factor(trhs, &n_trhs, 1));
    show(3);
    int met = 0, stop = -1;
    bool divide = false;
    for (int i = 1; i < n_trhs; i += 2) {
        if (trhs[i].level != 1) continue;
        if (trhs[i].value.op == OP_DIVIDE) {
            divide = true;
            break;
        }
        met++;
        if (trhs[i].value.op != OP_TIMES) {
            stop = i;
            break;
        }
    }
    if (divide) return SWEEP;  // multiplies the divisor out
    if (met > 0 && stop < 0) {
        // A product: drop every factor free of ordinary variables.
        int found = -1, found_end = -1;
        for (int fs = 0; fs < n_trhs && found < 0;) {
            int fe = next_level1_op(trhs, n_trhs, fs + 1);
            bool constant = !(fe == fs + 1 && is_constant(trhs[fs], 1.0));
            for (int j = fs; j < fe && constant; j++)
                if (trhs[j].kind == K_VARIABLE && is_ordinary_var(trhs[j].value.variable))
                    constant = false;
            if (constant) found = fs, found_end = fe;
            fs = fe + 1;
        }
        if (found >= 0) {
            trhs[found] = make_constant(1.0, trhs[found].level);
            int cut = found_end - found - 1;
            copy_tokens(trhs + found + 1, trhs + found_end, n_trhs - found_end);
            n_trhs -= cut;
            return ZERO_FINISH;  // again from the top of the zero finish
        }
        return FINISH;
    }
    if (stop >= 0 && trhs[stop].value.op == OP_POWER && stop + 2 == n_trhs &&
        trhs[stop + 1].kind == K_CONSTANT && trhs[stop + 1].level == 1 &&
        trhs[stop + 1].value.constant > 0) {
        n_trhs -= 2;  // a positive power is zero only where its base is
        return ZERO_FINISH;
    }
    return FINISH;
}

// Writes the result back to the caller's arrays.
stage finish(solve_state &s) {
    if (debug_level > 0) msg_text(s.zero_mode ? "Solve for zero completed:\n" : "Solve completed:\n");
    show(1);
    copy_tokens(s.side1, tlhs, n_tlhs);
    *s.len1 = n_tlhs;
    copy_tokens(s.side2, trhs, n_trhs);
    *s.len2 = n_trhs;
    return SOLVED;
}

}  // namespace

int solve_sub(const token *want, int want_len, token *side1, int *len1, token *side2, int *len2) {
    if (*len1 > 0) copy_tokens(tlhs, side1, *len1);
    n_tlhs = *len1;
    if (*len2 > 0) copy_tokens(trhs, side2, *len2);
    n_trhs = *len2;
    g_of_f_reset_guard();

    if (want_len != 1) {
        msg_text("This program will only solve for a single variable or for zero.\n");
        return 0;
    }
    if (n_tlhs <= 0 || n_trhs <= 0) {
        msg_text("Please enter an equation.\n");
        return 0;
    }
    bool zero_mode;
    long v;
    if (want[0].kind == K_VARIABLE) {
        v = want[0].value.variable;
        if (!found_var(trhs, n_trhs, v) && !found_var(tlhs, n_tlhs, v)) {
            msg_text("Variable not found.\n");
            return 0;
        }
        zero_mode = false;
    } else if (is_constant(want[0], 0.0)) {
        zero_mode = true;
        v = 0;
    } else {
        msg_text("This program will only solve for a single variable or for zero.\n");
        return 0;
    }
    uf_power(tlhs, &n_tlhs);
    uf_power(trhs, &n_trhs);

    solve_state s{want, side1, len1, side2, len2, zero_mode, v, zero_mode ? 1 : 0};
    for (stage st = SIMPLIFY;;) {
        switch (st) {
        case SIMPLIFY: st = simplify_sides(s); break;
        case SWEEP: st = sweep_right(s); break;
        case RESET: st = reset_expansion(s); break;
        case DONE_TEST: st = done_test(s); break;
        case PEEL: st = peel_left(s); break;
        case STUCK: st = stuck(s); break;
        case ZERO_FINISH: st = zero_finish(s); break;
        case FINISH: st = finish(s); break;
        case FAILED: return 0;
        case SOLVED: return s.result;
        }
    }
}

int increase(double d, long v) {
    {
        const flag_guard<int> full(partial_flag, 0);
        ufactor(tlhs, &n_tlhs);
    }
    simp_ssub(tlhs, &n_tlhs, v, d, 1, 0, 2);
    simp_ssub(tlhs, &n_tlhs, 0, 0.0, 1, 1, 2);
    for (int rounds = 0; rounds < MAX_SOLVE_PASSES; rounds++) {
        int f = next_level1_op(tlhs, n_tlhs, 1);
        if (f >= n_tlhs) return 0;
        // The largest base among the powers ^d of something holding v, on
        // each side of the first level-1 operator.
        int left = -1, right = -1;
        for (int q = 1; q < n_tlhs; q += 2) {
            double c;
            if (tlhs[q].value.op != OP_POWER || !constant_exponent(tlhs, n_tlhs, q, &c) || c != d) continue;
            int bs = power_base_start(tlhs, q);
            if (!found_var(tlhs + bs, q - bs, v)) continue;
            int size = q - bs;
            if (q < f) {
                if (size > left) left = size;
            } else if (q > f) {
                if (size > right) right = size;
            }
        }
        double c;
        if (tlhs[f].value.op == OP_POWER && constant_exponent(tlhs, n_tlhs, f, &c) && c == d)
            return g_of_f(OP_POWER, &tlhs[f + 1], tlhs, &n_tlhs, trhs, &n_trhs);
        int ok;
        if (left >= 0 && !(right > left)) {
            ok = g_of_f(tlhs[f].value.op, &tlhs[f + 1], tlhs, &n_tlhs, trhs, &n_trhs);
        } else if (f == 1 && is_constant(tlhs[0], 1.0) && tlhs[f].value.op == OP_DIVIDE) {
            ok = take_reciprocal(tlhs, &n_tlhs, trhs, &n_trhs);
        } else {
            ok = g_of_f(op_class(tlhs[f].value.op), &tlhs[0], tlhs, &n_tlhs, trhs, &n_trhs);
        }
        if (!ok) return 0;
        show(2);
        simp_loop(tlhs, &n_tlhs);
        simp_loop(trhs, &n_trhs);
        show(1);
    }
    return 0;
}

// The line that follows the result of the last solve: the sign choices that
// do not satisfy the original equation.  Empty when there is nothing to say.
static std::string solve_note;

void print_solve_note() {
    if (!solve_note.empty()) msg_list("%s\n", solve_note.c_str());
    solve_note.clear();
}

// The spaces holding the solutions of the last solve, in order, and how
// often each is a root.
static std::vector<int> solution_spaces;
static std::vector<int> solution_multiplicity;

const std::vector<int> &solve_solution_spaces() { return solution_spaces; }
const std::vector<int> &solve_solution_multiplicities() { return solution_multiplicity; }

void solve_forget_solutions() {
    solution_spaces.clear();
    solution_multiplicity.clear();
}

// Writes v = sol into space i, v on the left when on_left.
static void store_solution(int i, bool on_left, const token &want, const std::vector<token> &sol) {
    if ((int)sol.size() > n_tokens) error_huge();
    token *vs = on_left ? lhs[i] : rhs[i];
    token *ss = on_left ? rhs[i] : lhs[i];
    vs[0] = want;
    vs[0].level = 1;
    copy_tokens(ss, sol.data(), (int)sol.size());
    (on_left ? n_lhs[i] : n_rhs[i]) = 1;
    (on_left ? n_rhs[i] : n_lhs[i]) = (int)sol.size();
}

// Empties the want space, which only carried the variable, unless a
// solution has been written into it.
static void release_want(int want_en) {
    for (int i : solution_spaces)
        if (i == want_en) return;
    n_lhs[want_en] = n_rhs[want_en] = 0;
}

// Writes the solutions: the first into space en, each further one into the
// next free space.  A free want space (it only carried the variable, which
// is in want) is emptied first, so that the solutions take contiguous spaces
// from en on; otherwise it is kept off.
static bool want_space_free = false;
static void store_solutions(int want_en, int en, bool on_left, const token &want,
                            const std::vector<solve_root> &roots) {
    const int held = n_lhs[want_en];
    if (want_space_free && want_en != en) n_lhs[want_en] = n_rhs[want_en] = 0;
    else if (held == 0) n_lhs[want_en] = 1;  // keeps next_espace off the want space
    if ((int)roots.size() - 1 > free_espaces()) {
        if (!want_space_free) n_lhs[want_en] = held;
        msg_text("There are %d solutions, more than the free equation spaces can hold.\n", (int)roots.size());
        no_free_espace();
    }
    for (size_t k = 0; k < roots.size(); k++) {
        int i = k == 0 ? en : next_espace();
        store_solution(i, on_left, want, roots[k].tokens);
        solution_spaces.push_back(i);
        solution_multiplicity.push_back(roots[k].multiplicity);
    }
    if (!want_space_free) n_lhs[want_en] = held;
}

// True when v = sol satisfies l = r under some choice of its sign variables.
static bool satisfies(const std::vector<token> &l, const std::vector<token> &r, long v,
                      const std::vector<token> &sol) {
    check_report rep =
        check_solution(l.data(), (int)l.size(), r.data(), (int)r.size(), v, sol.data(), (int)sol.size());
    return !rep.checked || !rep.kept.empty();
}

// "x = 0.5*(1 - 5^0.5)": the solution sol of v under one sign choice,
// simplified, in one-line form.
static std::string solution_text(long v, const token *sol, int n, const check_report &rep, unsigned choice) {
    std::vector<token> t((size_t)n_tokens);
    std::copy(sol, sol + n, t.begin());
    int nt = n;
    check_substitute_choice(t.data(), nt, rep, choice);
    simps_side(t.data(), &nt, 0);
    list_var(v, LANG_NORMAL);
    std::string text = var_str;
    text += " = ";
    int len = list_string_sub(t.data(), nt, nullptr, 0);
    std::vector<char> buf((size_t)len + 1, '\0');
    list_string_sub(t.data(), nt, buf.data(), 0);
    return text + buf.data();
}

// "The solution holds only for integer <= 0.", one line for each kept
// choice that holds for some integers only; empty when there are none.
static std::string partial_note(const check_report &rep, bool substituted) {
    std::string text;
    for (const auto &part : rep.partial) {
        if (!text.empty()) text += "\n";
        if (!substituted && !rep.signs.empty()) text += "With " + check_choice_text(rep, part.first) + ", t";
        else text += "T";
        text += "he solution holds only for " + part.second + ".";
    }
    return text;
}

// Checks the solution side2 (the variable v alone on side1) against the
// original equation l = r.  Returns false when no sign choice satisfies it,
// with *no_solution_text saying so.  Otherwise, when some choices fail, sets
// solve_note to name them and, where one choice remains, writes it into
// side2; choices that hold for some integers only are named too.
static bool check_against(const std::vector<token> &l, const std::vector<token> &r, long v, token *side2,
                          int *len2, const char **no_solution_text) {
    check_report rep = check_solution(l.data(), (int)l.size(), r.data(), (int)r.size(), v, side2, *len2);
    if (!rep.checked) return true;
    if (rep.failed.empty()) {
        solve_note = partial_note(rep, false);
        return true;
    }
    if (rep.kept.empty()) {
        // Only a range of integers was tried: no claim about the others.
        *no_solution_text = rep.integers_sampled ? "No integer tried gives a solution of the original equation."
                                                 : "There are no solutions.";
        return false;
    }
    // With one choice left, the result is shown with it substituted and
    // its sign variables are gone: the dropped solutions are then named by
    // their values, which the user can compare with the result.
    const bool substituted = rep.kept.size() == 1;
    std::string text;
    for (size_t k = 0; k < rep.failed.size(); k++) {
        if (k) text += "; ";
        text += substituted ? solution_text(v, side2, *len2, rep, rep.failed[k])
                            : check_choice_text(rep, rep.failed[k]);
    }
    text += rep.failed.size() == 1 ? " does not" : " do not";
    text += " satisfy the original equation.";
    std::string partial = partial_note(rep, substituted);
    if (!partial.empty()) text += "\n" + partial;
    solve_note = text;
    if (substituted) {
        check_substitute_choice(side2, *len2, rep, rep.kept[0]);
        simps_side(side2, len2, 0);
    }
    return true;
}

int solve_sub_checked(const token *want, int want_len, token *side1, int *len1, token *side2, int *len2) {
    std::vector<token> l(side1, side1 + std::max(*len1, 0)), r(side2, side2 + std::max(*len2, 0));
    int result = solve_sub(want, want_len, side1, len1, side2, len2);
    if (!result || want_len != 1 || want[0].kind != K_VARIABLE) return result;
    // An infinite constant in the solution (1/x = 0 "solved" as x = inf)
    // is for the caller to judge.
    for (int i = 0; i < *len2; i += 2)
        if (side2[i].kind == K_CONSTANT && !std::isfinite(side2[i].value.constant)) return result;
    check_report rep = check_solution(l.data(), (int)l.size(), r.data(), (int)r.size(), want[0].value.variable,
                                      side2, *len2);
    if (!rep.checked || rep.failed.empty()) return result;
    if (rep.kept.empty()) {
        copy_tokens(side1, l.data(), (int)l.size());
        *len1 = (int)l.size();
        copy_tokens(side2, r.data(), (int)r.size());
        *len2 = (int)r.size();
        return 0;
    }
    if (rep.kept.size() == 1) {
        check_substitute_choice(side2, *len2, rep, rep.kept[0]);
        simps_side(side2, len2, 0);
    }
    return result;
}

// True when a constant of p is an infinity or NaN.
static bool holds_infinity(const std::vector<token> &p) {
    for (const token &t : p)
        if (t.kind == K_CONSTANT && !std::isfinite(t.value.constant)) return true;
    return false;
}

// True when the equation holds a power that the symbolic mode would split
// or merge: a non-integer exponent over a product, a quotient or a power.
static bool holds_root_of_compound(const std::vector<token> &side) {
    const int n = (int)side.size();
    for (int k = 1; k < n; k += 2) {
        if (side[k].value.op != OP_POWER || side[k - 1].level == side[k].level) continue;
        const int L = side[k].level;
        if (k + 1 < n && side[k + 1].level == L && side[k + 1].kind == K_CONSTANT &&
            std::trunc(side[k + 1].value.constant) == side[k + 1].value.constant)
            continue;
        for (int j = k - 2; j > 0 && side[j].level > L; j -= 2) {
            int op = side[j].value.op;
            if (side[j].level == L + 1 && (op == OP_TIMES || op == OP_DIVIDE || op == OP_POWER))
                return true;
        }
    }
    return false;
}

int solve(int want_en, int en, bool want_free) {
    want_space_free = want_free;
    solve_note.clear();
    solution_spaces.clear();
    solution_multiplicity.clear();
    int result = 0;
    const bool on_left = n_lhs[want_en] > 0;
    const token want = on_left ? lhs[want_en][0] : rhs[want_en][0];
    // The equation as typed, to check the solution against; given back
    // (restore) when the solve fails or is abandoned.
    space_backup typed(en);
    typed.keep();
    const std::vector<token> &orig_l = typed.left(), &orig_r = typed.right();
    const long overflows = constant_overflows;
    // Every candidate is checked against the equation as typed, so when the
    // exact rules find none, a second attempt may take every base as
    // positive, as the symbolic mode does: -x = (0.5/x)^1.5 is then solved
    // through x^2.5 = -0.5^1.5, whose principal root satisfies it.
    const bool may_retry = want.kind == K_VARIABLE &&
                           (holds_root_of_compound(orig_l) || holds_root_of_compound(orig_r));
    bool checked_out = true;
    const char *no_solution_text = "";
    // The sign variables in use, so that a second attempt issues the same
    // names as the first would have.
    char signs_in_use[sizeof sign_array];
    memcpy(signs_in_use, sign_array, sizeof sign_array);
    try {
        std::vector<solve_root> roots;
        // Every root of a polynomial, or of the equations a product or a
        // power substitution reduces this one to; only those that satisfy
        // the equation as typed.
        const long v = want.kind == K_VARIABLE ? want.value.variable : 0;
        const int nl = (int)orig_l.size(), nr = (int)orig_r.size();
        int poly = v ? solve_polynomial(orig_l.data(), nl, orig_r.data(), nr, v, &roots) : 0;
        if (poly == 1 || (v && poly == 0 && solve_reduced(orig_l.data(), nl, orig_r.data(), nr, v, &roots))) {
            std::vector<solve_root> kept;
            for (solve_root &z : roots)
                if (satisfies(orig_l, orig_r, v, z.tokens)) kept.push_back(std::move(z));
            if (!kept.empty()) {
                store_solutions(want_en, en, on_left, want, kept);
                release_want(want_en);
                return 1;
            }
        }
        for (int attempt = 0; attempt < (may_retry ? 2 : 1); attempt++) {
            if (attempt > 0) {
                typed.restore();
                memcpy(sign_array, signs_in_use, sizeof sign_array);
                solve_note.clear();
            }
            const flag_guard<int> mode(symb_flag, attempt > 0);  // symbolic mode for a second attempt
            if (on_left)
                result = solve_sub(lhs[want_en], n_lhs[want_en], lhs[en], &n_lhs[en], rhs[en], &n_rhs[en]);
            else
                result = solve_sub(rhs[want_en], n_rhs[want_en], rhs[en], &n_rhs[en], lhs[en], &n_lhs[en]);
            if (result && want.kind == K_VARIABLE) {
                token *side2 = on_left ? rhs[en] : lhs[en];
                int *len2 = on_left ? &n_rhs[en] : &n_lhs[en];
                const char *text = "";
                if (!check_against(on_left ? orig_l : orig_r, on_left ? orig_r : orig_l,
                                   want.value.variable, side2, len2, &text)) {
                    // Only the exact rules may conclude that nothing solves it.
                    if (attempt == 0) {
                        checked_out = false;
                        no_solution_text = text;
                    }
                    result = 0;
                }
            }
            if (result) break;
        }
        if (!result && !checked_out) {
            // A solution that overflowed to an infinity on the way is a
            // number beyond the range of a double, not a proof of none.
            // So is an equation that holds an infinity already.
            if (constant_overflows != overflows || holds_infinity(orig_l) || holds_infinity(orig_r))
                no_solution_text = "No solution within the range of numbers.";
            msg_text("%s\n", no_solution_text);
        }
        if (result == 2 && want.kind == K_VARIABLE) {
            // The root 0 divided out of a product is a solution after all
            // when it satisfies the equation.
            const std::vector<token> zero{make_constant(0.0, 1)};
            const token *side2 = on_left ? rhs[en] : lhs[en];
            const int len2 = on_left ? n_rhs[en] : n_lhs[en];
            std::vector<token> first(side2, side2 + len2);
            if (satisfies(orig_l, orig_r, want.value.variable, zero) &&
                !(len2 == 1 && is_constant(side2[0], 0.0))) {
                std::vector<solve_root> both{{zero, 1, {0, 0}}, {first, 1, {NAN, NAN}}};
                store_solutions(want_en, en, on_left, want, both);
            }
        }
    } catch (const abort_error &) {
        // The want space is only a carrier for the variable; it must not be
        // left behind as a stray entry when the solve is abandoned.
        n_lhs[want_en] = n_rhs[want_en] = 0;
        solve_note.clear();
        solution_spaces.clear();
        solution_multiplicity.clear();
        typed.restore();
        throw;
    }
    release_want(want_en);
    if (result == 0) {
        // A failed solve may have gone through a solve for zero, which
        // writes its zero form into the space: the equation goes back as
        // it was typed.
        typed.restore();
        msg_text("Solve failed.\n");
    }
    return result;
}
