// The expression core of Vorelix: tokens, operators, variables, equation
// spaces, the shared work areas, the per-command flags, the options and the
// abort mechanism.  Every other file includes this header.
//
// An expression is a flat array of tokens plus an int length n (always odd).
// Even positions hold operands, odd positions hold operators, and the
// nesting of parentheses is carried by a level on every token:
//
//      a * (b + c)        a:1  *:1  b:2  +:2  c:2
//      -x^2               -1:2 *:2  x:2  ^:1  2:1      i.e. (-1*x)^2
//      x! (dummy 0)       x:1  !:1  0:1
//
// An operator at level L takes as its left operand the token before it when
// that token has level L, else the longest run of tokens ending there whose
// levels all exceed L; likewise to the right.  The outermost operators sit at
// level 1.  organize() puts any well-formed array into level normal form:
// no skipped levels, no parentheses around a lone operand, and no sum inside a
// sum or product inside a product (these are merged, with the operators of a
// sum after a minus, or a product after a divide, swapped).
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>

// ---------------------------------------------------------------- tokens

enum token_kind : int32_t {
    K_CONSTANT = 0,  // value.constant holds a double
    K_VARIABLE = 1,  // value.variable holds an encoded variable (below)
    K_OPERATOR = 2,  // value.op holds an operator code (below)
};

enum op_code : int32_t {
    OP_PLUS = 1,       // a + b
    OP_MINUS = 2,      // a - b
    OP_TIMES = 3,      // a * b, also implied: 2x, x y, (a)b
    OP_DIVIDE = 4,     // a / b
    OP_POWER = 5,      // a ^ b
    OP_FACTORIAL = 6,  // a !  (right operand is a dummy constant 0)
    OP_NEGATE = 7,     // parser only: becomes -1 * operand before storing
    OP_MODULUS = 8,    // a % b, the remainder
};

struct token {
    int32_t kind;   // token_kind
    int32_t level;  // parenthesis depth, 1 = outermost
    union {
        double constant;
        int32_t variable;
        int32_t op;
    } value;
};

// ---------------------------------------------------------------- variables
//
// A variable is a non-negative 32-bit integer:
//   bits 0-13   base code (VAR_BASE_MASK)
//   bits 14-19  subscript field: 0 none, s+1 for subscript s (0..62)
//   bits 28-30  prime count, VAR_PRIME_STEP per trailing apostrophe

enum var_code : int32_t {
    VC_NULL = 0,     // printed "null"
    VC_E = 1,        // e#, the constant e
    VC_PI = 2,       // pi or p#
    VC_I = 3,        // i#, the imaginary unit
    VC_SIGN = 4,     // sign, sign1, ...: an unknown +1 or -1
    VC_ALL = 5,      // "all" in place of a variable argument
    VC_ANSWER = 6,   // left side built for a numeric evaluation
    VC_TEMP = 7,     // temp, temp1, ...
    VC_INTEGER = 8,  // integer, integer1, ...: any integer
};

constexpr int32_t VAR_BASE_MASK = 0x3fff;
constexpr int VAR_SUBSCRIPT_SHIFT = 14;
constexpr int32_t VAR_SUBSCRIPT_MASK = 63;  // after shifting
constexpr int32_t VAR_PRIME_STEP = 0x10000000;
constexpr int32_t VAR_FIRST_NAMED = 65;     // named variable k is 65 + k

constexpr int MAX_VAR_NAMES = 8000;  // table entries, the last stays null
constexpr int MAX_VAR_LEN = 80;      // longest variable name

inline int32_t var_base(long v) { return (int32_t)(v & VAR_BASE_MASK); }
inline int32_t var_subscript_field(long v) {
    return (int32_t)((v >> VAR_SUBSCRIPT_SHIFT) & VAR_SUBSCRIPT_MASK);
}
// True for a variable that can be solved for or substituted: not e, pi, i or sign.
inline bool is_ordinary_var(long v) { return var_base(v) > VC_SIGN; }

extern char *var_names[MAX_VAR_NAMES];  // null-terminated table of names
extern char var_str[160];               // printable form of one variable

// ---------------------------------------------------------------- equation spaces

constexpr int N_EQUATIONS = 100;
constexpr int DEFAULT_N_TOKENS = 15000;
// The largest n_tokens: the input line buffer (n_tokens * 16 bytes, below)
// must stay within an int, which the line reader's size argument is.
constexpr int MAX_N_TOKENS = 0x7fffffff / 16;
constexpr int POLY_BUF_TOKENS = 7500;  // divisor, quotient, gcd_divisor

extern token *lhs[N_EQUATIONS];  // left sides, n_tokens tokens each
extern token *rhs[N_EQUATIONS];  // right sides
extern int n_lhs[N_EQUATIONS];   // 0 = empty space
extern int n_rhs[N_EQUATIONS];   // 0 = expression (or empty)
extern int n_equations;          // spaces whose arrays exist
extern int cur_equation;         // 0-based current space

// ---------------------------------------------------------------- work areas

extern int n_tokens;       // capacity of every expression
extern token *scratch;     // n_tokens + 10 tokens
extern token *tlhs;        // n_tokens tokens; also the input line buffer
extern token *trhs;        // n_tokens tokens
extern int n_tlhs, n_trhs;
extern token divisor[POLY_BUF_TOKENS];
extern token quotient[POLY_BUF_TOKENS];
extern token gcd_divisor[POLY_BUF_TOKENS];

// Size in bytes of the input line buffer kept in the storage of tlhs.
inline int input_buffer_size() { return n_tokens <= MAX_N_TOKENS ? n_tokens * 16 : MAX_N_TOKENS * 16; }

// ---------------------------------------------------------------- sizes on demand
//
// Unless -m fixes their size, the token areas (scratch, tlhs, trhs and every
// equation space) start at DEFAULT_N_TOKENS tokens each and grow, by
// TOKEN_AREA_GROWTH at a time, while all of them together stay within
// token_area_limit bytes: the line driver runs a line that ended in
// "Expression too big!" again at the larger size.  The polynomial buffers
// keep their fixed POLY_BUF_TOKENS.

constexpr size_t DEFAULT_TOKEN_AREA_LIMIT = (size_t)1 << 30;  // 1 GiB
constexpr int TOKEN_AREA_GROWTH = 4;

// Bytes the token areas may grow to; 0 when their size is fixed (-m).
extern size_t token_area_limit;

// The n_tokens the next growth gives: TOKEN_AREA_GROWTH times the present
// one, or less where the limit comes first; 0 when the areas cannot grow.
int next_token_area_size();

// Reallocates scratch, tlhs, trhs and every allocated space to tokens each
// (more than n_tokens), keeping what the spaces hold; n_tokens becomes
// tokens.  Pointers into the areas are stale afterwards.  False, with
// n_tokens unchanged, when memory is short (an area already enlarged stays
// in use: room beyond n_tokens is harmless).  The front end's spare pair of
// space arrays is its own to enlarge.
bool grow_token_areas(int tokens);

// ---------------------------------------------------------------- tolerances

extern double epsilon;        // 5e-14: cancellation to zero, equal constants
extern double small_epsilon;  // 5e-15: snapping products and quotients

// ---------------------------------------------------------------- per-command flags
// Reset by init_gvars() before start and after every abort.

extern int domain_check;  // tolerate one domain error in check_err()
extern int high_prec;     // print numbers with 20 digits
extern int partial_flag;  // how far fractions are split when expanding (default 1)
extern int symb_flag;     // symbolic simplification mode
extern int sign_flag;     // while set, every sign variable compares equal to every other
extern int in_calc_cmd;   // inside the calculate command

// ---------------------------------------------------------------- options (set command)

extern int debug_level;          // trace level; negative silences confirmations
extern int screen_columns;       // display width, 0 = no limit
extern int screen_rows;          // screen height, 0 = no paging
extern int case_sensitive_flag;  // variable names keep their case
extern int groupall;             // display2d: regroup and draw fractions
extern int preserve_roots;       // keep roots of constants symbolic
extern int true_modulus;         // make remainders non-negative
extern int color_flag;           // colour output
extern int finance_option;       // print constants with two decimals
extern int html_flag;            // HTML output mode
extern int test_mode;            // -t: no banner, no colour, no screen limits

// ---------------------------------------------------------------- aborts
//
// A command is abandoned by throwing abort_error; the prompt loop catches it,
// prints the message for its code and runs clean_up().

enum abort_code {
    ABORT_FPE = 2,        // "Operation aborted." (reason printed by the raiser)
    ABORT_REPORTED = 3,   // nothing more to print
    ABORT_INTERNAL = 13,  // "Operation abruptly aborted."
    ABORT_TOO_BIG = 14,   // "Expression too big!" then "Operation aborted."
    ABORT_TOO_DEEP = 15,  // "Operation aborted." (error_too_deep printed the reason)
    ABORT_INTERRUPT = 16, // "Interrupted.": the user pressed Ctrl-C
    ABORT_BUDGET = 17,    // a work budget was spent (core/budget.h); the prompt loop says which
};

// The deepest nesting of parentheses an expression may have: the walks of
// the simplifier and of the displays go down one call per level, and this
// keeps them well inside the machine stack at every work-area size.
constexpr int MAX_NESTING = 10000;

struct abort_error {
    int code;
};

[[noreturn]] void abort_command(int code);

// True for the aborts that a routine turning failures of a risky step into a
// quiet "no change" must pass on: internal faults, the user's interrupt and
// a spent work budget.
inline bool abort_passes_on(int code) {
    return code == ABORT_INTERNAL || code == ABORT_INTERRUPT || code == ABORT_BUDGET;
}

// Set by the interrupt handler (Ctrl-C), which does nothing else; cleared
// when the interrupt is thrown.  Loops that may run long poll it through
// poll_interrupt(): the round counters, the processor-time budgets and
// organize(), which ends every rewrite.
extern volatile sig_atomic_t interrupt_pending;
// Abandons the command with ABORT_INTERRUPT when Ctrl-C was pressed.
inline void poll_interrupt() {
    if (interrupt_pending) {
        interrupt_pending = 0;
        abort_command(ABORT_INTERRUPT);
    }
}
[[noreturn]] void error_huge();  // abort with ABORT_TOO_BIG
[[noreturn]] void error_too_deep();  // the nesting message, ABORT_TOO_DEEP
void check_err();                // turn a math-library errno into an abort

// ---------------------------------------------------------------- core routines

int init_mem();     // allocate scratch, tlhs, trhs; 1 on success
void init_gvars();  // reset the six per-command flags
void clean_up();    // reset after an abort
void clear_all();   // empty every space and forget every variable name
int var_name_count();                // names in var_names
void forget_var_names_from(int count);  // frees the names from index count on
int next_espace();  // index of an empty space, allocating one if needed
// Allocates empty spaces until count (at most N_EQUATIONS) exist; 0 when
// memory is short.
int allocate_espaces(int count);
int free_espaces();  // empty spaces, counting those not allocated yet
[[noreturn]] void no_free_espace();  // the two out-of-spaces messages, ABORT_REPORTED

int min_level(const token *p, int n);
int solved_equation(int i);
int found_var(const token *p, int n, long v);
int var_in_equation(int i, long v);
void subst_var_with_exp(token *p, int *np, const token *e, int m, long v);

int organize(token *p, int *np);
int organize_group(token *p, int *np, int start, int level, int *end);
void flatten_group(token *p, int first, int last, int level, int invert);

// Small builders for tests and rewriting passes.
inline token make_constant(double d, int level) {
    token t{};
    t.kind = K_CONSTANT;
    t.level = level;
    t.value.constant = d;
    return t;
}
inline token make_variable(long v, int level) {
    token t{};
    t.kind = K_VARIABLE;
    t.level = level;
    t.value.variable = (int32_t)v;
    return t;
}
inline token make_operator(int op, int level) {
    token t{};
    t.kind = K_OPERATOR;
    t.level = level;
    t.value.op = op;
    return t;
}

// In a check build (VX_CHECK_BUILD, the sanitizer build) verifies the
// invariants of an expression: odd length within n_tokens, operands and
// operators alternating, levels at least 1 and no operand shallower than an
// operator next to it.  Reports the routine named by where and aborts with
// ABORT_INTERNAL on a violation.  Does nothing in a release build.
void check_expr(const token *p, int n, const char *where);
