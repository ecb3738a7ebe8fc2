// Property check of polynomial equations: polynomials built from random
// roots (rational, repeated, complex-conjugate pairs, scaled roots of
// unity), multiplied out, solved.  Every root must come out once per
// distinct value with its multiplicity, each satisfying the equation, none
// missing.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "core/parse.h"
#include "prop_common.h"
#include "engine/solve/check.h"
#include "engine/solve/solve.h"

namespace {

using cplx = std::complex<double>;
using coeffs = std::vector<long long>;  // index k: coefficient of x^k

coeffs times(const coeffs &a, const coeffs &b) {
    coeffs c(a.size() + b.size() - 1, 0);
    for (size_t i = 0; i < a.size(); i++)
        for (size_t j = 0; j < b.size(); j++) c[i + j] += a[i] * b[j];
    return c;
}

std::string text_of(const coeffs &c) {
    std::string s;
    char term[64];
    for (size_t k = c.size(); k-- > 0;) {
        if (c[k] == 0) continue;
        snprintf(term, sizeof term, "%s(%lld)*x^%zu", s.empty() ? "" : "+", c[k], k);
        s.append(term);
    }
    return s;
}

struct expected_root {
    cplx z;
    int multiplicity;
};

void add_root(std::vector<expected_root> *roots, cplx z, int m) {
    for (expected_root &r : *roots)
        if (std::abs(r.z - z) < 1e-9) {
            r.multiplicity += m;
            return;
        }
    roots->push_back({z, m});
}

// The values of one solution: one, or two for a formula with a sign variable.
std::vector<cplx> values_of(const solve_root &s) {
    if (!std::isnan(s.value.real())) return {s.value};
    long sign = 0;
    for (size_t i = 0; i < s.tokens.size(); i += 2)
        if (s.tokens[i].kind == K_VARIABLE && var_base(s.tokens[i].value.variable) == VC_SIGN)
            sign = s.tokens[i].value.variable;
    std::vector<cplx> out;
    for (double c : {1.0, -1.0}) {
        check_point pt;
        pt.set(sign, c);
        cplx z;
        double scale;
        if (check_eval(s.tokens.data(), (int)s.tokens.size(), pt, &z, &scale) == CHECK_VALUE) out.push_back(z);
    }
    return out;
}

cplx eval(const coeffs &c, cplx z) {
    cplx v = 0;
    for (size_t k = c.size(); k-- > 0;) v = v * z + (double)c[k];
    return v;
}

class PolySolveProp : public ::testing::Test {
protected:
    void SetUp() override {
        memset(sign_array, 0, sizeof sign_array);
        debug_level = -1;
        x = prop_var("x");
    }
    long x = 0;
};

TEST_F(PolySolveProp, EveryRootOnceWithItsMultiplicity) {
    std::mt19937 rng(30);
    std::uniform_int_distribution<int> kind(0, 3), small(-3, 3), den(1, 2), mult(1, 3), deg(2, 4), scale(1, 2);
    for (int trial = 0; trial < 150; trial++) {
        coeffs p{1};
        std::vector<expected_root> want;
        int parts = 1 + trial % 3;
        for (int k = 0; k < parts; k++) {
            int m = mult(rng) == 3 ? 2 : 1;
            coeffs f;
            switch (kind(rng)) {
            case 0: {  // p/q: q*x - p
                int a = small(rng), q = den(rng);
                f = {-a, q};
                add_root(&want, cplx((double)a / q, 0), m);
                break;
            }
            case 1: {  // a +- b*i: x^2 - 2a*x + a^2 + b^2
                int a = small(rng), b = 1 + std::abs(small(rng));
                f = {a * a + b * b, -2 * a, 1};
                add_root(&want, cplx(a, b), m);
                add_root(&want, cplx(a, -b), m);
                break;
            }
            case 2: {  // r times the n-th roots of unity: x^n - r^n
                int n = deg(rng), r = scale(rng);
                f.assign(n + 1, 0);
                f[0] = -(long long)std::pow(r, n);
                f[n] = 1;
                for (int j = 0; j < n; j++) add_root(&want, std::polar((double)r, 2 * M_PI * j / n), m);
                break;
            }
            default:  // the root 0
                f = {0, 1};
                add_root(&want, 0, m);
            }
            for (int j = 0; j < m; j++) p = times(p, f);
        }
        long long lead = 1 + std::abs(small(rng));
        for (long long &c : p) c *= lead;
        const std::string text = text_of(p);
        SCOPED_TRACE(text);
        std::vector<token> l = prop_parse(text.c_str()), r = prop_parse("0");
        std::vector<solve_root> got;
        int degree = (int)p.size() - 1;
        bool taken = solve_polynomial(l.data(), (int)l.size(), r.data(), (int)r.size(), x, &got) == 1;
        // A linear equation, one quadratic without the root 0, and
        // a*x^4 + b*x^2 + c with b and c not 0 are left to the isolation
        // steps and the quadratic formula.
        const bool biquadratic = degree == 4 && p[1] == 0 && p[3] == 0 && p[2] != 0 && p[0] != 0;
        if (degree < 2 || (degree == 2 && p[0] != 0) || biquadratic) {
            EXPECT_FALSE(taken);
            continue;
        }
        ASSERT_TRUE(taken);
        std::vector<expected_root> found;
        for (const solve_root &s : got)
            for (cplx z : values_of(s)) {
                cplx res = eval(p, z);
                double size = 0;
                for (size_t k = 0; k < p.size(); k++) size += std::abs((double)p[k]) * std::pow(std::abs(z), k);
                EXPECT_LT(std::abs(res), 1e-9 * std::max(size, 1.0)) << z << " is no root";
                for (const expected_root &e : found) EXPECT_GT(std::abs(e.z - z), 1e-9) << z << " twice";
                found.push_back({z, s.multiplicity});
            }
        EXPECT_EQ(found.size(), want.size());
        for (const expected_root &w : want) {
            bool ok = false;
            for (const expected_root &f : found)
                if (std::abs(f.z - w.z) < 1e-9 * std::max(1.0, std::abs(w.z))) {
                    ok = true;
                    EXPECT_EQ(f.multiplicity, w.multiplicity) << w.z;
                }
            EXPECT_TRUE(ok) << w.z << " missing";
        }
    }
}

}  // namespace

namespace {

// The values of every solution, each checked to hold no variable.
std::vector<double> real_values(const std::vector<solve_root> &got) {
    std::vector<double> out;
    for (const solve_root &s : got)
        for (cplx z : values_of(s)) {
            EXPECT_NEAR(z.imag(), 0.0, 1e-12);
            out.push_back(z.real());
        }
    return out;
}

void expect_same_set(std::vector<double> got, std::vector<double> want) {
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    want.erase(std::unique(want.begin(), want.end()), want.end());
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < want.size(); k++) EXPECT_NEAR(got[k], want[k], 1e-9 * std::max(1.0, std::fabs(want[k])));
}

// Products with an exponential factor: (x - a)*(x - b)*e#^(c*x) = 0 has a
// and b, the power of e# is never 0.  Polynomials in 2^x: with roots 2^k
// of the polynomial in t = 2^x, the solutions are the k (a negative root t
// gives none).
TEST_F(PolySolveProp, ProductsAndPowerSubstitutions) {
    std::mt19937 rng(31);
    std::uniform_int_distribution<int> small(-4, 4), pick(0, 2);
    char text[256];
    for (int trial = 0; trial < 40; trial++) {
        int a = small(rng), b = small(rng), c = small(rng);
        if (c == 0) c = 1;
        snprintf(text, sizeof text, "(x-(%d))*(x-(%d))*e#^(%d*x)", a, b, c);
        SCOPED_TRACE(text);
        std::vector<token> l = prop_parse(text), r = prop_parse("0");
        std::vector<solve_root> got;
        ASSERT_EQ(solve_reduced(l.data(), (int)l.size(), r.data(), (int)r.size(), x, &got), 1);
        expect_same_set(real_values(got), {(double)a, (double)b});
    }
    for (int trial = 0; trial < 40; trial++) {
        // (t - 2^j)*(t - 2^k)*(t + m) multiplied out, t = 2^x
        int j = small(rng), k = small(rng), m = 1 + pick(rng);
        if (j == k) k = j + 1;
        double tj = std::ldexp(1.0, j), tk = std::ldexp(1.0, k);
        double c2 = m - tj - tk, c1 = tj * tk - m * (tj + tk), c0 = m * tj * tk;
        snprintf(text, sizeof text, "8^x+(%.17g)*4^x+(%.17g)*2^x+(%.17g)", c2, c1, c0);
        SCOPED_TRACE(text);
        std::vector<token> l = prop_parse(text), r = prop_parse("0");
        std::vector<solve_root> got;
        ASSERT_EQ(solve_reduced(l.data(), (int)l.size(), r.data(), (int)r.size(), x, &got), 1);
        expect_same_set(real_values(got), {(double)j, (double)k});
    }
}

}  // namespace
