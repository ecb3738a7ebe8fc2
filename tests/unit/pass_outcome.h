// Running a pass or driver on a parsed expression and comparing what two of
// them did, for the differential tests of the rewrites.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "core/expr.h"
#include "core/parse.h"

// The tokens of text, or none when it does not parse.
inline std::vector<token> parse_text(const std::string &text) {
    std::vector<token> p((size_t)n_tokens);  // room for the parser; cut to size below
    int n = 0;
    try {
        if (!parse_section(p.data(), &n, text.c_str()) || n == 0) return {};
    } catch (const abort_error &) {
        return {};
    }
    p.resize((size_t)n);
    return p;
}

struct outcome {
    std::vector<token> tokens;
    int result = 0;
    int abort_code = 0;
};

// Runs pass on a copy of e (with room to grow) and records what it did.
template <class Pass> outcome run_pass(const std::vector<token> &e, Pass pass) {
    static std::vector<token> p;
    p.resize((size_t)n_tokens);
    memcpy(p.data(), e.data(), sizeof(token) * e.size());
    int n = (int)e.size();
    outcome o;
    init_gvars();
    try {
        o.result = pass(p.data(), &n);
    } catch (const abort_error &a) {
        o.abort_code = a.code;
    }
    o.tokens.assign(p.begin(), p.begin() + n);
    return o;
}

// Token by token, so that a union's unused bytes do not count.
inline bool same_tokens(const std::vector<token> &a, const std::vector<token> &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++) {
        if (a[i].kind != b[i].kind || a[i].level != b[i].level) return false;
        if (a[i].kind == K_CONSTANT) {
            if (memcmp(&a[i].value.constant, &b[i].value.constant, sizeof(double)) != 0) return false;
        } else if (a[i].value.op != b[i].value.op) {
            return false;
        }
    }
    return true;
}
