// The work areas of a session grow as a result needs unless a memory
// multiplier fixes them, and every session keeps its own size.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/expr.h"
#include "vorelix.h"

namespace {

// f*(f+1) for f = (1+x+y+z+t)^10: multiplied out it is a polynomial of
// degree 20 in 4 variables with every monomial of degree <= 20 present.
const char product[] = "(1+x+y+z+t)^10*((1+x+y+z+t)^10+1)";

// The terms of a sum in the one-line form: split at " + " outside
// parentheses.  Fails the test on a " - " there (every coefficient here is
// positive).
std::vector<std::string> terms_of(const std::string &sum) {
    std::vector<std::string> terms;
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i < sum.size(); i++) {
        char c = sum[i];
        if (c == '(') depth++;
        if (c == ')') depth--;
        if (depth == 0 && i + 3 <= sum.size() && sum[i] == ' ' && (sum[i + 1] == '+' || sum[i + 1] == '-') &&
            sum[i + 2] == ' ') {
            EXPECT_EQ(sum[i + 1], '+') << "a negative term in " << sum.substr(i, 40);
            terms.push_back(sum.substr(start, i - start));
            start = i + 3;
            i += 2;
        }
    }
    terms.push_back(sum.substr(start));
    return terms;
}

// The numeric coefficient of a term such as "(470*x*y)", "2" or "(x^20)".
double coefficient(std::string term) {
    if (term.size() > 1 && term.front() == '(' && term.back() == ')') term = term.substr(1, term.size() - 2);
    if (term.empty() || !isdigit((unsigned char)term[0])) return 1.0;
    return strtod(term.c_str(), nullptr);
}

TEST(WorkAreas, TheDefaultGrowsToHoldTheProductAsAFixedLargeSizeDoes) {
    vx::session grown, large(vx::options{40.0});
    for (vx::session *s : {&grown, &large}) {
        s->run(product);
        vx::result r = s->enter("unfactor");
        ASSERT_TRUE(r.ok) << r.output.substr(0, 200);
    }
    const std::string sum = grown.space(1);
    EXPECT_EQ(sum, large.space(1));
    const std::vector<std::string> terms = terms_of(sum);
    // The monomials of degree <= 20 in 4 variables: C(24, 4).
    EXPECT_EQ(terms.size(), 10626u);
    // The coefficients add up to the value at x = y = z = t = 1:
    // 5^10 * (5^10 + 1), exact in a double.
    double total = 0;
    for (const std::string &t : terms) total += coefficient(t);
    EXPECT_EQ(total, 9765625.0 * 9765626.0);
    EXPECT_EQ(terms.front(), "2");  // f*(f+1) at 0
}

TEST(WorkAreas, AFixedSizeKeepsExpressionTooBig) {
    vx::session s(vx::options{1.0});
    s.run(product);
    const std::string before = s.space(1);
    vx::result r = s.enter("unfactor");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.output, "Expression too big!\nOperation aborted.\n");
    EXPECT_EQ(s.space(1), before);
}

// A session that grew keeps its size; one fixed beside it keeps its own,
// and the process's variables are as they were after every call.
TEST(WorkAreas, SessionsSideBySideKeepTheirOwnSizes) {
    const int outside_tokens = n_tokens;
    vx::session grows, fixed(vx::options{1.0});
    grows.run(product);
    fixed.run(product);
    ASSERT_TRUE(grows.enter("unfactor").ok);
    EXPECT_EQ(n_tokens, outside_tokens);
    EXPECT_FALSE(fixed.enter("unfactor").ok);
    // The grown session keeps the size: a space allocated now holds a copy
    // of the long result, and replacing t by 0 leaves the monomials of
    // degree <= 20 in x, y and z, C(23, 3) = 1771 of them.
    vx::result copied = grows.enter("copy 1");
    ASSERT_TRUE(copied.ok) << copied.output.substr(0, 200);
    EXPECT_EQ(grows.space(2), grows.space(1));
    ASSERT_TRUE(grows.enter("replace t with 0").ok);
    EXPECT_EQ(terms_of(grows.space(grows.current_space())).size(), 1771u);
    EXPECT_EQ(terms_of(grows.space(grows.current_space() == 1 ? 2 : 1)).size(), 10626u);
    // The fixed one is still too small for it.
    EXPECT_EQ(fixed.enter("unfactor").output, "Expression too big!\nOperation aborted.\n");
    EXPECT_EQ(n_tokens, outside_tokens);
}

// An entry that does not fit the default areas is stored all the same,
// set as a space or typed as a line (parsed into the spare pair of arrays,
// which must grow with the rest).
TEST(WorkAreas, ALongEntryIsStored) {
    std::string sum = "x";
    for (int k = 2; k <= 8000; k++) sum += " + x";  // 15999 tokens, stored as typed
    vx::session grows, typed, fixed(vx::options{1.0});
    grows.set_space(1, sum);
    EXPECT_EQ(grows.space(1), sum);
    EXPECT_THROW(fixed.set_space(1, sum), vx::error);
    EXPECT_EQ(fixed.space(1), "");
    typed.run("set no display2d");
    vx::result r = typed.enter(sum);
    ASSERT_TRUE(r.ok) << r.output.substr(0, 200);
    EXPECT_EQ(typed.space(1), sum);
    EXPECT_EQ(fixed.enter(sum).output, "Expression too big!\nOperation aborted.\n");
}

}  // namespace
