// A line longer than the buffer it is read into is refused whole, never cut:
// the reader consumes and shows the whole line, prints the limit and ends the
// command; the next line is read as usual.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/expr.h"
#include "frontend/frontend.h"

namespace {

struct outcome {
    std::string line;  // what getstring returned, or "<refused>"
    std::string out;   // prompt, echo and messages
};

// Reads one line of text with getstring into a buffer of size bytes.
outcome read_one(const std::string &text, int size) {
    outcome r;
    std::vector<char> buf((size_t)size);
    set_line_source(text.data(), text.size());
    snprintf(prompt_str, sizeof prompt_str, "P> ");
    testing::internal::CaptureStdout();
    try {
        r.line = getstring(buf.data(), size);
    } catch (const abort_error &e) {
        r.line = e.code == ABORT_REPORTED ? "<refused>" : "<other abort>";
    }
    r.out = testing::internal::GetCapturedStdout();
    set_line_source(nullptr, 0);
    return r;
}

TEST(LineLength, RefusedWholeNeverCut) {
    const char *const refused = "Line too long: at most 7 characters fit.\n";
    const struct {
        std::string text, line, out;
    } rows[] = {
        {"1234567\n", "1234567", "P> 1234567\n"},
        {"1234567\r\n", "1234567", "P> 1234567\n"},  // only the CR of CR LF is past the end
        {"1234567\r", "1234567", "P> 1234567\n"},
        {"12345678\n", "<refused>", std::string("P> 12345678\n") + refused},
        {"1234567\rx\n", "<refused>", std::string("P> 1234567\rx\n") + refused},
        {"123456789abc\r\n", "<refused>", std::string("P> 123456789abc\n") + refused},
    };
    for (const auto &r : rows) {
        outcome o = read_one(r.text, 8);
        EXPECT_EQ(r.line, o.line) << r.text;
        EXPECT_EQ(r.out, o.out) << r.text;
    }
}

// After a refused line the reader stands at the next line, not in the rest of
// the long one.
TEST(LineLength, NextLineAfterARefusal) {
    std::string text = std::string(100, 'x') + "\nab\n";
    std::vector<char> buf(16);
    set_line_source(text.data(), text.size());
    testing::internal::CaptureStdout();
    int refusals = 0;
    try {
        getstring(buf.data(), (int)buf.size());
    } catch (const abort_error &) {
        refusals++;
    }
    std::string second = getstring(buf.data(), (int)buf.size());
    testing::internal::GetCapturedStdout();
    set_line_source(nullptr, 0);
    EXPECT_EQ(1, refusals);
    EXPECT_EQ("ab", second);
}

}  // namespace
