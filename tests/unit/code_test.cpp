// Program code output: the text of expressions in C, Java and integer C,
// the integer test, and the names variables get in code.
#include <gtest/gtest.h>

#include <string>

#include "core/list.h"
#include "core/parse.h"
#include "display/code.h"
#include "token_notation.h"

namespace {

struct Code : ::testing::Test {
    void SetUp() override {
        // Name the letters a, b, c, x so that tn's a..c (and x as the 4th
        // name, written d in the notation) print as themselves.
        long v;
        for (const char *name : {"a", "b", "c", "x"}) parse_var(&v, name);
    }
    static std::string text(const char *notation, int java, int integer) {
        std::vector<token> p = tn::parse(notation);
        std::string out;
        code_text(p.data(), (int)p.size(), java, integer, out);
        return out;
    }
};

TEST_F(Code, GroupsCallsAndConstants) {
    const struct {
        const char *tokens, *c, *java, *integer;
    } cases[] = {
        // a lone token prints bare; every group gets parentheses
        {"a:1", "a", "a", "a"},
        {"2:1", "2.0", "2.0", "2"},
        {"a:1 +:1 b:2 *:2 c:2", "(a + (b * c))", "(a + (b * c))", "(a + (b * c))"},
        // a/(b*c), a product inside a product as the regrouping leaves it
        {"a:1 /:1 b:2 *:2 c:2", "(a / (b * c))", "(a / (b * c))", "(a / (b * c))"},
        // a lone operand squared, and powers that are not
        {"d:1 ^:1 2:1", "(x * x)", "(x * x)", "(x * x)"},
        {"3:1 *:1 d:2 ^:2 2:2", "(3.0 * (x * x))", "(3.0 * (x * x))", "(3 * (x * x))"},
        {"d:2 +:2 1:2 ^:1 2:1", "pow((x + 1.0), 2.0)", "Math.pow((x + 1.0), 2.0)",
         "pow((x + 1), 2)"},
        {"d:1 ^:1 a:2 +:2 1:2", "pow(x, (a + 1.0))", "Math.pow(x, (a + 1.0))", "pow(x, (a + 1))"},
        // factorial (its dummy operand prints nothing) and remainder
        {"d:1 !:1 0:1", "fact(x)", "MathSupport.fact(x)", "fact(x)"},
        {"a:2 *:2 b:2 %:1 c:1", "fmod((a * b), c)", "((a * b) % c)", "((a * b) % c)"},
        // constants: 16 digits, or one 0 after the point; exponent form
        {"0.5:1 *:1 a:1", "(0.5000000000000000 * a)", "(0.5000000000000000 * a)", "(0 * a)"},
        {"-1e+20:1 *:1 a:1", "(-1.0e+20 * a)", "(-1.0e+20 * a)",
         "(-100000000000000000000 * a)"},
        {"e#:1 ^:1 pi:1", "pow(E, PI)", "Math.pow(Math.E, Math.PI)", "pow(E, PI)"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(text(c.tokens, 0, 0), c.c) << c.tokens;
        EXPECT_EQ(text(c.tokens, 1, 0), c.java) << c.tokens;
        EXPECT_EQ(text(c.tokens, 0, 1), c.integer) << c.tokens;
    }
}

// A real odd root of a base that may be negative is written so that it
// computes what Vorelix computes, the real root ((-8)^(1/3) = -2), where pow
// of a negative base gives NaN: the sign of the base is put back for an odd
// numerator and dropped for an even one.  A positive base keeps pow.
TEST_F(Code, OddRootsOfBasesOfAnySign) {
    const struct {
        const char *tokens, *c, *java;
    } cases[] = {
        {"-1:2 *:2 d:2 ^:1 1:2 /:2 3:2", "copysign(pow(fabs((-1.0 * x)), (1.0 / 3.0)), (-1.0 * x))",
         "Math.copySign(Math.pow(Math.abs((-1.0 * x)), (1.0 / 3.0)), (-1.0 * x))"},
        {"d:1 ^:1 2:2 /:2 3:2", "pow(fabs(x), (2.0 / 3.0))", "Math.pow(Math.abs(x), (2.0 / 3.0))"},
        {"a:1 +:1 d:2 ^:2 -0.2:2", "(a + copysign(pow(fabs(x), -0.2000000000000000), x))",
         "(a + Math.copySign(Math.pow(Math.abs(x), -0.2000000000000000), x))"},
        // a principal root and a positive base are left to pow
        {"d:1 ^:1 0.5:1", "pow(x, 0.5000000000000000)", "Math.pow(x, 0.5000000000000000)"},
        {"2:1 ^:1 1:2 /:2 3:2", "pow(2.0, (1.0 / 3.0))", "Math.pow(2.0, (1.0 / 3.0))"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(text(c.tokens, 0, 0), c.c) << c.tokens;
        EXPECT_EQ(text(c.tokens, 1, 0), c.java) << c.tokens;
    }
}

TEST_F(Code, IntegerExpressions) {
    const struct {
        const char *tokens;
        int want;
    } cases[] = {
        {"d:1 *:1 d:1", 1},          {"d:1 ^:1 2:1", 1},
        {"d:1 /:1 2:1", 1},          {"d:1 ^:1 3:1", 0},
        {"d:2 +:2 1:2 ^:1 2:1", 0},  {"d:1 *:1 0.5:1", 0},
        {"d:1 ^:1 a:1", 0},          {"d:1 +:1 inf:1", 0},
    };
    for (const auto &c : cases) {
        std::vector<token> p = tn::parse(c.tokens);
        EXPECT_EQ(int_expr(p.data(), (int)p.size()), c.want) << c.tokens;
    }
}

TEST_F(Code, VariableNames) {
    long v;
    parse_var(&v, "y''");
    EXPECT_EQ(code_var_name(v, 0), "y_prime2");
    parse_var(&v, "y'");
    EXPECT_EQ(code_var_name(v, 1), "y_prime");
    parse_var(&v, "a\\b");
    EXPECT_EQ(code_var_name(v, 0), "a_b");
    parse_var(&v, "sign3");
    EXPECT_EQ(code_var_name(v, 0), "sign3");
    EXPECT_EQ(code_var_name(VC_E, 0), "E");
    EXPECT_EQ(code_var_name(VC_PI, 1), "Math.PI");
}

}  // namespace
