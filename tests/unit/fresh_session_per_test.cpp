// Every test of the binary starts in a fresh session and leaves nothing
// behind: the options, flags, spaces and names a test changes are the
// session's, and go with it when the test ends.  A test that ends the
// program part way (a command that reached the end of its input calls
// exit) fails instead of passing unseen.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

#include "fresh_session.h"

namespace {

const ::testing::TestInfo *test_running = nullptr;

void fail_an_exit_within_a_test() {
    if (!test_running) return;
    fprintf(stderr, "%s.%s ended the program before it finished\n", test_running->test_suite_name(),
            test_running->name());
    _exit(1);
}

class fresh_session_per_test : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &test) override {
        test_running = &test;
        session_ = std::make_unique<fresh_session>();
        if (!session_->ready()) ADD_FAILURE() << "no memory for the work areas";
    }
    void OnTestEnd(const ::testing::TestInfo &) override {
        session_.reset();
        test_running = nullptr;
    }

    std::unique_ptr<fresh_session> session_;
};

// Registered before main runs the tests; the listener list owns it.
const bool registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new fresh_session_per_test);
    return atexit(fail_an_exit_within_a_test) == 0;
}();

}  // namespace
