// The fraction finder: gcd, my_round, f_to_fraction and make_fractions.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/flag_guard.h"
#include "core/fraction.h"
#include "token_notation.h"

namespace {

// On a refusal (ok 0) the rows expect x itself over 1, so num and den are checked in that case
// too.
struct FractionCase {
    double x;
    int ok;
    double num, den;
};

TEST(FToFraction, TableOfCases) {
    const FractionCase cases[] = {
        {0.5, 1, 1, 2},
        {1.0 / 3.0, 1, 1, 3},
        {-0.75, 1, -3, 4},
        {0.1, 1, 1, 10},
        {2.0 / 7.0, 1, 2, 7},
        {-22.0 / 7.0, 1, -22, 7},
        {1.25, 1, 5, 4},
        // integers are their own ratio
        {3, 1, 3, 1},
        {-7, 1, -7, 1},
        {0, 1, 0, 1},
        {1e15, 1, 1e15, 1},
        // the numerator limit of 1e12: 999999999999/2 fits, 1000000000001/2 does not
        {499999999999.5, 1, 999999999999, 2},
        {-499999999999.5, 1, -999999999999, 2},
        {500000000000.5, 0, 500000000000.5, 1},
        // no fraction: irrational, too small, beyond exact doubles
        {M_PI, 0, M_PI, 1},
        {M_E, 0, M_E, 1},
        {1e-13, 0, 1e-13, 1},
        {std::sqrt(2.0), 0, std::sqrt(2.0), 1},
        {NAN, 0, NAN, 1},
    };
    for (const auto &k : cases) {
        // Starting from -99, a value no row expects, shows that both outputs are written even when
        // the function returns 0.
        double num = -99, den = -99;
        int ok = f_to_fraction(k.x, &num, &den);
        SCOPED_TRACE(k.x);
        EXPECT_EQ(ok, k.ok);
        // NaN compares unequal to itself, so EXPECT_EQ would fail even on a NaN handed back as
        // expected.
        if (std::isnan(k.x)) {
            EXPECT_TRUE(std::isnan(num));
        } else {
            EXPECT_EQ(num, k.num);
        }
        EXPECT_EQ(den, k.den);
    }
}

TEST(FToFraction, ResultIsReducedWithPositiveDenominator) {
    // The range takes in negatives, zero, whole numbers and unreduced ratios: nn = 6, d = 4 gives
    // x = 1.5, which must come back as 3/2.
    for (int d = 2; d <= 60; d++)
        for (int nn = -3 * d; nn <= 3 * d; nn++) {
            double x = (double)nn / d, num, den;
            ASSERT_EQ(f_to_fraction(x, &num, &den), 1) << nn << "/" << d;
            EXPECT_GE(den, 1);
            if (den > 1) {
                EXPECT_EQ(gcd(num, den), 1) << nn << "/" << d;  // reduced
            }
            // Cross-multiplying stays in small whole numbers, which doubles hold exactly, so no
            // tolerance is needed: for 6/4, 3*4 and 6*2 are both 12.
            EXPECT_EQ(num * d, nn * den) << nn << "/" << d;  // same ratio
        }
}

// A result of 0 means that no usable divisor was found: a zero argument, a value beyond the limit,
// or one lost in the tolerance.
TEST(Gcd, ApproximateDivisors) {
    EXPECT_EQ(gcd(12, 18), 6);
    EXPECT_EQ(gcd(-12, 18), 6);
    EXPECT_EQ(gcd(18, 12), 6);
    EXPECT_EQ(gcd(7, 1), 1);
    EXPECT_EQ(gcd(1, 0.25), 0.25);
    EXPECT_DOUBLE_EQ(gcd(1, 0.1), 0.1);  // remainder just short of the divisor counts as zero
    EXPECT_EQ(gcd(5, 0), 0);             // nothing divides by zero
    EXPECT_EQ(gcd(1e14, 2), 0);          // beyond exact integers
    EXPECT_EQ(gcd(9e13, 6e13), 3e13);  // just below the limit
    EXPECT_EQ(gcd(99999999999998.0, 2), 0);  // 2 is within the tolerance of the larger
    EXPECT_EQ(gcd(1, 1e-14), 0);  // lost in the tolerance of the larger value
    EXPECT_EQ(gcd(INFINITY, 2), 0);
}

// 2.5 goes to 3, where rounding halves to even would give 2. Near 1e13 doubles still hold halves
// exactly, so the last row is a true tie.
TEST(MyRound, HalvesAwayFromZero) {
    const double cases[][2] = {{0.5, 1},   {-0.5, -1}, {1.5, 2},    {2.5, 3},   {-2.5, -3},
                               {2.49, 2},  {-2.49, -2}, {0, 0},     {0.49, 0},  {7, 7},
                               {-7, -7},   {1e13 + 0.5, 1e13 + 1}};
    for (const auto &k : cases) EXPECT_EQ(my_round(k[0]), k[1]) << k[0];
}

// Both expressions are in token notation, text:level, with a higher level for a deeper
// parenthesis: in "x:1 +:1 1:2 /:2 2:2" the 1/2 is one operand of the sum.
struct MakeFractionsCase {
    const char *what, *in, *out;
};

TEST(MakeFractions, RewritesSimpleFractions) {
    const MakeFractionsCase cases[] = {
        {"0.5*x", "0.5:1 *:1 x:1", "x:1 /:1 2:1"},
        {"0.75*x*y", "0.75:1 *:1 x:1 *:1 y:1", "3:1 *:1 x:1 *:1 y:1 /:1 4:1"},
        {"0.5 alone", "0.5:1", "1:1 /:1 2:1"},
        {"x + 0.5", "x:1 +:1 0.5:1", "x:1 +:1 1:2 /:2 2:2"},
        {"0.5/x", "0.5:1 /:1 x:1", "1:1 /:1 2:1 /:1 x:1"},
        {"x/0.5: a divisor is left alone", "x:1 /:1 0.5:1", "x:1 /:1 0.5:1"},
        {"0.5*x/y: the denominator goes before the division", "0.5:1 *:1 x:1 /:1 y:1",
         "x:1 /:1 2:1 /:1 y:1"},
        {"0.75*x/y", "0.75:1 *:1 x:1 /:1 y:1", "3:1 *:1 x:1 /:1 4:1 /:1 y:1"},
        {"y + 0.5*x^2: the product ends at the sum", "y:1 +:1 0.5:2 *:2 x:3 ^:3 2:3",
         "y:1 +:1 x:3 ^:3 2:3 /:2 2:2"},
        {"0.5*x + y", "0.5:2 *:2 x:2 +:1 y:1", "x:2 /:2 2:2 +:1 y:1"},
        {"x*0.5: a last factor is parenthesised", "x:1 *:1 0.5:1", "x:1 *:1 1:2 /:2 2:2"},
        {"x^0.5", "x:1 ^:1 0.5:1", "x:1 ^:1 1:2 /:2 2:2"},
        {"-0.5*x keeps -1 as the numerator", "-0.5:1 *:1 x:1", "-1:1 *:1 x:1 /:1 2:1"},
        {"0.5*0.25*x: both factors move", "0.5:1 *:1 0.25:1 *:1 x:1", "x:1 /:1 4:1 /:1 2:1"},
        {"integers and irrationals stay", "2:1 *:1 x:1 +:1 3.14159:1", "2:1 *:1 x:1 +:1 3.14159:1"},
    };
    for (const auto &k : cases) {
        std::vector<token> p = tn::parse(k.in);
        // The count is taken before the array is enlarged, so the spare slots are room to grow and
        // not part of the expression. The rewrite works in place and can lengthen it: x + 0.5 goes
        // from 3 tokens to 5.
        int n = (int)p.size();
        p.resize(p.size() + 16);
        make_fractions(p.data(), &n);
        EXPECT_EQ(tn::dump(p.data(), n), tn::canon(k.out)) << k.what;
    }
}

TEST(MakeFractions, NoRoomForTwoTokensAbortsUntouched) {
    // This limit, not the array of 8, is what must stop the call: 1/2 takes two tokens more than
    // 0.5, so 3 would become 5.
    const flag_guard<int> small(n_tokens, 3);
    std::vector<token> p = tn::parse("x:1 +:1 0.5:1");
    p.resize(8);
    int n = 3;
    int code = 0;
    try {
        make_fractions(p.data(), &n);
    } catch (const abort_error &e) {
        code = e.code;
    }
    EXPECT_EQ(code, ABORT_TOO_BIG);
    // Whoever catches the abort must still hold a whole expression, so neither the count nor the
    // tokens may have changed.
    EXPECT_EQ(n, 3);
    EXPECT_EQ(tn::dump(p.data(), n), "x:1 +:1 0.5:1");
}

TEST(MakeFractions, FitsExactlyAtCapacity) {
    // 3 tokens plus 2 make exactly 5, so the limit is inclusive; a check that refused equality
    // would abort here.
    const flag_guard<int> exact_fit(n_tokens, 5);
    std::vector<token> p = tn::parse("x:1 +:1 0.5:1");
    p.resize(8);
    int n = 3;
    make_fractions(p.data(), &n);
    EXPECT_EQ(tn::dump(p.data(), n), "x:1 +:1 1:2 /:2 2:2");
}

}  // namespace
