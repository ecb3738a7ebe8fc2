// A long session of mixed commands in one process: every line runs (no
// abort escapes the prompt loop) and the resident memory at the end stays
// within a small factor of what it was after the first round of commands.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

#include "core/expr.h"
#include "core/list.h"
#include "frontend/frontend.h"

namespace {

// The resident set of this process in kB, from /proc; 0 when unknown.
long resident_kb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// One round of the session: entries, then commands of every family with
// their prompts answered; k varies the numbers from round to round.
std::string round_text(int k) {
    std::string n = std::to_string(k % 7 + 1);
    std::string s;
    s += "clear all\n";
    s += "y=(x+" + n + ")^3\n";
    s += "unfactor\nfactor\nsimplify\nderivative x\nintegrate x\n";
    s += "z=x^2-" + n + "\n";
    s += "compare 1 with 3\ncode 1\nlist export\ncopy 1\n";
    s += "y=(x+" + n + ")*(x-1)\ncalculate\n" + n + "\n";
    s += "y=k^2+" + n + "\nsum k 1 n\nsum k 1 " + n + "\n";
    s += "y=1/k^2\nsum k 1 inf\n";
    s += "y=1/(1-x-x^2)\ntaylor x\n0\n6\n";
    s += "y=(x^2-1)/(x-1)\nlimit x 1\n";
    s += "y=1/(s^2+3*s+" + std::to_string(k % 2 + 2) + ")\nlaplace inverse s\n";
    s += "y=e#^-x\nintegrate definite x\n0\ninf\n";
    s += "y=a*x+b\nreplace a with " + n + "\nx\nelim all\n";
    s += "tally\n1\n" + n + "\n\n";
    s += "y=inf-inf\n(x+1)^2\nsimplify\nset no display2d\nlist\nset display2d\n";
    return s;
}

TEST(Soak, LongMixedSessionKeepsMemoryBounded) {
    std::string first = round_text(0), rest;
    int lines = 0;
    for (int k = 1; lines < 3000; k++) {
        std::string r = round_text(k);
        for (char c : r) lines += c == '\n';
        rest += r;
    }
    fflush(stdout);
    int saved_out = dup(1);
    ASSERT_GE(saved_out, 0);
    FILE *null = fopen("/dev/null", "w");
    ASSERT_NE(null, nullptr);
    dup2(fileno(null), 1);
    auto run = [](const std::string &text) {
        set_line_source(text.data(), text.size());
        int prompts = 0;
        try {
            for (;;) {
                prompt_once();
                prompts++;
            }
        } catch (const session_end &) {
        }
        set_line_source(nullptr, 0);
        return prompts;
    };
    run(first);
    long start = resident_kb();
    int prompts = run(rest);
    long end = resident_kb();
    fflush(stdout);
    dup2(saved_out, 1);
    close(saved_out);
    fclose(null);
    EXPECT_GT(prompts, 1000) << "the session ended early";
    // Ordinary work fits the default work areas: none of it grew them.
    EXPECT_EQ(n_tokens, DEFAULT_N_TOKENS);
    ASSERT_GT(start, 0);
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer holds freed memory back in a quarantine: only the run
    // itself is checked here, and its leak check at exit.
    (void)end;
#else
    EXPECT_LE(end, 2 * start + 8192) << "resident memory grew from " << start << " kB to " << end << " kB";
#endif
}

}  // namespace
