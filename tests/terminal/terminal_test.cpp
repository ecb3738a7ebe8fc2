// Vorelix at a real (pseudo-)terminal: readline's bracketed paste, tab
// completion and colour, which a pipe cannot show.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// One vorelix process on the slave side of a pseudo-terminal.
class Session {
  public:
    explicit Session(std::vector<std::string> args) {
        pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
        if (pid_ == 0) {
            setenv("TERM", "xterm", 1);
            setenv("INPUTRC", "/dev/null", 1);  // the user's key bindings play no part
            unsetenv("NO_COLOR");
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

}  // namespace
