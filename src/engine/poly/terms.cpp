// Read-only measures of polynomials: sums and their terms, variable counts,
// polynomial terms in one variable, leading powers and the choice of the
// variable a division is driven by.
#include <cmath>
#include <cstdlib>

#include "core/parse.h"
#include "core/walk.h"
#include "engine/poly/poly.h"
#include "engine/simplify/compare.h"


// End (exclusive) of the top-level term that begins at start.
static int term_end(const token *p, int n, int start) {
    for (int i = start + 1; i < n; i += 2)
        if (p[i].level == 1 && is_additive(p[i])) return i;
    return n;
}

int level1_plus(const token *p, int n) {
    if (n < 3) return 0;
    const int l = min_level(p, n);
    int count = 0;
    for (int i = 1; i < n; i += 2)
        if (p[i].level == l && is_additive(p[i])) count++;
    return count;
}

int var_count(const token *p, int n) {
    int count = 0;
    for (int i = 0; i < n; i += 2)
        if (p[i].kind == K_VARIABLE) count++;
    return count;
}

int get_term(const token *p, int n, int k, int *start, int *len) {
    int s = 0;
    for (int t = 1; s < n; t++) {
        const int e = term_end(p, n, s);
        if (t == k) {
            *start = s;
            *len = e - s;
            return 1;
        }
        s = e + 1;
    }
    return 0;
}

int basic_size(const token *p, int n) {
    const int l = min_level(p, n);
    int size = n;
    for (int s = 0; s < n;) {
        int e = s + 1;
        while (e < n && !(p[e].level == l && (is_op(p[e], OP_TIMES) || is_op(p[e], OP_DIVIDE))))
            e += 2;
        if (var_count(p + s, e - s) == 0) size -= e - s + 1;
        s = e + 1;
    }
    return size;
}

// The exponent of the power at i is a lone non-negative integer constant.
static bool whole_exponent(const token *p, int n, int i) {
    if (i + 1 >= n || p[i + 1].kind != K_CONSTANT || p[i + 1].level != p[i].level) return false;
    const double e = p[i + 1].value.constant;
    return e >= 0 && std::isfinite(e) && fmod(e, 1.0) == 0.0;
}

int is_integer_expr(const token *p, int n) {
    for (int i = 0; i < n; i++) {
        const token &t = p[i];
        if (t.kind == K_OPERATOR) {
            if (t.value.op == OP_DIVIDE) return 0;
            if (t.value.op == OP_POWER && !whole_exponent(p, n, i)) return 0;
        } else if (t.kind == K_CONSTANT) {
            if (!std::isfinite(t.value.constant) || fmod(t.value.constant, 1.0) != 0.0) return 0;
        } else {
            double d;
            if (var_is_const(t.value.variable, &d) || var_base(t.value.variable) == VC_I) return 0;
        }
    }
    return 1;
}

int poly_in_v_sub(const token *p, int n, long v, int allow_divide) {
    const int l = min_level(p, n);
    bool seen = false;
    for (int i = 0; i < n; i += 2) {
        if (p[i].kind != K_VARIABLE || p[i].value.variable != v) continue;
        if (seen) return 0;
        seen = true;
        if (p[i].level != l && p[i].level != l + 1) return 0;
        for (int k = 1; k < n; k += 2) {
            if (p[k].level != l) continue;
            const int op = p[k].value.op;
            if (op == OP_TIMES) continue;
            if (op == OP_DIVIDE && (allow_divide || k != i - 1)) continue;
            if (op == OP_POWER && k == i + 1) continue;
            return 0;
        }
        if (p[i].level == l + 1 &&
            !(i + 1 < n && p[i + 1].level == p[i].level && is_op(p[i + 1], OP_POWER)))
            return 0;
    }
    return 1;
}

int poly_in_v(const token *p, int n, long v, int allow_divide) {
    if (level1_plus(p, n) == 0) return poly_in_v_sub(p, n, v, allow_divide);
    for (int s = 0; s < n;) {
        const int e = term_end(p, n, s);
        if (!poly_in_v_sub(p + s, e - s, v, allow_divide)) return 0;
        s = e + 1;
    }
    return 1;
}

// ---------------------------------------------------------------- divisor state

// Whether the scan position of a term lies inside a divisor: a / of level d
// opens one (unless one of level <= d is open), any other operator of a level
// <= the open one's closes it.
struct divisor_state {
    bool inside = false;
    int level = 0;
    void step(const token &op) {
        if (op.value.op == OP_DIVIDE) {
            if (!inside || level > op.level) {
                inside = true;
                level = op.level;
            }
        } else if (inside && op.level <= level) {
            inside = false;
        }
    }
    int code() const { return inside ? 1 : 0; }
};

void term_value(double tv[3], const token *p, int n, int start) {
    tv[0] = tv[1] = tv[2] = 0.0;
    const int end = term_end(p, n, start);
    divisor_state ds;
    for (int i = start; i < end; i++) {
        if (p[i].kind == K_OPERATOR) {
            ds.step(p[i]);
            if (p[i].value.op != OP_POWER || p[i + 1].kind != K_CONSTANT ||
                p[i + 1].level != p[i].level)
                continue;
            const double e = p[i + 1].value.constant - 1.0;
            double c = 0, s = 0;
            for (int j = i - 1; j >= start && p[j].level >= p[i].level; j--) {
                if (p[j].kind == K_VARIABLE) {
                    c += 1;
                    s += p[j].value.variable;
                }
            }
            const double sign = ds.inside ? -1.0 : 1.0;
            tv[0] += sign * e * c;
            tv[2] += sign * e * s;
        } else if (p[i].kind == K_VARIABLE) {
            const double sign = ds.inside ? -1.0 : 1.0;
            tv[0] += sign;
            tv[1] += sign * p[i].value.variable;
            tv[2] += sign * p[i].value.variable;
        }
    }
}

// ---------------------------------------------------------------- greatest power

// True when the operand at j lies in the exponent of a power that stands
// after from: every operator between that ^ and j is deeper than the ^.
static bool in_exponent(const token *p, int from, int j) {
    int lowest = 1 << 30;  // lowest operator level strictly between k and j
    for (int k = j - 1; k > from; k -= 2) {
        if (is_op(p[k], OP_POWER) && p[k].level < lowest && p[k].level <= p[j].level)
            return true;
        if (p[k].level < lowest) lowest = p[k].level;
    }
    return false;
}

// The search state of find_greatest_power.
struct gp_search {
    const token *p;
    int n;
    long v;        // the variable looked for, 0 while choosing
    int dcode;     // which divisor states count
    int best_div;  // divisor state of the best term, the incoming dcode at first
    long chosen = 0;
    double power = 0;
    int start = -1;
    int count = 0;
    double best_tv[3] = {0, 0, 0};

    bool acceptable(int state) const { return dcode >= 2 || dcode == state; }

    // A term at term_start offers v to the power e in divisor state state.
    void offer(double e, int term_start, int state) {
        double tv[3];
        term_value(tv, p, n, term_start);
        if (e != power || state != best_div) {
            if (e > power || (e == power && state == 0 && best_div == 1)) {
                count = 1;
                take(e, term_start, state, tv);
            }
            return;
        }
        if (term_start != start) count++;
        for (int k = 0; k < 3; k++) {
            if (tv[k] == best_tv[k]) continue;
            if (tv[k] < best_tv[k]) take(e, term_start, state, tv);
            break;
        }
    }
    void take(double e, int term_start, int state, const double tv[3]) {
        power = e;
        start = term_start;
        best_div = state;
        for (int k = 0; k < 3; k++) best_tv[k] = tv[k];
    }

    // The power at i (a constant exponent) in a term at term_start; true when
    // its base held a candidate.
    bool power_at(int i, int term_start, int state) {
        const int l = p[i].level;
        for (int j = i - 1; j >= term_start; j -= 2) {
            if (j < i - 1 && p[j + 1].level <= l) break;
            if (p[j].kind != K_VARIABLE || in_exponent(p, term_start, j)) continue;
            if (p[j].level < l) break;
            const double e = p[i + 1].value.constant;
            if (v == 0) {
                if (e > power) {
                    chosen = p[j].value.variable;
                    power = e;
                    start = term_start;
                    best_div = state;
                }
                return true;
            }
            if (p[j].value.variable == v) {
                offer(e, term_start, state);
                return true;
            }
        }
        return false;
    }

    // A term [s, e) without a power candidate: its first variable outside
    // any exponent whose divisor state counts has power 1.
    void bare(int s, int e) {
        divisor_state ds;
        for (int j = s; j < e; j++) {
            if (p[j].kind == K_OPERATOR) {
                ds.step(p[j]);
                continue;
            }
            if (p[j].kind != K_VARIABLE || !acceptable(ds.code()) || in_exponent(p, s, j))
                continue;
            if (v == 0) {
                chosen = p[j].value.variable;
                power = 1;
                start = s;
                best_div = ds.code();
                return;
            }
            if (p[j].value.variable == v) {
                offer(1.0, s, ds.code());
                return;
            }
        }
    }
};

int find_greatest_power(const token *p, int n, long *vp, double *power, int *start, int *len,
                        int *dcodep) {
    gp_search g{p, n, *vp, *dcodep, *dcodep};
    *power = 0;
    *start = -1;
    *len = 0;
    if (n < 1) return 0;
    int term_start = 0;
    bool marked = false;
    divisor_state ds;
    for (int i = 1;; i += 2) {
        if (i >= n || (p[i].level == 1 && is_additive(p[i]))) {
            if (!marked && g.power <= 1) g.bare(term_start, i < n ? i : n);
            if (i >= n) break;
            term_start = i + 1;
            marked = false;
            ds = divisor_state{};
            continue;
        }
        ds.step(p[i]);
        if (!is_op(p[i], OP_POWER) || p[i + 1].kind != K_CONSTANT) continue;
        if (g.v == 0 && p[i + 1].level != p[i].level) continue;
        if (!g.acceptable(ds.code())) continue;
        if (g.power_at(i, term_start, ds.code())) marked = true;
    }
    if (*vp == 0) *vp = g.chosen;
    *power = g.power;
    *start = g.start;
    if (g.start >= 0) {
        *len = term_end(p, n, g.start) - g.start;
        if (*dcodep == 2) *dcodep = g.best_div;
    }
    return g.count;
}

// ---------------------------------------------------------------- base variable

// Distinct variables of p in increasing code order with their counts, at
// most FHC_MAX_VARS of the lowest codes.  Returns the number listed.
static int tally_vars(const token *p, int n, var_tally *list) {
    int m = 0;
    for (int i = 0; i < n; i += 2) {
        if (p[i].kind != K_VARIABLE) continue;
        const int v = p[i].value.variable;
        int lo = 0, hi = m;
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            if (list[mid].variable < v) lo = mid + 1;
            else hi = mid;
        }
        if (lo < m && list[lo].variable == v) {
            list[lo].count++;
            continue;
        }
        if (lo >= FHC_MAX_VARS) continue;
        if (m == FHC_MAX_VARS) m--;  // the highest code gives way
        for (int k = m; k > lo; k--) list[k] = list[k - 1];
        list[lo] = var_tally{v, 1};
        m++;
    }
    return m;
}

// Whether p1 can be divided by p2 in v: p2 has v, p1 has it to at least the
// same power, at no fewer leading terms.  Tries divisor state d first, then
// the other one.
static bool divides_in(const token *p1, int n1, const token *p2, int n2, long v) {
    long w = v;
    double p1_power, p2_power;
    int s, l, d = 2;
    int c1 = find_greatest_power(p1, n1, &w, &p1_power, &s, &l, &d);
    int c2 = find_greatest_power(p2, n2, &w, &p2_power, &s, &l, &d);
    if (p2_power > 0 && p1_power >= p2_power && c2 <= c1) return true;
    d = d == 0 ? 1 : 0;
    c1 = find_greatest_power(p1, n1, &w, &p1_power, &s, &l, &d);
    c2 = find_greatest_power(p2, n2, &w, &p2_power, &s, &l, &d);
    return p2_power > 0 && p1_power >= p2_power && c2 <= c1;
}

int find_highest_count(const token *p1, int n1, const token *p2, int n2, long *vp) {
    static var_tally list[FHC_MAX_VARS];
    const int m = tally_vars(p1, n1, list);
    if (m == 0) return 0;
    qsort(list, (size_t)m, sizeof list[0], compare_var_counts);
    for (int pass = 0; pass < 2; pass++) {
        for (int k = 0; k < m; k++) {
            const long v = list[k].variable;
            if (is_ordinary_var(v) != (pass == 0)) continue;
            if (divides_in(p1, n1, p2, n2, v)) {
                *vp = v;
                return list[k].count;
            }
        }
    }
    return 0;
}
