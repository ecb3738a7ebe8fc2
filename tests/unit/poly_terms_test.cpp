// The measuring routines of the polynomial code: sums and terms, sizes,
// integer-valuedness, polynomial terms, leading powers and the choice of the
// base variable of a division.
#include <string>

#include "engine/poly/poly.h"
#include "poly_fixture.h"

namespace {

class PolyTerms : public PolyFixture {};

TEST_F(PolyTerms, SumsTermsAndSizes) {
    struct {
        const char *text;
        int plus, vars, basic;
    } cases[] = {
        {"x^2+x-1", 2, 2, 7},
        {"(x+1)*(x-1)", 0, 2, 7},
        {"2*x*3", 0, 1, 1},
        {"2*x^2", 0, 1, 3},
        {"x*2/3", 0, 1, 1},
        {"5", 0, 0, -1},
        {"2*3", 0, 0, -1},
        {"a*b+c", 1, 3, 5},  // a sum is one piece: nothing to drop
    };
    for (auto &c : cases) {
        expr e = parse(c.text);
        EXPECT_EQ(level1_plus(e.p(), e.n), c.plus) << c.text;
        EXPECT_EQ(var_count(e.p(), e.n), c.vars) << c.text;
        EXPECT_EQ(basic_size(e.p(), e.n), c.basic) << c.text;
    }
}

TEST_F(PolyTerms, GetTermSplitsAtTopLevelSigns) {
    expr e = parse("a + b*c - d*(g+h)");
    int start = -1, len = -1;
    ASSERT_TRUE(get_term(e.p(), e.n, 2, &start, &len));
    EXPECT_EQ(text(e.p() + start, len), "b*c");
    ASSERT_TRUE(get_term(e.p(), e.n, 3, &start, &len));
    EXPECT_EQ(e.p()[start - 1].value.op, OP_MINUS);
    EXPECT_EQ(len, 5);  // the sum inside the product stays in its term
    EXPECT_FALSE(get_term(e.p(), e.n, 4, &start, &len));
    expr one = parse("x*y");
    ASSERT_TRUE(get_term(one.p(), one.n, 1, &start, &len));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(len, 3);
    EXPECT_FALSE(get_term(one.p(), one.n, 2, &start, &len));
}

// An integer test that says yes must be right for every integer value of the
// variables: a negative or symbolic exponent, i#, e# and pi, a fraction and a
// division can all leave the integers.
TEST_F(PolyTerms, IsIntegerExprSaysYesOnlyWhenTrue) {
    struct {
        const char *text;
        bool integer;
    } cases[] = {
        {"2*x + 3", true},   {"x^2*y - 7", true}, {"x % 3 + y!", true}, {"sign*x", true},
        {"x/2", false},      {"0.5*x", false},    {"e#*x", false},      {"pi + 1", false},
        {"2^m", false},      {"x^-1", false},     {"x^(0-2)", false},   {"i#*x", false},
        {"x^0.5", false},    {"i#^2", false},
    };
    for (auto &c : cases) {
        expr e = parse(c.text);
        EXPECT_EQ(is_integer_expr(e.p(), e.n) != 0, c.integer) << c.text;
    }
}

TEST_F(PolyTerms, PolyInV) {
    struct {
        const char *text;
        int allow_divide;
        bool poly;
    } cases[] = {
        {"3*x^2 + 2*x + 5", 0, true},
        {"a*x/b", 1, true},
        {"a*x/b", 0, true},  // the division is not in front of x
        {"x*x", 1, false},   // two occurrences in one term
        {"2^x", 1, false},
        {"(x+1)*y", 1, false},
        {"1/x", 0, false},
        {"1/x", 1, true},
        {"y^3 + a*b", 0, true},  // terms without x are polynomial terms
        {"x^y + 1", 0, true},    // the exponent is not examined
        {"x! + 1", 0, false},
    };
    const long x = var("x");
    for (auto &c : cases) {
        expr e = parse(c.text);
        EXPECT_EQ(poly_in_v(e.p(), e.n, x, c.allow_divide) != 0, c.poly)
            << c.text << " allow_divide " << c.allow_divide;
    }
}

struct gp_case {
    const char *text;
    const char *var;  // nullptr: let the routine choose
    int dcode;
    int count;
    double power;
    const char *term;  // the chosen term, nullptr for none
    const char *chosen;
    int dcode_out;
};

TEST_F(PolyTerms, FindGreatestPower) {
    const gp_case cases[] = {
        // Equal powers: count 2, the term of lower total degree wins.
        {"x^3*y + x^3 - 2", "x", 2, 2, 3, "x^3", "x", 0},
        {"y^2 + 3", "x", 2, 0, 0, nullptr, "x", 2},
        // Choosing: the greatest lone constant exponent; no count.
        {"y^2 + x^3", nullptr, 2, 0, 3, "x^3", "x", 0},
        {"x*y + x", "x", 2, 2, 1, "x", "x", 0},
        // A non-constant exponent counts as power 1, an exponent never.
        {"x^y + 2", "x", 2, 1, 1, "x^y", "x", 0},
        {"y^x + 2", "x", 2, 0, 0, nullptr, "x", 2},
        {"y^(x^2) + 2", "x", 2, 0, 0, nullptr, "x", 2},
        // Divisor states: outside wins a tie; 0 and 1 select.
        {"a/x^2 + b*x^2", "x", 2, 1, 2, "b*x^2", "x", 0},
        {"a/x^2 + b*x", "x", 1, 1, 2, "a/x^2", "x", 1},
        {"a/x^2 + 3", "x", 0, 0, 0, nullptr, "x", 0},
        {"a/b*x^2 + 3", "x", 0, 1, 2, "a/b*x^2", "x", 0},
        {"a/(b*x^2) + 3", "x", 1, 1, 2, "a/(b*x^2)", "x", 1},
    };
    for (const gp_case &c : cases) {
        expr e = parse(c.text);
        long v = c.var ? var(c.var) : 0;
        double power = -1;
        int start = -2, len = -2, d = c.dcode;
        int count = find_greatest_power(e.p(), e.n, &v, &power, &start, &len, &d);
        EXPECT_EQ(count, c.count) << c.text;
        EXPECT_EQ(power, c.power) << c.text;
        EXPECT_EQ(v, var(c.chosen)) << c.text;
        EXPECT_EQ(d, c.dcode_out) << c.text;
        if (!c.term) {
            EXPECT_EQ(start, -1) << c.text;
        } else {
            ASSERT_GE(start, 0) << c.text;
            EXPECT_TRUE(same(e.p() + start, len, c.term)) << c.text;
        }
    }
}

TEST_F(PolyTerms, FindHighestCountPrefersOrdinaryVariables) {
    // i# occurs most often, but an ordinary variable that qualifies wins.
    expr a = parse("i#*x + i#*y + i#");
    expr b = parse("x + 1");
    long v = 0;
    EXPECT_EQ(find_highest_count(a.p(), a.n, b.p(), b.n, &v), 1);
    EXPECT_EQ(v, var("x"));
    // y occurs more often in the dividend but not in the divisor.
    expr c = parse("y*x^2 + y^2 + y");
    expr d = parse("x - 3");
    v = 0;
    EXPECT_EQ(find_highest_count(c.p(), c.n, d.p(), d.n, &v), 1);
    EXPECT_EQ(v, var("x"));
    // The divisor's power is higher than the dividend's: nothing qualifies.
    expr e = parse("x + 1");
    expr f = parse("x^2 + 1");
    v = 0;
    EXPECT_EQ(find_highest_count(e.p(), e.n, f.p(), f.n, &v), 0);
    // Only i# is shared: chosen in the second pass.
    expr g = parse("i#^2*y + y");
    expr h = parse("i# + 1");
    v = 0;
    EXPECT_EQ(find_highest_count(g.p(), g.n, h.p(), h.n, &v), 1);
    EXPECT_EQ(v, VC_I);
}

// Names q<letter><letter>, numbered 0 to 675 in the order they are first
// parsed, which is also the order of their codes.
std::string qname(int k) { return std::string("q") + (char)('a' + k / 26) + (char)('a' + k % 26); }

TEST_F(PolyTerms, FindHighestCountConsidersThe500LowestCodes) {
    std::string sum;
    for (int k = 0; k <= 500; k++) {
        if (k) sum += '+';
        sum += qname(k);
    }
    expr a = parse(sum.c_str());
    long v = 0;
    expr low = parse((qname(499) + " + 1").c_str());
    EXPECT_EQ(find_highest_count(a.p(), a.n, low.p(), low.n, &v), 1);
    EXPECT_EQ(v, var(qname(499).c_str()));
    expr high = parse((qname(500) + " + 1").c_str());  // the 501st code
    v = 0;
    EXPECT_EQ(find_highest_count(a.p(), a.n, high.p(), high.n, &v), 0);
}

}  // namespace
