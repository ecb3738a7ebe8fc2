// Property checks of the level normal form, and self-checks of the harness.
//
// organize must keep the value of every well-formed expression, produce the
// level normal form, and be idempotent.  Seeds are fixed; a failure prints
// the seed and the expression.
#include <cstring>

#include "prop_common.h"

#include "core/parse.h"

namespace {

// Fixture that holds the handles of the three variables the expressions are built from. ParseProp
// derives from it, so both groups of tests write their tokens and set their points through the
// same handles.
class OrganizeProp : public ::testing::Test {
protected:
    // GoogleTest builds a fresh fixture for each test, so this runs before every test body. A
    // derived fixture that overrides it has to call it, or its handles stay 0.
    void SetUp() override {
        x = prop_var("x");
        y = prop_var("y");
        z = prop_var("z");
    }
    long x = 0, y = 0, z = 0;
};

// Lets a token array be written as a braced list. The vector it returns is a temporary, so a
// pointer from T(...).data() is valid only until the end of the full expression that contains the
// call.
std::vector<token> T(std::initializer_list<token> l) { return std::vector<token>(l); }

// ---------------------------------------------------------------- the harness itself

TEST_F(OrganizeProp, EvaluatorReadsLevelsLeftToRight) {
    // With x=2, y=3 and z=5 the possible readings give different numbers: x*(y+z) is 16, (x+y)*z
    // is 25 and x+(y*z) is 17. A misread level therefore cannot pass by coincidence.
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
    // ok starts as false, so a row passes only if the evaluator itself reports success. Real and
    // imaginary parts are compared separately, which also makes a stray imaginary part in a real
    // result a failure.
    for (auto &r : rows) {
        bool ok = false;
        prop_value v = prop_eval(r.e.data(), (int)r.e.size(), pt, &ok);
        EXPECT_TRUE(ok) << prop_dump(r.e.data(), (int)r.e.size());
        EXPECT_NEAR(v.real(), r.want.real(), 1e-12) << prop_dump(r.e.data(), (int)r.e.size());
        EXPECT_NEAR(v.imag(), r.want.imag(), 1e-12) << prop_dump(r.e.data(), (int)r.e.size());
    }
}

TEST_F(OrganizeProp, EvaluatorReportsUndefined) {
    // Only x gets a value, and that value is 0. It makes 1/x, x^-1 and 5%x undefined, while y and
    // the sign variable stay without values for the rows that need a missing one.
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
        // ok starts as true here, the reverse of the test above, so the evaluator has to clear it
        // actively for each row.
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
    // Well-formedness is asserted, not just expected: a malformed array ends the test before the
    // normal form check is asked about it. The remaining check counts how many of the 500
    // expressions are not yet in normal form.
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
    // Two separate engines with equal seeds deliver the same number stream, so any difference
    // between the results would come from state outside the engine. Reporting a failure by its
    // seed is useful only while this holds.
    std::mt19937 a(42), b(42);
    std::vector<token> ea = prop_random_expr(a, g), eb = prop_random_expr(b, g);
    EXPECT_TRUE(prop_same_tokens(ea.data(), (int)ea.size(), eb.data(), (int)eb.size()));
}

// The harness must catch a wrong rewrite: flattening a-(b-c) without swapping
// the inner operator is the classic organize bug.
TEST_F(OrganizeProp, HarnessCatchesAWrongRewrite) {
    // This is x-(y-z): the outer minus is at level 1 and the inner group fills indices 2 to 4 at
    // level 2. Those indices and the target level 1 are what flatten_group receives below.
    std::vector<token> right = T({make_variable(x, 1), make_operator(OP_MINUS, 1),
                                  make_variable(y, 2), make_operator(OP_MINUS, 2),
                                  make_variable(z, 2)});
    std::vector<token> wrong = right;
    // The last argument tells flatten_group whether to swap the operators of the group it lifts.
    // For x=2, y=3, z=5 the original is 2-(3-5) = 4; without the swap it becomes 2-3-5 = -6, with
    // it 2-3+5 = 4.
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
    // A chain of powers within one group is refused as well. Read left to right it would mean
    // (x^y)^z, and the normal form wants such nesting shown by a level of its own.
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
    // Counts expressions, not points: one contributes 1 as soon as a single point could be
    // compared.
    int compared = 0;
    for (unsigned seed = first_seed; seed < first_seed + (unsigned)count; seed++) {
        std::mt19937 rng(seed);
        std::vector<token> e = prop_random_expr(rng, g);
        // e stays untouched as the reference, while r is rewritten in place.
        std::vector<token> r = e;
        int n = (int)r.size();
        organize(r.data(), &n);
        // The rewrite may change levels and operators but must neither add nor drop tokens. A
        // different length ends the run at this seed.
        ASSERT_EQ(n, (int)e.size()) << "organize changed the length (seed " << seed << ")";
        std::string why;
        EXPECT_TRUE(prop_normal_form(r.data(), n, &why))
            << why << " (seed " << seed << ")\n  in:  " << prop_dump(e.data(), (int)e.size())
            << "\n  out: " << prop_dump(r.data(), n);
        // Works on a copy because cmp is const. Whatever min_compared the caller passes is
        // overridden; the lower limit is applied to the whole run through min_share instead.
        prop_compare_options c = cmp;
        c.min_compared = 0;  // some random expressions are undefined everywhere
        // A second engine, started from the same seed, chooses the points. They do not depend on
        // how many numbers the generator drew, so the seed alone repeats both the expression and
        // its comparison.
        std::mt19937 prng(seed);
        prop_compare_result res = prop_compare(e.data(), (int)e.size(), r.data(), n, prng, c);
        EXPECT_TRUE(res.same) << "seed " << seed << "\n  in:  " << prop_format(e.data(), (int)e.size())
                              << "\n       " << prop_dump(e.data(), (int)e.size())
                              << "\n  out: " << prop_format(r.data(), n) << "\n       "
                              << prop_dump(r.data(), n) << "\n  " << res.detail;
        compared += res.compared > 0;
        // Organizing an expression that is already organized must leave each token as it is, so
        // this comparison is by token and not by value.
        std::vector<token> again = r;
        int n2 = n;
        organize(again.data(), &n2);
        EXPECT_TRUE(prop_same_tokens(r.data(), n, again.data(), n2))
            << "organize is not idempotent (seed " << seed << ")\n  once:  " << prop_dump(r.data(), n)
            << "\n  twice: " << prop_dump(again.data(), n2);
    }
    // The limit is truncated and the comparison is strict: 1500 expressions at a share of 0.5 need
    // at least 751 compared, and 150 at 0.25 need at least 38.
    EXPECT_GT(compared, (int)(count * min_share)) << "too few expressions could be evaluated";
}

// The plain recursive form of organize_group, kept as
// an oracle for the stack-free organize_group of src/core/organize.cpp.
int reference_group(token *p, int n, int start, int level, int *end) {
    // Finds the extent of the group and its shallowest level m. Operators sit at every second
    // position, and the first one shallower than level belongs to an enclosing group, so the group
    // ends on the operand before it.
    int m = p[start].level;
    int i = start + 1;
    for (; i < n; i += 2) {
        if (p[i].level < level) break;
        if (p[i].level < m) m = p[i].level;
    }
    *end = i - 1;
    // A lone operand is no group of its own, so it takes the level of the enclosing group, but
    // never one below 1. The result 0 means no operator, which keeps the caller from merging
    // anything.
    if (*end == start) {
        p[start].level = level > 1 ? level - 1 : 1;
        return 0;
    }
    // Shifts the whole group so that its shallowest token lands on level, keeping the differences
    // inside. Levels 3 3 5 5 5 at level 1 become 1 1 3 3 3; the recursive call at level 2 then
    // turns the inner 3 3 3 into 2 2 2, which closes the gap.
    if (m > level)
        for (int k = start; k <= *end; k++) p[k].level -= m - level;
    // The first operator found at the group's own level stands for the whole group. One is enough
    // for the merge test below, which asks only whether it is additive or multiplicative.
    int op = 0;
    for (int k = start + 1; k < *end; k += 2)
        if (p[k].level == level) {
            op = p[k].value.op;
            break;
        }
    auto add = [](int o) { return o == OP_PLUS || o == OP_MINUS; };
    auto mul = [](int o) { return o == OP_TIMES || o == OP_DIVIDE; };
    // Visits the operands of this group. One at the group's level is stepped over together with
    // the operator after it; a deeper one starts a sub-group, which is organized first so that its
    // operator is known before the merge is decided.
    for (int j = start; j <= *end;) {
        if (p[j].level <= level) {
            j += 2;
            continue;
        }
        int e;
        int r = reference_group(p, n, j, level + 1, &e);
        // The first operand has no operator before it within the group, so 0 is used and its
        // sub-group is never inverted.
        int before = j > start ? p[j - 1].value.op : 0;
        // Sums merge into sums and products into products. The swap is needed only after a minus
        // or a divide: x-(y-z) becomes x-y+z and x/(y/z) becomes x/y*z, while x+(y-z) keeps its
        // minus.
        if ((add(r) && add(op)) || (mul(r) && mul(op)))
            flatten_group(p, j, e, level, before == (add(op) ? OP_MINUS : OP_DIVIDE));
        // e is the last token of the sub-group, so e+1 is the operator after it and e+2 the next
        // operand. Merging moves no tokens, which keeps these indices valid.
        j = e + 2;
    }
    // Handed back so that the enclosing call can decide whether this group merges into its own.
    return op;
}

TEST_F(OrganizeProp, SameAsTheRecursiveAlgorithm) {
    prop_gen_options g;
    g.vars = {x, y, z};
    g.ops = {OP_PLUS, OP_MINUS, OP_TIMES, OP_DIVIDE, OP_POWER, OP_FACTORIAL, OP_MODULUS};
    // Nothing is evaluated in this test. Only token arrays, group ends and returned operators are
    // compared, so the expressions need not have a value anywhere.
    g.factorial_const = g.modulus_const = g.const_exponents = false;
    g.untidy = 4;
    for (unsigned seed = 50000; seed < 54000; seed++) {
        std::mt19937 rng(seed);
        // Cycles the depth limit through 2 to 8 with the seed: 50000 leaves remainder 6 and gives
        // 8, 50001 leaves 0 and gives 2.
        g.max_depth = 2 + (int)(seed % 7);
        std::vector<token> e = prop_random_expr(rng, g);
        std::vector<token> a = e, b = e;
        int n = (int)e.size(), end = -1;
        int ra = organize(a.data(), &n);
        int rb = reference_group(b.data(), n, 0, 1, &end);
        ASSERT_TRUE(prop_same_tokens(a.data(), n, b.data(), n))
            << "seed " << seed << "\n  in:        " << prop_dump(e.data(), n)
            << "\n  organize:  " << prop_dump(a.data(), n)
            << "\n  reference: " << prop_dump(b.data(), n);
        EXPECT_EQ(rb, ra) << "seed " << seed;
        // every sub-group start as well, as a pass might call organize_group
        for (int s = 2; s < n; s += 2) {
            // A sub-group starts at s only where the operator before it is shallower than the
            // operand. With levels 1 1 3 3 3, s=2 qualifies and is organized at level 2, one
            // deeper than that operator.
            if (e[s - 1].level >= e[s].level) continue;
            // Both arrays are taken afresh from e, since the earlier calls have already rewritten
            // them in place.
            a = e;
            b = e;
            int ea = -1, eb = -1;
            int lv = e[s - 1].level + 1;
            ra = organize_group(a.data(), &n, s, lv, &ea);
            rb = reference_group(b.data(), n, s, lv, &eb);
            ASSERT_TRUE(prop_same_tokens(a.data(), n, b.data(), n))
                << "seed " << seed << " group at " << s << "\n  in: " << prop_dump(e.data(), n);
            // The end index matters as much as the tokens, because a caller uses it to continue
            // behind the group.
            EXPECT_EQ(eb, ea);
            EXPECT_EQ(rb, ra);
        }
    }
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
    // Powers with general exponents at complex points are computed by inexact functions, and the
    // two forms may round differently, hence an explicit tolerance.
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
    // The lower share accepts that many of these deep quotients have no value at any point; 38 of
    // the 150 must still be compared.
    check_organize(g, 30000, 150, {}, 0.25);
}

// ---------------------------------------------------------------- parse, then evaluate

class ParseProp : public OrganizeProp {
protected:
    // The base version comes first to fill x, y and z. The parser's globals outlive a test, so
    // they are reset here; sign numbers left in use by an earlier test would change which sign
    // variable the next +/- receives.
    void SetUp() override {
        OrganizeProp::SetUp();
        for (char &f : sign_array) f = 0;
        point_flag = 0;
        input_column = 0;
    }
};

TEST_F(ParseProp, TypedStringsHaveTheirValues) {
    // A positive x keeps its roots and real powers real. A negative y tells abs(y) from y and
    // makes (y)^0.5 imaginary, which is why that row takes the root of a prop_value and not of a
    // double.
    const double X = 1.5, Y = -0.7;
    const long s1 = prop_sign_var(1);
    prop_point pt;
    pt.set(x, X);
    pt.set(y, Y);
    pt.set(s1, -1.0);
    const prop_value I(0, 1);
    // Many rows pin down precedence. -2^2 is -(2^2) = -4, 2^3^2 groups from the right as 2^9 =
    // 512, -3! is -(3!) = -6, and 2^-2^2 is 2^-(2^2) = 1/16.
    struct row {
        const char *text;
        prop_value want;
    } rows[] = {
        {"2x^2", 2 * X * X},
        {"x-(y-x)", X - (Y - X)},
        {"x/(y/x)", X / (Y / X)},
        {"-x^2", -X * X},
        {"-2^2", -4.0},
        {"2^3^2", 512.0},
        {"(2^3)^2", 64.0},
        {"-3!", -6.0},
        {"2^-2^2", 1.0 / 16},
        {"-x^2+1", 1 - X * X},
        {"(-x)^2", X * X},
        {"sqrt(x)", std::sqrt(X)},
        {"exp(x+1)", std::exp(X + 1)},
        {"abs(y)", std::fabs(Y)},
        {"sqrt(x)^2", X},
        {"x/y*2", X / Y * 2},
        {"x-y-x", X - Y - X},
        {"|y - 3|", 3.7},
        {"|x|*|y|", std::fabs(X * Y)},
        {"3!", 6.0},
        {"x!", std::tgamma(X + 1)},
        {"x!!", std::tgamma(std::tgamma(X + 1) + 1)},
        {"7%3", 1.0},
        {"-7%3", -1.0},
        {"2x%3", std::fmod(2 * X, 3)},
        {"e#^(i#*pi)", -1.0},
        {"2 pi x", 2 * M_PI * X},
        {"(x+1)*(x-1)", X * X - 1},
        {"x^-y", std::pow(X, -Y)},
        {"--x", X},
        {"x - -y", X + Y},
        {"1/2/x", 0.5 / X},
        {"x^(1/2)", std::sqrt(X)},
        {"(y^2)^0.5", std::fabs(Y)},
        {"i#^2", -1.0},
        {"(y)^0.5", std::sqrt(prop_value(Y))},
        {"1.5e1 x", 15 * X},
        {"x y", X * Y},
        {"sign1*x", -X},
        {"[x+y]*[x-y]", X * X - Y * Y},
        {"x^2 - 2x*y + y^2", (X - Y) * (X - Y)},
    };
    // Each text must pass three steps: it parses, the result is already in normal form without a
    // separate organize call, and its value at the point matches.
    for (auto &r : rows) {
        std::vector<token> e = prop_parse(r.text);
        ASSERT_FALSE(e.empty()) << r.text;
        std::string why;
        EXPECT_TRUE(prop_normal_form(e.data(), (int)e.size(), &why)) << r.text << ": " << why;
        bool ok = false;
        prop_value v = prop_eval(e.data(), (int)e.size(), pt, &ok);
        EXPECT_TRUE(ok) << r.text;
        EXPECT_TRUE(prop_close(v, r.want, 0)) << r.text << ": " << v << " instead of " << r.want
                                              << "\n  " << prop_dump(e.data(), (int)e.size());
    }
    // +/- gives a fresh sign variable: x +/- y is x + sign1*y.
    for (char &f : sign_array) f = 0;
    // With the sign numbers cleared again, the new variable is sign1. Setting it to 1 and then to
    // -1 must give 1.5-0.7 = 0.8 and 1.5+0.7 = 2.2 from the same parsed tokens.
    std::vector<token> pm = prop_parse("x +/- y");
    prop_point p2 = pt;
    p2.set(prop_sign_var(1), 1.0);
    bool ok;
    EXPECT_TRUE(prop_close(prop_eval(pm.data(), (int)pm.size(), p2, &ok), X + Y, 0));
    p2.set(prop_sign_var(1), -1.0);
    EXPECT_TRUE(prop_close(prop_eval(pm.data(), (int)pm.size(), p2, &ok), X - Y, 0));
}

// Printing a random expression and parsing the text back gives an expression
// in normal form with the same value.
TEST_F(ParseProp, PrintedExpressionsParseBack) {
    prop_gen_options g;
    g.vars = {x, y, z};
    g.sign_vars = {prop_sign_var(2)};
    g.ops = {OP_PLUS, OP_MINUS, OP_TIMES, OP_DIVIDE, OP_POWER, OP_FACTORIAL, OP_MODULUS};
    g.use_e = g.use_pi = g.use_i = true;
    g.real_constants = true;
    g.max_depth = 5;
    int compared = 0;
    for (unsigned seed = 40000; seed < 41000; seed++) {
        std::mt19937 rng(seed);
        std::vector<token> e = prop_random_expr(rng, g);
        std::string text = prop_format(e.data(), (int)e.size());
        // What the parser prints is held back and shown only if the parse fails. GoogleTest allows
        // one capture of stdout at a time, so each has to be fetched before the next begins.
        testing::internal::CaptureStdout();
        std::vector<token> back = prop_parse(text.c_str());
        std::string out = testing::internal::GetCapturedStdout();
        ASSERT_FALSE(back.empty()) << "seed " << seed << ": " << text << "\n" << out;
        std::string why;
        EXPECT_TRUE(prop_normal_form(back.data(), (int)back.size(), &why))
            << "seed " << seed << ": " << text << ": " << why;
        // Some random expressions are undefined everywhere (a division by
        // 2 - 2); they are skipped, and the count below keeps the check honest.
        prop_compare_options c;
        c.min_compared = 0;
        c.rel_tol = 1e-8;  // the text carries 15 digits
        std::mt19937 prng(seed);
        prop_compare_result res =
            prop_compare(e.data(), (int)e.size(), back.data(), (int)back.size(), prng, c);
        // The comparison is by value because e is untidy while the parsed form is organized, so
        // their tokens may differ.
        EXPECT_TRUE(res.same) << "seed " << seed << ", text: " << text << "\n  " << res.detail;
        compared += res.compared > 0;
    }
    EXPECT_GT(compared, 700);
}

// Whatever the parser accepts is a well-formed expression in normal form.
TEST_F(ParseProp, AcceptedTextIsInNormalForm) {
    // Pieces are joined without regard to grammar. Unclosed brackets and open ends such as sqrt(
    // or -2^ make many strings invalid, so rejection is exercised along with acceptance.
    const char *pieces[] = {"x", "y", "2", "0.5", "-", "+", "*", "/", "^", "!", "%", "(", ")",
                            "[", "]", "|", " ", "e#", "pi", "i#", "sign", "+/-", "3x", "-y",
                            "sqrt(", "exp(", "abs(", "-2^"};
    // The engine's numbers are fixed by the C++ standard, but those of uniform_int_distribution
    // are not, so another standard library may build other strings from this seed.
    std::mt19937 rng(777);
    std::vector<token> buf((size_t)n_tokens);
    int accepted = 0;
    for (int k = 0; k < 30000; k++) {
        std::string s;
        int len = std::uniform_int_distribution<int>(1, 16)(rng);
        for (int j = 0; j < len; j++)
            s += pieces[std::uniform_int_distribution<int>(0, (int)(sizeof pieces / sizeof *pieces) - 1)(rng)];
        // Starts at -1 so that an accepted text whose count was never stored is not taken for an
        // empty expression, which is n == 0.
        int n = -1;
        testing::internal::CaptureStdout();
        const char *rest = parse_section(buf.data(), &n, s.c_str());
        std::string out = testing::internal::GetCapturedStdout();
        // A null result means the text was rejected, and then something must have been printed.
        // For accepted text the opposite holds: the parser has to stay silent.
        if (!rest) {
            EXPECT_FALSE(out.empty()) << s;
            continue;
        }
        EXPECT_EQ("", out) << s;
        // An accepted text may hold no tokens at all; there is no form to check, and it does not
        // count toward the minimum.
        if (n == 0) continue;
        accepted++;
        std::string why;
        ASSERT_TRUE(prop_normal_form(buf.data(), n, &why))
            << s << ": " << why << "\n  " << prop_dump(buf.data(), n);
    }
    // Guards against a parser that rejects nearly everything, which would leave the normal form
    // check with little to do.
    EXPECT_GT(accepted, 1000);
}

}  // namespace
