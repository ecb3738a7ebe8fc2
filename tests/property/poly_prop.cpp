// Property checks of polynomial division and cancellation on random
// polynomials with small integer coefficients:
//  - poly_div: dividend = quotient*divisor + remainder at random points, and
//    the remainder's degree in the base variable is below the divisor's, in
//    one and in two variables;
//  - smart_div: the same identity whenever it succeeds;
//  - div_remainder keeps the value of the expression it rewrites;
//  - GCDs of products with a planted common factor F: G divides both
//    operands exactly, the cofactors times G give the operands back, and the
//    cofactors have lost at least F's degree;
//  - polydiv_simp keeps the value of the fraction it cancels.
#include <cmath>
#include <random>
#include <string>

#include "core/flag_guard.h"
#include "engine/expand/unfactor.h"
#include "engine/poly/poly.h"
#include "prop_common.h"

namespace {

using expr_vec = std::vector<token>;

// A random polynomial as text: a leading term c*x^deg_x*y^j (j = 0 unless
// lead_y) and n_terms terms c*x^i*y^j with i < deg_x, 1 <= |c| <= 5 and j up
// to deg_y, so that the degree in x is exact; with constant_term also a
// constant term, so that no power of x or y divides it.
std::string random_poly(std::mt19937 &rng, int deg_x, int deg_y, int n_terms, bool lead_y = true,
                        bool constant_term = false) {
    std::uniform_int_distribution<int> coef(-5, 5), ex(0, deg_x - 1), ey(0, deg_y);
    auto c = [&]() {
        int k;
        do k = coef(rng);
        while (k == 0);
        return k;
    };
    std::string s = "(" + std::to_string(c()) + ")*x^" + std::to_string(deg_x);
    if (deg_y > 0 && lead_y) s += "*y^" + std::to_string(ey(rng));
    if (constant_term) s += " + (" + std::to_string(c()) + ")";
    for (int t = 0; t < n_terms; t++) {
        s += " + (" + std::to_string(c()) + ")*x^" + std::to_string(ex(rng));
        if (deg_y > 0) s += "*y^" + std::to_string(ey(rng));
    }
    return s;
}

expr_vec vec(const token *p, int n) { return expr_vec(p, p + n); }

class PolyProp : public ::testing::Test {
protected:
    void SetUp() override {
        x = prop_var("x");
        y = prop_var("y");
    }

    // Divides a by b with poly_div and checks the identity and the degree;
    // returns whether the division succeeded.
    bool check_poly_div(const std::string &ta, const std::string &tb, unsigned seed) {
        const expr_vec a = prop_parse(ta.c_str()), b = prop_parse(tb.c_str());
        EXPECT_FALSE(a.empty() || b.empty()) << ta << " / " << tb;
        long v = 0;
        if (!poly_div(a.data(), (int)a.size(), b.data(), (int)b.size(), &v)) return false;
        const expr_vec q = vec(tlhs, n_tlhs), r = vec(trhs, n_trhs);
        const expr_vec back = prop_join(prop_join(q, OP_TIMES, b), OP_PLUS, r);
        EXPECT_TRUE(prop_same_value(a, back, seed)) << ta << " / " << tb;
        double rp, bp;
        int s, l, d = 3;
        long w = v;
        find_greatest_power(r.data(), (int)r.size(), &w, &rp, &s, &l, &d);
        find_greatest_power(b.data(), (int)b.size(), &w, &bp, &s, &l, &d);
        EXPECT_LT(rp, bp) << ta << " / " << tb << " remainder " << prop_format(r.data(), (int)r.size());
        return true;
    }

    long x = 0, y = 0;
};

TEST_F(PolyProp, LongDivisionInOneVariable) {
    std::mt19937 rng(5101);
    std::uniform_int_distribution<int> da(1, 7), db(1, 3);
    for (int k = 0; k < 150; k++) {
        const int deg_b = db(rng), deg_a = deg_b + da(rng) - 1;
        const std::string ta = random_poly(rng, deg_a, 0, deg_a), tb = random_poly(rng, deg_b, 0, deg_b);
        // Every such division succeeds: the leading term cancels exactly.
        EXPECT_TRUE(check_poly_div(ta, tb, 5101 + k)) << ta << " / " << tb;
    }
}

TEST_F(PolyProp, LongDivisionInTwoVariables) {
    std::mt19937 rng(5202);
    std::uniform_int_distribution<int> da(1, 4), db(1, 2);
    int divided = 0;
    const int n = 100;
    for (int k = 0; k < n; k++) {
        const int deg_b = db(rng), deg_a = deg_b + da(rng) - 1;
        const std::string ta = random_poly(rng, deg_a, 2, 4), tb = random_poly(rng, deg_b, 1, 2);
        divided += check_poly_div(ta, tb, 5202 + k);
    }
    // Ties at the leading power can stop a division; most must go through.
    EXPECT_GE(divided, n * 3 / 4);
}

TEST_F(PolyProp, SmartDivisionKeepsTheIdentity) {
    std::mt19937 rng(5303);
    std::uniform_int_distribution<int> da(1, 3), db(1, 2);
    int divided = 0;
    for (int k = 0; k < 100; k++) {
        const int deg_b = db(rng), deg_a = deg_b + da(rng);
        const std::string ta = random_poly(rng, deg_a, 2, 3), tb = random_poly(rng, deg_b, 1, 1);
        const expr_vec a = prop_parse(ta.c_str()), b = prop_parse(tb.c_str());
        if (!smart_div(a.data(), (int)a.size(), b.data(), (int)b.size())) continue;
        divided++;
        const expr_vec back =
            prop_join(prop_join(vec(tlhs, n_tlhs), OP_TIMES, b), OP_PLUS, vec(trhs, n_trhs));
        EXPECT_TRUE(prop_same_value(a, back, 5303 + k)) << ta << " / " << tb;
    }
    EXPECT_GT(divided, 0);
}

// Products of a planted divisor make exact and inexact fractions alike.
TEST_F(PolyProp, DivRemainderKeepsTheValue) {
    std::mt19937 rng(5404);
    std::uniform_int_distribution<int> deg(1, 3), coin(0, 1);
    int rewritten = 0;
    for (int k = 0; k < 120; k++) {
        const std::string d = random_poly(rng, deg(rng), coin(rng), 2);
        const std::string q = random_poly(rng, deg(rng), coin(rng), 2);
        const std::string r = random_poly(rng, 1, 0, 1);
        std::string num = "(" + q + ")*(" + d + ")";
        if (coin(rng)) num += " + " + r;
        // The numerator multiplied out: a sum over the divisor.
        expr_vec top = prop_parse(num.c_str());
        ASSERT_FALSE(top.empty()) << num;
        int nt = (int)top.size();
        top.resize((size_t)n_tokens);
        uf_simp(top.data(), &nt);
        top.resize((size_t)nt);
        expr_vec e = prop_join(top, OP_DIVIDE, prop_parse(d.c_str()));
        if (coin(rng)) e = prop_join(prop_join(prop_parse("y"), OP_TIMES, e), OP_PLUS, prop_parse("1"));
        int ne = (int)e.size();
        e.resize((size_t)n_tokens);
        organize(e.data(), &ne);
        e.resize((size_t)ne);
        const std::string text = "(" + num + ")/(" + d + ")";
        const expr_vec before = e;
        e.resize((size_t)n_tokens);
        int n = (int)before.size();
        rewritten += div_remainder(e.data(), &n, coin(rng), 0);
        e.resize((size_t)n);
        EXPECT_TRUE(prop_same_value(before, e, 5404 + k)) << text;
    }
    EXPECT_GT(rewritten, 10);
}

// The expansion of the text, as tokens.
expr_vec expanded(const std::string &text) {
    expr_vec e = prop_parse(text.c_str());
    EXPECT_FALSE(e.empty()) << text;
    int n = (int)e.size();
    e.resize((size_t)n_tokens);
    uf_simp(e.data(), &n);
    e.resize((size_t)n);
    return e;
}

double degree_in(const expr_vec &e, long v) {
    double power;
    int s, l, d = 3;
    find_greatest_power(e.data(), (int)e.size(), &v, &power, &s, &l, &d);
    return power;
}

// Operands F*P and F*Q with deg P >= deg Q, in x alone or with y in F.  F
// has a constant term, so all of it is a sum factor the GCD must find.  The
// division in x steps by one leading term, so a leading coefficient that is
// a sum in y stops it; F's leading term carries no y and P and Q are in x
// alone, so every remainder of Euclid's loop is F times a polynomial in x
// and its leading coefficient stays a constant.
struct planted {
    std::string f, a, b;
    int deg_f, deg_p, deg_q;
};

planted plant(std::mt19937 &rng, int deg_y, int min_deg = 1, int max_deg = 3) {
    std::uniform_int_distribution<int> deg(min_deg, max_deg);
    planted c;
    c.deg_f = deg(rng);
    c.deg_p = deg(rng);
    c.deg_q = std::uniform_int_distribution<int>(min_deg, c.deg_p)(rng);
    c.f = random_poly(rng, c.deg_f, deg_y, c.deg_f, false, true);
    const std::string p = random_poly(rng, c.deg_p, 0, c.deg_p);
    const std::string q = random_poly(rng, c.deg_q, 0, c.deg_q);
    c.a = "(" + c.f + ")*(" + p + ")";
    c.b = "(" + c.f + ")*(" + q + ")";
    return c;
}

void check_poly_gcd(int deg_y, unsigned seed, int n_cases, int min_deg = 1, int max_deg = 3) {
    std::mt19937 rng(seed);
    int found = 0;
    for (int k = 0; k < n_cases; k++) {
        const planted c = plant(rng, deg_y, min_deg, max_deg);
        const expr_vec a = expanded(c.a), b = expanded(c.b);
        if (!poly_gcd(a.data(), (int)a.size(), b.data(), (int)b.size(), 0)) continue;
        found++;
        const expr_vec g = vec(trhs, n_trhs), a_g = vec(tlhs, n_tlhs);
        EXPECT_TRUE(prop_same_value(a, prop_join(a_g, OP_TIMES, g), seed + k)) << c.a << " / G";
        long v = 0;
        ASSERT_NE(poly_div(b.data(), (int)b.size(), g.data(), (int)g.size(), &v), 0)
            << c.b << " by " << prop_format(g.data(), (int)g.size());
        EXPECT_EQ(n_trhs, 1);
        EXPECT_EQ(trhs[0].value.constant, 0.0) << c.b << " by " << prop_format(g.data(), (int)g.size());
        EXPECT_TRUE(prop_same_value(b, prop_join(vec(tlhs, n_tlhs), OP_TIMES, g), seed + k)) << c.b;
        EXPECT_GE(degree_in(g, v), c.deg_f) << c.a << ", " << c.b;
    }
    EXPECT_GE(found, n_cases * 3 / 4) << "GCDs found";
}

TEST_F(PolyProp, PlantedGcdInOneVariable) { check_poly_gcd(0, 5505, 60); }
TEST_F(PolyProp, PlantedGcdInTwoVariables) { check_poly_gcd(1, 5606, 40); }
// Degree 6 to 10: Euclid's loop ends on rounding noise, not on an exact 0.
TEST_F(PolyProp, PlantedGcdDense) { check_poly_gcd(0, 5909, 30, 3, 5); }

// poly2_gcd: the cofactors are A/G and B/G for one G, so A*(B/G) = B*(A/G),
// and each has lost at least F's degree.
TEST_F(PolyProp, Poly2GcdCofactors) {
    std::mt19937 rng(5707);
    int found = 0;
    const int n_cases = 60;
    for (int k = 0; k < n_cases; k++) {
        const planted c = plant(rng, k % 2);
        const expr_vec a = expanded(c.a), b = prop_parse(c.b.c_str());
        if (!poly2_gcd(a.data(), (int)a.size(), b.data(), (int)b.size(), 0)) continue;
        found++;
        const expr_vec a_g = vec(tlhs, n_tlhs), b_g = vec(trhs, n_trhs);
        EXPECT_TRUE(prop_same_value(prop_join(a, OP_TIMES, b_g), prop_join(b, OP_TIMES, a_g), 5707 + k))
            << c.a << ", " << c.b;
        EXPECT_LE(degree_in(a_g, x), c.deg_p) << c.a << ", " << c.b;
        EXPECT_LE(degree_in(b_g, x), c.deg_q) << c.a << ", " << c.b;
    }
    EXPECT_GE(found, n_cases * 3 / 4) << "GCDs found";
}

TEST_F(PolyProp, PolydivSimpKeepsTheValue) {
    std::mt19937 rng(5808);
    int cancelled = 0;
    const int n_cases = 50;
    for (int k = 0; k < n_cases; k++) {
        const planted c = plant(rng, k % 2);
        const std::string text = "y*(" + c.a + ")/(" + c.b + ") + 1";
        expr_vec e = prop_parse(text.c_str());
        const expr_vec before = e;
        int n = (int)e.size();
        e.resize((size_t)n_tokens);
        {
            const flag_guard<int> quiet(debug_level, -1);
            cancelled += polydiv_simp(e.data(), &n);
        }
        e.resize((size_t)n);
        EXPECT_TRUE(prop_same_value(before, e, 5808 + k)) << text;
    }
    EXPECT_GE(cancelled, n_cases * 3 / 4);
}

}  // namespace
