// The optimize command: sub-expressions that occur more than once in an
// equation are moved into new equations temp = sub-expression, and the temp
// variable is put in their places, so that the repeated work is done once.
//
//   y = (a+b+c+d)^2 + (a+b+c+d)*x     becomes   temp = a + b + c + d
//                                                y = temp^2 + temp*x
//
// A sub-expression is a maximal run of tokens deeper than some level k (in
// level normal form: one parenthesised group), and only runs of at least 7
// tokens (four operands) count.  Because sums inside sums and products
// inside products are merged, a repeat is also looked for among the terms of
// a larger sum or the factors of a larger product:
//
//   y = (a+b+c+d)^2 + a + b + c + d    becomes   y = temp^2 + temp
//
// Equality is se_compare's, up to sign; candidates are first sorted by a
// hash of the variables and constants they hold, which equal ranges share,
// so a side without repeats costs O(n log n) comparisons of integers rather
// than O(n^2) structural comparisons.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "commands/commands.h"
#include "commands/space_cmds.h"
#include "core/list.h"
#include "display/flist.h"
#include "engine/simplify/compare.h"
#include "engine/simplify/drivers.h"

int new_temp_spaces[N_EQUATIONS + 1] = {-1};
int temp_counter = 0;

namespace {

constexpr int MIN_REPEAT_TOKENS = 7;
constexpr int MAX_TEMP_FIELD = 62;  // subscript fields 0 (temp) to 62 (temp61)

enum group_class { GC_SUM, GC_PRODUCT, GC_OTHER };

uint64_t mix(uint64_t x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

struct operand_info {
    int start, end;  // token range, end inclusive
    int group;       // index into expr_index::groups
    bool inverted;   // subtracted (in a sum) or divided (in a product)
    uint64_t hash;
};

struct group_info {
    int start, end;   // token range, end inclusive
    int k;            // the level the run is deeper than (0: the whole expression)
    int top;          // the level of its outermost operators
    group_class cls;  // of its outermost operators
    int first_operand, n_operands;  // into expr_index::operands
    uint64_t hash;
    int len() const { return end - start + 1; }
};

// What one token adds to the hash of a range: a key for each variable and
// for each constant other than +1 and -1 (which se_compare may leave
// unmatched), taken from its magnitude rounded to 30 bits (constants that
// se_compare finds equal are within 5e-14 of each other, so only a pair
// straddling a rounding step could be missed, never a false match made).
uint64_t operand_key(const token &t) {
    if (t.kind == K_VARIABLE) return mix((uint32_t)t.value.variable);
    if (t.kind != K_CONSTANT) return 0;
    double m = std::fabs(t.value.constant);
    if (std::fabs(m - 1.0) <= epsilon) return 0;
    if (!std::isfinite(m)) return mix(0xfffffULL << 40);
    int e = 0;
    double f = std::frexp(m, &e);
    uint64_t q = (uint64_t)std::llround(f * 1073741824.0);  // 2^30
    return mix(((uint64_t)(uint32_t)e << 32 | q) ^ 0x5bd1e995ULL << 40);
}

// Every parenthesised group of an expression with its operands, and a hash
// of the operands in any token range.  The hash is a sum over the tokens, so
// it does not depend on the order of operands, on signs or on levels: ranges
// that se_compare finds equal (or opposite) hash alike.
class expr_index {
  public:
    expr_index(const token *p, int n) : p_(p), n_(n) {
        prefix_.assign((size_t)n + 1, 0);
        for (int i = 0; i < n; i++) prefix_[i + 1] = prefix_[i] + operand_key(p[i]);
        build_groups();
        build_search_order();
    }
    uint64_t hash(int start, int end) const { return prefix_[end + 1] - prefix_[start]; }
    const token *p_;
    int n_;
    std::vector<group_info> groups;
    std::vector<operand_info> operands;
    std::vector<int> order;        // groups by level, then left to right: the search order
    std::vector<int> rank;         // position of each group in order
    std::vector<int> ops_by_hash;  // operands sorted by hash

    // The operands (indices into ops_by_hash) whose hash is h.
    std::pair<const int *, const int *> operands_with_hash(uint64_t h) const {
        const int *first = ops_by_hash.data(), *last = first + ops_by_hash.size();
        const int *lo = std::lower_bound(first, last, h, [&](int a, uint64_t v) { return operands[a].hash < v; });
        const int *hi = std::upper_bound(lo, last, h, [&](uint64_t v, int a) { return v < operands[a].hash; });
        return {lo, hi};
    }

  private:
    std::vector<uint64_t> prefix_;
    void build_groups();
    void build_search_order();
    int natural_level(int start, int end) const {
        int k = 0;
        if (start > 0) k = p_[start - 1].level;
        if (end < n_ - 1) k = std::max(k, p_[end + 1].level);
        return k;
    }
};

group_class class_of(int op) {
    if (op == OP_PLUS || op == OP_MINUS) return GC_SUM;
    if (op == OP_TIMES || op == OP_DIVIDE) return GC_PRODUCT;
    return GC_OTHER;
}

// One scan with a stack of open stretches: the maximal stretches of tokens
// whose levels are all at least m, for every m, are the groups; each
// operator belongs to the innermost stretch open at its own level, whose
// outermost operator it is.
void expr_index::build_groups() {
    struct open_stretch {
        int level, start, id;
    };
    std::vector<open_stretch> stack;
    std::vector<int> owner((size_t)n_, -1);
    std::vector<int> starts, ends;
    for (int i = 0; i <= n_; i++) {
        int lv = i < n_ ? p_[i].level : 0;
        int start = i;
        while (!stack.empty() && stack.back().level > lv) {
            ends[stack.back().id] = i - 1;
            start = stack.back().start;
            stack.pop_back();
        }
        if (i == n_) break;
        if (stack.empty() || stack.back().level < lv) {
            stack.push_back({lv, start, (int)starts.size()});
            starts.push_back(start);
            ends.push_back(-1);
        }
        if (p_[i].kind == K_OPERATOR) owner[i] = stack.back().id;
    }
    // Group the operators by their stretch; stretches without operators are
    // lone operands and are left out.
    std::vector<int> first_op(starts.size() + 1, 0);
    for (int i = 1; i < n_; i += 2) first_op[owner[i] + 1]++;
    for (size_t s = 0; s < starts.size(); s++) first_op[s + 1] += first_op[s];
    std::vector<int> ops((size_t)(n_ / 2));
    std::vector<int> fill(first_op.begin(), first_op.end() - 1);
    for (int i = 1; i < n_; i += 2) ops[fill[owner[i]]++] = i;
    for (size_t s = 0; s < starts.size(); s++) {
        int a = first_op[s], b = first_op[s + 1];
        if (a == b) continue;
        group_info g;
        g.start = starts[s];
        g.end = ends[s];
        g.k = natural_level(g.start, g.end);
        g.top = p_[ops[a]].level;
        g.cls = class_of(p_[ops[a]].value.op);
        g.first_operand = (int)operands.size();
        g.n_operands = b - a + 1;
        g.hash = hash(g.start, g.end);
        int gi = (int)groups.size();
        int from = g.start;
        for (int j = a; j <= b; j++) {
            int to = j < b ? ops[j] - 1 : g.end;
            bool inv = false;
            if (j > a) {
                int op = p_[ops[j - 1]].value.op;
                inv = op == OP_MINUS || op == OP_DIVIDE;
            }
            operands.push_back({from, to, gi, inv, hash(from, to)});
            if (j < b) from = ops[j] + 1;
        }
        groups.push_back(g);
    }
}

// A piece of p to be replaced: the tokens [start, end) give way to repl.
struct edit {
    int start, end;
    token repl[4];
    int n_repl;
};

// Rewrites p with the non-overlapping edits (any order) through scratch and
// normalises the levels.  The edits never make p longer.
void apply_edits(token *p, int *np, std::vector<edit> edits) {
    std::sort(edits.begin(), edits.end(), [](const edit &a, const edit &b) { return a.start < b.start; });
    int out = 0, at = 0;
    for (const edit &e : edits) {
        memcpy(scratch + out, p + at, sizeof(token) * (size_t)(e.start - at));
        out += e.start - at;
        memcpy(scratch + out, e.repl, sizeof(token) * (size_t)e.n_repl);
        out += e.n_repl;
        at = e.end;
    }
    memcpy(scratch + out, p + at, sizeof(token) * (size_t)(*np - at));
    out += *np - at;
    memcpy(p, scratch, sizeof(token) * (size_t)out);
    *np = out;
    organize(p, np);
}

// The edit that puts temp (or -1*temp) in place of the whole run g.
edit whole_run_edit(const group_info &g, long temp, bool opposite) {
    edit e{g.start, g.end + 1, {}, 0};
    if (opposite) {
        e.repl[0] = make_constant(-1.0, g.k + 1);
        e.repl[1] = make_operator(OP_TIMES, g.k + 1);
        e.repl[2] = make_variable(temp, g.k + 1);
        e.n_repl = 3;
    } else {
        e.repl[0] = make_variable(temp, g.k);
        e.n_repl = 1;
    }
    return e;
}

// A match of the operands of a sum or product s (in expression sx) among
// some of the operands of a group g of the same kind (in expression gx).
struct part_match {
    std::vector<int> operands;  // of g, one per operand of s, in s's order
    bool opposite = false;      // the matched part equals -s
};

// Greedy matching in the manner of se_compare: each operand of s takes the
// first unused operand of g that equals it with the same sign (sums) or the
// same side of the fraction bar (products).  Operands of g overlapping the
// token range [skip_start, skip_end] are not used.  True when every operand
// of s found a partner.
bool match_part(const expr_index &sx, const group_info &s, const expr_index &gx, const group_info &g,
                int skip_start, int skip_end, part_match *m) {
    std::vector<char> used((size_t)g.n_operands, 0);
    m->operands.clear();
    int sigma = -1;
    for (int a = 0; a < s.n_operands; a++) {
        const operand_info &sa = sx.operands[s.first_operand + a];
        bool found = false;
        for (int b = 0; b < g.n_operands && !found; b++) {
            const operand_info &gb = gx.operands[g.first_operand + b];
            if (used[b] || gb.hash != sa.hash) continue;
            if (gb.start <= skip_end && gb.end >= skip_start) continue;
            if (s.cls == GC_PRODUCT && gb.inverted != sa.inverted) continue;
            int sub = 0;
            if (!se_compare(sx.p_ + sa.start, sa.end - sa.start + 1, gx.p_ + gb.start,
                            gb.end - gb.start + 1, &sub))
                continue;
            int rel = sub;
            if (s.cls == GC_SUM) {
                rel ^= (int)sa.inverted ^ (int)gb.inverted;
                if (sigma >= 0 && rel != sigma) continue;
                sigma = rel;
            } else {
                sigma = (sigma < 0 ? 0 : sigma) ^ rel;
            }
            used[b] = 1;
            m->operands.push_back(b);
            found = true;
        }
        if (!found) return false;
    }
    m->opposite = sigma == 1;
    return true;
}

// The edits that put temp (or -temp) in place of the matched operands of g:
// the first of them (in token order) becomes the temp, the others go with
// the operator before them.
void part_edits(const expr_index &gx, const group_info &g, const part_match &m, long temp,
                std::vector<edit> *edits) {
    std::vector<int> idx = m.operands;
    std::sort(idx.begin(), idx.end());
    const int top = g.top;
    for (size_t q = 0; q < idx.size(); q++) {
        const operand_info &o = gx.operands[g.first_operand + idx[q]];
        if (q > 0) {
            edits->push_back({o.start - 1, o.end + 1, {}, 0});
            continue;
        }
        edit e{o.start, o.end + 1, {}, 0};
        token *r = e.repl;
        int n = 0;
        if (idx[0] > 0) {
            e.start--;  // the operator before the operand is rewritten too
            int op = g.cls == GC_SUM ? (m.opposite ? OP_MINUS : OP_PLUS) : OP_TIMES;
            r[n++] = make_operator(op, top);
            if (g.cls == GC_PRODUCT && m.opposite) {
                r[n++] = make_constant(-1.0, top);
                r[n++] = make_operator(OP_TIMES, top);
            }
            r[n++] = make_variable(temp, top);
        } else if (!m.opposite) {
            r[n++] = make_variable(temp, top);
        } else {
            int lv2 = g.cls == GC_SUM ? top + 1 : top;
            r[n++] = make_constant(-1.0, lv2);
            r[n++] = make_operator(OP_TIMES, lv2);
            r[n++] = make_variable(temp, lv2);
        }
        e.n_repl = n;
        edits->push_back(e);
    }
}

void expr_index::build_search_order() {
    order.resize(groups.size());
    for (size_t i = 0; i < order.size(); i++) order[i] = (int)i;
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        const group_info &ga = groups[a], &gb = groups[b];
        return ga.k != gb.k ? ga.k < gb.k : ga.start < gb.start;
    });
    rank.resize(groups.size());
    for (size_t i = 0; i < order.size(); i++) rank[order[i]] = (int)i;
    ops_by_hash.resize(operands.size());
    for (size_t i = 0; i < ops_by_hash.size(); i++) ops_by_hash[i] = (int)i;
    std::stable_sort(ops_by_hash.begin(), ops_by_hash.end(),
                     [&](int a, int b) { return operands[a].hash < operands[b].hash; });
}

// Whole runs of x (not the expression itself) of at least 7 tokens, sorted
// by hash and then in search order, for looking up a run's twins.
std::vector<int> runs_by_hash(const expr_index &x) {
    std::vector<int> runs;
    for (int gi : x.order) {
        const group_info &g = x.groups[gi];
        if (g.k >= 1 && g.len() >= MIN_REPEAT_TOKENS) runs.push_back(gi);
    }
    std::stable_sort(runs.begin(), runs.end(),
                     [&](int a, int b) { return x.groups[a].hash < x.groups[b].hash; });
    return runs;
}

// The first run of x (in search order) equal or opposite to the range q of
// tokens (hash h) that starts after position after; -1 when none.
int find_twin(const expr_index &x, const std::vector<int> &by_hash, const token *q, int nq, uint64_t h,
              int after, bool *opposite) {
    auto lo = std::lower_bound(by_hash.begin(), by_hash.end(), h,
                               [&](int gi, uint64_t v) { return x.groups[gi].hash < v; });
    for (auto it = lo; it != by_hash.end() && x.groups[*it].hash == h; ++it) {
        const group_info &t = x.groups[*it];
        if (t.start <= after) continue;
        int opp = 0;
        if (se_compare(q, nq, x.p_ + t.start, t.len(), &opp)) {
            *opposite = opp != 0;
            return *it;
        }
    }
    return -1;
}

// The first group of gx (in search order) that holds the operands of the sum
// or product s among more operands of its own, avoiding the token range
// [skip_start, skip_end]; -1 when none.
int find_as_part(const expr_index &sx, const group_info &s, const expr_index &gx, int skip_start,
                 int skip_end, part_match *m) {
    if (s.cls != GC_SUM && s.cls != GC_PRODUCT) return -1;
    // Only the groups holding the rarest operand of s can hold all of them.
    auto rarest = gx.operands_with_hash(sx.operands[s.first_operand].hash);
    for (int a = 1; a < s.n_operands; a++) {
        auto r = gx.operands_with_hash(sx.operands[s.first_operand + a].hash);
        if (r.second - r.first < rarest.second - rarest.first) rarest = r;
    }
    std::vector<int> candidates;
    for (const int *it = rarest.first; it != rarest.second; ++it) candidates.push_back(gx.operands[*it].group);
    std::sort(candidates.begin(), candidates.end(), [&](int a, int b) { return gx.rank[a] < gx.rank[b]; });
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    for (int gi : candidates) {
        const group_info &g = gx.groups[gi];
        if (g.cls != s.cls || g.n_operands <= s.n_operands) continue;
        if (g.start >= skip_start && g.end <= skip_end) continue;  // inside s itself
        if (match_part(sx, s, gx, g, skip_start, skip_end, m)) return gi;
    }
    return -1;
}

bool temp_in_use(long v) {
    for (int i = 0; i < n_equations; i++)
        if (var_in_equation(i, v)) return true;
    return false;
}

// The next temp variable whose name no equation space holds.
long next_temp_var() {
    for (int tries = 0; tries <= MAX_TEMP_FIELD; tries++) {
        if (temp_counter > MAX_TEMP_FIELD) temp_counter = 0;
        long v = VC_TEMP + ((long)temp_counter << VAR_SUBSCRIPT_SHIFT);
        temp_counter++;
        if (!temp_in_use(v)) return v;
    }
    printf("Every temp variable name is in use.\n");
    printf("Please use the \"clear\" command on unnecessary equations and try again.\n");
    abort_command(ABORT_REPORTED);
}

void append_temp_space(int t) {
    int k = 0;
    while (k < N_EQUATIONS && new_temp_spaces[k] >= 0) k++;
    if (k >= N_EQUATIONS) return;  // cannot happen: every entry is a distinct space
    new_temp_spaces[k] = t;
    new_temp_spaces[k + 1] = -1;
}

// Creates the space temp = the range [start, end] of p with the next free
// temp name; returns it.  The space is found first, so a name is only used
// up when its equation is made.
int make_temp_space(const token *p, int start, int end) {
    int t = next_espace();
    lhs[t][0] = make_variable(next_temp_var(), 1);
    n_lhs[t] = 1;
    n_rhs[t] = end - start + 1;
    memcpy(rhs[t], p + start, sizeof(token) * (size_t)n_rhs[t]);
    organize(rhs[t], &n_rhs[t]);
    return t;
}

}  // namespace

int find_repeated(token *p, int *np) {
    if (*np < 2 * MIN_REPEAT_TOKENS) return 0;
    organize(p, np);
    expr_index x(p, *np);
    std::vector<int> by_hash = runs_by_hash(x);
    for (int si : x.order) {
        const group_info &s = x.groups[si];
        if (s.k < 1 || s.len() < MIN_REPEAT_TOKENS) continue;
        bool opposite = false;
        int ti = find_twin(x, by_hash, p + s.start, s.len(), s.hash, s.end, &opposite);
        part_match m;
        int gi = ti >= 0 ? -1 : find_as_part(x, s, x, s.start, s.end, &m);
        if (ti < 0 && gi < 0) continue;

        int t = make_temp_space(p, s.start, s.end);
        long temp = lhs[t][0].value.variable;
        std::vector<edit> edits;
        if (ti >= 0)
            edits.push_back(whole_run_edit(x.groups[ti], temp, opposite));
        else
            part_edits(x, x.groups[gi], m, temp, &edits);
        edits.push_back(whole_run_edit(s, temp, false));
        apply_edits(p, np, edits);
        while (replace_defined(p, np, t)) {
        }
        simp_loop(rhs[t], &n_rhs[t]);
        simp_loop(p, np);
        append_temp_space(t);
        return 1;
    }
    return 0;
}

int replace_defined(token *p, int *np, int t) {
    const token *q = rhs[t];
    const int nq = n_rhs[t];
    if (nq < MIN_REPEAT_TOKENS || *np < nq) return 0;
    const long temp = lhs[t][0].value.variable;
    expr_index x(p, *np);
    std::vector<int> by_hash = runs_by_hash(x);
    expr_index qx(q, nq);
    bool opposite = false;
    int ti = find_twin(x, by_hash, q, nq, qx.hash(0, nq - 1), -1, &opposite);
    std::vector<edit> edits;
    if (ti >= 0) {
        edits.push_back(whole_run_edit(x.groups[ti], temp, opposite));
    } else {
        // q itself as a group: the one that spans all of it.
        const group_info *whole = nullptr;
        for (const group_info &g : qx.groups)
            if (g.start == 0 && g.end == nq - 1) whole = &g;
        if (!whole) return 0;
        part_match m;
        int gi = find_as_part(qx, *whole, x, -1, -1, &m);
        if (gi < 0) return 0;
        part_edits(x, x.groups[gi], m, temp, &edits);
    }
    apply_edits(p, np, edits);
    return 1;
}

namespace {

// Replaces the right side of temp space t by u's temp where it holds u's
// right side.
void replace_with_temp(int t, int u) {
    while (replace_defined(rhs[t], &n_rhs[t], u)) {
    }
}

// Substitutes every temp of the list into the others, earlier into later
// first.  This cannot make the definitions refer to each other in a cycle:
// a temp only ever replaces a proper part of a right side, so a temp stands
// for a smaller expression than every temp whose right side holds it.
void substitute_between_temps() {
    for (int a = 0; new_temp_spaces[a] >= 0; a++) {
        for (int b = a + 1; new_temp_spaces[b] >= 0; b++) {
            replace_with_temp(new_temp_spaces[b], new_temp_spaces[a]);
            replace_with_temp(new_temp_spaces[a], new_temp_spaces[b]);
        }
    }
}

// Optimises space i; true when a repeat was found.
bool optimize_space(int i) {
    new_temp_spaces[0] = -1;
    simp_sub(i);
    bool found = false;
    while (find_repeated(lhs[i], &n_lhs[i])) found = true;
    if (n_rhs[i] > 0)
        while (find_repeated(rhs[i], &n_rhs[i])) found = true;
    if (!found) return false;
    for (int k = 0; new_temp_spaces[k] >= 0; k++) {
        substitute_between_temps();
        int j = new_temp_spaces[k];
        while (find_repeated(rhs[j], &n_rhs[j])) {
        }
    }
    for (int k = 0; new_temp_spaces[k] >= 0; k++) list_sub(new_temp_spaces[k]);
    list_sub(i);
    return true;
}

}  // namespace

int optimize_cmd(char *args) {
    char *text = args;
    int first, last;
    if (!get_range_eol(&text, &first, &last)) return 0;
    // Only the spaces that held something at the start are optimised, not
    // the temp equations created on the way.
    bool source[N_EQUATIONS] = {};
    for (int i = first; i <= last; i++) source[i] = n_lhs[i] > 0;
    bool any = false;
    for (int i = first; i <= last; i++)
        if (source[i] && optimize_space(i)) any = true;
    if (!any) {
        printf("Unable to find any repeated expressions.\n");
        return 0;
    }
    return 1;
}
