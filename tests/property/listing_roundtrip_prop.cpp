// The one-line listing and its export form read back as the expression they
// show: for random expressions in level normal form, parsing the printed text
// gives the same token array.
//
// The comparison is token by token (kind, value, level), not by value: the
// listing writes every group of the normal form inside its own parentheses,
// so the parser rebuilds exactly the same levels, and a misread precedence
// ((-2)^x printed as -2^x, which reads as -(2^x)) shows as a different array
// even where the two happen to agree in value.  The normal form prints
// constants with 12 digits, so its expressions use constants that 12 digits
// hold exactly (small integers and binary fractions, both signs); the export
// form prints 20 digits, which give back any double, so it gets arbitrary reals
// and decimals as well.
#include <cstring>
#include <string>

#include "prop_common.h"

#include "core/list.h"
#include "core/parse.h"

namespace {

class ListingRoundTrip : public ::testing::Test {
protected:
    void SetUp() override {
        g.vars = {prop_var("x"), prop_var("y"), prop_var("z")};
        g.sign_vars = {prop_sign_var(2)};
        g.ops = {OP_PLUS, OP_MINUS, OP_TIMES, OP_DIVIDE, OP_POWER, OP_FACTORIAL, OP_MODULUS};
        g.use_e = g.use_pi = g.use_i = true;
        g.max_depth = 5;
        g.const_exponents = false;  // symbolic exponents too: x^(y^z), (-2)^x
        g.decimals = g.real_constants = false;
    }

    static std::string listing(const std::vector<token> &e, int export_flag) {
        int n = (int)e.size();
        std::string text((size_t)list_string_sub(e.data(), n, nullptr, export_flag) + 1, '\0');
        list_string_sub(e.data(), n, text.data(), export_flag);
        text.resize(strlen(text.c_str()));
        return text;
    }

    // The export form names e#, pi and i# as %E, %PI and %I; every other
    // "%" there is the modulus operator, which prints with blanks around it.
    static std::string export_to_input(std::string s) {
        const std::pair<const char *, const char *> names[] = {
            {"%PI", "pi"}, {"%E", "e#"}, {"%I", "i#"}};
        for (const auto &[from, to] : names)
            for (size_t at; (at = s.find(from)) != std::string::npos;) s.replace(at, strlen(from), to);
        return s;
    }

    // Runs the check over a range of seeds; counts the texts that hold a
    // negative base, so that the case the precedence makes delicate is
    // known to have been met.
    void check(int export_flag, unsigned first_seed, int count) {
        int negative_bases = 0;
        for (unsigned seed = first_seed; seed < first_seed + (unsigned)count; seed++) {
            std::mt19937 rng(seed);
            std::vector<token> e = prop_random_expr(rng, g);
            int n = (int)e.size();
            organize(e.data(), &n);
            e.resize((size_t)n);
            std::string text = listing(e, export_flag);
            std::string input = export_flag ? export_to_input(text) : text;
            testing::internal::CaptureStdout();
            std::vector<token> back = prop_parse(input.c_str());
            std::string out = testing::internal::GetCapturedStdout();
            ASSERT_FALSE(back.empty()) << "seed " << seed << ": " << text << "\n" << out;
            EXPECT_TRUE(prop_same_tokens(e.data(), n, back.data(), (int)back.size()))
                << "seed " << seed << ", text: " << text << "\n  shown:  " << prop_dump(e.data(), n)
                << "\n  parsed: " << prop_dump(back.data(), (int)back.size());
            for (int i = 0; i + 1 < n; i += 2) negative_bases += list_negative_base(e.data(), n, i);
        }
        EXPECT_GT(negative_bases, count / 20);
    }

    prop_gen_options g;
};

TEST_F(ListingRoundTrip, NormalFormParsesBackToTheSameTokens) { check(0, 90000, 3000); }

TEST_F(ListingRoundTrip, ExportFormParsesBackToTheSameTokens) {
    g.decimals = g.real_constants = true;
    check(1, 95000, 3000);
}

// The listings the precedence used to get wrong, beside what they mean.
TEST_F(ListingRoundTrip, NegativeBasesKeepTheirParentheses) {
    const struct {
        const char *typed, *shown;
    } rows[] = {
        {"(-2)^x", "(-2)^x"},
        {"(-2.5)^(-2)^x", "(-2.5)^((-2)^x)"},
        {"x^(-2)", "x^-2"},
        {"(-3)!", "(-3)!"},
        {"-2^x", "-1*(2^x)"},
        {"y - (-2)^x", "y - ((-2)^x)"},
    };
    for (const auto &r : rows) {
        std::vector<token> e = prop_parse(r.typed);
        ASSERT_FALSE(e.empty()) << r.typed;
        EXPECT_EQ(r.shown, listing(e, 0)) << r.typed;
        EXPECT_EQ(std::string(r.shown), listing(e, 1)) << r.typed;
    }
}

}  // namespace
