// elim_k (identity and absorbing constants) and elim_sign (powers of i# and
// of sign variables).
#include <gtest/gtest.h>

#include "core/flag_guard.h"
#include "engine/simplify/compare.h"
#include "token_notation.h"

namespace {

// One row of a table. Expressions are written as tokens, each followed by a colon and its
// parenthesis depth, so "x:2 +:2 1:2 ^:1 0:1" is (x+1)^0: the sum sits one level deeper than the
// power applied to it.
struct pass_case {
    const char *what;
    const char *in;
    const char *out;
    // Checked separately from the tokens, because 0 does not mean the expression is untouched: x*3
    // becomes 3*x and x/4 becomes 0.25*x, yet both rows expect 0.
    int ret;
};

// Levels matter as much as values. In "0-x*y" the new -1 takes the level of the product, 2, and
// x*y moves down to 3 so that it stays one operand. An infinity absorbs its sum only if no other
// infinity or nan occurs there, even inside a nested power.
const pass_case elim_k_cases[] = {
    {"x+0 -> x", "x:1 +:1 0:1", "x:1", 1},
    {"x-0 -> x", "x:1 -:1 0:1", "x:1", 1},
    {"0+x -> x", "0:1 +:1 x:1", "x:1", 1},
    {"1*x -> x", "1:1 *:1 x:1", "x:1", 1},
    {"x*1 -> x", "x:1 *:1 1:1", "x:1", 1},
    {"x^1 -> x", "x:1 ^:1 1:1", "x:1", 1},
    {"0*x -> 0", "0:1 *:1 x:1", "0:1", 1},
    {"x*0*y -> 0", "x:1 *:1 0:1 *:1 y:1", "0:1", 1},
    {"0/x -> 0", "0:1 /:1 x:1", "0:1", 1},
    {"0%x -> 0", "0:1 %:1 x:1", "0:1", 1},
    {"x^0 -> 1", "x:1 ^:1 0:1", "1:1", 1},
    {"(x+1)^0 -> 1", "x:2 +:2 1:2 ^:1 0:1", "1:1", 1},
    {"1^x -> 1", "1:1 ^:1 x:1", "1:1", 1},
    {"0-x -> -1*x", "0:1 -:1 x:1", "-1:2 *:2 x:2", 1},
    {"0-x+y -> (-1*x)+y", "0:1 -:1 x:1 +:1 y:1", "-1:2 *:2 x:2 +:1 y:1", 1},
    {"0-x*y -> -1*(x*y)", "0:1 -:1 x:2 *:2 y:2", "-1:2 *:2 x:3 *:3 y:3", 1},
    {"x/4 -> 0.25*x, not a change", "x:1 /:1 4:1", "0.25:1 *:1 x:1", 0},
    {"x/0.3 -> (10/3)*x", "x:1 /:1 0.3:1", "3.33333333333333:1 *:1 x:1", 0},
    {"x/sign -> x*sign", "x:1 /:1 sign:1", "x:1 *:1 sign:1", 0},
    {"x*3 -> 3*x", "x:1 *:1 3:1", "3:1 *:1 x:1", 0},
    {"x*y*2 -> 2*x*y", "x:1 *:1 y:1 *:1 2:1", "2:1 *:1 x:1 *:1 y:1", 0},
    {"2*x*3 left for constant folding", "2:1 *:1 x:1 *:1 3:1", "2:1 *:1 x:1 *:1 3:1", 0},
    {"y+x*-3 -> y-3*x", "y:1 +:1 x:2 *:2 -3:2", "y:1 -:1 3:2 *:2 x:2", 0},
    {"x+-2 -> x-2", "x:1 +:1 -2:1", "x:1 -:1 2:1", 0},
    {"x--2 -> x+2", "x:1 -:1 -2:1", "x:1 +:1 2:1", 0},
    {"x+-2*y -> x-2*y", "x:1 +:1 -2:2 *:2 y:2", "x:1 -:1 2:2 *:2 y:2", 0},
    {"x--2/y -> x+2/y", "x:1 -:1 -2:2 /:2 y:2", "x:1 +:1 2:2 /:2 y:2", 0},
    {"x+inf -> inf", "x:1 +:1 inf:1", "inf:1", 1},
    {"inf+x -> inf", "inf:1 +:1 x:1", "inf:1", 1},
    {"y-inf -> -inf", "y:1 -:1 inf:1", "-inf:1", 1},
    {"y+-inf -> -inf", "y:1 +:1 -inf:1", "-inf:1", 1},
    {"inf-inf is left", "inf:1 -:1 inf:1", "inf:1 -:1 inf:1", 0},
    {"x+inf+nan is left", "x:1 +:1 inf:1 +:1 nan:1", "x:1 +:1 inf:1 +:1 nan:1", 0},
    {"an infinity deep in the sum blocks", "x:1 +:1 inf:1 +:1 y:2 ^:2 inf:2",
     "x:1 +:1 inf:1 +:1 y:2 ^:2 inf:2", 0},
    {"y*(x+inf) -> y*inf", "y:1 *:1 x:2 +:2 inf:2", "y:1 *:1 inf:2", 1},
    {"x-y stays", "x:1 -:1 y:1", "x:1 -:1 y:1", 0},
    {"2^x stays", "2:1 ^:1 x:1", "2:1 ^:1 x:1", 0},
    {"x! stays", "x:1 !:1 0:1", "x:1 !:1 0:1", 0},
    {"identities inside a group", "y:1 ^:1 x:2 *:2 1:2", "y:1 ^:1 x:2", 1},
    {"several in one pass", "1:2 *:2 x:3 ^:3 1:3 +:1 0:1", "x:3", 1},
    // A constant divisor of 0 has no reciprocal; the division is left as it
    // is and the 0 is not taken for a zero factor of the product.
    {"x/0*y is left alone", "x:1 /:1 0:1 *:1 y:1", "x:1 /:1 0:1 *:1 y:1", 0},
};

TEST(ElimK, Table) {
    for (const pass_case &c : elim_k_cases) {
        std::vector<token> e = tn::parse(c.in);
        // The pass works in place and updates n, so the vector keeps its old size and only the
        // first n tokens are the result. No row here expects more tokens than it starts with, so
        // no spare room is added.
        int n = (int)e.size();
        int ret = elim_k(e.data(), &n);
        EXPECT_EQ(tn::dump(e.data(), n), tn::canon(c.out)) << c.what;
        EXPECT_EQ(ret, c.ret) << c.what;
    }
}

// An even power of i# becomes a power of -1 with half the exponent, left unevaluated. An odd power
// n leaves i# times (-1)^((n-1)/2): n = 3 gives -1, n = 5 gives 1. Under an even power, sign
// variables turn into 1 and negative constants lose their minus, but only as direct factors of the
// base, not as terms of a sum.
const pass_case elim_sign_cases[] = {
    {"i#^2 -> (-1)^1", "i#:1 ^:1 2:1", "-1:1 ^:1 1:1", 1},
    {"i#^4 -> (-1)^2", "i#:1 ^:1 4:1", "-1:1 ^:1 2:1", 1},
    {"i#^3 -> i#*-1", "i#:1 ^:1 3:1", "i#:1 *:1 -1:1", 1},
    {"i#^5 -> i#*1", "i#:1 ^:1 5:1", "i#:1 *:1 1:1", 1},
    {"i#^0.5 stays", "i#:1 ^:1 0.5:1", "i#:1 ^:1 0.5:1", 0},
    {"1/i# -> 1*-1*i#", "1:1 /:1 i#:1", "1:1 *:1 -1:1 *:1 i#:1", 1},
    {"x/i#*y -> x*-1*i#*y", "x:1 /:1 i#:1 *:1 y:1", "x:1 *:1 -1:1 *:1 i#:1 *:1 y:1", 1},
    {"x/(i#*y) stays", "x:1 /:1 i#:2 *:2 y:2", "x:1 /:1 i#:2 *:2 y:2", 0},
    {"sign^2 -> 1^2", "sign:1 ^:1 2:1", "1:1 ^:1 2:1", 1},
    {"sign3^4 -> 1^4", "sign3:1 ^:1 4:1", "1:1 ^:1 4:1", 1},
    {"sign^3 -> sign^1, not a change", "sign:1 ^:1 3:1", "sign:1 ^:1 1:1", 0},
    {"sign^-3 -> sign^-1", "sign:1 ^:1 -3:1", "sign:1 ^:1 -1:1", 0},
    {"(-2*sign*x)^2 -> (2*1*x)^2", "-2:2 *:2 sign:2 *:2 x:2 ^:1 2:1",
     "2:2 *:2 1:2 *:2 x:2 ^:1 2:1", 1},
    {"(-3)^2 -> 3^2", "-3:1 ^:1 2:1", "3:1 ^:1 2:1", 1},
    {"(x/sign)^4 -> (x/1)^4", "x:2 /:2 sign:2 ^:1 4:1", "x:2 /:2 1:2 ^:1 4:1", 1},
    {"(sign+x)^2 stays", "sign:2 +:2 x:2 ^:1 2:1", "sign:2 +:2 x:2 ^:1 2:1", 0},
    {"(sign*(x+sign))^2: only the top factors", "sign:2 *:2 x:3 +:3 sign:3 ^:1 2:1",
     "1:2 *:2 x:3 +:3 sign:3 ^:1 2:1", 1},
    {"(-2)^3 stays", "-2:1 ^:1 3:1", "-2:1 ^:1 3:1", 0},
    {"x^2 stays", "x:1 ^:1 2:1", "x:1 ^:1 2:1", 0},
    {"sign^x stays", "sign:1 ^:1 x:1", "sign:1 ^:1 x:1", 0},
    {"inside a sum", "y:1 +:1 i#:2 ^:2 3:2", "y:1 +:1 i#:2 *:2 -1:2", 1},
};

TEST(ElimSign, Table) {
    for (const pass_case &c : elim_sign_cases) {
        std::vector<token> e = tn::parse(c.in);
        // Replacing "/ i#" by "* -1 * i#" turns two tokens into four, so the array must be able to
        // grow.
        e.resize(e.size() + 4);  // room for a division by i#
        // The padding is not part of the expression and must be left out of the count.
        int n = (int)e.size() - 4;
        int ret = elim_sign(e.data(), &n);
        EXPECT_EQ(tn::dump(e.data(), n), tn::canon(c.out)) << c.what;
        EXPECT_EQ(ret, c.ret) << c.what;
    }
}

TEST(ElimSign, DivisionByIWithoutRoomAbortsUntouched) {
    // No padding this time: the vector holds exactly three tokens, so the limit has to be checked
    // before anything is written.
    std::vector<token> e = tn::parse("x:1 /:1 i#:1");
    const std::string before = tn::dump(e);
    int n = 3;
    const flag_guard<int> small(n_tokens, 4);  // x*-1*i# needs 5
    // Stays 0 if nothing is thrown.
    int code = 0;
    try {
        elim_sign(e.data(), &n);
    } catch (const abort_error &err) {
        code = err.code;
    }
    EXPECT_EQ(code, ABORT_TOO_BIG);
    // Count and tokens are both compared, since a rewrite abandoned halfway could alter either
    // one.
    EXPECT_EQ(n, 3);
    EXPECT_EQ(tn::dump(e.data(), n), before);
}

}  // namespace
