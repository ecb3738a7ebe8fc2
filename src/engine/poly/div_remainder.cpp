// Rewriting a fraction N/D with a sum N as quotient plus remainder,
// Q + R/D, when the division does not bring in more variables than it
// removes.
#include <cstdio>

#include "core/list.h"
#include "core/message.h"
#include "core/walk.h"
#include "engine/expand/group.h"
#include "engine/poly/build.h"
#include "engine/poly/poly.h"
#include "engine/simplify/drivers.h"

using namespace poly_build;

namespace {

enum div_method { BY_POLY, BY_SMART };

// The shape of one fraction at level L: divisor D = [ds, de), and when D is
// a power of a sum (or of a product holding one) its base B = [ds, caret).
struct fraction_shape {
    int level;
    int ds, de;
    int caret = -1;  // index of the ^ of a power divisor, -1 otherwise
};

fraction_shape shape_of(const token *p, int n, int k, int level) {
    fraction_shape f{level, k + 1, n};
    for (int j = k + 1; j < n; j++) {
        if (p[j].level <= level) {
            f.de = j;
            break;
        }
    }
    int caret = -1;
    for (int j = f.ds + 1; j < f.de; j += 2) {
        if (p[j].level == level + 1) {
            if (caret >= 0 || p[j].value.op != OP_POWER) return f;
            caret = j;
        }
    }
    if (caret < 0) return f;
    const token *b = p + f.ds;
    const int nb = caret - f.ds;
    bool sum = has_sum_at(b, nb, level + 2);
    if (!sum) {
        for (int j = 1; j < nb; j += 2)
            if (b[j].level == level + 2 && b[j].value.op == OP_TIMES) sum = has_sum_at(b, nb, level + 3);
    }
    if (sum) f.caret = caret;
    return f;
}

// Tries one division of N = p[ns, ne) by p[ds, dend) (levels based at base).
// On success leaves Q + R/divisor, simplified, in tlhs and returns true.
bool try_division(const token *p, int ns, int ne, int ds, int dend, int base, div_method m,
                  bool exact) {
    long v = 0;
    const int r = m == BY_POLY ? poly_div(p + ns, ne - ns, p + ds, dend - ds, &v)
                               : smart_div(p + ns, ne - ns, p + ds, dend - ds);
    if (r <= 0 || (exact && !is_zero(trhs, n_trhs))) return false;
    const int nd = dend - ds;
    if (n_trhs + n_tlhs + nd + 2 > n_tokens) return false;
    int len = 0;
    append(scratch, &len, tlhs, n_tlhs, 1);
    append_op(scratch, &len, OP_PLUS, 1);
    append(scratch, &len, trhs, n_trhs, 2);
    append_op(scratch, &len, OP_DIVIDE, 2);
    append(scratch, &len, p + ds, nd, 3 - base);
    copy(tlhs, &n_tlhs, scratch, len);
    list_debug(3, p + ns, ne - ns, p + ds, nd);
    simpb_side(tlhs, &n_tlhs, 1, 3);
    list_debug(3, tlhs, n_tlhs, nullptr, 0);
    return true;
}

// Puts tlhs (levels raised by L) in place of N = p[ns, ne) and removes the
// divisor, or for a power divisor lowers its exponent by one.
void put_result(token *p, int *np, int ns, int ne, const fraction_shape &f) {
    const int grow = f.caret >= 0 ? 2 : -(1 + f.de - f.ds);
    if (*np - (ne - ns) + n_tlhs + grow > n_tokens) error_huge();
    auto edit_divisor = [&]() {
        if (f.caret >= 0) {
            for (int j = f.caret + 1; j < f.de; j++) p[j].level++;
            memmove(p + f.de + 2, p + f.de, sizeof(token) * (size_t)(*np - f.de));
            p[f.de] = make_operator(OP_MINUS, f.level + 2);
            p[f.de + 1] = make_constant(1.0, f.level + 2);
            *np += 2;
        } else {
            memmove(p + f.ds - 1, p + f.de, sizeof(token) * (size_t)(*np - f.de));
            *np -= f.de - f.ds + 1;
        }
    };
    auto replace_numerator = [&]() {
        const int delta = n_tlhs - (ne - ns);
        memmove(p + ne + delta, p + ne, sizeof(token) * (size_t)(*np - ne));
        for (int i = 0; i < n_tlhs; i++) {
            p[ns + i] = tlhs[i];
            p[ns + i].level += f.level;
        }
        *np += delta;
    };
    if (ns < f.ds) {
        edit_divisor();
        replace_numerator();
    } else {
        replace_numerator();
        edit_divisor();
    }
}

// Divides the numerator sum p[ns, ne) by the fraction's divisor; true when
// the fraction was rewritten.
bool divide_factor(token *p, int *np, int ns, int ne, const fraction_shape &f, int poly_first) {
    const div_method order[2] = {poly_first ? BY_POLY : BY_SMART, poly_first ? BY_SMART : BY_POLY};
    const int n_vars = var_count(p + ns, ne - ns);
    if (f.caret >= 0 && try_division(p, ns, ne, f.ds, f.caret, f.level + 2, BY_POLY, true) &&
        var_count(tlhs, n_tlhs) <= n_vars) {
        put_result(p, np, ns, ne, f);
        if (debug_level > 0) msg_text("Polynomial division successful.\n");
        return true;
    }
    const fraction_shape whole{f.level, f.ds, f.de};
    const int limit = n_vars + var_count(p + f.ds, f.de - f.ds);
    for (div_method m : order) {
        if (try_division(p, ns, ne, f.ds, f.de, f.level + 1, m, false) &&
            var_count(tlhs, n_tlhs) <= limit) {
            put_result(p, np, ns, ne, whole);
            if (debug_level > 0)
                msg_text(m == BY_POLY ? "Polynomial division successful.\n"
                                    : "Smart division successful.\n");
            return true;
        }
    }
    return false;
}

// The divisions of level L in the run [start, end), then the deeper runs.
bool remainder_run(token *p, int *np, int start, int level, int poly_first) {
    const int end = run_end(p, *np, start, level);
    for (int k = start + 1; k < end; k += 2) {
        if (p[k].level != level || p[k].value.op != OP_DIVIDE) continue;
        const fraction_shape f = shape_of(p, end, k, level);
        // The numerator factors: factors not after a / of this level.
        for (int fs = start; fs < end;) {
            int fe = fs + 1;
            while (fe < end && p[fe].level > level) fe += 2;
            const bool numerator = fs == start || p[fs - 1].value.op != OP_DIVIDE;
            if (numerator && fe - fs > 1 && min_level(p + fs, fe - fs) == level + 1 &&
                has_sum_at(p + fs, fe - fs, level + 1) && divide_factor(p, np, fs, fe, f, poly_first)) {
                list_debug(3, p, *np, nullptr, 0);
                return true;
            }
            fs = fe + 1;
        }
    }
    for (int i = start; i < run_end(p, *np, start, level);) {
        if (p[i].level > level) {
            if (remainder_run(p, np, i, level + 1, poly_first)) return true;
            i = run_end(p, *np, i, level + 1);
        } else {
            i++;
        }
    }
    return false;
}

}  // namespace

int div_remainder(token *p, int *np, int poly_first, int regroup) {
    if (p == tlhs || p == trhs || p == scratch || *np < 3) return 0;
    if (regroup) {
        group_proc(p, np);
        organize(p, np);
    }
    return remainder_run(p, np, 0, 1, poly_first) ? 1 : 0;
}
