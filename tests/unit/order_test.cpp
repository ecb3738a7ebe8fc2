// reorder: canonical order of products and sums, and the structure checks
// that abort on a corrupt expression.
#include <gtest/gtest.h>

#include "engine/simplify/compare.h"
#include "token_notation.h"

namespace {

struct order_case {
    const char *what;
    const char *in;
    const char *out;
    int ret;
};

const order_case order_cases[] = {
    {"a/b*c -> a*c/b", "a:1 /:1 b:1 *:1 c:1", "a:1 *:1 c:1 /:1 b:1", 1},
    {"a/b*c/d*e -> a*c*e/b/d", "a:1 /:1 b:1 *:1 c:1 /:1 d:1 *:1 e:1",
     "a:1 *:1 c:1 *:1 e:1 /:1 b:1 /:1 d:1", 1},
    {"a*c/b stays", "a:1 *:1 c:1 /:1 b:1", "a:1 *:1 c:1 /:1 b:1", 0},
    {"a divisor that is a group moves whole", "x:1 /:1 y:2 +:2 z:2 *:1 w:1",
     "x:1 *:1 w:1 /:1 y:2 +:2 z:2", 1},
    {"inside a sum", "y:1 +:1 a:2 /:2 b:2 *:2 c:2", "y:1 +:1 a:2 *:2 c:2 /:2 b:2", 1},
    {"-2+x -> x+-2", "-2:1 +:1 x:1", "x:1 +:1 -2:1", 1},
    {"-2*y-3+x -> x-3+-2*y", "-2:2 *:2 y:2 -:1 3:1 +:1 x:1", "x:1 -:1 3:1 +:1 -2:2 *:2 y:2", 1},
    {"-2/y+x -> x+-2/y", "-2:2 /:2 y:2 +:1 x:1", "x:1 +:1 -2:2 /:2 y:2", 1},
    {"-2-x has no added term", "-2:1 -:1 x:1", "-2:1 -:1 x:1", 0},
    {"x-2 stays", "x:1 -:1 2:1", "x:1 -:1 2:1", 0},
    {"(-2)^x+y: a power is not a product term", "-2:2 ^:2 x:2 +:1 y:1",
     "-2:2 ^:2 x:2 +:1 y:1", 0},
    {"power and factorial groups are left alone", "x:1 ^:1 y:2 !:2 0:2", "x:1 ^:1 y:2 !:2 0:2",
     0},
    // A swap of two negative terms would change nothing yet report a change
    // on every call; the positive term further on is brought forward instead.
    {"-2+-3+x -> x+-3+-2", "-2:1 +:1 -3:1 +:1 x:1", "x:1 +:1 -3:1 +:1 -2:1", 1},
    {"-2+-3 stays", "-2:1 +:1 -3:1", "-2:1 +:1 -3:1", 0},
};

TEST(Reorder, Table) {
    for (const order_case &c : order_cases) {
        std::vector<token> e = tn::parse(c.in);
        int n = (int)e.size();
        int ret = reorder(e.data(), &n);
        EXPECT_EQ(tn::dump(e.data(), n), tn::canon(c.out)) << c.what;
        EXPECT_EQ(ret, c.ret) << c.what;
        // Once in order, a second run finds nothing to do.
        EXPECT_EQ(reorder(e.data(), &n), 0) << c.what << " (second run)";
        EXPECT_EQ(tn::dump(e.data(), n), tn::canon(c.out)) << c.what << " (second run)";
    }
}

struct corrupt_case {
    const char *what;
    const char *in;
    const char *message;
};

const corrupt_case corrupt_cases[] = {
    {"+ and * on one level", "x:1 +:1 y:1 *:1 z:1",
     "Expression is corrupt!  (Incompatible operators on same level)\n"},
    {"two powers on one level", "x:1 ^:1 y:1 ^:1 z:1",
     "Expression is corrupt!  (Incompatible operators on same level)\n"},
    {"operator at an even position", "x:1 +:1 +:1 y:1 z:1",
     "Expression is corrupt!  (operator in wrong place)\n"},
    {"operand at an odd position", "x:1 y:1 z:1",
     "Expression is corrupt!  (operator in wrong place)\n"},
    {"expression ending in an operator", "x:1 +:1",
     "Expression is corrupt!  (operator in wrong place)\n"},
    {"operand shallower than its operator", "x:2 +:2 y:1",
     "Expression is corrupt!  (Parenthesis incorrect)\n"},
    {"sub-group starting at an operator", "x:1 +:2 y:2",
     "Expression is corrupt!  (Parenthesis incorrect)\n"},
    // An operator below level 1 used to end the scan silently, leaving the
    // rest of the expression unchecked.
    {"operator at level 0", "x:1 +:0 y:1", "Expression is corrupt!  (Parenthesis incorrect)\n"},
    {"corruption deep inside", "a:1 *:1 x:2 +:2 y:3 -:3 z:3 *:3 w:3",
     "Expression is corrupt!  (Incompatible operators on same level)\n"},
};

TEST(Reorder, CorruptExpressionsAbort) {
    for (const corrupt_case &c : corrupt_cases) {
        std::vector<token> e = tn::parse(c.in);
        const std::vector<token> before = e;
        int n = (int)e.size();
        int code = 0;
        testing::internal::CaptureStdout();
        try {
            reorder(e.data(), &n);
        } catch (const abort_error &err) {
            code = err.code;
        }
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(code, ABORT_INTERNAL) << c.what;
        EXPECT_EQ(out, c.message) << c.what;
        // Nothing is repaired.
        EXPECT_EQ(tn::dump(e.data(), n), tn::dump(before)) << c.what;
    }
}

TEST(Reorder, SwapTermsKeepsOperatorsInPlace) {
    // t0 - t1 + t2 with the first and the last term exchanged.
    std::vector<token> e = tn::parse("-2:2 *:2 y:2 -:1 3:1 +:1 x:2 ^:2 2:2");
    swap_terms(e.data(), (int)e.size(), 1, 0, 6);
    EXPECT_EQ(tn::dump(e), tn::canon("x:2 ^:2 2:2 -:1 3:1 +:1 -2:2 *:2 y:2"));
}

}  // namespace
