// The one-line listing: parentheses from levels, number formats, variable
// names in every output form, colours.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/expr.h"
#include "core/flag_guard.h"
#include "core/list.h"
#include "core/parse.h"

namespace {

// One expression, held in p and n, serves a whole test: parsed fills it from text, other tests
// write its tokens by hand, and printed lists whatever is there. A test can therefore switch an
// option and print the same tokens again.
struct Listing : ::testing::Test {
    token p[200];
    int n = 0;
    // Parses into p and n, then lists through printed with the same export flag. A failed parse
    // returns a text that matches no expected listing, so the row fails instead of showing the
    // tokens of the row before.
    std::string parsed(const char *text, int export_flag = 0) {
        input_column = 0;
        if (!parse_section(p, &n, text)) return "<parse error>";
        return printed(export_flag);
    }
    std::string printed(int export_flag = 0) {
        char buf[2000] = "";
        int len = list_string_sub(p, n, buf, export_flag);
        // The returned length has to be that of the text without its terminating zero, and every
        // listing made through this helper checks it.
        EXPECT_EQ(len, (int)std::string(buf).size());
        return buf;
    }
};

TEST_F(Listing, ParenthesesFromLevels) {
    const struct {
        const char *in, *out;
        int export_flag = 0;
    } cases[] = {
        {"x", "x"},
        {"a*(b+c)", "a*(b + c)"},
        {"-x^2", "-1*(x^2)"},
        {"(-x)^2", "(-1*x)^2"},
        {"x^-2", "x^-2"},
        // a negative base keeps its parentheses, or it would read as -(2^x)
        {"(-2)^x", "(-2)^x"},
        {"(-2)^x", "(-2)^x", 1},
        {"(-3)!", "(-3)!"},
        {"x^(-2)^y", "x^((-2)^y)"},
        {"-2^x", "-1*(2^x)"},
        {"-2*x^-3", "-2*(x^-3)"},
        {"x!", "x!"},
        {"(x!)!", "(x!)!"},
        {"((a+b))", "a + b"},
        {"a%b+c", "(a % b) + c"},
        {"a-(b+c)", "a - b - c"},
        {"2x^2", "2*(x^2)"},
        {"x^(a+b)", "x^(a + b)"},
    };
    for (const auto &c : cases) EXPECT_EQ(parsed(c.in, c.export_flag), c.out) << c.in;
}

// The same token is printed again under changing options. The sum differs from 0.3 only past the
// twelfth digit, so it shows as 0.3, and negative zero must lose its sign in both forms.
TEST_F(Listing, NumberFormats) {
    p[0] = make_constant(0.1 + 0.2, 1);  // 0.30000000000000004
    n = 1;
    EXPECT_EQ(printed(), "0.3");
    p[0] = make_constant(-0.0, 1);
    EXPECT_EQ(printed(), "0");
    EXPECT_EQ(printed(1), "0");
    p[0] = make_constant(1.0 / 3.0, 1);
    {
        // Ends with its block, so the export line below runs without the two-decimal format.
        const flag_guard<int> finance(finance_option, 1);
        EXPECT_EQ(printed(), "0.33");
    }
    EXPECT_EQ(printed(1), "0.33333333333333331483");
    const flag_guard<int> precision(high_prec, 1);
    EXPECT_EQ(printed(), "0.33333333333333331483");
}

// Regression: the listing formatted constants into a 64-byte buffer, so with
// finance set 1e300 (301 digits and ".00") was shown cut to 63 digits, a
// number 237 orders of magnitude too small.
// Integers are written digit by digit; the text must be the one of the
// printf format in force, near the limits where %g turns to an exponent as
// well, in each number format.
TEST_F(Listing, IntegersAsTheNumberFormatPrintsThem) {
    // With %.12g the turn comes at 1e12: 999999999999 has twelve digits and prints in full, 1e12
    // has thirteen and prints as 1e+12. With %.20g it comes at 1e20. The fractions at the end are
    // not integers and must follow the same format.
    std::vector<double> values = {0, 1, -1, 7, 10, -10, 2000, 999999999999, 1e12, -999999999999, -1e12,
                                  1e12 + 1, 123456789012345, 999999999999999, 1e15, -1e15, 9007199254740992.0,
                                  1e20, 0.5, -2.5, 1e-300};
    // Gives 1, 10, 73, 514 and so on, in both signs. The values stay below 1e15, where a double
    // holds each integer exactly, and the last k * 7 + 3 still fits a long long.
    for (long long k = 1; k < 1000000000000000LL; k = k * 7 + 3) values.push_back(-(double)k), values.push_back((double)k);
    for (int mode = 0; mode < 3; mode++) {
        high_prec = mode == 1;
        finance_option = mode == 2;
        const char *format = mode == 1 ? "%.20g" : mode == 2 ? "%.2f" : "%.12g";
        for (double d : values) {
            p[0] = make_constant(d, 1);
            n = 1;
            char want[400];
            snprintf(want, sizeof want, format, d);
            EXPECT_EQ(printed(), want) << d << " in mode " << mode;
            // The comma expression refills want first and then compares a copy of it: the export
            // form is %.20g whichever mode is set.
            EXPECT_EQ(printed(1), (snprintf(want, sizeof want, "%.20g", d), std::string(want))) << d << " exported";
        }
    }
}

TEST_F(Listing, FinanceHugeConstantNotCut) {
    const flag_guard<int> finance(finance_option, 1);
    for (double d : {1e300, -1.7976931348623157e308}) {
        p[0] = make_constant(d, 1);
        n = 1;
        char expected[400];
        snprintf(expected, sizeof expected, "%.2f", d);
        EXPECT_EQ(printed(), expected);
        // The largest double has 309 digits before the point; with the minus sign and ".00" that
        // makes 313.
        EXPECT_EQ(printed().size(), d > 0 ? 304u : 313u);
    }
}

TEST_F(Listing, ExportForm) {
    EXPECT_EQ(parsed("e#*pi*i#*x'"), "e#*pi*i#*x'");
    // Export renames the constants and drops the quote from x'.
    EXPECT_EQ(parsed("e#*pi*i#*x'", 1), "%E*%PI*%I*x");
}

// The parsed name is a\b''. C output turns the backslash into an underscore and drops the quotes,
// while export drops only the quotes. The subscript is stored one above the number shown: 3 prints
// as sign2, 1 as temp0.
TEST_F(Listing, VariableNamesInEveryLanguage) {
    long name;
    ASSERT_TRUE(parse_var(&name, "a\\b''"));
    const struct {
        long v;
        int language;
        const char *text;
    } cases[] = {
        {VC_E, LANG_NORMAL, "e#"},  {VC_E, LANG_C, "E"},          {VC_E, LANG_JAVA, "Math.E"},
        {VC_E, LANG_EXPORT, "%E"},  {VC_PI, LANG_JAVA, "Math.PI"}, {VC_I, LANG_C, "i#"},
        {VC_NULL, 0, "null"},       {VC_ALL, 0, "all"},           {VC_ANSWER, 0, "answer"},
        {9, 0, "bad_variable"},     {64, 0, "bad_variable"},
        {VC_SIGN + (3 << VAR_SUBSCRIPT_SHIFT), 0, "sign2"},
        {VC_TEMP + (1 << VAR_SUBSCRIPT_SHIFT), 0, "temp0"},
        {name, LANG_NORMAL, "a\\b''"}, {name, LANG_C, "a_b"}, {name, LANG_EXPORT, "a\\b"},
    };
    for (const auto &c : cases) {
        // The text is left in the shared var_str, so it must be checked before the next call.
        int len = list_var(c.v, c.language);
        EXPECT_STREQ(var_str, c.text) << c.v << " in " << c.language;
        EXPECT_EQ(len, (int)strlen(c.text));
    }
}

// The tokens are set by hand to put OP_NEGATE between two operands, where the listing has no
// symbol for it.
TEST_F(Listing, UnknownOperatorIsNamed) {
    p[0] = make_variable(VC_PI, 1);
    p[1] = make_operator(OP_NEGATE, 1);
    p[2] = make_constant(2, 1);
    n = 3;
    EXPECT_EQ(printed(), "pi(unknown operator)2");
}

TEST_F(Listing, EquationStrings) {
    int i = next_espace();
    ASSERT_TRUE(parse_equation(i, "y=x/2"));
    // The string belongs to the caller, who frees it before asking for the next one.
    char *s = list_equation(i, 1);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "y = x/2;");
    free(s);
    // A right side of length zero leaves just the left side, with no equals sign. Zeroing the left
    // length at the end empties the equation space again.
    n_rhs[i] = 0;
    s = list_equation(i, 0);
    EXPECT_STREQ(s, "y");
    free(s);
    n_lhs[i] = 0;
}

// Colours only reach the terminal when colour is on; HTML always closes its
// font tag on reset.
TEST(Colours, TerminalAndHtml) {
    {
        const flag_guard<int> colour(color_flag, 1);
        const flag_guard<int> html(html_flag, 0);
        // Done before the capture starts, so that whatever the reset prints stays out of the
        // compared text.
        reset_attr();
        testing::internal::CaptureStdout();
        set_color(1);
        set_color(1);
        set_color(8);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "\033[33m\033[33m");
    }
    // Stays in force to the end of the test, for the block without colour and for the part after
    // it.
    const flag_guard<int> html(html_flag, 1);
    {
        const flag_guard<int> no_colour(color_flag, 0);
        testing::internal::CaptureStdout();
        set_color(2);
        reset_attr();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "</font>");
    }
    const flag_guard<int> colour(color_flag, 1);
    testing::internal::CaptureStdout();
    set_color(2);
    set_color(3);
    // The second colour closes the first font tag before opening its own, so tags do not nest. The
    // last tag is still open here, and the reset below comes after the capture.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "<font color=\"#B04A00\"></font><font color=\"#C80000\">");
    reset_attr();
}

}  // namespace
