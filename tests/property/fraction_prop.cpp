// make_fractions keeps the value: random expressions in level normal form,
// rich in constant fractions (0.5, 1.25, -3.75, ...), are compared before and
// after their constants are written out as divisions.  Seeds are fixed; a
// failure prints the seed and both expressions.
#include "core/fraction.h"
#include "prop_common.h"

namespace {

TEST(FractionProp, MakeFractionsKeepsTheValue) {
    clear_all();
    prop_gen_options g;
    g.vars = {prop_var("x"), prop_var("y")};
    g.zero = false;
    g.var_prob = 0.4;
    int rewritten = 0, compared = 0;
    for (unsigned seed = 1; seed <= 400; seed++) {
        std::mt19937 rng(seed);
        std::vector<token> e = prop_random_expr(rng, g);
        int n = (int)e.size();
        e.resize(e.size() + 64);
        organize(e.data(), &n);
        e.resize(n);
        std::vector<token> r = e;
        r.resize(e.size() * 2 + 2);  // room for every constant to grow by two
        int nr = n;
        make_fractions(r.data(), &nr);
        r.resize(nr);
        if (nr != n || !prop_same_tokens(e.data(), n, r.data(), nr)) rewritten++;
        std::string why;
        ASSERT_TRUE(prop_well_formed(r.data(), nr, &why))
            << "seed " << seed << ": " << why << "\n" << prop_dump(r.data(), nr);
        // Some random expressions are undefined everywhere (a division by
        // (-2 + 2)); they are skipped, and the count below keeps the check honest.
        prop_compare_options opt;
        opt.min_compared = 0;
        std::mt19937 points(seed);
        prop_compare_result c = prop_compare(e.data(), n, r.data(), nr, points, opt);
        EXPECT_TRUE(c.same) << "seed " << seed << ": " << c.detail << "\n"
                            << prop_format(e.data(), n) << "\n" << prop_format(r.data(), nr);
        if (c.compared > 0) compared++;
    }
    EXPECT_GT(compared, 300);
    EXPECT_GT(rewritten, 100);  // the generator does produce fractions to write out
    clear_all();
}

}  // namespace
