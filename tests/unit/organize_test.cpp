// The level normal form: organize, organize_group, flatten_group,
// and check_expr.
#include <gtest/gtest.h>

#include "core/flag_guard.h"
#include "token_text.h"

namespace {

using Organize = ::testing::Test;

// One row of the table: organize runs on the tokens of in, and the dump must equal out character
// for character. A token is written as text:level, so b:3 is b at level 3. The 0 after a factorial
// is a filler right operand that keeps operands and operators alternating.
struct organize_case {
    const char *what;
    const char *in;
    const char *out;
    int op;  // operator of the outermost group, 0 for a lone operand
};

// Merging lowers a group to the level of the operator in front of it, and a minus or divide there
// swaps the operators of the group. In a-(b-(c-d)) the inner group gives b-c+d, and the outer
// minus then makes it a-b+c-d. An opening group has no operator in front, so (a-b)-c keeps its
// signs. A group that stays separate ends one level deeper than the operator beside it, however
// many levels the input skipped.
const organize_case organize_cases[] = {
    // Parentheses that mean nothing go.
    {"(a+b)", "a:2 +:2 b:2", "a:1 +:1 b:1", OP_PLUS},
    {"((a+b)) skipped levels", "a:3 +:3 b:3", "a:1 +:1 b:1", OP_PLUS},
    {"a*((b))", "a:1 *:1 b:3", "a:1 *:1 b:1", OP_TIMES},
    {"a*(b+c) with a skipped level", "a:1 *:1 b:4 +:4 c:4", "a:1 *:1 b:2 +:2 c:2", OP_TIMES},
    {"lone operand deep", "x:7", "x:1", 0},
    {"lone operand already at 1", "x:1", "x:1", 0},
    // Sums after minus: the merged operators swap.
    {"a-(b-c)", "a:1 -:1 b:2 -:2 c:2", "a:1 -:1 b:1 +:1 c:1", OP_MINUS},
    {"a-(b+c)", "a:1 -:1 b:2 +:2 c:2", "a:1 -:1 b:1 -:1 c:1", OP_MINUS},
    {"a-(b+c-d)", "a:1 -:1 b:2 +:2 c:2 -:2 d:2", "a:1 -:1 b:1 -:1 c:1 +:1 d:1", OP_MINUS},
    {"a+(b-c)", "a:1 +:1 b:2 -:2 c:2", "a:1 +:1 b:1 -:1 c:1", OP_PLUS},
    {"(a-b)-c opening group, no swap", "a:2 -:2 b:2 -:1 c:1", "a:1 -:1 b:1 -:1 c:1", OP_MINUS},
    {"(a+b)-c: the operator is the first one at level 1 before merging",
     "a:2 +:2 b:2 -:1 c:1", "a:1 +:1 b:1 -:1 c:1", OP_MINUS},
    {"a-(b-(c-d)) twice", "a:1 -:1 b:2 -:2 c:3 -:3 d:3", "a:1 -:1 b:1 +:1 c:1 -:1 d:1", OP_MINUS},
    // Products after divide: the merged operators swap.
    {"a/(b/c)", "a:1 /:1 b:2 /:2 c:2", "a:1 /:1 b:1 *:1 c:1", OP_DIVIDE},
    {"a/(b*c)", "a:1 /:1 b:2 *:2 c:2", "a:1 /:1 b:1 /:1 c:1", OP_DIVIDE},
    {"a*(b/c)", "a:1 *:1 b:2 /:2 c:2", "a:1 *:1 b:1 /:1 c:1", OP_TIMES},
    {"(a*b)*c", "a:2 *:2 b:2 *:1 c:1", "a:1 *:1 b:1 *:1 c:1", OP_TIMES},
    {"a*b*c unchanged", "a:1 *:1 b:1 *:1 c:1", "a:1 *:1 b:1 *:1 c:1", OP_TIMES},
    {"(a/b)/c", "a:2 /:2 b:2 /:1 c:1", "a:1 /:1 b:1 /:1 c:1", OP_DIVIDE},
    {"a/(b/c*d)", "a:1 /:1 b:2 /:2 c:2 *:2 d:2", "a:1 /:1 b:1 *:1 c:1 /:1 d:1", OP_DIVIDE},
    // Never merged: a sum in a product, a product in a sum, power, factorial, modulus.
    {"a*(b+c)", "a:1 *:1 b:2 +:2 c:2", "a:1 *:1 b:2 +:2 c:2", OP_TIMES},
    {"a+(b*c)", "a:1 +:1 b:2 *:2 c:2", "a:1 +:1 b:2 *:2 c:2", OP_PLUS},
    {"-(a+b)", "-1:1 *:1 a:2 +:2 b:2", "-1:1 *:1 a:2 +:2 b:2", OP_TIMES},
    {"(a^b)^c", "a:2 ^:2 b:2 ^:1 c:1", "a:2 ^:2 b:2 ^:1 c:1", OP_POWER},
    {"a^(b^c)", "a:1 ^:1 b:2 ^:2 c:2", "a:1 ^:1 b:2 ^:2 c:2", OP_POWER},
    {"(a+b)^(c+d) deep", "a:3 +:3 b:3 ^:2 c:5 +:5 d:5", "a:2 +:2 b:2 ^:1 c:2 +:2 d:2", OP_POWER},
    {"a*(b^c)", "a:1 *:1 b:2 ^:2 c:2", "a:1 *:1 b:2 ^:2 c:2", OP_TIMES},
    {"(a*b)^c", "a:2 *:2 b:2 ^:1 c:1", "a:2 *:2 b:2 ^:1 c:1", OP_POWER},
    {"(a+b)!+c", "a:3 +:3 b:3 !:2 0:2 +:1 c:1", "a:3 +:3 b:3 !:2 0:2 +:1 c:1", OP_PLUS},
    {"a+(b!) deep", "a:1 +:1 b:4 !:3 0:3", "a:1 +:1 b:2 !:2 0:2", OP_PLUS},
    {"(x!)! ", "x:3 !:3 0:3 !:2 0:2", "x:2 !:2 0:2 !:1 0:1", OP_FACTORIAL},
    {"a+(b%c)", "a:1 +:1 b:2 %:2 c:2", "a:1 +:1 b:2 %:2 c:2", OP_PLUS},
    {"a*(b%c)", "a:1 *:1 b:2 %:2 c:2", "a:1 *:1 b:2 %:2 c:2", OP_TIMES},
    {"(a*b)%c", "a:2 *:2 b:2 %:1 c:1", "a:2 *:2 b:2 %:1 c:1", OP_MODULUS},
    {"(a%b)%c", "a:2 %:2 b:2 %:1 c:1", "a:2 %:2 b:2 %:1 c:1", OP_MODULUS},
    {"(a%b)*c", "a:2 %:2 b:2 *:1 c:1", "a:2 %:2 b:2 *:1 c:1", OP_TIMES},
    // Deeper structure keeps one level per group.
    {"x*(a-(b-c))", "x:1 *:1 a:2 -:2 b:3 -:3 c:3", "x:1 *:1 a:2 -:2 b:2 +:2 c:2", OP_TIMES},
    {"a-(b-c*d): merged sum keeps its product one level down",
     "a:1 -:1 b:2 -:2 c:3 *:3 d:3", "a:1 -:1 b:1 +:1 c:2 *:2 d:2", OP_MINUS},
    {"a-(b-c*d) untidy", "a:1 -:1 b:3 -:3 c:7 *:7 d:7", "a:1 -:1 b:1 +:1 c:2 *:2 d:2", OP_MINUS},
    {"a-(b*c-d)", "a:1 -:1 b:3 *:3 c:3 -:2 d:2", "a:1 -:1 b:2 *:2 c:2 +:1 d:1", OP_MINUS},
    {"a/(b/(c+d))", "a:1 /:1 b:2 /:2 c:3 +:3 d:3", "a:1 /:1 b:1 *:1 c:2 +:2 d:2", OP_DIVIDE},
    {"(-1*x)^2 from the parser", "-1:3 *:3 x:3 ^:2 2:2", "-1:2 *:2 x:2 ^:1 2:1", OP_POWER},
    {"((x)^2)^0.5 from |x|", "x:5 ^:4 2:4 ^:3 0.5:3", "x:2 ^:2 2:2 ^:1 0.5:1", OP_POWER},
    {"sums in both sides of a product", "a:3 +:3 b:3 *:2 c:4 -:4 d:4 -:1 e:1",
     "a:3 +:3 b:3 *:2 c:3 -:3 d:3 -:1 e:1", OP_MINUS},
};

TEST_F(Organize, Table) {
    for (const organize_case &c : organize_cases) {
        std::vector<token> p = toks(c.in);
        ASSERT_FALSE(p.empty()) << c.what;
        int n = (int)p.size();
        int op = organize(p.data(), &n);
        EXPECT_EQ((int)p.size(), n) << c.what;
        EXPECT_EQ(c.out, dump(p.data(), n)) << c.what;
        EXPECT_EQ(c.op, op) << c.what;
        // idempotent
        std::vector<token> again = p;
        // The second run starts from the finished form. If the swap of plus and minus were applied
        // again, a-b+c would come out different and the comparison would show it.
        organize(again.data(), &n);
        EXPECT_EQ(dump(p), dump(again)) << c.what << " (second organize)";
    }
}

// The arguments after &n are the index where the group starts and its level; the return value is
// the group's operator, and end receives the index of its last token. For the operand d there is
// no operator, so the result is 0 and end equals the start. Its level stays 1, because a lone
// operand sits at the level of the operator beside it, not at 2.
TEST_F(Organize, OrganizeGroupReportsEnd) {
    // a*(b+c)-d: the group at level 2 starting at b ends at c.
    std::vector<token> p = toks("a:1 *:1 b:2 +:2 c:2 -:1 d:1");
    int n = (int)p.size();
    int end = -1;
    EXPECT_EQ(OP_PLUS, organize_group(p.data(), &n, 2, 2, &end));
    EXPECT_EQ(4, end);
    EXPECT_EQ(0, organize_group(p.data(), &n, 6, 2, &end));  // lone operand d
    EXPECT_EQ(6, end);
    EXPECT_EQ(1, p[6].level);
}

// first and last are inclusive token indices, and level is where the group's own operators should
// land. The whole range shifts by the same distance, so nested groups keep their relative depth.
// In the third row b*(c/d) drops from 2 to 1: the * becomes / because invert is set, while the /
// at level 3 moves to 2 and is not swapped.
TEST_F(Organize, FlattenGroup) {
    struct {
        const char *in;
        int first, last, level, invert;
        const char *out;
    } cases[] = {
        {"a:1 -:1 b:2 -:2 c:2", 2, 4, 1, 1, "a:1 -:1 b:1 +:1 c:1"},
        {"a:1 -:1 b:2 -:2 c:2", 2, 4, 1, 0, "a:1 -:1 b:1 -:1 c:1"},
        {"a:1 /:1 b:2 *:2 c:3 /:3 d:3", 2, 6, 1, 1, "a:1 /:1 b:1 /:1 c:2 /:2 d:2"},
        {"a:1 +:1 b:2 ^:2 c:2", 2, 4, 1, 1, "a:1 +:1 b:1 ^:1 c:1"},  // power is never swapped
    };
    for (auto &c : cases) {
        std::vector<token> p = toks(c.in);
        flatten_group(p.data(), c.first, c.last, c.level, c.invert);
        EXPECT_EQ(c.out, dump(p)) << c.in;
    }
}

// Operands and operators alternate and both ends are operands, so a usable length is odd and
// positive; 0, 2, -1 and 4 each break that.
TEST_F(Organize, BadSizesAbortInternal) {
    std::vector<token> p = toks("a:1 +:1 b:1");
    for (int n : {0, 2, -1, 4}) {
        testing::internal::CaptureStdout();
        int code = 0;
        try {
            int m = n;
            organize(p.data(), &m);
        } catch (const abort_error &e) {
            code = e.code;
        }
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(ABORT_INTERNAL, code) << "n = " << n;
        EXPECT_EQ("Organize called with bad expression size!  n = " + std::to_string(n) + "\n", out);
    }
    // The length 3 passes the odd-size check but exceeds n_tokens, now 1, so the second check
    // stops it with its own message.
    const flag_guard<int> small(n_tokens, 1);
    int n = 3;
    testing::internal::CaptureStdout();
    int code = 0;
    try {
        organize(p.data(), &n);
    } catch (const abort_error &e) {
        code = e.code;
    }
    EXPECT_EQ("Expression is corrupt!  (larger than the work area of 'n_tokens')\n",
              testing::internal::GetCapturedStdout());
    EXPECT_EQ(ABORT_INTERNAL, code);
    EXPECT_EQ("a:1 +:1 b:1", dump(p));  // nothing touched
}

// Each bad row breaks a rule of the token layout. The neg row has its tokens at the right
// positions and levels, so what is refused there is the negate token itself.
TEST_F(Organize, CheckExpr) {
    std::vector<token> good = toks("a:1 *:1 b:2 +:2 c:2");
    check_expr(good.data(), 5, "test");  // never aborts
    struct {
        const char *what;
        std::vector<token> p;
        int n;
    } bad[] = {
        {"even length", toks("a:1 +:1 b:1"), 2},
        {"operand shallower than operator", toks("a:1 +:2 b:2"), 3},
        {"level 0", toks("a:0"), 1},
        {"operator in operand place", toks("+:1 a:1 +:1"), 3},
        {"negate outside the parser", toks("-1:1 neg:1 a:1"), 3},
    };
    for (auto &c : bad) {
        int code = 0;
        testing::internal::CaptureStdout();
        try {
            // c.n is passed instead of the vector size because the first row hands over just two
            // of its three tokens.
            check_expr(c.p.data(), c.n, "test");
        } catch (const abort_error &e) {
            code = e.code;
        }
        std::string out = testing::internal::GetCapturedStdout();
#ifdef VX_CHECK_BUILD
        EXPECT_EQ(ABORT_INTERNAL, code) << c.what;
        // find must return 0, so the output has to start with this text, including the name given
        // by the caller; what follows it is left open.
        EXPECT_EQ(0u, out.find("Expression is corrupt!  (test")) << c.what << ": " << out;
#else
        EXPECT_EQ(0, code) << c.what;  // a release build checks nothing
        EXPECT_EQ("", out) << c.what;
#endif
    }
}

}  // namespace
