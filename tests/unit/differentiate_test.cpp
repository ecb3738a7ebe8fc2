// The rewriting of differentiate and d_recurse, token by token: each rule
// builds the derivative with the levels the rule table gives, before any
// simplification.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/flag_guard.h"
#include "engine/calculus/calculus.h"
#include "token_notation.h"

namespace {

constexpr double PI = 3.141592653589793;

std::string derive(const std::string &text, long v, int *ok) {
    std::vector<token> e = tn::parse(text);
    int n = (int)e.size();
    e.resize((size_t)n_tokens);
    *ok = differentiate(e.data(), &n, v);
    return tn::dump(e.data(), n);
}

TEST(Differentiate, RulesBuildTheirTokens) {
    const long x = tn::var('x');
    char ln2[40];
    snprintf(ln2, sizeof ln2, "%.17g", std::log(2.0));
    char pi[40];
    snprintf(pi, sizeof pi, "%.17g", PI);
    struct row {
        const char *in;
        long v;
        std::string out;
    } rows[] = {
        // power rule: 3 * x^(3-1) * x'
        {"x:1 ^:1 3:1", x, "3:1 *:1 x:2 ^:2 3:3 -:3 1:3 *:1 1:1"},
        // product rule: x'*y + x*y' (the product is first made binary,
        // which puts it one level down, at 2)
        {"x:1 *:1 y:1", x, "1:3 *:3 y:3 +:2 x:3 *:3 0:3"},
        // quotient rule: (x'*y - x*y') / y^2, likewise from level 2
        {"x:1 /:1 y:1", x, "1:4 *:4 y:4 -:3 x:4 *:4 0:4 /:2 y:4 ^:3 2:3"},
        // constant base: 2^x * (ln 2 + 0*i#) * x'
        {"2:1 ^:1 x:1", x, std::string("2:2 ^:2 x:2 *:1 ") + ln2 + ":2 +:2 0:3 *:3 i#:3 *:1 1:1"},
        // a negative base takes the principal logarithm ln 2 + pi*i#
        {"-2:1 ^:1 x:1", x,
         std::string("-2:2 ^:2 x:2 *:1 ") + ln2 + ":2 +:2 " + pi + ":3 *:3 i#:3 *:1 1:1"},
        // a constant factorial is constant; the sum rule leaves levels alone
        {"x:1 +:1 5:2 !:2 0:2", x, "1:1 +:1 0:2"},
        // "all": every ordinary variable, but not pi or e#
        {"pi:1 +:1 x:1 -:1 e#:1", VC_ALL, "0:1 +:1 1:1 -:1 0:1"},
        // a lone variable and a lone constant
        {"x:1", x, "1:1"},
        {"7:1", x, "0:1"},
    };
    for (const row &r : rows) {
        int ok;
        EXPECT_EQ(derive(r.in, r.v, &ok), tn::canon(r.out)) << r.in;
        EXPECT_EQ(ok, 1) << r.in;
    }
}

TEST(Differentiate, DeclinesWhatNoRuleCovers) {
    const long x = tn::var('x');
    const char *rows[] = {
        "x:1 ^:1 x:1",          // variable base under a variable exponent
        "y:1 ^:1 x:1",          // a base that is not a constant
        "0:1 ^:1 x:1",          // ln 0 is not finite
        "x:1 !:1 0:1",          // factorial of the variable
        "x:1 %:1 3:1",          // modulus of the variable
        "2:1 *:1 x:2 ^:2 x:2",  // inside a product as well
    };
    for (const char *r : rows) {
        int ok;
        derive(r, x, &ok);
        EXPECT_EQ(ok, 0) << r;
    }
}

TEST(Differentiate, MalformedLevelsReportAnError) {
    // a product and a sum at one level of one group
    std::vector<token> e = tn::parse("x:1 *:1 y:1 +:1 z:1");
    int n = (int)e.size();
    e.resize((size_t)n_tokens);
    testing::internal::CaptureStdout();
    int ok = d_recurse(e.data(), &n, 0, 1, tn::var('x'));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error in d_recurse().\n");
    EXPECT_EQ(ok, 0);
}

TEST(Differentiate, TooBigAbortsBeforeWriting) {
    std::vector<token> e = tn::parse("x:1 /:1 y:1");
    int n = (int)e.size();
    e.resize((size_t)n_tokens);
    const flag_guard<int> small(n_tokens, 9);  // x*y needs 7 tokens for its derivative, x^3 needs 9, x/y 11
    try {
        differentiate(e.data(), &n, tn::var('x'));
        ADD_FAILURE() << "no abort";
    } catch (const abort_error &a) {
        EXPECT_EQ(a.code, ABORT_TOO_BIG);
    }
    EXPECT_LE(n, 9);
}

}  // namespace
