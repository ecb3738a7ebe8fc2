// libFuzzer target: the input is a whole session, one line after another, as
// typed at the prompt (prompts inside commands read the following lines).
//
// Built with clang, AddressSanitizer and UBSan by `make fuzz`.  Two binaries
// come from this file: fuzz_session at the default work area and
// fuzz_session_small at 0.01 of it (VX_FUZZ_MULTIPLIER), where the "too big"
// paths run all the time.  After every line each equation space must hold a
// well-formed expression (check_expr) and no constant that is not a number,
// and a query (list, code, compare, calculate, ...) must leave every space
// as it found it; no line may run much past its budget (in processor
// time, which the load of the machine does not stretch).  A violation, a
// crash, a sanitizer report, a time-out or a memory blow-up is a finding.
// An input ends early once its lines have taken INPUT_SECONDS in all.
//
// save and read work on plain file names only, each made a name in a
// scratch folder of this process; a line with any other file name (typed or
// read from a file) runs with the file commands refused.  A line ending in " ^C" is run as if Ctrl-C
// were pressed as it starts: the command is interrupted at its first check.
//
// Beside libFuzzer's byte mutation a custom mutator sometimes writes a fresh
// well-formed session: random equations, then random commands with their
// prompts answered.  VX_FUZZ_SHOW=1 in the environment shows the session's
// output (it is thrown away otherwise, for speed); VX_FUZZ_TIMES=1 writes
// each line's processor time to stderr.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cmath>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <string>
#include <strings.h>
#include <unistd.h>
#include <vector>

#include "core/budget.h"

#include "commands/commands.h"
#include "core/list.h"
#include "frontend/frontend.h"
#include "../unit/fresh_session.h"
#include "fuzz_session_gen.h"

#ifndef VX_FUZZ_MULTIPLIER
#define VX_FUZZ_MULTIPLIER 1.0
#endif

extern "C" size_t LLVMFuzzerMutate(uint8_t *data, size_t size, size_t max_size);

static char scratch_dir[] = "/tmp/vx-fuzz-XXXXXX";
static bool show_times = false;  // VX_FUZZ_TIMES: each line's processor time on stderr

// How far past the line budget a line may end (the message and the giving
// back of the spaces), in processor seconds.
constexpr double OVERSHOOT_SECONDS = 1.5;
// An input stops after the line that takes its processor time past this:
// each line is bounded by its budget, but many lines that each run to it
// would add up past libFuzzer's time-out and tell nothing new.
constexpr double INPUT_SECONDS = 6.0;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    if (!mkdtemp(scratch_dir)) abort();
    // A command stops by itself well inside libFuzzer's time-out, which
    // then only catches work that no budget watches.
    budget_scale = 0.2;
    show_times = getenv("VX_FUZZ_TIMES") != nullptr;
    if (!getenv("VX_FUZZ_SHOW")) {
        if (!freopen("/dev/null", "w", stdout)) abort();
    }
    return 0;
}

// Every input runs in a fresh session: no spaces allocated, no names,
// default options and flags, work areas of the multiplier's size; these
// settings are those of a test-mode session at a file-less prompt.
static void settle_session() {
    test_mode = 1;
    file_commands_allowed = false;  // "save" and "read" must not touch the disk
    screen_columns = 0;
    screen_rows = 0;
    color_flag = 0;
}

// Removes the files a session saved, so that every input starts alike.
static void empty_scratch() {
    DIR *d = opendir(scratch_dir);
    if (!d) return;
    while (dirent *e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        std::string path = std::string(scratch_dir) + "/" + e->d_name;
        unlink(path.c_str());
    }
    closedir(d);
}

[[noreturn]] static void finding(int space, const char *side, const char *what) {
    fflush(stdout);
    fprintf(stderr, "fuzz finding: space %d %s: %s\n", space + 1, side, what);
    abort();
}

// One side of a space must pass check_expr: odd length within n_tokens,
// operands and operators alternating, levels consistent.  (A regrouped side
// such as 1/(3*t) is not what organize would make of it, and need not be.)
static void check_side(int i, const char *side, const token *p, int n) {
    if (n == 0) return;
    try {
        check_expr(p, n, side);
    } catch (const abort_error &) {
        finding(i, side, "corrupt expression");
    }
}

static void check_spaces() {
    if (cur_equation < 0 || cur_equation >= N_EQUATIONS) finding(cur_equation, "", "bad current space");
    for (int i = 0; i < n_equations; i++) {
        if (n_lhs[i] < 0 || n_rhs[i] < 0 || n_lhs[i] > n_tokens || n_rhs[i] > n_tokens)
            finding(i, "", "bad length");
        if (n_lhs[i] == 0 && n_rhs[i] != 0) finding(i, "", "right side without a left side");
        check_side(i, "left side", lhs[i], n_lhs[i]);
        check_side(i, "right side", rhs[i], n_rhs[i]);
        for (int k = 0; k < n_lhs[i]; k++)
            if (lhs[i][k].kind == K_CONSTANT && std::isnan(lhs[i][k].value.constant))
                finding(i, "left side", "a constant that is not a number");
        for (int k = 0; k < (n_lhs[i] > 0 ? n_rhs[i] : 0); k++)
            if (rhs[i][k].kind == K_CONSTANT && std::isnan(rhs[i][k].value.constant))
                finding(i, "right side", "a constant that is not a number");
    }
}

// The text of every space, for the check that a query changed none.
static std::vector<std::string> space_texts() {
    std::vector<std::string> t((size_t)n_equations);
    for (int i = 0; i < n_equations; i++) {
        if (n_lhs[i] <= 0) continue;
        t[i].assign((const char *)lhs[i], sizeof(token) * (size_t)n_lhs[i]);
        t[i] += '=';
        if (n_rhs[i] > 0) t[i].append((const char *)rhs[i], sizeof(token) * (size_t)n_rhs[i]);
    }
    return t;
}

// True when the line runs one of the commands named.
template <unsigned N> static bool runs_one_of(const char *line, const char *const (&names)[N]) {
    while (isspace((unsigned char)*line)) line++;
    size_t len = 0;
    while (isalpha((unsigned char)line[len])) len++;
    int ci = len ? find_command(line, (int)len) : -1;
    if (ci < 0) return false;
    for (const char *q : names)
        if (strcmp(command_table[ci].name, q) == 0) return true;
    return false;
}

// True when the line runs a command that only looks at the spaces (divide
// borrows a free space for its operands and leaves it empty).
static bool is_query(const char *line) {
    static const char *const queries[] = {"calculate", "code", "compare", "list", "tally", "help",
                                          "roots", "push", "pause", "save", "divide"};
    return runs_one_of(line, queries);
}

// True when the line runs a command that puts its result in a new space and
// leaves the current one as it was.
static bool keeps_current(const char *line) {
    static const char *const commands[] = {"extrema", "taylor"};
    return runs_one_of(line, commands);
}

// A save or read line whose file name is plain letters, digits, '_' and
// '.' (no "..") gets the scratch folder put before the name; false for one
// with any other file name.
static bool scratch_file_line(std::string &line) {
    size_t a = 0;
    while (a < line.size() && isspace((unsigned char)line[a])) a++;
    if (line.size() - a < 4) return true;
    if (strncasecmp(line.c_str() + a, "save", 4) != 0 && strncasecmp(line.c_str() + a, "read", 4) != 0)
        return true;
    size_t w = a + 4;
    if (w < line.size() && isalpha((unsigned char)line[w])) return true;  // another word
    while (w < line.size() && isspace((unsigned char)line[w])) w++;
    size_t e = w;
    while (e < line.size() && !isspace((unsigned char)line[e])) e++;
    std::string name = line.substr(w, e - w);
    if (name.empty()) return true;
    for (char c : name)
        if (!isalnum((unsigned char)c) && c != '_' && c != '.') return false;
    if (name[0] == '.') return false;
    line.insert(w, std::string(scratch_dir) + "/");
    return true;
}

// One prompt, as the program's prompt loop runs it, with the checks of the
// target after the line.
static void one_line() {
    char *buf = (char *)tlhs;
    snprintf(prompt_str, sizeof prompt_str, "%d-> ", cur_equation + 1);
    try {
        getstring(buf, input_buffer_size());
    } catch (const abort_error &e) {
        if (e.code == ABORT_INTERRUPT) {
            clean_up();
        } else {
            report_abort(e.code);
        }
        return;
    }
    std::string text(buf);
    file_commands_allowed = scratch_file_line(text) && text.size() < (size_t)input_buffer_size();
    if (file_commands_allowed) memcpy(buf, text.c_str(), text.size() + 1);
    size_t len = strlen(buf);
    if (len >= 3 && strcmp(buf + len - 3, " ^C") == 0) {
        buf[len - 3] = '\0';
        interrupt_pending = 1;
    }
    bool query = is_query(buf);
    std::vector<std::string> before;
    if (query) before = space_texts();
    const int source = keeps_current(buf) ? cur_equation : -1;
    std::string source_text;
    if (source >= 0 && source < n_equations) source_text = space_texts()[(size_t)source];
    const bool reads_file = strncasecmp(text.c_str() + strspn(text.c_str(), " \t"), "read", 4) == 0;
    const clock_t started = clock();
    run_line(buf);
    const double seconds = (double)(clock() - started) / CLOCKS_PER_SEC;
    if (show_times) fprintf(stderr, "%6.2f s  %.100s\n", seconds, text.c_str());
    // Every line is bounded by its own budget; one that outlasts it, well
    // past the time the message and the giving back of the spaces take, ran
    // where no budget watches.  A file read runs each of its lines under a
    // budget of its own, so it is not judged as one line.
    if (!reads_file && seconds > line_budget_seconds * budget_scale + OVERSHOOT_SECONDS) {
        fflush(stdout);
        fprintf(stderr, "fuzz finding: a line took %.1f s, past its budget of %g s: %.200s\n", seconds,
                line_budget_seconds * budget_scale, text.c_str());
        abort();
    }
    interrupt_pending = 0;
    check_spaces();
    if (source >= 0 && source < n_equations && space_texts()[(size_t)source] != source_text)
        finding(source, "", "the command changed the space it read");
    if (query) {
        std::vector<std::string> after = space_texts();
        for (size_t i = 0; i < after.size(); i++) {
            bool same = i < before.size() ? before[i] == after[i] : after[i].empty();
            if (!same) finding((int)i, "", "a query changed the space");
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fresh_session session(VX_FUZZ_MULTIPLIER);
    if (!session.ready()) abort();
    settle_session();
    set_line_source((const char *)data, size);
    const clock_t input_started = clock();
    try {
        do {
            one_line();
        } while ((double)(clock() - input_started) / CLOCKS_PER_SEC <= INPUT_SECONDS);
    } catch (const session_end &) {
    }
    file_commands_allowed = false;
    empty_scratch();
    check_spaces();
    set_line_source(nullptr, 0);
    fflush(stdout);
    return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t *data, size_t size, size_t max_size,
                                          unsigned int seed) {
    if (seed % 4 != 0) return LLVMFuzzerMutate(data, size, max_size);
    std::string s = generate_session(seed);
    if (s.size() > max_size) s.resize(max_size);
    memcpy(data, s.data(), s.size());
    return s.size();
}
