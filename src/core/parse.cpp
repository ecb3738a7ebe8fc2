// The parser: one left-to-right scan that writes every operand and
// operator as a token at the current parenthesis depth, then the precedence
// passes that raise the levels of the tighter-binding sub-expressions, then
// organize.  No recursion and no operator stack.  Binding from the tightest:
// ! ; ^ (right to left) ; unary minus ; * / % ; + -.
//
//   2x^2      scanned  2:1 *:1 x:1 ^:1 2:1
//             powers   2:1 *:1 x:2 ^:2 2:2
//             products 2:2 *:2 x:3 ^:3 2:3   organize: 2:1 *:1 x:2 ^:2 2:2
//   -x^2      scanned  -1:1 neg:1 x:1 ^:1 2:1
//             powers   -1:1 neg:1 x:2 ^:2 2:2
//             negation -1:2 *:2 x:3 ^:3 2:3  (-1 times x^2)
//
// The calls sqrt(u), exp(u) and abs(u) are read as u^0.5, e#^u and |u|,
// each an operand group of its own; any other name before "(" is refused.
//
// Capacity: the scan writes at most 4 tokens per character and checks before
// every character that no more than n_tokens - 6 are written, so a section
// that would not fit aborts with ABORT_TOO_BIG (error_huge) before any write
// past n_tokens.  The passes after the scan never change the length.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "core/message.h"
#include "core/parse.h"

namespace {

bool is_digit(int c) { return c >= '0' && c <= '9'; }
int lower(int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

// True when s starts with the lower-case word w, in any case.
bool starts_with_word(const char *s, const char *w) {
    for (; *w; s++, w++)
        if (lower((unsigned char)*s) != *w) return false;
    return true;
}

// text is not terminated at len, so the lengths are compared first; strncmp alone would let the
// name "ab" match a stored "abc".
bool same_name(const char *stored, const char *text, int len) {
    if ((int)strlen(stored) != len) return false;
    return case_sensitive_flag ? strncmp(stored, text, (size_t)len) == 0
                               : strncasecmp(stored, text, (size_t)len) == 0;
}

constexpr int MAX_ABS_NESTING = 10;

}  // namespace

// ---------------------------------------------------------------- variables

const char *parse_var(long *v, const char *text) {
    if (!text || !isvarchar((unsigned char)text[0])) return nullptr;
    int run = 0;  // letters, '_' and '\', no digits
    while (isvarchar((unsigned char)text[run]))
        if (++run > MAX_VAR_LEN) return nullptr;

    int base = 0;
    if (run == 4 && starts_with_word(text, "sign"))
        base = VC_SIGN;
    else if (run == 7 && starts_with_word(text, "integer"))
        base = VC_INTEGER;
    else if (run == 4 && starts_with_word(text, "temp"))
        base = VC_TEMP;

    const char *cp;
    int64_t val;
    if (base) {
        cp = text + run;
        val = base;
        int field = 0;
        if (is_digit((unsigned char)*cp)) {
            int s = 0;
            for (; is_digit((unsigned char)*cp); cp++)
                if (s <= 62) s = s * 10 + (*cp - '0');  // stays above 62 once there
            if (s > 62) return nullptr;
            field = s + 1;
            val += (int64_t)field << VAR_SUBSCRIPT_SHIFT;
        }
        if (base == VC_SIGN) sign_array[field] = 1;
    } else {
        if (text[1] == '#') {
            switch (lower((unsigned char)text[0])) {
            case 'i': *v = VC_I; return text + 2;
            case 'e': *v = VC_E; return text + 2;
            case 'p': *v = VC_PI; return text + 2;
            default: break;
            }
        }
        if (run == 2 && starts_with_word(text, "pi")) {
            *v = VC_PI;
            return text + 2;
        }
        int len = 0;
        while (isvarchar((unsigned char)text[len]) || is_digit((unsigned char)text[len]))
            if (++len > MAX_VAR_LEN) return nullptr;
        int k = 0;
        for (; k < MAX_VAR_NAMES - 1 && var_names[k]; k++)
            if (same_name(var_names[k], text, len)) break;
        if (k >= MAX_VAR_NAMES - 1) {
            msg_text("%s\n", "Maximum number of variable names reached.");
            msg_text("Please restart or use \"clear all\".\n");
            return nullptr;
        }
        if (!var_names[k]) {
            char *name = (char *)malloc((size_t)len + 1);
            if (!name) {
                msg_text("%s\n", "Out of memory!  (can't malloc()).");
                return nullptr;
            }
            memcpy(name, text, (size_t)len);
            name[len] = '\0';
            var_names[k] = name;
        }
        val = VAR_FIRST_NAMED + k;
        cp = text + len;
    }
    for (; *cp == '\''; cp++) {
        val += VAR_PRIME_STEP;
        if (val > INT32_MAX) return nullptr;  // an eighth prime
    }
    *v = (long)val;
    return cp;
}

int var_is_const(long v, double *d) {
    if (v == VC_E) {
        *d = 2.718281828459045;
        return 1;
    }
    if (v == VC_PI) {
        *d = 3.141592653589793;
        return 1;
    }
    return 0;
}

// Operands sit at even indices and operators at odd ones, here and in the passes below. The
// constant takes over the level of the variable, so the grouping is unchanged.
int subst_constants(token *p, int *np) {
    int changed = 0;
    for (int i = 0; i < *np; i += 2) {
        double d;
        if (p[i].kind == K_VARIABLE && var_is_const(p[i].value.variable, &d)) {
            p[i] = make_constant(d, p[i].level);
            changed = 1;
        }
    }
    return changed;
}

// ---------------------------------------------------------------- precedence passes

void binary_parenthesize(token *p, int n, int i) {
    if ((n & 1) == 0 || i < 1 || i >= n - 1 || p[i].kind != K_OPERATOR)
        msg_text("Invalid use of binary_parenthesize().\n");
    if (i < 1 || i >= n - 1) return;  // no operands to take in
    const int L = p[i].level;
    const bool left_deeper = p[i - 1].level > L;
    const bool right_deeper = p[i + 1].level > L;
    p[i - 1].level++;
    p[i].level++;
    p[i + 1].level++;
    if (left_deeper)
        for (int j = i - 2; j >= 0 && p[j].level > L; j--) p[j].level++;
    if (right_deeper)
        for (int j = i + 2; j < n && p[j].level > L; j++) p[j].level++;
}

void prior_sub(token *p, int n) {
    for (int i = 1; i < n; i += 2)
        if (p[i].kind == K_OPERATOR && p[i].value.op == OP_FACTORIAL) binary_parenthesize(p, n, i);
    // Right to left, so that a^b^c is a^(b^c) and a negation takes the whole
    // tower of powers after it: -x^2 is -1*(x^2), x^-y^2 is x^(-1*(y^2)).
    for (int i = n - 2; i >= 1; i -= 2) {
        if (p[i].kind != K_OPERATOR) continue;
        if (p[i].value.op == OP_NEGATE) p[i].value.op = OP_TIMES;
        else if (p[i].value.op != OP_POWER) continue;
        binary_parenthesize(p, n, i);
    }
    for (int i = 1; i < n; i += 2) {
        if (p[i].kind != K_OPERATOR) continue;
        int op = p[i].value.op;
        if (op == OP_TIMES || op == OP_DIVIDE || op == OP_MODULUS) binary_parenthesize(p, n, i);
    }
}

// ---------------------------------------------------------------- scanning

namespace {

// The three names that may stand before "(": each call becomes an operand
// group of its own, so that sqrt(x)^2 is (x^0.5)^2.
enum call_kind { CALL_SQRT, CALL_EXP, CALL_ABS };

// An open call: the level its argument is written at, and what it becomes.
struct open_call {
    int inside;
    call_kind kind;
};

// How far a call raises the level before its argument: sqrt(u) is
// ((u)^0.5), exp(u) is (e#^(u)), abs(u) and |u| are (((u)^2)^0.5).
int call_depth(call_kind k) { return k == CALL_ABS ? 3 : 2; }

bool is_blank(int c) { return c == ' ' || c == '\t'; }

// The message for a name written before "(" that is not sqrt, exp or abs.
std::string call_refusal(const std::string &name) {
    struct hint {
        const char *name, *text;
    };
    static const hint hints[] = {
        {"sin", "sin(x) is not available; write (e#^(i#*x) - e#^(-i#*x))/(2*i#)."},
        {"cos", "cos(x) is not available; write (e#^(i#*x) + e#^(-i#*x))/2."},
        {"tan", "tan(x) is not available; write (e#^(i#*x) - e#^(-i#*x))/(i#*(e#^(i#*x) + e#^(-i#*x)))."},
        {"sinh", "sinh(x) is not available; write (e#^x - e#^(-x))/2."},
        {"cosh", "cosh(x) is not available; write (e#^x + e#^(-x))/2."},
        {"tanh", "tanh(x) is not available; write (e#^x - e#^(-x))/(e#^x + e#^(-x))."},
        {"ln", "ln(x) is not available: there are no logarithms."},
        {"log", "log(x) is not available: there are no logarithms."},
        {"sqr", "sqr(x) is not a function; write x^2 for the square, or sqrt(x) for the square root."},
    };
    for (const hint &h : hints)
        if (name == h.name) return h.text;
    std::string shown = name.size() > 20 ? name.substr(0, 20) + "..." : name;
    return "\"" + shown + "\" is not a function: only sqrt(), exp() and abs() are; write " +
           shown + "*(...) to multiply.";
}

}  // namespace

const char *parse_section(token *p, int *np, const char *text) {
    if (!text) return nullptr;
    const char *const start = text;
    int n = 0;
    int level = 1;
    bool operand = false;  // an operand was just seen
    int abs_level[MAX_ABS_NESTING];
    int abs_start[MAX_ABS_NESTING];  // where the text of each open |...| begins
    int n_abs = 0;
    std::vector<open_call> calls;

    auto error_at = [&](const char *at, const char *message) -> const char * {
        put_up_arrow((int)(at - start), message);
        return nullptr;
    };
    auto put = [&](const token &t) {
        if (n >= n_tokens) error_huge();  // never reached: the per-character check is stricter
        p[n++] = t;
    };
    auto put_sign_times = [&]() {
        long v;
        next_sign(&v);
        put(make_variable(v, level));
        put(make_operator(OP_TIMES, level));
    };
    auto raise_level = [&](int by) {
        level += by;
        if (level - 1 > MAX_NESTING) error_too_deep();  // before any pass walks it
    };

    const char *cp = text;
    for (;; cp++) {
        const int c = (unsigned char)*cp;
        switch (c) {
        case ' ':
        case '\t': continue;
        case '\0':
        case '\n':
        case ';':
        case '=':
            if (n_abs > 0 || (n > 0 && !operand)) return error_at(cp, "Syntax error.");
            if (level != 1) return error_at(cp, "Missing right parenthesis.");
            goto scanned;
        case '(':
        case '[':
            if (operand) return error_at(cp, "Syntax error.");
            raise_level(1);
            continue;
        case ')':
        case ']':
            if (!calls.empty() && level == calls.back().inside) {
                if (!operand) return error_at(cp, "Syntax error.");  // sqrt()
                if (n > n_tokens - 6) error_huge();
                const open_call call = calls.back();
                calls.pop_back();
                if (call.kind == CALL_SQRT) {
                    put(make_operator(OP_POWER, level - 1));
                    put(make_constant(0.5, level - 1));
                } else if (call.kind == CALL_ABS) {
                    put(make_operator(OP_POWER, level - 1));
                    put(make_constant(2.0, level - 1));
                    put(make_operator(OP_POWER, level - 2));
                    put(make_constant(0.5, level - 2));
                }
                level -= call_depth(call.kind);
                continue;
            }
            level--;
            if (level < 1 || (n_abs > 0 && level < abs_level[n_abs - 1]))
                return error_at(cp, "Too many right parentheses.");
            if (!operand) return error_at(cp, "Syntax error.");
            continue;
        default: break;
        }

        if (n > n_tokens - 6) error_huge();

        switch (c) {
        case '!':
            if (!operand) return error_at(cp, "Syntax error.");
            put(make_operator(OP_FACTORIAL, level));
            put(make_constant(0.0, level));
            continue;
        case '*':
        case '/':
        case '%':
        case '^':
            if (!operand) return error_at(cp, "Syntax error.");
            put(make_operator(c == '*'   ? OP_TIMES
                              : c == '/' ? OP_DIVIDE
                              : c == '%' ? OP_MODULUS
                                         : OP_POWER,
                              level));
            operand = false;
            continue;
        case '|':
            if (!operand) {
                if (n_abs >= MAX_ABS_NESTING) {
                    msg_text("%s\n", "Too many nested absolute values.");
                    return nullptr;
                }
                raise_level(call_depth(CALL_ABS));
                abs_start[n_abs] = n;
                abs_level[n_abs++] = level;
            } else {
                if (n_abs == 0 || level != abs_level[n_abs - 1])
                    return error_at(cp, "Syntax error.");
                // |x| is stored as ((x)^2)^0.5, each power a group of its own,
                // and |z| of a z holding i# as (z*z')^0.5 with z' the
                // conjugate (i# written -1*i#), its variables taken as real:
                // |3+4*i#| is 5, not 3+4*i#.
                const int from = abs_start[n_abs - 1];
                bool complex_content = false;
                for (int k = from; k < n; k++)
                    if (p[k].kind == K_VARIABLE && p[k].value.variable == VC_I) complex_content = true;
                if (complex_content) {
                    const int end = n;
                    int n_i = 0;
                    for (int k = from; k < end; k++)
                        if (p[k].kind == K_VARIABLE && p[k].value.variable == VC_I) n_i++;
                    if (n + 1 + (end - from) + 2 * n_i + 2 > n_tokens - 6) error_huge();
                    for (int k = from; k < end; k++) p[k].level++;
                    put(make_operator(OP_TIMES, level));
                    for (int k = from; k < end; k++) {
                        token t = p[k];
                        if (t.kind == K_VARIABLE && t.value.variable == VC_I) {
                            put(make_constant(-1.0, t.level + 1));
                            put(make_operator(OP_TIMES, t.level + 1));
                            t.level++;
                        }
                        put(t);
                    }
                } else {
                    put(make_operator(OP_POWER, level - 1));
                    put(make_constant(2.0, level - 1));
                }
                put(make_operator(OP_POWER, level - 2));
                put(make_constant(0.5, level - 2));
                level -= call_depth(CALL_ABS);
                n_abs--;
            }
            continue;
        default: break;
        }

        if ((c == '+' || c == '-') && operand) {
            put(make_operator(c == '+' ? OP_PLUS : OP_MINUS, level));
            operand = false;
            if (c == '+' && cp[1] == '/' && cp[2] == '-') {
                put_sign_times();  // a +/- b is a + sign1*b
                cp += 2;
            }
            continue;
        }
        if (c == '+' && cp[1] == '/' && cp[2] == '-') {  // no operand before it
            put_sign_times();
            cp += 2;
            continue;
        }
        if (c == '-') {
            // A minus sign before a number belongs to the number, except where
            // a power or factorial follows: -2^2 is -(2^2), -3! is -(3!).
            bool negate = !is_digit((unsigned char)cp[1]) && cp[1] != '.';
            if (!negate) {
                char *end = nullptr;
                errno = 0;
                strtod(cp, &end);
                errno = 0;
                const char *q = end;
                while (is_blank((unsigned char)*q)) q++;
                negate = end != cp && (*q == '^' || *q == '!');
            }
            if (negate) {
                // unary minus: -1 times the following operand, bound by prior_sub
                put(make_constant(-1.0, level));
                put(make_operator(OP_NEGATE, level));
                continue;
            }
        }

        if (is_digit(c) || c == '.' || c == '+' || c == '-') {
            if (operand) return error_at(cp, "Syntax error.");  // as in 2 3 or x 2
            const char *num = cp;
            const char *q = cp;
            if (*q == '+' || *q == '-') q++;
            // Only decimal (or hexadecimal) numerals: strtod would also take
            // "inf" and "nan" after a sign, which are not numbers here.
            if (!is_digit((unsigned char)*q) && *q != '.')
                return error_at(num, "Error parsing constant.");
            errno = 0;
            char *end = nullptr;
            double d = strtod(num, &end);
            // strtod also reports ERANGE on underflow; a tiny number that
            // rounds to 0 or a subnormal is accepted as that value.
            bool overflow = errno == ERANGE && std::isinf(d);
            errno = 0;
            if (end == num) return error_at(num, "Error parsing constant.");
            if (overflow) return error_at(num, "Constant out of range.");
            put(make_constant(d, level));
            operand = true;
            cp = end - 1;
            continue;
        }

        if (isvarchar(c)) {
            // A name directly before "(" is a call: sqrt, exp and abs are read
            // as powers, every other name is refused.
            const char *name_end = cp;
            while (isvarchar((unsigned char)*name_end) || is_digit((unsigned char)*name_end))
                name_end++;
            const char *q = name_end;
            while (is_blank((unsigned char)*q)) q++;
            if (*q == '(' || *q == '[') {
                std::string name(cp, name_end);
                for (char &ch : name) ch = (char)lower((unsigned char)ch);
                call_kind kind;
                if (name == "sqrt")
                    kind = CALL_SQRT;
                else if (name == "exp")
                    kind = CALL_EXP;
                else if (name == "abs")
                    kind = CALL_ABS;
                else
                    return error_at(cp, call_refusal(name).c_str());
                if (operand) put(make_operator(OP_TIMES, level));  // 2sqrt(x)
                if (kind == CALL_EXP) {
                    put(make_variable(VC_E, level + 1));
                    put(make_operator(OP_POWER, level + 1));
                }
                raise_level(call_depth(kind));
                calls.push_back({level, kind});
                operand = false;
                cp = q;  // the "(" is taken
                continue;
            }
            if (operand) put(make_operator(OP_TIMES, level));  // 2x, x y, (a)b
            operand = true;
            if (starts_with_word(cp, "inf")) {
                put(make_constant(INFINITY, level));
                cp += (starts_with_word(cp, "infinity") ? 8 : 3) - 1;
                continue;
            }
            long v = 0;
            const char *end = parse_var(&v, cp);
            if (!end) return error_at(cp, "Invalid variable.");
            put(make_variable(v, level));
            cp = end - 1;
            continue;
        }

        return error_at(cp, "Syntax error.");
    }

scanned:
    if (n > 0) {
        prior_sub(p, n);
        organize(p, &n);
    }
    *np = n;
    const char *next = *cp == '=' ? cp + 1 : cp;
    input_column += (int)(next - start);
    return next;
}

const char *parse_equation(int i, const char *text) {
    if (!text || i < 0 || i >= n_equations || !lhs[i] || !rhs[i]) return nullptr;
    text = parse_section(lhs[i], &n_lhs[i], text);
    if (!text) return nullptr;
    const char *right = text;
    const int right_column = input_column;
    const char *rest = parse_section(rhs[i], &n_rhs[i], right);
    if (!rest) return nullptr;
    if (rest > right && rest[-1] == '=') {  // the right side ended at a second "="
        input_column = right_column;
        put_up_arrow((int)(rest - 1 - right), "Only one \"=\" is allowed in an equation.");
        return nullptr;
    }
    return rest;
}
