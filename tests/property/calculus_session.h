// A fixture for property checks that drive the calculus commands as a user
// would: lines go through run_line, answers to prompts are typed from a
// temporary file put in place of standard input, and what the commands print
// is captured and dropped.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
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
        char name[] = "/tmp/vx-calculus-XXXXXX";
        int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        close(fd);
        path_ = name;
    }
    void TearDown() override {
        session_.reset();
        unlink(path_.c_str());
        if (!freopen("/dev/null", "r", stdin)) ADD_FAILURE() << "stdin";
    }

    // Answers for the next prompts, one per line.
    void type(const std::string &answers) {
        FILE *f = fopen(path_.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs(answers.c_str(), f);
        fclose(f);
        ASSERT_NE(freopen(path_.c_str(), "r", stdin), nullptr);
    }

    // One input line as typed at the prompt; its result (0 also after an abort).
    int line(const std::string &text, const std::string &answers = "") {
        type(answers);
        std::vector<char> buf(text.begin(), text.end());
        buf.push_back('\0');
        testing::internal::CaptureStdout();
        int r = run_line(buf.data());
        last_output = testing::internal::GetCapturedStdout();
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
    std::string path_;
};

// A number as the parser reads it back exactly (17 significant digits), in
// parentheses so that a negative one can follow an operator.
inline std::string num_text(double d) {
    char buf[64];
    snprintf(buf, sizeof buf, "(%.17g)", d);
    return buf;
}
