// A compact notation for token arrays with their levels, for tests of passes
// whose results depend on exact levels:  "x:1 +:1 2:2 *:2 y:2"  is x+2*y.
//
// Operands: numbers (strtod, also inf, -inf, nan), i#, e#, pi, sign, sign<s>
// (subscript s), and the letter names a..z, which map to named variables
// VAR_FIRST_NAMED + 0..25 (not entered in var_names: nothing here prints
// them by name).  Operators: + - * / ^ ! %.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "core/expr.h"

namespace tn {

inline long var(char letter) { return VAR_FIRST_NAMED + (letter - 'a'); }
inline long sign_var(int subscript = -1) {
    return VC_SIGN + ((long)(subscript + 1) << VAR_SUBSCRIPT_SHIFT);
}

inline int op_of(const std::string &s) {
    static const char ops[] = "+-*/^!?%";
    if (s.size() != 1) return 0;
    const char *q = strchr(ops, s[0]);
    return q ? (int)(q - ops) + 1 : 0;
}

inline std::vector<token> parse(const std::string &text) {
    std::vector<token> out;
    std::istringstream in(text);
    std::string item;
    while (in >> item) {
        size_t colon = item.rfind(':');
        if (colon == std::string::npos) throw std::invalid_argument("no level: " + item);
        std::string what = item.substr(0, colon);
        int level = std::atoi(item.c_str() + colon + 1);
        if (int op = op_of(what)) {
            out.push_back(make_operator(op, level));
        } else if (what == "i#") {
            out.push_back(make_variable(VC_I, level));
        } else if (what == "e#") {
            out.push_back(make_variable(VC_E, level));
        } else if (what == "pi") {
            out.push_back(make_variable(VC_PI, level));
        } else if (what.rfind("sign", 0) == 0) {
            int sub = what.size() > 4 ? std::atoi(what.c_str() + 4) : -1;
            out.push_back(make_variable(sign_var(sub), level));
        } else if (what.size() == 1 && what[0] >= 'a' && what[0] <= 'z') {
            out.push_back(make_variable(var(what[0]), level));
        } else {
            char *end;
            double d = strtod(what.c_str(), &end);
            if (*end) throw std::invalid_argument("bad token: " + item);
            out.push_back(make_constant(d, level));
        }
    }
    return out;
}

// Each token is formatted into a local buffer with snprintf and appended with
// std::string::append(const char *, size_t): no temporary strings, so no
// overlapping copies for the compiler to suspect when this is inlined.
inline std::string dump(const token *p, int n) {
    std::string s;
    for (int i = 0; i < n; i++) {
        const token &t = p[i];
        char buf[96];
        int len;
        if (t.kind == K_CONSTANT) {
            len = snprintf(buf, sizeof buf, "%.15g", t.value.constant);
        } else if (t.kind == K_OPERATOR) {
            int op = t.value.op;
            len = (op >= 1 && op <= 8) ? snprintf(buf, sizeof buf, "%c", "+-*/^!?%"[op - 1])
                                       : snprintf(buf, sizeof buf, "op?");
        } else {
            long v = t.value.variable;
            int sub = var_subscript_field(v);
            if (v == VC_I) len = snprintf(buf, sizeof buf, "i#");
            else if (v == VC_E) len = snprintf(buf, sizeof buf, "e#");
            else if (v == VC_PI) len = snprintf(buf, sizeof buf, "pi");
            else if (var_base(v) == VC_SIGN && sub) len = snprintf(buf, sizeof buf, "sign%d", sub - 1);
            else if (var_base(v) == VC_SIGN) len = snprintf(buf, sizeof buf, "sign");
            else if (v >= VAR_FIRST_NAMED && v < VAR_FIRST_NAMED + 26)
                len = snprintf(buf, sizeof buf, "%c", (char)('a' + (v - VAR_FIRST_NAMED)));
            else len = snprintf(buf, sizeof buf, "v%ld", v);
        }
        if (i) s.push_back(' ');
        s.append(buf, (size_t)len);
        len = snprintf(buf, sizeof buf, ":%d", t.level);
        s.append(buf, (size_t)len);
    }
    return s;
}

inline std::string dump(const std::vector<token> &e) { return dump(e.data(), (int)e.size()); }

// Canonical spelling of a notation string (so that "0.25" and ".25" agree).
inline std::string canon(const std::string &text) { return dump(parse(text)); }

}  // namespace tn
