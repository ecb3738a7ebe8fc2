// The fraction display drawn on real shapes.  Each expected picture is worked
// out from the layout rules: the numerator centred over a bar as wide as the
// wider part, the denominator centred under it, the odd column of a centring
// on the right, sums above and below a bar in parentheses, the rest of the
// expression on the bar's line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "core/flag_guard.h"
#include "core/list.h"
#include "display/flist.h"
#include "token_notation.h"

namespace {

std::vector<token> tokens(const char *text) { return tn::parse(text); }

class FlistTest : public ::testing::Test {
protected:
    void SetUp() override {
        screen_columns = 0;  // as in test mode: no wrapping
        color_flag = 0;
        for (int k = 0; k < 26; k++) {
            char name[2] = {(char)('a' + k), 0};
            var_names[k] = strdup(name);
        }
        default_color();
    }
    // Stores an equation (or an expression when right is empty) in space 1.
    int store(const char *left, const char *right = "") {
        cur_equation = 0;
        int i = next_espace();
        auto l = tokens(left), r = tokens(right);
        std::copy(l.begin(), l.end(), lhs[i]);
        std::copy(r.begin(), r.end(), rhs[i]);
        n_lhs[i] = (int)l.size();
        n_rhs[i] = (int)r.size();
        return i;
    }
    // What flist_sub prints for space i.
    std::string show(int i, int *result = nullptr) {
        fflush(stdout);
        testing::internal::CaptureStdout();
        int res = flist_sub(i);
        fflush(stdout);
        std::string out = testing::internal::GetCapturedStdout();
        if (result) *result = res;
        return out;
    }
};

struct Picture {
    const char *what;
    const char *left, *right;
    const char *expected;
};

TEST_F(FlistTest, DrawsShapes) {
    const Picture cases[] = {
        {"x = (a+b)/c: numerator from column 8, c at column 11", "x:1", "a:2 +:2 b:2 /:1 c:1",
         "\n"
         "        (a + b)\n"
         "#1: x = -------\n"
         "           c\n"
         "\n"},
        {"(a+b)/(c+d): sums keep their parentheses", "a:2 +:2 b:2 /:1 c:2 +:2 d:2", "",
         "\n"
         "    (a + b)\n"
         "#1: -------\n"
         "    (c + d)\n"
         "\n"},
        {"a/b/c: the second division stays on the baseline", "a:1 /:1 b:1 /:1 c:1", "",
         "\n"
         "    a\n"
         "#1: -/c\n"
         "    b\n"
         "\n"},
        {"x^(a/b): the bar replaces the exponent's parentheses", "x:1 ^:1 a:2 /:2 b:2", "",
         "\n"
         "      a\n"
         "#1: x^-\n"
         "      b\n"
         "\n"},
        {"(a+b/c)^2: parentheses around a + and the small fraction",
         "a:2 +:2 b:3 /:3 c:3 ^:1 2:1", "",
         "\n"
         "         b\n"
         "#1: (a + -)^2\n"
         "         c\n"
         "\n"},
        {"(a+b)/10: the odd column of the centring goes right", "a:2 +:2 b:2 /:1 10:1", "",
         "\n"
         "    (a + b)\n"
         "#1: -------\n"
         "      10\n"
         "\n"},
        {"a/(b+c): narrow numerator centred", "a:1 /:1 b:2 +:2 c:2", "",
         "\n"
         "       a\n"
         "#1: -------\n"
         "    (b + c)\n"
         "\n"},
        {"a/(b + c/d): a fraction inside a denominator is shifted below the bar",
         "a:1 /:1 b:2 +:2 c:3 /:3 d:3", "",
         "\n"
         "       a\n"
         "#1: -------\n"
         "         c\n"
         "    (b + -)\n"
         "         d\n"
         "\n"},
        {"(x/y + 1)/z: a fraction inside a numerator is shifted above the bar",
         "x:3 /:3 y:3 +:2 1:2 /:1 z:1", "",
         "\n"
         "     x\n"
         "    (- + 1)\n"
         "     y\n"
         "#1: -------\n"
         "       z\n"
         "\n"},
        {"fractions on both sides", "a:1 /:1 b:1", "c:2 +:2 d:2 /:1 2:1",
         "\n"
         "    a   (c + d)\n"
         "#1: - = -------\n"
         "    b      2\n"
         "\n"},
        {"x^(a/b*c): the product goes on after the bar, so its parentheses stay",
         "x:1 ^:1 a:2 /:2 b:2 *:2 c:2", "",
         "\n"
         "       a\n"
         "#1: x^(-*c)\n"
         "       b\n"
         "\n"},
        {"no division: one line, like the one-line form, with 12 digits", "x:1",
         "2:2 *:2 a:2 +:1 b:2 !:2 0:2 -:1 1.23456789012345:1",
         "\n"
         "#1: x = (2*a) + (b!) - 1.23456789012\n"
         "\n"},
        {"a negative zero prints as 0", "x:1", "-0:1",
         "\n"
         "#1: x = 0\n"
         "\n"},
    };
    for (const auto &k : cases) {
        int i = store(k.left, k.right);
        int result = -1;
        EXPECT_EQ(show(i, &result), k.expected) << k.what;
        EXPECT_EQ(result, 1) << k.what;
        clear_all();
        for (int j = 0; j < 26; j++) {
            char name[2] = {(char)('a' + j), 0};
            var_names[j] = strdup(name);
        }
    }
}

TEST_F(FlistTest, EmptySpaceShowsNothing) {
    int i = store("x:1");
    n_lhs[i] = 0;
    int result = -1;
    EXPECT_EQ(show(i, &result), "");
    EXPECT_EQ(result, 0);
}

TEST_F(FlistTest, ReportsWidthAndLines) {
    auto p = tokens("a:1 /:1 b:2 +:2 c:3 /:3 d:3");
    int top = 99, bottom = 99;
    EXPECT_EQ(flist(p.data(), (int)p.size(), 0, 0, &top, &bottom), 7);
    EXPECT_EQ(top, 1);
    EXPECT_EQ(bottom, -3);
    auto q = tokens("x:1 +:1 y:1");
    EXPECT_EQ(flist(q.data(), (int)q.size(), 0, 0, &top, &bottom), 5);
    EXPECT_EQ(top, 0);
    EXPECT_EQ(bottom, 0);
}

// Four fractions summed: 45 columns.  At 40 the right side is cut before its
// last top-level plus and the rest drawn below, from column 0.
const char *four_fractions =
    "a:3 +:3 b:3 /:2 c:2 +:1 d:3 +:3 e:3 /:2 f:2 +:1 g:3 +:3 h:3 /:2 k:2 +:1 m:3 +:3 n:3 /:2 p:2";

TEST_F(FlistTest, WrapsAtTheLastFittingPlus) {
    const flag_guard<int> columns(screen_columns, 40);
    int i = store("y:1", four_fractions);
    EXPECT_EQ(show(i),
              "\n"
              "        (a + b)   (d + e)   (g + h)\n"
              "#1: y = ------- + ------- + -------\n"
              "           c         f         k\n"
              "\n"
              "   (m + n)\n"
              " + -------\n"
              "      p\n"
              "\n");
}

TEST_F(FlistTest, NoLimitNoWrap) {
    int i = store("y:1", four_fractions);
    EXPECT_EQ(show(i),
              "\n"
              "        (a + b)   (d + e)   (g + h)   (m + n)\n"
              "#1: y = ------- + ------- + ------- + -------\n"
              "           c         f         k         p\n"
              "\n");
}

// A fraction too wide for its row with no plus to cut at: the whole right
// side moves below the "=" when it fits there...
TEST_F(FlistTest, WholeRightSideMovesBelow) {
    const flag_guard<int> columns(screen_columns, 40);
    int i = store("y:1", "a:2 +:2 b:2 +:2 c:2 +:2 d:2 +:2 e:2 +:2 f:2 +:2 g:2 +:2 h:2 +:2 k:2 "
                         "+:2 m:2 /:1 n:1");
    EXPECT_EQ(show(i),
              "\n"
              "#1: y = \n"
              "\n"
              "(a + b + c + d + e + f + g + h + k + m)\n"
              "---------------------------------------\n"
              "                   n\n"
              "\n");
}

// ...and falls back to the one-line form when it does not.
TEST_F(FlistTest, FallsBackToOneLine) {
    const flag_guard<int> columns(screen_columns, 40);
    int i = store("y:1", "a:2 +:2 b:2 +:2 c:2 +:2 d:2 +:2 e:2 +:2 f:2 +:2 g:2 +:2 h:2 +:2 k:2 "
                         "+:2 m:2 +:2 p:2 /:1 n:1");
    int result = -1;
    EXPECT_EQ(show(i, &result), "#1: y = (a + b + c + d + e + f + g + h + k + m + p)/n\n\n");
    EXPECT_EQ(result, 1);
}

// A left side alone as wide as the screen cannot be cut.
TEST_F(FlistTest, WideLeftSideFallsBack) {
    const flag_guard<int> columns(screen_columns, 8);
    int i = store("a:2 +:2 b:2 /:1 c:1", "x:1");
    EXPECT_EQ(show(i), "#1: (a + b)/c = x\n\n");
}

// Colour index is the level minus 1: the numerator's parentheses are in
// colour 1, the rest in colour 0 (the default, not printed again).
TEST_F(FlistTest, ColoursByLevel) {
    const flag_guard<int> colour(color_flag, 1);
    int i = store("a:2 +:2 b:2 /:1 c:1");
    std::string esc = "\033[";
    EXPECT_EQ(show(i), "\n"
                       "    " + esc + "33m(a + b)" + esc + "32m\n"
                       "#1: -------\n"
                       "       c\n"
                       "\n");
}

// Fractions nested deeper than any screen can show fall back to the one-line
// form instead of recursing without bound.
TEST_F(FlistTest, DeepNestingFallsBackToOneLine) {
    // 1/(1 + 1/(1 + 1/(...))) with 150 levels of fractions
    std::string text;
    const int depth = 150;
    for (int k = 0; k < depth; k++) {
        int l = 2 * k + 1;
        text += "1:" + std::to_string(l) + " /:" + std::to_string(l) + " 1:" +
                std::to_string(l + 1) + " +:" + std::to_string(l + 1) + " ";
    }
    text += "x:" + std::to_string(2 * depth + 1);
    int i = store(text.c_str());
    std::string out = show(i);
    ASSERT_EQ(out.rfind("#1: 1/(1 + (1/(1 + ", 0), 0u) << out.substr(0, 80);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2);
}


// The integers the display writes by their digits are the text %.12g gives
// them: every magnitude up to 12 digits, both signs, the ends of the range
// (a negative zero is made 0 before it is written).
TEST(IntegerText, DigitsAsPrintfGivesThem) {
    std::vector<double> cases = {0, 1, -1, 9, 10, 99, 100, 999999999999.0, -999999999999.0, 123456789012.0,
                                 4503599627370496.0 / 8192, 1e11, -1e11};
    unsigned long long state = 12345;
    for (int k = 0; k < 20000; k++) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        const int digits = 1 + (int)((state >> 60) % 12);
        double d = (double)((state >> 8) % 1000000000000ULL);
        d = std::fmod(d, std::pow(10.0, digits));
        cases.push_back((state & 1) && d != 0 ? -d : d);
    }
    for (double d : cases) {
        char mine[32], theirs[32];
        const int n = list_integer_text(mine, sizeof mine, d);
        const int m = snprintf(theirs, sizeof theirs, "%.12g", d);
        ASSERT_EQ(n, m) << d;
        ASSERT_STREQ(mine, theirs) << d;
    }
    // Too little room: the text is cut as snprintf cuts it.
    char small[4];
    list_integer_text(small, sizeof small, 123456.0);
    EXPECT_STREQ(small, "123");
}

}  // namespace
