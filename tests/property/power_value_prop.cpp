// Property check of the power rules through the commands a user types:
// random expressions built around fractional powers of products, quotients
// and powers ((x*y)^0.5, (x/(y+1))^(1/3), (x^2)^1.5) go through simplify,
// unfactor, factor, derivative, integrate and the solver, and every result
// must keep the value of its input at random real points of both signs and
// at complex points.  The evaluator takes the principal value of every
// power except the real odd root of a negative real, which is Vorelix's own
// ((-8)^(1/3) = -2).  A point where either side is undefined is skipped, as
// is one where a base lies next to a cut or a sum cancels so far that
// rounding decides the value (near_cut).
#include <algorithm>
#include <cmath>
#include <string>

#include "calculus_session.h"

namespace {

using expr = std::vector<token>;

class PowerValueProp : public CalculusSession {
protected:
    void SetUp() override {
        CalculusSession::SetUp();
        reset();
    }

    // Empties every space; x and y keep their codes (clear all frees the
    // names, and the next text would number them in its own order).
    void reset() {
        clear_all();
        x = prop_var("x");
        y = prop_var("y");
    }

    std::string pick(std::mt19937 &rng, const std::vector<const char *> &from) {
        std::uniform_int_distribution<size_t> d(0, from.size() - 1);
        return from[d(rng)];
    }

    // An operand: a variable, a constant or a small sum.
    std::string leaf(std::mt19937 &rng) {
        if (one_var) return pick(rng, {"x", "x", "2", "3", "0.5", "-2", "(x+1)", "(2-x)"});
        return pick(rng, {"x", "y", "x", "y", "2", "3", "0.5", "-2", "(x+1)", "(y-2)", "(x-y)", "(y-x)",
                          "i#", "(1-i#)", "e#"});
    }

    std::string exponent(std::mt19937 &rng) {
        if (one_var)
            return pick(rng, {"0.5", "1.5", "(1/3)", "(2/3)", "-0.5", "0.25", "2", "3", "(-1/3)"});
        return pick(rng, {"0.5", "1.5", "(1/3)", "(2/3)", "-0.5", "0.25", "2", "3", "(-1/3)", "y"});
    }

    // A root of a compound: (a*b)^e, (a/b)^e or (a^e1)^e2.  last_outer
    // receives the outer exponent e.
    std::string root(std::mt19937 &rng, int depth) {
        std::uniform_int_distribution<int> shape(0, 2);
        std::string a = operand(rng, depth - 1), b = operand(rng, depth - 1);
        switch (shape(rng)) {
        case 0: last_outer = exponent(rng); return "(" + a + "*" + b + ")^" + last_outer;
        case 1: last_outer = exponent(rng); return "(" + a + "/" + b + ")^" + last_outer;
        default: {
            std::string inner = exponent(rng);
            last_outer = exponent(rng);
            return "(" + a + "^" + inner + ")^" + last_outer;
        }
        }
    }

    std::string operand(std::mt19937 &rng, int depth) {
        std::uniform_int_distribution<int> d(0, 3);
        if (depth <= 0 || d(rng) == 0) return leaf(rng);
        return std::string("(") + random_text(rng, depth) + ")";
    }

    // A sum, product or quotient of roots and operands, or one root.
    std::string random_text(std::mt19937 &rng, int depth) {
        std::uniform_int_distribution<int> d(0, 5);
        std::string r = root(rng, depth);
        switch (d(rng)) {
        case 0: return r + "+" + operand(rng, depth - 1);
        case 1: return operand(rng, depth - 1) + "*" + r;
        case 2: return r + "-" + root(rng, depth - 1);
        case 3:
            // a negative or fractional power under a divisor
            if (last_outer != "2" && last_outer != "3" && last_outer != "y") divided_roots++;
            return operand(rng, depth - 1) + "/" + r;
        default: return r;
        }
    }

    static prop_compare_options options(bool complex_points) {
        prop_compare_options c;
        c.point.negative = true;
        c.point.complex_values = complex_points;
        c.eval.odd_real_roots = true;
        c.rel_tol = 1e-6;
        return c;
    }

    static prop_value value(const expr &e, const prop_point &pt, bool *ok, double *scale = nullptr) {
        return prop_eval_ex(e.data(), (int)e.size(), pt, ok, options(false).eval, scale);
    }

    // True when pt puts some base next to a cut, or e is ill-conditioned
    // there (a sum that cancels, whose rounding could pass for a wrong
    // value): the value of e with every variable moved by a relative 1e-9
    // (at a complex point also across the real axis) moves by more than a
    // well-behaved function would.  A real point is not moved off the real
    // axis: on the negative reals Vorelix's value is the one from above the
    // cut, and those points are the ones that matter most.
    bool near_cut(const expr &e, const prop_point &pt) {
        bool ok = true;
        const prop_value a = value(e, pt, &ok);
        if (!ok) return true;
        bool complex = false;
        for (const auto &kv : pt.values) complex |= kv.second.imag() != 0.0;
        for (prop_value step : {prop_value(1e-9, 0.0), prop_value(0.0, 1e-9)}) {
            if (step.imag() != 0.0 && !complex) continue;
            prop_point moved = pt;
            for (auto &kv : moved.values) kv.second *= 1.0 + step;
            const prop_value b = value(e, moved, &ok);
            if (!ok || std::abs(a - b) > 1e-6 * (1.0 + std::abs(a))) return true;
        }
        return false;
    }

    // Points for comparing before and after: real ones of both signs, or
    // complex ones, away from the cuts and cancellations of either side.
    std::vector<prop_point> points(std::mt19937 &rng, const expr &a, const expr &b, bool complex) {
        std::vector<prop_point> out;
        const prop_compare_options c = options(complex);
        for (int tries = 0; tries < 40 && out.size() < 8; tries++) {
            prop_point pt = prop_random_point(rng, {x, y}, c.point);
            if (near_cut(a, pt) || near_cut(b, pt)) continue;
            out.push_back(pt);
        }
        return out;
    }

    testing::AssertionResult same(const expr &a, const expr &b, unsigned seed) {
        for (bool complex : {false, true}) {
            std::mt19937 rng(seed * 7 + complex);
            prop_compare_options c = options(complex);
            c.min_compared = 0;  // a root that is undefined everywhere compares nowhere
            prop_compare_result r = prop_compare_at(a.data(), (int)a.size(), b.data(), (int)b.size(),
                                                    points(rng, a, b, complex), c);
            compared_points += r.compared;
            if (!r.same)
                return testing::AssertionFailure()
                       << prop_format(b.data(), (int)b.size()) << ": " << r.detail
                       << (complex ? " (complex point)" : " (real point)");
        }
        return testing::AssertionSuccess();
    }

    // The derivative in x of e at pt by a central difference; *noise: what
    // rounding in the values of e may make of it.
    prop_value slope(const expr &e, prop_point pt, bool *ok, double *noise) {
        prop_value x0;
        pt.get(x, &x0);
        const double h = 1e-6 * (1.0 + std::abs(x0));
        prop_point lo = pt, hi = pt;
        lo.set(x, x0 - h);
        hi.set(x, x0 + h);
        bool ok1 = true, ok2 = true;
        double s1 = 0, s2 = 0;
        prop_value d = (value(e, hi, &ok1, &s1) - value(e, lo, &ok2, &s2)) / (2 * h);
        *ok = ok1 && ok2;
        *noise = 1e-14 * std::max(s1, s2) / h;
        return d;
    }

    // f' = d at points where the difference quotient is steady (no cut or
    // pole within the step).
    testing::AssertionResult derivative_matches(const expr &f, const expr &d, unsigned seed) {
        for (bool complex : {false, true}) {
            std::mt19937 rng(seed * 13 + complex);
            for (const prop_point &pt : points(rng, f, d, complex)) {
                bool ok1, ok2 = true;
                double noise;
                prop_value s = slope(f, pt, &ok1, &noise);
                prop_value want = value(d, pt, &ok2);
                if (!ok1 || !ok2 || !std::isfinite(std::abs(s))) continue;
                if (near_cut(f, pt) || near_cut(d, pt)) continue;
                if (std::abs(s - want) > 1e-4 * (1.0 + std::abs(want)) + noise)
                    return testing::AssertionFailure()
                           << "at " << pt.to_string() << ": difference quotient " << s
                           << ", derivative " << want << " (" << prop_format(d.data(), (int)d.size())
                           << ")";
            }
        }
        return testing::AssertionSuccess();
    }

    long x = 0, y = 0;
    bool one_var = false;
    long compared_points = 0;  // points where both sides were compared
    std::string last_outer;    // the outer exponent of the last root made
    int divided_roots = 0;     // texts a/r^e made with e negative or fractional
};

constexpr unsigned N_SEEDS = 300;

// simplify, unfactor (both modes) and factor keep the value.
TEST_F(PowerValueProp, RewritingCommandsKeepTheValue) {
    const char *commands[] = {"simplify", "unfactor", "unfactor fully", "factor"};
    int compared = 0;
    for (unsigned seed = 1; seed <= N_SEEDS; seed++) {
        std::mt19937 rng(seed);
        const std::string text = random_text(rng, 2);
        const expr orig = prop_parse(text.c_str());
        if (orig.empty()) continue;
        for (const char *cmd : commands) {
            reset();
            if (!line(text) || !line(cmd)) continue;  // an abort is no wrong value
            compared++;
            EXPECT_TRUE(same(orig, current(), seed)) << cmd << " of " << text << " (seed " << seed << ")";
        }
    }
    EXPECT_GT(compared, (int)N_SEEDS * 3);
    EXPECT_GE(divided_roots, 30) << "negative or fractional powers under a divisor made " << divided_roots << " times";
    // The comparisons see most of their 16 points: the skips stay rare.
    EXPECT_GT(compared_points, 10L * compared);
}

// The integrate command's result has the integrand as its derivative.
TEST_F(PowerValueProp, IntegralHasTheInputAsDerivative) {
    int integrated = 0;
    for (unsigned seed = 1; seed <= N_SEEDS; seed++) {
        std::mt19937 rng(seed + 1000);
        const std::string text = random_text(rng, 2);
        const expr orig = prop_parse(text.c_str());
        if (orig.empty()) continue;
        reset();
        if (line(text) && line("integrate x")) {
            integrated++;
            EXPECT_TRUE(derivative_matches(current(), orig, seed)) << "integrate x of " << text;
        }
    }
    EXPECT_GT(integrated, 0);
}

// The derivative command agrees with the difference quotient of its input.
// (Half the draws: each one simplifies a derivative, the slowest step here.)
TEST_F(PowerValueProp, DerivativeAgreesWithTheInput) {
    for (unsigned seed = 1; seed <= N_SEEDS / 2; seed++) {
        std::mt19937 rng(seed + 1000);
        const std::string text = random_text(rng, 2);
        const expr orig = prop_parse(text.c_str());
        if (orig.empty()) continue;
        reset();
        if (line(text) && line("derivative x")) {
            EXPECT_TRUE(derivative_matches(orig, current(), seed))
                << "derivative x of " << text << " (seed " << seed << ")";
        }
    }
}

// Every solution the solver gives satisfies the equation: for some choice
// of its sign variables (the others are named in the note it prints).
TEST_F(PowerValueProp, SolutionsSatisfyTheEquation) {
    one_var = true;
    int solved = 0;
    for (unsigned seed = 1; seed <= N_SEEDS; seed++) {
        std::mt19937 rng(seed + 2000);
        const std::string text = random_text(rng, 1);
        const expr orig = prop_parse(text.c_str());
        if (orig.empty()) continue;
        prop_point at;
        std::uniform_real_distribution<double> u(-2.5, 2.5);
        at.set(x, u(rng));
        bool ok = true;
        prop_value c = prop_eval_ex(orig.data(), (int)orig.size(), at, &ok, options(false).eval, nullptr);
        if (!ok || std::fabs(c.imag()) > 1e-12 * (1 + std::abs(c)) || !std::isfinite(c.real())) continue;
        reset();
        if (!line(text + "=" + num_text(c.real())) || !line("x")) continue;
        const expr s = current();
        std::vector<long> signs;
        bool constant_solution = true;
        for (long v : prop_vars_in(s.data(), (int)s.size())) {
            if (var_base((int32_t)v) == VC_SIGN)
                signs.push_back(v);
            else
                constant_solution = false;
        }
        if (!constant_solution || signs.size() > 3) continue;
        solved++;
        bool any = false;
        for (unsigned m = 0; m < (1u << signs.size()) && !any; m++) {
            prop_point choice;
            for (size_t k = 0; k < signs.size(); k++) choice.set(signs[k], (m >> k) & 1 ? -1.0 : 1.0);
            bool ok1 = true, ok2 = true;
            prop_value xs = prop_eval_ex(s.data(), (int)s.size(), choice, &ok1, options(false).eval, nullptr);
            prop_point there;
            there.set(x, xs);
            prop_value got = prop_eval_ex(orig.data(), (int)orig.size(), there, &ok2, options(false).eval, nullptr);
            any = ok1 && ok2 && std::abs(got - c) <= 1e-6 * (1 + std::abs(c));
        }
        EXPECT_TRUE(any) << text << " = " << c.real() << " gave x = " << prop_format(s.data(), (int)s.size())
                         << " (seed " << seed << ")";
    }
    EXPECT_GT(solved, 10);
}

}  // namespace
