// Work that cannot be cut into steps by its caller is bounded by a budget of
// processor time: a full simplification, a calculate step, a polynomial
// division and a whole line.  A spent budget ends the line with a message
// naming the command and the unit of work, and every space is as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "core/budget.h"
#include "core/expr.h"
#include "core/flag_guard.h"
#include "core/parse.h"
#include "engine/simplify/power_merge.h"
#include "frontend/frontend.h"

namespace {

struct WorkBudget : ::testing::Test {
    void TearDown() override { set_line_source(nullptr, 0); }
};

// The bytes of one side, for comparing a space before and after.
std::string side(const token *p, int n) {
    return n > 0 ? std::string((const char *)p, sizeof(token) * (size_t)n) : std::string();
}

struct budget_case {
    double *seconds;
    const char *entry;    // stored first, with the full budget
    const char *command;  // run with the budget spent at once
    const char *answers;  // lines for the command's prompts
    const char *message;
};

TEST_F(WorkBudget, SpentBudgetEndsTheLineAndGivesTheSpacesBack) {
    const budget_case cases[] = {
        {&simplify_budget_seconds, "y=(x+1)^3+(x-1)^2", "simplify", "",
         "The simplify command stopped: one simplification took more than"},
        {&simplify_budget_seconds, "y=(x+1)^3+(x-1)^2", "simplify quick", "",
         "The simplify command stopped: one simplification took more than"},
        {&calc_step_seconds, "y=a-x^6", "calculate x 5", "z\n0.1\n",
         "The calculate command stopped: one calculate step took more than"},
        {&calc_step_seconds, "y=(a+1)^2", "calculate", "3\n",
         "The calculate command stopped: one calculate step took more than"},
        {&kernel_budget_seconds, "y=x^4-1", "divide", "x^4-1\nx^2+1\n",
         "The divide command stopped: one polynomial division took more than"},
        {&line_budget_seconds, "y=(x+1)^4-(x-1)^4", "factor", "",
         "The factor command stopped: the whole line took more than"},
        {&line_budget_seconds, "y=x", "y=(x+1)^5-(x+2)^4", "", "The entry stopped: the whole line took more than"},
        {&simplify_budget_seconds, "y=x^2+3*x", "x", "", "The solve stopped: one simplification took more than"},
    };
    for (const budget_case &c : cases) {
        clear_all();
        std::string entry = c.entry, command = c.command;
        ASSERT_EQ(run_line(entry.data()), 1) << c.entry;
        std::string left = side(lhs[0], n_lhs[0]), right = side(rhs[0], n_rhs[0]);
        int spaces_used = n_equations;
        double saved = *c.seconds;
        *c.seconds = -1;  // spent before the command starts
        set_line_source(c.answers, strlen(c.answers));
        testing::internal::CaptureStdout();
        int result = run_line(command.data());
        std::string out = testing::internal::GetCapturedStdout();
        set_line_source(nullptr, 0);
        *c.seconds = saved;
        EXPECT_EQ(result, 0) << c.command;
        EXPECT_NE(out.find(c.message), std::string::npos) << c.command << "\n" << out;
        EXPECT_NE(out.find("No equation space is changed."), std::string::npos) << out;
        EXPECT_EQ(cur_equation, 0) << c.command;
        EXPECT_TRUE(side(lhs[0], n_lhs[0]) == left && side(rhs[0], n_rhs[0]) == right) << c.command;
        for (int i = 1; i < n_equations && i < spaces_used + 2; i++)
            EXPECT_EQ(n_lhs[i], 0) << c.command << ": space " << i + 1 << " was filled";
    }
}

// A budget inside another cannot outlast it, and the enclosing one is in
// force again afterwards; once spent, every check of the line throws.
TEST_F(WorkBudget, InnerBudgetsOnlyShorten) {
    double saved = budget_scale;
    budget_scale = 1.0;
    int caught = 0;
    {
        line_budget line;
        try {
            work_budget outer(-1, "outer");
            {
                work_budget inner(1000.0, "inner");
                for (int k = 0; k < 1 << 20; k++) budget_check();
            }
        } catch (const abort_error &e) {
            EXPECT_EQ(e.code, ABORT_BUDGET);
            caught++;
        }
        EXPECT_TRUE(budget_spent());
        try {
            budget_check();
        } catch (const abort_error &e) {
            caught++;
        }
    }
    EXPECT_EQ(caught, 2);
    EXPECT_FALSE(budget_spent()) << "a new line starts with its budget unspent";
    {
        line_budget line;
        work_budget roomy(1000.0, "roomy");
        EXPECT_NO_THROW(for (int k = 0; k < 1 << 16; k++) budget_check());
    }
    budget_scale = saved;
}

// The clock is read less often than the checks come, but a loop whose every
// step takes milliseconds still stops close to its deadline: found by
// fuzzing, where pairs of long terms took 5 ms each under the sanitizers
// and a simplification ran 5 s past its 2 s budget between two readings.
TEST_F(WorkBudget, SlowStepsStopNearTheDeadline) {
    const double saved = budget_scale;
    budget_scale = 1.0;
    // A run of quick checks first, as a walk over short terms makes them.
    {
        line_budget line;
        work_budget roomy(1000.0, "roomy");
        for (int k = 0; k < 1 << 16; k++) budget_check();
    }
    double overshoot = -1;
    int steps = 0;
    {
        line_budget line;
        try {
            work_budget short_one(0.05, "short");
            const clock_t start = clock();
            for (;; steps++) {
                const clock_t step = clock();
                while (clock() - step < CLOCKS_PER_SEC / 500) {
                }  // 2 ms of work
                budget_check();
                if (clock() - start > 20 * CLOCKS_PER_SEC) break;  // never stopped
            }
        } catch (const abort_error &e) {
            EXPECT_EQ(e.code, ABORT_BUDGET);
        }
        overshoot = steps * 0.002 - 0.05;
    }
    budget_scale = saved;
    EXPECT_LT(overshoot, 0.1) << steps << " steps of 2 ms for a budget of 50 ms";
}

// The value of a constant exponent is read once for every pair of factors
// of a product, and a deeply nested one costs its length at every depth:
// found by fuzzing, where one such reading under the sanitizers took
// seconds and simplify quick ran 6 s past its 2 s budget.  The reading
// checks the budget as it goes.
TEST_F(WorkBudget, DeepExponentReadingChecksTheBudget) {
    std::string text = "x^(";
    const int depth = 3000;
    for (int k = 0; k < depth; k++) text += "1+1*(";
    text += "1";
    for (int k = 0; k < depth; k++) text += ")";
    text += ")";
    std::vector<token> p((size_t)n_tokens + 16);
    int n = 0;
    ASSERT_NE(parse_section(p.data(), &n, text.c_str()), nullptr);
    ASSERT_GT(n, 2 * depth);
    double value = 0;
    {
        // 1 + 1*(1 + 1*(... 1)): the whole reading is depth + 1.
        line_budget line;
        ASSERT_TRUE(constant_exponent_value(p.data(), 2, n, &value));
        EXPECT_EQ(value, depth + 1.0);
    }
    const double saved = budget_scale;
    budget_scale = 1.0;
    bool stopped = false;
    {
        line_budget line;
        work_budget tiny(1e-6, "tiny");
        try {
            constant_exponent_value(p.data(), 2, n, &value);
        } catch (const abort_error &e) {
            stopped = e.code == ABORT_BUDGET;
        }
    }
    budget_scale = saved;
    EXPECT_TRUE(stopped) << "the reading ran past its budget without a check";
}

// The commands that take one step after another (the orders of a series or
// of a derivative, the terms of a sum) measure their seconds in the same
// scale as the work budgets, so a build that scales the budgets down stops
// them as early.  Found by fuzzing: the Taylor series of e#^(x^2), whose
// derivatives simplify slower at every order, ran its fixed five seconds at
// every line whatever the scale.  Each row runs with the scale near zero
// and the work budgets widened to match, so only the step budget is short:
// its first check, after the first step, stops the command.
TEST_F(WorkBudget, StepBudgetsFollowTheScale) {
    struct row {
        const char *entry, *command, *answers, *message;
        int result;
    } rows[] = {
        {"y=e#^(x^2)", "taylor x", "0\n100\n",
         "The series is cut at order 0: its derivatives take too long to simplify.", 1},
        {"y=x^t+1", "derivative x 1000", "", "Differentiation stopped after 1 of 1000 orders: they take too long.",
         0},
        {"-x/10 % -i#", "sum x 1 600", "", "Sum stopped after 1 of 600 terms: they take too long.", 0},
    };
    double *const work[] = {&simplify_budget_seconds, &calc_step_seconds, &kernel_budget_seconds,
                            &line_budget_seconds};
    double saved_work[4];
    for (int k = 0; k < 4; k++) saved_work[k] = *work[k];
    const double saved = budget_scale;
    for (const row &r : rows) {
        clear_all();
        std::string entry = r.entry, command = r.command;
        ASSERT_EQ(run_line(entry.data()), 1) << r.entry;
        budget_scale = 1e-12;
        for (double *w : work) *w = 1e15;
        set_line_source(r.answers, strlen(r.answers));
        testing::internal::CaptureStdout();
        int result = run_line(command.data());
        std::string out = testing::internal::GetCapturedStdout();
        set_line_source(nullptr, 0);
        budget_scale = saved;
        for (int k = 0; k < 4; k++) *work[k] = saved_work[k];
        EXPECT_EQ(result, r.result) << r.command << "\n" << out;
        EXPECT_NE(out.find(r.message), std::string::npos) << r.command << "\n" << out;
        if (result == 1) {
            // The series cut at order 0 is its constant term, e^0 = 1, in a
            // space of its own that became current.
            EXPECT_EQ(cur_equation, 1) << r.command;
            EXPECT_EQ(n_rhs[1], 1) << out;
            EXPECT_TRUE(n_rhs[1] == 1 && rhs[1][0].kind == K_CONSTANT && rhs[1][0].value.constant == 1.0);
        } else {
            EXPECT_EQ(cur_equation, 0) << r.command;
            EXPECT_EQ(n_lhs[1], 0) << r.command << ": a stopped command took a space";
        }
    }
}

}  // namespace

// Found by fuzzing: cancelling the fraction of a closed-form product tried
// the exact GCD of a 60000-term and a 10000-term polynomial, whose failing
// division ran for minutes inside FLINT where no budget is checked.  Such
// operands go to the floating-point routine, and the product comes out.
TEST_F(WorkBudget, LargeExactGcdIsLeftToTheCheckedRoutine) {
    const flag_guard<int> room(n_tokens, DEFAULT_N_TOKENS / 100);  // as at -m 0.01
    std::string lines[] = {"z = 7!", "y=(3+0.5*s+1*s^2)/(1+0.5*s+-2*s^2+3*s^3)^4"};
    for (std::string &l : lines) ASSERT_EQ(run_line(l.data()), 1) << l;
    const char answers[] = "7!\n";
    set_line_source(answers, strlen(answers));
    char product[] = "product z c";
    const clock_t start = clock();
    testing::internal::CaptureStdout();
    int result = run_line(product);
    std::string out = testing::internal::GetCapturedStdout();
    const double seconds = (double)(clock() - start) / CLOCKS_PER_SEC;
    EXPECT_EQ(result, 1) << out;
    EXPECT_EQ(out.find("stopped"), std::string::npos) << out;
    EXPECT_LT(seconds, 5.0 * budget_scale) << out;
}
