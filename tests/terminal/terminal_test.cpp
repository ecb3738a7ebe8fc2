// Vorelix at a real (pseudo-)terminal: readline's bracketed paste, tab
// completion and colour, which a pipe cannot show.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// One vorelix process on the slave side of a pseudo-terminal.
class Session {
  public:
    // With out_path the program's standard output goes to that file (its
    // standard input and error stay on the terminal).
    explicit Session(std::vector<std::string> args, const std::string &out_path = "",
                     unsigned short rows = 24) {
        struct winsize ws {};
        ws.ws_row = rows;
        ws.ws_col = 80;
        pid_ = forkpty(&master_, nullptr, nullptr, &ws);
        if (pid_ == 0) {
            setenv("TERM", "xterm", 1);
            setenv("INPUTRC", "/dev/null", 1);  // the user's key bindings play no part
            unsetenv("NO_COLOR");
            if (!out_path.empty()) {
                int fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(126);
                close(fd);
            }
            std::vector<char *> argv;
            static char binary[] = VORELIX_BIN;
            argv.push_back(binary);
            for (auto &a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(binary, argv.data());
            _exit(127);
        }
    }
    ~Session() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
    }
    // Sends sig and returns the exit status, or -1 when the program did not
    // exit by itself within 5 seconds (or was killed by the signal).
    int signal_and_wait(int sig) {
        kill(pid_, sig);
        for (int waited = 0; waited < 5000; waited += 10) {
            drain();
            int status;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                drain();
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            usleep(10000);
        }
        return -1;
    }
    // Everything read from the terminal so far.
    const std::string &output() const { return out_; }
    bool started() const { return pid_ > 0; }

    void type(const std::string &text) {
        ASSERT_EQ(write(master_, text.data(), text.size()), (ssize_t)text.size());
    }

    // Reads until the output holds want after the mark, or 5 seconds pass.
    // Returns the output from the mark to the end of want, or "" on a timeout.
    std::string wait_for(const std::string &want) {
        for (int waited = 0; waited < 5000;) {
            size_t at = out_.find(want, mark_);
            if (at != std::string::npos) {
                std::string seen = out_.substr(mark_, at + want.size() - mark_);
                mark_ = at + want.size();
                return seen;
            }
            struct pollfd p {master_, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) {
                waited += 100;
                continue;
            }
            char buf[4096];
            ssize_t n = read(master_, buf, sizeof buf);
            if (n <= 0) break;
            out_.append(buf, (size_t)n);
        }
        ADD_FAILURE() << "never saw \"" << want << "\" in:\n" << out_.substr(mark_);
        return "";
    }

  private:
    // Reads what the terminal holds now, without waiting.
    void drain() {
        char buf[4096];
        struct pollfd p {master_, POLLIN, 0};
        while (poll(&p, 1, 0) > 0) {
            ssize_t n = read(master_, buf, sizeof buf);
            if (n <= 0) break;
            out_.append(buf, (size_t)n);
        }
    }

    pid_t pid_ = -1;
    int master_ = -1;
    std::string out_;
    size_t mark_ = 0;
};

// A paste of three lines arrives from readline as one line holding line
// ends; each must be stored as if typed one after another, with its prompt.
TEST(Terminal, BracketedPasteOfThreeLinesStoresThree) {
    Session s({"-t"});
    ASSERT_TRUE(s.started());
    s.wait_for("1-> ");
    s.type("\033[200~y=2x\nz=3\nw=4\033[201~\r");
    s.wait_for("#1: y = 2*x");
    s.wait_for("1-> z=3");  // the prompt names the current space
    s.wait_for("#2: z = 3");
    s.wait_for("2-> w=4");
    s.wait_for("#3: w = 4");
    s.type("list 1-3\r");
    std::string listing = s.wait_for("w = 4");
    EXPECT_NE(listing.find("y = 2*x"), std::string::npos);
    EXPECT_NE(listing.find("z = 3"), std::string::npos);
}

// A pasted command followed by an entry runs both.
TEST(Terminal, PastedCommandThenEntryRunsBoth) {
    Session s({"-t"});
    ASSERT_TRUE(s.started());
    s.wait_for("1-> ");
    s.type("\033[200~help geometry\nq=7\033[201~\r");
    s.wait_for("Commonly Used Geometric Formulas");
    s.wait_for("#1: q = 7");
}

// Tab completes command names, the words a command takes and variable names.
TEST(Terminal, TabCompletes) {
    Session s({"-t"});
    ASSERT_TRUE(s.started());
    s.wait_for("1-> ");
    s.type("alpha_beta=a+1\r");
    s.wait_for("#1: alpha_beta = a + 1");
    s.type("unfa\t\r");
    s.wait_for("unfactor");
    s.type("help eq\t\r");
    s.wait_for("equations");
    s.wait_for("To enter an equation, simply type it in at the prompt.");
    s.type("simplify sym\t");
    s.wait_for("bolic");
    s.type("\025alph\t\r");  // ^U clears the line first
    s.wait_for("alpha_beta");
    // After read and save the word is a file name.
    s.type("read /usr/include/readline/readl\t");
    s.wait_for("readline.h");
}

// At a terminal colour is on by default; "set no color" resets the
// attributes at once, so the terminal is not left in the last colour.
TEST(Terminal, SetNoColorResetsAtOnce) {
    Session s({});
    ASSERT_TRUE(s.started());
    std::string start = s.wait_for("1-> ");
    EXPECT_NE(start.find("\033[32m"), std::string::npos) << start;
    s.type("set no color\r");
    std::string after = s.wait_for("1-> ");
    EXPECT_NE(after.find("\033[0m"), std::string::npos) << after;
}

// The column of the caret printed before message on its line of out, not
// counting carriage returns and the terminal's escape sequences (readline's
// bracketed-paste mode);
// -1 when no blanks and caret come before it.
int caret_column(const std::string &out, const std::string &message) {
    size_t at = out.rfind(message);
    if (at == std::string::npos) return -1;
    size_t start = out.rfind('\n', at);
    start = start == std::string::npos ? 0 : start + 1;
    std::string line;
    for (size_t i = start; i < at; i++) {
        if (out[i] == '\033') {  // ESC [ parameters final-letter
            while (i < at && !isalpha((unsigned char)out[i + 1])) i++;
            i++;
            continue;
        }
        if (out[i] == '\r') continue;
        line += out[i];
    }
    if (line.size() < 2 || line.compare(line.size() - 2, 2, "^ ") != 0) return -1;
    line.resize(line.size() - 2);
    if (line.find_first_not_of(' ') != std::string::npos) return -1;
    return (int)line.size();
}

// At a terminal a refused line gets a caret under the column at fault, after
// the 4 columns of the prompt "1-> ".
TEST(Terminal, CaretsUnderMalformedInput) {
    Session s({"-t"});
    ASSERT_TRUE(s.started());
    s.wait_for("1-> ");
    const struct {
        const char *typed;
        int column;
        const char *message;
    } rows[] = {
        {"x==1", 6, "Only one \"=\" is allowed in an equation."},
        {"x = y + 1 =", 14, "Only one \"=\" is allowed in an equation."},
        {"= 5+y", 4, "The left side of the equation is missing."},
        {"#abc", 5, "\"#\" must be followed at once by an equation number, as in #2."},
        {"set columns 10x", 16, "The number of columns must be a whole number, 0 or more."},
        {"y=2*sin(x)", 8, "sin(x) is not available;"},
    };
    for (const auto &r : rows) {
        s.type(std::string(r.typed) + "\r");
        std::string seen = s.wait_for(r.message);
        EXPECT_EQ(caret_column(seen, r.message), r.column) << r.typed << ":\n" << seen;
        s.wait_for("1-> ");
    }
}

// Ctrl-C at the prompt throws away the line being edited: the next line
// typed is read alone, and nothing was stored.
TEST(Terminal, CtrlCAtThePromptClearsTheLine) {
    Session s({"-t"});
    ASSERT_TRUE(s.started());
    s.wait_for("1-> ");
    s.type("y=x+1\r");
    s.wait_for("#1: y = x + 1");
    s.wait_for("1-> ");
    s.type("z=99");
    s.wait_for("z=99");
    s.type("\003");
    s.wait_for("^C");
    s.wait_for("1-> ");
    s.type("list all\r");
    std::string listing = s.wait_for("1-> ");
    EXPECT_NE(listing.find("y = x + 1"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("99"), std::string::npos) << listing;
}

// Ctrl-C in a command that runs for seconds ends that command, not the
// session, and every space is as it was before the line.
TEST(Terminal, CtrlCEndsALongCommandAndKeepsTheSpaces) {
    Session s({"-t"});
    ASSERT_TRUE(s.started());
    s.wait_for("1-> ");
    s.type("w=3\r");
    s.wait_for("#1: w = 3");
    s.type("y=(x+1)^500\r");
    s.wait_for("#2: y = (x + 1)^500");
    s.type("simplify\r");
    s.wait_for("simplify");
    usleep(300000);
    s.type("\003");
    s.wait_for("Interrupted.");
    s.wait_for("2-> ");
    s.type("list all\r");
    std::string listing = s.wait_for("2-> ");
    EXPECT_NE(listing.find("w = 3"), std::string::npos) << listing;
    EXPECT_NE(listing.find("y = (x + 1)^500"), std::string::npos) << listing;
}

// At a command's prompt and in the pager Ctrl-C ends the command; a bad
// answer typed at the terminal is asked for again.
TEST(Terminal, CtrlCAtASubPromptAndInThePager) {
    Session s({"-c"}, "", 10);
    ASSERT_TRUE(s.started());
    s.wait_for("1-> ");
    s.type("roots 2\r");
    s.wait_for("Enter real part: ");
    s.type("abc\r");
    s.wait_for("Invalid number.");
    s.wait_for("Enter real part: ");
    s.type("\003");
    s.wait_for("Interrupted.");
    s.wait_for("1-> ");
    s.type("help all\r");
    s.wait_for("==== Please Press Enter ====");
    s.type("\003");
    s.wait_for("Interrupted.");
    s.wait_for("1-> ");
    s.type("quit\r");
    s.wait_for("Thank you for using Vorelix!");
}

// SIGTERM and SIGHUP end the session with the farewell and status
// 128 + signal; the line editor's terminal modes are given back.
TEST(Terminal, TermAndHupEndWithTheFarewell) {
    for (int sig : {SIGTERM, SIGHUP}) {
        Session s({"-t"});
        ASSERT_TRUE(s.started());
        s.wait_for("1-> ");
        EXPECT_EQ(s.signal_and_wait(sig), 128 + sig) << sig;
        EXPECT_NE(s.output().find("Thank you for using Vorelix!"), std::string::npos)
            << s.output();
    }
}

// With standard output in a file the session is written as plain text: no
// line editor, so no escape codes or carriage returns, and the typed lines
// echoed after their prompts.  In HTML mode the page in the file holds them
// too.
TEST(Terminal, OutputToAFileIsPlainTextWithTheTypedLines) {
    char dir[] = "/tmp/vx-terminal-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    for (const char *mode : {"-t", "-h"}) {
        std::string path = std::string(dir) + "/out";
        {
            Session s({mode}, path);
            ASSERT_TRUE(s.started());
            usleep(200000);
            s.type("y=x+1\r");
            s.type("quit\r");
            EXPECT_EQ(s.signal_and_wait(0), 0);
        }
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        std::string out = text.str();
        EXPECT_EQ(out.find('\033'), std::string::npos) << out;
        EXPECT_EQ(out.find('\r'), std::string::npos) << out;
        const char *typed = mode[1] == 'h' ? "1-&gt; y=x+1\n" : "1-> y=x+1\n";
        EXPECT_NE(out.find(typed), std::string::npos) << out;
        EXPECT_NE(out.find("#1: y = x + 1"), std::string::npos) << out;
        unlink(path.c_str());
    }
    rmdir(dir);
}

// HTML mode with the page on the terminal: the terminal's echo shows each
// typed line once.
TEST(Terminal, HtmlPageOnTheTerminalShowsTypedLinesOnce) {
    Session s({"-t", "-h"});
    ASSERT_TRUE(s.started());
    s.wait_for("1-&gt; ");
    s.type("y=x+1\r");
    std::string seen = s.wait_for("#1: y = x + 1");
    size_t first = seen.find("y=x+1");
    ASSERT_NE(first, std::string::npos) << seen;
    EXPECT_EQ(seen.find("y=x+1", first + 1), std::string::npos) << seen;
}

}  // namespace
