// make_powers and the term rules of integrate, laplace and inv_laplace on
// token arrays, and the commands' hold on the spaces they take.
#include <gtest/gtest.h>

#include <string>

#include "commands/commands.h"
#include "engine/calculus/calculus.h"
#include "frontend/frontend.h"
#include "token_notation.h"

namespace {

typedef int (*transform)(token *, int *, long);

std::string apply(transform t, const std::string &text, int *ok) {
    std::vector<token> e = tn::parse(text);
    int n = (int)e.size();
    e.resize((size_t)n_tokens);
    *ok = t(e.data(), &n, tn::var('x'));
    return tn::dump(e.data(), n);
}

TEST(MakePowers, BareVariablesBecomeFirstPowers) {
    struct row {
        const char *in, *out;
    } rows[] = {
        {"x:1", "x:2 ^:2 1:2"},
        {"3:1 *:1 x:1 +:1 y:1", "3:1 *:1 x:2 ^:2 1:2 +:1 y:1"},
        // a power's base stays, an exponent is skipped whole
        {"x:1 ^:1 2:1", "x:1 ^:1 2:1"},
        {"2:1 ^:1 x:2 +:2 1:2", "2:1 ^:1 x:2 +:2 1:2"},
        {"2:2 ^:2 x:2 *:1 x:1", "2:2 ^:2 x:2 *:1 x:2 ^:2 1:2"},
    };
    for (const row &r : rows) {
        std::vector<token> e = tn::parse(r.in);
        int n = (int)e.size();
        e.resize((size_t)n_tokens);
        make_powers(e.data(), &n, tn::var('x'));
        EXPECT_EQ(tn::dump(e.data(), n), tn::canon(r.out)) << r.in;
    }
}

TEST(Transforms, TermRulesBuildTheirTokens) {
    struct row {
        transform t;
        const char *in, *out;
    } rows[] = {
        // 3*x^2 -> (3*x^(2+1)) / (2+1)
        {integrate, "3:1 *:1 x:2 ^:2 2:2", "3:3 *:3 x:4 ^:4 2:5 +:5 1:5 /:2 2:5 +:5 1:5"},
        // 5 -> 5*x
        {integrate, "5:1", "5:3 *:2 x:2"},
        // 1/x^2 -> 1 * x^(-1*2 + 1) / (-1*2 + 1)
        {integrate, "1:1 /:1 x:2 ^:2 2:2",
         "1:3 *:3 x:4 ^:4 -1:6 *:6 2:6 +:5 1:5 /:2 -1:6 *:6 2:6 +:5 1:5"},
        // x^2 -> x^((2+1)*-1) * 2!
        {laplace, "x:1 ^:1 2:1", "x:3 ^:3 2:5 +:5 1:5 *:4 -1:4 *:2 2:4 !:3 0:3"},
        // 1/x^3 -> 1 * x^(3-1) / (3-1)!
        {inv_laplace, "1:1 /:1 x:2 ^:2 3:2", "1:3 *:3 x:4 ^:4 3:5 -:5 1:5 /:2 3:5 -:5 1:5 !:3 0:3"},
    };
    for (const row &r : rows) {
        int ok;
        EXPECT_EQ(apply(r.t, r.in, &ok), tn::canon(r.out)) << r.in;
        EXPECT_EQ(ok, 1) << r.in;
    }
}

TEST(Transforms, DeclineWhatHasNoRule) {
    struct row {
        transform t;
        const char *in;
    } rows[] = {
        {integrate, "1:1 /:1 x:1"},                  // 1/x
        {integrate, "x:1 ^:1 -1:1"},                 // x^-1 outside a divisor too
        {integrate, "3:1 *:1 x:2 ^:2 2:3 -:3 3:3"},  // 3*x^(2-3): n+1 folds to 0
        {integrate, "0:1 ^:1 x:1"},                  // ln 0 is not finite
        {integrate, "x:1 ^:1 x:1"},                  // x in base and exponent
        {integrate, "x:2 +:2 1:2 ^:1 0.5:1"},        // x under a sum that does not multiply out
        {integrate, "e#:2 ^:2 x:2 /:1 x:1"},         // e#^x/x: no whole power of x
        {integrate, "y:1 ^:1 x:1"},                  // a base that is not constant
        {laplace, "0:1 ^:1 x:1"},                    // 0^x
        {laplace, "x:1 ^:1 -1:1"},                   // t^-1 has no transform
        {laplace, "1:1 /:1 x:1"},                    // neither has 1/t
        {inv_laplace, "5:1"},                        // a term without the variable
        {inv_laplace, "1:1 /:1 x:2 ^:2 -2:2"},       // 1/s^-2 = s^2
    };
    for (const row &r : rows) {
        int ok;
        apply(r.t, r.in, &ok);
        EXPECT_EQ(ok, 0) << r.in;
    }
}

TEST(Transforms, PoleAtZeroNeedsANegativeConstantExponent) {
    struct row {
        const char *in;
        bool pole;
    } rows[] = {
        {"1:1 /:1 x:2 ^:2 2:2", true},          // 1/x^2
        {"x:1 ^:1 -0.5:1", true},               // x^-0.5
        {"x:2 ^:2 2:2 +:1 1:2 /:2 x:2", true},  // x^2 + 1/x
        {"x:1 ^:1 2:1 +:1 3:1", false},
        {"1:1 /:1 x:2 ^:2 -2:2", false},  // 1/x^-2 = x^2
        {"x:1 ^:1 a:1", false},           // unknown sign: no claim
    };
    for (const row &r : rows) {
        std::vector<token> e = tn::parse(r.in);
        EXPECT_EQ(pole_at_zero(e.data(), (int)e.size(), tn::var('x')), r.pole) << r.in;
    }
}

// taylor takes a space for its result and a second one for its work; when
// there is no second one, the first is free again afterwards.
TEST(CalculusSpaces, TaylorGivesTheFirstSpaceBackWhenNoSecondIsFree) {
    clear_all();
    testing::internal::CaptureStdout();
    for (int i = 0; i < N_EQUATIONS - 1; i++) {
        char entry[] = "y=x^2";
        ASSERT_TRUE(run_line(entry));
    }
    ASSERT_EQ(cur_equation, N_EQUATIONS - 2);
    char cmd[] = "taylor x";
    EXPECT_EQ(run_line(cmd), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Out of free equation spaces."), std::string::npos);
    EXPECT_EQ(n_lhs[N_EQUATIONS - 1], 0);
    EXPECT_EQ(cur_equation, N_EQUATIONS - 2);
    clear_all();
}

}  // namespace
