// Property checks of symbolic factoring: on expanded products of random
// polynomials (with repeated factors planted), every split poly_factor makes
// multiplies back to the expanded input, and no factor it leaves is a lone
// constant.
#include <string>
#include <vector>

#include "engine/expand/unfactor.h"
#include "engine/poly/factor.h"
#include "engine/simplify/drivers.h"
#include "engine/test_hooks.h"
#include "prop_common.h"

namespace {

class FactorProp : public ::testing::Test {
protected:
    void SetUp() override {
        prop_var("x");
        prop_var("y");
        debug_level = -1;
        driver_round_cap = 200;
    }

    static int pick(std::mt19937 &rng, int lo, int hi) {
        return std::uniform_int_distribution<int>(lo, hi)(rng);
    }

    // A factor of degree 1 or 2 in x (with y in the coefficients when two
    // variables are wanted), as text.
    static std::string factor_text(std::mt19937 &rng, bool two_vars) {
        std::string s = pick(rng, 0, 2) ? "x" : "x^2";
        int c = pick(rng, -3, 3);
        if (two_vars && pick(rng, 0, 1)) s += c < 0 ? " - y" : " + y";
        else if (c) s += (c < 0 ? " - " : " + ") + std::to_string(c < 0 ? -c : c);
        else s += " + 1";
        return "(" + s + ")";
    }

    // The expanded product of two to four factors, one of them squared at
    // times, in an array with room for n_tokens.
    std::vector<token> product(unsigned seed, std::string *text) {
        std::mt19937 rng(seed);
        bool two_vars = pick(rng, 0, 2) == 0;
        int k = pick(rng, 2, 4);
        for (int i = 0; i < k; i++) {
            std::string f = factor_text(rng, two_vars);
            if (i) *text += "*";
            *text += f;
            if (pick(rng, 0, 2) == 0) *text += "*" + f;
        }
        std::vector<token> e = prop_parse(text->c_str());
        int n = (int)e.size();
        e.resize((size_t)n_tokens);
        uf_simp(e.data(), &n);
        e.resize((size_t)n);
        return e;
    }

    // A factor of the top-level product (after organize) that is a lone
    // constant; a power at the top is no product.
    static bool constant_factor(std::vector<token> e) {
        int n = (int)e.size();
        organize(e.data(), &n);
        for (int k = 1; k < n; k += 2)
            if (e[(size_t)k].level == 1 && e[(size_t)k].value.op == OP_POWER) return false;
        for (int fs = 0; fs < n;) {
            int fe = fs + 1;
            while (fe < n && e[(size_t)fe].level > 1) fe++;
            if (fe == fs + 1 && e[(size_t)fs].kind == K_CONSTANT && n > 1) return true;
            fs = fe + 1;
        }
        return false;
    }

};

TEST_F(FactorProp, SplitsMultiplyBack) {
    int split_count = 0;
    for (unsigned seed = 1; seed <= 400; seed++) {
        std::string text;
        std::vector<token> e = product(seed, &text);
        std::vector<token> f = e;
        f.resize((size_t)n_tokens);
        int n = (int)e.size();
        int splits = 0;
        prop_quiet_stdout hush;
        try {
            while (splits < 20 && poly_factor(f.data(), &n, 1)) splits++;
        } catch (const abort_error &a) {
            hush.restore();
            ADD_FAILURE() << "abort " << a.code << " factoring " << text;
            continue;
        }
        hush.restore();
        f.resize((size_t)n);
        std::string head = "seed " + std::to_string(seed) + ": " + text + "\n  expanded: " +
                           prop_format(e.data(), (int)e.size()) +
                           "\n  factored: " + prop_format(f.data(), n);
        EXPECT_LT(splits, 20) << "splitting does not end: " << head;
        if (splits == 0) continue;
        split_count++;
        std::string why;
        ASSERT_TRUE(prop_well_formed(f.data(), n, &why)) << why << ": " << head;
        EXPECT_FALSE(constant_factor(f)) << head;
        prop_compare_options c;
        c.rel_tol = 1e-8;
        c.point.complex_values = seed % 2 == 0;
        EXPECT_TRUE(prop_same_value(e.data(), (int)e.size(), f.data(), n, seed, c)) << head;
    }
    EXPECT_GT(split_count, 100) << "too few products were split";
}

}  // namespace
