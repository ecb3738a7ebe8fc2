// Polynomial division: long division in one base variable, the heuristic
// division by divisors in several variables, and the rewriting of fractions
// as quotient plus remainder.  Quotients and remainders are worked out by
// hand and compared after expansion, blind to the order of terms.
#include "core/flag_guard.h"
#include "engine/expand/unfactor.h"
#include "engine/poly/poly.h"
#include "poly_fixture.h"

namespace {

class PolyDiv : public PolyFixture {};

struct div_case {
    const char *dividend, *divisor;
    int result;  // expected poly_div result; 0: fails
    const char *quotient, *remainder, *base;
};

TEST_F(PolyDiv, LongDivisionInOneVariable) {
    const div_case cases[] = {
        {"x^2 - 1", "x - 1", 1, "x + 1", "0", "x"},
        {"x^3 + 2*x + 1", "x^2 + 1", 1, "x", "x + 1", "x"},
        {"2*x^2 + 3*x + 5", "2*x - 1", 1, "x + 2", "7", "x"},
        {"x^4 - 1", "x^2 + 1", 1, "x^2 - 1", "0", "x"},
        // Other variables are carried as coefficients.
        {"x^2 - y^2", "x - y", 1, "x + y", "0", "x"},
        {"a*x^2 + b*x + c", "x - 1", -1, "a*x + a + b", "a + b + c", "x"},
        // A factored dividend is expanded first.
        {"(x+1)^3", "x + 1", 1, "x^2 + 2*x + 1", "0", "x"},
        // A lower degree, a constant divisor, no shared variable: failures.
        {"x + 1", "x^2 + 1", 0, nullptr, nullptr, nullptr},
        {"x^2 + 1", "3", 0, nullptr, nullptr, nullptr},
        {"x^2 + 1", "y + 1", 0, nullptr, nullptr, nullptr},
    };
    for (const div_case &c : cases) {
        expr a = parse(c.dividend), b = parse(c.divisor);
        long v = 0;
        int r = poly_div(a.p(), a.n, b.p(), b.n, &v);
        EXPECT_EQ(r, c.result) << c.dividend << " / " << c.divisor;
        if (!c.result) continue;
        EXPECT_TRUE(same(tlhs, n_tlhs, c.quotient)) << c.dividend << " / " << c.divisor;
        EXPECT_TRUE(same(trhs, n_trhs, c.remainder)) << c.dividend << " / " << c.divisor;
        EXPECT_EQ(v, var(c.base)) << c.dividend;
        EXPECT_EQ(partial_flag, 1);
    }
}

TEST_F(PolyDiv, GivenBaseVariableIsUsed) {
    // In y: (x*y + y^2 + x) / (y + 1) = y + x - 1 remainder 1.
    expr a = parse("x*y + y^2 + x"), b = parse("y + 1");
    long v = var("y");
    ASSERT_NE(poly_div(a.p(), a.n, b.p(), b.n, &v), 0);
    EXPECT_EQ(v, var("y"));
    EXPECT_TRUE(same(tlhs, n_tlhs, "y + x - 1"));
    EXPECT_TRUE(same(trhs, n_trhs, "1"));
}

TEST_F(PolyDiv, OperandsMayAlreadyBeInTheWorkAreas) {
    expr a = parse("x^3 - 8"), b = parse("x - 2");
    std::copy(a.t.begin(), a.t.begin() + a.n, trhs);
    n_trhs = a.n;
    std::copy(b.t.begin(), b.t.begin() + b.n, tlhs);
    n_tlhs = b.n;
    long v = 0;
    ASSERT_EQ(poly_div(trhs, n_trhs, tlhs, n_tlhs, &v), 1);
    EXPECT_TRUE(same(tlhs, n_tlhs, "x^2 + 2*x + 4"));
    EXPECT_TRUE(same(trhs, n_trhs, "0"));
}

// An expansion that outgrows the work areas makes the division fail; no
// abort escapes and partial_flag comes back.
TEST_F(PolyDiv, OverflowFailsQuietly) {
    expr a = parse("(x+y+1)^8"), b = parse("x - y");
    const flag_guard<int> small(n_tokens, 300);
    const flag_guard<int> whole(partial_flag, 2);
    long v = 0;
    int r = -5;
    EXPECT_NO_THROW(r = poly_div(a.p(), a.n, b.p(), b.n, &v));
    EXPECT_EQ(r, 0);
    EXPECT_EQ(partial_flag, 2);
}

TEST_F(PolyDiv, SmartDivision) {
    struct {
        const char *dividend, *divisor, *quotient, *remainder;
    } cases[] = {
        {"x^2 + 2*x*y + y^2", "x + y", "x + y", "0"},
        {"x^2*y + x*y^2 + 1", "x*y", "x + y", "1"},
        {"a*x + a*y + b*x + b*y", "x + y", "a + b", "0"},
    };
    for (auto &c : cases) {
        expr a = parse(c.dividend), b = parse(c.divisor);
        ASSERT_EQ(smart_div(a.p(), a.n, b.p(), b.n), 1) << c.dividend << " / " << c.divisor;
        EXPECT_TRUE(same(tlhs, n_tlhs, c.quotient)) << c.dividend << " / " << c.divisor;
        EXPECT_TRUE(same(trhs, n_trhs, c.remainder)) << c.dividend << " / " << c.divisor;
    }
    // No divisor term with an ordinary variable.
    expr a = parse("x^2 + 1"), b = parse("i# + 2");
    EXPECT_EQ(smart_div(a.p(), a.n, b.p(), b.n), 0);
}

struct rem_case {
    const char *input;
    int poly_first;
    bool changed;
    const char *expected;
};

TEST_F(PolyDiv, DivRemainder) {
    const rem_case cases[] = {
        {"(x^3 + x + 5)/(x^2 + 1)", 1, true, "x + 5/(x^2 + 1)"},
        {"(x^3 + x + 5)/(x^2 + 1)", 0, true, "x + 5/(x^2 + 1)"},
        // Divided, but x + 1 + 2/(x - 1) is not simpler.
        {"(x^2 + 1)/(x - 1)", 1, false, nullptr},
        // The base of a power divisor is tried alone, exactly.
        {"(x^2 - 1)/(x - 1)^2", 1, true, "(x + 1)/(x - 1)"},
        // A numerator that is not a sum, and a divisor of higher degree.
        {"x^2/(x - 1)", 1, false, nullptr},
        {"(x + 1)/(x^2 + 1)", 1, false, nullptr},
        // Inside parentheses, one level down.
        {"y*((x^2 - 4)/(x + 2) + 1)^3", 1, true, "y*(x - 2 + 1)^3"},
    };
    for (const rem_case &c : cases) {
        expr e = parse(c.input);
        expr before = e;
        EXPECT_EQ(div_remainder(e.p(), &e.n, c.poly_first, 0) != 0, c.changed) << c.input;
        EXPECT_TRUE(same(e.p(), e.n, c.changed ? c.expected : c.input)) << c.input;
    }
}

}  // namespace
