// Polynomial GCDs, the reduction of a divisor to its sum factors, and the
// cancellation of common factors in fractions.  GCDs are only fixed up to a
// constant factor, so they are checked by dividing by the expected factor.
#include <cstring>

#include "core/flag_guard.h"
#include "engine/expand/group.h"
#include "engine/poly/poly.h"
#include "poly_fixture.h"

namespace {

class PolyGcd : public PolyFixture {
protected:
    // g is a constant multiple of the expression typed as factor.
    testing::AssertionResult proportional(const std::vector<token> &g, const char *factor) {
        expr f = parse(factor);
        long v = 0;
        if (!poly_div(g.data(), (int)g.size(), f.p(), f.n, &v) || n_trhs != 1 ||
            trhs[0].kind != K_CONSTANT || trhs[0].value.constant != 0 || n_tlhs != 1 ||
            tlhs[0].kind != K_CONSTANT)
            return testing::AssertionFailure()
                   << text(g.data(), (int)g.size()) << " is not a multiple of " << factor;
        return testing::AssertionSuccess();
    }
    static std::vector<token> area(const token *p, int n) { return std::vector<token>(p, p + n); }
};

TEST_F(PolyGcd, PolyGcd) {
    expr a = parse("x^2 - 1"), b = parse("x - 1");
    EXPECT_EQ(poly_gcd(a.p(), a.n, b.p(), b.n, 0), 1);
    EXPECT_TRUE(same(trhs, n_trhs, "x - 1"));
    EXPECT_TRUE(same(tlhs, n_tlhs, "x + 1"));

    expr c = parse("x^2 + 2*x + 1"), d = parse("x^2 - 1");
    EXPECT_EQ(poly_gcd(c.p(), c.n, d.p(), d.n, 0), 2);
    const std::vector<token> g = area(trhs, n_trhs), cofactor = area(tlhs, n_tlhs);
    EXPECT_TRUE(proportional(g, "x + 1"));
    EXPECT_TRUE(proportional(cofactor, "x + 1"));

    // Constants, monomials and divisors of the smaller operand are dropped.
    expr e = parse("x^3 - x"), f = parse("6*y*(x + 1)/z");
    EXPECT_EQ(poly_gcd(e.p(), e.n, f.p(), f.n, 0), 1);
    EXPECT_TRUE(same(trhs, n_trhs, "x + 1"));
    EXPECT_TRUE(same(tlhs, n_tlhs, "x^2 - x"));
}

TEST_F(PolyGcd, NoGcd) {
    struct {
        const char *a, *b;
        bool two;  // poly2_gcd rather than poly_gcd
    } cases[] = {
        {"x^2 - 1", "3*x", false},     // no sum factor: no division at all
        {"x^2 + 1", "x + 1", false},   // Euclid ends with a constant remainder
        {"x^2 + 1", "x + 1", true},
        {"x^2 - 1", "x*y", true},      // not a sum after expansion
        {"x^2 - 1", "x^2 + 1", false}, // coprime in the exact kernel
        {"x^2 - 1", "x*(x+y)/z", false}, // a division by z: Euclid on the sum factor x+y
    };
    for (auto &c : cases) {
        expr a = parse(c.a), b = parse(c.b);
        EXPECT_EQ(c.two ? poly2_gcd(a.p(), a.n, b.p(), b.n, 0) : poly_gcd(a.p(), a.n, b.p(), b.n, 0), 0)
            << c.a << ", " << c.b;
    }
}

TEST_F(PolyGcd, Poly2GcdGivesBothCofactors) {
    expr a = parse("x^2 + 3*x + 2"), b = parse("x^2 + 4*x + 3");  // (x+1)(x+2), (x+1)(x+3)
    ASSERT_EQ(poly2_gcd(a.p(), a.n, b.p(), b.n, 0), 2);
    const std::vector<token> ca = area(tlhs, n_tlhs), cb = area(trhs, n_trhs);
    EXPECT_TRUE(proportional(ca, "x + 2"));
    EXPECT_TRUE(proportional(cb, "x + 3"));
    // b divides a: the cofactors are a/b and 1.
    expr c = parse("x^3 - 1"), d = parse("x - 1");
    ASSERT_EQ(poly2_gcd(c.p(), c.n, d.p(), d.n, 0), 1);
    EXPECT_TRUE(same(tlhs, n_tlhs, "x^2 + x + 1"));
    EXPECT_TRUE(same(trhs, n_trhs, "1"));
}

TEST_F(PolyGcd, RemoveFactors) {
    struct {
        const char *input;
        const char *kept;  // nullptr: fails
    } cases[] = {
        {"3*x*(x+1)*(x-2)/y", "(x+1)*(x-2)"},
        {"(x+1)/(x-2)", "x+1"},
        {"x^2 - 1", "x^2 - 1"},
        {"(x+1)^2", nullptr},
        {"3*x", nullptr},
        {"7", nullptr},
    };
    for (auto &c : cases) {
        expr e = parse(c.input);
        std::copy(e.t.begin(), e.t.begin() + e.n, tlhs);
        n_tlhs = e.n;
        EXPECT_EQ(remove_factors() != 0, c.kept != nullptr) << c.input;
        if (c.kept) {
            EXPECT_TRUE(same(tlhs, n_tlhs, c.kept)) << c.input;
        }
    }
}

TEST_F(PolyGcd, SaveFactorsReplacesARun) {
    expr e = parse("y + z");
    expr f = parse("x + 1"), g = parse("x - 1");
    std::copy(f.t.begin(), f.t.begin() + f.n, tlhs);
    n_tlhs = f.n;
    std::copy(g.t.begin(), g.t.begin() + g.n, trhs);
    n_trhs = g.n;
    save_factors(e.p(), &e.n, 2, 1, 2);  // z becomes (x+1)*(x-1), * at level 2
    EXPECT_EQ(text(e.p(), e.n), "y + ((x + 1)*(x - 1))");
    EXPECT_TRUE(same(e.p(), e.n, "y + x^2 - 1"));
    // Too big: aborts before anything changes.
    expr h = parse("y + z");
    const std::vector<token> before = area(h.p(), h.n);
    const flag_guard<int> small(n_tokens, 8);  // 9 tokens needed
    EXPECT_THROW(save_factors(h.p(), &h.n, 2, 1, 2), abort_error);
    EXPECT_EQ(area(h.p(), h.n).size(), before.size());
    EXPECT_EQ(memcmp(h.p(), before.data(), sizeof(token) * before.size()), 0);
}

struct cancel_case {
    const char *input;
    const char *expected;  // nullptr: nothing cancelled
};

TEST_F(PolyGcd, PolydivSimpCancelsCommonFactors) {
    const cancel_case cases[] = {
        {"(x^2 - 1)/(x - 1)", "x + 1"},
        {"(x - 1)/(x^2 - 1)", "1/(x + 1)"},
        {"(x + 1)*(x + 2)/((x + 1)*(x + 3))", "(x + 2)/(x + 3)"},
        {"y*(x^2 + 3*x + 2)/(x^2 + 4*x + 3)", "y*(x + 2)/(x + 3)"},
        {"a + (x^2 - y^2)/(x + y)", "a + x - y"},
        // Inside parentheses.
        {"((x^3 - 1)/(x - 1))^2", "(x^2 + x + 1)^2"},
        {"(x + 2)/(x + 3)", nullptr},
        {"(x^2 + 1)/(x + 1)", nullptr},
    };
    for (const cancel_case &c : cases) {
        expr e = parse(c.input);
        testing::internal::CaptureStdout();
        const int r = polydiv_simp(e.p(), &e.n);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(r != 0, c.expected != nullptr) << c.input;
        EXPECT_TRUE(same(e.p(), e.n, c.expected ? c.expected : c.input)) << c.input;
        EXPECT_EQ(out, c.expected ? "Found polynomial Greatest Common Divisor.  Division simplified.\n" : "")
            << c.input;
    }
}

// The cancelled form, (x+1)^2 multiplied out over x-1, is 6 tokens longer
// than (x+1)^3/(x^2-1): when it no longer fits, the expression is left
// exactly as it was.
TEST_F(PolyGcd, PolydivSimpTooBigKeepsTheExpression) {
    std::string text = "(x+1)^3/(x^2-1)";
    for (int k = 0; k < 44; k++) text += "+b";
    expr e = parse(text.c_str());
    ASSERT_EQ(e.n, 11 + 88);
    const std::vector<token> before = area(e.p(), e.n);
    const flag_guard<int> quiet(debug_level, -1);
    try {
        const flag_guard<int> small(n_tokens, 100);
        polydiv_simp(e.p(), &e.n);
        ADD_FAILURE() << "no abort";
    } catch (const abort_error &err) {
        EXPECT_EQ(err.code, ABORT_TOO_BIG);
    }
    ASSERT_EQ(e.n, (int)before.size());
    EXPECT_EQ(memcmp(e.p(), before.data(), sizeof(token) * before.size()), 0);
    // With room to spare the same cancellation goes through.
    expr f = parse(text.c_str());
    EXPECT_EQ(polydiv_simp(f.p(), &f.n), 1);
}

TEST_F(PolyGcd, SuperFactorKeepsFractionsWithACommonDivisorApart) {
    struct {
        const char *input;
        int mode;
        bool combined;
    } cases[] = {
        {"1/(x+1) + 1/(x^2-1)", SF_UNLESS_GCD, false},
        {"1/(x+1) + 1/(x^2-1)", SF_EVERYWHERE, true},
        {"1/(x+1) + 1/(x+2)", SF_UNLESS_GCD, true},
        {"1/(x+y) + 1/(x^2-y^2)", SF_UNLESS_GCD, false},
    };
    for (auto &c : cases) {
        expr e = parse(c.input);
        const std::vector<token> before = area(e.p(), e.n);
        EXPECT_EQ(super_factor(e.p(), &e.n, c.mode) != 0, c.combined) << c.input;
        if (!c.combined) {
            ASSERT_EQ(e.n, (int)before.size()) << c.input;
            EXPECT_EQ(memcmp(e.p(), before.data(), sizeof(token) * before.size()), 0) << c.input;
        }
    }
}

}  // namespace
