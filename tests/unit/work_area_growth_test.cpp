// Lines at the prompt of a session whose work areas grow on demand: what the
// user sees is what a session with areas large enough from the start shows,
// colours included, and a line that fits at no size still ends too big.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/budget.h"
#include "core/expr.h"
#include "core/list.h"
#include "frontend/frontend.h"
#include "fresh_session.h"

namespace {

// What one line prints at the prompt, from the colour state "none".
std::string printed(const std::string &text) {
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back('\0');
    testing::internal::CaptureStdout();
    run_line(buf.data());
    return testing::internal::GetCapturedStdout();
}

// The session of the transcript work_areas_grow in colour: (x+1)^2, then
// (f+1)^2 - f^2 - 2f for f = (1+x+y+z+t)^10, both multiplied out by one
// command, which shows space 1 before space 2 needs the larger areas.
std::vector<std::string> coloured_session() {
    color_flag = 1;
    set_shown_color(-1);
    std::vector<std::string> out;
    for (const char *line : {"set no display2d", "(x+1)^2",
                             "((1+x+y+z+t)^10+1)^2-(1+x+y+z+t)^20-2*(1+x+y+z+t)^10", "unfactor 1-2"})
        out.push_back(printed(line));
    return out;
}

TEST(WorkAreaGrowth, ALineRunAgainShowsWhatLargeAreasShowColoursIncluded) {
    std::vector<std::string> grown, large;
    {
        fresh_session s;
        ASSERT_TRUE(s.ready());
        grown = coloured_session();
        EXPECT_GT(n_tokens, DEFAULT_N_TOKENS) << "the areas did not grow";
    }
    {
        fresh_session s(40.0);
        ASSERT_TRUE(s.ready());
        large = coloured_session();
    }
    EXPECT_EQ(grown, large);
    // Space 1's expansion is shown once, in colour.
    const std::string &last = grown.back();
    EXPECT_EQ(last.find("#1:"), last.rfind("#1:")) << last;
    EXPECT_NE(last.find("\033["), std::string::npos) << last;
}

// (1+x+y+z+t+w)^60 has C(65,5) = 8259888 terms: more than any work area the
// limit allows.  The runs in larger areas stop at their budget, and the line
// ends as its first run did, with the space as it was.
TEST(WorkAreaGrowth, ALineThatFitsAtNoSizeEndsTooBig) {
    fresh_session s;
    ASSERT_TRUE(s.ready());
    growth_budget_seconds = 0.5;
    printed("set no display2d");
    printed("(1+x+y+z+t+w)^60");
    const std::vector<token> before(lhs[0], lhs[0] + n_lhs[0]);
    EXPECT_EQ(printed("unfactor"), "Expression too big!\nOperation aborted.\n");
    EXPECT_GT(n_tokens, DEFAULT_N_TOKENS) << "the areas did not grow";
    ASSERT_EQ(n_lhs[0], (int)before.size());
    for (size_t k = 0; k < before.size(); k++) {
        EXPECT_EQ(lhs[0][k].kind, before[k].kind);
        EXPECT_EQ(lhs[0][k].level, before[k].level);
    }
}

}  // namespace
