// Property checks of the complex-number commands.
//
// roots: every root r of a random complex w, at magnitudes from 1e-200 to
// 1e200, satisfies |r^n - w| <= 1e-9 |w|, and the n roots are distinct.
// real and imaginary: the two parts of a random complex expression add up to
// the expression again at random points, the real part holds no i# and is
// real at real points, and every term of the imaginary part holds i# and is
// purely imaginary there.  Seeds are fixed and printed on failure.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>

#include "commands/commands.h"
#include "core/list.h"
#include "engine/complex/complex.h"
#include "prop_common.h"

namespace {

using lcomplex = std::complex<long double>;

TEST(RootsProp, EveryRootGivesTheNumberBackAndAllAreDistinct) {
    const unsigned seed = 20261222;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> small_n(1, 40), shape(0, 5);
    const double scales[] = {1e-200, 1e-100, 1e-10, 1.0, 1e10, 1e100, 1e200};
    for (int t = 0; t < 280; t++) {
        double s = scales[t % 7] * std::pow(10.0, 2.0 * unit(rng));
        complex_value w{unit(rng) * s, unit(rng) * s};
        int kind = shape(rng);
        if (kind == 0) w.im = 0.0;  // real numbers, negative ones included
        if (kind == 1) w.re = 0.0;  // purely imaginary ones
        if (w.re == 0.0 && w.im == 0.0) w.re = s;
        int n = t % 14 == 0 ? 999 : small_n(rng);
        long double mod_w = std::abs(lcomplex(w.re, w.im));
        std::vector<lcomplex> roots;
        for (int k = 0; k < n; k++) {
            complex_value z = complex_root(w, n, k);
            ASSERT_TRUE(std::isfinite(z.re) && std::isfinite(z.im)) << "seed " << seed << " t " << t;
            lcomplex r(z.re, z.im), p = 1;
            for (int j = 0; j < n; j++) p *= r;
            long double err = std::abs(p - lcomplex(w.re, w.im));
            ASSERT_LE(err, 1e-9L * mod_w)
                << "seed " << seed << " t " << t << ": root " << k << " of " << n << " of ("
                << w.re << ", " << w.im << ") is (" << z.re << ", " << z.im << ")";
            roots.push_back(r);
        }
        // Neighbouring roots lie 2 |w|^(1/n) sin(pi/n) apart.
        long double gap = 2.0L * std::pow(mod_w, 1.0L / n) * std::sin(3.14159265358979323846L / n);
        for (int a = 0; a < n; a++)
            for (int b = a + 1; b < n; b++)
                ASSERT_GT(std::abs(roots[a] - roots[b]), 0.5L * gap)
                    << "seed " << seed << " t " << t << ": roots " << a << " and " << b << " of " << n;
    }
}

class ComplexPartProp : public ::testing::Test {
protected:
    void SetUp() override {
        debug_level = -1;  // no "Complex number root taken" warnings
        gfp = fopen("/dev/null", "w");
        ASSERT_NE(gfp, nullptr);
    }
    void TearDown() override {
        fclose(gfp);
    }
};

bool holds_i(const token *p, int n) {
    for (int i = 0; i < n; i += 2)
        if (p[i].kind == K_VARIABLE && p[i].value.variable == VC_I) return true;
    return false;
}

// Every term of the top-level sum holds i#.
bool every_term_holds_i(const token *p, int n) {
    int top = min_level(p, n);
    for (int start = 0; start < n;) {
        int end = start + 1;
        while (end < n && !(p[end].level == top &&
                            (p[end].value.op == OP_PLUS || p[end].value.op == OP_MINUS)))
            end += 2;
        if (!holds_i(&p[start], end - start)) return false;
        start = end + 1;
    }
    return true;
}

// Every power of p[0..n) has a whole-number constant exponent.
bool only_integer_powers(const token *p, int n) {
    for (int k = 1; k < n; k += 2) {
        if (p[k].value.op != OP_POWER) continue;
        int e = k + 1;
        if (p[e].level != p[k].level || p[e].kind != K_CONSTANT ||
            p[e].value.constant != std::floor(p[e].value.constant))
            return false;
    }
    return true;
}

TEST_F(ComplexPartProp, RealPlusImaginaryGivesTheSourceBack) {
    prop_gen_options g;
    g.vars = {prop_var("x"), prop_var("y")};
    g.use_i = true;
    g.max_depth = 3;
    g.zero = false;
    const long w = prop_var("w");
    // The simplification before the split multiplies powers out over
    // products, (i#*y)^0.5 = i#^0.5*y^0.5, which holds for the positive
    // values the expansion assumes.
    prop_compare_options positive;
    positive.point.negative = false;
    int made = 0, pure_checked = 0;
    for (unsigned seed = 1; seed <= 400; seed++) {
        std::mt19937 rng(seed);
        std::vector<token> e = prop_random_expr(rng, g);
        int n = (int)e.size();
        organize(e.data(), &n);
        e.resize(n);
        // Half the sources are equations w = e, half expressions.
        bool equation = seed % 2 == 0;
        int src = next_espace();
        if (equation) {
            lhs[src][0] = make_variable(w, 1);
            n_lhs[src] = 1;
            memcpy(rhs[src], e.data(), sizeof(token) * e.size());
            n_rhs[src] = n;
        } else {
            memcpy(lhs[src], e.data(), sizeof(token) * e.size());
            n_lhs[src] = n;
            n_rhs[src] = 0;
        }
        char number[16];
        snprintf(number, sizeof number, "%d", src + 1);
        int re_space = next_espace(), im_space = -1;
        bool ok = false;
        try {
            cur_equation = src;
            if (real_cmd(number)) {
                im_space = next_espace();
                ok = imaginary_cmd(number) != 0;
            }
        } catch (const abort_error &) {
            clean_up();
        }
        if (ok) {
            made++;
            token *rp = equation ? rhs[re_space] : lhs[re_space];
            int rn = equation ? n_rhs[re_space] : n_lhs[re_space];
            token *ip = equation ? rhs[im_space] : lhs[im_space];
            int in = equation ? n_rhs[im_space] : n_lhs[im_space];
            EXPECT_FALSE(holds_i(rp, rn)) << "seed " << seed << ": " << prop_format(rp, rn);
            EXPECT_TRUE(every_term_holds_i(ip, in)) << "seed " << seed << ": " << prop_format(ip, in);
            std::vector<token> re(rp, rp + rn), im(ip, ip + in);
            std::vector<token> back = prop_join(re, OP_PLUS, im);
            EXPECT_TRUE(prop_same_value(e, back, seed, positive));
            // At real points the real part is real and the imaginary part
            // purely imaginary (i# in a divisor is rationalised first), as
            // long as no root of a negative quantity hides an i#.
            if (only_integer_powers(rp, rn) && only_integer_powers(ip, in)) {
                std::mt19937 at(seed);
                for (int k = 0; k < 4; k++) {
                    prop_point pt = prop_random_point(at, prop_vars_in(e.data(), n), positive.point);
                    bool ok_re = false, ok_im = false;
                    prop_value vr = prop_eval(re.data(), rn, pt, &ok_re);
                    prop_value vi = prop_eval(im.data(), in, pt, &ok_im);
                    if (ok_re) {
                        EXPECT_LE(std::fabs(vr.imag()), 1e-9 * std::abs(vr) + 1e-12)
                            << "seed " << seed << ": real part " << prop_format(rp, rn) << " at "
                            << pt.to_string();
                    }
                    if (ok_im) {
                        EXPECT_LE(std::fabs(vi.real()), 1e-9 * std::abs(vi) + 1e-12)
                            << "seed " << seed << ": imaginary part " << prop_format(ip, in)
                            << " at " << pt.to_string();
                    }
                    pure_checked++;
                }
            }
            if (equation) {
                EXPECT_TRUE(n_lhs[re_space] == 1 && lhs[re_space][0].value.variable == w);
            }
        }
        clear_all();
        g.vars = {prop_var("x"), prop_var("y")};
    }
    // Most random complex expressions have both parts.
    EXPECT_GE(made, 80);
    EXPECT_GE(pure_checked, 100);
}

}  // namespace
