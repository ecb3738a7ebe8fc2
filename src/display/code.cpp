// The code command: solved equations as assignment statements of C, Java or
// integer C.
//
// Every group of the expression, the outermost included, gets its own
// parentheses, so the statement computes exactly what the levels say; a
// power group becomes a call of the power function (or x * x for a lone
// operand squared), a factorial group a call of fact, and in C a modulus
// group a call of fmod (C has no % between doubles).  An equation that would
// not be valid code, or would compute something else, is refused before
// anything of it prints.
#include "core/flag_guard.h"
#include "core/message.h"
#include "display/code.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "core/backup.h"
#include "core/fraction.h"
#include "core/list.h"
#include "core/walk.h"
#include "engine/expand/group.h"
#include "engine/expand/unfactor.h"
#include "engine/simplify/constant.h"
#include "engine/simplify/drivers.h"
#include "engine/simplify/power_merge.h"

namespace {

// Words of the language, and names the generated code itself uses, that a
// variable must not take.
const char *const c_reserved[] = {
    "auto", "break", "case", "char", "const", "continue", "default", "do", "double", "else",
    "enum", "extern", "float", "for", "goto", "if", "inline", "int", "long", "register",
    "restrict", "return", "short", "signed", "sizeof", "static", "struct", "switch", "typedef",
    "union", "unsigned", "void", "volatile", "while", "bool", "true", "false", "nullptr",
    "alignas", "alignof", "constexpr", "static_assert", "thread_local", "typeof",
    "typeof_unqual", "pow", "fmod", "fabs", "copysign", "fact", "E", "PI", nullptr};
const char *const java_reserved[] = {
    "abstract", "assert", "boolean", "break", "byte", "case", "catch", "char", "class", "const",
    "continue", "default", "do", "double", "else", "enum", "extends", "final", "finally",
    "float", "for", "goto", "if", "implements", "import", "instanceof", "int", "interface",
    "long", "native", "new", "package", "private", "protected", "public", "return", "short",
    "static", "strictfp", "super", "switch", "synchronized", "this", "throw", "throws",
    "transient", "try", "void", "volatile", "while", "true", "false", "null", "_", "Math",
    "MathSupport", nullptr};

bool reserved_name(const std::string &name, int java) {
    for (const char *const *w = java ? java_reserved : c_reserved; *w; w++)
        if (name == *w) return true;
    return false;
}


// Operator classes: the operators that may share a group.
int op_class(int op) {
    switch (op) {
    case OP_MINUS: return OP_PLUS;
    case OP_DIVIDE: return OP_TIMES;
    default: return op;
    }
}

// The operator of every group of p[0..n), in the order the printer opens
// them (the printer starts at depth start).  False when a group mixes
// operator classes or holds more than one power, factorial or modulus, a
// shape that level normal form never has and that the printer could not
// write as calls.
bool group_operators(const token *p, int n, int start, std::vector<int> &ops) {
    std::vector<int> open;  // group index at each depth above start
    std::vector<int> count;
    int d = start;
    for (int i = 0; i < n; i++) {
        int level = p[i].level;
        while (d > level) {
            open.pop_back();
            d--;
        }
        while (d < level) {
            open.push_back((int)ops.size());
            ops.push_back(0);
            count.push_back(0);
            d++;
        }
        if (p[i].kind != K_OPERATOR) continue;
        int g = open.back();
        int op = p[i].value.op;
        if (ops[g] != 0 && op_class(ops[g]) != op_class(op)) return false;
        if (ops[g] == 0) ops[g] = op;
        if (++count[g] > 1 && (op == OP_POWER || op == OP_FACTORIAL || op == OP_MODULUS))
            return false;
    }
    return true;
}

int printer_start(const token *p, int n) { return n >= 2 ? min_level(p, n) - 1 : p[0].level; }

void append_constant(double d, int integer, std::string &out) {
    char buf[400];
    if (integer) {
        snprintf(buf, sizeof buf, "%.0f", d);
        out += buf;
        return;
    }
    snprintf(buf, sizeof buf, "%#.16g", d);
    // 2.000000000000000 -> 2.0 and 1.000000000000000e+20 -> 1.0e+20.
    char *point = strchr(buf, '.');
    if (point) {
        char *q = point + 1;
        while (*q == '0') q++;
        if (*q == '\0' || *q == 'e') memmove(point + 2, q, strlen(q) + 1);
    }
    out += buf;
}

void append_token(const token &t, int java, int integer, std::string &out) {
    switch (t.kind) {
    case K_CONSTANT: append_constant(t.value.constant, integer, out); return;
    case K_VARIABLE: out += code_var_name(t.value.variable, java); return;
    default: break;
    }
    switch (t.value.op) {
    case OP_PLUS: out += " + "; return;
    case OP_MINUS: out += " - "; return;
    case OP_TIMES: out += " * "; return;
    case OP_DIVIDE: out += " / "; return;
    case OP_MODULUS: out += (java || integer) ? " % " : ", "; return;
    case OP_POWER: out += ", "; return;
    case OP_FACTORIAL: return;
    default: out += "(unknown operator)"; return;
    }
}

}  // namespace

namespace code_output {

// The left side must be one variable that can be assigned: not e#, pi or i#.
bool assignable(int i) {
    if (n_rhs[i] <= 0 || n_lhs[i] != 1 || lhs[i][0].kind != K_VARIABLE) return false;
    return var_base(lhs[i][0].value.variable) > VC_I;
}

refusal check_names(const token *p, int n, int java, const name_table &names,
                    name_table &fresh) {
    for (int i = 0; i < n; i += 2) {
        if (p[i].kind != K_VARIABLE) continue;
        long v = p[i].value.variable;
        std::string name = code_var_name(v, java);
        // e# and pi print as the language's own constants.
        if (var_base(v) != VC_E && var_base(v) != VC_PI && reserved_name(name, java))
            return CODE_INVALID;
        auto old = names.find(name);
        if (old != names.end() && old->second != v) return CODE_INVALID;
        auto now = fresh.emplace(name, v).first;
        if (now->second != v) return CODE_INVALID;
    }
    return CODE_OK;
}

// Checks the prepared space i.
refusal check_space(int i, int java, int integer, const name_table &names, name_table &fresh) {
    const token *p = rhs[i];
    int n = n_rhs[i];
    bool has_constant_name = false;
    for (int k = 0; k < n; k++) {
        const token &t = p[k];
        if (t.kind == K_CONSTANT && !std::isfinite(t.value.constant)) return CODE_INVALID;
        if (t.kind == K_VARIABLE && var_base(t.value.variable) <= VC_I) {
            if (var_base(t.value.variable) != VC_E && var_base(t.value.variable) != VC_PI)
                return CODE_INVALID;  // i#, or a code no variable should have
            has_constant_name = true;
        }
        // The remainder of C and Java takes the sign of the dividend; with
        // true_modulus the equation means the non-negative one.
        if (is_op(t, OP_MODULUS) && true_modulus) return CODE_INVALID;
    }
    std::vector<int> ops;
    if (!group_operators(p, n, printer_start(p, n), ops)) return CODE_INVALID;
    if (check_names(lhs[i], n_lhs[i], java, names, fresh) != CODE_OK) return CODE_INVALID;
    if (check_names(p, n, java, names, fresh) != CODE_OK) return CODE_INVALID;
    if (integer) {
        if (has_constant_name || !int_expr(p, n)) return CODE_NOT_INTEGER;
        // "%.0f" of a larger constant is no literal of any integer type.
        for (int k = 0; k < n; k += 2)
            if (p[k].kind == K_CONSTANT && std::fabs(p[k].value.constant) >= 0x1p63)
                return CODE_NOT_INTEGER;
    }
    return CODE_OK;
}

// Simplification for integer code and regrouping, with roots of constants
// evaluated; in_calc_cmd is cleared again on every way out.
void prepare(int i, int integer) {
    const flag_guard<int> evaluating(in_calc_cmd, 1);
    if (integer) {
        elim_loop(rhs[i], &n_rhs[i]);
        uf_repeat_always(rhs[i], &n_rhs[i]);
    }
    group_sub(i);
}

}  // namespace code_output

namespace {

// Groups the printer opens in [from, to) when it enters at depth d.
size_t groups_opened(const token *p, int from, int to, int d) {
    size_t count = 0;
    for (int j = from; j < to; j++) {
        while (d > p[j].level) d--;
        while (d < p[j].level) {
            d++;
            count++;
        }
    }
    return count;
}

// The power group at depth d that opens at token i, when its exponent is a
// real odd root (a fraction with an odd denominator, 1/3 or -2/5) and its
// base is not known positive: Vorelix takes the real root of a negative
// base ((-8)^(1/3) = -2), where pow gives NaN.  Writes the call that does
// the same into out: copysign(pow(fabs(B), E), B) for an odd numerator,
// pow(fabs(B), E) for an even one.  *end: the group's end.  False, writing
// nothing, for any other power.
bool odd_root_call(const token *p, int n, int i, int d, int java, int integer, std::string &out,
                   int *end) {
    int ge = i, pw = -1;
    while (ge < n && p[ge].level >= d) {
        if (pw < 0 && p[ge].kind == K_OPERATOR && p[ge].level == d) pw = ge;
        ge++;
    }
    double t, num, den;
    if (pw < 0 || !constant_exponent_value(p, pw + 1, ge, &t) || exponent_branch_of(t) != EXP_ODD_ROOT ||
        known_positive(p, i, pw))
        return false;
    f_to_fraction(t, &num, &den);
    std::string base, expo;
    code_text(p + i, pw - i, java, integer, base);
    code_text(p + pw + 1, ge - pw - 1, java, integer, expo);
    std::string root = std::string(java ? "Math.pow(Math.abs(" : "pow(fabs(") + base + "), " + expo + ")";
    if (std::fmod(num, 2.0) != 0.0)
        out += std::string(java ? "Math.copySign(" : "copysign(") + root + ", " + base + ")";
    else
        out += root;
    *end = ge;
    return true;
}

}  // namespace

std::string code_var_name(long v, int java) {
    list_var(v, java ? LANG_JAVA : LANG_C);
    std::string name = var_str;
    int primes = (int)((v >> 28) & 7);
    if (primes > 0) {
        name += "_prime";
        if (primes > 1) name += std::to_string(primes);
    }
    return name;
}

int int_expr(const token *p, int n) {
    for (int k = 0; k < n; k++) {
        const token &t = p[k];
        if (t.kind == K_CONSTANT && !(std::isfinite(t.value.constant) &&
                                      std::trunc(t.value.constant) == t.value.constant))
            return 0;
        if (is_op(t, OP_POWER)) {
            const token &base = p[k - 1], &expo = p[k + 1];
            if (base.level != t.level || expo.level != t.level || expo.kind != K_CONSTANT ||
                expo.value.constant != 2.0)
                return 0;
        }
    }
    return 1;
}

void code_text(const token *p, int n, int java, int integer, std::string &out) {
    if (n <= 0) return;
    const int start = printer_start(p, n);
    std::vector<int> ops;
    group_operators(p, n, start, ops);
    int d = start;
    size_t g = 0;
    for (int i = 0; i < n; i++) {
        int level = p[i].level;
        while (d > level) {
            out += ')';
            d--;
        }
        bool squared = false;
        int root_end = -1;
        while (d < level) {
            d++;
            int op = g < ops.size() ? ops[g] : 0;
            if (op == OP_POWER && odd_root_call(p, n, i, d, java, integer, out, &root_end)) {
                g += groups_opened(p, i, root_end, d - 1);
                d--;
                break;
            }
            g++;
            // A lone operand squared (only the innermost group can be one).
            squared = op == OP_POWER && d == level && i + 2 < n && p[i + 1].level == d &&
                      p[i + 2].level == d && p[i + 2].kind == K_CONSTANT &&
                      p[i + 2].value.constant == 2.0;
            if (op == OP_POWER && !squared) out += java ? "Math.pow" : "pow";
            if (op == OP_FACTORIAL) out += java ? "MathSupport.fact" : "fact";
            if (op == OP_MODULUS && !java && !integer) out += "fmod";
            out += '(';
        }
        if (root_end >= 0) {
            i = root_end - 1;
            continue;
        }
        append_token(p[i], java, integer, out);
        if (squared) {
            out += " * ";
            append_token(p[i], java, integer, out);
            i += 2;
        }
        if (is_op(p[i], OP_FACTORIAL)) i++;  // its dummy operand prints nothing
    }
    while (d > start) {
        out += ')';
        d--;
    }
}

int list_c_code(const token *p, int n, int java, int integer) {
    std::string text;
    code_text(p, n, java, integer, text);
    msg_put(gfp, text.c_str());
    return (int)text.size();
}

void list_c_equation(int i, int java, int integer) {
    std::string text;
    code_text(lhs[i], n_lhs[i], java, integer, text);
    text += " = ";
    code_text(rhs[i], n_rhs[i], java, integer, text);
    text += ";\n";
    msg_put(gfp, text.c_str());
}
