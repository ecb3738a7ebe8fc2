// Definitions of the process-wide data declared in expr.h.
#include "core/expr.h"

// Gives the shared state its storage and starting values. Whatever has no initialiser starts as
// zero or null, so no space exists at first and the work area pointers are unusable until init_mem
// succeeds.
char *var_names[MAX_VAR_NAMES];
char var_str[160];

token *lhs[N_EQUATIONS];
token *rhs[N_EQUATIONS];
int n_lhs[N_EQUATIONS];
int n_rhs[N_EQUATIONS];
int n_equations;
int cur_equation;

int n_tokens = DEFAULT_N_TOKENS;
size_t token_area_limit = DEFAULT_TOKEN_AREA_LIMIT;
token *scratch;
token *tlhs;
token *trhs;
int n_tlhs, n_trhs;
token divisor[POLY_BUF_TOKENS];
token quotient[POLY_BUF_TOKENS];
token gcd_divisor[POLY_BUF_TOKENS];

// Both guarded by transcript mode_edges (sums and products of constants)
// and ToleranceEdges.CompareConstants.
double epsilon = 5e-14;
double small_epsilon = 5e-15;

int domain_check;
int high_prec;
// Must agree with the value init_gvars restores.
int partial_flag = 1;
int symb_flag;
int sign_flag;
int in_calc_cmd;

int debug_level;
int screen_columns = 80;
int screen_rows = 24;
int case_sensitive_flag;
int groupall = 1;
int preserve_roots = 1;
int true_modulus;
int color_flag = 1;
int finance_option;
int html_flag;
volatile sig_atomic_t interrupt_pending;
int test_mode;
