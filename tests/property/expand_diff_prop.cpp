// Multiplying out with like terms combined as the products are formed must
// print exactly what distributing everything first and combining afterwards
// prints, wherever the latter finishes: random products and powers of sums
// are expanded both ways (uf_fast_flag 1 and 0) and their one-line listings
// compared character for character.  Where only the combining way finishes,
// its result must keep the value of the input.
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/flag_guard.h"
#include "engine/test_hooks.h"
#include "../unit/fresh_session.h"
#include "prop_common.h"

#include "core/list.h"
#include "engine/expand/uf_poly.h"
#include "engine/expand/unfactor.h"

namespace {

// Whether the random sides also hold the constants e#, pi, i#, a sign
// variable and non-integer constants (0.5, 1.5, 2^0.5, 3^0.5).
bool g_special = false;

// A random monomial: a small coefficient (shown when not 1) and up to two of
// x, y, z, w, some squared (with g_special also e#, pi, i#, sign and a
// non-integer constant factor).  first: no sign in front.
// s += op + text, in two steps: g++ 12 warns of an overlap in the string
// operator+ of a literal and a temporary.
void append(std::string &s, const char *op, const std::string &text) {
    s += op;
    s += text;
}

// Whether the coefficients are also constants past 2^53, whose sums and
// products round (and 0.1, whose sums may), for sides already multiplied out.
bool g_big = false;

std::string monomial(std::mt19937 &rng, bool first) {
    static const char *coefs[] = {"1", "1", "1", "2", "3", "5", "0.5", "1.5", "2^0.5", "3^0.5"};
    static const char *big_coefs[] = {"1", "2", "0.1", "12345678901234567", "3e17", "9007199254740993"};
    if (g_big) {
        std::string s = first ? "" : rng() % 3 == 0 ? " - " : " + ";
        s += big_coefs[rng() % 6];
        for (int k = (int)(rng() % 3); k > 0; k--) {
            s += "*";
            s += "xyzw"[rng() % 4];
            if (rng() % 3 == 0) append(s, "^", std::to_string(2 + rng() % 3));
        }
        return s;
    }
    static const char *vars[] = {"x", "y", "z", "w", "e#", "pi", "i#", "sign"};
    const unsigned n_coefs = g_special ? 10 : 6, n_vars = g_special ? 8 : 4;
    std::string s;
    if (!first) s += rng() % 3 == 0 ? " - " : " + ";
    std::string c = coefs[rng() % n_coefs];
    int nv = (int)(rng() % 3);
    if (c != "1" || nv == 0) s += c;
    for (int k = 0; k < nv; k++) {
        if (c != "1" || k > 0) s += "*";
        s += vars[rng() % n_vars];
        if (rng() % 4 == 0) s += "^2";
    }
    return s;
}

std::string sum(std::mt19937 &rng) {
    int n = 2 + (int)(rng() % 3);
    std::string s = "(";
    for (int k = 0; k < n; k++) s += monomial(rng, k == 0);
    return s + ")";
}

// A product of one to three factors, each a sum, a power of a sum or a
// monomial, sometimes with a constant in front.
std::string product(std::mt19937 &rng, int max_power) {
    std::string s;
    if (rng() % 4 == 0) s += std::to_string(2 + rng() % 3) + "*";
    int nf = 1 + (int)(rng() % 3);
    for (int k = 0; k < nf; k++) {
        if (k > 0) s += "*";
        switch (rng() % 4) {
        case 0:
            s += '(';
            s += monomial(rng, true);
            s += ')';
            break;
        case 1: s += sum(rng); break;
        default:
            s += sum(rng);
            s += '^';
            s += std::to_string(2 + rng() % (unsigned)(max_power - 1));
            break;
        }
    }
    return s;
}


// Whether random sides are products of nested sums (below) instead.
bool g_nested = false;

// A sum whose terms are monomials, some times a nested sum of one level
// less: the Horner and recursive forms (x^2 + (2*y + 2)*x + (y^2 + 1)).
std::string nested_sum(std::mt19937 &rng, int depth) {
    int n = 2 + (int)(rng() % 3);
    std::string s = "(";
    for (int k = 0; k < n; k++) {
        s += monomial(rng, k == 0);
        if (depth > 0 && rng() % 2 == 0) append(s, "*", nested_sum(rng, depth - 1));
    }
    return s + ")";
}

// Whether random sides are a product over one or two divisors instead.
bool g_divided = false;

std::string random_side(std::mt19937 &rng, int max_power) {
    if (g_big) {  // a flat sum, sometimes times a sum of monomials of 1
        const bool times = rng() % 4 == 0;
        std::string s = times ? "(" : "";
        for (int k = 0, n = 2 + (int)(rng() % 8); k < n; k++) s += monomial(rng, k == 0);
        if (times) s += rng() % 2 ? ")*(x + y)" : ")*(x + 1)";
        return s;
    }
    if (g_divided) {
        std::string s = product(rng, max_power);
        for (int k = 1 + (int)(rng() % 2); k > 0; k--) {
            append(s, "/", sum(rng));
            if (rng() % 3 == 0) append(s, "^", std::to_string(2 + rng() % 2));
        }
        if (rng() % 3 == 0) append(s, "*", sum(rng));
        return s;
    }
    if (g_nested) {
        std::string s = nested_sum(rng, 1 + (int)(rng() % 3));
        for (int k = (int)(rng() % 4); k > 0; k--) append(s, "*", nested_sum(rng, 1 + (int)(rng() % 3)));
        if (rng() % 3 == 0) s += std::string(rng() % 2 ? " + " : " - ") + nested_sum(rng, 2);
        return s;
    }
    std::string s = product(rng, max_power);
    // A product, a monomial and the product subtracted again: every term
    // cancels but the monomial's, through pairs of both signs.
    if (rng() % 8 == 0) return s + " + " + monomial(rng, true) + " - " + s;
    if (rng() % 3 == 0) {
        s += rng() % 2 ? " + " : " - ";
        s += product(rng, max_power);
    }
    return s;
}

std::string listing(const std::vector<token> &e, int n) {
    int len = list_string_sub(e.data(), n, nullptr, 0);
    std::string s((size_t)len + 1, '\0');
    list_string_sub(e.data(), n, s.data(), 0);
    s.resize((size_t)len);
    return s;
}

// uf_simp on a copy of e with the given method; false when it aborted.
bool expand(const std::vector<token> &e, int fast, std::vector<token> &out, int &n) {
    out.assign((size_t)n_tokens + 16, token{});
    std::copy(e.begin(), e.end(), out.begin());
    n = (int)e.size();
    uf_fast_flag = fast;
    bool done = true;
    try {
        uf_simp(out.data(), &n);
    } catch (const abort_error &) {
        done = false;
    }
    uf_fast_flag = 1;
    return done;
}

struct tally {
    int compared = 0;     // both finished: listings compared
    int fast_taken = 0;   // ... and the combining way really ran
    int only_fast = 0;    // only the combining way finished: value checked
};

// Expands n_cases random sides both ways and checks them as described above.
tally run_cases(unsigned seed0, int n_cases, int max_power) {
    tally t;
    for (int c = 0; c < n_cases; c++) {
        const unsigned seed = seed0 + (unsigned)c;
        std::mt19937 rng(seed);
        const std::string text = random_side(rng, max_power);
        std::vector<token> e = prop_parse(text.c_str());
        if (e.empty()) {
            ADD_FAILURE() << "unparsable test input " << text;
            continue;
        }
        std::vector<token> slow, fast;
        int n_slow = 0, n_fast = 0;
        const long before = uf_poly_handled;
        const bool fast_done = expand(e, 1, fast, n_fast);
        const bool used = uf_poly_handled != before;
        const bool slow_done = expand(e, 0, slow, n_slow);
        if (slow_done) {
            t.compared++;
            if (used) t.fast_taken++;
            EXPECT_TRUE(fast_done) << "seed " << seed << ": " << text;
            if (fast_done) {
                EXPECT_EQ(listing(fast, n_fast), listing(slow, n_slow))
                    << "seed " << seed << ": " << text;
            }
        } else if (fast_done) {
            t.only_fast++;
            EXPECT_TRUE(prop_same_value(e.data(), (int)e.size(), fast.data(), n_fast, seed))
                << text;
        }
    }
    printf("%d compared (%d by combining), %d finished only by combining\n", t.compared,
           t.fast_taken, t.only_fast);
    return t;
}

// The distribute-first method is slow in the sanitizer build: fewer cases.
#ifdef VX_CHECK_BUILD
constexpr int CASES = 200, LARGE_CASES = 12;
#else
constexpr int CASES = 1000, LARGE_CASES = 40;
#endif

class ExpandDiffProp : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char *v : {"x", "y", "z", "w"}) prop_var(v);
    }
    void TearDown() override {
        uf_fast_flag = 1;
        g_special = false;
        g_nested = false;
        g_divided = false;
        g_big = false;
        uf_dense_flag = 1;
        uf_packed_flag = 1;
    }
};

TEST_F(ExpandDiffProp, SameListingAtDefaultWorkArea) {
    tally t = run_cases(1, CASES, 4);
    // The comparison must be real: most cases finish both ways, and the
    // combining way is taken in a good share of them.
    EXPECT_GE(t.compared, CASES / 2);
    EXPECT_GE(t.fast_taken, t.compared / 3);
    EXPECT_GE(t.only_fast, CASES / 100);
}

// Sides holding e#, pi, i#, sign and non-integer constants: e# and pi
// combine like variables, sign^2 and i#^2 fold to 1 and -1, and constant
// powers multiply into the coefficient once their exponents add up to an
// integer.
TEST_F(ExpandDiffProp, SameListingWithConstantsAndSigns) {
    g_special = true;
    tally t = run_cases(20000, CASES, 4);
    g_special = false;
    EXPECT_GE(t.compared, CASES / 2);
    EXPECT_GE(t.fast_taken, t.compared / 5);
    EXPECT_GE(t.only_fast, CASES / 100);
}

// A work area four times the default (-m 4): larger results, where the
// distributed form takes tens of thousands of tokens.
TEST_F(ExpandDiffProp, SameListingAtLargerWorkArea) {
    fresh_session large(4.0);
    ASSERT_TRUE(large.ready());
    tally t = run_cases(5000, LARGE_CASES, 6);
    EXPECT_GE(t.compared, LARGE_CASES / 2);
    EXPECT_GE(t.fast_taken, t.compared / 3);
}

// Products of sums nested two to four levels deep: multiplied out level by
// level where the distributed form cannot fit, by the rules where it can.
TEST_F(ExpandDiffProp, SameListingForNestedSums) {
    g_nested = true;
    tally t = run_cases(40000, CASES, 4);
    g_nested = false;
    EXPECT_GE(t.compared, CASES / 2);
    EXPECT_GE(t.only_fast, CASES / 100);
}

// A product over divisors that are sums or powers of sums: numerator and
// divisor multiplied out each on its own.
TEST_F(ExpandDiffProp, SameListingOverDivisors) {
    g_divided = true;
    tally t = run_cases(60000, CASES, 5);
    g_divided = false;
    EXPECT_GE(t.compared, CASES / 2);
    EXPECT_GE(t.fast_taken, t.compared / 3);
    EXPECT_GE(t.only_fast, CASES / 100);
}

// Sides already multiplied out whose constants are past exact sums: where
// no term meets another the side is written back as it stands; where like
// terms meet, the rules' own rounding decides.
TEST_F(ExpandDiffProp, SameListingWithLargeConstants) {
    g_big = true;
    tally t = run_cases(80000, CASES, 2);
    g_big = false;
    EXPECT_GE(t.compared, CASES / 2);
    EXPECT_GE(t.fast_taken, t.compared / 3);
}

// Runs uf_poly_tsimp on each side twice, with *flag 0 and 1, and expects
// the same answer, the same refusal and the same tokens to the last bit.
// Returns how many sides were multiplied out.
int same_tokens_either_way(int *flag, unsigned seed0, std::string (*side_text)(std::mt19937 &)) {
    int handled = 0;
    for (unsigned seed = seed0; seed < seed0 + (unsigned)CASES; seed++) {
        std::mt19937 rng(seed);
        const std::string text = side_text(rng);
        std::vector<token> e = prop_parse(text.c_str());
        if (e.empty()) {
            ADD_FAILURE() << "unparsable test input " << text;
            continue;
        }
        int n0 = (int)e.size();
        std::vector<token> side(e);
        side.resize((size_t)n_tokens + 16);
        uf_repeat(side.data(), &n0);  // the powers written as products, as uf_simp does
        side.resize((size_t)n0);
        std::vector<token> out[2];
        int n[2], result[2], code[2];
        for (int on = 0; on < 2; on++) {
            out[on] = side;
            out[on].resize((size_t)n_tokens + 16);
            n[on] = n0;
            *flag = on;
            result[on] = code[on] = 0;
            try {
                result[on] = uf_poly_tsimp(out[on].data(), &n[on]);
            } catch (const abort_error &err) {
                code[on] = err.code;
            }
        }
        *flag = 1;
        handled += result[1];
        EXPECT_EQ(result[1], result[0]) << "seed " << seed << ": " << text;
        EXPECT_EQ(code[1], code[0]) << "seed " << seed << ": " << text;
        if (n[1] != n[0]) {
            ADD_FAILURE() << "seed " << seed << ": " << text << " lengths " << n[1] << ", " << n[0];
            continue;
        }
        EXPECT_EQ(memcmp(out[1].data(), out[0].data(), sizeof(token) * (size_t)n[0]), 0)
            << "seed " << seed << ": " << text << "\n" << listing(out[1], n[1]) << "\n" << listing(out[0], n[0]);
    }
    printf("%d compared, %d multiplied out\n", CASES, handled);
    return handled;
}

const char *const test_coefs[] = {"1", "2", "3", "0.1", "1.5", "7", "12345678901234567", "3e17"};

// A product of sums in x (with powers of them), sometimes plus a term.
std::string one_variable_side(std::mt19937 &rng) {
    std::string text;
    for (int f = 0, nf = 1 + (int)(rng() % 4); f < nf; f++) {
        if (f > 0) text += "*";
        text += "(";
        for (int k = 0, nt = 1 + (int)(rng() % 4); k < nt; k++) {
            if (k > 0) text += rng() % 3 == 0 ? " - " : " + ";
            text += test_coefs[rng() % (k == 0 ? 6 : 8)];
            if (rng() % 4 != 0) append(text, "*x^", std::to_string(1 + rng() % 6));
        }
        text += ")";
        if (rng() % 3 == 0) append(text, "^", std::to_string(2 + rng() % 30));
    }
    if (rng() % 4 == 0) text += rng() % 2 ? " + 5*x" : " - x^3*(x + 1)";
    return text;
}

// Products and sums of products of sums in x, y, z, e# and pi, some nested,
// some with powers past what a byte of exponent holds.
const char *const test_vars[] = {"x", "y", "z", "e#", "pi"};

std::string several_variables_side(std::mt19937 &rng) {
    auto sum_text = [&](int depth, auto &self) -> std::string {
        std::string s = "(";
        for (int k = 0, nt = 1 + (int)(rng() % 4); k < nt; k++) {
            if (k > 0) s += rng() % 3 == 0 ? " - " : " + ";
            s += test_coefs[rng() % (k == 0 ? 6 : 8)];
            for (int v = (int)(rng() % 3); v > 0; v--) {
                s += "*";
                s += test_vars[rng() % 5];
                if (rng() % 3 == 0) append(s, "^", std::to_string(1 + (rng() % 8 == 0 ? 200 : rng() % 4)));
            }
            if (depth > 0 && rng() % 3 == 0) append(s, "*", self(depth - 1, self));
        }
        return s + ")";
    };
    std::string text;
    for (int t = 0, nt = 1 + (int)(rng() % 2); t < nt; t++) {
        if (t > 0) text += rng() % 2 ? " + " : " - ";
        for (int f = 0, nf = 1 + (int)(rng() % 3); f < nf; f++) {
            if (f > 0) text += "*";
            text += sum_text(1, sum_text);
            if (rng() % 4 == 0) append(text, "^", std::to_string(2 + rng() % 4));
        }
    }
    return text;
}

// Products of sums in one variable are multiplied in dense arrays: the
// same terms in the same order, with the same coefficients to the last bit
// (rounded sums past 2^53, fractions, cancellations), the same answer and
// the same refusal as the hashed terms, whether or not the rules could
// finish.
TEST_F(ExpandDiffProp, DenseProductsInOneVariableMatchHashedTerms) {
    EXPECT_GE(same_tokens_either_way(&uf_dense_flag, 90000, one_variable_side), CASES / 2);
}

// Like products found by their packed exponent words: the same as by their
// sorted keys, in one variable or several, nested or not.
TEST_F(ExpandDiffProp, PackedWordsMatchSortedKeys) {
    EXPECT_GE(same_tokens_either_way(&uf_packed_flag, 95000, several_variables_side), CASES / 5);
    uf_dense_flag = 0;  // the one-variable sides through the packed words too
    EXPECT_GE(same_tokens_either_way(&uf_packed_flag, 97000, one_variable_side), CASES / 2);
    uf_dense_flag = 1;
}

}  // namespace
