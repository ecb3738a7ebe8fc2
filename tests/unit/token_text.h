// Test helpers: write and read token arrays as "a:1 +:1 b:2" (each token with
// its level).  Operands are numbers, "inf", or variable names as the parser
// reads them (x, x12, e#, pi, i#, sign3, temp, x''); operators are
// + - * / ^ ! % and "neg" for the parser's OP_NEGATE.
#pragma once

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "core/expr.h"
#include "core/list.h"
#include "core/parse.h"

namespace {

inline int text_op(const std::string &s) {
    if (s == "+") return OP_PLUS;
    if (s == "-") return OP_MINUS;
    if (s == "*") return OP_TIMES;
    if (s == "/") return OP_DIVIDE;
    if (s == "^") return OP_POWER;
    if (s == "!") return OP_FACTORIAL;
    if (s == "%") return OP_MODULUS;
    if (s == "neg") return OP_NEGATE;
    return 0;
}

// Builds the token array of a text; a malformed item fails the calling test
// through an empty result.
inline std::vector<token> toks(const char *text) {
    std::vector<token> out;
    std::istringstream in(text);
    std::string item;
    while (in >> item) {
        size_t colon = item.rfind(':');
        if (colon == std::string::npos || colon == 0) return {};
        std::string what = item.substr(0, colon);
        int level = atoi(item.c_str() + colon + 1);
        if (int op = text_op(what)) {
            out.push_back(make_operator(op, level));
            continue;
        }
        if (what == "inf") {
            out.push_back(make_constant(INFINITY, level));
            continue;
        }
        char *end = nullptr;
        double d = strtod(what.c_str(), &end);
        if (end && *end == '\0') {
            out.push_back(make_constant(d, level));
            continue;
        }
        long v = 0;
        const char *rest = parse_var(&v, what.c_str());
        if (!rest || *rest) return {};
        out.push_back(make_variable(v, level));
    }
    return out;
}

// The variable's name as the one-line listing prints it.
inline std::string var_text(long v) {
    list_var(v, LANG_NORMAL);
    return var_str;
}

inline std::string dump(const token *p, int n) {
    static const char *ops[] = {"?", "+", "-", "*", "/", "^", "!", "neg", "%"};
    std::string s;
    for (int i = 0; i < n; i++) {
        if (i) s += ' ';
        const token &t = p[i];
        if (t.kind == K_CONSTANT) {
            char buf[40];
            snprintf(buf, sizeof buf, "%.15g", t.value.constant);
            s += buf;
        } else if (t.kind == K_VARIABLE) {
            s += var_text(t.value.variable);
        } else {
            int op = t.value.op;
            s += op >= 1 && op <= 8 ? ops[op] : "?";
        }
        s += ':';
        s += std::to_string(t.level);
    }
    return s;
}

inline std::string dump(const std::vector<token> &v) { return dump(v.data(), (int)v.size()); }

}  // namespace
