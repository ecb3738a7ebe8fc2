// Small commands whose effects a session transcript cannot see: the text push
// puts into the line editor's history, the pause answer, and the paging of
// "help all" (test mode has no screen height, so it never pages there).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include <readline/history.h>

#include "commands/commands.h"
#include "core/flag_guard.h"
#include "core/list.h"
#include "frontend/frontend.h"

namespace {

// Feeds the given text to the prompts of the commands under test, from
// memory (so that no answer is left over for a later test).  HTML mode makes
// the line reader echo the answers, as when it reads standard input plainly.
class TypedInput : public testing::Test {
protected:
    std::string typed_;

    void SetUp() override {
        html_flag = 1;
    }
    void TearDown() override { set_line_source(nullptr, 0); }
    void type(const std::string &text) {
        typed_ = text;
        set_line_source(typed_.data(), typed_.size());
    }
};

TEST_F(TypedInput, PauseStopsOnQuitOrAbort) {
    struct {
        const char *answer;
        int result;
    } cases[] = {
        {"\n", 1}, {"go on\n", 1}, {"quit\n", 0}, {"QUITTING\n", 0},
        {"Abort now\n", 0}, {" quit\n", 1}, {"abor\n", 1},
    };
    for (const auto &c : cases) {
        type(c.answer);
        char text[] = "Hello";
        testing::internal::CaptureStdout();
        EXPECT_EQ(pause_cmd(text), c.result) << c.answer;
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_STREQ(prompt_str, " ==== Hello ==== ");
        EXPECT_NE(out.find(" ==== Hello ==== "), std::string::npos) << out;
    }
    type("\n");
    char empty[] = "";
    testing::internal::CaptureStdout();
    pause_cmd(empty);
    testing::internal::GetCapturedStdout();
    EXPECT_STREQ(prompt_str, " ==== Please Press Enter ==== ");
}

// With 10 rows the counter (1, then 3 per command) reaches 7 after two
// commands: the listing pauses before commands 3, 5, 7, ... and once after
// the last.  Answering "quit" at the second pause ends it after 4 commands.
TEST_F(TypedInput, HelpAllPagesAndStopsOnQuit) {
    const flag_guard<int> rows(screen_rows, 10);
    type("\nquit\n");
    char all[] = "all";
    testing::internal::CaptureStdout();
    EXPECT_EQ(help_cmd(all), 0);
    std::string out = testing::internal::GetCapturedStdout();
    for (int k = 0; k < 4; k++)
        EXPECT_NE(out.find(std::string(command_table[k].name) + " - "), std::string::npos) << k;
    EXPECT_EQ(out.find(std::string(command_table[4].name) + " - "), std::string::npos);
    EXPECT_EQ(out.find("End of command list."), std::string::npos);
}

// Pauses before commands 3, 5, ..., 33 and once after the 34th: 17.
TEST_F(TypedInput, HelpAllPausesSeventeenTimesOnATenRowScreen) {
    ASSERT_EQ(N_COMMANDS, 34);
    const flag_guard<int> rows(screen_rows, 10);
    std::string answers;
    for (int k = 0; k < 17; k++) answers += "\n";
    answers += "quit\n";  // an 18th pause would stop the listing
    type(answers);
    char all[] = "all";
    testing::internal::CaptureStdout();
    EXPECT_EQ(help_cmd(all), 1);
    std::string out = testing::internal::GetCapturedStdout();
    int pauses = 0;
    for (size_t at = out.find(" ==== Please Press Enter ==== "); at != std::string::npos;
         at = out.find(" ==== Please Press Enter ==== ", at + 1))
        pauses++;
    EXPECT_EQ(pauses, 17);
    EXPECT_NE(out.find("unfactor - Expand equations.\nUsage: unfactor"), std::string::npos);
    EXPECT_NE(out.find("End of command list.\n"), std::string::npos);
}

// push puts the equation into the history with 20-digit numbers and leaves
// the high-precision flag clear again.
TEST(Push, AddsTheTwentyDigitFormToTheHistory) {
    ASSERT_EQ(next_espace(), 0);
    lhs[0][0] = make_variable(VC_TEMP, 1);
    n_lhs[0] = 1;
    rhs[0][0] = make_constant(1.0 / 3.0, 1);
    n_rhs[0] = 1;
    cur_equation = 0;

    using_history();
    char none[] = "";
    testing::internal::CaptureStdout();
    EXPECT_EQ(push_cmd(none), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Equation pushed.  Hit the UP key to access.\n");
    HIST_ENTRY *h = history_get(history_base + history_length - 1);
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(h->line, "temp = 0.33333333333333331483");
    EXPECT_EQ(high_prec, 0);
}

}  // namespace
