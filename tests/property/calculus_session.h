// A fixture for property checks that drive the calculus commands as a user
// would: lines go through run_line in a fresh session, answers to prompts
// are read from memory (a command that asks for more answers than were
// given ends the session, which fails the line instead of ending the test
// program), and what the commands print is captured.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "core/parse.h"
#include "frontend/frontend.h"
#include "../unit/fresh_session.h"
#include "prop_common.h"

class CalculusSession : public ::testing::Test {
protected:
    void SetUp() override {
        // Work areas fixed at the default size: a random line that outgrows
        // them is refused at once, not run again in larger ones.
        session_ = std::make_unique<fresh_session>(1.0);
        ASSERT_TRUE(session_->ready());
        debug_level = -1;
        color_flag = 0;
    }
    void TearDown() override {
        set_line_source(nullptr, 0);
        session_.reset();
    }

    // One input line as typed at the prompt, with the answers to its
    // prompts one per line; its result (0 also after an abort, and when
    // the command asked for more answers than were given).
    int line(const std::string &text, const std::string &answers = "") {
        answers_ = answers;
        set_line_source(answers_.data(), answers_.size());
        std::vector<char> buf(text.begin(), text.end());
        buf.push_back('\0');
        testing::internal::CaptureStdout();
        int r = 0;
        try {
            r = run_line(buf.data());
        } catch (const session_end &) {
            ADD_FAILURE() << text << " asked for more answers than " << answers;
        }
        last_output = testing::internal::GetCapturedStdout();
        set_line_source(nullptr, 0);
        return r;
    }

    // Right side of the current equation (the left side of an expression).
    std::vector<token> current() const {
        int i = cur_equation;
        if (n_rhs[i] > 0) return std::vector<token>(rhs[i], rhs[i] + n_rhs[i]);
        return std::vector<token>(lhs[i], lhs[i] + n_lhs[i]);
    }

    std::string last_output;

private:
    std::unique_ptr<fresh_session> session_;
    std::string answers_;
};

// A number as the parser reads it back exactly (17 significant digits), in
// parentheses so that a negative one can follow an operator.
inline std::string num_text(double d) {
    char buf[64];
    snprintf(buf, sizeof buf, "(%.17g)", d);
    return buf;
}
