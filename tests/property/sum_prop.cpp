// Property checks of the sum and product commands against closed forms:
// sums of x^k over 1..n (upwards and downwards, and with a symbolic
// coefficient), geometric sums, and products giving factorials.
#include <cmath>
#include <cstring>

#include "engine/test_hooks.h"
#include "core/list.h"
#include "commands/calculate_cmd.h"
#include "commands/commands.h"
#include "engine/numeric/calculate.h"
#include "prop_common.h"

namespace {

class SumProp : public ::testing::Test {
protected:
    void SetUp() override {
        debug_level = -1;
        gfp = fopen("/dev/null", "w");
        ASSERT_NE(gfp, nullptr);
    }
    void TearDown() override {
        fclose(gfp);
    }

    // Stores y = text as the current equation.
    void enter(const char *text) {
        std::vector<token> e = prop_parse(text);
        ASSERT_FALSE(e.empty()) << text;
        int i = next_espace();
        lhs[i][0] = make_variable(prop_var("y"), 1);
        n_lhs[i] = 1;
        memcpy(rhs[i], e.data(), sizeof(token) * e.size());
        n_rhs[i] = (int)e.size();
        cur_equation = i;
    }

    // Runs the command on the current equation; the right side of the
    // result, or empty when the command refused.
    std::vector<token> run(int (*cmd)(char *), const char *args) {
        int src = cur_equation;
        // Asking for a space does not fill it, so the command is expected to place its result in
        // this same one.
        int dst = next_espace();
        char buf[200];
        snprintf(buf, sizeof buf, "%s", args);
        int ok = cmd(buf);
        EXPECT_EQ(cur_equation, src) << "the current equation must not change";
        if (!ok || n_lhs[dst] == 0) return {};
        std::vector<token> r(rhs[dst], rhs[dst] + n_rhs[dst]);
        // With the tokens copied out, emptying the space frees it again, so one enter can serve
        // several runs.
        n_lhs[dst] = n_rhs[dst] = 0;
        return r;
    }

    // A refused command or a result that is not a single constant gives NaN, which fails both
    // close and EXPECT_EQ.
    static double value_of(const std::vector<token> &r) {
        return r.size() == 1 && r[0].kind == K_CONSTANT ? r[0].value.constant : NAN;
    }

};

// Sum of x^k for x = 1..n.
double power_sum(int k, double n) {
    switch (k) {
    case 0: return n;
    case 1: return n * (n + 1) / 2;
    case 2: return n * (n + 1) * (2 * n + 1) / 6;
    case 3: return n * n * (n + 1) * (n + 1) / 4;
    // Serves k = 4: for n = 2 it gives 2 * 3 * 5 * 17 / 30 = 17, which is 1 + 16.
    default: return n * (n + 1) * (2 * n + 1) * (3 * n * n + 3 * n - 1) / 30;
    }
}

// The tolerance is relative to b, so b = 0 demands an exact match. A NaN on either side compares
// false.
bool close(double a, double b) { return std::fabs(a - b) <= 1e-12 * std::fabs(b); }

TEST_F(SumProp, PowerSumsAgreeWithTheClosedForms) {
    std::mt19937 rng(4242);
    std::uniform_int_distribution<int> pick_n(1, 400);
    for (int t = 0; t < 40; t++) {
        // Forty rounds give each power from 0 to 4 eight turns, and the fixed seed makes a failure
        // repeatable.
        int k = t % 5, n = pick_n(rng);
        char text[40], up[60], down[60];
        snprintf(text, sizeof text, "x^%d", k);
        snprintf(up, sizeof up, "x 1 %d", n);
        snprintf(down, sizeof down, "x %d 1", n);
        enter(text);
        double want = power_sum(k, n);
        double got_up = value_of(run(sum_cmd, up)), got_down = value_of(run(sum_cmd, down));
        EXPECT_TRUE(close(got_up, want)) << "sum of x^" << k << " for 1.." << n << ": " << got_up
                                         << ", want " << want;
        EXPECT_TRUE(close(got_down, want)) << "sum of x^" << k << " for " << n << "..1: "
                                           << got_down << ", want " << want;
    }
}

TEST_F(SumProp, SymbolicCoefficientIsKept) {
    const long a = prop_var("a");
    for (int k = 1; k <= 3; k++) {
        char text[40];
        snprintf(text, sizeof text, "a*x^%d + 1", k);
        enter(text);
        std::vector<token> r = run(sum_cmd, "x 1 30");
        ASSERT_FALSE(r.empty());
        // a * sum(x^k) + 30, at a few values of a.
        for (double av : {-1.5, 0.25, 3.0}) {
            prop_point pt;
            pt.set(a, av);
            bool ok = false;
            prop_value v = prop_eval(r.data(), (int)r.size(), pt, &ok);
            ASSERT_TRUE(ok) << prop_format(r.data(), (int)r.size());
            // The + 1 is summed 30 times. With k = 1 and a = 0.25 the value is 0.25 * 465 + 30 =
            // 146.25.
            EXPECT_TRUE(close(v.real(), av * power_sum(k, 30) + 30))
                << "k " << k << ": " << prop_format(r.data(), (int)r.size());
        }
    }
}

TEST_F(SumProp, GeometricSumsAndFactorials) {
    for (int n = 0; n <= 50; n += 7) {
        enter("2^x");
        char args[40];
        snprintf(args, sizeof args, "x 0 %d", n);
        // Exact equality works because the largest sum, 2^50 - 1 at n = 49, still fits a double's
        // 53 bits. At n = 0 the single term gives 1.
        EXPECT_EQ(value_of(run(sum_cmd, args)), std::ldexp(1.0, n + 1) - 1) << "n " << n;
    }
    double factorial = 1;
    for (int n = 1; n <= 25; n++) {
        factorial *= n;
        enter("x");
        char args[40];
        snprintf(args, sizeof args, "x 1 %d", n);
        // From 23! on a double can no longer hold the exact factorial, so this comparison needs
        // the tolerance.
        EXPECT_TRUE(close(value_of(run(product_cmd, args)), factorial)) << n << "!";
    }
}

// A term that is a number at every value is evaluated by the compiled
// evaluator; stepping symbolically must give the same value to the digits
// shown (12), and the same refusal where there is one.  Random terms in x
// with e#, pi, decimals, powers and divisions, over random ranges of both
// directions, some crossing 0.
TEST_F(SumProp, CompiledTermsAgreeWithSymbolicStepping) {
    std::mt19937 rng(3232);
    prop_gen_options opt;
    opt.vars = {prop_var("x")};
    opt.max_depth = 3;
    opt.use_e = opt.use_pi = true;
    opt.zero = false;
    std::uniform_int_distribution<int> pick_low(-20, 20), pick_len(0, 150), pick_cmd(0, 2);
    int compared = 0, numeric = 0;
    for (int t = 0; t < 1500; t++) {
        std::vector<token> e = prop_random_expr(rng, opt);
        std::string text = prop_format(e.data(), (int)e.size());
        for (int i = 0; i < n_equations; i++) n_lhs[i] = n_rhs[i] = 0;
        enter(text.c_str());
        if (HasFatalFailure()) return;
        int low = pick_low(rng), high = low + (pick_cmd(rng) == 0 ? -1 : 1) * pick_len(rng);
        char args[60];
        snprintf(args, sizeof args, "x %d %d", low, high);
        int (*cmd)(char *) = pick_cmd(rng) == 0 ? product_cmd : sum_cmd;
        // The result, or one token of kind K_OPERATOR when the command aborted.
        auto attempt = [&](bool compiled_terms) {
            sum_compiled_terms = compiled_terms;
            std::vector<token> r;
            int saved = cur_equation;
            try {
                r = run(cmd, args);
            } catch (const abort_error &) {
                r = {make_operator(OP_PLUS, 1)};
                cur_equation = saved;
            }
            sum_compiled_terms = true;
            return r;
        };
        std::vector<token> stepped = attempt(false), compiled = attempt(true);
        compared++;
        // A value may be stored as a fraction (-77539/100) where the other
        // path's last bits keep it a decimal: compare the numbers.
        auto number = [](const std::vector<token> &r) {
            bool ok = r.size() > 1 && r[0].kind != K_OPERATOR && prop_vars_in(r.data(), (int)r.size()).empty();
            prop_value v = ok ? prop_eval(r.data(), (int)r.size(), prop_point(), &ok) : prop_value();
            return r.size() == 1 ? value_of(r) : ok && v.imag() == 0.0 ? v.real() : NAN;
        };
        double a = number(stepped), b = number(compiled);
        if (std::isinf(a) || std::isinf(b)) {
            EXPECT_EQ(a, b) << args << " of " << text;
        } else if (!std::isnan(a) && !std::isnan(b)) {
            numeric++;
            EXPECT_LE(std::fabs(a - b), 1e-12 * std::fmax(std::fabs(a), std::fabs(b)))
                << (cmd == sum_cmd ? "sum " : "product ") << args << " of " << text << ": stepped " << a
                << ", compiled " << b;
        } else {
            EXPECT_TRUE(prop_same_tokens(stepped.data(), (int)stepped.size(), compiled.data(),
                                         (int)compiled.size()))
                << args << " of " << text << ": stepped " << prop_format(stepped.data(), (int)stepped.size())
                << ", compiled " << prop_format(compiled.data(), (int)compiled.size());
        }
    }
    // Most random terms are real on their range: the compiled path was taken.
    EXPECT_GT(numeric, compared / 3) << numeric << " of " << compared;
    std::printf("%d sums and products compared, %d with a numeric value\n", compared, numeric);
}

}  // namespace
