// The argument helpers shared by command handlers: words, option values,
// equation numbers and ranges, and the set command's option parser.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/commands.h"
#include "core/parse.h"

namespace {

// Feeds tables of argument text to the command-line helpers and checks the returned value, the
// text left unread and the exact message on standard output. Where a helper takes a char pointer,
// each row is first copied into its own string, which must outlive the checks made on it. The
// equation helpers also depend on program-wide state (the space counts and the current equation),
// which a fixture rebuilds before each of their tests. The option tests instead store a known
// value in the option's variable before each call and read it back afterwards.
struct WordCase {
    const char *text;
    const char *rest;  // what skip_param leaves
};

// One separator is consumed after the first word: blanks, at most one equals sign, then blanks
// again. So "debug = 3" leaves "3", while "a==b" keeps its second sign and leaves "=b".
TEST(SkipParam, MovesToTheNextArgument) {
    const WordCase cases[] = {
        {"debug 3", "3"},         {"debug=3", "3"},     {"debug = 3", "3"},
        {"debug\t =\t 3 4", "3 4"}, {"debug", ""},        {"no color", "color"},
        {"a==b", "=b"},           {"=5", "5"},          {"word   ", ""},
    };
    for (const WordCase &c : cases) {
        std::string buf = c.text;
        EXPECT_STREQ(skip_param(buf.data()), c.rest) << "text: \"" << c.text << "\"";
    }
}

// Comparison stops at the first blank, so "export 2" equals "export x". A prefix does not match in
// either direction: "al" and "all" differ whichever comes first.
TEST(StrcmpTospace, ComparesWholeFirstWordsIgnoringCase) {
    struct {
        const char *a, *b;
        bool equal;
    } cases[] = {
        {"all", "all", true},        {"ALL", "all", true},       {"All 1-3", "all", true},
        {"all\t", "all", true},      {"al", "all", false},       {"allx", "all", false},
        {"all", "al", false},        {"export 2", "export x", true}, {"", "", true},
        {"", "no", false},           {"no", "", false},
    };
    for (const auto &c : cases) {
        // Only zero or non-zero is checked; the sign of an unequal result is left open.
        EXPECT_EQ(strcmp_tospace(c.a, c.b) == 0, c.equal) << "\"" << c.a << "\" vs \"" << c.b
                                                          << "\"";
    }
}

// A word ends at a blank, so "Off color" counts, but leading blanks are not skipped: " no" is
// refused, and the text must start at the word itself.
TEST(Isno, AcceptsOnlyTheWholeNegationWords) {
    for (const char *yes : {"no", "NO", "off", "Off color", "false", "FALSE\tx"})
        EXPECT_TRUE(isno(yes)) << yes;
    for (const char *no : {"", "n", "nope", "of", "offx", "yes", "on", "true", " no"})
        EXPECT_FALSE(isno(no)) << no;
}

TEST(ExtraGarbage, ComplainsOnlyAboutNonBlankText) {
    testing::internal::CaptureStdout();
    EXPECT_FALSE(extra_garbage(""));
    EXPECT_FALSE(extra_garbage(" \t "));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // Fetching the captured text ended the first capture, so a new one has to be started for the
    // next message.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(extra_garbage("  x"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Extra characters on command line.\n");
}

// Five allocated spaces: 1, 2 and 4 hold an expression, 3 (the current one)
// and 5 are empty.
class Spaces : public testing::Test {
protected:
    void SetUp() override {
        while (n_equations < 5) n_lhs[next_espace()] = 1;  // taken, so the next call allocates
        // The loop above marked spaces as taken without storing anything in them; clearing both
        // counts makes them truly empty. Tests that follow rely on exactly five spaces: "all" must
        // end at index 4 and "6" must be out of range.
        for (int i = 0; i < n_equations; i++) n_lhs[i] = n_rhs[i] = 0;
        for (int i : {0, 1, 3}) {
            // One token is written and the left count is set to 1 to match; the right count stays
            // 0.
            lhs[i][0] = make_variable(VAR_FIRST_NAMED, 1);
            n_lhs[i] = 1;
        }
        // Index 2 is space 3, which is empty, so text that falls back on the current equation is
        // refused as undefined.
        cur_equation = 2;
    }
};

// In rows with ok 0, the values of first, last and rest are placeholders that are not compared.
struct RangeCase {
    const char *text;
    int ok;
    int first, last;     // 0-based, when ok
    const char *rest;    // text left after the range, when ok
    const char *output;  // what the refusal prints
};

// A single number must name a filled space, but a range needs only one filled space within it:
// "4-5" passes although 5 is empty. "3-" becomes 3 to 3, which holds nothing, and so gets the
// range message where plain "3" gets the undefined one.
TEST_F(Spaces, GetRangeReadsNumbersRangesAndAll) {
    const RangeCase cases[] = {
        {"1", 1, 0, 0, "", ""},
        {"  2", 1, 1, 1, "", ""},
        {"1-3", 1, 0, 2, "", ""},
        {"3-1", 1, 0, 2, "", ""},        // reversed ends are swapped
        {"2-", 1, 1, 2, "", ""},         // open end: up to the current equation
        {"-1", 1, 0, 2, "", ""},         // open start: from the current equation
        {"4-5", 1, 3, 4, "", ""},
        {"1- 2 x", 1, 0, 1, " x", ""},   // white space after the dash is allowed
        {"1 - 3", 1, 0, 0, " - 3", ""},  // but not before it
        {"all", 1, 0, 4, "", ""},
        {"ALL 2", 1, 0, 4, "2", ""},
        {"0", 0, 0, 0, "", "Invalid equation number.\n"},
        {"6", 0, 0, 0, "", "Invalid equation number.\n"},
        {"1-6", 0, 0, 0, "", "Invalid equation number.\n"},
        {"99999999999999999999999", 0, 0, 0, "", "Invalid equation number.\n"},
        {"3", 0, 0, 0, "", "Undefined equation.\n"},
        {"", 0, 0, 0, "", "Undefined equation.\n"},  // the current space is empty
        {"5", 0, 0, 0, "", "Undefined equation.\n"},
        {"5-5", 0, 0, 0, "", "No equations defined in specified range.\n"},
        {"3-", 0, 0, 0, "", "No equations defined in specified range.\n"},
    };
    for (const RangeCase &c : cases) {
        std::string buf = c.text;
        // The call moves this pointer past what it read, so it has to be a variable of its own.
        char *text = buf.data();
        // No valid index is -7, so an end left unset by a successful call shows up as a mismatch.
        int first = -7, last = -7;
        testing::internal::CaptureStdout();
        int ok = get_range(&text, &first, &last);
        // Ends the capture before the checks, so that their failure reports reach the real output.
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(ok, c.ok) << "range \"" << c.text << "\"";
        EXPECT_EQ(out, c.output) << "range \"" << c.text << "\"";
        if (ok && c.ok) {
            EXPECT_EQ(first, c.first) << "range \"" << c.text << "\"";
            EXPECT_EQ(last, c.last) << "range \"" << c.text << "\"";
            EXPECT_STREQ(text, c.rest) << "range \"" << c.text << "\"";
        }
    }
}

TEST_F(Spaces, GetRangeAllWithNothingStored) {
    // Empties the spaces the fixture filled, to show that "all" is still refused when there is
    // nothing to cover.
    for (int i : {0, 1, 3}) n_lhs[i] = 0;
    std::string buf = "all";
    char *text = buf.data();
    int first, last;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(get_range(&text, &first, &last));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "No equations defined in specified range.\n");
}

// The range stops at "1" because a blank before the dash is not accepted, which turns " - 3" into
// trailing text. Trailing blanks alone are allowed.
TEST_F(Spaces, GetRangeEolRefusesTrailingText) {
    std::string buf = "1 - 3";
    char *text = buf.data();
    int first, last;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(get_range_eol(&text, &first, &last));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Extra characters on command line.\n");
    buf = "2-4  ";
    // Assigning to the string may move its storage, and the earlier call may have advanced the
    // pointer, so it is taken afresh.
    text = buf.data();
    EXPECT_TRUE(get_range_eol(&text, &first, &last));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 3);
}

// Results are 0-based, with -1 for a refusal. Trailing text is reported ahead of an empty space:
// "x" names no number and the current space is empty, yet the message is about extra characters.
TEST_F(Spaces, GetDefaultEn) {
    struct {
        const char *text;
        int result;
        const char *output;
    } cases[] = {
        {"", -1, "Undefined equation.\n"},  // current space 3 is empty
        {"4", 3, ""},
        {" 1 ", 0, ""},
        {"3", -1, "Undefined equation.\n"},
        {"9", -1, "Undefined equation.\n"},
        {"0", -1, "Undefined equation.\n"},
        {"2 x", -1, "Extra characters on command line.\n"},
        {"x", -1, "Extra characters on command line.\n"},
    };
    for (const auto &c : cases) {
        std::string buf = c.text;
        testing::internal::CaptureStdout();
        EXPECT_EQ(get_default_en(buf.data()), c.result) << "\"" << c.text << "\"";
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output) << "\"" << c.text << "\"";
    }
    // Space 2 holds an expression, so empty text now yields its index, 1.
    cur_equation = 1;
    std::string empty;
    EXPECT_EQ(get_default_en(empty.data()), 1);
}

TEST_F(Spaces, NotdefinedChecksBoundsAndContents) {
    testing::internal::CaptureStdout();
    EXPECT_FALSE(notdefined(0));
    EXPECT_FALSE(notdefined(3));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // Indexes 2 and 4 are the empty spaces; -1 lies below the list, and 5 and up lie past its end.
    for (int i : {-1, 2, 4, 5, 99, 100}) {
        testing::internal::CaptureStdout();
        EXPECT_TRUE(notdefined(i)) << i;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Undefined equation.\n") << i;
    }
}

// set_options changes one option per call (in the test's own session).
using SetOptions = testing::Test;

// Shared by the rows with text, a negative number, trailing letters or a number too large for an
// int.
const char *const columns_refused = "The number of columns must be a whole number, 0 or more.\n";

// A negation may stand before or after the option's word, and on a numeric option it stores 0.
// Short forms work only where listed: "case" and "display" are known, "cas" and "displa" are not.
// Switching colour off also prints the terminal's reset sequence.
TEST_F(SetOptions, WordsValuesAndNegations) {
    struct {
        const char *text;
        int *option;
        // Refused rows have equal values here, which proves that the option was left alone.
        int before, after;
        int result;
        const char *output;
    } cases[] = {
        {"color off", &color_flag, 1, 0, 1, "\033[0m"},
        {"no color", &color_flag, 1, 0, 1, "\033[0m"},
        {"color=false", &color_flag, 1, 0, 1, "\033[0m"},
        {"color", &color_flag, 0, 1, 1, ""},
        {"color yes", &color_flag, 0, 1, 1, ""},
        {"COLOR whatever", &color_flag, 0, 1, 1, ""},
        {"case_sensitive", &case_sensitive_flag, 0, 1, 1, ""},
        {"case", &case_sensitive_flag, 0, 1, 1, ""},
        {"cas", &case_sensitive_flag, 0, 0, 0, "Unknown set option.\n"},
        {"display2d off", &groupall, 1, 0, 1, ""},
        {"display", &groupall, 0, 1, 1, ""},
        {"no displa", &groupall, 1, 1, 0, "Unknown set option.\n"},
        {"off preserve_roots", &preserve_roots, 1, 0, 1, ""},
        {"true_modulus", &true_modulus, 0, 1, 1, ""},
        {"false finance", &finance_option, 1, 0, 1, ""},
        {"finance", &finance_option, 0, 1, 1, ""},
        {"debug=2", &debug_level, 0, 2, 1, ""},
        {"debug_level -1", &debug_level, 0, -1, 1, ""},
        {"debug 3 junk", &debug_level, 0, 3, 1, ""},
        // a value that is not a whole number is refused and changes nothing
        {"debug x", &debug_level, 5, 5, 0, "The debug level must be a whole number.\n"},
        {"debug 2.5", &debug_level, 5, 5, 0, "The debug level must be a whole number.\n"},
        {"columns abc", &screen_columns, 80, 80, 0, columns_refused},
        {"columns -5", &screen_columns, 80, 80, 0, columns_refused},
        {"columns 10x", &screen_columns, 80, 80, 0, columns_refused},
        {"columns=-40", &screen_columns, 80, 80, 0, columns_refused},
        {"columns 99999999999", &screen_columns, 80, 80, 0, columns_refused},
        {"columns +72", &screen_columns, 80, 72, 1, ""},
        {"no debug", &debug_level, 5, 0, 1, ""},
        {"debug off", &debug_level, 5, 0, 1, ""},
        {"debug", &debug_level, 5, 5, 0, "Please specify a debug level number.\n"},
        {"columns 0", &screen_columns, 80, 0, 1, ""},
        {"columns=120", &screen_columns, 80, 120, 1, ""},
        {"no columns", &screen_columns, 80, 0, 1, ""},
        {"columns", &screen_columns, 80, 80, 0,
         "Please specify how wide the screen is in columns.\n"},
        {"colum 5", &screen_columns, 80, 80, 0, "Unknown set option.\n"},
        {"nothing", &color_flag, 1, 1, 0, "Unknown set option.\n"},
        {"   ", &color_flag, 1, 1, 1, ""},
    };
    for (const auto &c : cases) {
        *c.option = c.before;
        std::string buf = c.text;
        testing::internal::CaptureStdout();
        EXPECT_EQ(set_options(buf.data()), c.result) << "set " << c.text;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output) << "set " << c.text;
        EXPECT_EQ(*c.option, c.after) << "set " << c.text;
    }
}

// The caret of a refused value goes under the value, counted from where the
// argument text begins.
TEST_F(SetOptions, CaretUnderARefusedValue) {
    // The number is the offset of the value in the text: seven letters and a blank make 8, as do
    // two blanks, "debug" and the equals sign. With the starting column of 4, the caret belongs in
    // column 12.
    for (auto c : {std::pair<const char *, int>{"columns 10x", 8}, {"  debug=abc", 8}}) {
        std::string buf = c.first;
        input_column = 4;
        testing::internal::CaptureStdout();
        EXPECT_EQ(set_options(buf.data()), 0) << c.first;
        // Called only to end the capture; the message itself is not checked here.
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(up_arrow_column(last_arrow_offset), 4 + c.second) << c.first;
    }
}

}  // namespace
