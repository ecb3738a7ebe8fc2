// Work areas, equation spaces, the per-command flags and the abort raisers.
#include <cerrno>
#include <cstdlib>

#include "core/expr.h"
#include "core/message.h"

// The throw unwinds the stack, so scope objects such as space_backup, space_claim and work_budget
// put their state back before a handler runs.
[[noreturn]] void abort_command(int code) { throw abort_error{code}; }

[[noreturn]] void error_huge() { abort_command(ABORT_TOO_BIG); }

[[noreturn]] void error_too_deep() {
    msg_text("Expression nested too deeply: at most %d levels of parentheses.\n", MAX_NESTING);
    abort_command(ABORT_TOO_DEEP);
}

void check_err() {
    // Library math calls set errno but do not clear it on success, so each branch resets it;
    // otherwise a later check would report the same error again.
    if (errno == EDOM) {
        errno = 0;
        // A nonzero domain_check makes a domain error quiet: dropping to 0 shows whoever set it
        // that the error happened, and the next one aborts unless it is set again.
        if (domain_check) {
            domain_check = 0;
            return;
        }
        msg_text("Domain error in constant!\n");
        abort_command(ABORT_FPE);
    }
    if (errno == ERANGE) {
        errno = 0;
        msg_text("Overflow error in constant!\n");
        abort_command(ABORT_FPE);
    }
}

int init_mem() {
    // The input line buffer of n_tokens * 16 characters lives in tlhs, so a
    // token must be at least 16 bytes for the sizes to agree.
    static_assert(sizeof(token) == 16, "token must be 16 bytes");
    scratch = (token *)malloc(sizeof(token) * (size_t)(n_tokens + 10));
    if (!scratch) return 0;
    tlhs = (token *)malloc(sizeof(token) * (size_t)n_tokens);
    if (!tlhs) return 0;
    trhs = (token *)malloc(sizeof(token) * (size_t)n_tokens);
    if (!trhs) return 0;
    return 1;
}

// Returns the token count to grow to, or 0 when no growth is possible. With one space there are 3
// + 2 + 2 = 7 areas, so a limit of 1120000 bytes at 16 bytes a token leaves room for 10000, less
// 10 for scratch: 9990.
int next_token_area_size() {
    if (token_area_limit == 0) return 0;
    // The three work areas, the spaces allocated so far and the spare pair
    // an entry is parsed into; scratch's ten extra tokens are left over.
    const size_t areas = 3 + 2 * (size_t)n_equations + 2;
    size_t room = token_area_limit / (areas * sizeof(token));
    // The type is unsigned, so subtracting 10 from a smaller room would wrap to a huge size.
    room = room > 10 ? room - 10 : 0;
    size_t next = (size_t)n_tokens * TOKEN_AREA_GROWTH;
    if (next > room) next = room;
    if (next > (size_t)MAX_N_TOKENS) next = MAX_N_TOKENS;
    return next > (size_t)n_tokens ? (int)next : 0;
}

// Enlarges one area to tokens (plus extra); false, the area as it was, when
// memory is short.
static bool enlarge(token *&area, int tokens, int extra) {
    token *p = (token *)realloc(area, sizeof(token) * ((size_t)tokens + (size_t)extra));
    if (!p) return false;
    area = p;
    return true;
}

// realloc may move an area even when a later one fails, so pointers into the work areas or spaces
// must be fetched again after this call, whatever it returns.
bool grow_token_areas(int tokens) {
    if (tokens <= n_tokens || tokens > MAX_N_TOKENS) return false;
    if (!enlarge(scratch, tokens, 10) || !enlarge(tlhs, tokens, 0) || !enlarge(trhs, tokens, 0))
        return false;
    for (int i = 0; i < n_equations; i++)
        if (!enlarge(lhs[i], tokens, 0) || !enlarge(rhs[i], tokens, 0)) return false;
    // Raised only once every area has the new size: after a partial failure some areas are larger
    // than n_tokens says, but none is smaller.
    n_tokens = tokens;
    return true;
}

void init_gvars() {
    domain_check = 0;
    high_prec = 0;
    partial_flag = 1;
    symb_flag = 0;
    sign_flag = 0;
    in_calc_cmd = 0;
}

void clean_up() { init_gvars(); }

// The spaces stay allocated; a left length of 0 is what marks one as free.
void clear_all() {
    cur_equation = 0;
    for (int i = 0; i < n_equations; i++) {
        n_lhs[i] = 0;
        n_rhs[i] = 0;
    }
    for (int i = 0; i < MAX_VAR_NAMES && var_names[i]; i++) {
        free(var_names[i]);
        var_names[i] = nullptr;
    }
}

int var_name_count() {
    int k = 0;
    while (k < MAX_VAR_NAMES && var_names[k]) k++;
    return k;
}

void forget_var_names_from(int count) {
    for (int i = count; i < MAX_VAR_NAMES && var_names[i]; i++) {
        free(var_names[i]);
        var_names[i] = nullptr;
    }
}

// Allocates one more (empty) space; false when memory is short or all
// N_EQUATIONS exist.
static bool allocate_espace() {
    if (n_equations >= N_EQUATIONS) return false;
    token *l = (token *)malloc(sizeof(token) * (size_t)n_tokens);
    // The right side is tried only when the left succeeded, so on failure l is the only block that
    // can need freeing.
    token *r = l ? (token *)malloc(sizeof(token) * (size_t)n_tokens) : nullptr;
    if (!l || !r) {
        free(l);
        return false;
    }
    int i = n_equations++;
    lhs[i] = l;
    rhs[i] = r;
    n_lhs[i] = 0;
    n_rhs[i] = 0;
    return true;
}

// Searches from the current space and wraps round: with 3 spaces and the current one 2, the order
// is 2, 0, 1. Nothing is reserved, so a second call returns the same space until its n_lhs is set.
int next_espace() {
    int i = cur_equation;
    for (int k = 0; k < n_equations; k++) {
        if (n_lhs[i] == 0) {
            n_rhs[i] = 0;
            return i;
        }
        i = (i + 1) % n_equations;
    }
    if (allocate_espace()) return n_equations - 1;
    no_free_espace();
}

int allocate_espaces(int count) {
    while (n_equations < count)
        if (!allocate_espace()) return 0;
    return 1;
}

void no_free_espace() {
    msg_text("Out of free equation spaces.\n");
    msg_text("Please use the \"clear\" command on unnecessary equations and try again.\n");
    abort_command(ABORT_REPORTED);
}

// Spaces not yet allocated count as free too, since next_espace can still create them.
int free_espaces() {
    int k = N_EQUATIONS - n_equations;
    for (int i = 0; i < n_equations; i++) k += n_lhs[i] == 0;
    return k;
}

// Only operators are compared: in a valid expression no operand is shallower than the operators
// beside it, so the minimum is always found on an operator. A lone operand gives its own level.
int min_level(const token *p, int n) {
    if (n <= 1) return p[0].level;
    int l = p[1].level;
    for (int i = 3; i < n; i += 2)
        if (p[i].level < l) l = p[i].level;
    return l;
}

int found_var(const token *p, int n, long v) {
    for (int i = 0; i < n; i += 2)
        if (p[i].kind == K_VARIABLE && p[i].value.variable == v) return 1;
    return 0;
}

int var_in_equation(int i, long v) {
    if (i < 0 || i >= n_equations || n_lhs[i] <= 0) return 0;
    return found_var(lhs[i], n_lhs[i], v) || found_var(rhs[i], n_rhs[i], v);
}

// True for x = y + 1 but not for x = x + 1, where the variable is also on the right.
int solved_equation(int i) {
    if (i < 0 || i >= n_equations || n_lhs[i] != 1 || n_rhs[i] <= 0) return 0;
    const token &t = lhs[i][0];
    if (t.kind != K_VARIABLE || !is_ordinary_var(t.value.variable)) return 0;
    return !found_var(rhs[i], n_rhs[i], t.value.variable);
}

// Replaces each v in p by the m tokens of e, which must not lie in p's own buffer because p's
// tokens are shifted while e is being read.
void subst_var_with_exp(token *p, int *np, const token *e, int m, long v) {
    int e_depth = 0;
    for (int k = 0; k < m; k++)
        if (e[k].level > e_depth) e_depth = e[k].level;
    // Going from right to left keeps the positions still to visit unchanged and never rescans
    // inserted tokens, so an e that itself contains v is not substituted again.
    for (int j = *np - 1; j >= 0; j -= 2) {
        if (p[j].kind != K_VARIABLE || p[j].value.variable != v) continue;
        // Checked before the shift: replacing one token by m adds m - 1, so 5 tokens with m = 3
        // become 7.
        if (*np + m - 1 > n_tokens) error_huge();
        int level = p[j].level;
        if (level + e_depth > MAX_NESTING) error_too_deep();
        // open a gap of m-1 tokens after position j and copy e over j..j+m-1
        for (int k = *np - 1; k > j; k--) p[k + m - 1] = p[k];
        for (int k = 0; k < m; k++) {
            // Adding the replaced operand's level keeps e grouped as if in parentheses: a + b at
            // level 1 put in place of an x at level 2 lands at level 3, deeper than the operators
            // around it.
            p[j + k] = e[k];
            p[j + k].level += level;
        }
        *np += m - 1;
    }
}
