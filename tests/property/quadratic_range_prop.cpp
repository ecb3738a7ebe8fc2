// Quadratics a*(x - r1)*(x - r2) = 0 with r1 and r2 drawn over twenty orders
// of magnitude, of both signs, close together and far apart, typed expanded
// and factored, solved as a user solves them and evaluated by the calculate
// command: every printed root must be within a few units of its twelfth
// significant digit of a true root, and every true root must be printed.
//
// The roots are m*2^e with m an integer below 2^20 and |e| <= 33, so that
// the expanded coefficients of close roots (one exponent) are exact doubles:
// the true roots of what is typed are then r1 and r2 themselves.  Far apart,
// -a*(r1 + r2) may round, which moves each root by a relative 1e-16 only.
#include <cmath>
#include <cstdlib>
#include <random>
#include <sstream>

#include "calculus_session.h"

namespace {

class QuadraticRangeProp : public CalculusSession {};

// The values calculate printed, one per " x = value" line.
std::vector<double> printed_roots(const std::string &out) {
    std::vector<double> roots;
    std::istringstream in(out);
    std::string l;
    while (std::getline(in, l)) {
        if (l.rfind(" x = ", 0) != 0) continue;
        char *end = nullptr;
        double d = std::strtod(l.c_str() + 5, &end);
        if (end && *end == '\0') roots.push_back(d);
        else roots.push_back(NAN);  // not a number: a failure below
    }
    return roots;
}

// Within three units of the twelfth significant digit of t.
bool close_to(double printed, double t) {
    if (t == 0.0) return printed == 0.0;
    double unit = std::pow(10.0, std::floor(std::log10(std::fabs(t))) - 11);
    return std::fabs(printed - t) <= 3 * unit;
}

TEST_F(QuadraticRangeProp, EveryRootToTheDigitsShown) {
    std::mt19937 rng(24024);
    std::uniform_int_distribution<int> mant(1, (1 << 20) - 1), expo(-33, 33), lead(1, 9), near(0, 64),
        coin(0, 1), shape(0, 2);
    int trials = 0;
    for (int trial = 0; trial < 240; trial++) {
        const double a = lead(rng) * (coin(rng) ? 1 : -1);
        const int e1 = expo(rng);
        const int m1 = mant(rng);
        double r1 = std::ldexp(m1 * (coin(rng) ? 1.0 : -1.0), e1), r2;
        switch (shape(rng)) {
        case 0:  // close: the same exponent, a mantissa a little away (or equal)
            r2 = std::ldexp((double)std::max(1, m1 - near(rng)), e1) * (r1 < 0 ? -1 : 1);
            break;
        case 1:  // far apart, either sign
            r2 = std::ldexp(mant(rng) * (coin(rng) ? 1.0 : -1.0), expo(rng));
            break;
        default:  // of opposite signs, at most 2^33 apart in exponent
            r2 = -std::ldexp((double)mant(rng), e1 - expo(rng) / 2) * (r1 < 0 ? -1 : 1);
            break;
        }
        const double b = -a * (r1 + r2), c = a * r1 * r2;
        const std::string expanded =
            num_text(a) + "*x^2 + " + num_text(b) + "*x + " + num_text(c) + " = 0";
        const std::string factored = num_text(a) + "*(x - " + num_text(r1) + ")*(x - " + num_text(r2) + ") = 0";
        for (const std::string &eq : {expanded, factored}) {
            SCOPED_TRACE(eq);
            clear_all();
            memset(sign_array, 0, sizeof sign_array);
            ASSERT_TRUE(line(eq));
            ASSERT_TRUE(line("x")) << last_output;
            ASSERT_TRUE(line("calculate")) << last_output;
            std::vector<double> got = printed_roots(last_output);
            ASSERT_FALSE(got.empty()) << last_output;
            for (double t : {r1, r2}) {
                bool found = false;
                for (double g : got) found |= close_to(g, t);
                EXPECT_TRUE(found) << "root " << t << " lost:\n" << last_output;
            }
            for (double g : got)
                EXPECT_TRUE(close_to(g, r1) || close_to(g, r2)) << "extra root " << g << ":\n" << last_output;
            trials++;
        }
    }
    EXPECT_EQ(trials, 480);
}

}  // namespace
