// Handling one input line: selecting a space, running a command, or storing,
// solving for or evaluating what was typed.
#include <cctype>
#include <cmath>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/message.h"
#include "commands/commands.h"
#include "core/budget.h"
#include "core/list.h"
#include "core/parse.h"
#include "engine/expand/group.h"
#include "engine/solve/solve.h"
#include "frontend/frontend.h"
#include "frontend/session_state.h"

int find_command(const char *word, int len) {
    for (int i = 0; i < N_COMMANDS; i++) {
        const char *name = command_table[i].name;
        int nl = (int)strlen(name);
        bool short_name = nl <= 3;
        if (short_name ? len != nl : (len < 4 || len > nl)) continue;
        if (strncasecmp(word, name, (size_t)len) == 0) return i;
    }
    return -1;
}

// Calls a command's handler with a private, trimmed copy of its argument text.
static int run_command(int ci, char *line, char *args) {
    args = skip_space(args);
    input_column += (int)(args - line);
    budget_set_command(command_table[ci].name);
    char buf[500];
    if (strlen(args) >= sizeof buf) {
        msg_text("Command line too long.\n");
        return 0;
    }
    strcpy(buf, args);
    size_t len = strlen(buf);
    while (len > 0 && isspace((unsigned char)buf[len - 1])) buf[--len] = '\0';
    return command_table[ci].handler(buf);
}

token *space_loan_spare_lhs, *space_loan_spare_rhs;

// Lends space i a spare pair of arrays while a new entry is parsed into it.
// Unless keep() is called, the space gets its old content back when the loan
// ends, also when an abort passes through.  The spare pair and the space's
// pair trade places, so nothing is copied and every pair keeps n_tokens
// tokens as long as n_tokens stays what it was at start-up.
class space_loan {
  public:
    // False when memory for the spare pair is short.
    bool start(int i) {
        if (!space_loan_spare_lhs) space_loan_spare_lhs = (token *)malloc(sizeof(token) * (size_t)n_tokens);
        if (!space_loan_spare_rhs) space_loan_spare_rhs = (token *)malloc(sizeof(token) * (size_t)n_tokens);
        if (!space_loan_spare_lhs || !space_loan_spare_rhs) return false;
        i_ = i;
        l_ = lhs[i];
        r_ = rhs[i];
        nl_ = n_lhs[i];
        nr_ = n_rhs[i];
        lhs[i] = space_loan_spare_lhs;
        rhs[i] = space_loan_spare_rhs;
        space_loan_spare_lhs = l_;
        space_loan_spare_rhs = r_;
        return true;
    }
    void keep() { i_ = -1; }
    // True when the lent space was empty before the line.
    bool was_empty() const { return nl_ == 0 && nr_ == 0; }
    // Gives the space its old content back now.
    void restore() {
        if (i_ < 0) return;
        space_loan_spare_lhs = lhs[i_];
        space_loan_spare_rhs = rhs[i_];
        lhs[i_] = l_;
        rhs[i_] = r_;
        n_lhs[i_] = nl_;
        n_rhs[i_] = nr_;
        i_ = -1;
    }
    ~space_loan() { restore(); }

  private:
    int i_ = -1;
    token *l_ = nullptr, *r_ = nullptr;
    int nl_ = 0, nr_ = 0;
};

static bool has_ordinary_var(const token *p, int n) {
    for (int i = 0; i < n; i += 2)
        if (p[i].kind == K_VARIABLE && is_ordinary_var(p[i].value.variable)) return true;
    return false;
}

// True when p[0..n) holds a constant that is not a number.
static bool holds_nan(const token *p, int n) {
    for (int i = 0; i < n; i += 2)
        if (p[i].kind == K_CONSTANT && std::isnan(p[i].value.constant)) return true;
    return false;
}

// True when text, up to a comment, is a number written as zero ("0", "0.0",
// "-0", "0e5"): a constant that merely underflows to 0 (1e-400) is not.
static bool typed_zero(const char *text) {
    const char *c = text;
    while (isspace((unsigned char)*c)) c++;
    if (*c == '+' || *c == '-') c++;
    int digits = 0;
    for (; isdigit((unsigned char)*c) || *c == '.'; c++) {
        if (*c == '.') continue;
        if (*c != '0') return false;
        digits++;
    }
    if (digits == 0) return false;
    if (*c == 'e' || *c == 'E') {
        c++;
        if (*c == '+' || *c == '-') c++;
        if (!isdigit((unsigned char)*c)) return false;
        while (isdigit((unsigned char)*c)) c++;
    }
    while (isspace((unsigned char)*c)) c++;
    return *c == '\0' || *c == ';';
}

// True for the lone constant 0 typed as zero or a lone ordinary variable: a
// request to solve.
static bool is_solve_request(const token *p, int n, bool zero_typed) {
    if (n != 1) return false;
    if (p[0].kind == K_CONSTANT) return p[0].value.constant == 0.0 && zero_typed;
    return p[0].kind == K_VARIABLE && is_ordinary_var(p[0].value.variable);
}

// Parses text into space target and acts on what was typed.
static int enter_text(int target, char *line, char *text) {
    if (!case_sensitive_flag) str_tolower(text);
    input_column += (int)(text - line);
    space_loan loan;
    if (!loan.start(target)) {
        msg_text("Out of memory!  (can't malloc()).\n");
        return 0;
    }
    const int text_column = input_column;
    const bool zero_typed = typed_zero(text);
    if (!parse_equation(target, text)) return 0;
    int nl = n_lhs[target], nr = n_rhs[target];
    if (const char *eq = strchr(text, '='); eq && (nl == 0) != (nr == 0)) {
        // x= or =x+1: a side is missing, except that =x solves for x
        const bool solve_request = nl == 0 && is_solve_request(rhs[target], nr, zero_typed);
        if (!solve_request) {
            input_column = text_column;
            put_up_arrow((int)(eq - text), nl == 0 ? "The left side of the equation is missing."
                                                   : "The right side of the equation is missing.");
            return 0;
        }
    } else if (eq && nl == 0) {
        input_column = text_column;
        put_up_arrow((int)(eq - text), "Both sides of the equation are missing.");
        return 0;
    }
    if (nl == 0 && nr == 0) {
        loan.keep();
        return 1;
    }
    auto store = [&]() {
        // The display regroups the stored entry, folding its constants
        // (inf-inf, 0*inf); that is done first so that a NaN is seen here.
        if (groupall) group_sub(target);
        if (holds_nan(lhs[target], n_lhs[target]) || holds_nan(rhs[target], n_rhs[target])) {
            msg_text("The entry is not a number (NaN); it is not stored.\n");
            return 0;
        }
        loan.keep();
        cur_equation = target;
        return_result(target);
        return 1;
    };
    if (nl > 0 && nr > 0) return store();
    if (is_solve_request(nl > 0 ? lhs[target] : rhs[target], nl > 0 ? nl : nr, zero_typed)) {
        // solve() empties the want space; the target then gets its old
        // content back, unless it was empty and a further solution took it.
        budget_set_line_kind("solve");
        int solved = solve(target, cur_equation, loan.was_empty());
        bool took = false;
        for (int i : solve_solution_spaces()) took = took || i == target;
        if (took) loan.keep();
        else loan.restore();
        if (!solved) return 0;
        print_solve_result(cur_equation);
        return 1;
    }
    if (has_ordinary_var(lhs[target], nl)) return store();
    // Constants only: evaluate as answer = expression and keep nothing.
    memcpy(rhs[target], lhs[target], sizeof(token) * (size_t)nl);
    n_rhs[target] = nl;
    lhs[target][0] = make_variable(VC_ANSWER, 1);
    n_lhs[target] = 1;
    struct current_back {
        int saved;
        ~current_back() { cur_equation = saved; }
    } current{cur_equation};
    cur_equation = target;
    char no_args[1] = "";
    calculate_cmd(no_args);
    return 1;
}

// Copies of every equation space and of cur_equation, taken before a line is
// handled and put back when an abort ends it, so that an aborted line changes
// no space: not the one an entry was stored into before its display failed,
// not the ones a command had rewritten before it ran out of room.  The copy
// costs the length of what is stored; the buffers are kept and only grow.
namespace {
struct side_copy {
    std::vector<token> tokens;
    int n = 0;
    void take(const token *p, int len) {
        n = len;
        if (len > 0) {
            if (tokens.size() < (size_t)len) tokens.resize((size_t)len);
            memcpy(tokens.data(), p, sizeof(token) * (size_t)len);
        }
    }
    bool same(const token *p, int len) const {
        return n == len && (len == 0 || memcmp(tokens.data(), p, sizeof(token) * (size_t)len) == 0);
    }
    void give_back(token *p, int *len) const {
        if (n > 0) memcpy(p, tokens.data(), sizeof(token) * (size_t)n);
        *len = n;
    }
};
side_copy saved_lhs[N_EQUATIONS], saved_rhs[N_EQUATIONS];
int saved_spaces = 0, saved_current = 0;
}  // namespace

void save_spaces() {
    saved_spaces = n_equations;
    saved_current = cur_equation;
    for (int i = 0; i < n_equations; i++) {
        saved_lhs[i].take(lhs[i], n_lhs[i]);
        saved_rhs[i].take(rhs[i], n_lhs[i] > 0 ? n_rhs[i] : 0);
    }
}

void restore_spaces() {
    for (int i = 0; i < n_equations; i++) {
        if (i < saved_spaces) {
            saved_lhs[i].give_back(lhs[i], &n_lhs[i]);
            saved_rhs[i].give_back(rhs[i], &n_rhs[i]);
        } else {
            n_lhs[i] = n_rhs[i] = 0;  // allocated by the aborted line: left empty
        }
    }
    cur_equation = saved_current;
}

// True when text after "#N" (an optional ":" and white space) holds an entry.
static bool entry_follows(const char *cp) {
    if (*cp == ':') cp++;
    while (isspace((unsigned char)*cp)) cp++;
    return *cp != '\0';
}

// True when a space that the line changed now holds a constant that is not a
// number.  Only the changed spaces are looked at, so the test costs little
// more than the copies taken before the line.
static bool line_stored_nan() {
    for (int i = 0; i < n_equations; i++) {
        if (n_lhs[i] <= 0) continue;
        bool changed = i >= saved_spaces || !saved_lhs[i].same(lhs[i], n_lhs[i]) ||
                       !saved_rhs[i].same(rhs[i], n_rhs[i]);
        if (changed && (holds_nan(lhs[i], n_lhs[i]) || holds_nan(rhs[i], n_rhs[i]))) return true;
    }
    return false;
}

int process(char *line) {
    set_sign_array();
    char *cp = line;
    while (isspace((unsigned char)*cp)) cp++;
    int target;
    if (*cp == '#') {
        cp++;
        if (!isdigit((unsigned char)*cp)) {
            put_up_arrow((int)(cp - line),
                         "\"#\" must be followed at once by an equation number, as in #2.");
            return 0;
        }
        errno = 0;
        long k = strtol(cp, &cp, 10);
        // An entry may name any space ("read" of a saved file relies on
        // it); the spaces up to it are allocated then.
        if (!errno && k > n_equations && k <= N_EQUATIONS && entry_follows(cp) &&
            !allocate_espaces((int)k)) {
            msg_text("Out of memory!  (can't malloc()).\n");
            return 0;
        }
        if (errno || k - 1 < 0 || k - 1 >= n_equations) {
            msg_text("Equation number out of range.\n");
            return 0;
        }
        if (*cp == ':') cp++;
        while (isspace((unsigned char)*cp)) cp++;
        if (*cp == '\0') {
            cur_equation = (int)k - 1;
            return_result(cur_equation);
            return 1;
        }
        target = (int)k - 1;
    } else {
        int len = 0;
        while (isalpha((unsigned char)cp[len])) len++;
        int ci = len ? find_command(cp, len) : -1;
        if (ci >= 0) return run_command(ci, line, cp + len);
        target = next_espace();
    }
    return enter_text(target, line, cp);
}

void report_abort(int code) {
    clean_up();
    switch (code) {
    case ABORT_REPORTED: break;
    case ABORT_BUDGET: budget_report(); break;
    case ABORT_INTERNAL: msg_text("Operation abruptly aborted.\n"); break;
    case ABORT_TOO_BIG: msg_text("Expression too big!\nOperation aborted.\n"); break;
    case ABORT_INTERRUPT:
        // At a terminal the "^C" echoed in a command leaves the output
        // inside a line.
        if (!interrupt_line_ended() && isatty(STDIN_FILENO) && isatty(STDOUT_FILENO))
            msg_text("\n");
        msg_text("Interrupted.\n");
        abandon_input();
        break;
    default: msg_text("Operation aborted.\n"); break;
    }
}

// One run of the line: process() and the checks after it, the spaces given
// back when it fails.  Returns the abort code that ended it (ABORT_BUDGET
// for a budget spent inside a quiet failure), 0 otherwise; *result is
// process()'s result, 0 after an abort.
static int run_once(char *line, int *result) {
    *result = 0;
    save_spaces();
    try {
        int done = process(line);
        if (budget_spent()) {
            // A budget was spent inside a routine that turned the abort into
            // a quiet failure: the line's work is not kept either.
            restore_spaces();
            return ABORT_BUDGET;
        }
        if (line_stored_nan()) {
            // A NaN would travel through every later command: not stored.
            restore_spaces();
            msg_text("A result is not a number (NaN); no equation space is changed.\n");
            return 0;
        }
        *result = done;
        return 0;
    } catch (const abort_error &e) {
        restore_spaces();
        return e.code;
    }
}

bool grow_line_areas(int tokens) {
    if (!grow_token_areas(tokens)) return false;
    // The spare pair is allocated again, at the new size, by the next entry.
    free(space_loan_spare_lhs);
    free(space_loan_spare_rhs);
    space_loan_spare_lhs = space_loan_spare_rhs = nullptr;
    return true;
}

namespace {
// Ends the runs of the line however it is left (a session's end passes
// through as an exception).
struct line_runs {
    line_runs() { begin_line_runs(); }
    ~line_runs() { end_line_runs(); }
};
}  // namespace

double growth_budget_seconds = 10.0;

// Runs the line, and again with larger work areas each time it ends in
// "Expression too big!" where the areas can grow: the run starts afresh
// (spaces, names and the line's state as before the first run, the text in
// tlhs again), what the run before printed is dropped and the answers it
// read are given again (see begin_line_runs).  One line budget covers every
// run, and growth_budget_seconds the runs after the first.
static int run_growing(char *line) {
    const std::string text = line;
    const bool line_in_tlhs = line == (char *)tlhs;
    auto at_start = std::make_unique<session_state>();
    save_line_state(*at_start);
    const int names = var_name_count();
    line_budget budget;
    std::unique_ptr<work_budget> growth;  // the runs after the first
    line_runs runs;
    for (;;) {
        int result = 0;
        int code = run_once(line, &result);
        if (growth && code == ABORT_BUDGET) code = ABORT_TOO_BIG;  // larger areas did not pay off
        if (!run_read_every_answer()) {
            // This run ended before it had read the answers the user gave
            // the run before: it left the path the user saw, and the line
            // ends as that run did.
            restore_spaces();
            abandon_line_run();
            report_abort(ABORT_TOO_BIG);
            return 0;
        }
        int bigger = 0;
        if (code == ABORT_TOO_BIG && line_may_run_again() && !budget_spent() &&
            (bigger = next_token_area_size()) != 0 && grow_line_areas(bigger)) {
            if (!growth)
                growth = std::make_unique<work_budget>(growth_budget_seconds, "the runs in larger work areas");
            run_line_again();
            clean_up();
            restore_line_state(*at_start);
            forget_var_names_from(names);
            if (line_in_tlhs) line = (char *)tlhs;
            memcpy(line, text.c_str(), text.size() + 1);
            continue;
        }
        if (code) report_abort(code);
        return result;
    }
}

int run_line(char *line) {
    if (next_token_area_size()) return run_growing(line);
    // Work areas of a fixed size: one run.
    line_budget budget;
    int result = 0;
    int code = run_once(line, &result);
    if (code) report_abort(code);
    return result;
}
