// The message sink: with a sink installed, the messages and the trace of the
// engine reach it whole and in order, and nothing of them reaches the
// streams.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/expr.h"
#include "core/flag_guard.h"
#include "core/list.h"
#include "core/message.h"
#include "engine/simplify/constant.h"
#include "token_notation.h"

namespace {

std::vector<std::pair<FILE *, std::string>> received;

void capture(FILE *stream, const char *text, size_t len) {
    received.emplace_back(stream, std::string(text, len));
}

class MessageSink : public ::testing::Test {
protected:
    void SetUp() override {
        for (int k = 0; k < 26; k++) {
            char name[2] = {(char)('a' + k), 0};
            var_names[k] = strdup(name);
        }
        received.clear();
        install_message_sink(capture);
    }
    void TearDown() override { install_message_sink(nullptr); }
};

TEST_F(MessageSink, EngineMessageGoesToTheSinkNotToStandardOutput) {
    std::vector<token> e = tn::parse("0:1 ^:1 -1:1");  // 0^-1
    int n = (int)e.size();
    e.resize((size_t)n_tokens);
    testing::internal::CaptureStdout();
    int code = -1;
    try {
        combine_constants(e.data(), &n, 1);
    } catch (const abort_error &a) {
        code = a.code;
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(code, ABORT_FPE);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].first, stdout);
    EXPECT_EQ(received[0].second, "Divide by zero error.\n");
}

// Through a sink an expression arrives as plain one-line text, without the
// colour escapes the terminal listing puts between depths.
TEST_F(MessageSink, ExpressionArrivesAsPlainText) {
    const flag_guard<int> colour(color_flag, 1);
    std::vector<token> e = tn::parse("a:1 *:1 b:2 +:2 c:2");  // a*(b + c)
    testing::internal::CaptureStdout();
    msg_list("[");
    msg_expr(e.data(), (int)e.size());
    msg_list("]%d\n", 7);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0].second + received[1].second + received[2].second, "[a*(b + c)]7\n");
    for (const auto &r : received) EXPECT_EQ(r.first, gfp);
}

// The trace of the passes reaches the sink too, whole and in order.
TEST_F(MessageSink, TraceGoesToTheSink) {
    std::vector<token> l = tn::parse("x:1 ^:1 2:1"), r = tn::parse("a:1 -:1 1:1");
    testing::internal::CaptureStdout();
    {
        const flag_guard<int> trace(debug_level, 2);
        list_debug(2, l.data(), (int)l.size(), r.data(), (int)r.size());
        list_debug(3, l.data(), (int)l.size(), nullptr, 0);  // above the level in force: nothing
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    std::string all;
    for (const auto &m : received) all += m.second;
    EXPECT_EQ(all, "debug 2: x^2 = a - 1\n");
}

// With no sink the text is written to the stream itself.
TEST_F(MessageSink, WithoutASinkTheStreamGetsTheText) {
    install_message_sink(nullptr);
    testing::internal::CaptureStdout();
    msg_text("x = %g\n", 2.5);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "x = 2.5\n");
    EXPECT_TRUE(received.empty());
}

}  // namespace
