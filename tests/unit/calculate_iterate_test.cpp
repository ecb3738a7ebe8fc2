// The iteration of "calculate" stops by itself when its steps take too long:
// an interrupt would end the whole program and lose every equation space.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/expr.h"
#include "frontend/frontend.h"
#include "numeric/calculate.h"

namespace {

TEST(CalculateIterate, StopsWhenTheStepsTakeTooLong) {
    n_tokens = DEFAULT_N_TOKENS;
    if (!scratch) {
        ASSERT_TRUE(init_mem());
    }
    clear_all();
    double saved = calc_iterate_seconds;
    calc_iterate_seconds = -1;  // every step is over the budget
    // z is left in place and x starts at 1, so each step nests the formula.
    const char answers[] = "\n1\n";
    set_line_source(answers, strlen(answers));
    char entry[] = "y=(2x % z)+1", command[] = "calculate x 10000";
    testing::internal::CaptureStdout();
    EXPECT_EQ(run_line(entry), 1);
    EXPECT_EQ(run_line(command), 0);
    std::string out = testing::internal::GetCapturedStdout();
    set_line_source(nullptr, 0);
    calc_iterate_seconds = saved;
    EXPECT_NE(out.find("Iteration stopped after 1 of 10000 steps: they take too long."),
              std::string::npos)
        << out;
    // The equation is as it was entered.
    EXPECT_EQ(n_equations > 0 ? n_lhs[0] : 0, 1);
    clear_all();
}

}  // namespace
