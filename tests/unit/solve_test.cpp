// The solver's single steps (g_of_f, take_reciprocal) on exact token arrays,
// and the failure paths of solve_sub with their messages.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/flag_guard.h"
#include "core/parse.h"
#include "engine/simplify/compare.h"
#include "engine/solve/solve.h"
#include "token_notation.h"

namespace {

using tn::dump;

class SolveStep : public ::testing::Test {
protected:
    void SetUp() override {
        s1.assign(64, make_constant(-99, 1));
        s2.assign(64, make_constant(-99, 1));
    }

    void load(const std::string &a, const std::string &b) {
        std::vector<token> l = tn::parse(a), r = tn::parse(b);
        std::copy(l.begin(), l.end(), s1.begin());
        std::copy(r.begin(), r.end(), s2.begin());
        n1 = (int)l.size();
        n2 = (int)r.size();
    }
    // A call with lengths no test uses, so the loop guard starts afresh.
    void unsettle_guard() {
        std::vector<token> a = tn::parse("x:1 +:1 1:1 +:1 2:1 +:1 3:1 +:1 4:1"), b = a;
        int na = (int)a.size(), nb = (int)b.size();
        a.resize(64);
        b.resize(64);
        ASSERT_EQ(g_of_f(OP_PLUS, &a[2], a.data(), &na, b.data(), &nb), 1);
        g_of_f_reset_guard();
    }

    std::vector<token> s1, s2;
    int n1 = 0, n2 = 0;
};

// Each operation appends its inverse to both sides; powers and moduli also
// cut themselves off the left side.  The operand is given by its position.
TEST_F(SolveStep, InverseOperationsOnBothSides) {
    struct row {
        const char *left, *right;
        int op, operand;
        const char *want_left, *want_right;
    } rows[] = {
        {"x:1 +:1 2:1", "5:1", OP_PLUS, 2, "x:2 +:2 2:2 -:1 2:2", "5:2 -:1 2:2"},
        {"x:1 -:1 2:1", "5:1", OP_MINUS, 2, "x:2 -:2 2:2 +:1 2:2", "5:2 +:1 2:2"},
        {"2:1 *:1 x:1", "6:1", OP_TIMES, 0, "2:2 *:2 x:2 /:1 2:2", "6:2 /:1 2:2"},
        {"x:1 /:1 3:1", "2:1", OP_DIVIDE, 2, "x:2 /:2 3:2 *:1 3:2", "2:2 *:1 3:2"},
        // a term that is a product moves whole
        {"x:1 +:1 a:2 *:2 b:2", "c:1", OP_PLUS, 2, "x:2 +:2 a:3 *:3 b:3 -:1 a:3 *:3 b:3",
         "c:2 -:1 a:3 *:3 b:3"},
        // an odd root has one value ...
        {"x:1 ^:1 3:1", "8:1", OP_POWER, 2, "x:2", "8:2 ^:1 1:2 /:2 3:2"},
        // ... an even one a sign: x^2 = y gives x = y^(1/2) * sign1
        {"x:1 ^:1 2:1", "y:1", OP_POWER, 2, "x:2", "y:3 ^:2 1:3 /:3 2:3 *:1 sign1:1"},
        // 2/3 has the even numerator 2
        {"x:1 ^:1 0.666666666666666667:1", "y:1", OP_POWER, 2, "x:2",
         "y:3 ^:2 1:3 /:3 0.666666666666667:3 *:1 sign1:1"},
        // x^1.5 = -8: the real root of (-8)^(2/3) is 4, and 4^1.5 = 8; the
        // principal root 8^(2/3)*i#^(4/3) = -2 + 3.46*i# solves it
        {"x:1 ^:1 1.5:1", "-8:1", OP_POWER, 2, "x:1", "8:2 ^:2 2:3 /:3 3:3 *:1 i#:2 ^:2 4:3 /:3 3:3"},
        // with a real odd root the real root stays: x^0.6 = -2 at x = -(2^(5/3))
        {"x:1 ^:1 0.6:1", "-2:1", OP_POWER, 2, "x:2", "-2:2 ^:1 1:2 /:2 0.6:2"},
        // a symbolic exponent gets no sign
        {"x:1 ^:1 a:2 +:2 b:2", "y:1", OP_POWER, 2, "x:2", "y:2 ^:1 1:2 /:2 a:3 +:3 b:3"},
        // c^f = d is undone by a logarithm: log 8 / log 2 = 3
        {"2:1 ^:1 x:1", "8:1", OP_POWER, 0, "x:1", "3:1"},
        {"x:1 !:1 0:1", "y:1 !:1 0:1", OP_FACTORIAL, 0, "x:1", "y:1"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::string(r.left) + " = " + r.right);
        memset(sign_array, 0, sizeof sign_array);
        load(r.left, r.right);
        ASSERT_EQ(g_of_f(r.op, &s1[r.operand], s1.data(), &n1, s2.data(), &n2), 1);
        EXPECT_EQ(dump(s1.data(), n1), tn::canon(r.want_left));
        EXPECT_EQ(dump(s2.data(), n2), tn::canon(r.want_right));
    }
}

TEST_F(SolveStep, InverseModulusAddsAnyIntegerMultiple) {
    load("x:1 %:1 5:1", "2:1");
    ASSERT_EQ(g_of_f(OP_MODULUS, &s1[2], s1.data(), &n1, s2.data(), &n2), 1);
    EXPECT_EQ(dump(s1.data(), n1), "x:2");
    EXPECT_EQ(dump(s2.data(), n2), "2:2 +:1 v8:2 *:2 5:2");  // 2 + integer*5
}

// Steps that do not apply change nothing and say why where there is a reason.
TEST_F(SolveStep, StepsThatDoNotApply) {
    struct row {
        const char *left, *right;
        int op, operand;
        const char *message;
    } rows[] = {
        {"x:1 %:1 5:1", "7:1", OP_MODULUS, 2, "There are no solutions.\n"},
        {"x:1 %:1 5:1", "5:1", OP_MODULUS, 2, "There are no solutions.\n"},
        // The remainder has the sign of the dividend: -5 is out of reach, -1 is not.
        {"x:1 %:1 5:1", "-5:1", OP_MODULUS, 2, "There are no solutions.\n"},
        {"2:1 ^:1 x:1", "y:1", OP_POWER, 0, ""},       // log of a variable
        // 1^x is 1 for every x; a positive base never gives 0 and no real
        // power of it is negative; a negative base has no real logarithm.
        {"1:1 ^:1 x:1", "3:1", OP_POWER, 0, "There are no solutions.\n"},
        {"1:1 ^:1 x:1", "1:1", OP_POWER, 0, ""},
        {"e#:1 ^:1 x:1", "0:1", OP_POWER, 0, "There are no solutions.\n"},
        {"2:1 ^:1 x:1", "-4:1", OP_POWER, 0, "There are no real solutions.\n"},
        {"-2:1 ^:1 x:1", "4:1", OP_POWER, 0, ""},
        {"x:1 !:1 0:1", "6:1", OP_FACTORIAL, 0, ""},   // 6 is no factorial form
        {"x:1 +:1 a:2 *:2 b:2", "c:1", OP_PLUS, 4, "Bug in call to g_of_f()!\n"},
        {"x:1 +:1 2:1", "5:1", OP_NEGATE, 2, ""},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::string(r.left) + " = " + r.right);
        load(r.left, r.right);
        std::string before1 = dump(s1.data(), n1), before2 = dump(s2.data(), n2);
        g_of_f_reset_guard();  // every row has the same lengths
        testing::internal::CaptureStdout();
        int result = g_of_f(r.op, &s1[r.operand], s1.data(), &n1, s2.data(), &n2);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), r.message);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(dump(s1.data(), n1), before1);
        EXPECT_EQ(dump(s2.data(), n2), before2);
    }
}

// Five moves in a row that leave both lengths as they were are allowed; the
// sixth ends the solve.
TEST_F(SolveStep, LoopGuardStopsTheSixthRepeat) {
    unsettle_guard();
    for (int call = 1; call <= 6; call++) {
        load("x:1 +:1 2:1", "5:1");
        EXPECT_EQ(g_of_f(OP_PLUS, &s1[2], s1.data(), &n1, s2.data(), &n2), call <= 5 ? 1 : 0)
            << "call " << call;
    }
    g_of_f_reset_guard();
    load("x:1 +:1 2:1", "5:1");
    EXPECT_EQ(g_of_f(OP_PLUS, &s1[2], s1.data(), &n1, s2.data(), &n2), 1);
}

TEST_F(SolveStep, StepTextsAtDebugLevelOne) {
    const flag_guard<int> trace(debug_level, 1);
    struct row {
        const char *left, *right;
        int op, operand;
        const char *text;
    } rows[] = {
        {"x:1 +:1 2:1", "5:1", OP_PLUS, 2, "Subtracting \"2\" from both sides of the equation:\n"},
        {"x:1 -:1 2:1", "5:1", OP_MINUS, 2, "Adding \"2\" to both sides of the equation:\n"},
        {"2:1 *:1 x:1", "6:1", OP_TIMES, 0, "Dividing both sides of the equation by \"2\":\n"},
        {"x:1 /:1 3:1", "6:1", OP_DIVIDE, 2, "Multiplying both sides of the equation by \"3\":\n"},
        {"x:1 ^:1 3:1", "8:1", OP_POWER, 2,
         "Raising both sides of the equation to the power of \"1/(3)\":\n"},
        {"x:1 %:1 5:1", "2:1", OP_MODULUS, 2,
         "Applying inverse modulus of \"5\" to both sides of the equation:\n"},
        {"2:1 ^:1 x:1", "8:1", OP_POWER, 0, "Taking logarithm of both sides:\n"},
        {"x:1 !:1 0:1", "y:1 !:1 0:1", OP_FACTORIAL, 0,
         "Removing factorial from both sides of the equation:\n"},
    };
    for (const row &r : rows) {
        load(r.left, r.right);
        g_of_f_reset_guard();
        testing::internal::CaptureStdout();
        g_of_f(r.op, &s1[r.operand], s1.data(), &n1, s2.data(), &n2);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), r.text);
    }
    load("x:1", "3:1");
    testing::internal::CaptureStdout();
    take_reciprocal(s1.data(), &n1, s2.data(), &n2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Taking the reciprocal of both sides of the equation...\n");
}

TEST_F(SolveStep, ReciprocalOfBothSides) {
    load("x:1 +:1 1:1", "3:1");
    EXPECT_EQ(take_reciprocal(s1.data(), &n1, s2.data(), &n2), 1);
    EXPECT_EQ(dump(s1.data(), n1), "1:1 /:1 x:2 +:2 1:2");
    EXPECT_EQ(dump(s2.data(), n2), "1:1 /:1 3:2");
}

// x^2 = y grows the right side by six tokens (^ 1 / 2 * sign); the room
// check must count all of them, or the last one lands past n_tokens.
TEST_F(SolveStep, GrowthCheckCountsEveryAppendedToken) {
    const flag_guard<int> small(n_tokens, 7);
    load("x:1 ^:1 2:1", "y:1");
    int thrown = 0;
    try {
        g_of_f(OP_POWER, &s1[2], s1.data(), &n1, s2.data(), &n2);
    } catch (const abort_error &e) {
        thrown = e.code;
    }
    EXPECT_EQ(thrown, ABORT_TOO_BIG);
    EXPECT_EQ(dump(s1.data(), n1), "x:1 ^:1 2:1");
    EXPECT_EQ(dump(s2.data(), n2), "y:1");
    for (int i = 7; i < 64; i++) EXPECT_TRUE(s2[i].kind == K_CONSTANT && s2[i].value.constant == -99);
}

// The failure paths of the driver, each with its message.
TEST_F(SolveStep, SolveSubFailureMessages) {
    struct row {
        const char *left, *right, *want, *message;
    } rows[] = {
        {"y:1", "z:1 +:1 2:1", "x:1", "Variable not found.\n"},
        {"x:1 +:1 1:1", "x:1 +:1 1:1", "x:1",
         "This equation is an identity.\n"
         "That is, the left equation side is identical to the right equation side.\n"},
        {"x:1 +:1 1:1", "x:1 +:1 2:1", "x:1", "There are no possible values for the solve variable.\n"},
        {"x:1 +:1 y:1", "x:1 +:1 2:1", "x:1", "This equation is independent of the solve variable.\n"},
        {"x:1 %:1 5:1", "7:1", "x:1", "There are no solutions.\n"},
        {"x:1", "2:1", "3:1", "This program will only solve for a single variable or for zero.\n"},
        {"x:1", "2:1", "x:1 +:1 y:1", "This program will only solve for a single variable or for zero.\n"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::string(r.left) + " = " + r.right);
        load(r.left, r.right);
        std::vector<token> want = tn::parse(r.want);
        testing::internal::CaptureStdout();
        int result = solve_sub(want.data(), (int)want.size(), s1.data(), &n1, s2.data(), &n2);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), r.message);
        EXPECT_EQ(result, 0);
    }
    n1 = 0;
    std::vector<token> want = tn::parse("x:1");
    testing::internal::CaptureStdout();
    EXPECT_EQ(solve_sub(want.data(), 1, s1.data(), &n1, s2.data(), &n2), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Please enter an equation.\n");
}

// Solutions the driver reaches in one or two steps, exactly.
TEST_F(SolveStep, SolveSubSimpleSolutions) {
    struct row {
        const char *left, *right, *want, *want_left, *want_right;
        int result;
    } rows[] = {
        {"x:1 +:1 2:1", "5:1", "x:1", "x:1", "3:1", 1},
        {"2:1 ^:1 x:1", "8:1", "x:1", "x:1", "3:1", 1},
        {"x:1 !:1 0:1", "y:1 !:1 0:1", "x:1", "x:1", "y:1", 1},
        {"1:1 /:1 x:1", "4:1", "x:1", "x:1", "0.25:1", 1},
        // the want on the right of the equation's sides
        {"y:1", "x:1 -:1 1:1", "x:1", "x:1", "y:1 +:1 1:1", 1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::string(r.left) + " = " + r.right);
        load(r.left, r.right);
        std::vector<token> want = tn::parse(r.want);
        testing::internal::CaptureStdout();
        int result = solve_sub(want.data(), 1, s1.data(), &n1, s2.data(), &n2);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(result, r.result);
        EXPECT_EQ(dump(s1.data(), n1), tn::canon(r.want_left));
        // the order of terms and factors is the simplifier's choice
        std::vector<token> expected = tn::parse(r.want_right);
        int opposite = 0;
        EXPECT_TRUE(se_compare(s2.data(), n2, expected.data(), (int)expected.size(), &opposite) && !opposite)
            << dump(s2.data(), n2);
    }
}

// x - (x-x)/(y-y) = 1 simplifies to x*(1 - nan/y) = 1.  Dividing by the
// factor holding nan never cancels (nan equals nothing, not even itself), so
// the peeling went on dividing by it, the sides growing each time, for many
// minutes.  An equation holding a NaN now fails at once, and the pass bound
// counts every move, not only the passes through the simplify stage.
TEST_F(SolveStep, NanQuotientDoesNotPeelForEver) {
    const flag_guard<int> small(n_tokens, 400);  // without the guard the growth soon runs into the size limit
    s1.assign(n_tokens, make_constant(0, 1));
    s2.assign(n_tokens, make_constant(0, 1));
    load("x:1 -:1 x:3 -:3 x:3 /:2 y:3 -:3 y:3", "1:1");
    std::vector<token> want = tn::parse("x:1");
    int result = -1, thrown = 0;
    testing::internal::CaptureStdout();
    try {
        result = solve_sub(want.data(), 1, s1.data(), &n1, s2.data(), &n2);
    } catch (const abort_error &e) {
        thrown = e.code;
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(thrown, 0);
    EXPECT_EQ(result, 0);
}

}  // namespace
