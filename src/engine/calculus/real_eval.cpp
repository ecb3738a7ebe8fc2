// The compiled real evaluator (see real_eval.h).
#include "engine/calculus/real_eval.h"

#include <cerrno>
#include <cmath>

#include "core/parse.h"
#include "engine/simplify/constant.h"

bool real_program::compile(const token *p, int n, long v) {
    steps_.clear();
    if (n < 1 || (n & 1) == 0) return false;
    if (!compile_range(p, 0, n, v)) return false;
    stack_.assign(steps_.size(), 0.0);
    return true;
}

// The operators of the smallest level in [a, b) form the group; the runs
// between them are its operands, applied from left to right.
bool real_program::compile_range(const token *p, int a, int b, long v) {
    if (b - a == 1) {
        const token &t = p[a];
        double d;
        if (t.kind == K_CONSTANT) {
            steps_.push_back({0, 0, t.value.constant});
        } else if (t.kind == K_VARIABLE && v != 0 && t.value.variable == (int32_t)v) {
            steps_.push_back({1, 0, 0.0});
        } else if (t.kind == K_VARIABLE && var_is_const(t.value.variable, &d)) {
            steps_.push_back({0, 0, d});
        } else {
            return false;
        }
        return true;
    }
    int low = p[a + 1].level;
    for (int i = a + 3; i < b; i += 2)
        if (p[i].level < low) low = p[i].level;
    int start = a;
    int pending = 0;
    for (int i = a + 1; i <= b; i += 2) {
        if (i < b && p[i].level != low) continue;
        if (!compile_range(p, start, i, v)) return false;
        if (pending) steps_.push_back({2, pending, 0.0});
        if (i < b) {
            if (p[i].kind != K_OPERATOR) return false;
            pending = p[i].value.op;
            if (pending < OP_PLUS || pending > OP_POWER) return false;
        }
        start = i + 1;
    }
    return true;
}

// a + b or a - b (op), 0 when it cancels below epsilon of a, unless it is
// a sum of integers computed exactly.
static double folded_sum(double a, int op, double b) {
    const double u = op == OP_PLUS ? b : -b, r = a + u;
    return std::fabs(r) < std::fabs(a) * epsilon && !sum_keeps_exact(a, u, r) ? 0.0 : r;
}

// A product or quotient r, snapped to a whole number within small_epsilon.
static double folded_product(double r) {
    if (std::fabs(r) < 4503599627370496.0) {  // 2^52: beyond, every double is whole
        double w = std::round(r);
        if (w != 0.0 && std::fabs(w - r) < std::fabs(r) * small_epsilon) return w;
    }
    return r;
}

real_eval_status real_program::run(double x, double *out, bool folding) {
    // pow may set the error number, which the constant folder reads later.
    struct keep_errno {
        int saved = errno;
        ~keep_errno() { errno = saved; }
    } keep;
    double *s = stack_.data();
    int top = 0;
    for (const real_step &st : steps_) {
        if (st.what == 0) {
            s[top++] = st.c;
            continue;
        }
        if (st.what == 1) {
            s[top++] = x;
            continue;
        }
        double b = s[--top];
        double &a = s[top - 1];
        switch (st.op) {
        case OP_PLUS: a = folding ? folded_sum(a, OP_PLUS, b) : a + b; break;
        case OP_MINUS: a = folding ? folded_sum(a, OP_MINUS, b) : a - b; break;
        case OP_TIMES: a = folding ? folded_product(a * b) : a * b; break;
        case OP_DIVIDE: a = folding ? folded_product(a / b) : a / b; break;
        default:
            if (a < 0.0 && std::isfinite(b) && std::trunc(b) != b) return REAL_NOT_REAL;
            a = std::pow(a, b);
            break;
        }
        if (folding && !std::isfinite(a)) return REAL_NOT_FINITE;
    }
    *out = s[0];
    return REAL_OK;
}

bool real_constant_value(const token *p, int n, double *d) {
    real_program prog;
    return prog.compile(p, n, 0) && prog.run(0.0, d) == REAL_OK && std::isfinite(*d);
}
