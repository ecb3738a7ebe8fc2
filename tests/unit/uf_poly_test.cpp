// uf_poly_tsimp: which sides it takes, what it leaves alone, and the size
// limit.  The differential property test (expand_diff_prop.cpp) compares
// its results with the distribute-then-combine method at large.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/flag_guard.h"
#include "core/parse.h"
#include "engine/expand/uf_poly.h"
#include "engine/expand/unfactor.h"
#include "engine/test_hooks.h"
#include "simp_fixture.h"

namespace {

class UfPolyTest : public SimpFixture {
protected:
    void read(const char *text) {
        char line[200];
        my_strlcpy(line, text, sizeof line);
        ASSERT_NE(parse_section(buf.data(), &n, line), nullptr) << text;
        ASSERT_GT(n, 0) << text;
    }
};

TEST_F(UfPolyTest, MultipliesOutPolynomialSides) {
    struct {
        const char *input, *expected;
    } cases[] = {
        {"(x+1)*(x+2)", "(x^2) + (3*x) + 2"},
        // x*y*x is the first product of x^2*y: x stays in front.
        {"(x+y)*x", "(x^2) + (y*x)"},
        {"(y+x)*x", "(y*x) + (x^2)"},
        // A power of a sum stays whole in this step (rule R comes later).
        {"2*(a+b)^2*c", "2*((a + b)^2)*c"},
        // The constants cancel (they are folded all at once, in any order).
        {"(x+1)*(x+1) - 1", "(x^2) + (2*x)"},
        // Products of both signs: -x*x*y and x*y*x cancel, -x*y and y*x
        // too, as the rules' pairwise merging finds them.
        {"(x+1)*(x+y)*(x-y)", "(x^3) - (x*(y^2)) + (x^2) - (y^2)"},
        // x*y and -y*x cancel into a 0 at the place of x*y, which takes in
        // the -3; the sum then opens with -3, which trades places with x.
        {"x*(y+1) - y*x + z - 3", "x - 3 + z"},
        // A sum whose constants cancel is still distributed term by term:
        // 3*1*w*y and 3*1*5*w*y ... meet -3*5*w*y, the w*y term passes
        // through 0 and -84 (when z^2*y is brought to the front) to 21.
        {"3*(1-5+w+5)*(w+w+5*w+z*z)*y", "(3*(z^2)*y) + (21*w*y) + (21*(w^2)*y) + (3*w*(z^2)*y)"},
        // i# and sign multiply like variables, their squares fold to -1
        // and 1; -sign*x and sign*x cancel into a 0 that takes in the -1.
        {"(x+1)*i#", "(x*i#) + i#"},
        {"(x+i#)*(x+i#)", "(x^2) + (2*x*i#) - 1"},
        {"(sign*x+1)*(sign*x-1)", "(x^2) - 1"},
        // Fractions of a power of two add up exactly in any order.
        {"0.5*(x+2)*(x+4)", "(0.5*(x^2)) + (3*x) + 4"},
        // Copies of 2^0.5 multiply into 2 where they meet.
        {"(x+2^0.5)*(x+2^0.5)", "(x^2) + (2*x*(2^0.5)) + 2"},
        // A constant past 2^53 in a side whose terms meet nothing stands
        // as it is: no sum or product of constants is formed.
        {"3e17*x + 5*y", "(3e+17*x) + (5*y)"},
        // Exponents past 255: x^400 is not x^144*y (400 = 256 + 144).
        {"(x^200 + x^144*y)*(x^200 + 1)", "(x^400) + (x^200) + ((x^344)*y) + ((x^144)*y)"},
        // In one variable: x^2*2*x and 1*x^3 merge into 3*x^3, which keeps
        // the place of the first; each term then leads its own products.
        {"(x^2 + 1)*(2*x + x^3)*(x + 1)", "(3*(x^4)) + (3*(x^3)) + (x^6) + (x^5) + (2*(x^2)) + (2*x)"},
    };
    for (const auto &c : cases) {
        read(c.input);
        EXPECT_EQ(uf_poly_tsimp(buf.data(), &n), 1) << c.input;
        EXPECT_EQ(listing(), c.expected) << c.input;
    }
}

// Like terms whose powers of sums are written differently merge into the
// form of the first of them, as the term-by-term rules merge them.
TEST_F(UfPolyTest, LikeTermsKeepTheFirstWrittenForm) {
    const char *text = "(x+1)^2*z + (1+x)^2*y + (x+1)^2*y";
    const char *expected = "(((x + 1)^2)*z) + (2*((1 + x)^2)*y)";
    read(text);
    EXPECT_EQ(uf_poly_tsimp(buf.data(), &n), 1);
    EXPECT_EQ(listing(), expected);
    read(text);
    uf_fast_flag = 0;
    uf_tsimp(buf.data(), &n);
    uf_fast_flag = 1;
    EXPECT_EQ(listing(), expected);
}

// Sides it does not take are left as organize leaves them, for the rules.
TEST_F(UfPolyTest, LeavesOtherSidesToTheRules) {
    const char *cases[] = {
        "(x+1)/(y+1)",        // a division
        "(x+1)*i#^3",         // a written power of i#: the rules fold it their way
        "(x+1)^n*(x+2)",      // a symbolic exponent
        "0.1*(x+1)*(x+2)",    // not a fraction of a power of two: sums could round
        "-2*(x+1)*(x+2)",     // opens with a negative constant
        "3e17*x + 5*x",       // a sum past 2^53 of like terms: the rules round it their way
    };
    for (const char *text : cases) {
        read(text);
        std::vector<token> before(buf.begin(), buf.begin() + n);
        int n_before = n;
        organize(before.data(), &n_before);
        EXPECT_EQ(uf_poly_tsimp(buf.data(), &n), 0) << text;
        EXPECT_EQ(n, n_before) << text;
        EXPECT_TRUE(std::equal(before.begin(), before.begin() + n_before, buf.begin(),
                               [](const token &a, const token &b) {
                                   return memcmp(&a, &b, sizeof a) == 0;
                               }))
            << text;
    }
}

// A result that does not fit aborts with "too big" before the side changes;
// whereas a non-integer constant is fine when only combining can finish.
TEST_F(UfPolyTest, TooBigLeavesTheSideAlone) {
    read("(a+b+c)*(a+b+c)*(a+b+c)");
    std::vector<token> before(buf.begin(), buf.begin() + n);
    int code = 0;
    try {
        const flag_guard<int> small(n_tokens, 40);
        uf_poly_tsimp(buf.data(), &n);
    } catch (const abort_error &e) {
        code = e.code;
    }
    EXPECT_EQ(code, ABORT_TOO_BIG);
    EXPECT_EQ(n, (int)before.size());
    EXPECT_EQ(memcmp(before.data(), buf.data(), sizeof(token) * before.size()), 0);

    read("(0.5*x+1)^2*(x+1)^2*(x+1)^2*(x+1)^2*(x+1)^2*(x+1)^2*(x+1)^2*(x+1)^2");
    uf_repeat(buf.data(), &n);
    EXPECT_EQ(uf_poly_tsimp(buf.data(), &n), 1);
    // x^15: 0.25*14 from 0.25*x^2 and 1*1 from x, with 2^16 products unwritten.
    EXPECT_EQ(listing().substr(0, 30), "(0.25*(x^16)) + (4.5*(x^15)) +");
}

}  // namespace
