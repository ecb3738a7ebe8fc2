// Handling one input line: selecting a space, running a command, or storing,
// solving for or evaluating what was typed.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/parse.h"
#include "display/list.h"
#include "frontend/commands.h"
#include "frontend/frontend.h"
#include "solve/solve.h"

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
    char buf[500];
    if (strlen(args) >= sizeof buf) {
        printf("Command line too long.\n");
        return 0;
    }
    strcpy(buf, args);
    size_t len = strlen(buf);
    while (len > 0 && isspace((unsigned char)buf[len - 1])) buf[--len] = '\0';
    return command_table[ci].handler(buf);
}

// A space's arrays lent out while a new entry is parsed into them, so that a
// parse error can give the space its old content back.
struct saved_space {
    int i;
    token *l, *r;
    int nl, nr;
};

static token *spare_lhs, *spare_rhs;

// Swaps fresh arrays into space i; returns false when memory is short.
static bool lend_space(int i, saved_space *s) {
    if (!spare_lhs) spare_lhs = (token *)malloc(sizeof(token) * (size_t)n_tokens);
    if (!spare_rhs) spare_rhs = (token *)malloc(sizeof(token) * (size_t)n_tokens);
    if (!spare_lhs || !spare_rhs) return false;
    // The spare pair and the space's pair trade places, so every pair keeps
    // n_tokens tokens as long as n_tokens stays what it was at start-up.
    *s = {i, lhs[i], rhs[i], n_lhs[i], n_rhs[i]};
    lhs[i] = spare_lhs;
    rhs[i] = spare_rhs;
    spare_lhs = s->l;
    spare_rhs = s->r;
    return true;
}

// Puts the old content of the space back.
static void restore_space(const saved_space &s) {
    spare_lhs = lhs[s.i];
    spare_rhs = rhs[s.i];
    lhs[s.i] = s.l;
    rhs[s.i] = s.r;
    n_lhs[s.i] = s.nl;
    n_rhs[s.i] = s.nr;
}

static bool has_ordinary_var(const token *p, int n) {
    for (int i = 0; i < n; i += 2)
        if (p[i].kind == K_VARIABLE && is_ordinary_var(p[i].value.variable)) return true;
    return false;
}

// True for the lone constant 0 or a lone ordinary variable: a request to solve.
static bool is_solve_request(const token *p, int n) {
    if (n != 1) return false;
    if (p[0].kind == K_CONSTANT) return p[0].value.constant == 0.0;
    return p[0].kind == K_VARIABLE && is_ordinary_var(p[0].value.variable);
}

// Parses text into space target and acts on what was typed.
static int enter_text(int target, char *line, char *text) {
    if (!case_sensitive_flag) str_tolower(text);
    input_column += (int)(text - line);
    saved_space saved;
    if (!lend_space(target, &saved)) {
        printf("Out of memory!  (can't malloc()).\n");
        return 0;
    }
    bool parsed;
    try {
        parsed = parse_equation(target, text) != nullptr;
    } catch (...) {
        restore_space(saved);
        throw;
    }
    if (!parsed) {
        restore_space(saved);
        return 0;
    }
    int nl = n_lhs[target], nr = n_rhs[target];
    if (nl == 0 && nr == 0) return 1;
    if (nl > 0 && nr > 0) {
        cur_equation = target;
        return_result(target);
        return 1;
    }
    const token *side = nl > 0 ? lhs[target] : rhs[target];
    if (is_solve_request(side, nl > 0 ? nl : nr)) {
        // solve() empties the want space; the target then gets its old content back.
        int solved;
        try {
            solved = solve(target, cur_equation);
        } catch (...) {
            restore_space(saved);
            throw;
        }
        restore_space(saved);
        if (!solved) return 0;
        return_result(cur_equation);
        return 1;
    }
    if (nl == 0) {
        restore_space(saved);
        return 0;
    }
    if (has_ordinary_var(lhs[target], nl)) {
        cur_equation = target;
        return_result(target);
        return 1;
    }
    // Constants only: evaluate as answer = expression and keep nothing.
    memcpy(rhs[target], lhs[target], sizeof(token) * (size_t)nl);
    n_rhs[target] = nl;
    lhs[target][0] = make_variable(VC_ANSWER, 1);
    n_lhs[target] = 1;
    int previous = cur_equation;
    cur_equation = target;
    char no_args[1] = "";
    try {
        calculate_cmd(no_args);
    } catch (...) {
        cur_equation = previous;
        restore_space(saved);
        throw;
    }
    cur_equation = previous;
    restore_space(saved);
    return 1;
}

int process(char *line) {
    set_sign_array();
    char *cp = line;
    while (isspace((unsigned char)*cp)) cp++;
    int target;
    if (*cp == '#') {
        cp++;
        if (!isdigit((unsigned char)*cp)) return 1;
        errno = 0;
        long k = strtol(cp, &cp, 10);
        if (errno || k - 1 < 0 || k - 1 >= n_equations) {
            printf("Equation number out of range.\n");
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
    case ABORT_INTERNAL: printf("Operation abruptly aborted.\n"); break;
    case ABORT_TOO_BIG: printf("Expression too big!\nOperation aborted.\n"); break;
    default: printf("Operation aborted.\n"); break;
    }
}

int run_line(char *line) {
    try {
        return process(line);
    } catch (const abort_error &e) {
        report_abort(e.code);
        return 0;
    }
}
