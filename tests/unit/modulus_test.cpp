// mod_simp: the congruence rules, each under the modulus setting it is true
// for, and the division step that must make the dividend simpler.
#include "core/flag_guard.h"
#include "engine/poly/factor.h"
#include "poly_fixture.h"

namespace {

struct mod_case {
    const char *name;
    const char *input;
    int true_mod;          // the setting of true_modulus
    const char *expected;  // nullptr: left alone
};

class ModSimp : public PolyFixture, public ::testing::WithParamInterface<mod_case> {};

TEST_P(ModSimp, OneRewrite) {
    const mod_case &c = GetParam();
    const flag_guard<int> modulus(true_modulus, c.true_mod);
    expr e = parse(c.input);
    std::vector<token> before(e.t.begin(), e.t.begin() + e.n);
    testing::internal::CaptureStdout();
    int changed = mod_simp(e.p(), &e.n);
    testing::internal::GetCapturedStdout();
    if (!c.expected) {
        EXPECT_EQ(changed, 0) << text(e.p(), e.n);
        EXPECT_EQ(text(e.p(), e.n), text(before.data(), (int)before.size()));
        return;
    }
    EXPECT_EQ(changed, 1);
    EXPECT_TRUE(same(e.p(), e.n, c.expected));
}

const mod_case cases[] = {
    // (a % n) % n = a % n under both settings: the inner remainder is below
    // |n| and has the sign the outer one keeps.
    {"double_mod", "(a%n)%n", 0, "a%n"},
    {"double_mod_true", "(a%n)%n", 1, "a%n"},
    {"double_mod_other_divisor", "(a%n)%m", 1, nullptr},
    // ((a % n)*b) % n = (a*b) % n for integers, under both settings.
    {"product", "((a%n)*b)%n", 0, "(a*b)%n"},
    {"product_true", "((a%n)*b)%n", 1, "(a*b)%n"},
    {"product_with_division", "((a%n)*b/c)%n", 1, nullptr},
    {"product_with_fraction", "((a%n)*0.5)%n", 1, nullptr},
    {"product_with_i", "((a%n)*i#)%n", 1, nullptr},
    {"product_with_negative_power", "((a%n)*b^-1)%n", 1, nullptr},
    // In a sum the inner modulus goes only with true_modulus:
    // (a%3 + c)%3 at a = -5, c = 4 is 2, (a + c)%3 is -1 when remainders
    // take the dividend's sign.
    {"sum_term", "(a%n + c)%n", 1, "(a + c)%n"},
    {"sum_term_signed", "(a%n + c)%n", 0, nullptr},
    {"sum_product_term", "((a%n)*b + c)%n", 1, "(a*b + c)%n"},
    {"sum_product_term_signed", "((a%n)*b + c)%n", 0, nullptr},
    {"sum_product_term_not_integer", "((a%n)*b/2 + c)%n", 1, nullptr},
    // Division by the modulus: (x^2 + 1) = x*x + 1, quotient x integer.
    // With signed remainders (2*x + 3)%x at x = -2 is -1 but 3%x is 1.
    {"remainder", "(x^2 + 1)%x", 1, "1%x"},
    {"remainder_constant_quotient", "(2*x + 3)%x", 1, "3%x"},
    {"remainder_signed", "(2*x + 3)%x", 0, nullptr},
    {"constant_modulus", "(2*x + 3)%2", 1, nullptr},
    {"fractional_quotient", "(x^2 + 1)%(2*x)", 1, nullptr},
    // x^2 = (x - y)*(x + y) + y^2: no simpler, so no rewrite (taking it
    // would swap the base variable back and forth for ever).
    {"not_simpler", "x^2%(x + y)", 1, nullptr},
    {"no_modulus", "x^2 + 2*x + 1", 1, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Cases, ModSimp, ::testing::ValuesIn(cases),
                         [](const auto &info) { return std::string(info.param.name); });

// One rewrite per call, innermost first; the message is printed whenever the
// quotient holds a variable.
TEST_F(PolyFixture, ModSimpOneAtATime) {
    const flag_guard<int> modulus(true_modulus, 1);
    expr e = parse("((x^2 + 1)%x)%x + (b%m)%m");
    testing::internal::CaptureStdout();
    EXPECT_EQ(mod_simp(e.p(), &e.n), 1);
    std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(said, "Modulus simplification made some variables integer only.\n");
    EXPECT_TRUE(same(e.p(), e.n, "(1%x)%x + (b%m)%m"));
    int rewrites = 1;
    while (rewrites < 10 && mod_simp(e.p(), &e.n)) rewrites++;
    EXPECT_EQ(rewrites, 3);
    EXPECT_TRUE(same(e.p(), e.n, "1%x + b%m"));
}

}  // namespace
