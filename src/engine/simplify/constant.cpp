// Constant arithmetic inside expressions.
//
// combine_constants folds, at every parenthesis level, all constants of that
// level into the first one, whatever non-constant operands stand between them
// (2*x*3 gives 6*x, 2-x+3 gives 5-x, x/2*3 gives x*1.5), with tolerances that
// snap near-integers and near-zeros.  The power passes rewrite powers of
// constants into forms that fold or read better.
#include "engine/simplify/constant.h"
#include "engine/test_hooks.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <numeric>

#include "core/fraction.h"
#include "core/message.h"
#include "engine/complex/complex.h"
#include "engine/simplify/intfactor.h"

// Beyond this magnitude every double is an integer already, so there is
// nothing to snap (and nothing is ever converted to an integer type).
static constexpr double SNAP_LIMIT = 4503599627370496.0;  // 2^52

static bool non_integer(double t) { return std::isfinite(t) && std::trunc(t) != t; }

static bool is_even(double t) { return std::fmod(t, 2.0) == 0.0; }

// Results are stored without a negative zero or a negative NaN, which would
// print as "-0" or "-nan".
static double tidy(double d) {
    if (d == 0.0) return 0.0;
    if (std::isnan(d)) return std::numeric_limits<double>::quiet_NaN();
    return d;
}

// x / y with a zero divisor spelled out: an infinity of the quotient's sign,
// or NaN for 0/0, without relying on the floating-point unit not to trap.
static double quotient_of(double x, double y) {
    if (y != 0.0) return x / y;
    if (x == 0.0 || std::isnan(x)) return std::numeric_limits<double>::quiet_NaN();
    bool negative = std::signbit(x) != std::signbit(y);
    return negative ? -std::numeric_limits<double>::infinity()
                    : std::numeric_limits<double>::infinity();
}

// check_err for a result r: a range error whose result underflowed to zero
// or to a subnormal is not an overflow, so it is not reported as one.
static void check_err_result(double r) {
    if (errno == ERANGE && std::isfinite(r) && std::fabs(r) < DBL_MIN) errno = 0;
    check_err();
}

// True when s + t, rounded to r, is s + t exactly: the rounding error of
// the sum, computed without rounding (Knuth's TwoSum), is zero.
static bool sum_is_exact(double s, double t, double r) {
    double bv = r - s;
    double av = r - bv;
    return (s - av) + (t - bv) == 0.0;
}

// An integer below 2^53 in magnitude: a double that carries no rounding of
// its own, whatever produced it.
static bool exact_integer(double d) { return std::fabs(d) < 9007199254740992.0 && std::trunc(d) == d; }

bool sum_keeps_exact(double s, double t, double r) {
    return exact_integer(s) && exact_integer(t) && sum_is_exact(s, t, r);
}

static bool is_fraction(double d) {
    double num, den;
    return std::isfinite(d) && f_to_fraction(d, &num, &den);
}

exponent_branch exponent_branch_of(double t) {
    if (!std::isfinite(t) || std::trunc(t) == t) return EXP_INTEGER;
    double num, den;
    if (f_to_fraction(t, &num, &den) && !is_even(den)) return EXP_ODD_ROOT;
    return EXP_PRINCIPAL;
}

bool merge_keeps_branch(double e1, double e2, double e) {
    exponent_branch b1 = exponent_branch_of(e1), b2 = exponent_branch_of(e2);
    if (b1 == EXP_INTEGER || b2 == EXP_INTEGER) return true;
    if (b1 != b2) return false;
    return b1 == EXP_ODD_ROOT || exponent_branch_of(e) != EXP_ODD_ROOT;
}

static int const_power(double *first, double t) {
    double a = *first;
    domain_check = 1;
    if (a < 0.0 && non_integer(t)) {
        domain_check = 0;  // a negative base with a fractional exponent: the caller decides
        return 1;
    }
    if (a == 0.0 && t < 0.0) {
        msg_text("Divide by zero error.\n");
        domain_check = 0;
        abort_command(ABORT_FPE);
    }
    if (a == 0.0 && t == 0.0) {
        if (debug_level >= 0) msg_text("Warning: 0 raised to the power of 0.\n");
        *first = 1.0;
        return 1;
    }
    double r = std::pow(a, t);
    if (preserve_roots && !in_calc_cmd && non_integer(t) && is_fraction(a) && std::isfinite(r) &&
        !is_fraction(r)) {
        // An irrational root of a rational number stays symbolic: 2^0.5 stays,
        // 4^0.5 gives 2.
        domain_check = 0;
        errno = 0;
        return 0;
    }
    if (r == 0.0 && a != 0.0 && !in_calc_cmd && std::isfinite(a) && std::isfinite(t)) {
        // A finite nonzero power too small for a double (0.125^576) is not
        // 0: folded, it would wipe out the product it stands in, whatever
        // the other factors are.  Only the calculate command, which asks
        // for a number, takes the rounded 0.
        domain_check = 0;
        errno = 0;
        return 0;
    }
    if (std::isinf(r) && std::isfinite(a) && std::isfinite(t) && !in_calc_cmd) {
        // Beyond the range of a double: left as the power it is (3^6561 in
        // an expanded exponent), unless a number is asked for.
        domain_check = 0;
        errno = 0;
        return 0;
    }
    check_err_result(r);
    if (domain_check) *first = tidy(r);
    return 1;
}

// The fold of two constants gave r.  When a number is asked for (the
// calculate command and the numeric commands built on it), an infinite
// result of finite operands is reported as an overflow and a zero divisor
// as a division by zero, and the command is aborted, as for powers.
// Elsewhere the infinity or NaN is stored: the calculus commands read it as
// a value that is not finite.
long constant_overflows = 0;

static void report_out_of_range(double a, double t, double r, bool division_by_zero) {
    if (!std::isfinite(a) || !std::isfinite(t)) return;
    if (!division_by_zero && std::isfinite(r)) return;
    if (!in_calc_cmd) {
        if (!division_by_zero) constant_overflows++;
        return;
    }
    if (division_by_zero) {
        msg_text("Divide by zero error.\n");
    } else {
        msg_text("Overflow error in constant!\n");
    }
    abort_command(ABORT_FPE);
}

int calc_const_op(int *prev_op, double *first, int op, double second) {
    domain_check = 0;
    errno = 0;
    int c = *prev_op;
    double a = *first, t = second;
    switch (op) {
    case OP_PLUS:
    case OP_MINUS: {
        if (c != 0 && c != OP_PLUS && c != OP_MINUS) return 0;
        double s = c == OP_MINUS ? -a : a;
        double tol = std::fabs(s) * epsilon;  // guarded by transcript mode_edges
        double u = op == OP_PLUS ? t : -t;
        double r = s + u;
        // The tolerance clears rounding noise.  A sum of two integers that
        // the processor computed exactly has none (400000040000001 -
        // 400000040000000 is 1), so it is kept as it is.
        if (std::fabs(r) < tol && !sum_keeps_exact(s, u, r)) r = 0.0;
        report_out_of_range(s, u, r, false);
        if (c == 0) {
            *first = tidy(r);
        } else if (r >= 0.0 || std::isnan(r)) {
            *prev_op = OP_PLUS;
            *first = tidy(r);
        } else {
            *prev_op = OP_MINUS;
            *first = tidy(-r);
        }
        return 1;
    }
    case OP_TIMES:
    case OP_DIVIDE: {
        if (c == 0) c = OP_TIMES;
        if (c != OP_TIMES && c != OP_DIVIDE) return 0;
        double r;
        bool by_zero = false;
        if (c == op) {
            r = a * t;  // x*2*3 is x*6 and x/2/3 is x/6
        } else if (c == OP_DIVIDE) {
            r = quotient_of(t, a);  // x/2*3 is x*1.5
            by_zero = a == 0.0;
        } else {
            r = quotient_of(a, t);
            by_zero = t == 0.0;
        }
        report_out_of_range(a, t, r, by_zero);
        if (c != op && c == OP_DIVIDE) *prev_op = OP_TIMES;
        a = r;
        if (std::isfinite(a) && std::fabs(a) < SNAP_LIMIT) {
            double r = my_round(a);
            if (r != 0.0 && std::fabs(r - a) < std::fabs(a) * small_epsilon) a = r;
        }
        *first = tidy(a);
        return 1;
    }
    case OP_MODULUS:
        // fmod is exact; a zero divisor or an infinite dividend has no
        // remainder, which shows as NaN.
        if (t == 0.0) report_out_of_range(a, t, 0.0, true);
        if (t == 0.0 || !std::isfinite(a)) {
            a = std::numeric_limits<double>::quiet_NaN();
        } else {
            a = std::fmod(a, t);
            if (true_modulus && a < 0.0) a += std::fabs(t);
        }
        *first = tidy(a);
        return 1;
    case OP_POWER:
        return const_power(first, t);
    case OP_FACTORIAL:
        if (a > 170.0) return 0;  // 171! overflows a double
        if (a >= 0.0 && std::trunc(a) == a) {
            // Whole numbers by multiplication: exp(lgamma(6)) is
            // 119.99999999999997, and 5!%2 must be 0.
            double r = 1.0;
            for (double k = 2.0; k <= a; k += 1.0) r *= k;
            a = r;
        } else if (std::trunc(a) == a) {
            // A pole of the gamma function: no value, and no overflow.
            if (!in_calc_cmd) return 0;
            msg_text("Factorial of a negative integer is undefined.\n");
            abort_command(ABORT_FPE);
        } else {
            // gamma(a+1) from its logarithm; the poles at the negative
            // integers are range errors.  Left of 0 gamma changes sign at
            // every pole: it is negative where floor(a+1) is odd, so
            // (-1.5)! = gamma(-0.5) is -3.545.
            double g = a + 1.0;
            a = std::exp(std::lgamma(g));
            check_err_result(a);
            if (g < 0.0 && !is_even(std::floor(g))) a = -a;
        }
        *first = tidy(a);
        return 1;
    default:
        return 0;
    }
}

// Opens a gap of two tokens at index at (the tail moves right).  The caller
// has checked the room.
static void open_gap(token *p, int *np, int at) {
    memmove(&p[at + 2], &p[at], sizeof(token) * (size_t)(*np - at));
    *np += 2;
}

static void need_room(int n) {
    if (n + 2 > n_tokens) error_huge();
}

// The power a^t at index f (base), f+1 (operator), f+2 (exponent) of level L
// has a negative base and a non-integer exponent.  Returns -1 when the walk of
// the level must stop and leave the power, 0 when *a now holds the real value
// (odd root), 2 when the power was rewritten with i#.
static int negative_base(token *p, int *np, int f, int level, int imag_flag, double *a,
                         double t) {
    double num, den;
    if (!f_to_fraction(t, &num, &den)) {  // t is finite here
        if (!imag_flag || (preserve_roots && !in_calc_cmd)) return -1;
        complex_value c = complex_pow(complex_value{*a, 0.0}, complex_value{t, 0.0});
        if (!std::isfinite(c.re) || !std::isfinite(c.im)) {
            msg_text("Overflow error in constant!\n");
            abort_command(ABORT_FPE);
        }
        need_room(*np);
        open_gap(p, np, f + 3);
        p[f] = make_constant(tidy(c.re), level);
        p[f + 1] = make_operator(OP_PLUS, level);
        p[f + 2] = make_variable(VC_I, level + 1);
        p[f + 3] = make_operator(OP_TIMES, level + 1);
        p[f + 4] = make_constant(tidy(c.im), level + 1);
        return 2;
    }
    errno = 0;
    double m = std::pow(-*a, t);
    check_err_result(m);
    if (is_even(den)) {
        if (!imag_flag) return -1;
        need_room(*np);
        open_gap(p, np, f + 3);
        if (t == 0.5) {
            // (-a)^0.5 * i#, so that the square root stays exact
            p[f] = make_constant(-*a, level + 1);
            p[f + 1] = make_operator(OP_POWER, level + 1);
            p[f + 2] = make_constant(0.5, level + 1);
            p[f + 3] = make_operator(OP_TIMES, level);
            p[f + 4] = make_variable(VC_I, level);
        } else {
            // (-a)^t * (-1)^t with (-1)^t = i#^(2t)
            p[f] = make_constant(tidy(m), level);
            p[f + 1] = make_operator(OP_TIMES, level);
            p[f + 2] = make_variable(VC_I, level + 1);
            p[f + 3] = make_operator(OP_POWER, level + 1);
            p[f + 4] = make_constant(2.0 * t, level + 1);
        }
        return 2;
    }
    // An odd root of a negative number: the real root.
    *a = is_even(num) ? m : -m;
    return 0;
}

// One step of a fold walk over the level `level` group at start: token i
// is an operand at this level and *fp the first constant so far (-1 none).
// In place; may shorten the expression by 2 or widen it by 3 (a power
// rewritten with i#).  Returns where the walk goes on, or -1 when this
// level's walk must end there; *result gains what changed.
static int fold_step(token *p, int *np, int start, int level, int imag_flag, int *fp, int i,
                     int *result) {
    int &f = *fp;
    if (p[i].kind != K_CONSTANT) return i + 1;
    if (f < 0) {
        f = i;
        return i + 1;
    }
    int op = p[i - 1].value.op;
    if (i != f + 2 && (op == OP_POWER || op == OP_MODULUS || op == OP_FACTORIAL)) {
        // Not applied left to right across other operands: each of these
        // is a group of one operator in normal form.
        return i + 1;
    }
    double a = p[f].value.constant;
    double t = p[i].value.constant;
    int none = 0;
    int *prev_op = f > start ? &p[f - 1].value.op : &none;
    if (!calc_const_op(prev_op, &a, op, t)) return i + 1;
    if (op == OP_POWER && domain_check == 0) {
        if (!(a < 0.0 && non_integer(t))) return i + 1;  // no value for this power
        int r = negative_base(p, np, f, level, imag_flag, &a, t);
        if (r != 0) {
            if (r > 0) *result |= r;
            return -1;
        }
    }
    p[f].value.constant = a;
    *result |= 1;
    domain_check = 0;
    memmove(&p[i - 1], &p[i + 1], sizeof(token) * (size_t)(*np - i - 1));
    *np -= 2;
    return i - 1;  // the token that followed the deleted constant
}

// The fold walk of combine_constants_sub, streaming: the tokens the walk
// keeps are written behind it (at w) as it reads them (at r), so a fold
// drops two tokens without moving the rest of the expression.  The folds
// are those of a walk in place (combine_constants_sub_rescan) in the same
// order: written tokens stand where that walk would have them, and the
// unread ones are the expression's own.  A rewrite that inserts tokens
// (a negative base under a fractional power) and every abort first close
// the gap, so that the expression is then whole.
struct fold_stream {
    token *p;
    int *np;
    int imag_flag;
    int r, w, n;  // read and write positions, end of the unread tokens
    void close_gap() {
        if (r > w) memmove(&p[w], &p[r], sizeof(token) * (size_t)(n - r));
        n -= r - w;
        r = w;
        *np = n;
    }
};

// One fold step on the operand just written at i, in the group of this
// level whose output begins at start; *fp: its first constant so far (-1
// none).  Returns 0, or -1 when this level's walk must end (the power at f
// was rewritten); *result gains what changed.
static int stream_step(fold_stream &s, int start, int level, int *fp, int i, int *result) {
    token *p = s.p;
    int &f = *fp;
    if (p[i].kind != K_CONSTANT) return 0;
    if (f < 0) {
        f = i;
        return 0;
    }
    int op = p[i - 1].value.op;
    if (i != f + 2 && (op == OP_POWER || op == OP_MODULUS || op == OP_FACTORIAL)) return 0;
    double a = p[f].value.constant;
    double t = p[i].value.constant;
    int none = 0;
    int *prev_op = f > start ? &p[f - 1].value.op : &none;
    if (!calc_const_op(prev_op, &a, op, t)) return 0;
    if (op == OP_POWER && domain_check == 0) {
        if (!(a < 0.0 && non_integer(t))) return 0;  // no value for this power
        s.close_gap();
        int r = negative_base(p, s.np, f, level, s.imag_flag, &a, t);
        s.n = *s.np;
        if (r != 0) {
            if (r > 0) *result |= r;
            // This level's walk ends here; the caller goes on after it.
            s.r = i;
            while (s.r < s.n && p[s.r].level >= level) s.r++;
            s.w = s.r;
            return -1;
        }
    }
    p[f].value.constant = a;
    *result |= 1;
    domain_check = 0;
    s.w -= 2;
    return 0;
}

// The group of this level that begins at the read position: read, folded
// and written.  Returns what changed.
static int stream_group(fold_stream &s, int level) {
    token *p = s.p;
    int result = 0;
    int f = -1;
    const int start = s.w;
    while (s.r < s.n && p[s.r].level >= level) {
        int i;
        if (p[s.r].level > level) {
            i = s.w;
            result |= stream_group(s, level + 1);
            // The sub-group may have shrunk to one token at this level, which
            // the walk then meets as an operand of its own.
            if (p[i].level > level) continue;
        } else {
            i = s.w;
            p[s.w++] = p[s.r++];
        }
        if (stream_step(s, start, level, &f, i, &result) < 0) return result;
    }
    if (s.w == start + 1) p[start].level = level > 1 ? level - 1 : 1;
    return result;
}

int combine_constants_sub(token *p, int *np, int start, int level, int imag_flag) {
    fold_stream s{p, np, imag_flag, start, start, *np};
    int result;
    try {
        result = stream_group(s, level);
    } catch (...) {
        s.close_gap();
        throw;
    }
    s.close_gap();
    return result;
}

int combine_constants_sub_rescan(token *p, int *np, int start, int level, int imag_flag) {
    int result = 0;
    int f = -1;  // index of the first constant of this level
    int i = start;
    while (i < *np && p[i].level >= level) {
        if (p[i].level > level) {
            result |= combine_constants_sub_rescan(p, np, i, level + 1, imag_flag);
            // The sub-group may have shrunk to one token at this level, which
            // the walk then meets as an operand of its own.
            while (i < *np && p[i].level > level) i++;
            continue;
        }
        const int next = fold_step(p, np, start, level, imag_flag, &f, i, &result);
        if (next < 0) return result;
        i = next;
    }
    if (i == start + 1) p[start].level = level > 1 ? level - 1 : 1;
    return result;
}

int combine_constants(token *p, int *np, int imag_flag) {
    if (*np < 1) return 0;
    int r = combine_constants_sub(p, np, 0, 1, imag_flag);
    if (r) check_expr(p, *np, "combine_constants");
    return r;
}

int simp_constant_power_sub(token *p, int *np, int index) {
    int n = *np, k = index, level = p[k].level;
    if (k < 1 || k + 3 >= n) return 0;
    const token &base = p[k - 1], &c2 = p[k + 1], &op = p[k + 2];
    // Only a positive base: (c1^c2)^R equals c1^(c2*R) for every real R only
    // then; (-2)^(2*x) is -2 at x = 1/2 while 4^x is 2.
    if (base.kind != K_CONSTANT || base.level != level || !(base.value.constant > 0.0)) return 0;
    if (c2.kind != K_CONSTANT || c2.level != level + 1 || c2.value.constant == 1.0) return 0;
    if (op.kind != K_OPERATOR || op.level != level + 1) return 0;
    if (op.value.op == OP_DIVIDE) {
        // c1^(c2/R) becomes (c1^c2)^(1/R)
        need_room(n);
        open_gap(p, np, k + 3);
        p[k + 3] = make_constant(1.0, level + 1);
        p[k + 4] = make_operator(OP_DIVIDE, level + 1);
    } else if (op.value.op != OP_TIMES) {
        return 0;
    }
    // c1^(c2*R) becomes (c1^c2)^R
    p[k - 1].level = level + 1;
    p[k].level = level + 1;
    p[k + 2] = make_operator(OP_POWER, level);
    return 1;
}

// Runs worker at every power operator from the left, re-reading the length
// after each call; the results are ORed.
static int each_power(token *p, int *np, int (*worker)(token *, int *, int), const char *name) {
    int changed = 0;
    for (int k = 1; k < *np; k += 2)
        if (p[k].value.op == OP_POWER) changed |= worker(p, np, k);
    if (changed) check_expr(p, *np, name);
    return changed;
}

int simp_constant_power(token *p, int *np) {
    return each_power(p, np, simp_constant_power_sub, "simp_constant_power");
}

int simp2_power_sub(token *p, int *np, int index) {
    int n = *np, k = index, level = p[k].level;
    if (k < 1 || k + 1 >= n) return 0;
    // The exponent runs to the first operator at or above the power's level.
    int end = k + 1;
    while (end < n && p[end].level >= level && !(p[end].kind == K_OPERATOR && p[end].level <= level))
        end++;
    int last_op = 0, neg = -1;
    for (int j = k + 1; j < end; j++) {
        if (p[j].level != level + 1) continue;
        if (p[j].kind == K_OPERATOR) last_op = p[j].value.op;
        else if (p[j].kind == K_CONSTANT && p[j].value.constant < 0.0) neg = j;
    }
    if (end == k + 2) {
        if (p[k + 1].kind != K_CONSTANT || !(p[k + 1].value.constant < 0.0)) return 0;
        // A constant to a constant power folds as it stands: 2^-1075 is a
        // number too small for a double, 1/2^1075 would overflow.
        if (p[k - 1].kind == K_CONSTANT && p[k - 1].level == level &&
            std::isinf(std::pow(std::fabs(p[k - 1].value.constant), -p[k + 1].value.constant)))
            return 0;
        neg = k + 1;
    } else if (neg < 0) {
        return 0;
    }
    if (last_op && last_op != OP_TIMES && last_op != OP_DIVIDE) return 0;
    need_room(n);
    p[neg].value.constant = -p[neg].value.constant;
    int b = k - 1;  // first token of the base
    while (b > 0 && p[b - 1].level >= level && !(p[b - 1].kind == K_OPERATOR && p[b - 1].level <= level))
        b--;
    for (int j = b; j < end; j++) p[j].level++;
    open_gap(p, np, b);
    p[b] = make_constant(1.0, level);
    p[b + 1] = make_operator(OP_DIVIDE, level);
    return 1;
}

int simp2_power(token *p, int *np) { return each_power(p, np, simp2_power_sub, "simp2_power"); }

// An integer in [lo, hi], tested in floating point before any conversion.
static bool small_integer(double d, double lo, double hi) {
    return d >= lo && d <= hi && std::trunc(d) == d;
}

int integer_root_simp(token *p, int *np) {
    int changed = 0;
    for (int k = 1; k < *np - 2; k += 2) {
        int n = *np;
        if (p[k].kind != K_OPERATOR || p[k].value.op != OP_POWER) continue;
        int level = p[k].level;
        const token &c1 = p[k - 1], &c2 = p[k + 1], &div = p[k + 2], &c3 = p[k + 3];
        if (c1.kind != K_CONSTANT || c1.level != level) continue;
        if (c2.kind != K_CONSTANT || c2.level != level + 1) continue;
        if (div.kind != K_OPERATOR || div.value.op != OP_DIVIDE || div.level != level + 1) continue;
        if (c3.kind != K_CONSTANT || c3.level != level + 1) continue;
        if (k + 4 < n && p[k + 4].level >= level) continue;
        if (!small_integer(c2.value.constant, 1, 50)) continue;
        errno = 0;
        double r = std::pow(c1.value.constant, c2.value.constant);
        if (errno) {
            errno = 0;
            continue;
        }
        if (!small_integer(c3.value.constant, 2, 50)) continue;
        // For a negative c1, (c1^c2)^(1/c3) is c1^(c2/c3) only for an odd
        // root or a fraction in lowest terms: (-8)^(2/6) is (-8)^(1/3) = -2,
        // not 64^(1/6) = 2, and (-8)^(3/6) is (-8)^(1/2), not (-512)^(1/6).
        if (c1.value.constant < 0 && is_even(c3.value.constant) &&
            std::gcd((int)c2.value.constant, (int)c3.value.constant) > 1)
            continue;
        if (!std::isfinite(r) || !factor_one(r)) continue;
        int root = (int)c3.value.constant;
        double u = 1.0;
        for (int j = 0; j < uno; j++) {
            while (ucnt[j] >= root) {
                u *= unique[j];
                ucnt[j] -= root;
            }
        }
        if (u == 1.0) continue;
        need_room(n);
        p[k + 1].value.constant = 1.0;
        p[k - 1].value.constant = multiply_out_unique();
        for (int j = k - 1; j <= k + 3; j++) p[j].level++;
        open_gap(p, np, k - 1);
        p[k - 1] = make_constant(u, level);
        p[k] = make_operator(OP_TIMES, level);
        changed = 1;
        k += 2;  // past the inserted factor; the loop steps past the moved power
    }
    if (changed) check_expr(p, *np, "integer_root_simp");
    return changed;
}
