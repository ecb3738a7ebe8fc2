// The iteration of "calculate", sum and product, and the orders of a
// derivative stop by themselves when their steps take too long, so that a
// script does not wait on them for ever.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/test_hooks.h"
#include "commands/calc_common.h"
#include "commands/calculate_cmd.h"
#include "core/expr.h"
#include "core/flag_guard.h"
#include "engine/calculus/calculus.h"
#include "engine/numeric/calculate.h"
#include "frontend/frontend.h"

namespace {

// Each test starts with no equation spaces, in a session of its own.
struct CalculateIterate : ::testing::Test {
    void TearDown() override { set_line_source(nullptr, 0); }
};

TEST_F(CalculateIterate, StopsWhenTheStepsTakeTooLong) {
    const flag_guard<double> spent(calc_iterate_seconds, -1);  // every step is over the budget
    // z is left in place and x starts at 1, so each step nests the formula.
    const char answers[] = "\n1\n";
    set_line_source(answers, strlen(answers));
    char entry[] = "y=(2x % z)+1", command[] = "calculate x 10000";
    testing::internal::CaptureStdout();
    EXPECT_EQ(run_line(entry), 1);
    EXPECT_EQ(run_line(command), 0);
    std::string out = testing::internal::GetCapturedStdout();
    set_line_source(nullptr, 0);
    EXPECT_NE(out.find("Iteration stopped after 1 of 10000 steps: they take too long."),
              std::string::npos)
        << out;
    // The equation is as it was entered.
    EXPECT_EQ(n_equations > 0 ? n_lhs[0] : 0, 1);
}

// A product whose factors do not fold is simplified whole after each term;
// with the budget spent at once it stops after the first term, says so and
// takes no equation space.
TEST_F(CalculateIterate, ProductStopsWhenTheTermsTakeTooLong) {
    const flag_guard<double> spent(sum_seconds, -1);
    char entry[] = "-x/10 % -i#", product[] = "product x 1 600", sum[] = "sum x 1 600";
    testing::internal::CaptureStdout();
    EXPECT_EQ(run_line(entry), 1);
    EXPECT_EQ(run_line(product), 0);
    EXPECT_EQ(run_line(sum), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Product stopped after 1 of 600 terms: they take too long."), std::string::npos)
        << out;
    EXPECT_NE(out.find("Sum stopped after 1 of 600 terms: they take too long."), std::string::npos)
        << out;
    ASSERT_GE(n_equations, 2);
    EXPECT_GT(n_lhs[0], 0);
    EXPECT_EQ(n_lhs[1], 0) << "a stopped product took a space";
}

// The derivatives of x^t gain a factor t-k with every order; with the budget
// spent at once the command stops after the first order, says so, takes no
// space and leaves the current equation current.
TEST_F(CalculateIterate, DerivativeStopsWhenTheOrdersTakeTooLong) {
    const flag_guard<double> spent(derivative_seconds, -1);
    char entry[] = "y=x^t+1", command[] = "derivative x 1000";
    testing::internal::CaptureStdout();
    EXPECT_EQ(run_line(entry), 1);
    EXPECT_EQ(run_line(command), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Differentiation stopped after 1 of 1000 orders: they take too long."),
              std::string::npos)
        << out;
    EXPECT_EQ(cur_equation, 0);
    ASSERT_GE(n_equations, 2);
    EXPECT_EQ(n_lhs[1], 0) << "a stopped derivative took a space";
}

// Iterations whose values grow past a few hundred tokens: stepping with the
// deep parts held back prints what simplifying the whole value at every
// step prints.  Each row: the formula, the answers (values of the other
// variables, then the initial value) and the number of steps.
TEST_F(CalculateIterate, HeldStepsAgreeWithWholeSteps) {
    struct row {
        const char *formula, *answers, *steps;
    } rows[] = {
        {"y=(2x % z)+1", "\n1\n", "calculate x 120"},
        {"y=(3x % z) - 2", "\n2\n", "calculate x 100"},
        {"y=a*x+b", "\n\n1\n", "calculate x 70"},
        {"y=(x+a)/(x+b)", "\n\n1\n", "calculate x 8"},
        {"y=x^2 % z + x", "\n3\n", "calculate x 5"},
        {"y=(x % z)*(x % w)", "\n\n2\n", "calculate x 7"},
    };
    int compared = 0;
    // The comparison is of the results: no step budget (a slow build
    // would stop the whole-value steps early).
    const flag_guard<double> unbounded(calc_iterate_seconds, 1e9);
    for (const row &r : rows) {
        std::string out[2];
        for (int held = 0; held < 2; held++) {
            clear_all();
            calc_held_steps = held == 1;
            set_line_source(r.answers, strlen(r.answers));
            std::string entry = r.formula, command = r.steps;
            testing::internal::CaptureStdout();
            run_line(entry.data());
            testing::internal::GetCapturedStdout();
            testing::internal::CaptureStdout();
            run_line(command.data());
            out[held] = testing::internal::GetCapturedStdout();
            set_line_source(nullptr, 0);
        }
        calc_held_steps = true;
        EXPECT_EQ(out[0], out[1]) << r.formula << ", " << r.steps;
        EXPECT_NE(out[1].find(" y = "), std::string::npos) << r.formula << ": no value\n" << out[1];
        compared++;
    }
    EXPECT_EQ(compared, 6);
}

}  // namespace
