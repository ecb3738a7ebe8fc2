// Complex constants: arithmetic, fix-up, recognition in token arrays and the
// evaluation of complex powers.  Token arrays are written in the notation of
// token_notation.h; results of complex_root_simp are compared in the
// one-line listing after organize.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/expr.h"
#include "core/flag_guard.h"
#include "core/list.h"
#include "engine/complex/complex.h"
#include "token_notation.h"

namespace {

// Written to full double precision, because some tests below compare with it exactly.
constexpr double PI = 3.141592653589793;

// The argument is evaluated once, into g_, and the do-while makes the macro a single statement.
// Commas inside braces would split a macro argument, but here they stand within the parentheses of
// a call, which protect them.
#define EXPECT_COMPLEX(got, want_re, want_im, tol)   \
    do {                                             \
        complex_value g_ = (got);                    \
        EXPECT_NEAR(g_.re, (want_re), (tol)) << #got; \
        EXPECT_NEAR(g_.im, (want_im), (tol)) << #got; \
    } while (0)

TEST(ComplexArithmetic, Table) {
    complex_value a{1, 2}, b{3, -1};
    // A tolerance of 0 demands the exact result, which small whole numbers allow; the quotients
    // and logarithms below get room for rounding.
    EXPECT_COMPLEX(complex_add(a, b), 4, 1, 0);
    EXPECT_COMPLEX(complex_negate(a), -1, -2, 0);
    EXPECT_COMPLEX(complex_mult(a, b), 5, 5, 0);          // 3 - i + 6i + 2
    EXPECT_COMPLEX(complex_div(a, b), 0.1, 0.7, 1e-15);   // (1+7i)/10
    EXPECT_COMPLEX(complex_mult(complex_div(a, b), b), 1, 2, 1e-15);
    EXPECT_COMPLEX(complex_log(complex_value{-1, 0}), 0, PI, 1e-15);
    EXPECT_COMPLEX(complex_log(complex_value{0, 2}), std::log(2.0), PI / 2, 1e-15);
    EXPECT_COMPLEX(complex_exp(complex_value{0, PI}), -1, 0, 1e-15);
    EXPECT_COMPLEX(complex_exp(complex_log(a)), 1, 2, 1e-14);
    // principal powers; i#^2 comes out as exactly -1 after the fix-up
    complex_value i2 = complex_pow(complex_value{0, 1}, complex_value{2, 0});
    // Compared exactly: going through exp and log leaves a tiny imaginary residue from the sine of
    // a rounded pi, and it has to be cleared, not just be small.
    EXPECT_EQ(i2.re, -1.0);
    EXPECT_EQ(i2.im, 0.0);
    // The principal cube root of -8 is 2*e^(i*pi/3) = 1 + sqrt(3)*i, not the real root -2.
    EXPECT_COMPLEX(complex_pow(complex_value{-8, 0}, complex_value{1.0 / 3, 0}), 1, std::sqrt(3.0),
                   1e-14);
    EXPECT_COMPLEX(complex_pow(complex_value{0, 1}, complex_value{0, 1}), std::exp(-PI / 2), 0,
                   1e-15);  // i^i is real
}

TEST(ComplexArithmetic, ZeroDivisorAndLogOfZeroFollowIeee) {
    // Cleared first, so that the errno checks below speak only of the calls made here.
    errno = 0;
    complex_value q = complex_div(complex_value{1, 0}, complex_value{0, 0});
    // One component that is infinite or not a number is enough; which one, and which of the two,
    // is left open.
    EXPECT_FALSE(std::isfinite(q.re) && std::isfinite(q.im));
    complex_value l = complex_log(complex_value{0, 0});
    EXPECT_EQ(l.re, -INFINITY);
    EXPECT_EQ(errno, 0) << "a later check_err must not see a stale error";
    complex_value e = complex_exp(complex_value{1000, 0});
    // e^1000 is beyond the range of a double. The math library may report that through errno, yet
    // the caller must find errno still 0.
    EXPECT_EQ(e.re, INFINITY);
    EXPECT_EQ(errno, 0);
}

TEST(ComplexFixup, ClearsTheNegligibleComponent) {
    // The return value tells whether a component was cleared. A part of 1e-14 beside 3 goes and
    // 1e-10 beside 1 stays, so the cutoff lies somewhere between; 0 beside 0 counts as no change.
    const struct {
        complex_value in, out;
        int ret;
    } rows[] = {
        {{1, 1e-15}, {1, 0}, 1},
        {{1e-15, 1}, {0, 1}, 1},
        {{-3, 1e-14}, {-3, 0}, 1},
        {{1, 1e-10}, {1, 1e-10}, 0},
        {{0, 0}, {0, 0}, 0},
        {{2, -2}, {2, -2}, 0},
    };
    for (const auto &r : rows) {
        // A copy, because the fix-up works in place and the row is still needed for the messages.
        complex_value c = r.in;
        EXPECT_EQ(complex_fixup(&c), r.ret) << r.in.re << " " << r.in.im;
        EXPECT_EQ(c.re, r.out.re) << r.in.re << " " << r.in.im;
        EXPECT_EQ(c.im, r.out.im) << r.in.re << " " << r.in.im;
    }
}

TEST(ComplexRecognition, GetConstant) {
    const struct {
        const char *in;
        int ok;
        double value;
    } rows[] = {
        {"2.5:1", 1, 2.5}, {"pi:1", 1, PI},         {"e#:1", 1, 2.718281828459045},
        {"x:1", 0, 0},     {"i#:1", 0, 0},         {"2:1 +:1 3:1", 0, 0},
        {"sign:1", 0, 0},
    };
    for (const auto &r : rows) {
        std::vector<token> e = tn::parse(r.in);
        // A value no row expects, so a success that stores nothing is noticed. On refusal the
        // value is not checked.
        double d = -99;
        EXPECT_EQ(get_constant(e.data(), (int)e.size(), &d), r.ok) << r.in;
        if (r.ok) {
            EXPECT_EQ(d, r.value) << r.in;
        }
    }
}

TEST(ComplexRecognition, ParseComplexAcceptedShapes) {
    const struct {
        const char *in;
        double re, im;
    } rows[] = {
        {"3:1", 3, 0},
        {"pi:1", PI, 0},
        {"i#:1", 0, 1},
        {"2:1 *:1 i#:1", 0, 2},
        {"i#:1 *:1 2:1", 0, 2},
        {"-1:1 *:1 i#:1", 0, -1},
        {"1:1 +:1 2:2 *:2 i#:2", 1, 2},
        {"1:1 -:1 i#:1", 1, -1},
        {"1:1 -:1 2:2 *:2 i#:2", 1, -2},
        {"2:2 *:2 i#:2 +:1 1:1", 1, 2},
        {"2:2 *:2 i#:2 -:1 1:1", -1, 2},
        {"i#:1 -:1 1:1", -1, 1},
        {"i#:1 +:1 e#:1", 2.718281828459045, 1},
        {"e#:1 +:1 pi:2 *:2 i#:2", 2.718281828459045, PI},
    };
    for (const auto &r : rows) {
        std::vector<token> e = tn::parse(r.in);
        complex_value c{-99, -99};
        EXPECT_TRUE(parse_complex(e.data(), (int)e.size(), &c)) << r.in;
        // Exact comparison is fair here: the parts are only picked out and perhaps negated, as in
        // i# - 1, whose real part is -1, and neither step rounds.
        EXPECT_EQ(c.re, r.re) << r.in;
        EXPECT_EQ(c.im, r.im) << r.in;
    }
}

TEST(ComplexRecognition, ParseComplexRefusedShapes) {
    const char *rows[] = {
        "i#:1 ^:1 2:1",                 // a power
        "2:1 *:1 i#:1 *:1 i#:1",        // two products
        "x:1 +:1 i#:1",                 // an ordinary variable
        "sign:1 *:1 i#:1",              // a sign variable
        "2:1 +:1 3:1",                  // no i#
        "i#:1 +:1 i#:1",                // two i#
        "1:1 +:1 i#:1 +:1 2:1",         // two sums
        "-1:1 *:1 1:2 +:2 i#:2",        // -(1+i#): the product's operand is a group
        "1:1 +:1 2:2 *:2 i#:2 *:2 3:2", // c*i#*c
        "2:1 /:1 i#:1",                 // a quotient
    };
    for (const char *in : rows) {
        std::vector<token> e = tn::parse(in);
        complex_value c{-99, -99};
        EXPECT_FALSE(parse_complex(e.data(), (int)e.size(), &c)) << in;
    }
}

// -2-0*i# is the real number -2: a negative zero imaginary part would put it
// on the lower side of the logarithm's branch cut, and (-2)^i# would come
// out as e^(+pi) times the right value instead of e^(-pi).
TEST(ComplexRecognition, NegativeZeroImaginaryPartIsPositiveZero) {
    // Taking the minus sign over to the coefficient 0 would give -0.0, which is the case under
    // test.
    std::vector<token> e = tn::parse("-2:1 -:1 0:2 *:2 i#:2");
    complex_value c;
    ASSERT_TRUE(parse_complex(e.data(), (int)e.size(), &c));
    EXPECT_EQ(c.re, -2.0);
    EXPECT_EQ(c.im, 0.0);
    // Needed beside the check above, since -0.0 compares equal to 0.0 and only the sign bit tells
    // them apart.
    EXPECT_FALSE(std::signbit(c.im));
    EXPECT_NEAR(complex_log(c).im, PI, 1e-15);
}

class ComplexRootSimp : public ::testing::Test {
protected:
    void SetUp() override {
        for (int k = 0; k < 26; k++) {
            char name[2] = {(char)('a' + k), 0};
            var_names[k] = strdup(name);
        }
        buf.assign((size_t)n_tokens + 8, token{});
    }
    // Runs complex_root_simp once on the notation; returns the listing of
    // the organized result, the return value in *ret and the output in *said.
    std::string run(const char *notation, int *ret, std::string *said) {
        std::vector<token> e = tn::parse(notation);
        std::copy(e.begin(), e.end(), buf.begin());
        n = (int)e.size();
        testing::internal::CaptureStdout();
        *ret = complex_root_simp(buf.data(), &n);
        *said = testing::internal::GetCapturedStdout();
        if (*ret) organize(buf.data(), &n);
        std::vector<char> s((size_t)list_string_sub(buf.data(), n, nullptr, 0) + 1, 0);
        list_string_sub(buf.data(), n, s.data(), 0);
        return s.data();
    }
    std::vector<token> buf;
    int n = 0;
};

TEST_F(ComplexRootSimp, EvaluatesTheFirstComplexPower) {
    const char *warning = "Warning: Complex number root taken.\n";
    // A folded power keeps the form real + (imaginary*i#) even when a part is 0, so i#^2 lists as
    // -1 + (0*i#). One call folds one power: in i#^2 + i#^3 the second is left for another call.
    const struct {
        const char *in, *out;
        int ret;
    } rows[] = {
        {"i#:1 ^:1 2:1", "-1 + (0*i#)", 1},
        {"1:2 +:2 i#:2 ^:1 2:1", "0 + (2*i#)", 1},         // (1+i)^2 = 2i
        {"i#:1 ^:1 i#:1", "0.207879576351 + (0*i#)", 1},   // e^(-pi/2)
        {"2:1 ^:1 i#:1", "0.769238901364 + (0.638961276314*i#)", 1},  // cos, sin of ln 2
        {"0:1 ^:1 1:2 +:2 i#:2", "0 + (0*i#)", 1},
        {"x:1 *:1 i#:2 ^:2 2:2", "x*(-1 + (0*i#))", 1},
        {"i#:2 ^:2 2:2 +:1 i#:2 ^:2 3:2", "-1 + (0*i#) + (i#^3)", 1},  // one at a time
        {"x:1 ^:1 2:1", "x^2", 0},
        {"2:1 ^:1 3:1", "2^3", 0},              // nothing imaginary
        {"x:1 +:1 i#:1", "x + i#", 0},          // no power
        {"i#:1 ^:1 x:1", "i#^x", 0},
        // 0^i# has no value, and an overflowing power is not folded
        {"0:1 ^:1 i#:1", "0^i#", 0},
        {"1:2 +:2 i#:2 ^:1 5000:1", "(1 + i#)^5000", 0},
    };
    for (const auto &r : rows) {
        int ret;
        std::string said;
        // This has to come first, since run fills in ret and said for the two checks after it.
        EXPECT_EQ(run(r.in, &ret, &said), r.out) << r.in;
        EXPECT_EQ(ret, r.ret) << r.in;
        EXPECT_EQ(said, r.ret ? warning : "") << r.in;
    }
}

TEST_F(ComplexRootSimp, QuietWithNegativeDebugLevel) {
    const flag_guard<int> quiet(debug_level, -1);
    int ret;
    std::string said;
    EXPECT_EQ(run("i#:1 ^:1 2:1", &ret, &said), "-1 + (0*i#)");
    EXPECT_EQ(said, "");
}

TEST_F(ComplexRootSimp, NoRoomAbortsBeforeTouchingTheExpression) {
    const flag_guard<int> small(n_tokens, 4);  // i#^2 (3 tokens) becomes 5
    std::vector<token> e = tn::parse("i#:1 ^:1 2:1");
    std::copy(e.begin(), e.end(), buf.begin());
    n = 3;
    int code = 0;
    testing::internal::CaptureStdout();
    try {
        complex_root_simp(buf.data(), &n);
    } catch (abort_error &a) {
        code = a.code;
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, ABORT_TOO_BIG);
    EXPECT_EQ(tn::dump(buf.data(), n), tn::canon("i#:1 ^:1 2:1"));
}

}  // namespace
