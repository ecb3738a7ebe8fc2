// The single rewriting steps of the solver: undoing one operation on both
// sides (g_of_f), reciprocals of both sides, and the quadratic formula.
// Each step only builds tokens; the driver simplifies afterwards.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/fraction.h"
#include "core/list.h"
#include "core/message.h"
#include "core/parse.h"
#include "engine/complex/complex.h"
#include "engine/expand/group.h"
#include "engine/expand/unfactor.h"
#include "engine/simplify/compare.h"
#include "engine/simplify/constant.h"
#include "engine/simplify/drivers.h"
#include "engine/solve/check.h"
#include "engine/solve/quad_roots.h"
#include "engine/solve/solve.h"
#include "engine/solve/terms.h"

using namespace solve_detail;

// ---------------------------------------------------------------- g_of_f

// The loop guard: the side lengths at the previous call and how many calls in
// a row found them unchanged.  The lengths carry over from solve to solve; the
// count is cleared at the start of each.
static int guard_len1, guard_len2, guard_repeats;

void g_of_f_reset_guard() { guard_repeats = 0; }

bool g_of_f_no_solution = false;
bool g_of_f_quiet_no_solution = false;

// The equation has no solution: said, unless the solver holds one aside.
static int no_solution(const char *message) {
    g_of_f_no_solution = true;
    if (!g_of_f_quiet_no_solution) msg_text("%s\n", message);
    return 0;
}

static void print_step(int op, const token *operand, int len) {
    const char *phrase = "";
    const char *closing = "";
    switch (op) {
    case OP_PLUS:
        phrase = "Subtracting";
        closing = "\" from both sides of the equation:\n";
        break;
    case OP_MINUS:
        phrase = "Adding";
        closing = "\" to both sides of the equation:\n";
        break;
    case OP_TIMES:
        phrase = "Dividing both sides of the equation by";
        closing = "\":\n";
        break;
    case OP_DIVIDE:
        phrase = "Multiplying both sides of the equation by";
        closing = "\":\n";
        break;
    case OP_POWER:
        phrase = "Raising both sides of the equation to the power of";
        closing = ")\":\n";
        break;
    case OP_MODULUS:
        phrase = "Applying inverse modulus of";
        closing = "\" to both sides of the equation:\n";
        break;
    }
    msg_list("%s \"", phrase);
    if (op == OP_POWER) msg_list("1/(");
    msg_expr(operand, len);
    msg_list("%s", closing);
}

// base ^ c = y for a negative constant y, where c takes the principal value
// and 1/c is a fraction of odd denominator: y^(1/c) would fold to the real
// root ((-8)^(2/3) is 4, and 4^1.5 is 8, not -8).  The principal root
// |y|^(1/c) * i#^(2/c) solves it for |c| >= 1; side2 becomes that.  y may
// be a constant expression (-8*pi, -0.25*2^0.5), written as -1*y in |y|.
// True when it applied.  Needs 12 tokens more than side2 holds.
static bool principal_root_of_negative(const token *operand, int len, token *side2, int *length2) {
    if (len != 1 || operand[0].kind != K_CONSTANT) return false;
    double c = operand[0].value.constant;
    // An integer or odd-root c gives a real base^c for a negative base, and
    // the real root of y then solves it: x^3 = -27 has x = -3, x^0.6 = -2
    // has x = -(2^(5/3)).
    if (c == 0 || exponent_branch_of(c) != EXP_PRINCIPAL || exponent_branch_of(1.0 / c) != EXP_ODD_ROOT)
        return false;
    std::complex<double> value;
    double scale;
    if (check_eval(side2, *length2, check_point{}, &value, &scale) != CHECK_VALUE) return false;
    const double y = value.real();
    if (!(y < 0) || !std::isfinite(y) || std::fabs(value.imag()) > epsilon * std::fabs(y)) return false;
    double num, den;  // c = num/den, so 1/c = den/num (which integer roots can reduce)
    if (!f_to_fraction(c, &num, &den)) return false;
    const bool lone = *length2 == 1 && side2[0].kind == K_CONSTANT;
    const int base_len = lone ? 1 : *length2 + 2;
    if (base_len + 10 > n_tokens) error_huge();
    if (lone) {
        side2[0] = make_constant(-y, 2);
    } else {
        // -1 * (y), one level below the power
        memmove(side2 + 2, side2, sizeof(token) * (size_t)*length2);
        raise_levels(side2 + 2, *length2, 3);
        side2[0] = make_constant(-1.0, 3);
        side2[1] = make_operator(OP_TIMES, 3);
    }
    const token t[] = {make_operator(OP_POWER, 2), make_constant(den, 3),  make_operator(OP_DIVIDE, 3),
                       make_constant(num, 3),      make_operator(OP_TIMES, 1), make_variable(VC_I, 2),
                       make_operator(OP_POWER, 2), make_constant(2.0 * den, 3), make_operator(OP_DIVIDE, 3),
                       make_constant(num, 3)};
    copy_tokens(side2 + base_len, t, 10);
    *length2 = base_len + 10;
    return true;
}

// True when no dividend has the remainder r modulo the operand: with
// true_modulus the remainder lies in [0, |m|), otherwise it has the sign of
// the dividend and |r| < |m| (x % 5 = -2 at x = -2).
static bool remainder_impossible(double r, const token *operand, int len) {
    if (true_modulus && r < 0) return true;
    if (len != 1 || operand[0].kind != K_CONSTANT) return false;
    return fabs(r) >= fabs(operand[0].value.constant);
}

static void mark_integers(const token *p, int n, bool used[64]) {
    for (int i = 0; i < n; i += 2)
        if (p[i].kind == K_VARIABLE && var_base(p[i].value.variable) == VC_INTEGER)
            used[var_subscript_field(p[i].value.variable)] = true;
}

// An integer variable in use neither in the two sides nor in any stored
// equation: integer when it is free, else integer1, integer2, ... (plain
// integer again when all are taken), so that each inverse modulus of one
// solve has a multiple of its own.
static long fresh_integer(const token *a, int na, const token *b, int nb) {
    bool used[64] = {};
    mark_integers(a, na, used);
    mark_integers(b, nb, used);
    for (int i = 0; i < n_equations; i++) {
        if (n_lhs[i] <= 0) continue;
        mark_integers(lhs[i], n_lhs[i], used);
        mark_integers(rhs[i], n_rhs[i], used);
    }
    if (!used[0]) return VC_INTEGER;
    for (int k = 2; k < 64; k++)
        if (!used[k]) return VC_INTEGER + ((long)k << VAR_SUBSCRIPT_SHIFT);
    return VC_INTEGER;
}

// Inverse of each operation, appended to both sides (levels before the
// operand copy, whose own levels are already raised by one):
//   +  ->  - operand            -  ->  + operand
//   *  ->  / operand            /  ->  * operand
//   ^  ->  ^ (1 / operand)      %  ->  + integer * operand
// The real value of p[0..n) when it holds no variable but e# and pi (a
// constant such as e#/6 or 7*pi); false otherwise.
static bool real_constant(const token *p, int n, double *d) {
    if (get_constant(p, n, d)) return true;
    for (int i = 0; i < n; i += 2)
        if (p[i].kind == K_VARIABLE && p[i].value.variable != VC_E && p[i].value.variable != VC_PI) return false;
    check_point pt;
    std::complex<double> z;
    double scale = 0;
    if (check_eval(p, n, pt, &z, &scale) != CHECK_VALUE || z.imag() != 0 || !std::isfinite(z.real()))
        return false;
    *d = z.real();
    return true;
}

int g_of_f(int op, token *operand, token *side1, int *length1, token *side2, int *length2) {
    int idx = (int)(operand - side1);
    if (operand < side1 || idx >= *length1 || idx % 2 != 0 ||
        (idx > 0 && !(side1[idx - 1].kind == K_OPERATOR && side1[idx - 1].level == 1))) {
        msg_text("Bug in call to g_of_f()!\n");
        return 0;
    }
    if (*length1 == guard_len1 && *length2 == guard_len2) {
        if (++guard_repeats > 4) {
            if (debug_level > 0) msg_text("Infinite loop aborted in solve routine.\n");
            return 0;
        }
    } else {
        guard_len1 = *length1;
        guard_len2 = *length2;
        guard_repeats = 0;
    }

    if (op == OP_FACTORIAL) {
        int a = *length1 - 2, b = *length2 - 2;
        if (a < 1 || b < 1) return 0;
        if (!(side1[a].kind == K_OPERATOR && side1[a].level == 1 && side1[a].value.op == OP_FACTORIAL))
            return 0;
        if (!(side2[b].kind == K_OPERATOR && side2[b].level == 1 && side2[b].value.op == OP_FACTORIAL))
            return 0;
        if (debug_level > 0) msg_text("Removing factorial from both sides of the equation:\n");
        *length1 -= 2;
        *length2 -= 2;
        return 1;
    }
    if (op == OP_NEGATE || op < OP_PLUS || op > OP_MODULUS) return 0;

    // The operand runs to the next level-1 operator; for a modulus chain
    // x % a % b the last divisor is the one undone first.
    int i = idx + 1;
    for (; i < *length1; i += 2) {
        if (side1[i].level > 1) continue;
        if (side1[i].value.op != OP_MODULUS) break;
        if (op == OP_MODULUS) {
            idx = i + 1;
        } else {
            msg_text("Something is wrong with the solve routine!\n");
        }
    }
    operand = side1 + idx;
    int len = i - idx;

    if (op == OP_MODULUS && *length2 == 1 && side2[0].kind == K_CONSTANT &&
        remainder_impossible(side2[0].value.constant, operand, len))
        return no_solution("There are no solutions.");
    // f % n = r + k*m from an earlier inverse modulus: f % n takes only the
    // values of r + k*m that are remainders of n, a finite choice of k that
    // a new integer variable cannot express (1 + 3*integer + 5*integer1 for
    // (x%5)%3 = 1 would claim every integer).  Decline.
    if (op == OP_MODULUS) {
        bool used[64] = {};
        mark_integers(side2, *length2, used);
        for (bool u : used)
            if (u) return 0;
    }
    long integer_var = op == OP_MODULUS ? fresh_integer(side1, *length1, side2, *length2) : (long)VC_INTEGER;

    if (op == OP_POWER && idx == 0) {
        // c ^ f = d  becomes  f = log(d) / log(c).
        double c, d;
        if (!real_constant(side2, *length2, &d) || !real_constant(operand, len, &c)) return 0;
        // A positive base c: c^f takes every positive value and no other,
        // so c^f = 0 has no solution at all and c^f = d < 0 none that is
        // real.  1^f is 1 everywhere.  A base of 0 or below has no real
        // logarithm: declined.
        if (!(c > 0.0) || !std::isfinite(c) || !std::isfinite(d)) return 0;
        if (c == 1.0 || d == 0.0) return d != 1.0 ? no_solution("There are no solutions.") : 0;
        if (d < 0.0) return no_solution("There are no real solutions.");
        errno = 0;
        double ld = log(d);
        check_err();
        errno = 0;
        double lc = log(c);
        check_err();
        double x = ld / lc;
        // A base of 1 (or a non-finite quotient) has no logarithm to divide by.
        if (!std::isfinite(x)) return 0;
        if (debug_level > 0) msg_text("Taking logarithm of both sides:\n");
        side2[0] = make_constant(x, 1);
        *length2 = 1;
        int rest = len + 1;  // the base and the power operator
        copy_tokens(side1, side1 + rest, *length1 - rest);
        *length1 -= rest;
        return 1;
    }

    if (debug_level > 0) print_step(op, operand, len);

    if (op == OP_POWER && principal_root_of_negative(operand, len, side2, length2)) {
        *length1 = idx - 1;
        return 1;
    }

    // Tokens appended: the inverse operator, up to 3 more for powers and
    // moduli, the operand; side2 may get "* sign" as well.
    int extra = len + (op == OP_POWER ? 4 : op == OP_MODULUS ? 3 : 1);
    if (*length1 + extra > n_tokens || *length2 + extra + 2 > n_tokens) error_huge();

    raise_levels(side1, *length1);
    raise_levels(side2, *length2);

    int start = *length1;
    token *t = side1 + start;
    int k = 0;
    switch (op) {
    case OP_PLUS:
        t[k++] = make_operator(OP_MINUS, 1);
        break;
    case OP_MINUS:
        t[k++] = make_operator(OP_PLUS, 1);
        break;
    case OP_TIMES:
        t[k++] = make_operator(OP_DIVIDE, 1);
        break;
    case OP_DIVIDE:
        t[k++] = make_operator(OP_TIMES, 1);
        break;
    case OP_POWER:
        t[k++] = make_operator(OP_POWER, 1);
        t[k++] = make_constant(1.0, 2);
        t[k++] = make_operator(OP_DIVIDE, 2);
        break;
    case OP_MODULUS:
        t[k++] = make_operator(OP_PLUS, 1);
        t[k++] = make_variable(integer_var, 2);
        t[k++] = make_operator(OP_TIMES, 2);
        break;
    default:  // OP_FACTORIAL was handled above
        return 0;
    }
    copy_tokens(t + k, operand, len);
    k += len;
    copy_tokens(side2 + *length2, t, k);
    *length1 += k;
    *length2 += k;

    if (op == OP_POWER && len == 1 && operand[0].kind == K_CONSTANT) {
        // An even root has two signs: x^2 = y gives x = y^(1/2) * sign.
        double num, den;
        f_to_fraction(operand[0].value.constant, &num, &den);
        if (fmod(num, 2.0) == 0.0) {
            long s;
            next_sign(&s);
            raise_levels(side2, *length2);
            side2[(*length2)++] = make_operator(OP_TIMES, 1);
            side2[(*length2)++] = make_variable(s, 1);
        }
    }
    if (op == OP_POWER || op == OP_MODULUS) *length1 = idx - 1;
    return 1;
}

// ---------------------------------------------------------------- reciprocal

int take_reciprocal(token *side1, int *length1, token *side2, int *length2) {
    if (debug_level > 0) msg_text("Taking the reciprocal of both sides of the equation...\n");
    if (*length1 + 2 > n_tokens || *length2 + 2 > n_tokens) error_huge();
    token *sides[2] = {side1, side2};
    int *lengths[2] = {length1, length2};
    for (int s = 0; s < 2; s++) {
        token *p = sides[s];
        int n = *lengths[s];
        memmove(p + 2, p, sizeof(token) * (size_t)n);
        raise_levels(p + 2, n);
        p[0] = make_constant(1.0, 1);
        p[1] = make_operator(OP_DIVIDE, 1);
        *lengths[s] = n + 2;
    }
    return 1;
}

// ---------------------------------------------------------------- quadratic formula

namespace {

// The most tokens the quantity X of a quadratic may have.
constexpr int QUAD_X_MAX = 100;

// Appends n tokens of src to the formula being built in scratch, raising their
// levels by k; error_huge before it would pass n_tokens.
void emit(int *pos, const token *src, int n, int k = 0) {
    if (*pos + n > n_tokens) error_huge();
    for (int i = 0; i < n; i++) {
        scratch[*pos + i] = src[i];
        scratch[*pos + i].level += k;
    }
    *pos += n;
}

void emit1(int *pos, token t) { emit(pos, &t, 1); }

// Writes a coefficient: the term p[ts..te) with its X-part [xs, xe) replaced
// by the constant sign at level 7, the whole lifted so its outermost group is
// at level 7.  Returns its start in scratch.
int emit_coefficient(int *pos, const token *p, int ts, int te, int xs, int xe, double sign) {
    int start = *pos;
    emit(pos, p + ts, xs - ts);
    emit1(pos, make_constant(sign, 7));
    emit(pos, p + xe, te - xe);
    int n = *pos - start;
    raise_levels(scratch + start, n, 7 - min_level(scratch + start, n));
    return start;
}

// The value of the expression p[0..n), when it is a real number.
bool numeric_coefficient_of(const token *p, int n, double *value) {
    check_point none;
    std::complex<double> z;
    double scale;
    if (check_eval(p, n, none, &z, &scale) != CHECK_VALUE) return false;
    if (z.imag() != 0.0 || !std::isfinite(z.real())) return false;
    *value = z.real();
    return true;
}

// The value of a coefficient written in scratch[start, start+n) when it is
// plain arithmetic on numbers: e#, pi and roots (2^0.5) stay symbolic in the
// formula, which keeps them exact.
bool numeric_coefficient(int start, int n, double *value) {
    for (int i = start; i < start + n; i++) {
        const token &t = scratch[i];
        if (t.kind == K_OPERATOR ? t.value.op > OP_DIVIDE : t.kind != K_CONSTANT) return false;
    }
    return numeric_coefficient_of(scratch + start, n, value);
}

// |r|^((1 + t*s)/2) at level L, with t = +1 or -1 and s the sign variable:
// the factor that is |r| under one choice of s and 1 under the other.
void emit_chosen_factor(int *pos, double r, double t, long s, int L) {
    emit1(pos, make_constant(std::fabs(r), L));
    emit1(pos, make_operator(OP_POWER, L));
    emit1(pos, make_constant(1.0, L + 2));
    emit1(pos, make_operator(t > 0 ? OP_PLUS : OP_MINUS, L + 2));
    emit1(pos, make_variable(s, L + 2));
    emit1(pos, make_operator(OP_DIVIDE, L + 1));
    emit1(pos, make_constant(2.0, L + 1));
}

// Writes the roots of a numeric quadratic into scratch from 0 on, as one
// expression in the sign variable s whose two choices give the two roots
// with the digits they have:
//   complex pair            re + s*i#*im
//   roots of similar size   mean + s*half-difference
//   roots far apart         |r1|^((1 + s)/2)*|r2|^((1 - s)/2), times -1 when
//                           both are negative and times s when they differ in
//                           sign (r1 is then the positive one)
// A sum would lose the smaller root of the last kind to cancellation; the
// product picks each root whole.  Returns the length.
int emit_numeric_roots(const quad_roots &q, long s) {
    int pos = 0;
    if (q.complex) {
        if (q.re != 0.0) {
            emit1(&pos, make_constant(q.re, 1));
            emit1(&pos, make_operator(OP_PLUS, 1));
        }
        emit1(&pos, make_variable(s, 2));
        emit1(&pos, make_operator(OP_TIMES, 2));
        emit1(&pos, make_variable(VC_I, 2));
        emit1(&pos, make_operator(OP_TIMES, 2));
        emit1(&pos, make_constant(q.im, 2));
        return pos;
    }
    if (q.r1 == q.r2) {
        emit1(&pos, make_constant(q.r1, 1));
        return pos;
    }
    double small = std::fabs(q.r2);
    long double mean = ((long double)q.r1 + q.r2) / 2, half = ((long double)q.r1 - q.r2) / 2;
    if (small == 0.0 || std::fabs((double)mean) <= QUAD_CANCELLATION_MAX * small) {
        emit1(&pos, make_constant((double)mean, 1));
        emit1(&pos, make_operator(OP_PLUS, 1));
        emit1(&pos, make_variable(s, 2));
        emit1(&pos, make_operator(OP_TIMES, 2));
        emit1(&pos, make_constant((double)half, 2));
        return pos;
    }
    double plus = q.r1, minus = q.r2;
    if ((plus < 0) != (minus < 0)) {
        if (plus < 0) std::swap(plus, minus);
        emit1(&pos, make_variable(s, 1));
        emit1(&pos, make_operator(OP_TIMES, 1));
    } else if (plus < 0) {
        emit1(&pos, make_constant(-1.0, 1));
        emit1(&pos, make_operator(OP_TIMES, 1));
    }
    emit_chosen_factor(&pos, plus, 1.0, s, 2);
    emit1(&pos, make_operator(OP_TIMES, 1));
    emit_chosen_factor(&pos, minus, -1.0, s, 2);
    return pos;
}

}  // namespace

int quad_solve(long v) {
    uf_simp(trhs, &n_trhs);
    factorv(trhs, &n_trhs, v);
    list_debug(1, tlhs, n_tlhs, trhs, n_trhs);

    const token *p = trhs;
    const int n = n_trhs;

    // Highest power of v: the a-term and its power [as, ae).
    double e = 0;
    int a_ts = -1, a_te = -1, as = -1, ae = -1;
    for (int ts = 0; ts < n;) {
        int te = next_level1_op(p, n, ts + 1);
        if (te < n && p[te].value.op != OP_PLUS && p[te].value.op != OP_MINUS) return 0;
        int last = -1;  // last level-2 operator of the term
        for (int j = ts + 1; j < te; j += 2)
            if (p[j].level == 2) last = j;
        if (last >= 0 && (p[last].value.op == OP_TIMES || p[last].value.op == OP_DIVIDE)) {
            for (int fs = ts; fs < te;) {
                int fe = fs + 1;
                while (fe < te && p[fe].level != 2) fe += 2;
                if (fs == ts || p[fs - 1].value.op == OP_TIMES) {
                    for (int j = fs + 1; j < fe; j += 2) {
                        if (p[j].level == 3 && p[j].value.op == OP_POWER) {
                            if (found_var(p + fs, j - fs, v) && p[j + 1].kind == K_CONSTANT &&
                                p[j + 1].level == 3 && j + 2 == fe) {
                                double c = p[j + 1].value.constant;
                                if (c > 0 && c > e) {
                                    e = c;
                                    a_ts = ts, a_te = te, as = fs, ae = fe;
                                }
                            }
                            break;
                        }
                    }
                }
                fs = fe + 1;
            }
        } else if (last >= 0 && p[last].value.op == OP_POWER) {
            if (found_var(p + ts, last - ts, v) && p[te - 1].kind == K_CONSTANT &&
                p[te - 1].level == 2 && last == te - 2) {
                double c = p[te - 1].value.constant;
                if (c > 0 && c > e) {
                    e = c;
                    a_ts = ts, a_te = te, as = ts, ae = te;
                }
            }
        }
        ts = te + 1;
    }
    if (a_ts < 0) return 0;
    double sign_a = (a_ts > 0 && p[a_ts - 1].value.op == OP_MINUS) ? -1.0 : 1.0;

    // X: the base of a square, or the power with its exponent halved.
    token x[QUAD_X_MAX];
    int nx = (e == 2) ? ae - as - 2 : ae - as;
    if (nx > QUAD_X_MAX || nx < 1) return 0;
    copy_tokens(x, p + as, nx);
    if (e != 2) x[nx - 1].value.constant = e / 2;

    // The b-term: a term equal to X, or with a factor equal to X.
    int b_ts = -1, b_te = -1, bs = -1, be = -1, opposite = 0;
    for (int ts = 0; ts < n && b_ts < 0;) {
        int te = next_level1_op(p, n, ts + 1);
        int opp = 0;
        if (se_compare(p + ts, te - ts, x, nx, &opp)) {
            b_ts = ts, b_te = te, bs = ts, be = te, opposite = opp;
            break;
        }
        int last = -1;
        for (int j = ts + 1; j < te; j += 2)
            if (p[j].level == 2) last = j;
        if (last >= 0 && (p[last].value.op == OP_TIMES || p[last].value.op == OP_DIVIDE)) {
            for (int fs = ts; fs < te;) {
                int fe = fs + 1;
                while (fe < te && p[fe].level != 2) fe += 2;
                if ((fs == ts || p[fs - 1].value.op == OP_TIMES) &&
                    se_compare(p + fs, fe - fs, x, nx, &opp)) {
                    b_ts = ts, b_te = te, bs = fs, be = fe, opposite = opp;
                    break;
                }
                fs = fe + 1;
            }
        }
        ts = te + 1;
    }
    if (b_ts < 0) return 0;
    double sign_b = 1.0;
    if (b_ts > 0) {
        int bop = p[b_ts - 1].value.op;
        if (bop == OP_MINUS)
            sign_b = -1.0;
        else if (bop != OP_PLUS)
            return 0;
    }
    if (opposite) sign_b = -sign_b;

    // ((B^2 - 4*A*C)^0.5 * sign - B) / (2*A), built in scratch.
    int pos = 0;
    int b_start = emit_coefficient(&pos, p, b_ts, b_te, bs, be, sign_b);
    int nb = pos - b_start;
    emit1(&pos, make_operator(OP_POWER, 6));
    emit1(&pos, make_constant(2.0, 6));
    emit1(&pos, make_operator(OP_MINUS, 5));
    emit1(&pos, make_constant(4.0, 6));
    emit1(&pos, make_operator(OP_TIMES, 6));
    int a_start = emit_coefficient(&pos, p, a_ts, a_te, as, ae, sign_a);
    int na = pos - a_start;
    emit1(&pos, make_operator(OP_TIMES, 6));
    int c_start = pos;
    emit1(&pos, make_constant(0.0, 1));
    for (int ts = 0; ts < n;) {
        int te = next_level1_op(p, n, ts + 1);
        if (ts != a_ts && ts != b_ts) {
            if (ts == 0)
                emit1(&pos, make_operator(OP_PLUS, 1));
            else
                emit(&pos, p + ts - 1, 1);
            emit(&pos, p + ts, te - ts);
        }
        ts = te + 1;
    }
    raise_levels(scratch + c_start, pos - c_start, 6);
    const int nc = pos - c_start;
    long s;
    next_sign(&s);
    emit1(&pos, make_operator(OP_POWER, 4));
    emit1(&pos, make_constant(0.5, 4));
    emit1(&pos, make_operator(OP_TIMES, 3));
    emit1(&pos, make_variable(s, 3));
    emit1(&pos, make_operator(OP_MINUS, 2));
    emit(&pos, scratch + b_start, nb);
    emit1(&pos, make_operator(OP_DIVIDE, 1));
    emit1(&pos, make_constant(2.0, 2));
    emit1(&pos, make_operator(OP_TIMES, 2));
    emit(&pos, scratch + a_start, na);

    if (found_var(scratch, pos, v)) return 0;

    // Numeric coefficients: the roots computed directly where the formula,
    // folded in doubles, would lose digits or overflow.
    double na_v, nb_v, nc_v;
    if (numeric_coefficient(a_start, na, &na_v) && numeric_coefficient(b_start, nb, &nb_v) &&
        numeric_coefficient(c_start, nc, &nc_v)) {
        quad_roots q = quadratic_roots(na_v, nb_v, nc_v);
        if (q.valid && !q.formula_exact) pos = emit_numeric_roots(q, s);
        if (q.only_r2) {
            msg_text("One root lies beyond the range of numbers; the other is given.\n");
            q.r1 = q.r2;
            pos = emit_numeric_roots(q, s);
        }
    }

    if (debug_level > 0) msg_text("Plugging equation into the quadratic formula:\n");
    // The simplifier uses scratch, so both results leave it first.
    copy_tokens(trhs, scratch, pos);
    n_trhs = pos;
    copy_tokens(tlhs, x, nx);
    n_tlhs = nx;
    simp_loop(tlhs, &n_tlhs);
    simp_loop(trhs, &n_trhs);
    list_debug(2, tlhs, n_tlhs, trhs, n_trhs);
    uf_simp(trhs, &n_trhs);
    simps_side(trhs, &n_trhs, 0);
    list_debug(1, tlhs, n_tlhs, trhs, n_trhs);

    if (e == 2)
        msg_text("Equation was quadratic.\n");
    else if (e == 4)
        msg_text("Equation was biquadratic.\n");
    else
        msg_text("Equation was a degree %g quadratic.\n", e);
    return 1;
}

// ---------------------------------------------------------------- roots of linear factors

namespace {

// p*v + q from the factor f[0..n): v, a constant, and terms c*v, v*c, v/c,
// each at most once, joined by + and -.  False for anything else.
bool linear_in(const token *f, int n, long v, double *p, double *q) {
    const int m = min_level(f, n);
    bool have_p = false, have_q = false;
    *p = 0, *q = 0;
    for (int ts = 0; ts < n;) {
        int te = ts + 1;
        while (te < n && !(f[te].kind == K_OPERATOR && f[te].level == m)) te += 2;
        if (te < n && f[te].value.op != OP_PLUS && f[te].value.op != OP_MINUS) return false;
        double sign = ts > 0 && f[ts - 1].value.op == OP_MINUS ? -1.0 : 1.0;
        const int len = te - ts;
        const token *t = f + ts;
        auto is_v = [&](const token &k) { return k.kind == K_VARIABLE && k.value.variable == (int32_t)v; };
        auto is_c = [](const token &k) { return k.kind == K_CONSTANT && std::isfinite(k.value.constant); };
        if (len == 1 && is_c(t[0]) && !have_q) {
            *q = sign * t[0].value.constant;
            have_q = true;
        } else if (len == 1 && is_v(t[0]) && !have_p) {
            *p = sign;
            have_p = true;
        } else if (len == 3 && !have_p && t[1].kind == K_OPERATOR && t[0].level == m + 1 &&
                   t[2].level == m + 1) {
            int op = t[1].value.op;
            if (op == OP_TIMES && is_c(t[0]) && is_v(t[2])) {
                *p = sign * t[0].value.constant;
            } else if (op == OP_TIMES && is_v(t[0]) && is_c(t[2])) {
                *p = sign * t[2].value.constant;
            } else if (op == OP_DIVIDE && is_v(t[0]) && is_c(t[2]) && t[2].value.constant != 0.0) {
                *p = sign / t[2].value.constant;
            } else {
                return false;
            }
            have_p = true;
        } else {
            return false;
        }
        ts = te + 1;
    }
    return have_p && *p != 0.0 && std::isfinite(*p);
}

// Whether the product (p1*v + q1)*(p2*v + q2) multiplies out into exact
// doubles: p1*p2, p1*q2 + q1*p2 and q1*q2 without rounding.
bool expands_exactly(double p1, double q1, double p2, double q2) {
    auto exact_product = [](double a, double b, double *r) {
        *r = a * b;
        return std::isfinite(*r) && std::fma(a, b, -*r) == 0.0;
    };
    double a, b1, b2, c;
    if (!exact_product(p1, p2, &a) || !exact_product(p1, q2, &b1) || !exact_product(q1, p2, &b2) ||
        !exact_product(q1, q2, &c))
        return false;
    double b = b1 + b2;
    double bv = b - b1, av = b - bv;
    return std::isfinite(b) && (b1 - av) + (b2 - bv) == 0.0;
}

}  // namespace

int linear_factors_solve(long v) {
    if (!(n_trhs == 1 && trhs[0].kind == K_CONSTANT && trhs[0].value.constant == 0.0)) return 0;
    double p[2], q[2];
    int found = 0;
    for (int fs = 0; fs < n_tlhs;) {
        int fe = next_level1_op(tlhs, n_tlhs, fs + 1);
        if (fe < n_tlhs && tlhs[fe].value.op != OP_TIMES) return 0;
        if (found_var(tlhs + fs, fe - fs, v)) {
            if (found == 2 || !linear_in(tlhs + fs, fe - fs, v, &p[found], &q[found])) return 0;
            found++;
        } else {
            double c;
            if (!numeric_coefficient_of(tlhs + fs, fe - fs, &c) || c == 0.0) return 0;
        }
        fs = fe + 1;
    }
    if (found != 2 || expands_exactly(p[0], q[0], p[1], q[1])) return 0;
    quad_roots roots;
    roots.valid = true;
    double r[2] = {-q[0] / p[0], -q[1] / p[1]};
    if (!std::isfinite(r[0]) || !std::isfinite(r[1])) return 0;
    if (std::fabs(r[0]) < std::fabs(r[1])) std::swap(r[0], r[1]);
    roots.r1 = r[0] + 0.0;
    roots.r2 = r[1] + 0.0;
    long s;
    next_sign(&s);
    int pos = emit_numeric_roots(roots, s);
    copy_tokens(trhs, scratch, pos);
    n_trhs = pos;
    tlhs[0] = make_variable(v, 1);
    n_tlhs = 1;
    simp_loop(trhs, &n_trhs);
    simps_side(trhs, &n_trhs, 0);
    list_debug(1, tlhs, n_tlhs, trhs, n_trhs);
    msg_text("Equation was quadratic.\n");
    return 1;
}
