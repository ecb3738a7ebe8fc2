// libFuzzer target: the input is a whole session, one line after another, as
// typed at the prompt (prompts inside commands read the following lines).
//
// Built with clang, AddressSanitizer and UBSan by `make fuzz`.  Two binaries
// come from this file: fuzz_session at the default work area and
// fuzz_session_small at 0.01 of it (VX_FUZZ_MULTIPLIER), where the "too big"
// paths run all the time.  After every line each equation space must hold a
// well-formed expression (check_expr); a violation, a crash, a
// sanitizer report, a time-out or a memory blow-up is a finding.
//
// Beside libFuzzer's byte mutation a custom mutator sometimes writes a fresh
// well-formed session: random equations, then random commands with their
// prompts answered.  VX_FUZZ_SHOW=1 in the environment shows the session's
// output (it is thrown away otherwise, for speed).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "display/list.h"
#include "frontend/commands.h"
#include "frontend/frontend.h"
#include "fuzz_session_gen.h"

#ifndef VX_FUZZ_MULTIPLIER
#define VX_FUZZ_MULTIPLIER 1.0
#endif

extern "C" size_t LLVMFuzzerMutate(uint8_t *data, size_t size, size_t max_size);

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    n_tokens = (int)(VX_FUZZ_MULTIPLIER * DEFAULT_N_TOKENS);
    if (!init_mem()) abort();
    test_mode = 1;
    gfp = stdout;
    if (!getenv("VX_FUZZ_SHOW")) {
        if (!freopen("/dev/null", "w", stdout)) abort();
    }
    return 0;
}

// Start-up state for every input: no spaces allocated, no names, default
// options and flags.
static void reset_state() {
    clear_all();
    for (int i = 0; i < n_equations; i++) {
        free(lhs[i]);
        free(rhs[i]);
        lhs[i] = rhs[i] = nullptr;
    }
    n_equations = 0;
    cur_equation = 0;
    init_gvars();
    debug_level = 0;
    file_commands_allowed = false;  // "save" and "read" must not touch the disk
    screen_columns = 0;
    screen_rows = 0;
    case_sensitive_flag = 0;
    groupall = 1;
    preserve_roots = 1;
    true_modulus = 0;
    color_flag = 0;
    finance_option = 0;
    html_flag = 0;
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
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    reset_state();
    set_line_source((const char *)data, size);
    try {
        for (;;) {
            prompt_once();
            check_spaces();
        }
    } catch (const session_end &) {
    }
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
