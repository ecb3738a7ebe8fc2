// Property checks of the level normal form, and self-checks of the harness.
//
// organize must keep the value of every well-formed expression, produce the
// level normal form, and be idempotent.  Seeds are fixed; a failure prints
// the seed and the expression.
#include <cstring>

#include "prop_common.h"

namespace {

class OrganizeProp : public ::testing::Test {
protected:
    void SetUp() override {
        clear_all();
        x = prop_var("x");
        y = prop_var("y");
        z = prop_var("z");
    }
    void TearDown() override { clear_all(); }
    long x = 0, y = 0, z = 0;
};

std::vector<token> T(std::initializer_list<token> l) { return std::vector<token>(l); }

// ---------------------------------------------------------------- the harness itself

TEST_F(OrganizeProp, EvaluatorReadsLevelsLeftToRight) {
    prop_point pt;
    pt.set(x, 2.0);
    pt.set(y, 3.0);
    pt.set(z, 5.0);
    struct row {
        std::vector<token> e;
        prop_value want;
    } rows[] = {
        // x*(y+z)
        {T({make_variable(x, 1), make_operator(OP_TIMES, 1), make_variable(y, 2),
            make_operator(OP_PLUS, 2), make_variable(z, 2)}),
         16.0},
        // one group is applied left to right: x+y*z at one level is (x+y)*z
        {T({make_variable(x, 1), make_operator(OP_PLUS, 1), make_variable(y, 1),
            make_operator(OP_TIMES, 1), make_variable(z, 1)}),
         25.0},
        // x+(y*z)
        {T({make_variable(x, 1), make_operator(OP_PLUS, 1), make_variable(y, 2),
            make_operator(OP_TIMES, 2), make_variable(z, 2)}),
         17.0},
        // (-1*x)^2, untidy levels
        {T({make_constant(-1, 4), make_operator(OP_TIMES, 4), make_variable(x, 4),
            make_operator(OP_POWER, 2), make_constant(2, 3)}),
         4.0},
        // 3! with its dummy operand
        {T({make_constant(3, 1), make_operator(OP_FACTORIAL, 1), make_constant(0, 1)}), 6.0},
        // -7 % 3 = -1 (fmod)
        {T({make_constant(-7, 1), make_operator(OP_MODULUS, 1), make_constant(3, 1)}), -1.0},
        // i#^2 = -1
        {T({make_variable(VC_I, 1), make_operator(OP_POWER, 1), make_constant(2, 1)}), -1.0},
        // (-4)^0.5 = 2i
        {T({make_constant(-4, 1), make_operator(OP_POWER, 1), make_constant(0.5, 1)}),
         prop_value(0, 2)},
        // e# * pi
        {T({make_variable(VC_E, 1), make_operator(OP_TIMES, 1), make_variable(VC_PI, 1)}),
         M_E * M_PI},
    };
    for (auto &r : rows) {
        bool ok = false;
        prop_value v = prop_eval(r.e.data(), (int)r.e.size(), pt, &ok);
        EXPECT_TRUE(ok) << prop_dump(r.e.data(), (int)r.e.size());
        EXPECT_NEAR(v.real(), r.want.real(), 1e-12) << prop_dump(r.e.data(), (int)r.e.size());
        EXPECT_NEAR(v.imag(), r.want.imag(), 1e-12) << prop_dump(r.e.data(), (int)r.e.size());
    }
}

TEST_F(OrganizeProp, EvaluatorReportsUndefined) {
    prop_point pt;
    pt.set(x, 0.0);
    long s1 = prop_sign_var(1);
    struct row {
        std::vector<token> e;
    } rows[] = {
        {T({make_constant(1, 1), make_operator(OP_DIVIDE, 1), make_variable(x, 1)})},
        {T({make_variable(x, 1), make_operator(OP_POWER, 1), make_constant(-1, 1)})},
        {T({make_constant(-2, 1), make_operator(OP_FACTORIAL, 1), make_constant(0, 1)})},
        {T({make_constant(5, 1), make_operator(OP_MODULUS, 1), make_variable(x, 1)})},
        {T({make_variable(y, 1)})},   // no value at the point
        {T({make_variable(s1, 1)})},  // nor for the sign variable
        {T({make_constant(1, 1), make_operator(OP_PLUS, 1)})},  // even length
    };
    for (auto &r : rows) {
        bool ok = true;
        prop_eval(r.e.data(), (int)r.e.size(), pt, &ok);
        EXPECT_FALSE(ok) << prop_dump(r.e.data(), (int)r.e.size());
    }
}

TEST_F(OrganizeProp, GeneratorMakesWellFormedUntidyExpressions) {
    prop_gen_options g;
    g.vars = {x, y, z};
    g.sign_vars = {prop_sign_var(1)};
    g.ops = {OP_PLUS, OP_MINUS, OP_TIMES, OP_DIVIDE, OP_POWER, OP_FACTORIAL, OP_MODULUS};
    g.use_e = g.use_pi = g.use_i = true;
    g.real_constants = true;
    int untidy = 0;
    for (unsigned seed = 1; seed <= 500; seed++) {
        std::mt19937 rng(seed);
        std::vector<token> e = prop_random_expr(rng, g);
        std::string why;
        ASSERT_TRUE(prop_well_formed(e.data(), (int)e.size(), &why))
            << why << " (seed " << seed << ")\n" << prop_dump(e.data(), (int)e.size());
        if (!prop_normal_form(e.data(), (int)e.size())) untidy++;
    }
    EXPECT_GT(untidy, 250) << "the generator should mostly produce work for organize";
}

TEST_F(OrganizeProp, SameSeedSameExpression) {
    prop_gen_options g;
    g.vars = {x, y};
    std::mt19937 a(42), b(42);
    std::vector<token> ea = prop_random_expr(a, g), eb = prop_random_expr(b, g);
    EXPECT_TRUE(prop_same_tokens(ea.data(), (int)ea.size(), eb.data(), (int)eb.size()));
}

// The harness must catch a wrong rewrite: flattening a-(b-c) without swapping
// the inner operator is the classic organize bug.
TEST_F(OrganizeProp, HarnessCatchesAWrongRewrite) {
    std::vector<token> right = T({make_variable(x, 1), make_operator(OP_MINUS, 1),
                                  make_variable(y, 2), make_operator(OP_MINUS, 2),
                                  make_variable(z, 2)});
    std::vector<token> wrong = right;
    flatten_group(wrong.data(), 2, 4, 1, 0);  // no inversion: x-y-z
    EXPECT_FALSE(prop_same_value(right, wrong, 7));
    std::vector<token> good = right;
    flatten_group(good.data(), 2, 4, 1, 1);  // x-y+z
    EXPECT_TRUE(prop_same_value(right, good, 7));
}

TEST_F(OrganizeProp, NormalFormChecker) {
    // a*(b+c) is in normal form; (a+b) wrapped, a skipped level, a*(b*c) unmerged are not.
    EXPECT_TRUE(prop_normal_form(
        T({make_variable(x, 1), make_operator(OP_TIMES, 1), make_variable(y, 2),
           make_operator(OP_PLUS, 2), make_variable(z, 2)}).data(), 5));
    EXPECT_FALSE(prop_normal_form(
        T({make_variable(x, 2), make_operator(OP_PLUS, 2), make_variable(y, 2)}).data(), 3));
    EXPECT_FALSE(prop_normal_form(
        T({make_variable(x, 1), make_operator(OP_TIMES, 1), make_variable(y, 3),
           make_operator(OP_PLUS, 3), make_variable(z, 3)}).data(), 5));
    EXPECT_FALSE(prop_normal_form(
        T({make_variable(x, 1), make_operator(OP_TIMES, 1), make_variable(y, 2),
           make_operator(OP_TIMES, 2), make_variable(z, 2)}).data(), 5));
    EXPECT_FALSE(prop_normal_form(
        T({make_variable(x, 1), make_operator(OP_POWER, 1), make_variable(y, 1),
           make_operator(OP_POWER, 1), make_variable(z, 1)}).data(), 5));
}

// ---------------------------------------------------------------- organize

// Organizes `count` random expressions; at least min_share of them must have
// been compared at some point (the others are undefined everywhere, e.g.
// because they divide by x-x).
void check_organize(const prop_gen_options &g, unsigned first_seed, int count,
                    const prop_compare_options &cmp = {}, double min_share = 0.5) {
    int compared = 0;
    for (unsigned seed = first_seed; seed < first_seed + (unsigned)count; seed++) {
        std::mt19937 rng(seed);
        std::vector<token> e = prop_random_expr(rng, g);
        std::vector<token> r = e;
        int n = (int)r.size();
        organize(r.data(), &n);
        ASSERT_EQ(n, (int)e.size()) << "organize changed the length (seed " << seed << ")";
        std::string why;
        EXPECT_TRUE(prop_normal_form(r.data(), n, &why))
            << why << " (seed " << seed << ")\n  in:  " << prop_dump(e.data(), (int)e.size())
            << "\n  out: " << prop_dump(r.data(), n);
        prop_compare_options c = cmp;
        c.min_compared = 0;  // some random expressions are undefined everywhere
        std::mt19937 prng(seed);
        prop_compare_result res = prop_compare(e.data(), (int)e.size(), r.data(), n, prng, c);
        EXPECT_TRUE(res.same) << "seed " << seed << "\n  in:  " << prop_format(e.data(), (int)e.size())
                              << "\n       " << prop_dump(e.data(), (int)e.size())
                              << "\n  out: " << prop_format(r.data(), n) << "\n       "
                              << prop_dump(r.data(), n) << "\n  " << res.detail;
        compared += res.compared > 0;
        std::vector<token> again = r;
        int n2 = n;
        organize(again.data(), &n2);
        EXPECT_TRUE(prop_same_tokens(r.data(), n, again.data(), n2))
            << "organize is not idempotent (seed " << seed << ")\n  once:  " << prop_dump(r.data(), n)
            << "\n  twice: " << prop_dump(again.data(), n2);
    }
    EXPECT_GT(compared, (int)(count * min_share)) << "too few expressions could be evaluated";
}

TEST_F(OrganizeProp, KeepsValueSumsAndProducts) {
    prop_gen_options g;
    g.vars = {x, y, z};
    g.ops = {OP_PLUS, OP_MINUS, OP_TIMES, OP_DIVIDE};
    g.max_depth = 6;
    check_organize(g, 1, 1500);
}

TEST_F(OrganizeProp, KeepsValueAllOperators) {
    prop_gen_options g;
    g.vars = {x, y};
    g.sign_vars = {prop_sign_var(), prop_sign_var(3)};
    g.ops = {OP_PLUS, OP_MINUS, OP_TIMES, OP_DIVIDE, OP_POWER, OP_FACTORIAL, OP_MODULUS};
    g.use_e = g.use_pi = g.use_i = true;
    g.real_constants = true;
    g.max_depth = 5;
    g.untidy = 3;
    check_organize(g, 10000, 1500);
}

TEST_F(OrganizeProp, KeepsValueComplexPointsGeneralPowers) {
    prop_gen_options g;
    g.vars = {x, y};
    g.ops = {OP_PLUS, OP_MINUS, OP_TIMES, OP_DIVIDE, OP_POWER};
    g.const_exponents = false;
    g.max_depth = 4;
    prop_compare_options c;
    c.point.complex_values = true;
    c.rel_tol = 1e-7;
    check_organize(g, 20000, 800, c);
}

TEST_F(OrganizeProp, DeepExpressions) {
    prop_gen_options g;
    g.vars = {x, y, z};
    g.ops = {OP_MINUS, OP_DIVIDE, OP_PLUS, OP_TIMES};
    g.max_depth = 10;
    g.leaf_prob = 0.1;
    g.untidy = 4;
    g.zero = false;
    check_organize(g, 30000, 150, {}, 0.25);
}

}  // namespace
