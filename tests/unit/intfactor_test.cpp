// Integer factoring: the factor table, factor_int and "factor number".
#include <gtest/gtest.h>

#include <tuple>

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "commands/commands.h"
#include "core/flag_guard.h"
#include "engine/simplify/intfactor.h"
#include "token_notation.h"

namespace {

using table = std::vector<std::pair<double, int>>;

// Copies the first uno entries of the shared factor table, each factor with its exponent, so that
// one comparison covers the values, the counts, the order and the length.
table current_table() {
    table t;
    for (int k = 0; k < uno; k++) t.emplace_back(unique[k], ucnt[k]);
    return t;
}

struct factor_case {
    double x;
    int ret;
    table factors;
};

// A refused number (ret 0) and 1 both leave the table empty, so only ret tells them apart. The
// sign of a negative number ends up in the last entry: -12 leaves -1, recorded with count 1, while
// -446 leaves the cofactor -223, which carries the sign itself.
const factor_case factor_cases[] = {
    {0, 0, {}},
    {2.5, 0, {}},
    {1e14, 0, {}},
    {-1e14, 0, {}},
    {1, 1, {}},
    {-1, 1, {{-1, 1}}},
    {2, 1, {{2, 1}}},
    {-2, 1, {{2, 1}, {-1, 1}}},
    {4, 1, {{2, 2}}},
    {8, 1, {{2, 3}}},
    {-12, 1, {{2, 2}, {3, 1}, {-1, 1}}},
    {360, 1, {{2, 3}, {3, 2}, {5, 1}}},
    // 223 is left as the last cofactor: after 2 the limit is about 15.9.
    {446, 1, {{2, 1}, {223, 1}}},
    {-446, 1, {{2, 1}, {-223, 1}}},
    // 101 is found by the wheel.
    {202, 1, {{2, 1}, {101, 1}}},
    {221, 1, {{13, 1}, {17, 1}}},
    {44521, 1, {{211, 2}}},
    {210, 1, {{2, 1}, {3, 1}, {5, 1}, {7, 1}}},
    // The largest integer below 1e14, the largest prime below it and the
    // square of a prime near sqrt(1e14).
    {99999999999999, 1, {{3, 2}, {11, 1}, {239, 1}, {4649, 1}, {909091, 1}}},
    {99999999999973, 1, {{99999999999973, 1}}},
    {99999820000081, 1, {{9999991, 2}}},
};

TEST(FactorOne, Table) {
    for (const factor_case &c : factor_cases) {
        EXPECT_EQ(factor_one(c.x), c.ret) << c.x;
        EXPECT_EQ(current_table(), c.factors) << c.x;
        // After a refusal the empty table multiplies out to 1, not to x, so there is nothing to
        // compare.
        if (c.ret) {
            EXPECT_EQ(multiply_out_unique(), c.x) << c.x;
        }
    }
}

TEST(FactorOne, NotFiniteIsRefused) {
    EXPECT_EQ(factor_one(std::numeric_limits<double>::infinity()), 0);
    EXPECT_EQ(uno, 0);
    EXPECT_EQ(factor_one(std::nan("")), 0);
    EXPECT_EQ(uno, 0);
}

// The table ends up empty in two ways: 0 is refused, and 1 is accepted but has no prime factors.
TEST(FactorOne, MultiplyOutEmptyTableIsOne) {
    factor_one(0);
    EXPECT_EQ(multiply_out_unique(), 1);
    factor_one(1);
    EXPECT_EQ(multiply_out_unique(), 1);
}

TEST(FactorOne, EveryIntegerUpTo5000RebuildsFromPrimes) {
    for (int x = -5000; x <= 5000; x++) {
        if (x == 0) continue;
        ASSERT_EQ(factor_one(x), 1) << x;
        ASSERT_EQ(multiply_out_unique(), x) << x;
        for (int k = 0; k < uno; k++) {
            int p = (int)unique[k];
            // This entry holds the sign. It is no prime, and coming after larger factors it would
            // fail the order check below.
            if (p == -1) continue;
            // A cofactor left over from a negative number keeps the minus, as -223 does for -446,
            // so primality and order are judged by magnitude.
            int a = p < 0 ? -p : p;
            ASSERT_GT(a, 1) << x;
            for (int d = 2; d * d <= a; d++) ASSERT_NE(a % d, 0) << x << ": " << p << " not prime";
            // distinct primes, found in increasing order
            if (k > 0) {
                ASSERT_LT(std::fabs(unique[k - 1]), a) << x;
            }
        }
    }
}

// The expected ret is 1 when something was rewritten and 0 when the expression stays as it was.
// For 12 alone the product is at level 1 and its power 2^2 at level 2; in 12*x both go one level
// deeper, so that the product still acts as a single operand.
const struct {
    const char *what;
    const char *in;
    const char *out;
    int ret;
} factor_int_cases[] = {
    {"a prime stays", "2:1 *:1 x:1", "2:1 *:1 x:1", 0},
    {"12 alone", "12:1", "2:2 ^:2 2:2 *:1 3:1", 1},
    {"12*x", "12:1 *:1 x:1", "2:3 ^:3 2:3 *:2 3:2 *:1 x:1", 1},
    {"360", "360:1", "2:2 ^:2 3:2 *:1 3:2 ^:2 2:2 *:1 5:1", 1},
    {"8", "8:1", "2:2 ^:2 3:2", 1},
    {"7, 1 and 0 stay", "7:1 +:1 1:1 +:1 0:1", "7:1 +:1 1:1 +:1 0:1", 0},
    {"-7 -> 7*-1", "-7:1", "7:1 *:1 -1:1", 1},
    {"-1 stays", "-1:1", "-1:1", 0},
    {"x^12", "x:1 ^:1 12:1", "x:1 ^:1 2:3 ^:3 2:3 *:2 3:2", 1},
    {"x/6+4", "x:2 /:2 6:2 +:1 4:1", "x:2 /:2 2:3 *:3 3:3 +:1 2:2 ^:2 2:2", 1},
    {"2.5 stays", "2.5:1 *:1 x:1", "2.5:1 *:1 x:1", 0},
    {"a factorial's dummy operand", "x:1 !:1 0:1", "x:1 !:1 0:1", 0},
};

TEST(FactorInt, Table) {
    for (const auto &c : factor_int_cases) {
        std::vector<token> e = tn::parse(c.in);
        int n = (int)e.size();
        // Factoring expands the expression in place, 12 alone from one token to five, so the
        // vector needs slots beyond the n tokens in use.
        e.resize(64);
        int ret = factor_int(e.data(), &n);
        EXPECT_EQ(tn::dump(e.data(), n), tn::canon(c.out)) << c.what;
        EXPECT_EQ(ret, c.ret) << c.what;
    }
}

// The vector has 16 slots, so it is n_tokens that must stop the rewrite, and it must do so before
// the expression is changed: the tokens are compared after the abort.
TEST(FactorInt, NoRoomAbortsUntouched) {
    std::vector<token> e = tn::parse("12:1 *:1 x:1");
    e.resize(16);
    int n = 3;
    const flag_guard<int> small(n_tokens, 6);  // (2^2*3)*x needs 7
    int code = 0;
    try {
        factor_int(e.data(), &n);
    } catch (const abort_error &err) {
        code = err.code;
    }
    EXPECT_EQ(code, ABORT_TOO_BIG);
    EXPECT_EQ(tn::dump(e.data(), n), tn::canon("12:1 *:1 x:1"));
}

// factor_cmd with the argument text, output captured.
std::pair<int, std::string> run_factor(const char *args) {
    // The command is given a writable copy of the text, not the literal itself.
    char buf[200];
    snprintf(buf, sizeof buf, "%s", args);
    testing::internal::CaptureStdout();
    int ret = factor_cmd(buf);
    return {ret, testing::internal::GetCapturedStdout()};
}

TEST(FactorCmd, IntegerMode) {
    // Numbers are handled one after another, so "12 abc" prints the line for 12 before the bad
    // word makes the command return 0.
    const struct {
        const char *args;
        int ret;
        const char *out;
    } cases[] = {
        {"number 12 35", 1, "12 = 2^2 * 3\n35 = 5 * 7\n"},
        {"NUMBER 12", 1, "12 = 2^2 * 3\n"},
        {"number 2.5", 0, "Not a valid integer.\n"},
        {"number 12 abc", 0, "12 = 2^2 * 3\nNot a valid integer.\n"},
        {"number -12", 1, "-12 = 2^2 * 3 * -1\n"},
        {"number 99999999999973", 1, "99999999999973 = 99999999999973\n"},
        {"number 100000000000000", 0, "Not a valid integer.\n"},
        {"number -1", 1, "-1 = -1\n"},
        // The empty product is written out, not left as "1 = ".
        {"number 1", 1, "1 = 1\n"},
    };
    for (const auto &c : cases) {
        auto [ret, out] = run_factor(c.args);
        EXPECT_EQ(ret, c.ret) << c.args;
        EXPECT_EQ(out, c.out) << c.args;
    }
}

// Equation mode refuses a bad range or variable with the helpers' messages
// and nothing of its own; a space that was not touched stays as it was.
TEST(FactorCmd, EquationModeRefusals) {
    // The space is filled by hand with a single variable and no right side, so the first command
    // names an existing space and is refused for what follows the number.
    const int i = next_espace();
    lhs[i][0] = make_variable(VAR_FIRST_NAMED, 1);
    n_lhs[i] = 1;
    n_rhs[i] = 0;
    char range_text[64];
    // Spaces count from 0 in the arrays but from 1 in a command, so space 0 is typed as 1.
    snprintf(range_text, sizeof range_text, "%d +", i + 1);
    auto [ret, out] = run_factor(range_text);
    EXPECT_EQ(ret, 0);
    EXPECT_EQ(out, "Invalid variable.\n");
    EXPECT_EQ(n_lhs[i], 1);
    // With a number that names no space, the range message must appear alone, without a second one
    // about the variable.
    std::tie(ret, out) = run_factor("101 x");
    EXPECT_EQ(ret, 0);
    EXPECT_EQ(out, "Invalid equation number.\n");
}

}  // namespace
