// The polynomial GCD's report of a failed division by the GCD found is a
// trace of an attempt the caller recovers from: it shows at debug level 1
// and above, never in normal output.  The Taylor series of 1/(1-x-x^2) by
// derivatives meets it at every order.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "calculus/calculus.h"
#include "core/expr.h"
#include "frontend/frontend.h"

namespace {

std::string taylor_output(int level) {
    n_tokens = DEFAULT_N_TOKENS;
    if (!scratch) init_mem();
    clear_all();
    int saved_debug = debug_level, saved_flag = rational_taylor_flag, saved_color = color_flag;
    debug_level = level;
    color_flag = 0;
    rational_taylor_flag = 0;  // by derivatives, order by order
    const char answers[] = "0\n8\n";
    char entry[] = "y=1/(1-x-x^2)", command[] = "taylor x";
    testing::internal::CaptureStdout();
    run_line(entry);
    set_line_source(answers, strlen(answers));
    run_line(command);
    set_line_source(nullptr, 0);
    std::string out = testing::internal::GetCapturedStdout();
    debug_level = saved_debug;
    rational_taylor_flag = saved_flag;
    color_flag = saved_color;
    clear_all();
    return out;
}

TEST(GcdTrace, FailedSmallerDivideShowsOnlyWhenDebugging) {
    const char trace[] = "Polynomial GCD found, but smaller divide failed.";
    std::string quiet = taylor_output(0), traced = taylor_output(1);
    EXPECT_EQ(quiet.find(trace), std::string::npos) << quiet;
    EXPECT_NE(traced.find(trace), std::string::npos) << "the fixture no longer meets the failed divide:\n"
                                                      << traced;
    // The series itself is the same: 1 + x + 2x^2 + 3x^3 + 5x^4 + ... (Fibonacci).
    EXPECT_NE(quiet.find("(13*(x^6))"), std::string::npos) << quiet;
    EXPECT_NE(quiet.find("(34*(x^8))"), std::string::npos) << quiet;
}

}  // namespace
