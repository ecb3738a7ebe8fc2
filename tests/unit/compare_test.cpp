// se_compare: structural equality blind to operand order and unit factors,
// with the equal-except-for-sign answer; the var_tally comparators.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "core/flag_guard.h"
#include "core/parse.h"
#include "engine/simplify/compare.h"
#include "token_notation.h"

namespace {

// One pair of expressions in token notation and the verdict expected of se_compare. The field
// opposite is read only when equal is 1, so its 0 in the unequal rows is a filler and demands
// nothing.
struct compare_case {
    const char *what;
    const char *a;
    const char *b;
    int equal;
    int opposite;
};

// Inputs as typed, through the parser (levels in normal form).
const compare_case compare_cases[] = {
    {"x+y = y+x", "x+y", "y+x", 1, 0},
    {"x-y = -(y-x)", "x-y", "y-x", 1, 1},
    {"x-y != x+y", "x-y", "x+y", 0, 0},
    {"x+2 != x-2", "x+2", "x-2", 0, 0},
    {"x+y = -(-x-y)", "x+y", "-x-y", 1, 1},
    {"x+y != -x+y", "x+y", "-x+y", 0, 0},
    {"2*x = x*2", "2*x", "x*2", 1, 0},
    {"2*x != 3*x", "2*x", "3*x", 0, 0},
    {"3*x = -(-3*x)", "3*x", "-3*x", 1, 1},
    {"x = 1*x", "x", "1*x", 1, 0},
    {"x = -(-1*x)", "x", "-1*x", 1, 1},
    {"x/-1 = -x", "x/-1", "x", 1, 1},
    {"x*y/z = y/z*x", "x*y/z", "y/z*x", 1, 0},
    {"x/y != y/x", "x/y", "y/x", 0, 0},
    {"x^2 != x^3", "x^2", "x^3", 0, 0},
    {"a^b != b^a", "a^b", "b^a", 0, 0},
    {"x^2 = -(-1*x^2)", "x^2", "-1*x^2", 1, 1},
    {"x^2 and (-1*x)^2 differ as structures", "x^2", "(-1*x)^2", 0, 0},
    {"(x*y)^2 = (y*x)^2", "(x*y)^2", "(y*x)^2", 1, 0},
    {"x*(a+b) = (b+a)*x", "x*(a+b)", "(b+a)*x", 1, 0},
    {"x*(a-b) = -((b-a)*x)", "x*(a-b)", "(b-a)*x", 1, 1},
    {"x*(a-b) = -1*(b-a)*x", "x*(a-b)", "-1*(b-a)*x", 1, 0},
    {"a+b+c = -(-(a+b+c))", "a+b+c", "-(a+b+c)", 1, 1},
    {"x+0 is not x", "x+0", "x", 0, 0},
    {"3 = 3.00000000000001", "3", "3.00000000000001", 1, 0},
    {"3 = -(-3)", "3", "-3", 1, 1},
    {"3 != 3.001", "3", "3.001", 0, 0},
    {"0 = 0", "0", "0", 1, 0},
    {"constant != variable", "2", "x", 0, 0},
    {"x! = x!", "x!", "x!", 1, 0},
    {"x! != y!", "x!", "y!", 0, 0},
    {"x%y != y%x", "x%y", "y%x", 0, 0},
    {"x^y != x*y", "x^y", "x*y", 0, 0},
    {"sum != product", "x+y", "x*y", 0, 0},
    {"i#*x = x*i#", "i#*x", "x*i#", 1, 0},
    // The first pair of terms matched used to fix the sign of the whole sum:
    // -0.5 against - -0.5 (opposite) made the sums below unequal.
    {"one opposite pair does not decide a sum's sign", "-0.5 - -0.5 - z + 1",
     "1 - -0.5 - z + -0.5", 1, 0},
    {"x-x = x-x, not its opposite", "x-x", "x-x", 1, 0},
};

// Equality is symmetric, and so is its sign.
void check_both_ways(const char *what, const token *a, int na, const token *b, int nb, int equal,
                     int opposite_want) {
    int opposite = -1;
    EXPECT_EQ(se_compare(a, na, b, nb, &opposite) != 0, equal != 0) << what;
    if (equal) {
        EXPECT_EQ(opposite, opposite_want) << what;
    }
    opposite = -1;
    EXPECT_EQ(se_compare(b, nb, a, na, &opposite) != 0, equal != 0) << what << " (reversed)";
    if (equal) {
        EXPECT_EQ(opposite, opposite_want) << what << " (reversed)";
    }
}

std::vector<token> parsed(const char *text) {
    std::vector<token> buf((size_t)n_tokens);
    int n = 0;
    const char *rest = parse_section(buf.data(), &n, text);
    EXPECT_TRUE(rest != nullptr && n > 0) << "cannot parse " << text;
    buf.resize((size_t)(rest ? n : 0));
    return buf;
}

TEST(SeCompare, Table) {
    for (const compare_case &c : compare_cases) {
        std::vector<token> a = parsed(c.a), b = parsed(c.b);
        ASSERT_FALSE(a.empty() || b.empty()) << c.what;
        check_both_ways(c.what, a.data(), (int)a.size(), b.data(), (int)b.size(), c.equal,
                        c.opposite);
    }
    clear_all();
}

// Ranges whose levels matter: a range is compared at its own outermost level.
TEST(SeCompare, RangesAtAnyLevel) {
    std::vector<token> a = tn::parse("x:3 +:3 y:3"), b = tn::parse("y:1 +:1 x:1");
    check_both_ways("sum at level 3", a.data(), 3, b.data(), 3, 1, 0);
    // The factor x*y inside (x*y)^2 against y*x.
    std::vector<token> c = tn::parse("x:2 *:2 y:2 ^:1 2:1"), d = tn::parse("y:1 *:1 x:1");
    check_both_ways("sub-range", c.data(), 3, d.data(), 3, 1, 0);
}

TEST(SeCompare, SignVariablesEqualOnlyUnderSignFlag) {
    std::vector<token> a = tn::parse("sign1:1"), b = tn::parse("sign2:1");
    std::vector<token> pa = tn::parse("x:1 *:1 sign1:1"), pb = tn::parse("sign2:1 *:1 x:1");
    int opposite;
    EXPECT_FALSE(se_compare(a.data(), 1, b.data(), 1, &opposite));
    EXPECT_FALSE(se_compare(pa.data(), 3, pb.data(), 3, &opposite));
    const flag_guard<int> loose(sign_flag, 1);
    EXPECT_TRUE(se_compare(a.data(), 1, b.data(), 1, &opposite));
    EXPECT_TRUE(se_compare(pa.data(), 3, pb.data(), 3, &opposite));
    EXPECT_EQ(opposite, 0);
}

// x1+x2+...+xk built from k distinct variables.
std::vector<token> long_sum(int k) {
    std::vector<token> e;
    for (int i = 0; i < k; i++) {
        // An operator goes before each variable except the first, so k operands give 2k-1 tokens:
        // 797 for k = 399 and 799 for k = 400.
        if (i) e.push_back(make_operator(OP_PLUS, 1));
        // Consecutive codes keep the operands distinct, so none can be matched with the wrong
        // partner.
        e.push_back(make_variable(VAR_FIRST_NAMED + i, 1));
    }
    return e;
}

TEST(SeCompare, OperandLimitOfTheSecondRange) {
    int opposite;
    // The two sizes sit on either side of the limit: 399 operands must still compare equal, 400
    // must not.
    std::vector<token> s399 = long_sum(399), s400 = long_sum(400);
    EXPECT_TRUE(se_compare(s399.data(), (int)s399.size(), s399.data(), (int)s399.size(), &opposite));
    EXPECT_EQ(opposite, 0);
    // 400 operands at the top level: never equal, not even to itself.
    EXPECT_FALSE(se_compare(s400.data(), (int)s400.size(), s400.data(), (int)s400.size(), &opposite));
    // The limit is on the second range only.
    std::vector<token> x = tn::parse("x:1");
    EXPECT_FALSE(se_compare(s400.data(), (int)s400.size(), x.data(), 1, &opposite));
}

// x*(1+x*(1+x*(...))) nested depth times: the comparison recurses once per
// level, so its frames must stay small enough for the deepest expression a
// line can hold.
TEST(SeCompare, DeepNestingDoesNotExhaustTheStack) {
    // Each turn adds four tokens and two levels, so 3700 turns and the final operand make 14801
    // tokens, the last of them at level 7401.
    const int depth = 3700;
    std::vector<token> e;
    for (int d = 0; d < depth; d++) {
        // The product of turn d takes the odd level 2d+1 and the sum inside it the next even one:
        // levels 1 and 2 for d = 0, 3 and 4 for d = 1.
        int l = 2 * d + 1;
        e.push_back(make_variable(tn::var('x'), l));
        e.push_back(make_operator(OP_TIMES, l));
        e.push_back(make_constant(1, l + 1));
        e.push_back(make_operator(OP_PLUS, l + 1));
    }
    // The loop leaves off after a plus, so this operand is needed to complete the innermost sum.
    e.push_back(make_variable(tn::var('y'), 2 * depth + 1));
    std::vector<token> f = e;
    // The only difference lies in the deepest operand, so an answer that gave up part way down and
    // called the rest equal would be caught.
    f.back() = make_variable(tn::var('z'), 2 * depth + 1);
    int opposite;
    EXPECT_TRUE(se_compare(e.data(), (int)e.size(), e.data(), (int)e.size(), &opposite));
    EXPECT_FALSE(se_compare(e.data(), (int)e.size(), f.data(), (int)f.size(), &opposite));
}

TEST(VarTally, Comparators) {
    const int x = (int)tn::var('x'), y = (int)tn::var('y'), z = (int)tn::var('z');
    const int s = (int)tn::sign_var(1);
    // The counts tie in pairs, 3 for z and y and 1 for x and s, so both the count rule and the tie
    // rule are exercised. qsort is not stable, so the comparator itself has to settle the ties.
    var_tally t[] = {{x, 1}, {z, 3}, {s, 1}, {y, 3}};
    qsort(t, 4, sizeof t[0], compare_var_counts);
    // Larger count first, then the smaller encoded variable.
    EXPECT_EQ(t[0].variable, y);
    EXPECT_EQ(t[1].variable, z);
    EXPECT_EQ(t[2].variable, x);
    EXPECT_EQ(t[3].variable, s);
    // Sorts the result of the first sort again: only s has to move, from last to first, while y,
    // z, x keep their order.
    qsort(t, 4, sizeof t[0], compare_sign_var_counts);
    // Sign variables before everything else, whatever their count.
    EXPECT_EQ(t[0].variable, s);
    EXPECT_EQ(t[1].variable, y);
    EXPECT_EQ(t[2].variable, z);
    EXPECT_EQ(t[3].variable, x);
    // An entry compared with itself must give 0, as qsort needs a consistent order.
    EXPECT_EQ(compare_var_counts(&t[1], &t[1]), 0);
}

}  // namespace
