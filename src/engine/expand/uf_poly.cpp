// Multiplying out polynomial sides with like terms combined as the products
// are formed.  See uf_poly.h for what is handled and what the result is.
//
// The side is read into terms: a coefficient and a monomial, the list of its
// non-constant factors (variables with their exponents, and powers of sums
// kept whole, called atoms) in the order of the product they come from.  A
// term's key is that list sorted by factor: two terms are like terms exactly
// when their keys are equal.  Each top-level term of the side is multiplied
// out factor by factor; every product is merged into the term of equal key
// found so far (a hash lookup) or appended, so the terms stay in the order
// of their first product and keep that product's factor order, as the
// distribute-then-combine rules leave them.  Where that shortcut could
// order the terms differently and the rules would finish, the products are
// written out as the rules write them and the rules' merging is replayed on
// them (the replay section below).
//
// Two ways make the same products and merges faster where a side allows:
// a run of factors in one variable is multiplied in arrays by exponent (one
// variable), and a side of a few plain variables with small exponents finds
// like products by a word of packed exponents instead of the sorted key
// (packed mode).
#include "engine/expand/uf_poly.h"
#include "engine/test_hooks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/budget.h"
#include "engine/simplify/drivers.h"

int uf_fast_flag = 1;
int uf_dense_flag = 1;
int uf_packed_flag = 1;
long uf_poly_handled = 0;

namespace {

// Integers up to 2^53 are exact in a double: sums and products of them are
// computed without rounding, in any order.
constexpr double EXACT_LIMIT = 9007199254740992.0;
// Largest exponent of a variable taken as a polynomial power.
constexpr double MAX_EXPONENT = 1000000.0;

// One factor of a monomial: a variable (id >= 0, its code) to a power, or
// the atom with index k (id = -(k + 1), exp 1) as written at atom_use form
// (atoms equal by value may be written differently: (x+1)^2, (1+x)^2).
struct piece {
    int32_t id;
    int32_t exp;
    int32_t form = -1;
};

// Constant powers b^q (b > 0, q not an integer, as 2^0.5) are factors with
// id = CPOW_ID - k (k their index in run_state::cpows) and exp the number of
// copies: b^(q*exp).  Atoms are -1, -2, ...: far above CPOW_ID.
constexpr int32_t CPOW_ID = -(1 << 30);
inline bool is_cpow(int32_t id) { return id <= CPOW_ID; }
inline bool is_atom(int32_t id) { return id < 0 && !is_cpow(id); }

inline uint64_t pack(const piece &f) { return (uint64_t)(uint32_t)f.id << 32 | (uint32_t)f.exp; }

// A term's sorted factors, packed: the first few held in place, so that
// comparing the key of a term found by its hash reads no other memory.
class key_list {
public:
    void clear() {
        n_ = 0;
        more_.clear();
    }
    void push_back(uint64_t v) {
        if (n_ < IN_PLACE) {
            in_place_[n_++] = v;
            return;
        }
        if (n_ == IN_PLACE) more_.assign(in_place_, in_place_ + IN_PLACE);
        more_.push_back(v);
        n_++;
    }
    uint64_t *begin() { return n_ <= IN_PLACE ? in_place_ : more_.data(); }
    uint64_t *end() { return begin() + n_; }
    const uint64_t *begin() const { return n_ <= IN_PLACE ? in_place_ : more_.data(); }
    const uint64_t *end() const { return begin() + n_; }
    bool empty() const { return n_ == 0; }
    bool operator==(const key_list &o) const {
        return n_ == o.n_ && std::equal(begin(), end(), o.begin());
    }
    bool operator!=(const key_list &o) const { return !(*this == o); }

private:
    static constexpr uint32_t IN_PLACE = 6;
    uint32_t n_ = 0;
    uint64_t in_place_[IN_PLACE];
    std::vector<uint64_t> more_;  // all of them, when there are more
};

struct term {
    double coef;
    std::vector<piece> mono;  // factor order of the first product
    key_list key;             // the factors sorted: equal keys are like terms
    uint64_t hash;
    // In packed mode (see packing): the exponent of each variable in a byte
    // of its own, so that a product's is the sum and equal words are equal
    // keys; the hash is then that of the word.
    uint64_t packed = 0;
    // A constant only by folding sign^2 or i#^2 (sign*i#*sign*i# = -1).
    bool folded = false;
};

// An atom: a power of a sum kept whole.  Atoms of equal canonical text are
// the same factor.
struct atom {
    int abs_id;  // atoms whose bases are equal up to sign share it
};

struct atom_use {  // where an atom was written: its tokens [s, e)
    int s, e;
};

// What one run has found out.
struct run_state {
    bool decline = false;  // not a polynomial side: leave it to the rules
    // Early combination may order the terms differently from the rules:
    // like products of both signs were merged (the rules' pairwise merging
    // can pass through zero), or the result opens with a negative term.
    // Replaying the rules' merging on the distributed terms settles it.
    bool mixed = false;
    // Not even the replay can be trusted to round or fold as the rules do:
    // a fraction whose sums may round (see exact_fractions; a constant too
    // large for exact sums is `big` below), an exponent of a power of a sum that is
    // not an integer (the rules compare those with a tolerance), a written
    // power of sign or i#, a side opening with a negative constant (the
    // rules move it before anything is merged).
    bool unsure = false;
    // A constant is not an integer: exact_fractions decides whether the
    // rules' sums and products of them are exact, so that any order of
    // adding them gives the rules' values (no question when nothing is
    // computed from them: arith below).
    bool fractions = false;
    // A sum factor holds products of sums (Horner and recursive forms):
    // multiplied out here level by level, which the rules do not follow
    // term for term, so only where their distributed form cannot fit.
    bool nested = false;
    // A constant is too large for exact sums (big), and a coefficient has
    // been computed from two others (arith: a product of two constants
    // neither of which is 1 or -1, a merge of like terms, a folded constant
    // power).  Only both together make the rules' rounding matter: a side
    // already in final form, whose terms meet nothing, is written back with
    // its constants as they stand, however large.
    bool big = false, arith = false;
    bool rounding() const { return big && arith; }
    std::vector<atom> atoms;
    std::vector<std::pair<double, double>> cpows;  // constant powers: base, exponent
    std::map<std::string, int> atom_ids;      // canonical text -> atom index
    std::map<std::string, int> atom_abs_ids;  // text up to sign -> abs_id
};

// The terms of a polynomial in first-product order, with a hash index.
struct poly {
    std::vector<term> t;
    bool by_packed = false;  // terms compared by their packed words

    void clear() {
        t.clear();
        std::fill(slots.begin(), slots.end(), slot{});
    }
    // Merges x into its like term, or appends it.  fold_constants: this is
    // the side's own sum, whose constants the rules fold all at once, so
    // their signs do not matter; in a partial product each constant product
    // is a product of its own in the distributed form.
    void add(term &&x, run_state &st, bool fold_constants = false) {
        if (!merge(x, st, fold_constants)) append(std::move(x));
    }
    // add() of a copy of x, made only when x is a new term.
    void add_copy(const term &x, run_state &st) {
        if (!merge(x, st, false)) append(term(x));
    }
    // Appends x, whose key no term has.
    void add_new(term &&x) { append(std::move(x)); }
    // In packed mode: merges the product of coefficient c, word w and hash h
    // into its like term, as add() would; false when there is none.
    bool merge_packed(double c, uint64_t w, uint64_t h, run_state &st) {
        if (slots.empty()) return false;
        for (size_t k = h & mask();; k = (k + 1) & mask()) {
            const int i = slots[k].term;
            if (i < 0) return false;
            if (slots[k].hash != h || t[(size_t)i].packed != w) continue;
            term &m = t[(size_t)i];
            if ((m.coef < 0) != (c < 0)) st.mixed = true;
            m.coef += c;
            st.arith = true;
            if (!(std::fabs(m.coef) <= EXACT_LIMIT)) st.big = true;
            return true;
        }
    }

private:
    // Merges x into its like term; false when there is none.
    bool merge(const term &x, run_state &st, bool fold_constants) {
        if (slots.empty()) return false;
        for (size_t k = x.hash & mask();; k = (k + 1) & mask()) {
            const int i = slots[k].term;
            if (i < 0) return false;
            if (slots[k].hash != x.hash) continue;
            if (by_packed ? t[(size_t)i].packed != x.packed : t[(size_t)i].key != x.key) continue;
            term &c = t[i];
            // The rules see a folded constant as one only after their
            // folding pass, when they have gathered the other constants:
            // they may place the sum elsewhere.
            if (c.folded || x.folded) st.unsure = true;
            if (!(fold_constants && c.key.empty()) && (c.coef < 0) != (x.coef < 0)) st.mixed = true;
            c.coef += x.coef;
            st.arith = true;
            if (!(std::fabs(c.coef) <= EXACT_LIMIT)) st.big = true;
            return true;
        }
    }
    void append(term &&x) {
        if (2 * (t.size() + 1) > slots.size()) grow();
        place(x.hash, (int)t.size());
        t.push_back(std::move(x));
    }

    // The index: open addressing with linear probing, at most half full;
    // each slot holds a term's hash and its place in t (-1: empty), side by
    // side so that a probe reads one line of memory.
    struct slot {
        uint64_t hash = 0;
        int term = -1;
    };
    std::vector<slot> slots;
    size_t mask() const { return slots.size() - 1; }
    void place(uint64_t h, int i) {
        size_t k = h & mask();
        while (slots[k].term >= 0) k = (k + 1) & mask();
        slots[k] = {h, i};
    }
    void grow() {
        const size_t size = std::max<size_t>(64, 2 * slots.size());
        slots.assign(size, slot{});
        for (size_t i = 0; i < t.size(); i++) place(t[i].hash, (int)i);
    }
};

// The index takes the low bits of a hash: scramble them all (splitmix64's
// finish).
uint64_t scramble(uint64_t h) {
    h ^= h >> 30;
    h *= 0xbf58476d1ce4e5b9ull;
    h ^= h >> 27;
    h *= 0x94d049bb133111ebull;
    return h ^ (h >> 31);
}

void finish_key(term &x) {
    x.key.clear();
    for (const piece &f : x.mono)
        if (f.exp != 0) x.key.push_back(pack(f));
    // (Insertion sort: a key has a few factors.)
    uint64_t *b = x.key.begin(), *e = x.key.end();
    for (uint64_t *i = b + (b != e); i < e; i++)
        for (uint64_t *j = i; j > b && j[0] < j[-1]; j--) std::swap(j[0], j[-1]);
    uint64_t h = 1469598103934665603ull;
    for (uint64_t k : x.key) {
        h ^= k + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
        h *= 1099511628211ull;
    }
    x.hash = scramble(h);
}

// Folds the factor r.mono[k] whose exponent has just grown: sign^2 = 1,
// i#^2 = -1, and a constant power whose exponent became an integer goes into
// the coefficient.  A folded constant power is removed; a sign variable or
// i# folded to 1 stays as a factor of exponent 0, which is neither written
// nor part of the key: the rules keep a sign variable met again where it
// first stood in the product, so it marks that place.
void fold_piece(term &r, size_t k, run_state &st) {
    piece &g = r.mono[k];
    if (g.id >= 0 && var_base(g.id) == VC_SIGN) {
        g.exp %= 2;
        return;
    }
    if (g.id == VC_I) {
        if (g.exp % 4 >= 2) r.coef = -r.coef;
        g.exp %= 2;
        return;
    }
    if (is_cpow(g.id)) {
        const auto &[b, q] = st.cpows[(size_t)(CPOW_ID - g.id)];
        const double e = q * g.exp;
        if (e != std::floor(e)) return;
        r.coef *= std::pow(b, e);
        st.arith = true;
        if (!(std::fabs(r.coef) <= EXACT_LIMIT)) st.big = true;
        // The rules multiply the copies into a constant where they meet:
        // a copy met later stands where it is met.
        r.mono.erase(r.mono.begin() + (long)k);
    }
}

// r = a*b, with b's factors merged into a's (a base met again adds its
// exponent where it first stood, as factor_times does).  r must be neither
// a nor b; its vectors are reused, so that a product that merges into a
// term already found allocates nothing.
void multiply_into(term &r, const term &a, const term &b, run_state &st) {
    r.coef = a.coef * b.coef;
    if (std::fabs(a.coef) != 1.0 && std::fabs(b.coef) != 1.0) st.arith = true;
    if (!(std::fabs(r.coef) <= EXACT_LIMIT)) st.big = true;
    r.mono = a.mono;
    for (const piece &f : b.mono) {
        bool merged = false;
        for (size_t k = 0; k < r.mono.size(); k++) {
            piece &g = r.mono[k];
            if (g.id == f.id) {
                if (is_atom(f.id) || (double)g.exp + f.exp > MAX_EXPONENT) st.decline = true;
                g.exp += f.exp;
                // sign*sign and i#*i# cancel where the first of them stood.
                fold_piece(r, k, st);
                merged = true;
                break;
            }
            // Two powers of one base (up to sign) would be merged by the
            // rules into one power: not a case for this path.
            if (is_atom(f.id) && is_atom(g.id) &&
                st.atoms[(size_t)(-f.id - 1)].abs_id == st.atoms[(size_t)(-g.id - 1)].abs_id)
                st.decline = true;
        }
        if (!merged) r.mono.push_back(f);
    }
    finish_key(r);
    r.folded = r.key.empty() && !r.mono.empty();
}

term multiply(const term &a, const term &b, run_state &st) {
    term r;
    multiply_into(r, a, b, st);
    return r;
}

// ---------------------------------------------------------------- reading

bool is_sum_op(int op) { return op == OP_PLUS || op == OP_MINUS; }

// Smallest operator level in [s, e); the operand's level for one token.
int top_level(const token *p, int s, int e) {
    if (e - s == 1) return p[s].level;
    int lv = p[s + 1].level;
    for (int k = s + 3; k < e; k += 2)
        if (p[k].level < lv) lv = p[k].level;
    return lv;
}

// Operator code at the top of [s, e), 0 for one token.
int top_op(const token *p, int s, int e) {
    if (e - s == 1) return 0;
    int lv = top_level(p, s, e);
    for (int k = s + 1; k < e; k += 2)
        if (p[k].level == lv) return p[k].value.op;
    return 0;
}

struct item {
    int s, e, op;  // range and the operator before it (0 for the first)
};

// The operands of the group at the top of [s, e).
void split(const token *p, int s, int e, std::vector<item> &out) {
    out.clear();
    if (e - s == 1) {
        out.push_back({s, e, 0});
        return;
    }
    int lv = top_level(p, s, e);
    int start = s, op = 0;
    for (int k = s + 1; k < e; k += 2) {
        if (p[k].level != lv) continue;
        out.push_back({start, k, op});
        op = p[k].value.op;
        start = k + 1;
    }
    out.push_back({start, e, op});
}

// A constant factor: finite and non-zero (a zero would remove its product
// in a way this path does not follow).
bool read_constant(const token &c, double *value, run_state &st) {
    double d = c.value.constant;
    if (!std::isfinite(d) || d == 0.0) return false;
    if (std::fabs(d) > EXACT_LIMIT) st.big = true;
    if (d != std::floor(d)) st.fractions = true;
    *value = d;
    return true;
}

// A variable that multiplies like an ordinary one: also e# and pi, and sign
// variables and i#, whose squares fold to 1 and -1 (fold_piece).
bool polynomial_var(long v) {
    if (v < 0 || v > INT32_MAX) return false;
    return is_ordinary_var(v) || var_base(v) == VC_SIGN || v == VC_I || v == VC_E || v == VC_PI;
}

// A constant power b^q with b > 0 and q not an integer (2^0.5): a factor of
// its own (see CPOW_ID), whose copies fold into the coefficient once their
// exponents add up to an integer.  The rules fold those with their own
// rounding: where they finish, the side is left to them.
bool read_constant_power(double b, double q, term &x, run_state &st) {
    if (!std::isfinite(b) || !(b > 0.0) || !std::isfinite(q) || q == std::floor(q)) return false;
    size_t k = 0;
    while (k < st.cpows.size() && (st.cpows[k].first != b || st.cpows[k].second != q)) k++;
    if (k == st.cpows.size()) {
        if (k > 1000) return false;
        st.cpows.push_back({b, q});
    }
    // The folded powers of an integer base are integers; other bases are
    // rounded where the rules round them.
    if (b != std::floor(b)) st.unsure = true;
    x.mono.push_back({CPOW_ID - (int32_t)k, 1});
    return true;
}

// A factor that is a constant, an ordinary variable or an ordinary variable
// to a positive integer constant: multiplies it into x.  False otherwise.
bool read_simple_factor(const token *p, int s, int e, term &x, run_state &st) {
    if (e - s == 1) {
        if (p[s].kind == K_CONSTANT) {
            double d;
            if (!read_constant(p[s], &d, st)) return false;
            x.coef *= d;
            return true;
        }
        if (p[s].kind != K_VARIABLE || !polynomial_var(p[s].value.variable)) return false;
        x.mono.push_back({(int32_t)p[s].value.variable, 1});
        return true;
    }
    if (e - s != 3 || p[s + 1].value.op != OP_POWER) return false;
    const token &b = p[s], &x_ = p[s + 2];
    if (x_.kind != K_CONSTANT) return false;
    double k = x_.value.constant;
    if (b.kind == K_CONSTANT) return read_constant_power(b.value.constant, k, x, st);
    if (b.kind != K_VARIABLE || !polynomial_var(b.value.variable)) return false;
    if (!(k >= 1.0 && k <= MAX_EXPONENT) || k != std::floor(k)) return false;
    x.mono.push_back({(int32_t)b.value.variable, (int32_t)k});
    // The rules fold a written power of a sign variable or of i# in a pass
    // of their own, which may leave it as sign^1: where they finish, theirs.
    if (var_base(b.value.variable) == VC_SIGN || b.value.variable == VC_I) st.unsure = true;
    fold_piece(x, x.mono.size() - 1, st);
    return true;
}

// A monomial [s, e): a product of simple factors (no division).  Fills x
// with its coefficient and factors in order, merging repeated variables.
bool read_monomial(const token *p, int s, int e, term &x, run_state &st) {
    x.coef = 1.0;
    x.mono.clear();
    std::vector<item> fs;
    int op = top_op(p, s, e);
    if (op == OP_TIMES) {
        split(p, s, e, fs);
    } else if (op == 0 || op == OP_POWER) {
        fs.push_back({s, e, 0});
    } else {
        return false;
    }
    for (const item &f : fs) {
        if (f.op == OP_DIVIDE) return false;
        term g;
        g.coef = 1.0;
        if (!read_simple_factor(p, f.s, f.e, g, st)) return false;
        x = multiply(x, g, st);
    }
    finish_key(x);
    return true;
}

// The size of a polynomial written out fully distributed, before any like
// terms are merged: its terms and its tokens.
struct written_size {
    double terms = 0, tokens = 0;
};

// The polynomial [s, e) of sums and products nested to any depth (no
// division, no power of a sum), multiplied out with like terms merged as
// they are formed: its terms in first-product order, none zero.  *size:
// the size of its fully distributed form.
bool read_nested(const token *p, int s, int e, std::vector<term> &out, run_state &st, int depth,
                 written_size *size) {
    if (depth > 200) return false;
    const int op = top_op(p, s, e);
    std::vector<item> parts;
    out.clear();
    if (is_sum_op(op) || op == OP_TIMES) {
        split(p, s, e, parts);
    } else {
        term x;
        x.coef = 1.0;
        if (!read_simple_factor(p, s, e, x, st)) return false;
        finish_key(x);
        out.push_back(std::move(x));
        *size = {1, (double)(e - s)};
        return true;
    }
    poly acc;
    std::vector<term> sub;
    written_size part;
    term scratch;
    if (is_sum_op(op)) {
        *size = {0, 0};
        for (const item &t : parts) {
            if (!read_nested(p, t.s, t.e, sub, st, depth + 1, &part)) return false;
            size->terms += part.terms;
            size->tokens += part.tokens;
            for (term &x : sub) {
                if (t.op == OP_MINUS) x.coef = -x.coef;
                acc.add(std::move(x), st);
            }
        }
    } else {
        term one;
        one.coef = 1.0;
        finish_key(one);
        acc.add(std::move(one), st);
        poly next;
        const size_t max_terms = (size_t)n_tokens / 2 + 1;
        bool first = true;
        for (const item &f : parts) {
            if (f.op == OP_DIVIDE || !read_nested(p, f.s, f.e, sub, st, depth + 1, &part)) return false;
            // Each written term of the product takes one term of each factor,
            // joined by *.
            if (first)
                *size = part;
            else
                *size = {size->terms * part.terms,
                         size->tokens * part.terms + part.tokens * size->terms + size->terms * part.terms};
            first = false;
            next.clear();
            for (const term &a : acc.t) {
                if (a.coef == 0.0) continue;
                budget_check();
                for (const term &b : sub) {
                    multiply_into(scratch, a, b, st);
                    next.add_copy(scratch, st);
                }
                if (next.t.size() > max_terms) error_huge();
            }
            if (st.decline) return false;
            std::swap(acc, next);
        }
    }
    for (term &x : acc.t)
        if (x.coef != 0.0) {
            out.push_back(std::move(x));
        }
    return true;
}

// The terms of the sum [s, e), in order, each with its sign applied.  A
// term that is a product holding sums is multiplied out in its place
// (st.nested).  *size (may be null): the size of the sum fully distributed,
// its operators left out.
bool read_sum(const token *p, int s, int e, std::vector<term> &out, run_state &st,
              written_size *size = nullptr) {
    std::vector<item> ts;
    split(p, s, e, ts);
    out.clear();
    std::vector<term> sub;
    written_size total, part;
    for (const item &t : ts) {
        term x;
        if (!read_monomial(p, t.s, t.e, x, st)) {
            if (st.decline || !read_nested(p, t.s, t.e, sub, st, 0, &part)) return false;
            st.nested = true;
            total.terms += part.terms;
            total.tokens += part.tokens;
            for (term &y : sub) {
                if (t.op == OP_MINUS) y.coef = -y.coef;
                out.push_back(std::move(y));
            }
            continue;
        }
        if (t.op == OP_MINUS) x.coef = -x.coef;
        out.push_back(std::move(x));
        total.terms += 1;
        total.tokens += t.e - t.s;
    }
    if (size) *size = total;
    return true;
}

// ---------------------------------------------------------------- writing

// Appends the term x of a sum (first: it opens the sum) at the given level:
// its constant in front unless that is 1 (or, after the first term, -1,
// whose sign goes into the operator before it), then its factors.
void write_term(std::vector<token> &out, const term &x, bool first, int level, const token *src,
                const std::vector<atom_use> &uses, const run_state &st) {
    double c = x.coef;
    if (!first) {
        out.push_back(make_operator(c < 0 ? OP_MINUS : OP_PLUS, level - 1));
        c = std::fabs(c);
    }
    bool lead = x.key.empty() || c != 1.0;
    if (lead) out.push_back(make_constant(c, level));
    for (const piece &f : x.mono) {
        if (f.exp == 0) continue;
        if (lead) out.push_back(make_operator(OP_TIMES, level));
        lead = true;
        if (is_cpow(f.id)) {
            const auto &[b, q] = st.cpows[(size_t)(CPOW_ID - f.id)];
            out.push_back(make_constant(b, level + 1));
            out.push_back(make_operator(OP_POWER, level + 1));
            out.push_back(make_constant(q * f.exp, level + 1));
        } else if (f.id >= 0) {
            out.push_back(make_variable(f.id, level + 1));
            if (f.exp != 1) {
                out.push_back(make_operator(OP_POWER, level + 1));
                out.push_back(make_constant((double)f.exp, level + 1));
            }
        } else {
            const atom_use &u = uses[(size_t)f.form];
            int lv = top_level(src, u.s, u.e);
            for (int k = u.s; k < u.e; k++) {
                token t = src[k];
                t.level = t.level - lv + level + 1;
                out.push_back(t);
            }
        }
        if (out.size() > (size_t)n_tokens) error_huge();
    }
}

// The sum of the terms with non-zero coefficients (0 when there are none),
// in level normal form.
void write_poly(std::vector<token> &out, const std::vector<term> &terms, const token *src,
                const std::vector<atom_use> &uses, const run_state &st) {
    out.clear();
    bool first = true;
    for (const term &x : terms) {
        if (x.coef == 0.0) continue;
        write_term(out, x, first, 2, src, uses, st);
        first = false;
        if (out.size() > (size_t)n_tokens) error_huge();
    }
    if (out.empty()) out.push_back(make_constant(0.0, 1));
    int n = (int)out.size();
    organize(out.data(), &n);
}

// ---------------------------------------------------------------- the side

// One factor of a top-level term, as a list of terms to multiply by.
struct factor_terms {
    std::vector<term> terms;
    double raw_tokens;  // tokens of all its pieces together, fully distributed
    double raw_terms;   // its terms fully distributed
    bool is_sum;
};

class side_reader {
public:
    side_reader(const token *p, run_state &st) : p_(p), st_(st) {}

    std::vector<atom_use> uses;  // every atom as written, in reading order

    // Reads the factor [s, e) of a top-level term.
    bool read_factor(int s, int e, factor_terms &f) {
        f.terms.clear();
        f.is_sum = false;
        int op = top_op(p_, s, e);
        if (is_sum_op(op)) {
            written_size size;
            if (!read_sum(p_, s, e, f.terms, st_, &size)) return false;
            f.is_sum = true;
            f.raw_tokens = size.tokens;
            f.raw_terms = size.terms;
            return true;
        }
        f.raw_tokens = e - s;
        f.raw_terms = 1;
        term x;
        x.coef = 1.0;
        if (op == OP_POWER && e - s > 3) {
            int id = read_atom(s, e);
            if (id < 0) return false;
            uses.push_back({s, e});
            x.mono.push_back({-(id + 1), 1, (int32_t)uses.size() - 1});
        } else if (!read_simple_factor(p_, s, e, x, st_)) {
            return false;
        }
        finish_key(x);
        f.terms.push_back(std::move(x));
        return true;
    }

private:
    const token *p_;
    run_state &st_;

    // A power of a sum to a constant, whose base is already simplified
    // (the rules would leave it as it stands): its atom index, or -1.
    int read_atom(int s, int e) {
        int lv = top_level(p_, s, e);
        int pw = -1;
        for (int k = s + 1; k < e; k += 2)
            if (p_[k].level == lv) {
                pw = k;
                break;
            }
        if (pw < 0 || p_[pw].value.op != OP_POWER || pw + 2 != e) return -1;
        // A negative exponent would become a division, an exponent of 1
        // would be dropped: neither power stands as it is.
        const token &ex = p_[pw + 1];
        if (ex.kind != K_CONSTANT || !std::isfinite(ex.value.constant)) return -1;
        if (!(ex.value.constant > 0.0) || ex.value.constant == 1.0) return -1;
        // Exponents are compared with a tolerance by the rules, exactly here.
        if (ex.value.constant != std::floor(ex.value.constant)) st_.unsure = true;
        if (!is_sum_op(top_op(p_, s, pw))) return -1;
        std::vector<term> base;
        run_state local;
        if (!read_sum(p_, s, pw, base, local) || local.decline || local.unsure || local.rounding() || local.fractions || local.nested)
            return -1;
        if (base.empty() || !(base[0].coef > 0)) return -1;
        // Simplified: writing the combined base gives its tokens back.
        poly combined;
        for (term &t : base) combined.add(term(t), local);
        if (combined.t.size() != base.size() || local.mixed) return -1;
        std::vector<token> text;
        write_poly(text, combined.t, p_, uses, local);
        int blv = top_level(p_, s, pw);
        if ((int)text.size() != pw - s) return -1;
        for (int k = 0; k < pw - s; k++) {
            const token &a = text[(size_t)k], &b = p_[s + k];
            if (a.kind != b.kind || a.level != b.level - blv + 1) return -1;
            if (a.kind == K_CONSTANT ? a.value.constant != b.value.constant
                                     : a.value.variable != b.value.variable)
                return -1;
        }
        // Canonical text: the sorted terms with coefficients, and the exponent.
        std::vector<std::pair<std::vector<uint64_t>, double>> sorted;
        for (const term &t : combined.t) sorted.push_back({{t.key.begin(), t.key.end()}, t.coef});
        std::sort(sorted.begin(), sorted.end());
        std::string text_key, abs_key;
        double sign = sorted[0].second < 0 ? -1.0 : 1.0;
        for (const auto &[k, c] : sorted) {
            for (uint64_t w : k) {
                text_key.append((const char *)&w, sizeof w);
                abs_key.append((const char *)&w, sizeof w);
            }
            double c2 = c * sign;
            text_key.append((const char *)&c, sizeof c);
            abs_key.append((const char *)&c2, sizeof c2);
            text_key.push_back(';');
            abs_key.push_back(';');
        }
        text_key.append((const char *)&ex.value.constant, sizeof(double));
        auto abs_it = st_.atom_abs_ids.emplace(abs_key, (int)st_.atom_abs_ids.size()).first;
        auto it = st_.atom_ids.find(text_key);
        if (it != st_.atom_ids.end()) return it->second;
        int id = (int)st_.atoms.size();
        st_.atoms.push_back({abs_it->second});
        st_.atom_ids.emplace(text_key, id);
        return id;
    }
};


// The power k of the smallest 2^k (k <= 60) that makes c an integer; -1
// when there is none (0.1, 1/3).
int dyadic_power(double c) {
    for (int k = 0; k <= 60; k++) {
        const double s = std::ldexp(c, k);
        if (s == std::floor(s)) return k;
    }
    return -1;
}

// True when every coefficient of the side is a fraction of denominator 2^k
// and every sum and product of them, in any order, is exact in a double: the
// denominators of a product of one term from each factor multiply to at most
// 2^D, and any partial sum of all those products is at most M in size, so
// M*2^D below 2^53 keeps every value an exact multiple of 2^-D.
bool exact_fractions(const std::vector<std::vector<factor_terms>> &factors) {
    int d_total = 0;
    double m = 0;
    for (const auto &fs : factors) {
        double prod = 1;
        for (const factor_terms &ft : fs) {
            int d = 0;
            double abs_sum = 0;
            for (const term &t : ft.terms) {
                const int k = dyadic_power(t.coef);
                if (k < 0) return false;
                d = std::max(d, k);
                abs_sum += std::fabs(t.coef);
            }
            d_total += d;
            if (d_total > 52) return false;
            prod *= abs_sum;
        }
        m += prod;
    }
    return std::ldexp(m, d_total) < EXACT_LIMIT;
}


// ---------------------------------------------------------------- packed mode

// A side whose factors hold at most eight distinct plain variables
// (ordinary ones, e# and pi: nothing folds), no constant power and no power
// of a sum, and whose products cannot raise an exponent past 255: each
// term's exponents fit in the bytes of one word (term::packed), a product's
// word is the sum of its factors' words, and equal words are equal keys.
// Like products are then found by the word alone; the factor list and the
// key are built only for a product that makes a new term.
struct packing {
    int32_t ids[8];
    int n = 0;
    int slot(int32_t id) const {
        for (int k = 0; k < n; k++)
            if (ids[k] == id) return k;
        return -1;
    }
};

bool make_packing(const std::vector<std::vector<factor_terms>> &factors, packing *pk) {
    pk->n = 0;
    for (const auto &fs : factors) {
        int64_t reach[8] = {};  // the highest exponent a product can have
        for (const factor_terms &ft : fs) {
            int64_t most[8] = {};
            for (const term &t : ft.terms)
                for (const piece &f : t.mono) {
                    if (f.id < 0 || var_base(f.id) == VC_SIGN || f.id == VC_I || f.exp < 0) return false;
                    int k = pk->slot(f.id);
                    if (k < 0) {
                        if (pk->n == 8) return false;
                        k = pk->n++;
                        pk->ids[k] = f.id;
                    }
                    most[k] = std::max<int64_t>(most[k], f.exp);
                }
            for (int k = 0; k < 8; k++)
                if ((reach[k] += most[k]) > 255) return false;
        }
    }
    return true;
}

// Sets t's word and makes its hash the word's.
void pack_term(term &t, const packing &pk) {
    uint64_t w = 0;
    for (const piece &f : t.mono) w += (uint64_t)f.exp << (8 * pk.slot(f.id));
    t.packed = w;
    t.hash = scramble(w);
}

// ---------------------------------------------------------------- one variable

// The variable of ts when every term is a constant or a constant times one
// power of the same plain variable (no sign variable or i#, which fold);
// *top: the highest exponent.  false otherwise.  *v: -1 to take any
// variable, else the one the terms must hold.
bool one_variable(const std::vector<term> &ts, int32_t *v, int64_t *top) {
    *top = 0;
    for (const term &t : ts) {
        if (t.mono.empty()) continue;
        if (t.mono.size() > 1) return false;
        const piece &f = t.mono[0];
        if (f.id < 0 || var_base(f.id) == VC_SIGN || f.id == VC_I || f.exp <= 0) return false;
        if (*v >= 0 && f.id != *v) return false;
        *v = f.id;
        *top = std::max<int64_t>(*top, f.exp);
    }
    return true;
}

// A polynomial in one variable with its coefficients in an array by
// exponent: the terms in first-product order, as poly keeps them.
struct dense_poly {
    std::vector<int32_t> order;  // exponents, in first-product order
    std::vector<double> c;       // coefficient by exponent
    std::vector<int> place;      // index in order by exponent, -1: none

    void reset(int64_t top) {
        order.clear();
        c.assign((size_t)top + 1, 0.0);
        place.assign((size_t)top + 1, -1);
    }
};

int32_t exponent_of(const term &t) { return t.mono.empty() ? 0 : t.mono[0].exp; }

// next = acc * f, with every product and merge made in the order and with
// the checks of multiply_into and poly::add (the same coefficients, the
// same flags).  false when more than max_terms terms are formed.
// Track: whether the flags are wanted (the rules would finish, so they
// decide between this result, the replay and the rules).
template <bool Track>
bool dense_multiply(const dense_poly &acc, const std::vector<term> &f, int64_t top, dense_poly &next,
                    run_state &st, size_t max_terms) {
    next.reset(top);
    // The flags in locals: the compiler cannot keep st's in registers.
    bool arith = false, big = false, mixed = false;
    double *c = next.c.data();
    int *place = next.place.data();
    for (int32_t ea : acc.order) {
        const double ca = acc.c[(size_t)ea];
        if (ca == 0.0) continue;
        const bool unit = std::fabs(ca) == 1.0;
        for (const term &b : f) {
            const double x = ca * b.coef;
            if constexpr (Track) {
                arith |= !unit && std::fabs(b.coef) != 1.0;
                big |= !(std::fabs(x) <= EXACT_LIMIT);
            }
            const size_t e = (size_t)(ea + exponent_of(b));
            if (place[e] < 0) {
                place[e] = (int)next.order.size();
                next.order.push_back((int32_t)e);
                c[e] = x;
                continue;
            }
            if constexpr (Track) mixed |= (c[e] < 0) != (x < 0);
            c[e] += x;
            if constexpr (Track) {
                arith = true;
                big |= !(std::fabs(c[e]) <= EXACT_LIMIT);
            }
        }
        if (next.order.size() > max_terms) break;
    }
    st.arith |= arith;
    st.big |= big;
    st.mixed |= mixed;
    return next.order.size() <= max_terms;
}

// Multiplies acc by fs[*k], fs[*k + 1], ... while acc and those factors are
// polynomials in one and the same variable, in dense arrays instead of
// hashed terms (the same result: see dense_multiply), and moves *k past the
// factors taken.  Returns 1 when it took any, 0 when fs[*k] is not such a
// factor (acc and *k unchanged), -1 when a product has more than max_terms
// terms.  pk: the packing in force, or null.  track: whether the flags of
// st are wanted (they decide only where the rules would finish).
int dense_run(poly &acc, const std::vector<factor_terms> &fs, size_t *k, run_state &st, size_t max_terms,
              const packing *pk, bool track) {
    int32_t v = -1;
    int64_t top_acc, top_f;
    if (!one_variable(acc.t, &v, &top_acc)) return 0;
    size_t end = *k;
    int64_t top = top_acc;
    // A dense array is used only where the terms fill a good part of it.
    while (end < fs.size() && one_variable(fs[end].terms, &v, &top_f) && top + top_f <= MAX_EXPONENT &&
           top + top_f <= 8 * (int64_t)(acc.t.size() + fs[end].terms.size()) * (int64_t)(end - *k + 1) + 64) {
        top += top_f;
        end++;
    }
    if (end == *k || v < 0) return 0;
    dense_poly a, b;
    a.reset(top_acc);
    for (const term &t : acc.t) {
        const int32_t e = exponent_of(t);
        a.place[(size_t)e] = (int)a.order.size();
        a.order.push_back(e);
        a.c[(size_t)e] = t.coef;
    }
    top = top_acc;
    for (; *k < end; ++*k) {
        one_variable(fs[*k].terms, &v, &top_f);
        top += top_f;
        const bool fit = track ? dense_multiply<true>(a, fs[*k].terms, top, b, st, max_terms)
                               : dense_multiply<false>(a, fs[*k].terms, top, b, st, max_terms);
        if (!fit) return -1;
        std::swap(a, b);
    }
    acc.clear();
    for (int32_t e : a.order) {
        term t;
        t.coef = a.c[(size_t)e];
        if (e > 0) t.mono.push_back({v, e});
        finish_key(t);
        if (pk) pack_term(t, *pk);
        acc.add_new(std::move(t));
    }
    return 1;
}

// ---------------------------------------------------------------- replay

// Most distributed products replay_merging is asked to handle.
constexpr double MAX_REPLAY = 1 << 20;

// Every product of the distributed form, in the order the rules write it
// (each top-level term's factors multiplied out left to right, its sign
// applied), with no like terms merged.  False when a product is not one
// this path can follow.
bool distribute(const std::vector<item> &top, const std::vector<std::vector<factor_terms>> &factors,
                std::vector<term> &raw, run_state &st) {
    std::vector<term> acc, next;
    for (size_t i = 0; i < top.size(); i++) {
        term one;
        one.coef = top[i].op == OP_MINUS ? -1.0 : 1.0;
        finish_key(one);
        acc.assign(1, one);
        for (const factor_terms &ft : factors[i]) {
            next.clear();
            for (const term &a : acc)
                for (const term &b : ft.terms) next.push_back(multiply(a, b, st));
            if (st.decline) return false;
            std::swap(acc, next);
        }
        for (term &x : acc) raw.push_back(std::move(x));
    }
    return true;
}

// The ordering pass on a sum of the terms order[] (coefficients c): a sum
// opening with a negative term trades it for the first positive term.
void move_negative_lead(std::vector<int> &order, const std::vector<double> &c) {
    if (order.empty() || !(c[(size_t)order[0]] < 0)) return;
    for (size_t k = 1; k < order.size(); k++) {
        if (c[(size_t)order[k]] > 0) {
            std::swap(order[0], order[k]);
            return;
        }
    }
}

// Replays on the distributed terms what the simplifier's loop does with
// them.  The constants are folded into the first of them (and vanish when
// they cancel).  Then, round by round until a round merges nothing: every
// term takes in the next like term after it that no earlier term took (a
// term merges once per round); a term that cancels becomes the constant 0
// where it stands, so it takes in the constants after it (and vanishes
// only when they cancel too); and a sum that opens with a negative term has
// it traded for the first positive one.  raw is replaced by the surviving
// terms in their order, each with its own factor order and the merged
// coefficient.  For integer coefficients that stay exact the arithmetic is
// the rules' arithmetic.
void replay_merging(std::vector<term> &raw) {
    // Like terms by key: class ids.
    std::vector<int> cls(raw.size());
    std::unordered_map<uint64_t, std::vector<int>> firsts;  // hash -> first term of each class
    int n_classes = 0;
    for (size_t i = 0; i < raw.size(); i++) {
        std::vector<int> &cands = firsts[raw[i].hash];
        int k = -1;
        for (int j : cands)
            if (raw[(size_t)j].key == raw[i].key) k = cls[(size_t)j];
        if (k < 0) {
            k = n_classes++;
            cands.push_back((int)i);
        }
        cls[i] = k;
    }
    std::vector<double> c(raw.size());
    std::vector<char> constant(raw.size());
    for (size_t i = 0; i < raw.size(); i++) {
        c[i] = raw[i].coef;
        constant[i] = raw[i].key.empty();
    }

    // Folds the constants of order into the first of them, in order; drops
    // it when they cancel.
    auto fold_constants = [&](std::vector<int> &order) {
        int first = -1;
        size_t m = 0;
        for (int i : order) {
            if (constant[(size_t)i]) {
                if (first >= 0) {
                    c[(size_t)first] += c[(size_t)i];
                    continue;
                }
                first = i;
            }
            order[m++] = i;
        }
        order.resize(m);
        if (first >= 0 && c[(size_t)first] == 0.0)
            order.erase(std::find(order.begin(), order.end(), first));
    };

    std::vector<int> order(raw.size());
    for (size_t i = 0; i < raw.size(); i++) order[i] = (int)i;
    fold_constants(order);
    move_negative_lead(order, c);

    std::vector<int> pending((size_t)n_classes, -1);  // unpaired term of a class, by place
    std::vector<int> next;
    for (;;) {
        bool merged = false;
        next.clear();
        for (int i : order) {
            if (constant[(size_t)i]) {  // (also a cancelled term: no longer in its class)
                next.push_back(i);
                continue;
            }
            int &pk = pending[(size_t)cls[(size_t)i]];
            if (pk >= 0) {
                int t1 = next[(size_t)pk];
                c[(size_t)t1] += c[(size_t)i];
                if (c[(size_t)t1] == 0.0) constant[(size_t)t1] = 1;
                pk = -1;
                merged = true;
            } else {
                pk = (int)next.size();
                next.push_back(i);
            }
        }
        for (int i : next) pending[(size_t)cls[(size_t)i]] = -1;
        if (!merged) break;
        fold_constants(next);
        std::swap(order, next);
        move_negative_lead(order, c);
    }

    std::vector<term> out;
    out.reserve(order.size());
    for (int i : order) {
        raw[(size_t)i].coef = c[(size_t)i];
        if (constant[(size_t)i]) {
            raw[(size_t)i].mono.clear();
            raw[(size_t)i].key.clear();
        }
        out.push_back(std::move(raw[(size_t)i]));
    }
    raw = std::move(out);
}

}  // namespace

namespace {

// The factors items[k] of p whose operator before them is (or is not, by
// divisors) a division, joined by * at level lv into out.
void join_factors(const token *p, const std::vector<item> &items, bool divisors, int lv, std::vector<token> &out) {
    out.clear();
    for (const item &f : items) {
        if ((f.op == OP_DIVIDE) != divisors) continue;
        if (!out.empty()) out.push_back(make_operator(OP_TIMES, lv));
        out.insert(out.end(), p + f.s, p + f.e);
    }
}

// True when [s, e) is a sum or a power of a sum, holding an ordinary
// variable (the rules fold a constant divisor into the coefficients).
bool sum_or_power_of_sum(const token *p, int s, int e) {
    bool variable = false;
    for (int k = s; k < e; k += 2)
        if (p[k].kind == K_VARIABLE && is_ordinary_var(p[k].value.variable)) variable = true;
    if (!variable) return false;
    int op = top_op(p, s, e);
    if (is_sum_op(op)) return true;
    if (op != OP_POWER) return false;
    std::vector<item> parts;
    split(p, s, e, parts);
    return parts.size() == 2 && is_sum_op(top_op(p, parts[0].s, parts[0].e));
}

// A side that is one product with divisors, N1*N2*.../D1/D2...: the
// numerator's factors and the divisors' factors are multiplied out each on
// their own, as the rules do, and the side becomes N/D.  0 (p unchanged)
// unless the numerator holds a sum, every divisor is a sum or a power of
// one, and both parts are polynomial sides.
int divided_side(token *p, int *np) {
    const int n = *np;
    if (top_op(p, 0, n) != OP_TIMES) return 0;
    std::vector<item> fs;
    split(p, 0, n, fs);
    bool divided = false, num_sum = false;
    for (const item &f : fs) {
        if (f.op == OP_DIVIDE) {
            divided = true;
            if (!sum_or_power_of_sum(p, f.s, f.e)) return 0;
        } else if (sum_or_power_of_sum(p, f.s, f.e)) {
            num_sum = true;
        }
    }
    if (!divided || !num_sum || fs[0].op == OP_DIVIDE) return 0;
    const int lv = top_level(p, 0, n);
    std::vector<token> joined;
    // The parts may grow to the work area: room for it, left uninitialised
    // (only the pages written are ever touched).
    const size_t room = (size_t)n_tokens + 16;
    auto num = std::make_unique_for_overwrite<token[]>(room);
    auto den = std::make_unique_for_overwrite<token[]>(room);
    join_factors(p, fs, false, lv, joined);
    int n_num = (int)joined.size();
    std::copy(joined.begin(), joined.end(), num.get());
    join_factors(p, fs, true, lv, joined);
    int n_den = (int)joined.size();
    std::copy(joined.begin(), joined.end(), den.get());
    if (!uf_poly_tsimp(num.get(), &n_num) || !uf_poly_tsimp(den.get(), &n_den)) return 0;
    // A part that combines into one term is divided or multiplied through
    // by the rules: theirs.
    if (!is_sum_op(top_op(num.get(), 0, n_num)) || !is_sum_op(top_op(den.get(), 0, n_den))) return 0;
    if (n_num + n_den + 1 > n_tokens) error_huge();
    int k = 0;
    for (int i = 0; i < n_num; i++, k++) {
        p[k] = num[(size_t)i];
        p[k].level++;
    }
    p[k++] = make_operator(OP_DIVIDE, 1);
    for (int i = 0; i < n_den; i++, k++) {
        p[k] = den[(size_t)i];
        p[k].level++;
    }
    *np = k;
    organize(p, np);
    return 1;
}

}  // namespace

int uf_poly_tsimp(token *p, int *np) {
    if (*np < 1) return 0;
    organize(p, np);
    if (divided_side(p, np)) return 1;
    const int n = *np;
    run_state st;
    side_reader reader(p, st);

    // Read every top-level term's factors first: the size of the fully
    // distributed form decides whether the rules would finish.
    std::vector<item> top, fs;
    if (is_sum_op(top_op(p, 0, n)))
        split(p, 0, n, top);
    else
        top.assign(1, {0, n, 0});
    std::vector<std::vector<factor_terms>> factors(top.size());
    double raw_tokens = 0, raw_products = 0;
    for (size_t i = 0; i < top.size(); i++) {
        // A term that is a product of plain factors with integer constants
        // is read as one monomial, a factor of one term: the same product,
        // made in the same order, as multiplying its factors one by one.
        // (Fractions are read factor by factor: exact_fractions bounds
        // them by factor.)
        const bool had_fractions = st.fractions;
        term mono;
        if (read_monomial(p, top[i].s, top[i].e, mono, st) && (had_fractions || !st.fractions)) {
            factor_terms ft;
            ft.terms.push_back(std::move(mono));
            ft.raw_tokens = top[i].e - top[i].s;
            ft.raw_terms = 1;
            ft.is_sum = false;
            factors[i].push_back(std::move(ft));
            raw_tokens += top[i].e - top[i].s;
            raw_products += 1;
            continue;
        }
        st.fractions = had_fractions;
        if (st.decline) return 0;
        int op = top_op(p, top[i].s, top[i].e);
        if (op == OP_TIMES)
            split(p, top[i].s, top[i].e, fs);
        else
            fs.assign(1, {top[i].s, top[i].e, 0});
        double products = 1;
        for (const item &f : fs) {
            if (f.op == OP_DIVIDE) return 0;
            factor_terms ft;
            if (!reader.read_factor(f.s, f.e, ft) || st.decline) return 0;
            products *= ft.raw_terms;
            factors[i].push_back(std::move(ft));
        }
        for (const factor_terms &ft : factors[i])
            raw_tokens += products / ft.raw_terms * ft.raw_tokens;
        raw_tokens += products * (double)(fs.size() - 1);
        raw_products += products;
    }
    const bool rules_fit = raw_tokens + raw_products - 1 <= (double)n_tokens;

    // The distributed sum opens with the side's first token: a negative
    // constant there would be moved by the ordering pass before any term is
    // merged.
    if (p[0].kind == K_CONSTANT && p[0].value.constant < 0) st.unsure = true;

    // Multiply out term by term, factor by factor, merging as we go.
    const size_t max_terms = (size_t)n_tokens / 2 + 1;
    poly result, acc, next;
    term scratch;
    packing packs;
    const packing *pk = uf_packed_flag && make_packing(factors, &packs) ? &packs : nullptr;
    if (pk) {
        for (auto &fs : factors)
            for (factor_terms &ft : fs)
                for (term &t : ft.terms) pack_term(t, *pk);
        result.by_packed = acc.by_packed = next.by_packed = true;
    }
    for (size_t i = 0; i < top.size(); i++) {
        acc.clear();
        term one;
        one.coef = top[i].op == OP_MINUS ? -1.0 : 1.0;
        finish_key(one);
        if (pk) pack_term(one, *pk);
        acc.add(std::move(one), st);
        for (size_t k = 0; k < factors[i].size();) {
            const int dense = uf_dense_flag ? dense_run(acc, factors[i], &k, st, max_terms, pk, rules_fit) : 0;
            if (dense < 0) {
                if (rules_fit) return 0;
                error_huge();
            }
            if (dense > 0) continue;
            next.clear();
            for (const term &a : acc.t) {
                if (a.coef == 0.0) continue;
                budget_check();
                for (const term &b : factors[i][k].terms) {
                    if (pk) {
                        // What multiply_into and add() find, by the words.
                        const uint64_t w = a.packed + b.packed, h = scramble(w);
                        const double c = a.coef * b.coef;
                        if (std::fabs(a.coef) != 1.0 && std::fabs(b.coef) != 1.0) st.arith = true;
                        if (!(std::fabs(c) <= EXACT_LIMIT)) st.big = true;
                        if (next.merge_packed(c, w, h, st)) continue;
                        multiply_into(scratch, a, b, st);
                        scratch.packed = w;
                        scratch.hash = h;
                        next.add_new(term(scratch));
                        continue;
                    }
                    multiply_into(scratch, a, b, st);
                    next.add_copy(scratch, st);
                }
                if (next.t.size() > max_terms) {
                    if (rules_fit) return 0;
                    error_huge();
                }
            }
            if (st.decline) return 0;
            std::swap(acc, next);
            k++;
        }
        for (term &x : acc.t) {
            if (x.coef == 0.0) continue;
            result.add(std::move(x), st, true);
        }
        if (result.t.size() > max_terms) {
            if (rules_fit) return 0;
            error_huge();
        }
    }
    for (const term &x : result.t) {
        if (x.coef == 0.0) continue;
        if (x.coef < 0) st.mixed = true;  // the first term would be moved
        break;
    }
    // (Folded constant powers multiply coefficients past what the bound of
    // exact_fractions knows.)
    if (rules_fit && st.fractions && st.arith && (!st.cpows.empty() || !exact_fractions(factors)))
        st.unsure = true;
    // Where like products of both signs meet, the rules' merging is
    // replayed; it does not follow how they fold constant powers there.
    if (rules_fit && st.mixed && !st.cpows.empty()) st.unsure = true;
    if (rules_fit && (st.unsure || st.rounding() || st.nested)) return 0;
    // A coefficient past the largest double cannot be written.
    for (const term &x : result.t)
        if (!std::isfinite(x.coef)) error_huge();
    if (rules_fit && st.mixed) {
        if (raw_products > MAX_REPLAY) return 0;
        std::vector<term> raw;
        if (!distribute(top, factors, raw, st) || st.unsure || st.rounding()) return 0;
        replay_merging(raw);
        result.t = std::move(raw);
    }

    std::vector<token> out;
    write_poly(out, result.t, p, reader.uses, st);
    if (out.size() > (size_t)n_tokens) error_huge();
    memcpy(p, out.data(), sizeof(token) * out.size());
    *np = (int)out.size();
    check_expr(p, *np, "uf_poly_tsimp");
    elim_loop(p, np);
    uf_poly_handled++;
    return 1;
}
