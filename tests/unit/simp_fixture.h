// Shared set-up for the unit tests of the like-term passes and the
// simplification drivers: work areas, the names a..z for the letter
// variables of the token notation, and the one-line listing of a result.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/expr.h"
#include "core/list.h"
#include "token_notation.h"

class SimpFixture : public ::testing::Test {
protected:
    void SetUp() override {
        if (!scratch) {
            ASSERT_TRUE(init_mem());
        }
        clear_all();
        // tn::var('a' + k) is VAR_FIRST_NAMED + k: give those codes names.
        for (int k = 0; k < 26; k++) {
            char name[2] = {(char)('a' + k), 0};
            var_names[k] = strdup(name);
        }
        symb_flag = 0;
        debug_level = 0;
        buf.assign((size_t)n_tokens, token{});
    }
    void TearDown() override {
        clear_all();
        symb_flag = 0;
    }

    // Loads an expression written in the token notation into buf.
    void load(const std::string &text) {
        std::vector<token> e = tn::parse(text);
        std::copy(e.begin(), e.end(), buf.begin());
        n = (int)e.size();
    }

    // The one-line listing of buf.
    std::string listing() const {
        int len = list_string_sub(buf.data(), n, nullptr, 0);
        std::vector<char> text((size_t)len + 1, '\0');
        list_string_sub(buf.data(), n, text.data(), 0);
        return std::string(text.data());
    }

    // The listing after normalising the levels, for raw pass results.
    std::string organized_listing() {
        organize(buf.data(), &n);
        return listing();
    }

    // Every token with its level, for failure messages: "x:1 +:1 2:2".
    std::string levels() const {
        std::string s;
        for (int i = 0; i < n; i++) {
            char one[64];
            const token &t = buf[(size_t)i];
            if (t.kind == K_CONSTANT)
                snprintf(one, sizeof one, "%.15g:%d ", t.value.constant, t.level);
            else if (t.kind == K_OPERATOR)
                snprintf(one, sizeof one, "op%d:%d ", t.value.op, t.level);
            else
                snprintf(one, sizeof one, "v%d:%d ", t.value.variable, t.level);
            s += one;
        }
        return s;
    }

    // Token-by-token equality of buf with an earlier copy.
    bool unchanged(const std::vector<token> &before) const {
        if ((int)before.size() != n) return false;
        for (int i = 0; i < n; i++) {
            const token &a = before[(size_t)i], &b = buf[(size_t)i];
            if (a.kind != b.kind || a.level != b.level) return false;
            if (a.kind == K_CONSTANT ? a.value.constant != b.value.constant
                                     : a.value.variable != b.value.variable)
                return false;
        }
        return true;
    }

    std::vector<token> buf;
    int n = 0;
};
