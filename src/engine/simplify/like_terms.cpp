// Combination of like terms and like factors: the passes subtract_itself,
// factor_plus, factor_divide, factor_times, factor_power and
// factor_constants.  See like_terms.h for the contracts.
//
// Words used below.  In a sum group at level L the terms are the runs
// between its operators; the factors of a term are the runs between the
// `*` and `/` standing at level d = L + 1 (a term with none is one factor).
// In a product group at level L the factors are the runs between its
// operators, and a factor that is a power has its `^` at level L + 1.  The
// operator before the first item of a group counts as `+` (sums) or `*`
// (products).
#include "core/walk.h"
#include "engine/simplify/like_terms.h"
#include "engine/test_hooks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/budget.h"
#include "engine/simplify/compare.h"
#include "engine/simplify/constant.h"
#include "engine/simplify/power_merge.h"

namespace {


bool is_times_divide(const token &t) {
    return t.kind == K_OPERATOR && (t.value.op == OP_TIMES || t.value.op == OP_DIVIDE);
}

bool is_plus_minus(const token &t) {
    return t.kind == K_OPERATOR && (t.value.op == OP_PLUS || t.value.op == OP_MINUS);
}

bool is_integer(double d) { return std::isfinite(d) && d == std::floor(d); }

// The variables of the range [s, s + n), counted and summed (every sign
// variable as one while sign_flag makes them all equal).  Ranges that
// se_compare finds equal hold the same variables, whatever their order and
// their constant factors, so different signatures settle a comparison
// without making it.
struct var_signature {
    int count = 0;
    uint64_t sum = 0, sum2 = 0;
    bool operator!=(const var_signature &o) const {
        return count != o.count || sum != o.sum || sum2 != o.sum2;
    }
};

// The signature of one variable token.
void add_variable(var_signature &sig, int32_t v) {
    if (sign_flag && var_base(v) == VC_SIGN) v = VC_SIGN;
    uint64_t u = (uint32_t)v;
    sig.count++;
    sig.sum += u;
    sig.sum2 += u * u;
}

// ---------------------------------------------------------------- group index
//
// The walks ask again and again where an item or a group ends.  Scanning for
// it costs the length of the group, so on a deeply nested expression a walk
// that asks at every level costs the square of the depth.  While a pass runs
// it attaches this index: one linear pass over the expression records, for
// every operand position i and every group level L that can begin there
// (above the operator before i, up to the level of i), the first operator
// after i below L.  A change to the expression marks the index stale; the
// next question builds it again.
class group_index {
  public:
    struct binding {  // restores the previous attachment on every way out
        group_index &g;
        const token *p;
        const int *np;
        binding(group_index &gi, const token *q, const int *nq) : g(gi), p(gi.p_), np(gi.np_) {
            g.p_ = q;
            g.np_ = nq;
            g.fresh_ = false;
        }
        ~binding() {
            g.p_ = p;
            g.np_ = np;
            g.fresh_ = false;
        }
    };
    void changed() { fresh_ = false; }
    // True when the index should answer for p after a scan of `scanned`
    // steps: when it is fresh, or when the scan has gone so far that
    // building the index anew costs no more than a few such scans.
    bool worth(const token *p, long scanned) const {
        return p == p_ && p_ && (fresh_ || scanned * 16 >= *np_);
    }
    // The variable signature of the range [s, s + n) from prefix sums, or
    // false when the index is not attached to p.
    bool signature(const token *p, int s, int n, var_signature *sig) {
        if (p != p_ || !p_) return false;
        if (!fresh_) build();
        if (s < 0 || n < 0 || s + n > n_) return false;
        const size_t a = (size_t)(s + 1) / 2, b = (size_t)(s + n + 1) / 2;
        sig->count = (int)(prefix_[b].count - prefix_[a].count);
        sig->sum = prefix_[b].sum - prefix_[a].sum;
        sig->sum2 = prefix_[b].sum2 - prefix_[a].sum2;
        return true;
    }
    // The first operator after the operand at i whose level is below `level`
    // (or the length), or -1 when the index cannot tell.
    int end(const token *p, int i, int level) {
        if (p != p_ || !p_) return -1;
        if (!fresh_) build();
        if (i < 0 || i >= n_ || (i & 1)) return -1;
        const int base = i ? p_[i - 1].level + 1 : 1;
        if (level < base || level > p_[i].level || !registered(i)) return -1;
        return ends_[(size_t)first_[(size_t)i / 2] + (size_t)(level - base)];
    }

  private:
    struct open_group {
        int slot, level;
    };
    bool registered(int i) const { return first_[(size_t)i / 2] >= 0; }
    void build() {
        n_ = *np_;
        first_.assign((size_t)n_ / 2 + 1, -1);
        ends_.clear();
        open_.clear();
        prefix_.assign((size_t)n_ / 2 + 2, var_signature{});
        for (int i = 0; i < n_; i += 2) {
            var_signature &next = prefix_[(size_t)i / 2 + 1];
            next = prefix_[(size_t)i / 2];
            if (p_[i].kind == K_VARIABLE) add_variable(next, p_[i].value.variable);
        }
        for (int i = 0; i < n_; i++) {
            const int lv = p_[i].level;
            if (i & 1) {
                while (!open_.empty() && open_.back().level > lv) {
                    ends_[(size_t)open_.back().slot] = i;
                    open_.pop_back();
                }
                continue;
            }
            const int base = i ? p_[i - 1].level + 1 : 1;
            if (lv < base || lv - base > n_) continue;  // none, or levels too far apart
            first_[(size_t)i / 2] = (int)ends_.size();
            for (int L = base; L <= lv; L++) {
                open_.push_back({(int)ends_.size(), L});
                ends_.push_back(n_);
            }
        }
        fresh_ = true;
    }
    const token *p_ = nullptr;
    const int *np_ = nullptr;
    bool fresh_ = false;
    int n_ = 0;
    std::vector<int> first_;  // per operand position i/2: its first slot, or -1
    std::vector<int> ends_;   // per slot: the group's end
    std::vector<open_group> open_;
    std::vector<var_signature> prefix_;  // per operand position i/2: signature of those before it
};

group_index gindex;

// One past the last token of the item (term or factor) that starts at i in
// a group at the given level, scanning: the index of the next operator at
// that level or below, or n.
int item_end_scan(const token *p, int n, int i, int level) {
    int j = i + 1;
    while (j < n && p[j].level > level) j += 2;
    return j;
}

int group_end_scan(const token *p, int n, int start, int level) {
    int j = start + 1;
    while (j < n && p[j].level >= level) j += 2;
    return j;
}

int group_op_scan(const token *p, int start, int end, int level) {
    for (int j = start + 1; j < end; j += 2)
        if (p[j].level == level) return p[j].value.op;
    return 0;
}

// How far the end of an item or group is looked for token by token before
// the index is asked (and how often after that): a short scan costs less
// than building the index again after a change, and most items are short.
// A stale index is built again only once the scan has gone far.
constexpr int short_scan = 32;

bool ask_index(const token *p, int k) {
    return k % short_scan == 0 && gindex.worth(p, k);
}

// As item_end_scan, from the index when it is attached and the item is long.
int item_end(const token *p, int n, int i, int level) {
    int j = i + 1;
    for (int k = 1; j < n && p[j].level > level; j += 2, k++)
        if (ask_index(p, k)) {
            const int e = gindex.end(p, i, level + 1);
            if (e >= 0) return e < n ? e : n;
            return item_end_scan(p, n, j - 1, level);
        }
    return j;
}

// True when an item ending at e (from item_end) is followed by another item
// of the same group.
bool has_next_item(const token *p, int n, int e, int level) { return e < n && p[e].level == level; }

// One past the last token of the group that starts at start at the given
// level: the index of the first operator below that level, or n.
int group_end(const token *p, int n, int start, int level) {
    int j = start + 1;
    for (int k = 1; j < n && p[j].level >= level; j += 2, k++)
        if (ask_index(p, k)) {
            const int e = gindex.end(p, start, level);
            if (e >= 0) return e < n ? e : n;
            return group_end_scan(p, n, j - 1, level);
        }
    return j;
}

// Code of the first operator standing exactly at the given level in
// [start, end); 0 when there is none.  The first item's end is that operator
// when the range holds a group at that level.
int group_op(const token *p, int start, int end, int level) {
    const int e = item_end(p, end, start, level);
    if (e < end && p[e].level == level) return p[e].value.op;
    return group_op_scan(p, e - 1, end, level);
}

// One past the last token of the factor that starts at f inside the term
// ending at te, whose factor operators stand at level d.
int factor_end(const token *p, int te, int f, int d) {
    int j = item_end(p, te, f, d);
    while (j < te && !is_times_divide(p[j])) j = item_end(p, te, j + 1, d);
    return j;
}

// Index of the `^` at the top of the range [s, e) (the first operator at
// the smallest operator level of the range), or -1 when its top is not a
// power or the range is a single token.
int top_power(const token *p, int s, int e) {
    if (e - s < 3) return -1;
    int top = p[s + 1].level;
    for (int j = s + 3; j < e; j += 2)
        if (p[j].level < top) top = p[j].level;
    for (int j = s + 1; j < e; j += 2)
        if (p[j].level == top) return is_op(p[j], OP_POWER) ? j : -1;
    return -1;
}

bool single_constant(const token *p, int s, int e) { return e - s == 1 && p[s].kind == K_CONSTANT; }

bool unit_constant(const token *p, int s, int e) {
    return single_constant(p, s, e) && std::fabs(p[s].value.constant) == 1.0;
}

// Appends tokens to scratch.  Stops with error_huge before scratch would
// hold more than n_tokens tokens; a replacement that long could never fit
// into the expression anyway.
struct builder {
    int k = 0;
    void put(const token &t, int shift) {
        if (k >= n_tokens) error_huge();
        scratch[k] = t;
        scratch[k].level += shift;
        k++;
    }
    void copy(const token *p, int s, int e, int shift) {
        for (int i = s; i < e; i++) put(p[i], shift);
    }
    void constant(double d, int level) { put(make_constant(d, level), 0); }
    void op(int o, int level) { put(make_operator(o, level), 0); }
};

// Replaces the tokens [a, b) of the expression by the k tokens of scratch.
// The caller has checked that the new length fits.
void splice(token *p, int *np, int a, int b, int k) {
    int n = *np;
    memmove(p + a + k, p + b, sizeof(token) * (size_t)(n - b));
    memcpy(p + a, scratch, sizeof(token) * (size_t)k);
    *np = n - (b - a) + k;
}

// The first range of the last replace_two: where it began, where it ended
// before and where it ends now, so that a walk knows the end of an item it
// has just rewritten without looking for it.
struct replaced_range {
    int at = -1, old_end = -1, new_end = -1;
} last_replaced;

// Replaces [i1, e1) by the k tokens of scratch and the later range
// [a2, b2) (a2 >= e1) by the n_ins tokens at ins, in one pass: the stretch
// between the two ranges and the tail after the second move once each, in
// the order that keeps either from overwriting the other.  Checks room
// first (error_huge, nothing changed).
void replace_two(token *p, int *np, int i1, int e1, int k, int a2, int b2, const token *ins,
                 int n_ins) {
    const int n = *np;
    const int n_new = n - (e1 - i1) + k - (b2 - a2) + n_ins;
    if (n_new > n_tokens) error_huge();
    last_replaced = {i1, e1, i1 + k};
    const int m = a2 - e1, t = n - b2;
    token *mid_dst = p + i1 + k, *tail_dst = p + i1 + k + m + n_ins;
    if (k >= e1 - i1) {  // the stretch moves right: the tail goes first
        memmove(tail_dst, p + b2, sizeof(token) * (size_t)t);
        memmove(mid_dst, p + e1, sizeof(token) * (size_t)m);
    } else {  // the stretch moves left, out of the tail's way
        memmove(mid_dst, p + e1, sizeof(token) * (size_t)m);
        memmove(tail_dst, p + b2, sizeof(token) * (size_t)t);
    }
    if (n_ins > 0) memcpy(mid_dst + m, ins, sizeof(token) * (size_t)n_ins);
    memcpy(p + i1, scratch, sizeof(token) * (size_t)k);
    *np = n_new;
}

// Removes the term or factor [i2, i2 + n2) with the operator before it and
// replaces [i1, i1 + n1) (which lies before it) by the k tokens of scratch.
// Checks room first.
void replace_pair(token *p, int *np, int i1, int n1, int i2, int n2, int k) {
    replace_two(p, np, i1, i1 + n1, k, i2 - 1, i2 + n2, nullptr, 0);
}

// Copies the power factor [f, fe) with its `^` at pw into the builder, with
// its exponent e rewritten as (e - w): the exponent one level deeper and the
// subtraction one level below the `^`.  Every token is moved shift levels
// deeper.
void copy_power_minus(builder &b, const token *p, int f, int fe, int pw, double w, int shift) {
    int pl = p[pw].level;
    b.copy(p, f, pw + 1, shift);
    b.copy(p, pw + 1, fe, shift + 1);
    b.op(OP_MINUS, pl + 1 + shift);
    b.constant(w, pl + 1 + shift);
}

// Exponent of the power factor [f, fe) with its `^` at pw: the weight used
// to choose which of two symbolic exponents is taken out, the absolute value
// of a leading numeric coefficient, else 1.
double exponent_weight(const token *p, int pw, int fe) {
    int s = pw + 1;
    if (fe - s < 3 || p[s].kind != K_CONSTANT) return 1.0;
    int top = p[s + 1].level;
    for (int j = s + 3; j < fe; j += 2)
        if (p[j].level < top) top = p[j].level;
    if (p[s].level == top && p[s + 1].level == top && is_times_divide(p[s + 1]))
        return std::fabs(p[s].value.constant);
    return 1.0;
}

// The variable filter of factor_plus and factor_divide for a candidate
// factor [s, e): with dv neither 0 nor 1 it must hold a `^` whose right
// operand is the constant dv and whose base contains v; otherwise it must
// contain v.
bool var_filter(const token *p, int s, int e, long v, double dv) {
    if (dv != 0.0 && dv != 1.0) {
        for (int j = s + 1; j + 1 < e; j += 2) {
            if (!is_op(p[j], OP_POWER)) continue;
            int pl = p[j].level;
            if (p[j + 1].kind != K_CONSTANT || p[j + 1].level != pl || p[j + 1].value.constant != dv)
                continue;
            int k = j - 1;
            while (k >= s && p[k].level >= pl) k--;
            if (found_var(p + k + 1, j - (k + 1), v)) return true;
        }
        return false;
    }
    return found_var(p + s, e - s, v) != 0;
}

// Description of a term taking part in a pair: the term [t, te), its
// operator, and the factor [f, fe) chosen in it.
struct term_part {
    int t, te, op, f, fe;
    bool whole() const { return f == t && fe == te; }
};

// Both factors are powers of one base with symbolic exponents (a^A and
// a^B).  Builds a^A*(cofactor a op_b cofactor b*a^(B-A)) in scratch for the
// term whose exponent is shorter (or, at equal length, of smaller weight),
// then makes the replacement.  Declines (returns 0) when the two bases are
// equal only up to sign: (-a)^B = (-1)^A*a^A*(-a)^(B-A) does not hold for a
// symbolic A in general.
int factor_power_terms(token *p, int *np, const term_part &t1, const term_part &t2, int pw1,
                       int pw2, int R, int d, int opposite) {
    if (opposite) return 0;
    int len1 = t1.fe - pw1, len2 = t2.fe - pw2;
    bool take2 = len2 < len1 ||
                 (len2 == len1 && exponent_weight(p, pw2, t2.fe) < exponent_weight(p, pw1, t1.fe));
    const term_part &a = take2 ? t2 : t1;
    const term_part &b = take2 ? t1 : t2;
    int pwa = take2 ? pw2 : pw1;
    int pwb = take2 ? pw1 : pw2;

    builder bd;
    if (R == OP_DIVIDE) {
        bd.constant(1.0, d);
        bd.op(OP_DIVIDE, d);
    }
    bd.copy(p, a.f, a.fe, a.whole() ? 1 : 0);
    bd.op(OP_TIMES, d);
    // cofactor a
    bd.copy(p, a.t, a.f, 2);
    bd.constant(a.op == OP_MINUS ? -1.0 : 1.0, d + 2);
    bd.copy(p, a.fe, a.te, 2);
    bd.op(b.op, d + 1);
    // cofactor b: b's factor with its exponent B rewritten as (B - A)
    bd.copy(p, b.t, b.f, 2);
    int plb = p[pwb].level, pla = p[pwa].level;
    bd.copy(p, b.f, pwb + 1, 2);
    bd.copy(p, pwb + 1, b.fe, 3);
    bd.op(OP_MINUS, plb + 3);
    bd.copy(p, pwa + 1, a.fe, plb + 1 - pla + 2);
    bd.copy(p, b.fe, b.te, 2);

    int op1 = t1.op;
    replace_pair(p, np, t1.t, t1.te - t1.t, t2.t, t2.te - t2.t, bd.k);
    if (op1 == OP_MINUS) p[t1.t - 1].value.op = OP_PLUS;
    return 1;
}

var_signature variables_of(const token *p, int s, int n) {
    var_signature sig;
    if (n > 2 * short_scan && gindex.worth(p, n / 2) && gindex.signature(p, s, n, &sig)) return sig;
    for (int i = s; i < s + n; i += 2)
        if (p[i].kind == K_VARIABLE) add_variable(sig, p[i].value.variable);
    return sig;
}

// The leading numeric coefficient of the term [t, te) whose factor
// operators stand at level d: its index, or -1 when the term does not begin
// with a constant followed by `*` or `/` at level d.
int leading_coefficient(const token *p, int t, int te, int d) {
    if (te - t > 1 && p[t].kind == K_CONSTANT && p[t + 1].level == d && is_times_divide(p[t + 1]))
        return t;
    return -1;
}

// The constant that leads the item [t, te) of a sum at level: the item
// itself when it is a lone constant, its leading coefficient when it has
// one, else 1.
double item_lead(const token *p, int t, int te, int level) {
    if (single_constant(p, t, te) || leading_coefficient(p, t, te, level + 1) >= 0) return p[t].value.constant;
    return 1.0;
}

}  // namespace

// Tries one pair of terms T1 = [i1, i1 + n1), T2 = [i2, i2 + n2) of the sum
// that begins at loc, whose factor operators stand at level d.
// In place: T1 is replaced by the factored form and T2 removed; error_huge
// when it would not fit.  Returns 1 when the pair was combined.
int factor_term_pair(token *p, int *np, int loc, int i1, int n1, int i2, int n2, int d, int kind,
                     long v, double dv) {
    term_part t1{i1, i1 + n1, i1 == loc ? OP_PLUS : p[i1 - 1].value.op, 0, 0};
    term_part t2{i2, i2 + n2, p[i2 - 1].value.op, 0, 0};
    int c1 = kind == 1 ? leading_coefficient(p, t1.t, t1.te, d) : -1;
    int c2 = kind == 1 ? leading_coefficient(p, t2.t, t2.te, d) : -1;

    for (t1.f = t1.t; t1.f < t1.te; t1.f = t1.fe + 1) {
        int R;
        if (kind == 1) {
            t1.f = c1 >= 0 ? c1 + 2 : t1.t;
            t1.fe = t1.te;
            R = c1 >= 0 ? p[c1 + 1].value.op : OP_TIMES;
        } else {
            t1.fe = factor_end(p, t1.te, t1.f, d);
            R = t1.f == t1.t ? OP_TIMES : p[t1.f - 1].value.op;
        }
        bool skip = unit_constant(p, t1.f, t1.fe) || (kind == 2 && R != OP_DIVIDE) ||
                    (kind != 1 && v != 0 && v != VC_ALL && !var_filter(p, t1.f, t1.fe, v, dv));
        if (skip) {
            if (kind == 1) return 0;
            continue;
        }
        for (t2.f = t2.t; t2.f < t2.te; t2.f = t2.fe + 1) {
            int R2;
            if (kind == 1) {
                t2.f = c2 >= 0 ? c2 + 2 : t2.t;
                t2.fe = t2.te;
                R2 = R;
            } else {
                t2.fe = factor_end(p, t2.te, t2.f, d);
                R2 = t2.f == t2.t ? OP_TIMES : p[t2.f - 1].value.op;
            }
            if (R2 != R || unit_constant(p, t2.f, t2.fe)) {
                if (kind == 1) return 0;
                continue;
            }

            int opposite = 0;
            bool powers = false;
            double w = 1.0;
            int pw1 = -1, pw2 = -1;
            bool equal;
            if (kind == 1) {
                // Like terms hold the same variables: most pairs end here.
                if (variables_of(p, t1.t, n1) != variables_of(p, t2.t, n2)) return 0;
                double s1 = 0, s2 = 0;
                if (c1 >= 0) {
                    s1 = p[c1].value.constant;
                    p[c1].value.constant = 1.0;
                }
                if (c2 >= 0) {
                    s2 = p[c2].value.constant;
                    p[c2].value.constant = 1.0;
                }
                equal = se_compare(p + t1.t, n1, p + t2.t, n2, &opposite) != 0;
                if (c1 >= 0) p[c1].value.constant = s1;
                if (c2 >= 0) p[c2].value.constant = s2;
                if (!equal) return 0;
            } else {
                equal = se_compare(p + t1.f, t1.fe - t1.f, p + t2.f, t2.fe - t2.f, &opposite) != 0;
            }
            if (!equal) {
                if (v != 0 || kind == 2) continue;
                // Powers of one base: x^2+x^3 takes out x^2.
                pw1 = top_power(p, t1.f, t1.fe);
                pw2 = top_power(p, t2.f, t2.fe);
                if (pw1 < 0 && pw2 < 0) continue;
                bool sym1 = pw1 >= 0 && !single_constant(p, pw1 + 1, t1.fe);
                bool sym2 = pw2 >= 0 && !single_constant(p, pw2 + 1, t2.fe);
                double e1 = pw1 < 0 ? 1.0 : sym1 ? 0.0 : p[pw1 + 1].value.constant;
                double e2 = pw2 < 0 ? 1.0 : sym2 ? 0.0 : p[pw2 + 1].value.constant;
                if ((!sym1 && !(e1 > 0)) || (!sym2 && !(e2 > 0))) continue;
                int b1e = pw1 >= 0 ? pw1 : t1.fe;
                int b2e = pw2 >= 0 ? pw2 : t2.fe;
                if (single_constant(p, t1.f, b1e)) continue;
                if (dv == 1.0 && (sym1 || sym2)) continue;
                if (!se_compare(p + t1.f, b1e - t1.f, p + t2.f, b2e - t2.f, &opposite)) continue;
                if (sym1 && sym2) {
                    if (factor_power_terms(p, np, t1, t2, pw1, pw2, R, d, opposite)) return 1;
                    continue;
                }
                w = sym1 ? e2 : sym2 ? e1 : std::fmin(e1, e2);
                bool keep = !sym1 && !sym2 && !opposite && !is_integer(w) &&
                            is_integer(std::fmax(e1, e2) - w);
                if (!keep) {
                    if (!(w >= 1.0)) continue;
                    w = std::floor(w);
                }
                powers = true;
            }

            // The factored form, at level d.
            builder bd;
            if (R == OP_DIVIDE) {
                bd.constant(1.0, d);
                bd.op(OP_DIVIDE, d);
            }
            // the common factor: F1, or F1's base when powers were matched
            int ce = powers && pw1 >= 0 ? pw1 : t1.fe;
            if (w != 1.0) {
                bd.copy(p, t1.f, ce, 2);
                bd.op(OP_POWER, d + 1);
                bd.constant(w, d + 1);
                if (std::fmod(w, 2.0) == 0.0) opposite = 0;
            } else {
                bd.copy(p, t1.f, ce, ce == t1.fe && t1.whole() ? 1 : 0);
            }
            bd.op(OP_TIMES, d);
            // cofactor 1
            bd.copy(p, t1.t, t1.f, 2);
            if (powers && pw1 >= 0) {
                copy_power_minus(bd, p, t1.f, t1.fe, pw1, w, t1.whole() ? 3 : 2);
                bd.op(OP_TIMES, d + 2);
            }
            bd.constant(t1.op == OP_MINUS ? -1.0 : 1.0, d + 2);
            bd.copy(p, t1.fe, t1.te, 2);
            bd.op(((t2.op == OP_MINUS) != (opposite != 0)) ? OP_MINUS : OP_PLUS, d + 1);
            // cofactor 2
            bd.copy(p, t2.t, t2.f, 2);
            if (powers && pw2 >= 0)
                copy_power_minus(bd, p, t2.f, t2.fe, pw2, w, 2);
            else
                bd.constant(1.0, d + 2);
            bd.copy(p, t2.fe, t2.te, 2);

            replace_pair(p, np, t1.t, n1, t2.t, n2, bd.k);
            if (t1.op == OP_MINUS) p[t1.t - 1].value.op = OP_PLUS;
            return 1;
        }
        if (kind == 1) return 0;
    }
    return 0;
}

// Offers every pair of items of the group at start/level, an earlier item i1
// with each later one, to try_pair(i1, n1, i2, n2); after a merge the grown
// item i1 is paired again from the item after it.  skip(i1, e1) passes over
// i1 as a first partner.  Returns 1 when any pair merged; *end is then
// where the group ends.
template <class Skip, class Pair>
static int for_each_item_pair(token *p, int *np, int start, int level, Skip skip, Pair try_pair,
                              int *end) {
    int modified = 0;
    for (int i1 = start;;) {
        int e1 = item_end(p, *np, i1, level);
        if (!has_next_item(p, *np, e1, level)) {
            *end = e1;
            break;
        }
        for (int i2 = e1 + 1; !skip(i1, e1);) {
            budget_check();  // pairs of a long sum: quadratic in its length
            int e2 = item_end(p, *np, i2, level);
            last_replaced.at = -1;
            if (try_pair(i1, e1 - i1, i2, e2 - i2)) {
                gindex.changed();
                modified = 1;
                // The merge rewrote item i1 whole: its new end is known.
                if (last_replaced.at == i1 && last_replaced.old_end == e1)
                    e1 = last_replaced.new_end;
                else
                    e1 = item_end(p, *np, i1, level);
                if (!has_next_item(p, *np, e1, level)) break;
                i2 = e1 + 1;
                continue;
            }
            if (!has_next_item(p, *np, e2, level)) break;
            i2 = e2 + 1;
        }
        if (!has_next_item(p, *np, e1, level)) {
            *end = e1;
            break;
        }
        i1 = e1 + 1;
    }
    return modified;
}

// for_each_item_pair with every end found by a scan.
template <class Skip, class Pair>
static int for_each_item_pair_scan(token *p, int *np, int start, int level, Skip skip, Pair try_pair) {
    int modified = 0;
    for (int i1 = start;;) {
        int e1 = item_end_scan(p, *np, i1, level);
        if (!has_next_item(p, *np, e1, level)) break;
        for (int i2 = e1 + 1; !skip(i1, e1);) {
            int e2 = item_end_scan(p, *np, i2, level);
            if (try_pair(i1, e1 - i1, i2, e2 - i2)) {
                modified = 1;
                e1 = item_end_scan(p, *np, i1, level);
                if (!has_next_item(p, *np, e1, level)) break;
                i2 = e1 + 1;
                continue;
            }
            if (!has_next_item(p, *np, e2, level)) break;
            i2 = e2 + 1;
        }
        if (!has_next_item(p, *np, e1, level)) break;
        i1 = e1 + 1;
    }
    return modified;
}

namespace {

// ---------------------------------------------------------------- like-term keys
//
// A key that ranges se_compare finds equal (or opposite) always share: the
// structure with every sum and product read as a multiset (term signs,
// constant values and unit factors left out), variables by name, and the
// first operand of ^, ! and % in its place.  Two terms whose keys differ can
// never merge as like terms, so the walk offers only pairs of equal keys.
// Constants are not part of the key (they compare with a tolerance), and a
// constant near 1 or -1 but not equal to it, which se_compare may or may not
// take as a unit factor, makes the range unkeyable: it is offered to every
// partner.

uint64_t key_mix(uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return h;
}

constexpr uint64_t KEY_CONST = 0x51ed27a3c1b4d9e7ull, KEY_SUM = 0x2545f4914f6cdd1dull,
                   KEY_PROD = 0x9e3779b97f4a7c15ull, KEY_DIV = 0x632be59bd9b4e019ull,
                   KEY_FIRST = 0x85ebca6b27d4eb2full;

// 1 for a constant token equal to 1 or -1, 0 for another constant, -1 for a
// constant close to one of them without being equal.
int key_unit(const token &t) {
    double a = std::fabs(t.value.constant);
    if (a == 1.0) return 1;
    return std::fabs(a - 1.0) <= 1e-10 ? -1 : 0;
}

// The key of a constant: none (KEY_CONST), or within an exponent, where
// constants match only within the tolerance, the nearest whole number of its
// magnitude.  False when the value is close to a half (either neighbour
// could be the nearest) or not finite.
bool constant_key(double c, bool exponent, uint64_t *key) {
    const double a = std::fabs(c);
    if (!exponent) {
        *key = KEY_CONST;
        return true;
    }
    if (!std::isfinite(c)) return false;
    if (a > 1e6) {  // near the bound the two sides may read differently
        *key = KEY_CONST;
        return a > 1e6 * (1 + 1e-9);
    }
    if (a > 1e6 * (1 - 1e-9)) return false;
    const double r = std::round(a);
    if (!(std::fabs(std::fabs(a - r) - 0.5) > 1e-9)) return false;
    *key = key_mix((uint64_t)r + KEY_FIRST);
    return true;
}

// The key of the range [p, p + n) read as a group at `level` (exponent:
// the range stands in an exponent); false when the range is unkeyable.
// Recursive in the depth of the range.
bool range_key(const token *p, int n, int level, bool exponent, uint64_t *key) {
    if (n == 1) {
        if (p[0].kind == K_CONSTANT) return constant_key(p[0].value.constant, exponent, key);
        int32_t v = p[0].value.variable;
        if (sign_flag && var_base(v) == VC_SIGN) v = VC_SIGN;
        *key = key_mix((uint64_t)(uint32_t)v + 0x1000);
        return true;
    }
    int op = 0;
    for (int i = 1; i < n; i += 2)
        if (p[i].level == level) {
            op = p[i].value.op;
            break;
        }
    uint64_t acc = 0, first = 0;
    int kept = 0;
    uint64_t single = 0;
    bool single_divided = false;
    for (int i = 0, k = 0; i < n; k++) {
        int e = i + 1;
        while (e < n && p[e].level > level) e += 2;
        const int prev = i > 0 ? p[i - 1].value.op : 0;
        uint64_t sub;
        if (e - i == 1 && p[i].kind == K_CONSTANT && (op == OP_TIMES || op == OP_DIVIDE)) {
            int u = key_unit(p[i]);
            if (u < 0) return false;
            if (u > 0) {  // a unit factor may be left unmatched
                i = e + 1;
                continue;
            }
        }
        const bool in_exponent = exponent || (op == OP_POWER && k > 0);
        if (!range_key(p + i, e - i, min_level(p + i, e - i), in_exponent, &sub)) return false;
        if (op == OP_PLUS || op == OP_MINUS) {
            acc += key_mix(sub);
        } else if (op == OP_TIMES || op == OP_DIVIDE) {
            const bool divided = prev == OP_DIVIDE;
            acc += key_mix(sub + (divided ? KEY_DIV : 0));
            single = sub;
            single_divided = divided;
            kept++;
        } else if (k == 0) {
            first = key_mix(sub + KEY_FIRST);
        } else {
            acc += key_mix(sub);
        }
        i = e + 1;
    }
    if (op == OP_PLUS || op == OP_MINUS) {
        *key = key_mix(acc + KEY_SUM);
    } else if (op == OP_TIMES || op == OP_DIVIDE) {
        // A product of one factor besides units compares as that factor,
        // one of units alone as a unit.
        if (kept == 0) return constant_key(1.0, exponent, key);
        if (kept == 1 && !single_divided)
            *key = single;
        else
            *key = key_mix(acc + KEY_PROD);
    } else {
        *key = key_mix(acc + first + (uint64_t)op * 0x9e37ull);
    }
    return true;
}

// The key of a term [t, te) whose factor operators stand at level d, with
// its leading numeric coefficient read as 1 (as the like-term comparison
// reads it).
bool term_key(token *p, int t, int te, int d, uint64_t *key) {
    const int c = leading_coefficient(p, t, te, d);
    double saved = 0;
    if (c >= 0) {
        saved = p[c].value.constant;
        p[c].value.constant = 1.0;
    }
    const bool ok = range_key(p + t, te - t, min_level(p + t, te - t), false, key);
    if (c >= 0) p[c].value.constant = saved;
    return ok;
}

// Work areas of for_each_detached_pair, dead between calls: the tokens of
// the items of the group being walked, and the buffer a pair is merged in.
std::vector<token> detached_tokens, pair_buffer;

// One item of a group held apart from the expression by
// for_each_detached_pair: its tokens [s, e) in detached_tokens, the operator
// token before it (unused for the first), what the walk's filters know of
// it, and whether a merge has removed it.
template <class Tag>
struct detached_item {
    int s, e;
    token op;
    Tag tag;
    bool removed;
};

// for_each_item_pair over the items of the group, held apart from the
// expression while pairs merge: the same pairs in the same order, except
// that an item x is a first partner only while first_ok(q, x) and a later
// y is offered with it only when pair_ok(q, x, y) (q: the items' tokens).
// tag_of(q, s, e) tags an item (again after a merge grows it).  In a group
// of at least `bucketed` items (0: never), bucket_of(q, x, &key) tells an
// item's bucket or that it has none, and pair_ok is false for two items of
// different buckets: a first partner with a bucket looks only at the later
// items of its bucket, one without at every later item (and while any item
// has none, every first partner does).
// try_pair(b, &nb, 0, i1, n1, i2, n2) merges the pair standing alone in
// b: the first item (after a placeholder operand and its operator when it
// is not the group's first) and the second after its operator.  A merge
// moves only the two items; the group is written back once, when the walk
// ends or stops with an abort (as the pairwise walk would have left it).
// error_huge when a merge would not fit the expression.  Returns 1 when any
// pair merged; *end is then where the group ends.
template <class Tag, class TagOf, class BucketOf, class FirstOk, class PairOk, class Pair>
static int for_each_detached_pair(token *p, int *np, int start, int level, size_t bucketed, TagOf tag_of,
                                  BucketOf bucket_of, FirstOk first_ok, PairOk pair_ok, Pair try_pair,
                                  int *end) {
    using entry = detached_item<Tag>;
    std::vector<entry> items;
    int group_end_at;
    for (int i = start;;) {
        const int e = item_end(p, *np, i, level);
        items.push_back({i - start, e - start, i > start ? p[i - 1] : p[i], Tag{}, false});
        if (!has_next_item(p, *np, e, level)) {
            group_end_at = e;
            break;
        }
        i = e + 1;
    }
    *end = group_end_at;
    if (items.size() < 2) return 0;
    std::vector<token> &q = detached_tokens;
    q.assign(p + start, p + group_end_at);
    for (entry &x : items) x.tag = tag_of(q.data(), x.s, x.e);
    // The items by bucket, in order within each.
    std::vector<std::pair<uint64_t, int>> by_bucket;
    bool use_buckets = bucketed > 0 && items.size() >= bucketed;
    for (size_t k = 0; k < items.size() && use_buckets; k++) {
        uint64_t key = 0;
        use_buckets = bucket_of(q.data(), items[k], &key);
        by_bucket.push_back({key, (int)k});
    }
    if (use_buckets) std::sort(by_bucket.begin(), by_bucket.end());
    if (pair_buffer.size() < (size_t)n_tokens + 4) pair_buffer.resize((size_t)n_tokens + 4);
    long length = *np;  // the expression's length with the merges made so far
    int modified = 0;
    // Writes the group back in place of [start, group_end_at).
    auto write_back = [&] {
        int k = 0;
        for (size_t a = 0; a < items.size(); a++) {
            const entry &x = items[a];
            if (x.removed) continue;
            if (a > 0) scratch[k++] = x.op;
            memcpy(scratch + k, q.data() + x.s, sizeof(token) * (size_t)(x.e - x.s));
            k += x.e - x.s;
        }
        splice(p, np, start, group_end_at, k);
        *end = start + k;
        gindex.changed();
    };
    try {
        for (size_t a = 0; a + 1 < items.size(); a++) {
            if (items[a].removed) continue;
        again:
            if (!first_ok(q.data(), items[a])) continue;
            // The candidates: every later item, or the later ones of a's bucket.
            size_t from = a + 1, to = items.size();
            uint64_t key = 0;
            const bool in_bucket = use_buckets && bucket_of(q.data(), items[a], &key);
            if (in_bucket) {
                auto lo = std::lower_bound(by_bucket.begin(), by_bucket.end(), std::make_pair(key, (int)a + 1));
                auto hi = std::upper_bound(lo, by_bucket.end(), std::make_pair(key, INT32_MAX));
                from = (size_t)(lo - by_bucket.begin());
                to = (size_t)(hi - by_bucket.begin());
            }
            for (size_t c = from; c < to; c++) {
                const size_t b = in_bucket ? (size_t)by_bucket[c].second : c;
                entry &x = items[a], &y = items[b];
                if (y.removed) continue;
                budget_check();  // pairs of a long sum: quadratic in its length
                if (!pair_ok(q.data(), x, y)) continue;
                token *m = pair_buffer.data();
                int i1 = 0, nm = 0;
                if (a > 0) {
                    m[nm++] = make_constant(0.0, level);
                    m[nm++] = x.op;
                    i1 = nm;
                }
                const int n1 = x.e - x.s, n2 = y.e - y.s;
                memcpy(m + nm, q.data() + x.s, sizeof(token) * (size_t)n1);
                nm += n1;
                m[nm++] = y.op;
                const int i2 = nm;
                memcpy(m + nm, q.data() + y.s, sizeof(token) * (size_t)n2);
                nm += n2;
                if (!try_pair(m, &nm, 0, i1, n1, i2, n2)) continue;
                // The merge rewrote x whole and removed y with its operator.
                const int k = nm - i1;
                if (length - n1 + k - (n2 + 1) > n_tokens) error_huge();
                length += k - n1 - (n2 + 1);
                if (a > 0) x.op = m[1];
                x.s = (int)q.size();
                q.insert(q.end(), m + i1, m + nm);
                x.e = (int)q.size();
                y.removed = true;
                modified = 1;
                x.tag = tag_of(q.data(), x.s, x.e);
                goto again;
            }
        }
    } catch (...) {
        if (modified) write_back();
        throw;
    }
    if (modified) write_back();
    return modified;
}

// for_each_item_pair for factor_divide (kind 2): the same pairs in the
// same order, except those where either term has no factor after a `/` at
// the factor level d (every factor of such a term is passed over as a first
// partner and fails the operator match as a second).  Returns 1 when any
// pair merged; *end is then where the group ends.
template <class Skip, class Pair>
static int for_each_divided_pair(token *p, int *np, int start, int level, Skip skip, Pair try_pair,
                                 int *end) {
    const int d = level + 1;
    // Whether a term divides, and whether it is passed over as a first partner.
    struct divided_tag {
        bool divided, skipped;
    };
    auto tag_of = [&](const token *q, int s, int e) {
        bool divided = false;
        for (int k = s + 1; k < e && !divided; k += 2) divided = q[k].level == d && q[k].value.op == OP_DIVIDE;
        return divided_tag{divided, skip(q, s, e)};
    };
    auto bucket_of = [](const token *, detached_item<divided_tag> &x, uint64_t *key) {
        *key = x.tag.divided;
        return true;
    };
    auto first_ok = [](const token *, detached_item<divided_tag> &x) { return x.tag.divided && !x.tag.skipped; };
    auto pair_ok = [](const token *, detached_item<divided_tag> &, detached_item<divided_tag> &y) {
        return y.tag.divided;
    };
    return for_each_detached_pair<divided_tag>(p, np, start, level, 2, tag_of, bucket_of, first_ok, pair_ok,
                                               try_pair, end);
}

// What for_each_like_pair knows of a term: its variables, and its key once
// asked for.
struct like_tag {
    var_signature sig;
    int keyed;  // 0 not yet, 1 key holds it, 2 unkeyable
    uint64_t key;
};

// for_each_item_pair for like terms (kind 1): the same pairs in the same
// order, except those that could not merge: terms with other variables
// (told by the variable signature, as factor_term_pair tells them) or,
// among those that share them, other keys (computed only for such terms,
// once each until they change).  Returns 1 when any pair merged; *end is
// then where the group ends.
template <class Pair>
static int for_each_like_pair(token *p, int *np, int start, int level, Pair try_pair, int *end) {
    using entry = detached_item<like_tag>;
    auto tag_of = [&](const token *q, int s, int e) { return like_tag{variables_of(q, s, e - s), 0, 0}; };
    auto key_of = [&](token *q, entry &x) {
        if (x.tag.keyed == 0) x.tag.keyed = term_key(q, x.s, x.e, level + 1, &x.tag.key) ? 1 : 2;
        return x.tag.keyed == 1;
    };
    // The bucket: the variables and the key, which like terms share.
    auto bucket_of = [&](token *q, entry &x, uint64_t *bucket) {
        if (!key_of(q, x)) return false;
        const var_signature &g = x.tag.sig;
        *bucket = key_mix(key_mix(key_mix((uint64_t)g.count + g.sum) + g.sum2) + x.tag.key);
        return true;
    };
    auto first_ok = [](const token *, entry &) { return true; };
    auto pair_ok = [&](token *q, entry &x, entry &y) {
        return !(x.tag.sig != y.tag.sig || (key_of(q, x) && key_of(q, y) && x.tag.key != y.tag.key));
    };
    // Keys cost a walk of each term: worth it in long sums only.
    return for_each_detached_pair<like_tag>(p, np, start, level, 16, tag_of, bucket_of, first_ok, pair_ok,
                                            try_pair, end);
}

// A factor a term could share (or the base of its top power): its
// variables, its value when it is a lone constant, the operator before it,
// and whether it may be taken out of the term when that is the first
// partner.
struct shared_factor {
    var_signature sig;
    double value;
    bool lone_constant, first_ok;
    int op;
    bool keyed;    // key holds the range's like-term key
    uint64_t key;
};

// Factors longer than this are not keyed: a key costs a walk of the
// factor, and long factors rarely meet an equal one.
constexpr int keyed_factor_tokens = 32;

// What for_each_factor_pair knows of a term: whether it is passed over as
// a first partner, and its factors read so far, in order (`next`: where
// the next factor starts, counted from the term's start; -1 once all are
// read).
struct factor_tag {
    bool skipped;
    int next;
    std::vector<shared_factor> factors;
};

// False only when se_compare cannot find the two ranges equal or opposite:
// such ranges hold the same variables and share a key, and two lone
// constants agree in magnitude within the comparison's tolerance (a far
// wider one is used).
bool may_be_shared(const shared_factor &a, const shared_factor &b) {
    if (a.op != b.op || a.sig != b.sig) return false;
    if (a.keyed && b.keyed && a.key != b.key) return false;
    if (!a.lone_constant || !b.lone_constant) return true;
    const double x = std::fabs(a.value), y = std::fabs(b.value);
    if (!std::isfinite(x) || !std::isfinite(y)) return true;
    return std::fabs(x - y) <= 1e-9 * std::fmax(x, y);
}

// for_each_item_pair for factor_plus (kind 0): the same pairs in the same
// order, except those that could not merge.  Two terms merge only over a
// factor of the first and a factor of the second, standing after the same
// operator, that se_compare finds equal (with no variable given also over
// the bases of their top powers); the pairs where no such two factors could
// be equal (may_be_shared) are not offered.  A unit constant is never taken
// out; with a specific variable only a factor of the first term that passes
// var_filter is.  The factors of a term are read as far as a pair needs
// them, once until the term changes, by a scan: a merged term, read again
// whole after every merge, would cost the square of its growing length.
// Returns 1 when any pair merged; *end is then where the group ends.
template <class Skip, class Pair>
static int for_each_factor_pair(token *p, int *np, int start, int level, long v, double dv, Skip skip,
                                Pair try_pair, int *end) {
    using entry = detached_item<factor_tag>;
    const int d = level + 1;
    const bool filter = v != 0 && v != VC_ALL;
    auto tag_of = [&](const token *q, int s, int e) { return factor_tag{skip(q, s, e), 0, {}}; };
    auto add = [&](const token *q, entry &x, int s, int e, int op, bool ok) {
        const bool lone = single_constant(q, s, e);
        var_signature sig;
        for (int i = s; i < e; i += 2)
            if (q[i].kind == K_VARIABLE) add_variable(sig, q[i].value.variable);
        uint64_t key = 0;
        const bool keyed = e - s <= keyed_factor_tokens && range_key(q + s, e - s, min_level(q + s, e - s), false, &key);
        x.tag.factors.push_back({sig, lone ? q[s].value.constant : 0.0, lone, ok, op, keyed, key});
    };
    // Reads the next factor of x that is not a unit constant (one or two
    // entries); false when every factor has been read.
    auto read_next = [&](const token *q, entry &x) {
        while (x.tag.next >= 0) {
            const int f = x.s + x.tag.next;
            int fe = f + 1;
            while (fe < x.e && !(q[fe].level == d && is_times_divide(q[fe]))) fe += 2;
            x.tag.next = fe < x.e ? fe + 1 - x.s : -1;
            if (unit_constant(q, f, fe)) continue;
            const int op = f == x.s ? OP_TIMES : q[f - 1].value.op;
            const bool ok = !filter || var_filter(q, f, fe, v, dv);
            add(q, x, f, fe, op, ok);
            const int pw = v == 0 ? top_power(q, f, fe) : -1;
            if (pw >= 0) add(q, x, f, pw, op, ok);
            return true;
        }
        return false;
    };
    auto first_ok = [](const token *, entry &x) { return !x.tag.skipped; };
    auto bucket_of = [](const token *, entry &, uint64_t *) { return false; };
    auto pair_ok = [&](const token *q, entry &x, entry &y) {
        for (size_t i = 0; i < x.tag.factors.size() || read_next(q, x); i++) {
            if (!x.tag.factors[i].first_ok) continue;
            for (size_t j = 0; j < y.tag.factors.size() || read_next(q, y); j++)
                if (may_be_shared(x.tag.factors[i], y.tag.factors[j])) return true;
        }
        return false;
    };
    return for_each_detached_pair<factor_tag>(p, np, start, level, 0, tag_of, bucket_of, first_ok, pair_ok,
                                              try_pair, end);
}

}  // namespace

// Runs walk(i, &sub_end) on each group nested directly in the group at
// start/level, in order, going on at its sub_end.  Returns 1 when any walk
// changed something (the group index is told); *end: where the group ends.
template <class Walk>
static int walk_nested(token *p, const int *np, int start, int level, Walk walk, int *end) {
    int modified = 0;
    int i = start;
    while (i < *np && p[i].level >= level) {
        if (p[i].level > level) {
            int sub_end;
            if (walk(i, &sub_end)) {
                gindex.changed();
                modified = 1;
            }
            i = sub_end;
        } else {
            i++;
        }
    }
    *end = i;
    return modified;
}

// Walks the sum group at start/level pairing every term with every later
// one; when nothing changed there, walks each nested group once.
// In place; returns 1 when anything changed; *end: where the group ends
// after the walk.
static int factor_plus_walk(token *p, int *np, int start, int level, long v, double dv, int kind,
                            int *end) {
    int op = group_op(p, start, group_end(p, *np, start, level), level);
    int modified = 0;
    if (op == OP_PLUS || op == OP_MINUS) {
        // With a specific variable, a term without it has no factor to offer:
        // skip it once instead of once per partner.
        bool filter = kind != 1 && v != 0 && v != VC_ALL;
        auto pair = [&](token *q, int *nq, int loc, int i1, int n1, int i2, int n2) {
            return factor_term_pair(q, nq, loc, i1, n1, i2, n2, level + 1, kind, v, dv);
        };
        auto skip = [&](const token *q, int i1, int e1) { return filter && !found_var(q + i1, e1 - i1, v); };
        if (kind == 1)
            modified = for_each_like_pair(p, np, start, level, pair, end);
        else if (kind == 2)
            modified = for_each_divided_pair(p, np, start, level, skip, pair, end);
        else
            modified = for_each_factor_pair(p, np, start, level, v, dv, skip, pair, end);
    }
    if (modified) return 1;
    auto walk = [&](int i, int *sub_end) {
        return factor_plus_walk(p, np, i, level + 1, v, dv, kind, sub_end);
    };
    return walk_nested(p, np, start, level, walk, end);
}

int factor_plus_sub(token *p, int *np, int start, int level, long v, double dv, int kind) {
    int end;
    return factor_plus_walk(p, np, start, level, v, dv, kind, &end);
}

// factor_plus_sub with every end found by a scan (engine/test_hooks.h).
// In place; returns 1 when anything changed.
int factor_plus_sub_rescan(token *p, int *np, int start, int level, long v, double dv, int kind) {
    int op = group_op_scan(p, start, group_end_scan(p, *np, start, level), level);
    int modified = 0;
    if (op == OP_PLUS || op == OP_MINUS) {
        // With a specific variable, a term without it has no factor to offer:
        // skip it once instead of once per partner.
        bool filter = kind != 1 && v != 0 && v != VC_ALL;
        modified = for_each_item_pair_scan(
            p, np, start, level,
            [&](int i1, int e1) { return filter && !found_var(p + i1, e1 - i1, v); },
            [&](int i1, int n1, int i2, int n2) {
                return factor_term_pair(p, np, start, i1, n1, i2, n2, level + 1, kind, v, dv);
            });
    }
    if (modified) return 1;
    for (int i = start; i < *np && p[i].level >= level;) {
        if (p[i].level > level) {
            modified |= factor_plus_sub_rescan(p, np, i, level + 1, v, dv, kind);
            while (i < *np && p[i].level > level) i++;
        } else {
            i++;
        }
    }
    return modified;
}

// In a check build, verifies the invariants after a change.  Takes the
// length by pointer: it must be read after the pass has run.
static int checked(int changed, const token *p, const int *np, const char *name) {
    if (changed) check_expr(p, *np, name);
    return changed;
}

int subtract_itself(token *p, int *np) {
    group_index::binding attached(gindex, p, np);
    return checked(factor_plus_sub(p, np, 0, 1, 0, 0.0, 1), p, np, "subtract_itself");
}

int factor_plus(token *p, int *np, long v, double dv) {
    group_index::binding attached(gindex, p, np);
    return checked(factor_plus_sub(p, np, 0, 1, v, dv, 0), p, np, "factor_plus");
}

int factor_divide(token *p, int *np, long v, double dv) {
    group_index::binding attached(gindex, p, np);
    return checked(factor_plus_sub(p, np, 0, 1, v, dv, 2), p, np, "factor_divide");
}

// The constant exponent of a factor ending at fe whose top `^` is at pw
// (-1: no power, exponent 1).  False when the exponent is not one constant.
static bool constant_exponent_of(const token *p, int pw, int fe, double *e) {
    if (pw < 0) {
        *e = 1.0;
        return true;
    }
    return constant_exponent_value(p, pw + 1, fe, e);
}

// False when merging the powers F1 (base from i1, top `^` at pw1, end f1e)
// and F2 of one base would change the value for a negative real base: both
// exponents constants whose branches do not combine (merge_keeps_branch),
// or a symbolic exponent beside a real odd root.  A positive constant base
// and i# always merge.
static bool constant_powers_merge(const token *p, int i1, int pw1, int f1e, int pw2, int f2e,
                                  bool flip1, bool plus) {
    int b1e = pw1 >= 0 ? pw1 : f1e;
    if (single_constant(p, i1, b1e) && p[i1].value.constant > 0) return true;
    // i# is off the real axis: its principal powers always merge.
    if (b1e == i1 + 1 && p[i1].kind == K_VARIABLE && p[i1].value.variable == VC_I) return true;
    double e1, e2;
    const bool c1 = constant_exponent_of(p, pw1, f1e, &e1), c2 = constant_exponent_of(p, pw2, f2e, &e2);
    // A symbolic exponent beside a real odd root: x^y/x^(1/3) is not
    // x^(y - 1/3) at x = -8, where x^(1/3) is the real -2.
    if (!c1 || !c2) {
        if (known_positive(p, i1, b1e)) return true;
        return !(c1 && exponent_branch_of(e1) == EXP_ODD_ROOT) &&
               !(c2 && exponent_branch_of(e2) == EXP_ODD_ROOT);
    }
    double e = (flip1 ? -e1 : e1) + (plus ? e2 : -e2);
    return merge_keeps_branch(e1, e2, e);
}

// Tries one pair of factors F1 = [i1, i1 + n1), F2 = [i2, i2 + n2) of the
// product that begins at loc, with d one above the product's level.  Equal
// bases are merged into F1 with the exponents added or subtracted.
// In place: F2 is removed (or, for bases equal up to sign, reduced to the
// factor (-1)^e2 that keeps its sign); error_huge when it would not fit.
// Returns 1 when the pair was merged.
int factor_times_pair(token *p, int *np, int loc, int i1, int n1, int i2, int n2, int d) {
    int f1e = i1 + n1, f2e = i2 + n2;
    if (single_constant(p, i1, f1e) || single_constant(p, i2, f2e)) return 0;
    int op1 = i1 == loc ? OP_TIMES : p[i1 - 1].value.op;
    int op2 = p[i2 - 1].value.op;
    int opposite = 0;
    int pw1 = -1, pw2 = -1;
    if (!se_compare(p + i1, n1, p + i2, n2, &opposite)) {
        pw1 = top_power(p, i1, f1e);
        pw2 = top_power(p, i2, f2e);
        if (pw1 < 0 && pw2 < 0) return 0;
        int b1e = pw1 >= 0 ? pw1 : f1e;
        int b2e = pw2 >= 0 ? pw2 : f2e;
        if (!se_compare(p + i1, b1e - i1, p + i2, b2e - i2, &opposite)) return 0;
    }
    int b2e = pw2 >= 0 ? pw2 : f2e;
    if (single_constant(p, i2, b2e) && p[i2].value.constant == -1.0) return 0;
    if (opposite) {
        if (single_constant(p, i2, b2e)) return 0;
        // F2 = (-b)^e2 is rewritten as b^e2*(-1)^e2, which holds for an
        // integral e2 only.
        if (pw2 >= 0 && !(f2e - pw2 == 2 && p[pw2 + 1].kind == K_CONSTANT &&
                          is_integer(p[pw2 + 1].value.constant)))
            return 0;
    }

    // The new F1: base^(e1 + e2), base^(e1 - e2) or base^(-1*e1 + e2).
    bool flip1 = op1 == OP_DIVIDE && op2 == OP_TIMES;
    bool plus = op2 == OP_TIMES || op1 == OP_DIVIDE;
    if (!constant_powers_merge(p, i1, pw1, f1e, pw2, f2e, flip1, plus)) return 0;
    builder bd;
    int pl;
    if (pw1 >= 0) {
        pl = p[pw1].level;
        bd.copy(p, i1, pw1 + 1, 0);
        if (flip1) {
            bd.constant(-1.0, pl + 2);
            bd.op(OP_TIMES, pl + 2);
            bd.copy(p, pw1 + 1, f1e, 2);
        } else {
            bd.copy(p, pw1 + 1, f1e, 1);
        }
    } else {
        pl = d;
        bd.copy(p, i1, f1e, 1);
        bd.op(OP_POWER, pl);
        bd.constant(flip1 ? -1.0 : 1.0, pl + 1);
    }
    bd.op(plus ? OP_PLUS : OP_MINUS, pl + 1);
    if (pw2 >= 0)
        bd.copy(p, pw2 + 1, f2e, pl + 1 - p[pw2].level);
    else
        bd.constant(1.0, pl + 1);

    if (opposite) {
        // F2 keeps its sign as (-1)^e2 (or -1 when it has no exponent).
        const token minus_one = make_constant(-1.0, pw2 >= 0 ? p[pw2].level : d);
        replace_two(p, np, i1, f1e, bd.k, i2, b2e, &minus_one, 1);
    } else {
        replace_two(p, np, i1, f1e, bd.k, i2 - 1, f2e, nullptr, 0);
    }
    if (flip1) p[i1 - 1].value.op = OP_TIMES;
    return 1;
}

namespace {

// Shared walker of factor_times_sub (stop_at_level set: return as soon as
// this level changed) and factor_power_sub (always walk the nested groups).
// *end: where the group ends after the walk.
int product_walk(token *p, int *np, int start, int level, bool stop_at_level,
                 int (*pair)(token *, int *, int, int, int, int, int, int), int *end) {
    int op = group_op(p, start, group_end(p, *np, start, level), level);
    int modified = 0;
    if (op == OP_TIMES || op == OP_DIVIDE) {
        modified = for_each_item_pair(
            p, np, start, level, [](int, int) { return false; },
            [&](int i1, int n1, int i2, int n2) {
                return pair(p, np, start, i1, n1, i2, n2, level + 1) != 0;
            },
            end);
    }
    if (modified && stop_at_level) return 1;
    auto walk = [&](int i, int *sub_end) {
        return product_walk(p, np, i, level + 1, stop_at_level, pair, sub_end);
    };
    return walk_nested(p, np, start, level, walk, end) | modified;
}

// product_walk with every end found by a scan (engine/test_hooks.h).
int product_walk_rescan(token *p, int *np, int start, int level, bool stop_at_level,
                 int (*pair)(token *, int *, int, int, int, int, int, int)) {
    int op = group_op_scan(p, start, group_end_scan(p, *np, start, level), level);
    int modified = 0;
    if (op == OP_TIMES || op == OP_DIVIDE) {
        modified = for_each_item_pair_scan(
            p, np, start, level, [](int, int) { return false; },
            [&](int i1, int n1, int i2, int n2) {
                return pair(p, np, start, i1, n1, i2, n2, level + 1) != 0;
            });
    }
    if (modified && stop_at_level) return 1;
    for (int i = start; i < *np && p[i].level >= level;) {
        if (p[i].level > level) {
            modified |= product_walk_rescan(p, np, i, level + 1, stop_at_level, pair);
            while (i < *np && p[i].level > level) i++;
        } else {
            i++;
        }
    }
    return modified;
}

// Index of the first `^` standing exactly at level d in [s, e), or -1.
int power_at(const token *p, int s, int e, int d) {
    for (int j = s + 1; j < e; j += 2)
        if (p[j].level == d && is_op(p[j], OP_POWER)) return j;
    return -1;
}

// The level a constant takes that replaces the exponent factor [s, e) of
// the exponent [x, xe) of a `^` at level pl: that of the operators next to
// it inside the exponent, or pl when it is the whole exponent.
int exponent_factor_level(const token *p, int x, int xe, int s, int e, int pl) {
    int lev = pl;
    if (s > x && p[s - 1].level > lev) lev = p[s - 1].level;
    if (e < xe && p[e].level > lev) lev = p[e].level;
    return lev;
}

}  // namespace

int factor_times_sub(token *p, int *np, int start, int level) {
    int end;
    return product_walk(p, np, start, level, true, factor_times_pair, &end);
}

// True when the base [s, e) is known to lie off the positive real axis, or
// may: a negative constant, a sign variable, or anything holding i#.
// (-4 - i#)^0.5/(-4)^0.5 is not ((-4 - i#)/(-4))^0.5, nor 1/(-4)^0.5 the
// root of -0.25: merged, the angles pass the branch cut.
static bool off_positive_axis(const token *p, int s, int e) {
    if (single_constant(p, s, e)) return p[s].value.constant < 0;
    for (int k = s; k < e; k += 2)
        if (p[k].kind == K_VARIABLE && (p[k].value.variable == VC_I || var_base(p[k].value.variable) == VC_SIGN))
            return true;
    return false;
}

static bool integer_factor(const token *p, int s, int e) {
    return single_constant(p, s, e) && is_integer(p[s].value.constant);
}

// For a shared exponent factor E = [s, e) that is not an integer: true when
// the power F = b^(..E..) (base from i, top `^` at pw, end fe) may stand
// under E in (..)^E, as b^(..1..), or as b^(..-1..) when inverted.  A
// positive base b with real cofactors of E may; any other base only when
// its exponent is E itself and it is not inverted (1/x^0.5 is not
// (1/x)^0.5, nor x^-0.5 the power (x^-1)^0.5, at x = -1).
static bool root_factor_fits(const token *p, int i, int pw, int s, int e, int fe, bool inverted,
                             bool *positive) {
    *positive = known_positive(p, i, pw);
    if (*positive) return real_constant_expr(p, pw + 1, s) && real_constant_expr(p, e, fe);
    return !inverted && s == pw + 1 && e == fe;
}

// b1^(..E..)*b2^(..E..) is (b1^(..)*b2^(..))^E for every value of the
// variables when E is not an integer only if one base is known positive
// and both factors fit (root_factor_fits): 2^x*3^x is 6^x, but
// x^0.5*y^0.5 is not (x*y)^0.5 at x = y = -1.
static bool shared_root_merges(const token *p, int i1, int pw1, int s1, int e1, int f1e, bool inv1,
                               int i2, int pw2, int s2, int e2, int f2e, bool inv2) {
    bool pos1, pos2;
    if (!root_factor_fits(p, i1, pw1, s1, e1, f1e, inv1, &pos1)) return false;
    if (!root_factor_fits(p, i2, pw2, s2, e2, f2e, inv2, &pos2)) return false;
    return pos1 || pos2;
}

// Tries one pair of power factors F1, F2 of the product that begins at loc
// (d one above the product's level) whose exponents share a factor E:
// b1^(..E..) op b2^(..E..) becomes (b1^(..1..)*b2^(..±1..))^E.
// In place: F1 replaced, F2 removed; error_huge when it would not fit.
// Returns 1 when the pair was merged.
int factor_power_pair(token *p, int *np, int loc, int i1, int n1, int i2, int n2, int d) {
    int f1e = i1 + n1, f2e = i2 + n2;
    int pw1 = power_at(p, i1, f1e, d);
    int pw2 = power_at(p, i2, f2e, d);
    if (pw1 < 0 || pw2 < 0) return 0;
    bool div1 = i1 != loc && p[i1 - 1].value.op == OP_DIVIDE;
    bool div2 = p[i2 - 1].value.op == OP_DIVIDE;
    // (-a)^x*(-b)^x is not (a*b)^x: leave powers of two negative constants.
    if (single_constant(p, i1, pw1) && single_constant(p, i2, pw2) &&
        p[i1].value.constant < 0 && p[i2].value.constant < 0)
        return 0;
    token one = make_constant(1.0, 1);
    int x1 = pw1 + 1, x2 = pw2 + 1;
    for (int s1 = x1; s1 < f1e;) {
        int e1 = factor_end(p, f1e, s1, d + 1);
        int pre1 = s1 == x1 ? OP_TIMES : p[s1 - 1].value.op;
        int dummy;
        if (se_compare(p + s1, e1 - s1, &one, 1, &dummy)) {
            s1 = e1 + 1;
            continue;
        }
        for (int s2 = x2; s2 < f2e;) {
            int e2 = factor_end(p, f2e, s2, d + 1);
            int pre2 = s2 == x2 ? OP_TIMES : p[s2 - 1].value.op;
            int opposite = 0;
            if (pre2 != pre1 || !se_compare(p + s1, e1 - s1, p + s2, e2 - s2, &opposite)) {
                s2 = e2 + 1;
                continue;
            }
            // An integer E that divides the exponent is a root: x^(1/3)
            // shares the factor 3 with y^(1/3), but (x*y)^(1/3) is not their
            // product at complex points.
            // A factor whose inner exponent becomes -1 (divided, or E with
            // the opposite sign) takes its reciprocal under E.
            const bool whole_power = integer_factor(p, s1, e1) && (symb_flag || pre1 != OP_DIVIDE);
            if (div2) opposite = !opposite;
            bool neg1 = div1 && opposite;
            const bool inverted1 = div1 && !neg1, inverted2 = opposite && !neg1;
            if (!whole_power &&
                (symb_flag ? off_positive_axis(p, i1, pw1) || off_positive_axis(p, i2, pw2)
                           : !shared_root_merges(p, i1, pw1, s1, e1, f1e, inverted1, i2, pw2, s2,
                                                 e2, f2e, inverted2)))
                return 0;
            builder bd;
            bd.copy(p, i1, s1, 2);
            bd.constant(div1 && !neg1 ? -1.0 : 1.0,
                        exponent_factor_level(p, x1, f1e, s1, e1, p[pw1].level) + 2);
            bd.copy(p, e1, f1e, 2);
            bd.op(OP_TIMES, d + 1);
            bd.copy(p, i2, s2, 2);
            bd.constant(opposite && !neg1 ? -1.0 : 1.0,
                        exponent_factor_level(p, x2, f2e, s2, e2, p[pw2].level) + 2);
            bd.copy(p, e2, f2e, 2);
            bd.op(OP_POWER, d);
            if (pre1 == OP_DIVIDE) {
                bd.constant(1.0, d + 1);
                bd.op(OP_DIVIDE, d + 1);
            }
            bd.copy(p, s1, e1, 1);
            replace_pair(p, np, i1, n1, i2, n2, bd.k);
            if (div1 && !neg1) p[i1 - 1].value.op = OP_TIMES;
            return 1;
        }
        s1 = e1 + 1;
    }
    return 0;
}

int factor_power_sub(token *p, int *np, int start, int level) {
    int end;
    return product_walk(p, np, start, level, false, factor_power_pair, &end);
}

int factor_times_sub_rescan(token *p, int *np, int start, int level) {
    return product_walk_rescan(p, np, start, level, true, factor_times_pair);
}

int factor_power_sub_rescan(token *p, int *np, int start, int level) {
    return product_walk_rescan(p, np, start, level, false, factor_power_pair);
}

int factor_times(token *p, int *np) {
    group_index::binding attached(gindex, p, np);
    return checked(factor_times_sub(p, np, 0, 1), p, np, "factor_times");
}

int factor_power(token *p, int *np) {
    group_index::binding attached(gindex, p, np);
    return checked(factor_power_sub(p, np, 0, 1), p, np, "factor_power");
}

int factor_constants_batch = 1;
long factor_constants_joined;

namespace {

// One walk of factor_constants.  With batching, one walk makes the changes
// that one change per walk would reach in as many rounds of the driver,
// where the rounds between could not have told the difference.  After a
// change the walk goes on in the group G that holds it (its later nested
// groups, then G itself) only when the change lies in an operand of a
// remainder standing far enough below G: at G's level or deeper for G's
// later groups, two levels below G for G itself.  Such an operand is a wall:
// what changes behind it never reaches the levels G's own test reads (its
// terms and their factors), and nothing behind it merges with what stands
// beside it, so settling it first or later comes to the same.  A change not
// so walled ends the walk, as before: everything after it in the walk's
// order (G's later groups, G, and all that encloses G) must see it settled
// first.  Powers are no walls: the passes outside read their exponents'
// signs and compare their bases.
struct fc_walk {
    int mode;
    bool changed = false;  // some group has changed in this walk
    // The walk ends here: a group had to wait (so does all that follows it),
    // or the next change would not fit beside the earlier ones.
    bool stopped = false;
};

bool is_wall_op(int op) { return op == OP_MODULUS; }

// Takes the smallest coefficient out of the sum at start/level when it
// allows it.  In place; the length grows by 2 per term plus 2; error_huge
// when full, except that a walk which has already changed something stops
// instead (the driver's next round makes room).  ops: the positions of its
// nops operators; end: where it ends.
int factor_constants_here(token *p, int *np, int start, int level, fc_walk &w, const int *ops,
                          int nops, int end, int *new_end) {
    int n = *np;
    if (nops == 0) return 0;
    bool all_minus = true;
    for (int k = 0; k < nops; k++) {
        if (!is_plus_minus(p[ops[k]])) return 0;
        if (p[ops[k]].value.op != OP_MINUS) all_minus = false;
    }
    // Item k runs from item_start(k) to item_stop(k).
    auto item_start = [&](int k) { return k == 0 ? start : ops[k - 1] + 1; };
    auto item_stop = [&](int k) { return k < nops ? ops[k] : end; };

    // Smallest coefficient m, and whether the sum is all negative.
    double m = HUGE_VAL;
    bool first_negative = false;
    for (int k = 0; k <= nops; k++) {
        int t = item_start(k), te = item_stop(k);
        double c = 1.0;
        bool negative = false;
        if (single_constant(p, t, te)) {
            c = std::fabs(p[t].value.constant);
            negative = p[t].value.constant < 0;
        } else if (group_op(p, t, te, level + 1) == OP_TIMES ||
                   group_op(p, t, te, level + 1) == OP_DIVIDE) {
            // The first factor that is a lone constant.
            for (int j = t; j < te; j = item_end(p, te, j, level + 1) + 1) {
                if (p[j].kind == K_CONSTANT && p[j].level == level + 1) {
                    c = std::fabs(p[j].value.constant);
                    negative = p[j].value.constant < 0;
                    break;
                }
            }
        }
        if (k == 0) first_negative = negative;
        if (c < m) m = c;
    }
    bool all_negative = first_negative && all_minus;
    if (m == 1.0 && !all_negative) return 0;
    // A zero or non-finite coefficient cannot be divided out.
    if (!std::isfinite(m) || m == 0.0) return 0;

    // Leading constants: each must divide by m (modes 1 and 2), and every
    // quotient must stay finite (a tiny m could overflow it).
    bool test = w.mode == 2 || (w.mode == 1 && level == 1);
    for (int k = 0; k <= nops;) {
        int t = item_start(k), te = item_stop(k);
        const double lead = item_lead(p, t, te, level);
        if (test && ((m < 1.0 && is_integer(lead)) || !is_integer(lead / m))) {
            if (!all_negative) return 0;
            m = 1.0;
            test = false;
            k = 0;
            continue;
        }
        if (!std::isfinite(lead / m)) return 0;
        k++;
    }

    if (n + 2 * nops + 4 > n_tokens) {
        if (w.changed) {
            w.stopped = true;
            return 0;
        }
        error_huge();
    }
    double f = all_negative ? -m : m;
    builder bd;
    for (int k = 0; k <= nops; k++) {
        int t = item_start(k), te = item_stop(k);
        bd.copy(p, t, te, 2);
        bd.op(OP_DIVIDE, level + 2);
        bd.constant(f, level + 2);
        if (te < end) bd.put(p[te], 1);
    }
    bd.op(OP_TIMES, level);
    bd.constant(f, level);
    splice(p, np, start, end, bd.k);
    *new_end = start + bd.k;
    return 1;
}

// The operators of the groups being walked, innermost last: fc_group
// records its group's operators as it passes them, so that the items' ends
// are known without looking for them after a change.
std::vector<int> fc_ops;

// The group at start/level, inside walls of which the deepest stands at
// `wall` (0: none).  Returns 1 when something changed; *shield is then the
// deepest wall above every change made (0 when one has none).  *end: where
// the group ends after the walk, unless the walk stopped.
int fc_group(token *p, int *np, int start, int level, int wall, fc_walk &w, int *shield, int *end) {
    int changed = 0;
    *shield = INT32_MAX;
    int op = 0;  // the group's operator, once met
    const size_t base = fc_ops.size();
    struct pop_ops {
        size_t base;
        ~pop_ops() { fc_ops.resize(base); }
    } popper{base};
    int i = start;
    while (i < *np && p[i].level >= level) {
        if (p[i].level > level) {
            // A later group of this one is apart from the earlier changes
            // only behind a wall at this level or deeper.
            if (changed && *shield < level) {
                w.stopped = true;
                return 1;
            }
            // The nested group is walked as if this group were a wall; what
            // it decides does not depend on it (every wall at this level or
            // above lies above all it holds), only what it reports does, and
            // that is mended once this group's operator is known.
            int s, sub_end;
            int sub = fc_group(p, np, i, level + 1, level, w, &s, &sub_end);
            if (sub && !factor_constants_batch) return 1;
            if (w.stopped) return changed | sub;
            if (op == 0 && sub_end < *np && p[sub_end].level == level) op = p[sub_end].value.op;
            if (sub) {
                gindex.changed();
                changed = 1;
                if (s == level && !is_wall_op(op)) s = wall;
                if (s < *shield) *shield = s;
            }
            i = sub_end;
        } else {
            if (i & 1) {
                fc_ops.push_back(i);
                op = p[i].value.op;
            }
            i++;
        }
    }
    *end = i;
    const int nops = (int)(fc_ops.size() - base);
    if (changed) {
        if (op != OP_PLUS && op != OP_MINUS) return 1;  // only sums change here
        if (*shield < level + 2) {  // this sum must see them settled first
            w.stopped = true;
            return 1;
        }
    }
    if (factor_constants_here(p, np, start, level, w, fc_ops.data() + base, nops, i, end)) {
        if (w.changed) factor_constants_joined++;
        w.changed = true;
        if (wall < *shield) *shield = wall;
        return 1;
    }
    return changed;
}

}  // namespace

int factor_constants_sub(token *p, int *np, int start, int level, int mode) {
    fc_walk w{mode};
    int shield, end;
    return fc_group(p, np, start, level, 0, w, &shield, &end);
}


// factor_constants_sub with every end found by a scan (engine/test_hooks.h).
// In place; the length grows by 2 per term plus 2; error_huge when full.
int factor_constants_sub_rescan(token *p, int *np, int start, int level, int mode) {
    for (int i = start; i < *np && p[i].level >= level;) {
        if (p[i].level > level) {
            if (factor_constants_sub_rescan(p, np, i, level + 1, mode)) return 1;
            while (i < *np && p[i].level > level) i++;
        } else {
            i++;
        }
    }
    int n = *np;
    int end = group_end_scan(p, n, start, level);
    int nops = 0;
    bool all_minus = true;
    for (int j = start + 1; j < end; j += 2) {
        if (p[j].level != level) continue;
        if (!is_plus_minus(p[j])) return 0;
        nops++;
        if (p[j].value.op != OP_MINUS) all_minus = false;
    }
    if (nops == 0) return 0;

    // Smallest coefficient m, and whether the sum is all negative.
    double m = HUGE_VAL;
    bool first_negative = false;
    for (int t = start, first = 1; t < end; first = 0) {
        int te = item_end_scan(p, end, t, level);
        double c = 1.0;
        bool negative = false;
        if (single_constant(p, t, te)) {
            c = std::fabs(p[t].value.constant);
            negative = p[t].value.constant < 0;
        } else if (group_op_scan(p, t, te, level + 1) == OP_TIMES ||
                   group_op_scan(p, t, te, level + 1) == OP_DIVIDE) {
            for (int k = t; k < te; k += 2) {
                if (p[k].kind == K_CONSTANT && p[k].level == level + 1) {
                    c = std::fabs(p[k].value.constant);
                    negative = p[k].value.constant < 0;
                    break;
                }
            }
        }
        if (first) first_negative = negative;
        if (c < m) m = c;
        t = te + 1;
    }
    bool all_negative = first_negative && all_minus;
    if (m == 1.0 && !all_negative) return 0;
    // A zero or non-finite coefficient cannot be divided out.
    if (!std::isfinite(m) || m == 0.0) return 0;

    // Leading constants: each must divide by m (modes 1 and 2), and every
    // quotient must stay finite (a tiny m could overflow it).
    bool test = mode == 2 || (mode == 1 && level == 1);
    for (int t = start; t < end;) {
        int te = item_end_scan(p, end, t, level);
        const double lead = item_lead(p, t, te, level);
        if (test && ((m < 1.0 && is_integer(lead)) || !is_integer(lead / m))) {
            if (!all_negative) return 0;
            m = 1.0;
            test = false;
            t = start;
            continue;
        }
        if (!std::isfinite(lead / m)) return 0;
        t = te + 1;
    }

    if (n + 2 * nops + 4 > n_tokens) error_huge();
    double f = all_negative ? -m : m;
    builder bd;
    for (int t = start; t < end;) {
        int te = item_end_scan(p, end, t, level);
        bd.copy(p, t, te, 2);
        bd.op(OP_DIVIDE, level + 2);
        bd.constant(f, level + 2);
        if (te < end) bd.put(p[te], 1);
        t = te + 1;
    }
    bd.op(OP_TIMES, level);
    bd.constant(f, level);
    splice(p, np, start, end, bd.k);
    return 1;
}

int factor_constants(token *p, int *np, int mode) {
    if (mode > 2 || mode < 0) return 0;
    group_index::binding attached(gindex, p, np);
    return checked(factor_constants_sub(p, np, 0, 1, mode), p, np, "factor_constants");
}
