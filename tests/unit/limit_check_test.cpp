// The numerical check behind every limit: it must accept the true limit,
// slow convergence and one-sided domains included, and reject values that
// are near it but wrong, infinities of the wrong sign, and one-sided limits
// that differ.
#include <gtest/gtest.h>

#include "engine/calculus/limit.h"
#include "engine/simplify/drivers.h"
#include "pass_outcome.h"
#include "prop_common.h"

namespace {

struct check_row {
    const char *f, *point, *value;
    bool holds;
};

const check_row rows[] = {
    // a hole: (x^2-1)/(x-1) is x+1 away from 1
    {"(x^2-1)/(x-1)", "1", "2", true},
    {"(x^2-1)/(x-1)", "1", "2.0001", false},
    {"(x^2-1)/(x-1)", "1", "2.000000001", false},
    {"x/x", "0", "1", true},
    // poles: the sign decides, and a large number is not infinity
    {"1/x^2", "0", "inf", true},
    {"1/x^2", "0", "-inf", false},
    {"1/x^2", "0", "1e12", false},
    {"1/x", "0", "inf", false},
    {"1/x", "0", "-inf", false},
    {"(x^2)^0.5/x", "0", "1", false},
    {"(x^2)^0.5/x", "0", "-1", false},
    // slow convergence: x^(1/3) is still 1e-5 away at 1e-15
    {"x^(1/3)", "0", "0", true},
    {"x^(1/3)", "0", "0.001", false},
    {"x^(1/3)/x", "0", "inf", true},
    // the extrapolation of slow convergence accepts a claim within 1e-9 of
    // its own value: 1e-10 away holds, 1e-8 and 1e-5 (where the last
    // samples pass) do not
    {"1+x^(1/3)", "0", "1", true},
    {"1+x^(1/3)", "0", "1.0000000001", true},
    {"1+x^(1/3)", "0", "1.00000001", false},
    {"1+x^(1/3)", "0", "1.00001", false},
    // only the right side is real
    {"x^0.5", "0", "0", true},
    {"x^0.5", "-inf", "0", false},
    // 1^inf and exponentials: near values of e and ln 2 are not the limit
    {"(1+1/x)^x", "inf", "e#", true},
    {"(1+1/x)^x", "inf", "2.71828", false},
    {"(1+1/x)^x", "inf", "1", false},
    {"(2^x-1)/x", "0", "0.6931471805599453", true},
    {"(2^x-1)/x", "0", "0.69314", false},
    {"e#^(1/x)", "0", "0", false},
    {"x^3/2^x", "inf", "0", true},
    {"2^x/x^3", "inf", "inf", true},
    // growth is not a finite limit, and a finite one is not growth
    {"(x^2+1)/(x+1)", "inf", "1", false},
    {"(x^2+1)/(x+1)", "inf", "inf", true},
    {"(x^2+1)/(x+1)", "-inf", "-inf", true},
    {"3/(3*x^2-x+4)", "inf", "0", true},
    {"3/(3*x^2-x+4)", "inf", "inf", false},
    // parameters take several sets of values
    {"x*a", "b+1", "a*(b+1)", true},
    {"x*a", "b+1", "a*b", false},
    {"a/(x-1)", "2", "a", true},
    // test values of both signs: a limit for positive a only is no limit
    {"x^(-a)", "inf", "0", false},
    {"(1+a/x)^(b*x)", "inf", "e#^(a*b)", true},
    // where a < 0 neither side is real: those values are left out
    {"(a+x)^0.5", "0", "a^0.5", true},
};

class LimitCheck : public ::testing::Test {
protected:

    std::vector<token> simplified(const std::string &text) {
        std::vector<token> p = parse_text(text);
        EXPECT_FALSE(p.empty()) << text;
        int n = (int)p.size();
        p.resize((size_t)n_tokens);
        simp_loop(p.data(), &n);
        p.resize((size_t)n);
        return p;
    }
};

TEST_F(LimitCheck, AcceptsTheLimitAndRejectsNearMisses) {
    for (const check_row &r : rows) {
        std::vector<token> f = parse_text(r.f), point = simplified(r.point), value = simplified(r.value);
        ASSERT_FALSE(f.empty()) << r.f;
        long x = prop_var("x");
        EXPECT_EQ(limit_confirms(f.data(), (int)f.size(), x, point.data(), (int)point.size(), value.data(),
                                 (int)value.size()),
                  r.holds)
            << r.f << " at " << r.point << " claimed " << r.value;
    }
}

}  // namespace
