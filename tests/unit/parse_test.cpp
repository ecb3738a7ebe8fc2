// The parser, the string routines and the sign variables.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <random>

#include "core/flag_guard.h"
#include "token_text.h"

namespace {

// Fixture for the parser tests. The parser works on globals, so each test begins with the input
// column, the caret settings and the sign marks reset. Names in the variable table are not reset
// here; VariableEncoding, which depends on their numbers, calls clear_all itself.
class Parse : public ::testing::Test {
protected:
    void SetUp() override {
        input_column = 0;
        point_flag = 0;  // no caret lines in captured output (see CaretOnATerminal)
        last_arrow_offset = -1;
        for (char &f : sign_array) f = 0;
        buf.assign((size_t)n_tokens, token{});
    }

    // rest points into the text given to parse, so it dangles once a temporary string is gone; ok
    // keeps the outcome as a plain flag that can still be read.
    struct result {
        bool ok = false;
        std::string out;     // what was printed
        std::string tokens;  // dump of the section
        int n = -1;
        const char *rest = nullptr;
    };

    // Parses one section into buf (capacity n_tokens).
    result parse(const char *text) {
        result r;
        int n = -1;
        // If parse_section aborts by throwing, the capture opened here is still running, and the
        // caller has to end it with GetCapturedStdout before another can start, as
        // TooManyTokensAbortsTooBig does.
        testing::internal::CaptureStdout();
        r.rest = parse_section(buf.data(), &n, text);
        r.out = testing::internal::GetCapturedStdout();
        r.ok = r.rest != nullptr;
        r.n = n;
        if (r.ok) r.tokens = dump(buf.data(), n);
        return r;
    }

    std::vector<token> buf;
};

// ---------------------------------------------------------------- stored levels

struct level_case {
    const char *text;
    const char *tokens;
};

// Levels grow with binding strength: in 3x^2 + 2x - 1 the sum is at 1, the products at 2 and the
// power at 3. A minus joins the numeral in -7%3, giving -7, but -2^2 becomes -1*(2^2) because the
// power binds first. Powers group to the right, so a^b^c puts b^c one level deeper. A bar pair |u|
// is stored as (u^2)^0.5. Parsing ends at =, so the row starting with y = yields just y.
const level_case level_cases[] = {
    {"2x^2", "2:1 *:1 x:2 ^:2 2:2"},
    {"a-(b-c)", "a:1 -:1 b:1 +:1 c:1"},
    {"a-(b+c)", "a:1 -:1 b:1 -:1 c:1"},
    // unary minus binds less tightly than ^ and !, more than * / %
    {"-x^2", "-1:1 *:1 x:2 ^:2 2:2"},
    {"-2^2", "-1:1 *:1 2:2 ^:2 2:2"},
    {"-2 ^ 2", "-1:1 *:1 2:2 ^:2 2:2"},
    {"-3!", "-1:1 *:1 3:2 !:2 0:2"},
    {"(-2)^x", "-2:1 ^:1 x:1"},
    {"-2x^2", "-2:1 *:1 x:2 ^:2 2:2"},
    {"-x*y", "-1:1 *:1 x:1 *:1 y:1"},
    {"-7%3", "-7:1 %:1 3:1"},
    {"-x%3", "-1:2 *:2 x:2 %:1 3:1"},
    {"x^-2", "x:1 ^:1 -2:1"},
    {"x^-2^2", "x:1 ^:1 -1:2 *:2 2:3 ^:3 2:3"},
    {"x^-y^2", "x:1 ^:1 -1:2 *:2 y:3 ^:3 2:3"},
    {"a-b^c^d", "a:1 -:1 b:2 ^:2 c:3 ^:3 d:3"},
    {"2^3!", "2:1 ^:1 3:2 !:2 0:2"},
    {"-x", "-1:1 *:1 x:1"},
    {"--x", "-1:1 *:1 -1:1 *:1 x:1"},
    {"x - -y", "x:1 -:1 -1:2 *:2 y:2"},
    {"-(a+b)", "-1:1 *:1 a:2 +:2 b:2"},
    {"x^-y", "x:1 ^:1 -1:2 *:2 y:2"},
    {"a^b^c", "a:1 ^:1 b:2 ^:2 c:2"},
    {"(a^b)^c", "a:2 ^:2 b:2 ^:1 c:1"},
    {"a/b*c", "a:1 /:1 b:1 *:1 c:1"},
    {"a%b*c", "a:2 %:2 b:2 *:1 c:1"},
    {"a+b*c", "a:1 +:1 b:2 *:2 c:2"},
    {"x!!", "x:2 !:2 0:2 !:1 0:1"},
    {"3!", "3:1 !:1 0:1"},
    {"2x!", "2:1 *:1 x:2 !:2 0:2"},
    {"|x|", "x:2 ^:2 2:2 ^:1 0.5:1"},
    {"2*|x|", "2:1 *:1 x:3 ^:3 2:3 ^:2 0.5:2"},
    {"||x||", "x:4 ^:4 2:4 ^:3 0.5:3 ^:2 2:2 ^:1 0.5:1"},
    {"|a-b|", "a:3 -:3 b:3 ^:2 2:2 ^:1 0.5:1"},
    {"|x|^3", "x:3 ^:3 2:3 ^:2 0.5:2 ^:1 3:1"},
    {"-|x|", "-1:1 *:1 x:3 ^:3 2:3 ^:2 0.5:2"},
    // the three calls: sqrt(u) is u^0.5, exp(u) is e#^u, abs(u) is |u|
    {"sqrt(x)", "x:1 ^:1 0.5:1"},
    {"SQRT[x]", "x:1 ^:1 0.5:1"},
    {"sqrt(x)^2", "x:2 ^:2 0.5:2 ^:1 2:1"},
    {"sqrt (x+1)", "x:2 +:2 1:2 ^:1 0.5:1"},
    {"2sqrt(x)", "2:1 *:1 x:2 ^:2 0.5:2"},
    {"sqrt(sqrt(x))", "x:2 ^:2 0.5:2 ^:1 0.5:1"},
    {"exp(x)", "e#:1 ^:1 x:1"},
    {"exp(-x)^2", "e#:2 ^:2 -1:3 *:3 x:3 ^:1 2:1"},
    {"abs(x-1)", "x:3 -:3 1:3 ^:2 2:2 ^:1 0.5:1"},
    {"abs((x))", "x:2 ^:2 2:2 ^:1 0.5:1"},
    {"a +/- b", "a:1 +:1 sign1:2 *:2 b:2"},
    {"+/- b", "sign1:1 *:1 b:1"},
    {"a +/- b +/- c", "a:1 +:1 sign1:2 *:2 b:2 +:1 sign2:2 *:2 c:2"},
    {"info", "inf:1 *:1 o:1"},
    {"INFINITY", "inf:1"},
    {"pi", "pi:1"},
    {"PI", "pi:1"},
    {"Pi", "pi:1"},
    {"p#", "pi:1"},
    {"P#", "pi:1"},
    {"e#", "e#:1"},
    {"E#", "e#:1"},
    {"e", "e:1"},  // an ordinary variable named e
    {"i#", "i#:1"},
    {"x12", "x12:1"},
    {"sign", "sign:1"},
    {"sign12", "sign12:1"},
    {"sign62", "sign62:1"},
    {"temp62", "temp62:1"},
    {"integer0", "integer0:1"},
    {"temp1x", "temp1:1 *:1 x:1"},
    {"x'''''''", "x''''''':1"},
    {"(a)b", "a:1 *:1 b:1"},
    {"2x", "2:1 *:1 x:1"},
    {"x y", "x:1 *:1 y:1"},
    {"2 pi", "2:1 *:1 pi:1"},
    {"x!y", "x:2 !:2 0:2 *:1 y:1"},
    {"[a+b]*c", "a:2 +:2 b:2 *:1 c:1"},
    {"(a+b]", "a:1 +:1 b:1"},
    {"((((x))))", "x:1"},
    {"1.5e3", "1500:1"},
    {"2.", "2:1"},
    {".25", "0.25:1"},
    {"-.5", "-0.5:1"},
    {"+2", "2:1"},
    {"0x10", "16:1"},
    {"1e-400", "0:1"},  // underflow is accepted as the rounded value
    {"\t x \t", "x:1"},
    {"y = 3x^2 + 2x - 1", "y:1"},
    {"3x^2 + 2x - 1", "3:2 *:2 x:3 ^:3 2:3 +:1 2:2 *:2 x:2 -:1 1:1"},
    {"a_b\\c", "a_b\\c:1"},
};

TEST_F(Parse, StoredLevels) {
    for (const level_case &c : level_cases) {
        // Each +/- takes a free sign variable and marks it; without the reset the row a +/- b +/-
        // c would not start again at sign1.
        for (char &f : sign_array) f = 0;
        result r = parse(c.text);
        EXPECT_TRUE(r.ok) << c.text << ": " << r.out;
        EXPECT_EQ("", r.out) << c.text;
        EXPECT_EQ(c.tokens, r.tokens) << c.text;
    }
}

// A variable is one number: a base code, plus the subscript increased by one and shifted left by
// 14, plus 0x10000000 for each prime. sign12 is VC_SIGN + (13 << 14). The added one keeps sign0
// apart from plain sign, whose subscript field is 0. Seven primes give 0x70000000; an eighth would
// reach 0x80000000 and is refused. In an ordinary name such as x1 the digits belong to the name.
TEST_F(Parse, VariableEncoding) {
    struct {
        const char *text;
        long value;
        int consumed;
    } cases[] = {
        {"e#", VC_E, 2},
        {"pi", VC_PI, 2},
        {"p#x", VC_PI, 2},
        {"i#", VC_I, 2},
        {"sign", VC_SIGN, 4},
        {"sign0", VC_SIGN + (1L << 14), 5},
        {"sign12", VC_SIGN + (13L << 14), 6},
        {"SIGN62", VC_SIGN + (63L << 14), 6},
        {"temp", VC_TEMP, 4},
        {"integer3", VC_INTEGER + (4L << 14), 8},
        {"sign1'", VC_SIGN + (2L << 14) + 0x10000000L, 6},
        {"x1'''''''", VAR_FIRST_NAMED + 0x70000000L, 9},
        {"x1+y", VAR_FIRST_NAMED, 2},
    };
    for (auto &c : cases) {
        // With an empty name table the first ordinary name gets VAR_FIRST_NAMED, which the x1 rows
        // rely on.
        clear_all();
        long v = -1;
        const char *rest = parse_var(&v, c.text);
        ASSERT_NE(nullptr, rest) << c.text;
        EXPECT_EQ(c.value, v) << c.text;
        EXPECT_EQ(c.consumed, rest - c.text) << c.text;
    }
    // A subscript may be at most 62, since the field holds it plus one and stops at 63; temp63,
    // integer100 and the very long one must fail rather than wrap. The other strings are empty, do
    // not start with a name character, or have eight primes.
    for (const char *bad : {"", "1x", "#", "temp63", "sign99999999999999999999",
                            "x''''''''", "integer100", "'x"}) {
        long v = -1;
        EXPECT_EQ(nullptr, parse_var(&v, bad)) << bad;
    }
    // sign12 marks its subscript field
    for (char &f : sign_array) f = 0;
    long v;
    parse_var(&v, "sign12");
    EXPECT_EQ(1, sign_array[13]);
}

// The limit is 80 characters for letters and digits together. Through parse the failure is
// reported at offset 0, the start of the name, not at the character that went over.
TEST_F(Parse, NameLengthLimit) {
    std::string n80(80, 'a'), n81(81, 'a');
    long v = -1;
    const char *rest = parse_var(&v, n80.c_str());
    ASSERT_NE(nullptr, rest);
    EXPECT_EQ(80, rest - n80.c_str());
    EXPECT_EQ(nullptr, parse_var(&v, n81.c_str()));
    // with digits: 79 letters and 2 digits is 81 characters
    std::string d81 = std::string(79, 'b') + "12";
    EXPECT_EQ(nullptr, parse_var(&v, d81.c_str()));
    result r = parse(n81.c_str());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ("Invalid variable.\n", r.out);
    EXPECT_EQ(0, last_arrow_offset);
}

// a is stored under the spelling Xy. With case_sensitive_flag set, xY no longer matches and gets a
// new number, while Xy still finds a, so the table has to keep the spelling as first typed instead
// of a lowercase copy.
TEST_F(Parse, CaseOfNames) {
    long a, b;
    parse_var(&a, "Xy");
    parse_var(&b, "xY");
    EXPECT_EQ(a, b);
    const flag_guard<int> cases(case_sensitive_flag, 1);
    parse_var(&b, "xY");
    EXPECT_NE(a, b);
    long c;
    parse_var(&c, "Xy");
    EXPECT_EQ(a, c);
}

// The loop fills slots 0 to MAX_VAR_NAMES - 3, last_one takes slot MAX_VAR_NAMES - 2, and the
// final slot has to stay null, as the last check confirms.
TEST_F(Parse, NameTableFull) {
    // 7998 names exist; the 7999th is accepted, the next new one refused.
    for (int k = 0; k < MAX_VAR_NAMES - 2; k++) {
        char name[16];
        snprintf(name, sizeof name, "v%d", k);
        var_names[k] = strdup(name);
    }
    long v = -1;
    ASSERT_NE(nullptr, parse_var(&v, "last_one"));
    EXPECT_EQ(VAR_FIRST_NAMED + MAX_VAR_NAMES - 2, v);
    result r = parse("one_more");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ("Maximum number of variable names reached.\n"
              "Please restart or use \"clear all\".\n"
              "Invalid variable.\n",
              r.out);
    // known names still work
    r = parse("v17 + last_one");
    EXPECT_TRUE(r.ok) << r.out;
    EXPECT_EQ(nullptr, var_names[MAX_VAR_NAMES - 1]);
}

// ---------------------------------------------------------------- errors

struct error_case {
    const char *text;
    const char *message;
    int offset;  // where the caret goes, -1 for no caret
};

// The offset is where the problem shows up, counted from the start of the text. A missing operand
// at the end gives the text length, trailing blanks included, so "x + " gives 4. A bad constant,
// name or call gives its first character: 1 for 2temp63. Parentheses and bars must close in
// reverse order: in (|x)| the ) at 3 comes while the bar is open, and in |(x|) the bar at 3 is a
// syntax error because the parenthesis is still open.
const error_case error_cases[] = {
    {"x+*2", "Syntax error.", 2},
    {"*x", "Syntax error.", 0},
    {"x^", "Syntax error.", 2},
    {"x+", "Syntax error.", 2},
    {"x + ", "Syntax error.", 4},
    {"-", "Syntax error.", 1},
    {"!", "Syntax error.", 0},
    {"x!2", "Syntax error.", 2},
    {"2 3", "Syntax error.", 2},
    {"x 2", "Syntax error.", 2},
    {"2(x)", "Syntax error.", 1},
    {"x(y)", "\"x\" is not a function: only sqrt(), exp() and abs() are; write x*(...) to multiply.", 0},
    {"2 sin(x)", "sin(x) is not available; write (e#^(i#*x) - e#^(-i#*x))/(2*i#).", 2},
    {"ln (x)", "ln(x) is not available: there are no logarithms.", 0},
    {"y+log10(x)", "\"log10\" is not a function: only sqrt(), exp() and abs() are; write log10*(...) to multiply.", 2},
    {"sqrt()", "Syntax error.", 5},
    {"sqrt(x", "Missing right parenthesis.", 6},
    {"sqrt(x))", "Too many right parentheses.", 7},
    {"sqrt(|x)|", "Too many right parentheses.", 7},
    {"|sqrt(x|)", "Syntax error.", 7},
    {"exp(x+)", "Syntax error.", 6},
    {"-2^", "Syntax error.", 3},
    {"()", "Syntax error.", 1},
    {"(x+)", "Syntax error.", 3},
    {"2|x|", "Syntax error.", 1},
    {"|x", "Syntax error.", 2},
    {"|(x|)", "Syntax error.", 3},
    {"x$y", "Syntax error.", 1},
    {"x#", "Syntax error.", 1},
    {"pi2", "Syntax error.", 2},
    {"infinity2", "Syntax error.", 8},  // a number right after the operand inf
    {"x\x01", "Syntax error.", 1},
    {"\xc3\xa9", "Syntax error.", 0},
    {"+/-", "Syntax error.", 3},
    {"(x+1", "Missing right parenthesis.", 4},
    {"((x)", "Missing right parenthesis.", 4},
    {"(", "Missing right parenthesis.", 1},
    {"x+1)", "Too many right parentheses.", 3},
    {")", "Too many right parentheses.", 0},
    {"(|x)|", "Too many right parentheses.", 3},
    {"+x", "Error parsing constant.", 0},
    {"+(x)", "Error parsing constant.", 0},
    {"x*+y", "Error parsing constant.", 2},
    {".", "Error parsing constant.", 0},
    {"+inf", "Error parsing constant.", 0},
    {"+nan", "Error parsing constant.", 0},
    {"1e999", "Constant out of range.", 0},
    {"x+-1e999", "Constant out of range.", 2},
    {"0x1p99999", "Constant out of range.", 0},
    {"temp63", "Invalid variable.", 0},
    {"2temp63", "Invalid variable.", 1},
    {"sign63", "Invalid variable.", 0},
    {"x''''''''", "Invalid variable.", 0},
    {"|||||||||||x|||||||||||", "Too many nested absolute values.", -1},
};

TEST_F(Parse, ErrorMessages) {
    for (const error_case &c : error_cases) {
        last_arrow_offset = -1;
        // A column other than 0 shows two things: the offset does not include it, and a failed
        // parse does not move it.
        int before = input_column = 4;
        result r = parse(c.text);
        EXPECT_FALSE(r.ok) << c.text;
        EXPECT_EQ(std::string(c.message) + "\n", r.out) << c.text;
        EXPECT_EQ(c.offset, last_arrow_offset) << c.text;
        EXPECT_EQ(-1, r.n) << c.text << ": the length is left alone on an error";
        EXPECT_EQ(before, input_column) << c.text;
    }
}

TEST_F(Parse, NullText) {
    int n = 5;
    EXPECT_EQ(nullptr, parse_section(buf.data(), &n, nullptr));
    EXPECT_EQ(5, n);
}

// Ten is the deepest nesting accepted; eleven bars are in the error table. The x is one token and
// each pair of bars adds four, so 1 + 10 * 4 = 41.
TEST_F(Parse, AbsoluteValuesNestTen) {
    std::string ten = std::string(10, '|') + "x" + std::string(10, '|');
    result r = parse(ten.c_str());
    EXPECT_TRUE(r.ok) << r.out;
    EXPECT_EQ(41, r.n);
}

// ---------------------------------------------------------------- caret column

TEST_F(Parse, CaretColumn) {
    // After the prompt "1-> " (4 columns) the input x+*2 puts the caret after 6 blanks.
    input_column = 4;
    parse("x+*2");
    EXPECT_EQ(2, last_arrow_offset);
    EXPECT_EQ(6, up_arrow_column(last_arrow_offset));
    // A successful section moves the column on by its length, "=" included.
    input_column = 4;
    int eq = next_espace();
    testing::internal::CaptureStdout();
    // The left section x and its = move the column from 4 to 6. The offset 2 is counted from the
    // start of the right section y+*2, so the caret column is 6 + 2 = 8.
    EXPECT_EQ(nullptr, parse_equation(eq, "x=y+*2"));
    EXPECT_EQ("Syntax error.\n", testing::internal::GetCapturedStdout());
    EXPECT_EQ(2, last_arrow_offset);
    EXPECT_EQ(8, up_arrow_column(last_arrow_offset));
}

TEST_F(Parse, CaretOnATerminal) {
    // put_up_arrow draws the caret only when standard input is a terminal and
    // the line was printable; give it a pseudo-terminal as standard input.
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) GTEST_SKIP() << "no pty";
    int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    if (slave < 0) GTEST_SKIP() << "no pty";
    int saved = dup(0);
    dup2(slave, 0);
    input_column = 4;
    point_flag = 1;
    result r = parse("x+*2");
    point_flag = 0;
    result r2 = parse("x+*2");
    dup2(saved, 0);
    close(saved);
    close(slave);
    close(master);
    // Six blanks are the column 4 plus the offset 2. The failed parse leaves the column at 4, so
    // the second call differs just by point_flag being 0, which drops the blanks and the caret.
    EXPECT_EQ("      ^ Syntax error.\n", r.out);
    EXPECT_EQ("Syntax error.\n", r2.out);
}

// ---------------------------------------------------------------- equations

TEST_F(Parse, Equations) {
    // The same equation space serves all the rows, so parse_equation must write both lengths on
    // each call: the empty text after =x has to clear the right side left by that row.
    int i = next_espace();
    struct {
        const char *text;
        const char *left, *right;
        const char *rest;  // what is left unread
    } cases[] = {
        {"=", "", "", ""},
        {"x=", "x:1", "", ""},
        {"=x", "", "x:1", ""},
        {"", "", "", ""},
        {"   ", "", "", ""},
        {"; just a comment", "", "", "; just a comment"},
        {"x+1 ; comment", "x:1 +:1 1:1", "", "; comment"},
        {"y = 3x^2 + 2x - 1\n", "y:1", "3:2 *:2 x:3 ^:3 2:3 +:1 2:2 *:2 x:2 -:1 1:1", "\n"},
        {"x^2 - 4 = 0", "x:2 ^:2 2:2 -:1 4:1", "0:1", ""},
    };
    for (auto &c : cases) {
        testing::internal::CaptureStdout();
        const char *rest = parse_equation(i, c.text);
        std::string out = testing::internal::GetCapturedStdout();
        ASSERT_NE(nullptr, rest) << c.text << ": " << out;
        EXPECT_EQ("", out);
        EXPECT_STREQ(c.rest, rest) << c.text;
        EXPECT_EQ(c.left, dump(lhs[i], n_lhs[i])) << c.text;
        EXPECT_EQ(c.right, dump(rhs[i], n_rhs[i])) << c.text;
    }
    // either side failing makes the whole equation fail
    testing::internal::CaptureStdout();
    EXPECT_EQ(nullptr, parse_equation(i, "x+=y"));
    EXPECT_EQ(nullptr, parse_equation(i, "x=y)"));
    EXPECT_EQ("Syntax error.\nToo many right parentheses.\n", testing::internal::GetCapturedStdout());
    // a second "=" is refused, with the caret under it, never read as a = b
    for (auto c : {std::pair<const char *, int>{"a=b=c", 3}, {"x==1", 2}, {"x = y + 1 =", 10}}) {
        input_column = 0;
        testing::internal::CaptureStdout();
        EXPECT_EQ(nullptr, parse_equation(i, c.first));
        EXPECT_EQ("Only one \"=\" is allowed in an equation.\n", testing::internal::GetCapturedStdout());
        EXPECT_EQ(c.second, up_arrow_column(last_arrow_offset)) << c.first;
    }
}

TEST_F(Parse, CommentOnlyLine) {
    // A writable array, because set_error_level cuts the line in place: the comment goes and an
    // empty string remains, which then parses as an equation with two empty sides.
    char line[] = "; nothing here\r\n";
    set_error_level(line);
    EXPECT_STREQ("", line);
    int i = next_espace();
    EXPECT_NE(nullptr, parse_equation(i, line));
    EXPECT_EQ(0, n_lhs[i]);
    EXPECT_EQ(0, n_rhs[i]);
}

// ---------------------------------------------------------------- robustness

TEST_F(Parse, TooManyTokensAbortsTooBig) {
    std::string line;
    for (int k = 0; k < n_tokens / 2 + 10; k++) line += "x+";
    line += "x";
    int code = 0;
    try {
        parse(line.c_str());
    } catch (const abort_error &e) {
        testing::internal::GetCapturedStdout();
        code = e.code;
    }
    EXPECT_EQ(ABORT_TOO_BIG, code);
    // |x| writes four tokens at the closing bar: still never past n_tokens.
    for (int size : {31, 32, 33, 34, 35, 36}) {
        // One round of the text makes 16 tokens, and 20 rounds with the first x make 321, far over
        // the limit. Trying six sizes in a row moves the point where room runs out, so it falls at
        // different places in a round, which has constructs that write several tokens at once.
        const flag_guard<int> room(n_tokens, size);
        std::vector<token> small((size_t)size);
        std::string s = "x";
        for (int k = 0; k < 20; k++) s += "+|x|+x!+a+/-b";
        int n = 0;
        code = 0;
        testing::internal::CaptureStdout();
        try {
            parse_section(small.data(), &n, s.c_str());
        } catch (const abort_error &e) {
            code = e.code;
        }
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(ABORT_TOO_BIG, code) << size;
    }
}

TEST_F(Parse, ExactlyFits) {
    // At most n_tokens - 6 tokens may be written before a character: with
    // n_tokens 26, x+x+...+x of 21 tokens fits and one of 23 does not.
    const flag_guard<int> room(n_tokens, 26);
    std::vector<token> small(26);
    std::string s = "x";
    // Before the last x 20 tokens are written, which is just 26 - 6, and the end of the text is
    // not a character, so the total of 21 passes. With one more +x the new + already finds 21 and
    // aborts.
    for (int k = 0; k < 10; k++) s += "+x";  // 21 tokens
    int n = 0;
    EXPECT_NE(nullptr, parse_section(small.data(), &n, s.c_str()));
    EXPECT_EQ(21, n);
    s += "+x";
    int code = 0;
    try {
        parse_section(small.data(), &n, s.c_str());
    } catch (const abort_error &e) {
        code = e.code;
    }
    EXPECT_EQ(ABORT_TOO_BIG, code);
}

TEST_F(Parse, DeepNesting) {
    std::string open(10000, '('), close(10000, ')');
    result r = parse((open + "x" + close).c_str());
    EXPECT_TRUE(r.ok) << r.out;
    EXPECT_EQ("x:1", r.tokens);
    r = parse((open + "x").c_str());
    EXPECT_EQ("Missing right parenthesis.\n", r.out);
    r = parse(("x" + close).c_str());
    EXPECT_EQ("Too many right parentheses.\n", r.out);
    // x+(x+(x+ ... )) 5000 deep: organize recursion stays within the stack
    std::string deep;
    for (int k = 0; k < 5000; k++) deep += "x-(";
    deep += 'x';
    deep.append(5000, ')');
    r = parse(deep.c_str());
    EXPECT_TRUE(r.ok) << r.out.substr(0, 100);
    // Each x-( leaves two tokens and the innermost x one: 2 * 5000 + 1 = 10001.
    EXPECT_EQ(10001, r.n);
    EXPECT_EQ(1, buf[r.n - 1].level);  // x-(x-(x-...)) flattens to one sum
}

TEST_F(Parse, VeryLongNumeralsAndNames) {
    result r = parse(std::string(100000, '9').c_str());
    EXPECT_EQ("Constant out of range.\n", r.out);
    r = parse(("0." + std::string(100000, '0') + "1").c_str());  // 1e-100001 underflows to 0
    EXPECT_TRUE(r.ok) << r.out;
    EXPECT_EQ("0:1", r.tokens);
    r = parse(("x+" + std::string(100000, 'q')).c_str());
    EXPECT_EQ("Invalid variable.\n", r.out);
    EXPECT_EQ(2, last_arrow_offset);
    r = parse((std::string(50000, ' ') + "x" + std::string(50000, ' ')).c_str());
    EXPECT_EQ("x:1", r.tokens);
}

TEST_F(Parse, ArbitraryBytesNeverCrash) {
    // The fixed seed gives the same strings on each run with a given standard library, so a
    // failure can be repeated.
    std::mt19937 rng(12345);
    const std::string alphabet = "xy2.5e+-*/^!%()[]|=; \t#'piPIsign12temp63_\\+/-inf";
    for (int k = 0; k < 20000; k++) {
        std::string s;
        int len = std::uniform_int_distribution<int>(0, 60)(rng);
        // One round in three uses raw bytes, starting from 1 because a zero byte would end the
        // string early; the others draw from characters used in expressions, so they get further
        // into the parser.
        bool raw = k % 3 == 0;
        for (int j = 0; j < len; j++) {
            if (raw)
                s += (char)std::uniform_int_distribution<int>(1, 255)(rng);
            else
                s += alphabet[std::uniform_int_distribution<size_t>(0, alphabet.size() - 1)(rng)];
        }
        int n = -1;
        testing::internal::CaptureStdout();
        const char *rest = nullptr;
        try {
            rest = parse_section(buf.data(), &n, s.c_str());
        } catch (const abort_error &e) {
            ADD_FAILURE() << "abort " << e.code << " for " << s;
        }
        std::string out = testing::internal::GetCapturedStdout();
        if (rest) {
            EXPECT_EQ("", out) << s;
            ASSERT_GE(n, 0);
            // A parsed section is empty or has an odd length, with operands at even and operators
            // at odd indices, the layout organize insists on.
            EXPECT_TRUE(n == 0 || n % 2 == 1) << s;
            for (int j = 0; j < n; j++) {
                if (j % 2)
                    EXPECT_EQ(K_OPERATOR, buf[j].kind) << s;
                else
                    EXPECT_NE(K_OPERATOR, buf[j].kind) << s;
                EXPECT_GE(buf[j].level, 1) << s;
            }
            EXPECT_GE(rest, s.c_str());
            EXPECT_LE(rest, s.c_str() + s.size());
        } else {
            EXPECT_FALSE(out.empty()) << "an error without a message for " << s;
            EXPECT_EQ('\n', out.back()) << s;
        }
    }
    clear_all();
}

// ---------------------------------------------------------------- precedence passes

TEST_F(Parse, BinaryParenthesize) {
    struct {
        const char *in;
        // Index of the operator to bind more tightly. It and both its operands go one level
        // deeper, and an operand that is a group moves whole: in the second row a*b goes from 2 to
        // 3 while the * at index 3 and c go to 2. The rest of the expression keeps its levels, as
        // d does in the third row.
        int i;
        const char *out;
    } cases[] = {
        {"a:1 +:1 b:1 *:1 c:1", 3, "a:1 +:1 b:2 *:2 c:2"},
        {"a:2 *:2 b:2 *:1 c:1", 3, "a:3 *:3 b:3 *:2 c:2"},
        {"a:1 ^:1 b:2 +:2 c:2 -:1 d:1", 1, "a:2 ^:2 b:3 +:3 c:3 -:1 d:1"},
    };
    for (auto &c : cases) {
        std::vector<token> p = toks(c.in);
        binary_parenthesize(p.data(), (int)p.size(), c.i);
        EXPECT_EQ(c.out, dump(p)) << c.in;
    }
    std::vector<token> p = toks("a:1 +:1 b:1");
    testing::internal::CaptureStdout();
    // Indices 2 and 0 hold operands and 5 lies past the end; such a call prints a message and does
    // not abort.
    binary_parenthesize(p.data(), 3, 2);
    binary_parenthesize(p.data(), 3, 0);
    binary_parenthesize(p.data(), 3, 5);
    EXPECT_EQ("Invalid use of binary_parenthesize().\n"
              "Invalid use of binary_parenthesize().\n"
              "Invalid use of binary_parenthesize().\n",
              testing::internal::GetCapturedStdout());
}

TEST_F(Parse, ConstantsEAndPi) {
    double d = 0;
    EXPECT_EQ(1, var_is_const(VC_E, &d));
    EXPECT_EQ(2.718281828459045, d);
    EXPECT_EQ(1, var_is_const(VC_PI, &d));
    EXPECT_EQ(3.141592653589793, d);
    EXPECT_EQ(0, var_is_const(VC_I, &d));
    EXPECT_EQ(0, var_is_const(VC_E + (1L << 14), &d));
    EXPECT_EQ(0, var_is_const(VC_PI + VAR_PRIME_STEP, &d));
    std::vector<token> p = toks("e#:1 *:1 pi:2 +:2 i#:2");
    int n = (int)p.size();
    // The result is 1 when something was replaced, so the second run returns 0. i# has no real
    // value and stays. The dump shows 15 significant digits; the full doubles were checked above.
    EXPECT_EQ(1, subst_constants(p.data(), &n));
    EXPECT_EQ("2.71828182845905:1 *:1 3.14159265358979:2 +:2 i#:2", dump(p));
    EXPECT_EQ(0, subst_constants(p.data(), &n));
}

// ---------------------------------------------------------------- string routines

TEST_F(Parse, SetErrorLevel) {
    // point tells whether a caret can be placed under the remaining text. The cut at ; happens
    // first, so a control byte inside the comment does not count, while a tab or a byte outside
    // ASCII in the text gives 0.
    struct {
        const char *in, *out;
        int point;
    } cases[] = {
        {"x+1\n", "x+1", 1},
        {"x+1\r\n\r\n", "x+1", 1},
        {"x+1 ; a comment \x01", "x+1 ", 1},
        {"x\t+1", "x\t+1", 0},
        {"caf\xc3\xa9", "caf\xc3\xa9", 0},
        {"", "", 1},
        {";", "", 1},
    };
    for (auto &c : cases) {
        char line[64];
        strcpy(line, c.in);
        point_flag = -1;
        set_error_level(line);
        EXPECT_STREQ(c.out, line) << c.in;
        EXPECT_EQ(c.point, point_flag) << c.in;
    }
}

TEST_F(Parse, StringRoutines) {
    char s[] = "AbC_1\xc9Z";
    str_tolower(s);
    EXPECT_STREQ("abc_1\xc9z", s);
    EXPECT_TRUE(isvarchar('a'));
    EXPECT_TRUE(isvarchar('Z'));
    EXPECT_TRUE(isvarchar('_'));
    EXPECT_TRUE(isvarchar('\\'));
    EXPECT_FALSE(isvarchar('1'));
    EXPECT_FALSE(isvarchar('#'));
    EXPECT_FALSE(isvarchar(0xe9));
    char d[8];
    EXPECT_EQ(5u, my_strlcpy(d, "hello", sizeof d));
    EXPECT_STREQ("hello", d);
    // The result is the length of the whole source, 11, while the 8 bytes take 7 characters and
    // the terminator; a result of 8 or more tells the caller the text was cut.
    EXPECT_EQ(11u, my_strlcpy(d, "hello world", sizeof d));
    EXPECT_STREQ("hello w", d);
    strcpy(d, "ab");
    EXPECT_EQ(5u, my_strlcat(d, "cde", sizeof d));
    EXPECT_STREQ("abcde", d);
    EXPECT_EQ(10u, my_strlcat(d, "fghij", sizeof d));
    EXPECT_STREQ("abcdefg", d);
    EXPECT_EQ(0u, my_strlcpy(d, "", sizeof d));
    EXPECT_STREQ("", d);
}

// ---------------------------------------------------------------- sign variables

TEST_F(Parse, NextSign) {
    long v = -1;
    // Indices 0 and 1 stand for sign and sign0 and are passed over, so the first variable issued
    // is sign1 at index 2.
    EXPECT_EQ(1, next_sign(&v));
    EXPECT_EQ(VC_SIGN + (2L << 14), v);  // sign1
    EXPECT_EQ(1, next_sign(&v));
    EXPECT_EQ(VC_SIGN + (3L << 14), v);  // sign2
    // After the first two calls, 60 more use up indices 4 to 63. The next call returns 0 and falls
    // back to plain sign, without marking index 0.
    for (int k = 4; k < 64; k++) EXPECT_EQ(1, next_sign(&v));
    EXPECT_EQ(VC_SIGN + (63L << 14), v);  // sign62
    EXPECT_EQ(0, next_sign(&v));
    EXPECT_EQ(VC_SIGN, v);
    EXPECT_EQ(0, sign_array[0]);
    EXPECT_EQ(0, sign_array[1]);
}

TEST_F(Parse, SetSignArray) {
    int i = next_espace();
    testing::internal::CaptureStdout();
    ASSERT_NE(nullptr, parse_equation(i, "y = sign3*x + sign"));
    testing::internal::GetCapturedStdout();
    // All marks are set first to show that set_sign_array rebuilds the array from the equations
    // and also clears what is not used: sign leaves index 0 marked and sign3 index 4.
    for (char &f : sign_array) f = 1;
    set_sign_array();
    for (int k = 0; k < 64; k++) EXPECT_EQ(k == 4 || k == 0, sign_array[k] != 0) << k;
    // "+/-" now issues sign1, then sign2 (sign3 is taken), then sign4
    for (char &f : sign_array) f = 0;
    set_sign_array();
    int j = next_espace();
    ASSERT_NE(i, j);
    testing::internal::CaptureStdout();
    ASSERT_NE(nullptr, parse_equation(j, "+/- a +/- b +/- c"));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ("sign1:2 *:2 a:2 +:1 sign2:2 *:2 b:2 +:1 sign4:2 *:2 c:2", dump(lhs[j], n_lhs[j]));
    // an empty space does not count
    n_lhs[i] = n_rhs[i] = 0;
    set_sign_array();
    // With the first equation empty, marks 0 and 4 go. The second holds sign1, sign2 and sign4,
    // which are indices 2, 3 and 5.
    for (int k = 0; k < 64; k++) EXPECT_EQ(k >= 2 && k <= 5 && k != 4, sign_array[k] != 0) << k;
}

}  // namespace
