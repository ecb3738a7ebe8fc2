// Shared set-up for the tests of the polynomial routines: expressions typed
// as text through the real parser, and a comparison of results that is blind
// to the order of terms and factors (both sides expanded and simplified,
// then compared with se_compare).
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/expr.h"
#include "core/list.h"
#include "core/parse.h"
#include "engine/expand/unfactor.h"
#include "engine/simplify/compare.h"
#include "engine/simplify/drivers.h"
#include "fresh_session.h"

class PolyFixture : public ::testing::Test {
protected:
    void SetUp() override {
        session_ = std::make_unique<fresh_session>();
        ASSERT_TRUE(session_->ready());
    }
    void TearDown() override { session_.reset(); }

    std::unique_ptr<fresh_session> session_;

    // The expression typed as text, in an array with room for n_tokens.
    struct expr {
        std::vector<token> t;
        int n = 0;
        token *p() { return t.data(); }
    };
    static expr parse(const char *text) {
        expr e;
        e.t.assign((size_t)n_tokens + 16, token{});
        std::string s = text;
        str_tolower(s.data());
        EXPECT_NE(parse_section(e.t.data(), &e.n, s.c_str()), nullptr) << text;
        return e;
    }
    static long var(const char *name) {
        long v = 0;
        EXPECT_NE(parse_var(&v, name), nullptr) << name;
        return v;
    }

    static std::string text(const token *p, int n) {
        int len = list_string_sub(p, n, nullptr, 0);
        std::vector<char> out((size_t)len + 1, '\0');
        list_string_sub(p, n, out.data(), 0);
        return out.data();
    }

    // p[0..n) equals the expression typed as expected, once both are expanded
    // and simplified.
    static testing::AssertionResult same(const token *p, int n, const char *expected) {
        expr a;
        a.t.assign((size_t)n_tokens + 16, token{});
        std::copy(p, p + n, a.t.begin());
        a.n = n;
        expr b = parse(expected);
        for (expr *e : {&a, &b}) {
            uf_simp(e->p(), &e->n);
            simp_loop(e->p(), &e->n);
        }
        int opposite;
        if (se_compare(a.p(), a.n, b.p(), b.n, &opposite) && !opposite)
            return testing::AssertionSuccess();
        return testing::AssertionFailure()
               << "got " << text(p, n) << " (" << text(a.p(), a.n) << "), expected " << expected;
    }
};
