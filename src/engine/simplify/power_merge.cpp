// Sign and branch tests for the power rules.  See power_merge.h.
//
// Why |e1| < 1 for (u^e1)^e2 with a fractional e2: the principal logarithm
// of u^e1 is e1*Log(u) only while the angle e1*arg(u) stays within
// (-pi, pi]; for |e1| > 1 some u wind past the cut ((x^3)^(1/3) is not x at
// x = e^(0.9*pi*i#)), and e1 = -1 sends the negative reals to the other side
// of the cut ((1/x)^0.5 is -(x^-0.5) at x = -1).
#include "engine/simplify/power_merge.h"

#include <cmath>

#include "engine/simplify/constant.h"
#include "engine/test_hooks.h"

namespace {

bool is_op(const token &t, int op) { return t.kind == K_OPERATOR && t.value.op == op; }

// The level of the outermost operators of [s, e), which holds more than one
// token.
int top_level(const token *p, int s, int e) {
    int L = p[s + 1].level;
    for (int k = s + 1; k < e; k += 2)
        if (p[k].level < L) L = p[k].level;
    return L;
}

// End of the operand of the group at level L that begins at f, before e.
int operand_end(const token *p, int f, int e, int L) {
    for (int k = f + 1; k < e; k += 2)
        if (p[k].level <= L) return k;
    return e;
}

}  // namespace

bool constant_exponent_value_rescan(const token *p, int s, int e, double *v) {
    if (e <= s) return false;
    if (e == s + 1) {
        *v = p[s].value.constant;
        return p[s].kind == K_CONSTANT && std::isfinite(*v);
    }
    const int L = top_level(p, s, e);
    double acc = 0.0;
    int op = 0;
    for (int f = s; f < e;) {
        const int fe = operand_end(p, f, e, L);
        double x;
        if (!constant_exponent_value_rescan(p, f, fe, &x)) return false;
        switch (op) {
        case 0: acc = x; break;
        case OP_PLUS: acc += x; break;
        case OP_MINUS: acc -= x; break;
        case OP_TIMES: acc *= x; break;
        case OP_DIVIDE:
            if (x == 0.0) return false;
            acc /= x;
            break;
        default: return false;  // a power or a factorial: not needed here
        }
        if (fe < e) op = p[fe].value.op;
        f = fe + 1;
    }
    *v = acc;
    return std::isfinite(acc);
}


// One walk from left to right with a stack of the operands still open: an
// operand is combined with those before it as soon as an operator of its
// level or below follows, which is the order of the groups (same level left
// to right, deeper levels first).  A group whose value is not finite stays
// so in every later step, so testing each step tells what testing each
// group's end tells.
bool constant_exponent_value(const token *p, int s, int e, double *v) {
    if (e <= s) return false;
    if (e == s + 1) {
        *v = p[s].value.constant;
        return p[s].kind == K_CONSTANT && std::isfinite(*v);
    }
    struct open_operand {
        double value;
        int op, level;
    };
    constexpr int depth = 32;
    open_operand stack[depth];
    int top = 0;
    for (int k = s; k < e; k += 2) {
        if (p[k].kind != K_CONSTANT || !std::isfinite(p[k].value.constant)) return false;
        double x = p[k].value.constant;
        const int level = k + 1 < e ? p[k + 1].level : 0;
        while (top > 0 && stack[top - 1].level >= level) {
            const open_operand &a = stack[--top];
            switch (a.op) {
            case OP_PLUS: x = a.value + x; break;
            case OP_MINUS: x = a.value - x; break;
            case OP_TIMES: x = a.value * x; break;
            case OP_DIVIDE:
                if (x == 0.0) return false;
                x = a.value / x;
                break;
            default: return false;
            }
            if (!std::isfinite(x)) return false;
        }
        if (k + 1 >= e) {
            *v = x;
            return true;
        }
        const int op = p[k + 1].value.op;
        if (op != OP_PLUS && op != OP_MINUS && op != OP_TIMES && op != OP_DIVIDE) return false;
        if (top == depth) return constant_exponent_value_rescan(p, s, e, v);
        stack[top++] = {x, op, level};
    }
    return false;
}

bool real_constant_expr(const token *p, int s, int e) {
    for (int k = s; k < e; k++) {
        const token &t = p[k];
        if (t.kind == K_CONSTANT) {
            if (std::isnan(t.value.constant)) return false;
        } else if (t.kind == K_VARIABLE) {
            int32_t v = t.value.variable;
            if (v != VC_E && v != VC_PI && var_base(v) != VC_SIGN) return false;
        } else if (!is_op(t, OP_PLUS) && !is_op(t, OP_MINUS) && !is_op(t, OP_TIMES) &&
                   !is_op(t, OP_DIVIDE)) {
            return false;
        }
    }
    return true;
}

bool known_positive(const token *p, int s, int e) {
    if (e <= s) return false;
    if (e == s + 1) {
        const token &t = p[s];
        if (t.kind == K_CONSTANT) return t.value.constant > 0 && std::isfinite(t.value.constant);
        return t.kind == K_VARIABLE && (t.value.variable == VC_E || t.value.variable == VC_PI);
    }
    const int L = top_level(p, s, e);
    int op = 0;
    for (int k = s + 1; k < e; k += 2) {
        if (p[k].level == L) {
            op = p[k].value.op;
            if (op == OP_MINUS) return false;  // 3 - pi may be anything
        }
    }
    if (op == OP_POWER) {
        int pw = operand_end(p, s, e, L);
        return known_positive(p, s, pw) && real_constant_expr(p, pw + 1, e);
    }
    if (op != OP_TIMES && op != OP_DIVIDE && op != OP_PLUS) return false;
    for (int f = s; f < e;) {
        int fe = operand_end(p, f, e, L);
        if (!known_positive(p, f, fe)) return false;
        f = fe + 1;
    }
    return true;
}

bool power_of_power_merges(double e1, double e2) {
    if (!std::isfinite(e1) || !std::isfinite(e2)) return false;
    const exponent_branch b1 = exponent_branch_of(e1);
    if (exponent_branch_of(e2) == EXP_INTEGER)
        return !(b1 == EXP_PRINCIPAL && exponent_branch_of(e1 * e2) == EXP_ODD_ROOT);
    if (!(std::fabs(e1) < 1.0)) return false;
    switch (b1) {
    case EXP_INTEGER:  // e1 = 0: both sides are 1
        return true;
    case EXP_ODD_ROOT:  // u^e1 is real at a negative u: so must be every later root
        return exponent_branch_of(e2) == EXP_ODD_ROOT;
    case EXP_PRINCIPAL:
        return exponent_branch_of(e1 * e2) != EXP_ODD_ROOT;
    }
    return false;
}
