// A flag set for one scope comes back on every way out, and the passes that
// set a per-command flag for a while give it back when they abort, so that
// a caller which turns the abort into a quiet failure carries on with its
// own value.
#include <gtest/gtest.h>

#include <string>

#include "core/flag_guard.h"
#include "engine/simplify/simplify.h"
#include "poly_fixture.h"

namespace {

TEST(FlagGuard, GivesTheValueBackOnEveryWayOut) {
    int flag = 1;
    {
        const flag_guard<int> outer(flag, 0);
        EXPECT_EQ(flag, 0);
        {
            const flag_guard<int> inner(flag, 2);
            EXPECT_EQ(flag, 2);
        }
        EXPECT_EQ(flag, 0) << "the inner guard gives back the outer value, not the first one";
    }
    EXPECT_EQ(flag, 1);

    // An abort unwinds through the guards like any exception.
    try {
        const flag_guard<int> outer(flag, 0);
        const flag_guard<int> inner(flag, 2);
        abort_command(ABORT_TOO_BIG);
    } catch (const abort_error &e) {
        EXPECT_EQ(e.code, ABORT_TOO_BIG);
    }
    EXPECT_EQ(flag, 1);

    double tolerance = 5e-14;
    {
        const flag_guard<double> loose(tolerance, 1e-6);
        EXPECT_EQ(tolerance, 1e-6);
    }
    EXPECT_EQ(tolerance, 5e-14);
}

using AbortedPass = PolyFixture;

// The simplifier sets partial_flag for each of its phases; a simplification
// that outgrows the work area part way gives the caller's value back (the
// value of the phase it was in would otherwise hold for the rest of the
// line, and for the lines after it).  80 nested remainders are 481
// tokens, and their rewriting outgrows a work area of 500.
TEST_F(AbortedPass, SimplificationGivesPartialFlagBack) {
    std::string text = "x";
    for (int i = 0; i < 80; i++) text = "(2*(" + text + ") % z)+1";
    for (int caller : {1, 0}) {
        expr e = parse(text.c_str());
        const flag_guard<int> small(n_tokens, 500);
        const flag_guard<int> mode(partial_flag, caller);
        int code = 0;
        try {
            simpa_side(e.p(), &e.n, 0, 0);
        } catch (const abort_error &a) {
            code = a.code;
        }
        EXPECT_EQ(code, ABORT_TOO_BIG) << "the rewriting must outgrow 500 tokens";
        EXPECT_EQ(partial_flag, caller);
    }
}

}  // namespace
