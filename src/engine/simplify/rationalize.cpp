// Rationalisation of divisors: the imaginary unit and square-root terms are
// removed from a divisor that is a sum by multiplying with its conjugate.
// See rationalize.h.
#include "core/walk.h"
#include "engine/simplify/rationalize.h"

#include <cmath>
#include <cstring>

namespace {



bool is_i(const token &t) { return t.kind == K_VARIABLE && t.value.variable == VC_I; }

// One past the divisor of the division at i: the first operator after it at
// its level or below.
int divisor_end(const token *p, int n, int i) {
    int end = i + 1;
    while (end < n && p[end].level > p[i].level) end++;
    return end;
}

// Replaces p[from, to) by the k tokens of src (the tail moves).  The caller
// has checked that the new length fits.
void replace_run(token *p, int *np, int from, int to, const token *src, int k) {
    memmove(p + from + k, p + to, sizeof(token) * (size_t)(*np - to));
    memcpy(p + from, src, sizeof(token) * (size_t)k);
    *np += k - (to - from);
}

// Appends p[from, to) to out at *k with every level raised by raise; the
// token at hole (if inside) is written as the constant c instead.
void copy_raised(token *out, int *k, const token *p, int from, int to, int raise, int hole,
                 double c) {
    for (int j = from; j < to; j++) {
        token t = j == hole ? make_constant(c, p[j].level) : p[j];
        t.level += raise;
        out[(*k)++] = t;
    }
}

// The operator at k is a power whose exponent is a single constant, at the
// operator's own level, with fractional part exactly 0.5 (0.5, 1.5, ...;
// fmod keeps the sign, so -0.5 is not one).
bool half_power(const token *p, int n, int k) {
    if (!is_op(p[k], OP_POWER) || k + 1 >= n) return false;
    const token &e = p[k + 1];
    return e.kind == K_CONSTANT && e.level == p[k].level && std::fmod(e.value.constant, 1.0) == 0.5;
}

// Within the term [s, e) of a divisor sum at level L + 1: the position of its
// half-power (the term's own power at L + 2, or in a product term a factor's
// power at L + 3, the rightmost), or -1.
int term_half_power(const token *p, int s, int e, int L) {
    int kind = 0;
    for (int j = s + 1; j < e; j += 2)
        if (p[j].level == L + 2) kind = p[j].value.op;
    if (kind == OP_POWER) {
        for (int j = s + 1; j < e; j += 2)
            if (p[j].level == L + 2 && half_power(p, e, j)) return j;
        return -1;
    }
    if (kind == OP_TIMES || kind == OP_DIVIDE) {
        for (int j = e - 2; j > s; j -= 2)
            if (p[j].level == L + 3 && half_power(p, e, j)) return j;
    }
    return -1;
}

// Rewrites the division at i when its divisor qualifies; 1 when it did.
int div_imaginary_at(token *p, int *np, int i) {
    const int n = *np;
    const int L = p[i].level;
    const int end = divisor_end(p, n, i);
    int last_op = 0, at = -1, f = i + 1, c = end;
    int last_sep = i;  // the latest operator at L + 1 so far
    for (int j = i + 1; j < end; j++) {
        if (p[j].kind == K_OPERATOR) {
            if (p[j].level != L + 1) continue;
            last_op = p[j].value.op;
            if (at < 0)
                last_sep = j;
            else if (c == end)
                c = j;
        } else if (is_i(p[j])) {
            if (at >= 0) return 0;  // i# twice
            at = j;
            f = last_sep + 1;
        }
    }
    if (at < 0 || (last_op != OP_PLUS && last_op != OP_MINUS)) return 0;
    const int lev = p[at].level;
    if (lev == L + 2) {
        if (at > f && !is_op(p[at - 1], OP_TIMES)) return 0;
        if (at + 1 < c && !is_op(p[at + 1], OP_TIMES) && !is_op(p[at + 1], OP_DIVIDE)) return 0;
    } else if (lev != L + 1) {
        return 0;
    }
    const int nd = end - (i + 1), nt = c - f;
    if (n + nd + nt + 8 > n_tokens) error_huge();
    // (D with i# = 0)^2 + (T with i# = 1)^2, then * and the conjugate D'.
    int k = 0;
    copy_raised(scratch, &k, p, i + 1, end, 2, at, 0.0);
    scratch[k++] = make_operator(OP_POWER, L + 2);
    scratch[k++] = make_constant(2.0, L + 2);
    scratch[k++] = make_operator(OP_PLUS, L + 1);
    copy_raised(scratch, &k, p, f, c, 2, at, 1.0);
    scratch[k++] = make_operator(OP_POWER, L + 2);
    scratch[k++] = make_constant(2.0, L + 2);
    scratch[k++] = make_operator(OP_TIMES, L);
    copy_raised(scratch, &k, p, i + 1, at, 0, -1, 0.0);
    scratch[k++] = make_constant(-1.0, lev + 1);
    scratch[k++] = make_operator(OP_TIMES, lev + 1);
    scratch[k++] = make_variable(VC_I, lev + 1);
    copy_raised(scratch, &k, p, at + 1, end, 0, -1, 0.0);
    replace_run(p, np, i + 1, end, scratch, k);
    check_expr(p, *np, "div_imaginary");
    return 1;
}

// Rewrites the division at i when its divisor qualifies.  Returns the
// position of the last operator of what it inserted (so the scan goes on
// after it), or i when it left the division alone.
int rationalize_at(token *p, int *np, int i) {
    const int n = *np;
    const int L = p[i].level;
    const int end = divisor_end(p, n, i);
    int first_sep = -1, n_sep = 0;
    for (int j = i + 2; j < end; j += 2) {
        if (p[j].level != L + 1) continue;
        if (first_sep < 0) first_sep = j;
        n_sep++;
    }
    if (first_sep < 0 || !is_additive(p[first_sep])) return i;
    // The first term, from the left, holding a half-power.
    int ts = -1, te = -1, hp = -1;
    for (int s = i + 1; s < end && hp < 0;) {
        int e = s + 1;
        while (e < end && !(p[e].kind == K_OPERATOR && p[e].level == L + 1)) e++;
        hp = term_half_power(p, s, e, L);
        if (hp >= 0) {
            ts = s;
            te = e;
        }
        s = e + 1;
    }
    if (hp < 0) return i;
    if (n_sep > 1)
        for (int j = i + 2; j < end; j += 2)
            if (j != hp && half_power(p, end, j)) return i;
    // The conjugate: the divisor with that term times -1.
    const int nc = end - i + 1;
    if (n + 2 * nc + 2 > n_tokens) error_huge();
    token *conj = scratch + 1;
    int k = 0;
    copy_raised(conj, &k, p, i + 1, ts, 0, -1, 0.0);
    conj[k++] = make_constant(-1.0, L + 2);
    conj[k++] = make_operator(OP_TIMES, L + 2);
    copy_raised(conj, &k, p, ts, te, 1, -1, 0.0);
    copy_raised(conj, &k, p, te, end, 0, -1, 0.0);
    // * C / C after the divisor.
    scratch[0] = make_operator(OP_TIMES, L);
    scratch[1 + nc] = make_operator(OP_DIVIDE, L);
    memcpy(scratch + 2 + nc, conj, sizeof(token) * (size_t)nc);
    replace_run(p, np, end, end, scratch, 2 * nc + 2);
    check_expr(p, *np, "rationalize");
    return end + 2 * nc;
}

}  // namespace

int div_imaginary(token *p, int *np) {
    for (int i = 1; i < *np; i += 2)
        if (is_op(p[i], OP_DIVIDE) && div_imaginary_at(p, np, i)) return 1;
    return 0;
}

int rationalize(token *p, int *np) {
    int changed = 0;
    for (int i = 1; i < *np; i += 2) {
        if (!is_op(p[i], OP_DIVIDE)) continue;
        int next = rationalize_at(p, np, i);
        if (next != i) changed = 1;
        i = next;
    }
    return changed;
}
