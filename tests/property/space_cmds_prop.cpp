// Property checks of compare and optimize on random expressions.
//
// compare: whenever two sides are called the same, each must take the same
// values as the other over every choice of its sign variables; and a side
// whose sign variables are only renamed one to one must be found the same.
// optimize: putting every temp back into the optimised equation gives the
// value of the original, every temp is defined once, and the definitions
// never refer to each other in a cycle.  Seeds are fixed and printed on
// failure.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "commands/space_cmds.h"
#include "core/flag_guard.h"
#include "engine/simplify/compare.h"
#include "frontend/frontend.h"
#include "prop_common.h"

namespace {

class SpaceCmdsProp : public ::testing::Test {
protected:
    void SetUp() override {
        gen.vars = {prop_var("a"), prop_var("b"), prop_var("c")};
        gen.sign_vars = {prop_sign_var(1), prop_sign_var(2), prop_sign_var(3)};
        gen.ops = {OP_PLUS, OP_MINUS, OP_TIMES, OP_DIVIDE, OP_POWER};
        gen.zero = false;
        x_var = prop_var("x");
        y_var = prop_var("y");
    }

    std::vector<token> random_normal(std::mt19937 &rng, int min_len = 1) {
        std::vector<token> e;
        do {
            e = prop_random_expr(rng, gen);
        } while ((int)e.size() < min_len);
        int n = (int)e.size();
        organize(e.data(), &n);
        return e;
    }

    // Stores var = e in the next free space, which after clear_all is
    // space i when the spaces before it have been filled in order.
    void store(int i, long var, const std::vector<token> &e) {
        ASSERT_EQ(next_espace(), i);
        lhs[i][0] = make_variable(var, 1);
        n_lhs[i] = 1;
        std::copy(e.begin(), e.end(), rhs[i]);
        n_rhs[i] = (int)e.size();
    }

    prop_gen_options gen;
    long x_var = 0, y_var = 0;
};

// e with every sign variable v replaced by image(v).
template <class F>
std::vector<token> rename_signs(std::vector<token> e, F image) {
    for (token &t : e)
        if (t.kind == K_VARIABLE && var_base(t.value.variable) == VC_SIGN)
            t.value.variable = (int32_t)image(t.value.variable);
    return e;
}

std::vector<long> sign_vars_in(const std::vector<token> &e) {
    std::vector<long> s;
    for (long v : prop_vars_in(e.data(), (int)e.size()))
        if (var_base(v) == VC_SIGN) s.push_back(v);
    return s;
}

// The values of e at the ordinary point pt under every choice of its sign
// variables; false when any of them is undefined.
bool values_over_signs(const std::vector<token> &e, const prop_point &pt, std::vector<prop_value> *out) {
    std::vector<long> signs = sign_vars_in(e);
    out->clear();
    for (unsigned mask = 0; mask < (1u << signs.size()); mask++) {
        prop_point p = pt;
        for (size_t k = 0; k < signs.size(); k++) p.set(signs[k], (mask >> k) & 1 ? -1.0 : 1.0);
        double scale = 0;
        bool ok = false;
        prop_value v = prop_eval_ex(e.data(), (int)e.size(), p, &ok, {}, &scale);
        if (!ok || !std::isfinite(v.real()) || !std::isfinite(v.imag()) || scale > 1e8) return false;
        out->push_back(v);
    }
    return true;
}

bool close(prop_value u, prop_value v) {
    return std::abs(u - v) <= 1e-7 * std::max({1.0, std::abs(u), std::abs(v)});
}

// True when every value of a has a partner in b; with one_to_one each
// partner is used once (equal multisets), otherwise (equal sets) not.
bool covered(const std::vector<prop_value> &a, const std::vector<prop_value> &b, bool one_to_one) {
    std::vector<bool> used(b.size(), false);
    for (prop_value u : a) {
        bool found = false;
        for (size_t j = 0; j < b.size() && !found; j++) {
            if ((one_to_one && used[j]) || !close(u, b[j])) continue;
            used[j] = true;
            found = true;
        }
        if (!found) return false;
    }
    return true;
}

// Whether a and b (b negated when opposite) take the same values over their
// sign variables at random points: multisets or only sets.  Points where
// either is undefined are skipped; none compared counts as agreeing.
bool same_values_over_signs(const std::vector<token> &a, const std::vector<token> &b, bool opposite,
                            bool multisets, unsigned seed, std::string *why) {
    std::mt19937 rng(seed ^ 0xc0ffeeu);
    std::vector<long> vars;
    for (long v : prop_vars_in(a.data(), (int)a.size()))
        if (var_base(v) != VC_SIGN) vars.push_back(v);
    for (long v : prop_vars_in(b.data(), (int)b.size()))
        if (var_base(v) != VC_SIGN && std::find(vars.begin(), vars.end(), v) == vars.end()) vars.push_back(v);
    prop_point_options po;
    po.min_abs = 0.5;
    po.max_abs = 2.0;
    int compared = 0;
    for (int k = 0; k < 12 && compared < 3; k++) {
        prop_point pt = prop_random_point(rng, vars, po);
        std::vector<prop_value> va, vb;
        if (!values_over_signs(a, pt, &va) || !values_over_signs(b, pt, &vb)) continue;
        if (opposite)
            for (prop_value &v : vb) v = -v;
        compared++;
        bool same = multisets ? va.size() == vb.size() && covered(va, vb, true)
                              : covered(va, vb, false) && covered(vb, va, false);
        if (!same) {
            *why = "at " + pt.to_string();
            return false;
        }
    }
    return true;
}

// compare_sign_aware on a side and the same side with its sign variables
// mapped at random: a one-to-one map must be found equal, and whatever is
// found equal must take the same values (as multisets) over the signs.
TEST_F(SpaceCmdsProp, CompareIdenticalAgreesWithEverySignAssignment) {
    int renamings = 0, merged_loosely_equal_but_differ = 0;
    for (unsigned seed = 1; seed <= 600; seed++) {
        std::mt19937 rng(seed);
        std::vector<token> a = random_normal(rng, 5);
        std::vector<long> signs = sign_vars_in(a);
        if (signs.empty()) continue;
        long image[3];
        for (long &v : image) v = gen.sign_vars[std::uniform_int_distribution<int>(0, 2)(rng)];
        auto map = [&](long v) { return image[var_subscript_field(v) - 2]; };
        std::vector<token> b = rename_signs(a, map);
        std::vector<long> images;
        for (long v : signs) images.push_back(map(v));
        std::sort(images.begin(), images.end());
        bool one_to_one = std::unique(images.begin(), images.end()) == images.end();

        int opposite = -1;
        int equal = compare_sign_aware(a.data(), (int)a.size(), b.data(), (int)b.size(), &opposite);
        std::string why;
        if (one_to_one) {
            renamings++;
            EXPECT_TRUE(equal && !opposite) << "seed " << seed << ": " << prop_format(a.data(), (int)a.size())
                                            << " vs " << prop_format(b.data(), (int)b.size());
            continue;
        }
        if (equal) {
            EXPECT_TRUE(same_values_over_signs(a, b, opposite, true, seed, &why))
                << "seed " << seed << ": " << prop_format(a.data(), (int)a.size()) << " called the same as "
                << prop_format(b.data(), (int)b.size()) << (opposite ? " (opposite) " : " ") << why;
        } else {
            // The comparison with every sign equal to every other calls these
            // the same; count those the values prove different.
            int o;
            bool loose;
            {
                const flag_guard<int> signs(sign_flag, 1);
                loose = se_compare(a.data(), (int)a.size(), b.data(), (int)b.size(), &o);
            }
            if (loose && !same_values_over_signs(a, b, o, false, seed, &why)) merged_loosely_equal_but_differ++;
        }
    }
    EXPECT_GT(renamings, 50);
    // The checks above are not vacuous: the old rule's false claims occur.
    EXPECT_GT(merged_loosely_equal_but_differ, 20);
}

// The whole compare command on x = A and x = B, through every stage: when it
// says identical, A and B take the same set of values over their signs.
TEST_F(SpaceCmdsProp, CompareCommandIdenticalAgreesWithEverySignAssignment) {
    gen.max_depth = 3;
    int identical = 0;
    for (unsigned seed = 1; seed <= 150; seed++) {
        std::mt19937 rng(seed);
        clear_all();
        gen.vars = {prop_var("a"), prop_var("b"), prop_var("c")};
        x_var = prop_var("x");
        std::vector<token> a = random_normal(rng, 5);
        if (sign_vars_in(a).empty()) continue;
        long image[3];
        for (long &v : image) v = gen.sign_vars[std::uniform_int_distribution<int>(0, 2)(rng)];
        std::vector<token> b = rename_signs(a, [&](long v) { return image[var_subscript_field(v) - 2]; });
        store(0, x_var, a);
        store(1, x_var, b);
        char line[] = "compare 1 2";
        testing::internal::CaptureStdout();
        int r = run_line(line);
        std::string out = testing::internal::GetCapturedStdout();
        if (out.find("Equations are identical.") == std::string::npos) continue;
        EXPECT_EQ(r, 1);
        identical++;
        std::string why;
        EXPECT_TRUE(same_values_over_signs(a, b, false, false, seed, &why))
            << "seed " << seed << ": x = " << prop_format(a.data(), (int)a.size()) << " called identical to x = "
            << prop_format(b.data(), (int)b.size()) << " " << why;
    }
    EXPECT_GT(identical, 20);
}

// True when e has no finite value at any of 40 random points (such as
// a/(b-b)): there is then no value to keep.
bool defined_nowhere(const std::vector<token> &e, unsigned seed) {
    std::mt19937 rng(seed ^ 0x5eedu);
    std::vector<long> vars = prop_vars_in(e.data(), (int)e.size());
    for (int k = 0; k < 40; k++) {
        bool ok = false;
        prop_value v = prop_eval(e.data(), (int)e.size(), prop_random_point(rng, vars), &ok);
        if (ok && std::isfinite(v.real()) && std::isfinite(v.imag())) return false;
    }
    return true;
}

// The side of space i with every temp put back, until none is left; false
// when a temp has no definition or the definitions go round in a cycle.
bool substitute_temps_back(int i, std::vector<token> *out, std::string *why) {
    std::vector<token> e(rhs[i], rhs[i] + n_rhs[i]);
    e.resize((size_t)n_tokens);
    int n = n_rhs[i];
    for (int round = 0; round < 200; round++) {
        long temp = -1;
        for (int k = 0; k < n; k += 2)
            if (e[k].kind == K_VARIABLE && var_base(e[k].value.variable) == VC_TEMP) temp = e[k].value.variable;
        if (temp < 0) {
            e.resize((size_t)n);
            *out = e;
            return true;
        }
        int def = -1;
        for (int s = 0; s < n_equations; s++)
            if (s != i && n_lhs[s] == 1 && lhs[s][0].kind == K_VARIABLE && lhs[s][0].value.variable == temp)
                def = s;
        if (def < 0) {
            *why = "temp without a definition: " + prop_var_name(temp);
            return false;
        }
        subst_var_with_exp(e.data(), &n, rhs[def], n_rhs[def], temp);
        organize(e.data(), &n);
    }
    *why = "the temp definitions form a cycle";
    return false;
}

// Random sides built with a repeated part R (as a whole, negated, or merged
// into a larger sum or product), optimised; the temps put back give the
// original value, and no two spaces define the same temp.
TEST_F(SpaceCmdsProp, OptimizeTempsSubstitutedBackGiveTheOriginal) {
    gen.max_depth = 3;
    gen.sign_vars.clear();
    int found = 0, found_shape[4] = {};
    for (unsigned seed = 1; seed <= 200; seed++) {
        std::mt19937 rng(seed);
        clear_all();
        gen.vars = {prop_var("a"), prop_var("b"), prop_var("c")};
        y_var = prop_var("y");
        auto pick = [&](int hi) { return std::uniform_int_distribution<int>(0, hi)(rng); };
        std::vector<token> r = random_normal(rng, 7), e1 = random_normal(rng), e2 = random_normal(rng);
        const int ops[] = {OP_PLUS, OP_MINUS, OP_TIMES, OP_DIVIDE};
        std::vector<token> two = prop_parse("2");
        std::vector<token> side;
        const int shape = pick(3);
        switch (shape) {
        case 0:  // R op e1 op (R op e2)
            side = prop_join(prop_join(r, ops[pick(3)], e1), ops[pick(3)], prop_join(r, ops[pick(3)], e2));
            break;
        case 1:  // R^2 +- R: R merges into the sum when it is one
            side = prop_join(prop_join(r, OP_POWER, two), pick(1) ? OP_PLUS : OP_MINUS, r);
            break;
        case 2:  // e1*R*e2 + R^2: R merges into the product when it is one
            side = prop_join(prop_join(prop_join(e1, OP_TIMES, r), OP_TIMES, e2), OP_PLUS,
                             prop_join(r, OP_POWER, two));
            break;
        default:  // (R + e1)^2 - (-1*R)*e2: R negated
            side = prop_join(prop_join(prop_join(r, OP_PLUS, e1), OP_POWER, two), OP_MINUS,
                             prop_join(prop_join(prop_parse("-1"), OP_TIMES, r), OP_TIMES, e2));
            break;
        }
        int n = (int)side.size();
        organize(side.data(), &n);
        store(0, y_var, side);
        char line[] = "optimize 1";
        testing::internal::CaptureStdout();
        int result = run_line(line);
        testing::internal::GetCapturedStdout();
        if (result != 1) continue;
        found++;
        found_shape[shape]++;
        std::vector<long> temps;
        for (int s = 0; s < n_equations; s++)
            if (n_lhs[s] == 1 && var_base(lhs[s][0].value.variable) == VC_TEMP) temps.push_back(lhs[s][0].value.variable);
        std::vector<long> sorted = temps;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_TRUE(std::unique(sorted.begin(), sorted.end()) == sorted.end()) << "seed " << seed << ": a temp defined twice";
        std::vector<token> back;
        std::string why;
        ASSERT_TRUE(substitute_temps_back(0, &back, &why)) << "seed " << seed << ": " << why;
        EXPECT_TRUE(defined_nowhere(side, seed) || prop_same_value(side, back, seed))
            << "seed " << seed << ": y = " << prop_format(side.data(), (int)side.size());
    }
    // Simplification merges or shortens many of the repeats (a sum R next
    // to a + merges with the sum around it), but every shape must occur.
    EXPECT_GT(found, 60);
    for (int k = 0; k < 4; k++) EXPECT_GT(found_shape[k], 5) << "shape " << k;
}

}  // namespace
