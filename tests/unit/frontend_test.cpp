// The prompt loop's handling of aborts and the command-word matching.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "commands/commands.h"
#include "core/expr.h"
#include "core/flag_guard.h"
#include "frontend/frontend.h"
#include "fresh_session.h"

namespace {

// Work areas fixed at the default size (as -m 1 gives): the aborts here are
// those of a full work area.
struct Work : ::testing::Test {
    fresh_session fixed{1.0};
    void SetUp() override { ASSERT_TRUE(fixed.ready()); }
};

// An abort in the middle of a command must not leak the command's working
// modes into the next one.
TEST_F(Work, AbortResetsPerCommandFlags) {
    domain_check = high_prec = symb_flag = sign_flag = in_calc_cmd = 1;
    partial_flag = 0;
    std::string line = "a";
    while ((int)line.size() < n_tokens + 10) line += "+a";  // outgrows the work area
    testing::internal::CaptureStdout();
    EXPECT_EQ(run_line(line.data()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Expression too big!\nOperation aborted.\n");
    EXPECT_EQ(partial_flag, 1);
    EXPECT_EQ(domain_check + high_prec + symb_flag + sign_flag + in_calc_cmd, 0);
}

TEST(AbortMessages, ByCode) {
    const struct {
        int code;
        const char *text;
    } cases[] = {
        {ABORT_FPE, "Operation aborted.\n"},
        {ABORT_REPORTED, ""},
        {ABORT_INTERNAL, "Operation abruptly aborted.\n"},
        {ABORT_TOO_BIG, "Expression too big!\nOperation aborted.\n"},
        {99, "Operation aborted.\n"},
    };
    for (const auto &c : cases) {
        testing::internal::CaptureStdout();
        report_abort(c.code);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.text) << "code " << c.code;
    }
}

// Names of 3 letters or fewer match only whole; longer ones from 4 letters on.
TEST(FindCommand, Abbreviations) {
    const struct {
        const char *word;
        const char *command;  // null: not a command
    } cases[] = {
        {"simp", "simplify"}, {"simplify", "simplify"}, {"SIMPLIFY", "simplify"},
        {"sim", nullptr},     {"simplifyx", nullptr},   {"sum", "sum"},
        {"summ", nullptr},    {"su", nullptr},          {"set", "set"},
        {"deri", "derivative"}, {"clea", "clear"},      {"calc", "calculate"},
        {"x", nullptr},       {"e", nullptr},           {"list", "list"},
        {"flis", "flist"},    {"taylo", "taylor"},      {"tall", "tally"},
    };
    for (const auto &c : cases) {
        int i = find_command(c.word, (int)strlen(c.word));
        if (c.command == nullptr) {
            EXPECT_EQ(i, -1) << c.word;
        } else {
            ASSERT_GE(i, 0) << c.word;
            EXPECT_STREQ(command_table[i].name, c.command) << c.word;
        }
    }
}

// In HTML mode lines are read plainly.  Typed at a terminal while the page
// goes to a file, each line must be echoed into the page, which would
// otherwise hold none of them.  (With the page on the terminal too the
// terminal's own echo suffices: see the pseudo-terminal tests.)
TEST(Getstring, HtmlModeFromATerminalIntoAFileEchoesTheLine) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) GTEST_SKIP() << "no pty";
    ASSERT_EQ(write(master, "x+1\n", 4), 4);
    // freopen, not dup2: other tests leave typed lines in the buffer of stdin.
    if (!freopen(ptsname(master), "r", stdin)) GTEST_SKIP() << "no pty";
    const flag_guard<int> html(html_flag, 1);
    snprintf(prompt_str, sizeof prompt_str, "1-&gt; ");
    char buf[100];
    testing::internal::CaptureStdout();
    getstring(buf, sizeof buf);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(freopen("/dev/null", "r", stdin), nullptr);
    close(master);
    EXPECT_EQ(out, "1-&gt; x+1\n");
    EXPECT_STREQ(buf, "x+1");
}

}  // namespace
