// The one-line listing: infix text with parentheses rebuilt from the levels,
// one colour per parenthesis depth, and the printable names of variables.
#include "core/list.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/message.h"

FILE *gfp = stdout;

static int cur_color = -1;

static const int term_colors[7] = {32, 33, 31, 35, 34, 36, 37};
// The terminal's hues, darkened so that each has a contrast of at least 5:1
// on the page's white background (green, yellow, orange, red, magenta,
// cyan, blue).
static const char *const html_colors[7] = {"#007A00", "#806600", "#B04A00", "#C80000",
                                           "#A000A0", "#00707A", "#0000E0"};

void set_color(int index) {
    if (gfp != stdout || index == cur_color) return;
    int k = ((index % 7) + 7) % 7;
    if (color_flag) {
        if (html_flag) {
            if (cur_color >= 0) msg_list("</font>");
            msg_list("<font color=\"%s\">", html_colors[k]);
        } else {
            msg_list("\033[%dm", term_colors[k]);
        }
    }
    cur_color = index;
}

void default_color() { set_color(0); }

int shown_color() { return cur_color; }

void set_shown_color(int index) { cur_color = index; }

void reset_attr() {
    cur_color = -1;
    if (html_flag)
        msg_list("</font>");
    else if (color_flag)
        msg_list("\033[0m");
}

// Base name of a variable in the given output form, without subscript or primes.
static const char *var_base_name(long v, int language) {
    int32_t base = var_base(v);
    switch (base) {
    case VC_NULL: return "null";
    case VC_E: return language == LANG_C ? "E" : language == LANG_JAVA ? "Math.E"
                                          : language == LANG_EXPORT ? "%E" : "e#";
    case VC_PI: return language == LANG_C ? "PI" : language == LANG_JAVA ? "Math.PI"
                                           : language == LANG_EXPORT ? "%PI" : "pi";
    case VC_I: return language == LANG_EXPORT ? "%I" : "i#";
    case VC_SIGN: return "sign";
    case VC_ALL: return "all";
    case VC_ANSWER: return "answer";
    case VC_TEMP: return "temp";
    case VC_INTEGER: return "integer";
    default: break;
    }
    if (base < VAR_FIRST_NAMED) return "bad_variable";
    int k = base - VAR_FIRST_NAMED;
    if (k >= MAX_VAR_NAMES - 1 || var_names[k] == nullptr) return "bad_variable";
    return var_names[k];
}

int list_var(long v, int language) {
    size_t len = 0;
    var_str[0] = '\0';
    const char *name = var_base_name(v, language);
    len = strlen(name);
    if (len >= sizeof(var_str)) len = sizeof(var_str) - 1;
    memcpy(var_str, name, len);
    var_str[len] = '\0';
    int s = var_subscript_field(v);
    if (s) len += snprintf(var_str + len, sizeof(var_str) - len, "%d", s - 1);
    if (len >= sizeof(var_str)) len = sizeof(var_str) - 1;
    if (language == LANG_NORMAL) {
        int primes = (int)((v >> 28) & 7);
        for (; primes > 0 && len < sizeof(var_str) - 1; primes--) var_str[len++] = '\'';
        var_str[len] = '\0';
    }
    if (language == LANG_C || language == LANG_JAVA)
        for (size_t i = 0; i < len; i++)
            if (var_str[i] == '\\') var_str[i] = '_';
    return (int)len;
}

// The spelling of an operator in the one-line form (the fraction display uses
// the same spellings).
const char *list_op_text(int op) {
    switch (op) {
    case OP_PLUS: return " + ";
    case OP_MINUS: return " - ";
    case OP_TIMES: return "*";
    case OP_DIVIDE: return "/";
    case OP_POWER: return "^";
    case OP_FACTORIAL: return "!";
    case OP_MODULUS: return " % ";
    default: return "(unknown operator)";
    }
}

// The digits of the integer d, |d| < 1e15, as %g prints an integer of fewer
// digits than its precision; returns the length.  (Listing a long
// polynomial prints thousands of small integers.)
int list_integer_text(char *buf, size_t size, double d) {
    char digits[24];
    int k = 0;
    long long v = (long long)d;
    const bool negative = v < 0;
    if (negative) v = -v;
    do {
        digits[k++] = (char)('0' + v % 10);
        v /= 10;
    } while (v > 0);
    if ((size_t)k + 2 > size) return snprintf(buf, size, "%.12g", d);
    int len = 0;
    if (negative) buf[len++] = '-';
    while (k > 0) buf[len++] = digits[--k];
    buf[len] = '\0';
    return len;
}

// Formats one constant in the number format in force; returns its length.
static int format_constant(char *buf, size_t size, double d, int export_flag) {
    if (d == 0.0) d = 0.0;  // a negative zero prints as 0, as in the fraction display
    // An integer of at most 12 (20) digits prints as its digits.
    const double integer_limit = high_prec || export_flag ? 1e15 : 1e12;
    if (!finance_option && std::fabs(d) < integer_limit && std::trunc(d) == d) return list_integer_text(buf, size, d);
    if (high_prec || export_flag) return snprintf(buf, size, "%.20g", d);
    if (finance_option) return snprintf(buf, size, "%.2f", d);
    return snprintf(buf, size, "%.12g", d);
}

// Text of one operand or operator token.
static const char *token_text(const token &t, char *buf, size_t size, int export_flag) {
    switch (t.kind) {
    case K_CONSTANT: format_constant(buf, size, t.value.constant, export_flag); return buf;
    case K_VARIABLE:
        list_var(t.value.variable, export_flag ? LANG_EXPORT : LANG_NORMAL);
        return var_str;
    default: return list_op_text(t.value.op);
    }
}

bool list_negative_base(const token *p, int n, int i) {
    if (p[i].kind != K_CONSTANT || !(p[i].value.constant < 0.0)) return false;
    if (i + 1 >= n || p[i + 1].kind != K_OPERATOR || p[i + 1].level != p[i].level) return false;
    return p[i + 1].value.op == OP_POWER || p[i + 1].value.op == OP_FACTORIAL;
}

// Walks the expression, handing each piece of text to emit(text, depth_change).
// Colour changes are reported as emit(nullptr, colour index).
template <class Emit>
static void walk_expression(const token *p, int n, int export_flag, Emit emit) {
    // Room for the longest constant: "%.2f" of the largest double has 309
    // digits before the point.
    char buf[400];
    int base = min_level(p, n);
    int d = base;
    for (int i = 0; i < n; i++) {
        int level = p[i].level;
        while (d > level) {
            emit(")", -1);
            d--;
            emit(nullptr, d - base);
        }
        while (d < level) {
            d++;
            emit(nullptr, d - base);
            emit("(", -1);
        }
        const char *text = token_text(p[i], buf, sizeof buf, export_flag);
        if (list_negative_base(p, n, i)) {
            // (-2)^x: the minus of -2^x would apply to 2^x
            emit("(", -1);
            emit(text, -1);
            emit(")", -1);
        } else {
            emit(text, -1);
        }
        if (p[i].kind == K_OPERATOR && p[i].value.op == OP_FACTORIAL) i++;
    }
    while (d > base) {
        emit(")", -1);
        d--;
        emit(nullptr, d - base);
    }
}

// The text is gathered and written in one piece per colour change (standard
// output is unbuffered: a write per token made long results slow to print).
int list_proc(const token *p, int n, int export_flag) {
    int len = 0;
    std::string pending;
    walk_expression(p, n, export_flag, [&](const char *text, int color) {
        if (text) {
            len += (int)strlen(text);
            pending += text;
        } else {
            if (export_flag) return;  // the export form is plain text, to be read back
            if (color_flag && !pending.empty()) {  // the colour escape goes between
                msg_put(gfp, pending.c_str());
                pending.clear();
            }
            set_color(color);
        }
    });
    if (!pending.empty()) msg_put(gfp, pending.c_str());
    return len;
}

int list_string_sub(const token *p, int n, char *dst, int export_flag) {
    int len = 0;
    char *out = dst ? dst + strlen(dst) : nullptr;
    walk_expression(p, n, export_flag, [&](const char *text, int) {
        if (!text) return;
        size_t l = strlen(text);
        if (out) {
            memcpy(out, text, l);
            out += l;
            *out = '\0';
        }
        len += (int)l;
    });
    return len;
}

char *list_equation(int i, int export_flag) {
    if (i < 0 || i >= n_equations || n_lhs[i] <= 0) return nullptr;
    size_t size = (size_t)list_string_sub(lhs[i], n_lhs[i], nullptr, export_flag) + 2;
    if (n_rhs[i] > 0) size += 3 + (size_t)list_string_sub(rhs[i], n_rhs[i], nullptr, export_flag);
    char *s = (char *)malloc(size);
    if (!s) return nullptr;
    s[0] = '\0';
    list_string_sub(lhs[i], n_lhs[i], s, export_flag);
    if (n_rhs[i] > 0) {
        strcat(s, " = ");
        list_string_sub(rhs[i], n_rhs[i], s, export_flag);
    }
    if (export_flag) strcat(s, ";");
    return s;
}

int list1_sub(int i, int export_flag) {
    if (i < 0 || i >= n_equations || n_lhs[i] <= 0) return 0;
    list_proc(lhs[i], n_lhs[i], export_flag);
    if (n_rhs[i] > 0) {
        msg_list(" = ");
        list_proc(rhs[i], n_rhs[i], export_flag);
    }
    if (export_flag) msg_list(";");
    msg_list(high_prec ? "\n" : "\n\n");
    return 1;
}

void list_debug(int level, const token *left, int n_left, const token *right, int n_right) {
    if (debug_level < level) return;
    msg_list("debug %d: ", level);
    msg_expr(left, n_left);
    if (right && n_right > 0) {
        msg_list(" = ");
        msg_expr(right, n_right);
    }
    msg_list("\n");
}
