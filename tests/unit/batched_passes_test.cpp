// Passes that make every change they find in one walk (batched) against the
// same passes making one change per call, through the whole drivers: on
// random nested expressions both must end in the same tokens and the same
// abort.  The one-change form is the one every driver was written against,
// so any difference is a fault of the batching.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "core/expr.h"
#include "core/flag_guard.h"
#include "core/parse.h"
#include "engine/expand/unfactor.h"
#include "engine/numeric/calculate.h"
#include "engine/simplify/drivers.h"
#include "engine/simplify/like_terms.h"
#include "engine/simplify/simplify.h"
#include "engine/test_hooks.h"
#include "pass_outcome.h"

namespace {

// The batching switch is shared by the whole program, not a session's.
struct Batched : ::testing::Test {
    void TearDown() override { factor_constants_batch = 1; }
};

// Random nested text rich in common constant factors (2*x + 4, 6*y - 9),
// remainders and powers, so that constants can be taken out at many levels.
void random_text(std::mt19937 &rng, int depth, std::string &out) {
    static const char *const leaves[] = {"x", "y", "z", "2", "3", "4", "6", "-2", "0.5",
                                         "2*x", "4*y", "6*z", "x^2", "3*x^2", "-4*x"};
    static const char *const ops[] = {"+", "-", "*", "/", "^", "%", "+", "-", "*", "+"};
    if (depth == 0 || rng() % 5 == 0) {
        out += leaves[rng() % 15];
        return;
    }
    int terms = 2 + (int)(rng() % 3);
    out += "(";
    for (int t = 0; t < terms; t++) {
        if (t) out += ops[rng() % 10];
        if (rng() % 3 == 0) out += std::to_string(2 + rng() % 5) + "*";
        random_text(rng, depth - 1, out);
    }
    out += ")";
}

// Random sums of multiples of remainders, c*(S % t) + c, nested, where S
// and t are again such sums or leaves and earlier sums come back as leaves:
// the shape in which taking out a constant at one level lets the next one
// out take its own, and in which like terms meet across the remainders.
void walled_text(std::mt19937 &rng, int depth, std::string &out, std::vector<std::string> &seen) {
    static const char *const coefs[] = {"2", "4", "6", "-2", "3", "1", "-4", "0.5"};
    static const char *const leaves[] = {"x", "y", "z", "2", "4*x", "6*y+2", "2*x-4"};
    if (depth == 0 || rng() % 6 == 0) {
        out += !seen.empty() && rng() % 3 == 0 ? seen[rng() % seen.size()] : leaves[rng() % 7];
        return;
    }
    std::string mine = "(";
    for (int t = 0, terms = 1 + (int)(rng() % 3); t < terms; t++) {
        if (t) mine += rng() % 3 ? "+" : "-";
        mine += coefs[rng() % 8];
        mine += "*(";
        walled_text(rng, depth - 1, mine, seen);
        mine += " % ";
        if (rng() % 4 == 0) {
            mine += "(";
            walled_text(rng, depth - 1, mine, seen);
            mine += ")";
        } else {
            mine += rng() % 2 ? "z" : "y";
        }
        mine += ")";
    }
    mine += "+";
    mine += coefs[rng() % 8];
    mine += ")";
    seen.push_back(mine);
    out += mine;
}

// The nested formula of the calculate iteration: (2*(...) % z) + 1.
std::string nested_remainders(int depth) {
    std::string s = "x";
    for (int i = 0; i < depth; i++) s = "(2*(" + s + ") % z)+1";
    return s;
}

// The driver on a copy of e, batched (1) or one change per walk (0).
outcome run(const std::vector<token> &e, const std::function<void(token *, int *)> &driver, int batch) {
    return run_pass(e, [&](token *p, int *np) {
        factor_constants_batch = batch;
        driver(p, np);
        return 0;
    });
}

struct named_driver {
    const char *name;
    std::function<void(token *, int *)> run;
    bool quick = true;  // fast enough for hundreds of random inputs
};

const std::vector<named_driver> &drivers() {
    const long x = VAR_FIRST_NAMED;  // the first name parsed
    static const std::vector<named_driver> all = {
        {"simp_side", [](token *p, int *np) { simp_side(p, np); }},
        {"simps_side", [](token *p, int *np) { simps_side(p, np, 0); }},
        {"simps_side zero", [](token *p, int *np) { simps_side(p, np, 1); }},
        {"simpv_side", [x](token *p, int *np) { simpv_side(p, np, x); }},
        {"simp_divide", [x](token *p, int *np) { simp_divide(p, np, x); }},
        {"simpb_side", [](token *p, int *np) { simpb_side(p, np, 1, 2); }},
        {"calc_simp", [](token *p, int *np) { calc_simp(p, np); }},
        {"simpa_side", [](token *p, int *np) { simpa_side(p, np, 0, 0); }, false},
    };
    return all;
}

// The drivers on one input, batched and not: every one, or (all false)
// those quick enough for many random inputs.
void compare_drivers(const std::string &text, const char *what, bool all) {
    std::vector<token> e = parse_text(text);
    ASSERT_FALSE(e.empty()) << text;
    for (const named_driver &d : drivers()) {
        if (!d.quick && !all) continue;
        outcome a = run(e, d.run, 1), b = run(e, d.run, 0);
        ASSERT_EQ(a.abort_code, b.abort_code) << d.name << " on " << what << ": " << text;
        ASSERT_TRUE(same_tokens(a.tokens, b.tokens)) << d.name << " on " << what << ": " << text;
    }
}

TEST_F(Batched, FactorConstantsOnRandomNestedInput) {
    testing::internal::CaptureStdout();
    std::mt19937 rng(41);
    int compared = 0;
    long joined = factor_constants_joined;
    for (int round = 0; round < 200 && !HasFatalFailure(); round++) {
        std::string text;
        std::vector<std::string> seen;
        if (round % 2)
            walled_text(rng, 1 + (int)(rng() % 3), text, seen);
        else
            random_text(rng, 2 + (int)(rng() % 3), text);
        if (parse_text(text).empty()) continue;
        compare_drivers(text, "random input", false);
        compared++;
    }
    std::string said = testing::internal::GetCapturedStdout();
    if (HasFailure()) std::cout << said;
    EXPECT_GT(compared, 175);
    // The inputs must make walks with more than one change, or the
    // comparison shows nothing.
    EXPECT_GT(factor_constants_joined - joined, 1000) << factor_constants_joined - joined;
}

// Inputs on which a looser rule for going on after a change gives another
// result: going on into the enclosing sum after a change not behind a wall,
// into a later group beside such a change, into the enclosing sum while a
// later group still waits, and taking powers for walls.
TEST_F(Batched, FactorConstantsWhereOrderMatters) {
    static const char *const cases[] = {
        "(6+2*(4*y+2))",
        "(2*x*(4+5*z)+6)",
        "(6*(2*x*-2-4*x^2)+6*(-4*x-0.5))",
        "(6*(-2*x^2-5*z)-5*(-4*x-0.5%3+-4*x)+z/(6*z/y))",
        "(6*3-2*(-2-3*y+5*2)^2*(4*y-2))",
        "(3+3*((4^0.5)^(3*x^2^6+-4*x*6))*5*(0.5+6*(6*z+0.5)))",
        "(4*((4*z%x^2)*6*(4*y%5*4-6*z))^((2*0.5-5*x^2*6*-4*x)*(2*x*3*x^2)%y/(0.5%4*-4*x-2*2)))",
        "(3*(6*z*6)/5*(3*x^2%3%4*y)^(6+4*4*5*3-5*0.5)^(-4*x+-4*x^y))",
        "(6*((4%4*3)/(4*z)-(2*y%-2))^((4*2+4*y*5*y^4*-2)/(6*-4*x*3-4*0.5)+2*(5*4*y*-2-4))+y)",
    };
    testing::internal::CaptureStdout();
    for (const char *text : cases) compare_drivers(text, "a case where order matters", true);
    std::string said = testing::internal::GetCapturedStdout();
    if (HasFailure()) std::cout << said;
}

// The nested remainders, and the same at a work area so small that the
// batched walk runs out of room part way (it must stop and leave the rest
// to the next round, not fail where one change at a time fits).
TEST_F(Batched, FactorConstantsOnNestedRemainders) {
    testing::internal::CaptureStdout();
    for (int depth : {1, 2, 3, 10, 60}) compare_drivers(nested_remainders(depth), "nested remainders", true);
    {
        const flag_guard<int> small(n_tokens, 700);
        for (int depth : {50, 80, 100}) compare_drivers(nested_remainders(depth), "a small work area", true);
    }
    std::string said = testing::internal::GetCapturedStdout();
    if (HasFailure()) std::cout << said;
}

}  // namespace
