// Property checks of differentiation.
//
// Random expressions in x and y (sums, products, quotients, constant powers,
// and constant bases raised to expressions in x) are differentiated; the
// derivative must agree with a central finite difference at random points,
// "all" must equal the sum of the partial derivatives, and the derivative
// command at order n must equal n derivatives of order 1.
#include <cmath>
#include <cstring>

#include "commands/commands.h"
#include "core/parse.h"
#include "engine/calculus/calculus.h"
#include "frontend/frontend.h"
#include "prop_common.h"

namespace {

using expr = std::vector<token>;

class DerivativeProp : public ::testing::Test {
protected:
    void SetUp() override {
        debug_level = -1;
        color_flag = 0;
        x = prop_var("x");
        y = prop_var("y");
    }

    // A random expression; one time in three it is c^g + h with a constant
    // base c (2, 0.5 or e#) and g, h random expressions.
    expr random_expr(std::mt19937 &rng) {
        prop_gen_options g;
        g.vars = {x, y};
        g.max_depth = 3;
        g.zero = false;
        expr e = prop_random_expr(rng, g);
        std::uniform_int_distribution<int> pick(0, 5);
        int k = pick(rng);
        if (k < 2) {
            expr base = k == 0 ? expr{make_constant(2.0, 1)} : expr{make_variable(VC_E, 1)};
            g.max_depth = 2;
            e = prop_join(prop_join(base, OP_POWER, prop_random_expr(rng, g)), OP_PLUS, e);
        }
        return e;
    }

    expr derivative(const expr &e, long v, int *ok) {
        expr d = e;
        d.resize((size_t)n_tokens);
        int n = (int)e.size();
        *ok = differentiate(d.data(), &n, v);
        d.resize((size_t)n);
        return d;
    }

    long x = 0, y = 0;
};

// Central difference of e in x at pt with step h.
prop_value central(const expr &e, prop_point pt, long x, double h, bool *ok) {
    prop_value x0;
    pt.get(x, &x0);
    bool ok1 = true, ok2 = true;
    pt.set(x, x0 + h);
    prop_value fp = prop_eval(e.data(), (int)e.size(), pt, &ok1);
    pt.set(x, x0 - h);
    prop_value fm = prop_eval(e.data(), (int)e.size(), pt, &ok2);
    *ok = ok1 && ok2 && std::isfinite(std::abs(fp)) && std::isfinite(std::abs(fm));
    return (fp - fm) / (2.0 * h);
}

TEST_F(DerivativeProp, AgreesWithCentralDifference) {
    int compared = 0;
    for (unsigned seed = 1; seed <= 300; seed++) {
        std::mt19937 rng(seed);
        expr e = random_expr(rng);
        int ok;
        expr d = derivative(e, x, &ok);
        ASSERT_TRUE(ok) << "seed " << seed << ": " << prop_format(e.data(), (int)e.size());
        std::vector<long> vars = {x, y};
        for (int k = 0; k < 6; k++) {
            prop_point pt = prop_random_point(rng, vars);
            bool okd = true;
            prop_value dv = prop_eval(d.data(), (int)d.size(), pt, &okd);
            bool ok1, ok2;
            prop_value f1 = central(e, pt, x, 1e-4, &ok1);
            prop_value f2 = central(e, pt, x, 5e-5, &ok2);
            // Not smooth here (near a pole or a branch cut): the two steps
            // disagree, so the point says nothing.
            if (!okd || !ok1 || !ok2 || !std::isfinite(std::abs(dv))) continue;
            double mag = std::max({1.0, std::abs(f1), std::abs(dv)});
            if (std::abs(f1 - f2) > 1e-5 * mag || mag > 1e6) continue;
            // A huge constant term (2^400) swamps the difference quotient.
            bool okf = true;
            prop_value f0 = prop_eval(e.data(), (int)e.size(), pt, &okf);
            if (!okf || std::abs(f0) * 1e-16 / 5e-5 > 1e-6 * mag) continue;
            compared++;
            EXPECT_LE(std::abs(dv - f2), 1e-4 * mag)
                << "seed " << seed << " at " << pt.to_string() << "\n  f  = "
                << prop_format(e.data(), (int)e.size()) << "\n  f' = " << prop_format(d.data(), (int)d.size())
                << "\n  f' = " << dv << ", difference " << f2;
        }
    }
    EXPECT_GT(compared, 600);
}

TEST_F(DerivativeProp, AllIsTheSumOfThePartials) {
    // Some random expressions overflow everywhere (e#^4095); they may be
    // skipped, as long as most are compared.
    prop_compare_options opt;
    opt.min_compared = 0;
    int compared = 0;
    for (unsigned seed = 1; seed <= 200; seed++) {
        std::mt19937 rng(seed);
        expr e = random_expr(rng);
        int ok_all, ok_x, ok_y;
        expr all = derivative(e, VC_ALL, &ok_all);
        expr sum = prop_join(derivative(e, x, &ok_x), OP_PLUS, derivative(e, y, &ok_y));
        ASSERT_TRUE(ok_all && ok_x && ok_y) << "seed " << seed;
        EXPECT_TRUE(prop_same_value(all, sum, seed, opt));
        std::mt19937 r2(seed);
        if (prop_compare(all.data(), (int)all.size(), sum.data(), (int)sum.size(), r2, opt).compared > 0)
            compared++;
    }
    EXPECT_GT(compared, 150);
}

// The derivative command on space 1 holding f, with args; the result space's
// right side.
expr command_result(const char *text, const char *args) {
    clear_all();
    char line[600];
    snprintf(line, sizeof line, "%s", text);
    EXPECT_TRUE(run_line(line)) << text;
    char a[100];
    snprintf(a, sizeof a, "%s", args);
    EXPECT_TRUE(derivative_cmd(a)) << text << " derivative " << args;
    int i = cur_equation;
    return expr(rhs[i], rhs[i] + n_rhs[i]);
}

TEST_F(DerivativeProp, OrderNIsNDerivativesOfOrderOne) {
    const char *cases[] = {
        "y = x^5 - 3*x^3 + 2*x/(x+1)",
        "y = e#^(2*x) * (x^2 + a)",
        "y = (x + a)^7 / (2^x)",
        "y = 1/(x^2 + 1)",
    };
    for (const char *c : cases) {
        for (int order = 2; order <= 4; order++) {
            char args[20];
            snprintf(args, sizeof args, "x %d", order);
            expr at_once = command_result(c, args);
            expr stepwise = command_result(c, "x");
            for (int k = 1; k < order; k++) {
                char one[] = "x";
                ASSERT_TRUE(derivative_cmd(one));
            }
            stepwise.assign(rhs[cur_equation], rhs[cur_equation] + n_rhs[cur_equation]);
            EXPECT_TRUE(prop_same_value(at_once, stepwise, (unsigned)order)) << c << " order " << order;
        }
    }
}

}  // namespace
