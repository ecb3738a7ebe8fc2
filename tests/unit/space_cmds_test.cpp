// Routines of compare and optimize that a session shows only in part: the
// sign-variable comparison behind compare's verdict, and the choice of temp
// names across a whole run of the program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/space_cmds.h"
#include "core/parse.h"
#include "frontend/frontend.h"

namespace {

struct SpaceCmds : ::testing::Test {
    // Runs one typed line, its output thrown away; returns the line's result.
    int type(const std::string &line) {
        std::string copy = line;
        testing::internal::CaptureStdout();
        int r = run_line(copy.data());
        last_output = testing::internal::GetCapturedStdout();
        return r;
    }
    std::string last_output;
};

std::vector<token> parsed(const char *text) {
    std::vector<token> buf((size_t)n_tokens);
    int n = 0;
    const char *rest = parse_section(buf.data(), &n, text);
    EXPECT_TRUE(rest != nullptr && n > 0) << "cannot parse " << text;
    buf.resize((size_t)n);
    return buf;
}

// compare_sign_aware: equal only when a one-to-one renaming of the sign
// variables (or none) makes the sides the same.
TEST_F(SpaceCmds, SignVariablesAreEqualOnlyUnderAOneToOneRenaming) {
    struct {
        const char *a, *b;
        int equal, opposite;
    } cases[] = {
        // four values against two
        {"sign1*a + sign2*b", "sign1*a + sign1*b", 0, 0},
        {"sign1*a + sign1*b", "sign1*a + sign2*b", 0, 0},
        {"sign1*a + sign2*b", "sign2*a + sign1*b", 1, 0},
        {"sign1*a + sign2*b", "sign4*b + sign3*a", 1, 0},
        {"sign1*sign2*a + sign1*b", "sign2*sign1*a + sign2*b", 1, 0},
        // the counts match ({2,1} both ways) but no renaming fits:
        // +-(a+b) +- c against +-a +- (b+c)
        {"sign1*a + sign1*b + sign2*c", "sign1*a + sign2*b + sign2*c", 0, 0},
        {"sign1*a", "-1*sign1*a", 1, 1},
        {"sign1*a", "-1*sign2*a", 1, 1},
        {"sign1*a - sign2*b", "sign1*b - sign2*a", 1, 1},
        {"sign1*a", "a", 0, 0},
        {"sign1*a", "sign1*sign2*a", 0, 0},
        {"a + b", "b + a", 1, 0},
    };
    for (const auto &c : cases) {
        std::vector<token> a = parsed(c.a), b = parsed(c.b);
        const std::vector<token> before = a;
        int opposite = -1;
        int equal = compare_sign_aware(a.data(), (int)a.size(), b.data(), (int)b.size(), &opposite);
        EXPECT_EQ(equal != 0, c.equal != 0) << c.a << " vs " << c.b;
        if (equal) {
            EXPECT_EQ(opposite, c.opposite) << c.a << " vs " << c.b;
        }
        // the renamings are tried in place and undone
        ASSERT_EQ(a.size(), before.size());
        for (size_t k = 0; k < a.size(); k++)
            EXPECT_EQ(a[k].value.variable, before[k].value.variable) << c.a << " token " << k;
        EXPECT_EQ(sign_flag, 0);
    }
}

// A right side whose sum holds more operands than the comparison takes is
// reported, counts as different, and the command goes on to its verdict.
TEST_F(SpaceCmds, CompareReportsSidesTooLongToCompare) {
    std::string sum = "y = v0";
    for (int k = 1; k <= 400; k++) sum += " + v" + std::to_string(k);
    ASSERT_EQ(type(sum), 1);
    ASSERT_EQ(type(sum), 1);
    int opposite = -1;
    testing::internal::CaptureStdout();
    EXPECT_EQ(compare_right_sides(0, 1, &opposite), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error in compare function or too many terms to compare!\n");
    ASSERT_EQ(type("set debug -1"), 1);
    EXPECT_EQ(type("compare 1 2"), 0);
    const std::string error = "Error in compare function or too many terms to compare!\n";
    EXPECT_EQ(last_output.rfind("Comparing #1 with #2...\n" + error, 0), 0u) << last_output;
    EXPECT_NE(last_output.find("Equations may differ.\n"), std::string::npos) << last_output;
}

// The left side variable of every equation space that holds a temp
// definition, in space order.
std::vector<long> temp_definitions() {
    std::vector<long> temps;
    for (int i = 0; i < n_equations; i++)
        if (n_lhs[i] == 1 && lhs[i][0].kind == K_VARIABLE && var_base(lhs[i][0].value.variable) == VC_TEMP)
            temps.push_back(lhs[i][0].value.variable);
    return temps;
}

long temp_named(int field) { return VC_TEMP + ((long)field << VAR_SUBSCRIPT_SHIFT); }

const char *const repeated = "y = (a+b+c+d)^2 + (a+b+c+d)*x";

// After temp61 the names start again at temp, but never with a name that an
// equation still holds: the live temp is skipped and temp0 comes next.
TEST_F(SpaceCmds, TempNamesWrapAroundWithoutReusingALiveOne) {
    ASSERT_EQ(type("temp = 1"), 1);
    temp_counter = 62;
    ASSERT_EQ(type(repeated), 1);
    ASSERT_EQ(type("optimize"), 1);
    ASSERT_EQ(type(repeated), 1);
    ASSERT_EQ(type("optimize"), 1);
    std::vector<long> temps = temp_definitions();
    // temp = 1 itself, then temp61 and, after the wrap, temp0 (temp is live)
    ASSERT_EQ(temps.size(), 3u);
    EXPECT_EQ(temps[0], temp_named(0));
    EXPECT_EQ(temps[1], temp_named(62));
    EXPECT_EQ(temps[2], temp_named(1));
}

// A name typed by the user counts as taken like one optimize made.
TEST_F(SpaceCmds, TempNamesSkipThoseTypedInAnyEquation) {
    ASSERT_EQ(type("z = temp + temp0*temp2"), 1);
    temp_counter = 0;
    ASSERT_EQ(type(repeated), 1);
    ASSERT_EQ(type("optimize"), 1);
    ASSERT_EQ(temp_definitions(), std::vector<long>{temp_named(2)});
    ASSERT_EQ(type(repeated), 1);
    ASSERT_EQ(type("optimize"), 1);
    EXPECT_EQ(temp_definitions(), (std::vector<long>{temp_named(2), temp_named(4)}));
}

// With all 63 names in use optimize refuses, and the equation is only
// simplified, not half rewritten.
TEST_F(SpaceCmds, OptimizeRefusesWhenEveryTempNameIsInUse) {
    std::string all = "z = temp";
    for (int s = 0; s <= 61; s++) all += " + temp" + std::to_string(s);
    ASSERT_EQ(type(all), 1);
    ASSERT_EQ(type(repeated), 1);
    const int space = cur_equation;
    EXPECT_EQ(type("optimize"), 0);
    EXPECT_EQ(last_output,
              "Every temp variable name is in use.\n"
              "Please use the \"clear\" command on unnecessary equations and try again.\n");
    for (int k = 0; k < n_rhs[space]; k += 2)
        if (rhs[space][k].kind == K_VARIABLE) {
            EXPECT_NE(var_base(rhs[space][k].value.variable), VC_TEMP);
        }
    EXPECT_EQ(temp_definitions().size(), 0u);
}

}  // namespace
