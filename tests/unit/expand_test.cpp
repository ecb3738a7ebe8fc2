// The expansion rules and the grouping rewrites, case by case with exact
// levels, in the notation of token_notation.h ("x:1 +:1 2:2 *:2 y:2").
//
// Every expected result below is worked out from the rule: which run the
// operator applies to, which pieces are copied with which levels, and what
// organize then makes of the levels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/flag_guard.h"
#include "engine/expand/group.h"
#include "engine/expand/unfactor.h"
#include "token_notation.h"
#include "value_check.h"

namespace {

// An expression in an array with room for n_tokens tokens, as the equation
// spaces and work areas have.
struct expr {
    std::vector<token> t;
    int n = 0;
    explicit expr(const std::string &text) {
        t = tn::parse(text);
        n = (int)t.size();
        t.resize((size_t)n_tokens + 16);
    }
    std::string dump() const { return tn::dump(t.data(), n); }
};

struct rule_case {
    const char *name;
    const char *input;
    int mode;
    const char *expected;  // nullptr: the rule does not apply
};

// One pass of sub_ufactor, then organize, against the expected levels.
// The rules split powers of products and sums as for positive values, so
// their values are compared at positive points.
void check_rule(const rule_case &c) {
    expr e(c.input);
    const std::string before = e.dump();
    const std::vector<token> in(e.t.begin(), e.t.begin() + e.n);
    int changed = sub_ufactor(e.t.data(), &e.n, c.mode);
    if (c.expected == nullptr) {
        EXPECT_EQ(changed, 0) << c.name;
        EXPECT_EQ(e.dump(), before) << c.name;
        return;
    }
    EXPECT_EQ(changed, 1) << c.name;
    organize(e.t.data(), &e.n);
    EXPECT_EQ(e.dump(), tn::canon(c.expected)) << c.name;
    EXPECT_TRUE(same_value_as(in.data(), (int)in.size(), e.t.data(), e.n, true)) << c.name;
}

TEST(SubUfactor, RuleTimesDistributesOneSumFactor) {
    const rule_case cases[] = {
        {"a*(x+y-z)*b", "a:1 *:1 x:2 +:2 y:2 -:2 z:2 *:1 b:1", UF_TIMES,
         "a:2 *:2 x:2 *:2 b:2 +:1 a:2 *:2 y:2 *:2 b:2 -:1 a:2 *:2 z:2 *:2 b:2"},
        {"(x+y)/c", "x:2 +:2 y:2 /:1 c:1", UF_TIMES, "x:2 /:2 c:2 +:1 y:2 /:2 c:2"},
        {"c/(x+y) is a divisor", "c:1 /:1 x:2 +:2 y:2", UF_TIMES, nullptr},
        // Both sum factors are multiplied out in the one pass: the rewritten
        // run is scanned again.
        {"(a+b)*(c+d)", "a:2 +:2 b:2 *:1 c:2 +:2 d:2", UF_TIMES,
         "a:2 *:2 c:2 +:1 a:2 *:2 d:2 +:1 b:2 *:2 c:2 +:1 b:2 *:2 d:2"},
        // The divisor is skipped, the sum after it is still distributed.
        {"1/(x+y)*(a-b)", "1:1 /:1 x:2 +:2 y:2 *:1 a:2 -:2 b:2", UF_TIMES,
         "1:2 /:2 x:3 +:3 y:3 *:2 a:2 -:1 1:2 /:2 x:3 +:3 y:3 *:2 b:2"},
        // Inside a power the product is expanded where it stands.
        {"(a*(x+1))^2", "a:2 *:2 x:3 +:3 1:3 ^:1 2:1", UF_TIMES,
         "a:3 *:3 x:3 +:2 a:3 *:3 1:3 ^:1 2:1"},
        {"power operators are not considered", "x:2 +:2 1:2 ^:1 2:1", UF_TIMES, nullptr},
    };
    for (const rule_case &c : cases) check_rule(c);
}

TEST(SubUfactor, RulesPowerOverProductAndSumExponent) {
    const rule_case cases[] = {
        // A power of a product of unknown signs stays whole unless the
        // exponent is an integer: (x*y)^0.5 is 2 but x^0.5*y^0.5 is -2 at
        // x = -4, y = -1, and (1/y)^0.5 is not 1/y^0.5 at y = -1.
        {"(a*b/c)^n stays whole", "a:2 *:2 b:2 /:2 c:2 ^:1 n:1", UF_POWER, nullptr},
        {"(x/y)^0.5 stays whole", "x:2 /:2 y:2 ^:1 0.5:1", UF_POWER, nullptr},
        {"(a*b/c)^2", "a:2 *:2 b:2 /:2 c:2 ^:1 2:1", UF_POWER,
         "a:2 ^:2 2:2 *:1 b:2 ^:2 2:2 /:1 c:2 ^:2 2:2"},
        // Factors known positive take the exponent alone, the others keep
        // it together where the first of them stood.
        {"(4*x*y)^0.5", "4:2 *:2 x:2 *:2 y:2 ^:1 0.5:1", UF_POWER,
         "4:2 ^:2 0.5:2 *:1 x:3 *:3 y:3 ^:2 0.5:2"},
        {"(x/2)^0.5", "x:2 /:2 2:2 ^:1 0.5:1", UF_POWER, "x:2 ^:2 0.5:2 /:1 2:2 ^:2 0.5:2"},
        {"(2/x)^0.5", "2:2 /:2 x:2 ^:1 0.5:1", UF_POWER,
         "2:2 ^:2 0.5:2 *:1 1:3 /:3 x:3 ^:2 0.5:2"},
        {"(1/x)^0.5 stays whole", "1:2 /:2 x:2 ^:1 0.5:1", UF_POWER, nullptr},
        // The whole exponent is copied, whatever it is.
        {"(2*pi)^(a+1)", "2:2 *:2 pi:2 ^:1 a:2 +:2 1:2", UF_POWER,
         "2:2 ^:2 a:3 +:3 1:3 *:1 pi:2 ^:2 a:3 +:3 1:3"},
        {"(x+y)^2 has no product base", "x:2 +:2 y:2 ^:1 2:1", UF_POWER, nullptr},
        // A negative constant factor takes only an integer power: (-2)^1.5*x^1.5
        // is not (-2*x)^1.5 for x < 0, and the solver then answered
        // (-2*x)^1.5 = 1 with a complex x instead of -0.5.
        {"(2*x)^1.5", "2:2 *:2 x:2 ^:1 1.5:1", UF_POWER, "2:2 ^:2 1.5:2 *:1 x:2 ^:2 1.5:2"},
        {"(-2*x)^1.5 stays whole", "-2:2 *:2 x:2 ^:1 1.5:1", UF_POWER, nullptr},
        {"(x/-2)^0.5 stays whole", "x:2 /:2 -2:2 ^:1 0.5:1", UF_POWER, nullptr},
        {"(-2*x)^n stays whole", "-2:2 *:2 x:2 ^:1 n:1", UF_POWER, nullptr},
        {"(-2*x)^3", "-2:2 *:2 x:2 ^:1 3:1", UF_POWER, "-2:2 ^:2 3:2 *:1 x:2 ^:2 3:2"},
        {"x^(a+b-c)", "x:1 ^:1 a:2 +:2 b:2 -:2 c:2", UF_PPLUS,
         "x:2 ^:2 a:2 *:1 x:2 ^:2 b:2 /:1 x:2 ^:2 c:2"},
        {"x^(a*b) has no sum exponent", "x:1 ^:1 a:2 *:2 b:2", UF_PPLUS, nullptr},
        {"mode 2 does not split exponents", "x:1 ^:1 a:2 +:2 b:2", UF_POWER, nullptr},
        {"mode 4 does not split bases", "a:2 *:2 b:2 ^:1 n:1", UF_PPLUS, nullptr},
        // Mode 0: P first, then E on each new power.
        {"(a*b)^(m+n)", "a:2 *:2 b:2 ^:1 m:2 +:2 n:2", UF_ALLPOWER,
         "a:3 *:3 b:3 ^:2 m:2 *:1 a:3 *:3 b:3 ^:2 n:2"},
        {"(2*b)^(m+n)", "2:2 *:2 b:2 ^:1 m:2 +:2 n:2", UF_ALLPOWER,
         "2:2 ^:2 m:2 *:1 2:2 ^:2 n:2 *:1 b:2 ^:2 m:2 *:1 b:2 ^:2 n:2"},
    };
    for (const rule_case &c : cases) check_rule(c);
}

TEST(SubUfactor, RuleRepeat) {
    const rule_case cases[] = {
        {"(x+1)^3", "x:2 +:2 1:2 ^:1 3:1", UF_REPEAT,
         "x:2 +:2 1:2 *:1 x:2 +:2 1:2 *:1 x:2 +:2 1:2"},
        {"(x+1)^1.5", "x:2 +:2 1:2 ^:1 1.5:1", UF_REPEAT,
         "x:3 +:3 1:3 ^:2 0.5:2 *:1 x:2 +:2 1:2"},
        {"2^2.5", "2:1 ^:1 2.5:1", UF_REPEAT, "2:2 ^:2 0.5:2 *:1 2:1 *:1 2:1"},
        {"(x+1)^2.5 stays", "x:2 +:2 1:2 ^:1 2.5:1", UF_REPEAT, nullptr},
        {"x^3 stays in mode 6", "x:1 ^:1 3:1", UF_REPEAT, nullptr},
        {"(x+1)^1 stays", "x:2 +:2 1:2 ^:1 1:1", UF_REPEAT, nullptr},
        {"(x+1)^0.5 stays", "x:2 +:2 1:2 ^:1 0.5:1", UF_REPEAT, nullptr},
        {"(x+1)^n stays", "x:2 +:2 1:2 ^:1 n:1", UF_REPEAT, nullptr},
        {"(x+1)^inf stays", "x:2 +:2 1:2 ^:1 inf:1", UF_REPEAT_ALWAYS, nullptr},
        {"x^2.5 in mode 8", "x:1 ^:1 2.5:1", UF_REPEAT_ALWAYS, "x:2 ^:2 0.5:2 *:1 x:1 *:1 x:1"},
        {"x^2 in mode 8", "x:1 ^:1 2:1", UF_REPEAT_ALWAYS, "x:1 *:1 x:1"},
        // A power inside a product: the copies join that product.
        {"a*(x-1)^2", "a:1 *:1 x:3 -:3 1:3 ^:2 2:2", UF_REPEAT,
         "a:1 *:1 x:2 -:2 1:2 *:1 x:2 -:2 1:2"},
    };
    for (const rule_case &c : cases) check_rule(c);
}

TEST(SubUfactor, HugeExponentIsLeftAlone) {
    // g = ceil(f) - 1 would overflow an int; the room check must see it first.
    expr e("x:2 +:2 1:2 ^:1 1e300:1");
    EXPECT_EQ(sub_ufactor(e.t.data(), &e.n, UF_REPEAT), 0);
    EXPECT_EQ(e.n, 5);
}

// uf_times under each partial_flag mode.
TEST(UfTimes, PartialFlagModes) {
    struct tcase {
        const char *name;
        int partial;
        const char *input;
        const char *expected;
    };
    const tcase cases[] = {
        {"(x+1)/(y+z), mode 1", 1, "x:2 +:2 1:2 /:1 y:2 +:2 z:2", "x:2 +:2 1:2 /:1 y:2 +:2 z:2"},
        {"(x+1)/(y+z), mode 2", 2, "x:2 +:2 1:2 /:1 y:2 +:2 z:2", "x:2 +:2 1:2 /:1 y:2 +:2 z:2"},
        {"(x+1)/(y+z), full mode", 0, "x:2 +:2 1:2 /:1 y:2 +:2 z:2",
         "x:2 /:2 y:3 +:3 z:3 +:1 1:2 /:2 y:3 +:3 z:3"},
        {"(x+y)/c, mode 1", 1, "x:2 +:2 y:2 /:1 c:1", "x:2 /:2 c:2 +:1 y:2 /:2 c:2"},
        {"(x+y)/c, full mode", 0, "x:2 +:2 y:2 /:1 c:1", "x:2 /:2 c:2 +:1 y:2 /:2 c:2"},
        {"(x+y)/c, mode 2", 2, "x:2 +:2 y:2 /:1 c:1", "x:2 +:2 y:2 /:1 c:1"},
        {"a/(x+y), full mode", 0, "a:1 /:1 x:2 +:2 y:2", "a:1 /:1 x:2 +:2 y:2"},
        // The numerator is multiplied out, the fraction stays whole.
        {"a*(x+1)/(y+z), mode 1", 1, "a:1 *:1 x:2 +:2 1:2 /:1 y:2 +:2 z:2",
         "a:3 *:3 x:3 +:2 a:3 *:3 1:3 /:1 y:2 +:2 z:2"},
        {"(a+b)*(c+d)/e, mode 2", 2, "a:2 +:2 b:2 *:1 c:2 +:2 d:2 /:1 e:1",
         "a:3 *:3 c:3 +:2 a:3 *:3 d:3 +:2 b:3 *:3 c:3 +:2 b:3 *:3 d:3 /:1 e:1"},
    };
    for (const tcase &c : cases) {
        const flag_guard<int> mode(partial_flag, c.partial);
        expr e(c.input);
        uf_times(e.t.data(), &e.n);
        EXPECT_EQ(e.dump(), tn::canon(c.expected)) << c.name;
    }
}

TEST(UfTimes, ReportsWhetherAnythingChanged) {
    const flag_guard<int> mode(partial_flag, 1);
    expr a("a:1 *:1 x:2 +:2 1:2");
    EXPECT_EQ(uf_times(a.t.data(), &a.n), 1);
    expr b("a:2 *:2 x:2 +:1 1:1");  // a*x + 1: nothing to multiply out
    EXPECT_EQ(uf_times(b.t.data(), &b.n), 0);
}

TEST(UfGroupNumerators, RaisesOnlyNumeratorsOverSums) {
    const flag_guard<int> mode(partial_flag, 1);
    expr a("z:1 +:1 x:3 +:3 y:3 /:2 c:3 +:3 d:3");
    uf_group_numerators(a.t.data(), &a.n);
    EXPECT_EQ(a.dump(), tn::canon("z:1 +:1 x:5 +:5 y:5 /:2 c:3 +:3 d:3"));
    expr b("x:2 +:2 y:2 /:1 c:1");  // denominator without a sum
    uf_group_numerators(b.t.data(), &b.n);
    EXPECT_EQ(b.dump(), tn::canon("x:2 +:2 y:2 /:1 c:1"));
    const flag_guard<int> whole(partial_flag, 2);
    uf_group_numerators(b.t.data(), &b.n);
    EXPECT_EQ(b.dump(), tn::canon("x:4 +:4 y:4 /:1 c:1"));
}

TEST(UnsimpPower, DivisorPowerBecomesNegativeExponent) {
    struct ucase {
        const char *input, *expected;
    };
    const ucase cases[] = {
        {"x:1 /:1 y:2 ^:2 z:2", "x:1 *:1 y:2 ^:2 -1:3 *:3 z:3"},
        {"x:1 /:1 y:2 ^:2 a:3 +:3 b:3", "x:1 *:1 y:2 ^:2 -1:3 *:3 a:4 +:4 b:4"},
        {"x:1 /:1 y:2 ^:2 2:2", nullptr},  // constant exponent
        {"x:1 +:1 y:2 ^:2 z:2", nullptr},  // not a divisor
        {"x:1 /:1 a:2 *:2 y:3 ^:3 z:3", nullptr},  // only part of the divisor
    };
    for (const ucase &c : cases) {
        expr e(c.input);
        int changed = unsimp_power(e.t.data(), &e.n);
        EXPECT_EQ(changed, c.expected ? 1 : 0) << c.input;
        EXPECT_EQ(e.dump(), tn::canon(c.expected ? c.expected : c.input)) << c.input;
    }
}

TEST(UfNegHelp, NegativeFactorBecomesDivisionByMinusOne) {
    struct ncase {
        const char *input, *expected;
    };
    const ncase cases[] = {
        {"-3:1 *:1 x:1", "3:1 /:1 -1:1 *:1 x:1"},
        {"a:1 +:1 -2:2 /:2 x:2", "a:1 +:1 2:2 /:2 -1:2 /:2 x:2"},
        {"-3:1 +:1 x:1", "-3:1 +:1 x:1"},
        {"x:1 ^:1 -2:1", "x:1 ^:1 -2:1"},
        {"-3:1", "-3:1"},
    };
    for (const ncase &c : cases) {
        expr e(c.input);
        uf_neg_help(e.t.data(), &e.n);
        EXPECT_EQ(e.dump(), tn::canon(c.expected)) << c.input;
    }
}

TEST(PatchRootDiv, MovesRootsOfConstantsIntoTheNumerator) {
    struct pcase {
        const char *input, *expected;
    };
    const pcase cases[] = {
        {"x:1 /:1 2:2 ^:2 0.5:2", "x:1 /:1 2:1 /:1 2:2 ^:2 -0.5:2"},
        {"x:1 /:1 0.5:2 ^:2 3:2", "x:1 *:1 2:2 ^:2 3:2"},
        {"x:1 /:1 0.25:2 ^:2 0.5:2", "x:1 *:1 4:2 ^:2 0.5:2"},
        {"x:1 /:1 2:2 ^:2 3:2", "x:1 /:1 2:2 ^:2 3:2"},
        {"x:1 *:1 2:2 ^:2 0.5:2", "x:1 *:1 2:2 ^:2 0.5:2"},
    };
    for (const pcase &c : cases) {
        expr e(c.input);
        patch_root_div(e.t.data(), &e.n);
        EXPECT_EQ(e.dump(), tn::canon(c.expected)) << c.input;
    }
}

// x/(-0.5)^0.5 is x/(0.7071*i#) = -1.414*i#*x, while x*(-2)^0.5 would be
// +1.414*i#*x: a negative base to a fractional power must stay put.
TEST(PatchRootDiv, NegativeBaseWithFractionalPowerKeepsValue) {
    expr e("x:1 /:1 -0.5:2 ^:2 0.5:2");
    patch_root_div(e.t.data(), &e.n);
    EXPECT_EQ(e.dump(), tn::canon("x:1 /:1 -0.5:2 ^:2 0.5:2"));
    // With an integer power the reciprocal is exact and still taken.
    expr f("x:1 /:1 -0.5:2 ^:2 3:2");
    patch_root_div(f.t.data(), &f.n);
    EXPECT_EQ(f.dump(), tn::canon("x:1 *:1 -2:2 ^:2 3:2"));
}

// ---------------------------------------------------------------- size limits

TEST(SizeLimits, RulesTPEAbortAndLeaveTheExpressionAlone) {
    struct scase {
        const char *input;
        int mode;
        int room;  // n_tokens for the test: less than the result needs
    };
    const scase cases[] = {
        {"a:1 *:1 x:2 +:2 y:2 +:2 z:2", UF_TIMES, 10},      // result: 11 tokens
        {"2:2 *:2 e#:2 *:2 pi:2 ^:1 n:1", UF_POWER, 10},    // result: 11 tokens
        {"x:1 ^:1 a:2 +:2 b:2 +:2 c:2", UF_PPLUS, 10},      // result: 11 tokens
    };
    for (const scase &c : cases) {
        expr e(c.input);
        const std::string before = e.dump();
        try {
            const flag_guard<int> small(n_tokens, c.room);
            sub_ufactor(e.t.data(), &e.n, c.mode);
            ADD_FAILURE() << c.input << ": no abort";
        } catch (const abort_error &err) {
            EXPECT_EQ(err.code, ABORT_TOO_BIG) << c.input;
        }
        EXPECT_EQ(e.dump(), before) << c.input;
    }
}

TEST(SizeLimits, RepeatKeepsTenTokensSpare) {
    // (x+1)^2 needs a gap of 4 tokens after its 5: allowed only when
    // 5 + 4 <= n_tokens - 10.  The result (x+1)*(x+1) has 7 tokens.
    expr e("x:2 +:2 1:2 ^:1 2:1");
    {
        const flag_guard<int> small(n_tokens, 18);
        EXPECT_EQ(sub_ufactor(e.t.data(), &e.n, UF_REPEAT), 0);
        EXPECT_EQ(e.n, 5);
    }
    const flag_guard<int> enough(n_tokens, 19);
    EXPECT_EQ(sub_ufactor(e.t.data(), &e.n, UF_REPEAT), 1);
    EXPECT_EQ(e.n, 7);
}

TEST(SizeLimits, InsertionsCheckRoomFirst) {
    expr a("-3:1 *:1 x:1");
    const flag_guard<int> small(n_tokens, 4);
    EXPECT_THROW(uf_neg_help(a.t.data(), &a.n), abort_error);
    EXPECT_EQ(a.n, 3);
    expr b("x:1 /:1 y:2 ^:2 z:2");
    const flag_guard<int> still_small(n_tokens, 6);
    EXPECT_THROW(unsimp_power(b.t.data(), &b.n), abort_error);
    EXPECT_EQ(b.dump(), tn::canon("x:1 /:1 y:2 ^:2 z:2"));
    expr c("x:1 /:1 2:2 ^:2 0.5:2");
    EXPECT_THROW(patch_root_div(c.t.data(), &c.n), abort_error);
    EXPECT_EQ(c.n, 5);
}

TEST(UfSimp, EmptySideIsLeftAlone) {
    token t[1];
    int n = 0;
    uf_simp(t, &n);
    EXPECT_EQ(n, 0);
}

// ---------------------------------------------------------------- grouping

TEST(GroupProc, GathersDivisorsIntoOneDenominator) {
    struct gcase {
        const char *name, *input, *expected;
    };
    const gcase cases[] = {
        {"a/b/c", "a:1 /:1 b:1 /:1 c:1", "a:1 /:1 b:2 *:2 c:2"},
        {"a/b*c/d", "a:1 /:1 b:1 *:1 c:1 /:1 d:1", "a:1 /:1 d:2 *:2 b:2 *:1 c:1"},
        {"a/b*c", "a:1 /:1 b:1 *:1 c:1", "a:1 /:1 b:1 *:1 c:1"},
        {"a/b/c*d/e", "a:1 /:1 b:1 /:1 c:1 *:1 d:1 /:1 e:1",
         "a:1 /:1 e:2 *:2 b:2 *:2 c:2 *:1 d:1"},
        // Inside a sum; a compound divisor keeps its own parentheses.
        {"x+a/b/(c+d)", "x:1 +:1 a:2 /:2 b:2 /:2 c:3 +:3 d:3",
         "x:1 +:1 a:2 /:2 b:3 *:3 c:4 +:4 d:4"},
        {"a sum is left alone", "a:1 +:1 b:1 -:1 c:1", "a:1 +:1 b:1 -:1 c:1"},
    };
    for (const gcase &c : cases) {
        expr e(c.input);
        group_proc(e.t.data(), &e.n);
        EXPECT_EQ(e.dump(), tn::canon(c.expected)) << c.name;
    }
}

// The combined denominator (x*y) is built one level down; organize then
// merges it into the product as /x/y (a product after a divide is flattened
// with its operators swapped).
TEST(SuperFactor, AddsFractionsOverOneDenominator) {
    struct scase {
        const char *name;
        int mode;
        const char *input;
        const char *expected;  // nullptr: no change, result 0
    };
    const scase cases[] = {
        {"1/x+1/y", SF_EVERYWHERE, "1:2 /:2 x:2 +:1 1:2 /:2 y:2",
         "1:3 *:3 y:3 +:2 1:3 *:3 x:3 /:1 x:1 /:1 y:1"},
        {"x+a/b", SF_EVERYWHERE, "x:1 +:1 a:2 /:2 b:2", "x:3 *:3 b:3 +:2 a:2 /:1 b:1"},
        {"a/b-c/d", SF_EVERYWHERE, "a:2 /:2 b:2 -:1 c:2 /:2 d:2",
         "a:3 *:3 d:3 -:2 c:3 *:3 b:3 /:1 b:1 /:1 d:1"},
        {"a/b*c+1", SF_EVERYWHERE, "a:2 /:2 b:2 *:2 c:2 +:1 1:1",
         "a:3 *:3 c:3 +:2 1:3 *:3 b:3 /:1 b:1"},
        {"x+1", SF_EVERYWHERE, "x:1 +:1 1:1", nullptr},
        {"1/x+1/y at the top, mode 0", SF_IN_FRACTIONS, "1:2 /:2 x:2 +:1 1:2 /:2 y:2", nullptr},
        {"(1/x+1/y)/z, mode 0", SF_IN_FRACTIONS, "1:3 /:3 x:3 +:2 1:3 /:3 y:3 /:1 z:1",
         "1:3 *:3 y:3 +:2 1:3 *:3 x:3 /:1 x:1 /:1 y:1 /:1 z:1"},
    };
    for (const scase &c : cases) {
        expr e(c.input);
        int r = super_factor(e.t.data(), &e.n, c.mode);
        EXPECT_EQ(r, c.expected ? 1 : 0) << c.name;
        EXPECT_EQ(e.dump(), tn::canon(c.expected ? c.expected : c.input)) << c.name;
    }
}

TEST(SuperFactor, TooBigAbortsBeforeChanging) {
    expr e("1:2 /:2 x:2 +:1 1:2 /:2 y:2");
    const std::string before = e.dump();
    {
        const flag_guard<int> small(n_tokens, 15);  // both terms (3+3), both divisors (1+1) and 8 tokens: 16
        EXPECT_THROW(super_factor(e.t.data(), &e.n, SF_EVERYWHERE), abort_error);
    }
    EXPECT_EQ(e.dump(), before);
}

}  // namespace
