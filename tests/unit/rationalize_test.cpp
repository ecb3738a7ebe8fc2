// Clearing divisors by their conjugates: which divisions qualify, and the
// exact raw form of the rewrite (before the drivers tidy it).
#include <functional>

#include "core/flag_guard.h"
#include "engine/simplify/rationalize.h"
#include "simp_fixture.h"

namespace {

using pass_fn = std::function<int(token *, int *)>;

struct conj_case {
    const char *name;
    pass_fn pass;
    const char *input;     // token notation
    const char *expected;  // raw result, or nullptr when the pass must decline
};

const pass_fn imag = div_imaginary;
const pass_fn rat = rationalize;

class Conjugate : public SimpFixture, public ::testing::WithParamInterface<conj_case> {};

TEST_P(Conjugate, Rewrite) {
    const conj_case &c = GetParam();
    load(c.input);
    std::vector<token> before(buf.begin(), buf.begin() + n);
    int changed = c.pass(buf.data(), &n);
    if (!c.expected) {
        EXPECT_EQ(changed, 0);
        EXPECT_TRUE(unchanged(before)) << levels();
        return;
    }
    EXPECT_NE(changed, 0);
    EXPECT_EQ(tn::dump(std::vector<token>(buf.begin(), buf.begin() + n)), tn::canon(c.expected));
}

const conj_case cases[] = {
    // 1/(1+i#) -> 1/((1+0)^2+(1)^2)*(1+-1*i#)
    {"one_over_one_plus_i", imag, "1:1 /:1 1:2 +:2 i#:2",
     "1:1 /:1 1:4 +:4 0:4 ^:3 2:3 +:2 1:4 ^:3 2:3 *:1 1:2 +:2 -1:3 *:3 i#:3"},
    // x/(2*i#+3) -> x/((2*0+3)^2+(2*1)^2)*(2*(-1*i#)+3)
    {"i_factor_of_product", imag, "x:1 /:1 2:3 *:3 i#:3 +:2 3:2",
     "x:1 /:1 2:5 *:5 0:5 +:4 3:4 ^:3 2:3 +:2 2:5 *:5 1:5 ^:3 2:3 *:1 "
     "2:3 *:3 -1:4 *:4 i#:4 +:2 3:2"},
    // i# before a divide of its term: a-i#/b -> conjugate a-(-1*i#)/b
    {"i_over_b", imag, "a:1 /:1 a:2 -:2 i#:3 /:3 b:3",
     "a:1 /:1 a:4 -:4 0:5 /:5 b:5 ^:3 2:3 +:2 1:5 /:5 b:5 ^:3 2:3 *:1 "
     "a:2 -:2 -1:4 *:4 i#:4 /:3 b:3"},
    {"i_is_base_of_power", imag, "x:1 /:1 i#:3 ^:3 2:3 +:2 1:2", nullptr},
    {"i_twice", imag, "x:1 /:1 i#:2 +:2 i#:3 *:3 y:3", nullptr},
    {"i_alone_divisor", imag, "x:1 /:1 i#:1", nullptr},
    {"i_in_divisor_of_term", imag, "x:1 /:1 3:2 +:2 y:3 /:3 i#:3", nullptr},
    {"i_deeper_than_a_factor", imag, "x:1 /:1 1:2 +:2 2:3 *:3 y:4 +:4 i#:4", nullptr},
    {"divisor_a_product", imag, "x:1 /:1 y:2 *:2 i#:2", nullptr},
    {"i_in_numerator_only", imag, "i#:1 /:1 x:2 +:2 1:2", nullptr},

    // 1/(1+2^0.5) -> 1/(1+2^0.5)*(1+-1*2^0.5)/(1+-1*2^0.5)
    {"one_over_one_plus_root", rat, "1:1 /:1 1:2 +:2 2:3 ^:3 0.5:3",
     "1:1 /:1 1:2 +:2 2:3 ^:3 0.5:3 *:1 1:2 +:2 -1:3 *:3 2:4 ^:4 0.5:4 "
     "/:1 1:2 +:2 -1:3 *:3 2:4 ^:4 0.5:4"},
    // the first term holding a root is negated: x^0.5+y^0.5 -> -1*x^0.5+y^0.5
    {"two_roots", rat, "1:1 /:1 x:3 ^:3 0.5:3 +:2 y:3 ^:3 0.5:3",
     "1:1 /:1 x:3 ^:3 0.5:3 +:2 y:3 ^:3 0.5:3 *:1 -1:3 *:3 x:4 ^:4 0.5:4 +:2 y:3 ^:3 0.5:3 "
     "/:1 -1:3 *:3 x:4 ^:4 0.5:4 +:2 y:3 ^:3 0.5:3"},
    // a root as a factor of a product term, power 1.5
    {"root_factor_of_product", rat, "1:1 /:1 1:2 -:2 3:3 *:3 x:4 ^:4 1.5:4",
     "1:1 /:1 1:2 -:2 3:3 *:3 x:4 ^:4 1.5:4 *:1 1:2 -:2 -1:3 *:3 3:4 *:4 x:5 ^:5 1.5:5 "
     "/:1 1:2 -:2 -1:3 *:3 3:4 *:4 x:5 ^:5 1.5:5"},
    // three terms with one root
    {"three_terms_one_root", rat, "1:1 /:1 1:2 +:2 x:3 ^:3 0.5:3 +:2 y:2",
     "1:1 /:1 1:2 +:2 x:3 ^:3 0.5:3 +:2 y:2 *:1 1:2 +:2 -1:3 *:3 x:4 ^:4 0.5:4 +:2 y:2 "
     "/:1 1:2 +:2 -1:3 *:3 x:4 ^:4 0.5:4 +:2 y:2"},
    {"three_terms_two_roots", rat, "1:1 /:1 x:3 ^:3 0.5:3 +:2 y:3 ^:3 0.5:3 +:2 1:2", nullptr},
    {"negative_half_power", rat, "1:1 /:1 1:2 +:2 x:3 ^:3 -0.5:3", nullptr},
    {"root_not_a_sum", rat, "1:1 /:1 x:2 ^:2 0.5:2", nullptr},
    {"root_of_a_sum_alone", rat, "1:1 /:1 x:3 +:3 1:3 ^:2 0.5:2", nullptr},
    {"symbolic_exponent", rat, "1:1 /:1 1:2 +:2 x:3 ^:3 y:3", nullptr},
};

INSTANTIATE_TEST_SUITE_P(Cases, Conjugate, ::testing::ValuesIn(cases),
                         [](const auto &info) { return std::string(info.param.name); });

// One pass rewrites every qualifying division, each once.
TEST_F(SimpFixture, RationalizeEveryDivisionOnce) {
    load("1:2 /:2 1:3 +:3 x:4 ^:4 0.5:4 +:1 1:2 /:2 1:3 +:3 y:4 ^:4 0.5:4");
    ASSERT_EQ(rationalize(buf.data(), &n), 1);
    int divides = 0;
    for (int i = 1; i < n; i += 2) divides += buf[(size_t)i].value.op == OP_DIVIDE;
    EXPECT_EQ(divides, 4) << levels();  // x/D*C/C for each of the two
}

// Only the first qualifying division is rewritten per call.
TEST_F(SimpFixture, DivImaginaryFirstDivisionOnly) {
    load("1:2 /:2 1:3 +:3 i#:3 +:1 1:2 /:2 2:3 +:3 i#:3");
    ASSERT_EQ(div_imaginary(buf.data(), &n), 1);
    int i_count = 0;
    for (int i = 0; i < n; i += 2)
        i_count += buf[(size_t)i].kind == K_VARIABLE && buf[(size_t)i].value.variable == VC_I;
    EXPECT_EQ(i_count, 2) << levels();  // the conjugate's and the second divisor's
    EXPECT_EQ(buf[(size_t)n - 1].kind, K_VARIABLE);
}

// With no room for the conjugate the pass aborts before touching anything.
TEST_F(SimpFixture, ConjugateTooBigLeavesExpression) {
    load("1:1 /:1 1:2 +:2 i#:2");
    std::vector<token> before(buf.begin(), buf.begin() + n);
    bool aborted = false;
    try {
        const flag_guard<int> small(n_tokens, n + 4);
        div_imaginary(buf.data(), &n);
    } catch (const abort_error &e) {
        aborted = e.code == ABORT_TOO_BIG;
    }
    EXPECT_TRUE(aborted);
    EXPECT_TRUE(unchanged(before));
    load("1:1 /:1 1:2 +:2 x:3 ^:3 0.5:3");
    before.assign(buf.begin(), buf.begin() + n);
    aborted = false;
    try {
        const flag_guard<int> small(n_tokens, n + 8);
        rationalize(buf.data(), &n);
    } catch (const abort_error &e) {
        aborted = e.code == ABORT_TOO_BIG;
    }
    EXPECT_TRUE(aborted);
    EXPECT_TRUE(unchanged(before));
}

}  // namespace
