// Quadratics in a compound quantity: A*X^2 + B*X + C = 0 with X one of
// (x-1), (2-x) and (y*x+z), built from chosen roots r1 and r2 of X.  The
// solver must return both roots, under its two sign choices, and they must
// be distinct when the discriminant is not zero: a solution that merely
// satisfies the equation is not enough (a sign lost for the opposite
// quantity, 1-x against x-1, still gives a root of some quadratic).
//
// The opposite-quantity branch of the quadratic formula (a b-term equal to
// -X) cannot be reached from an equation: the formula is tried on the
// expanded form, where every whole power of a sum has been multiplied out,
// so X is never a sum and no term is its negative.  These checks therefore
// go through the expansion, which is where the sign of 1-x against x-1 is
// decided.
#include <cmath>
#include <cstring>

#include "core/parse.h"
#include "engine/solve/solve.h"
#include "prop_common.h"

namespace {

using expr = std::vector<token>;

struct quantity {
    const char *text;  // X in terms of x, y, z
};
const quantity quantities[] = {{"(x-1)"}, {"(2-x)"}, {"(y*x+z)"}};

class QuadraticProp : public ::testing::Test {
protected:
    void SetUp() override {
        memset(sign_array, 0, sizeof sign_array);
        debug_level = -1;
        x = prop_var("x");
        y = prop_var("y");
        z = prop_var("z");
    }
    long x = 0, y = 0, z = 0;
};

std::string num(double d) {
    char buf[40];
    snprintf(buf, sizeof buf, "(%.17g)", d);
    return buf;
}

TEST_F(QuadraticProp, BothRootsOfACompoundQuantity) {
    std::mt19937 rng(5150);
    std::uniform_int_distribution<int> small(-6, 6), lead(1, 4), kind(0, 3), which(0, 2);
    int checked = 0;
    for (int trial = 0; trial < 300; trial++) {
        const quantity &q = quantities[which(rng)];
        double a = lead(rng) * (rng() % 2 ? 1 : -1);
        // Roots of X: two reals (sometimes equal), or a complex pair p +- qi.
        prop_value r1, r2;
        int k = kind(rng);
        if (k == 3) {
            double p = small(rng) / 2.0, im = 1 + std::abs(small(rng)) / 2.0;
            r1 = prop_value(p, im);
            r2 = prop_value(p, -im);
        } else {
            r1 = small(rng) / 2.0;
            r2 = k == 2 ? r1 : prop_value(small(rng) / 2.0);
        }
        double b = (-a * (r1 + r2)).real(), c = (a * r1 * r2).real();
        std::string X = q.text;
        std::string text = num(a) + "*" + X + "^2 + " + num(b) + "*" + X + " + " + num(c);
        expr lhs = prop_parse(text.c_str());
        ASSERT_FALSE(lhs.empty()) << text;
        expr quantity_expr = prop_parse(X.c_str());

        std::vector<token> s1((size_t)n_tokens), s2((size_t)n_tokens);
        std::copy(lhs.begin(), lhs.end(), s1.begin());
        s2[0] = make_constant(0, 1);
        int n1 = (int)lhs.size(), n2 = 1;
        token want = make_variable(x, 1);
        int solved = 0;
        testing::internal::CaptureStdout();
        try {
            solved = solve_sub(&want, 1, s1.data(), &n1, s2.data(), &n2);
        } catch (const abort_error &e) {
            testing::internal::GetCapturedStdout();
            FAIL() << text << " = 0 aborted with code " << e.code;
        }
        testing::internal::GetCapturedStdout();
        ASSERT_NE(solved, 0) << text << " = 0 was not solved";
        ASSERT_TRUE(n1 == 1 && s1[0].value.variable == x) << text;

        std::vector<long> signs;
        for (long v : prop_vars_in(s2.data(), n2))
            if (var_base(v) == VC_SIGN) signs.push_back(v);
        ASSERT_LE(signs.size(), 1u) << text << ": " << prop_format(s2.data(), n2);

        // At a random y and z, each sign choice gives an x; X there must run
        // through r1 and r2.
        prop_point_options popt;
        popt.min_abs = 0.5;
        popt.max_abs = 2.0;
        prop_point pt = prop_random_point(rng, {y, z}, popt);
        std::vector<prop_value> found;
        for (double s : {1.0, -1.0}) {
            if (!signs.empty()) pt.set(signs[0], s);
            bool ok = true;
            prop_value xv = prop_eval(s2.data(), n2, pt, &ok);
            ASSERT_TRUE(ok) << text << ": solution " << prop_format(s2.data(), n2);
            prop_point at = pt;
            at.set(x, xv);
            prop_value xq = prop_eval(quantity_expr.data(), (int)quantity_expr.size(), at, &ok);
            ASSERT_TRUE(ok);
            found.push_back(xq);
        }
        auto near = [](prop_value u, prop_value v) {
            return std::abs(u - v) <= 1e-7 * std::max(1.0, std::abs(u) + std::abs(v));
        };
        bool straight = near(found[0], r1) && near(found[1], r2);
        bool crossed = near(found[0], r2) && near(found[1], r1);
        EXPECT_TRUE(straight || crossed)
            << text << " = 0 gave x = " << prop_format(s2.data(), n2) << "\n  X takes "
            << found[0] << " and " << found[1] << ", its roots are " << r1 << " and " << r2;
        if (!near(r1, r2)) {
            EXPECT_FALSE(near(found[0], found[1])) << text << ": both sign choices give one root";
        }
        checked++;
    }
    EXPECT_EQ(checked, 300);
}

}  // namespace
