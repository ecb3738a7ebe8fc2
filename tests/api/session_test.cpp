// The library's session driven directly: output captured, errors as values
// and exceptions, no exit, and two sessions that do not see each other.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

#include "core/expr.h"
#include "vorelix.h"

namespace {

TEST(Session, OutputOfALineIsReturnedNotPrinted) {
    vx::session s;
    testing::internal::CaptureStdout();
    vx::result r = s.enter("5+3");
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.output, " answer = 8\n");
    EXPECT_EQ(printed, "");
}

TEST(Session, EntriesAreStoredAndListedAsAtThePrompt) {
    vx::session s;
    vx::result r = s.enter("y=x^2+1");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.output, "\n#1: y = (x^2) + 1\n\n");
    EXPECT_EQ(s.space(1), "y = (x^2) + 1");
    EXPECT_EQ(s.current_space(), 1);
    EXPECT_EQ(s.space(2), "");
}

TEST(Session, ACommandPromptReadsTheFollowingLines) {
    vx::session s;
    s.run("y=x^2+1");
    vx::result r = s.enter("calculate\n3");
    EXPECT_TRUE(r.ok);
    // The prompt and the answer are shown as in a log; 3^2+1 = 10.
    EXPECT_NE(r.output.find("Enter x: 3\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("y = 10"), std::string::npos) << r.output;
    // With no line left for the prompt the command fails, the session lives.
    vx::result missing = s.enter("calculate");
    EXPECT_FALSE(missing.ok);
    EXPECT_FALSE(missing.ended);
    EXPECT_EQ(s.enter("2*3").output, " answer = 6\n");
}

TEST(Session, FailuresAreValuesOrExceptionsNeverAnExit) {
    vx::session s;
    vx::result r = s.enter("0^-1");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.output, "Divide by zero error.\nOperation aborted.\n");
    EXPECT_THROW(s.run("0^-1"), vx::error);
    EXPECT_THROW(s.space(0), vx::error);
    EXPECT_THROW(s.space(101), vx::error);
    EXPECT_THROW(s.command("nosuchcommand"), vx::error);
    EXPECT_THROW(s.set_space(1, "x+"), vx::error);
    EXPECT_THROW(s.set_space(1, "x="), vx::error);
    EXPECT_EQ(s.space(1), "");  // a failed store leaves the space as it was
    EXPECT_THROW(vx::session(vx::options{0.0}), vx::error);

    vx::result q = s.enter("quit");
    EXPECT_TRUE(q.ended);
    EXPECT_EQ(q.exit_status, 0);
    EXPECT_TRUE(s.ended());
    vx::result after = s.enter("1+1");
    EXPECT_TRUE(after.ended);
    EXPECT_EQ(after.output, "");
}

TEST(Session, SetSpaceAndCommand) {
    vx::session s;
    s.set_space(3, "a = b + c");
    EXPECT_EQ(s.space(3), "a = b + c");
    EXPECT_EQ(s.current_space(), 3);
    s.set_space(1, "x^2");
    EXPECT_EQ(s.space(1), "x^2");
    vx::result r = s.command("derivative", "x");
    EXPECT_TRUE(r.ok) << r.output;
    EXPECT_EQ(s.space(s.current_space()), "2*x");
}

TEST(Session, ALineTooLongIsRefused) {
    vx::session s(vx::options{0.01});  // 75 tokens: a line of 1200 characters
    vx::result r = s.enter(std::string(5000, 'x'));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.output.rfind("Line too long:", 0), 0u) << r.output;
    EXPECT_EQ(s.enter("1+1").output, " answer = 2\n");
}

// Two sessions entering lines in turn on different equations: each sees only
// its own spaces, names, options and current space.
TEST(Session, TwoSessionsSideBySideDoNotInterfere) {
    vx::session a, b;
    a.run("w = x^2 - 4");
    b.run("y = t^3");
    b.run("z = 7");
    a.run("set case_sensitive");
    EXPECT_EQ(a.space(1), "w = (x^2) - 4");
    EXPECT_EQ(b.space(1), "y = t^3");
    EXPECT_EQ(a.space(2), "");
    EXPECT_EQ(b.space(2), "z = 7");
    EXPECT_EQ(a.current_space(), 1);
    EXPECT_EQ(b.current_space(), 2);

    a.run("#1");
    b.run("#1");
    vx::result da = a.enter("derivative x");
    vx::result db = b.enter("derivative t");
    EXPECT_TRUE(da.ok) << da.output;
    EXPECT_TRUE(db.ok) << db.output;
    EXPECT_NE(da.output.find("2*x"), std::string::npos) << da.output;
    EXPECT_NE(db.output.find("3*(t^2)"), std::string::npos) << db.output;
    EXPECT_EQ(a.space(1), "w = (x^2) - 4");
    EXPECT_EQ(b.space(1), "y = t^3");

    // The option set in a holds in a only: X and x are one variable in b.
    b.run("#5: X + x");
    EXPECT_EQ(b.space(5), "x + x");
    a.run("#5: X + x");
    EXPECT_EQ(a.space(5), "X + x");

    // A third session begins fresh whatever the others did.
    vx::session c;
    EXPECT_EQ(c.space(1), "");
    EXPECT_EQ(c.enter("#1").ok, false);
}

// The lines of one text run in turn; a failing one does not stop the rest.
TEST(Session, EveryLineOfATextRuns) {
    vx::session s;
    vx::result r = s.enter("1+1\n0^-1\n2+2\n");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.output, " answer = 2\nDivide by zero error.\nOperation aborted.\n answer = 4\n");
}

// A call leaves the process-wide variables as the program had them: the
// session's state goes back into the session.
TEST(Session, ACallGivesTheVariablesBack) {
    const int tokens = n_tokens, current = cur_equation, spaces = n_equations;
    token *const work = tlhs;
    {
        vx::session s(vx::options{0.5});
        s.run("y = x + 1");
        s.run("#7: z = 2");
        EXPECT_EQ(n_tokens, tokens);
        EXPECT_EQ(cur_equation, current);
        EXPECT_EQ(n_equations, spaces);
        EXPECT_EQ(tlhs, work);
        EXPECT_EQ(s.current_space(), 7);
    }
    EXPECT_EQ(n_equations, spaces);
}

// "read" enters a file's lines before the rest of the text; a file that
// reads itself stops at the limit of files read at once.
TEST(Session, ReadEntersAFileNext) {
    char name[] = "/tmp/vx-api-read-XXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    {
        std::ofstream f(name);
        f << "a = b + 1\n2*5";  // the last line without its line end
    }
    vx::session s;
    vx::result r = s.enter(std::string("read ") + name + "\n3+4");
    EXPECT_TRUE(r.ok) << r.output;
    EXPECT_EQ(r.output, "\n#1: a = b + 1\n\n answer = 10\n answer = 7\n");

    vx::result missing = s.enter("read /nonexistent/vx-file");
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.output, "Cannot read \"/nonexistent/vx-file\": No such file or directory.\n");
    EXPECT_EQ(s.enter("read /tmp").output, "Cannot read \"/tmp\": Is a directory.\n");

    {
        std::ofstream f(name);
        f << "read " << name << "\n";
    }
    vx::result loop = s.enter(std::string("read ") + name);
    EXPECT_FALSE(loop.ok);
    EXPECT_EQ(loop.output, "Too many files being read at once (at most 32).\n");
    unlink(name);
}

// A session ending does not end or disturb another one.
TEST(Session, QuitEndsOnlyItsOwnSession) {
    vx::session a, b;
    a.run("y = 2*x");
    b.run("y = 3*x");
    EXPECT_TRUE(b.enter("quit").ended);
    EXPECT_FALSE(a.ended());
    EXPECT_EQ(a.space(1), "y = 2*x");
    EXPECT_EQ(a.enter("#1").output, "\n#1: y = 2*x\n\n");
}

}  // namespace
