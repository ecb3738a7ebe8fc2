// The linear walks against their slower equals that rescan every group end
// (the *_rescan routines of engine/test_hooks.h, and organize_group): on
// random nested expressions both must give the same tokens, length, return
// value and abort.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/expr.h"
#include "core/flag_guard.h"
#include "core/parse.h"
#include "engine/expand/group.h"
#include "engine/expand/unfactor.h"
#include "engine/simplify/constant.h"
#include "engine/simplify/like_terms.h"
#include "engine/simplify/power_merge.h"
#include "engine/test_hooks.h"
#include "fresh_session.h"
#include "pass_outcome.h"

namespace {

using Walks = ::testing::Test;

// Random text of nested sums, products, quotients, powers and remainders of
// a few variables and small constants, up to `depth` levels deep.
void random_text(std::mt19937 &rng, int depth, std::string &out) {
    static const char *const leaves[] = {"x", "y", "z", "2", "3", "0.5", "-1", "x^2", "2*x", "y^3"};
    static const char *const ops[] = {"+", "-", "*", "/", "^", "%", "+", "*"};
    if (depth == 0 || rng() % 4 == 0) {
        out += leaves[rng() % 10];
        return;
    }
    int terms = 2 + (int)(rng() % 3);
    out += "(";
    for (int t = 0; t < terms; t++) {
        if (t) out += ops[rng() % 8];
        random_text(rng, depth - 1, out);
    }
    out += ")";
}

template <class New, class Old>
void compare_on_random_input(const char *name, New fresh, Old former, unsigned seed) {
    std::mt19937 rng(seed);
    int compared = 0, changed = 0;
    testing::internal::CaptureStdout();  // the passes' own messages
    for (int round = 0; round < 200; round++) {
        std::string text;
        random_text(rng, 2 + (int)(rng() % 7), text);
        std::vector<token> e = parse_text(text);
        if (e.empty()) continue;
        outcome a = run_pass(e, fresh), b = run_pass(e, former);
        compared++;
        changed += b.result != 0;
        ASSERT_EQ(a.abort_code, b.abort_code) << name << " on " << text << " (seed " << seed << ")";
        ASSERT_EQ(a.result, b.result) << name << " on " << text << " (seed " << seed << ")";
        ASSERT_TRUE(same_tokens(a.tokens, b.tokens)) << name << " on " << text << " (seed " << seed << ")";
    }
    testing::internal::GetCapturedStdout();
    // The inputs must exercise the pass, or the comparison shows nothing.
    EXPECT_GT(compared, 150) << name;
    EXPECT_GT(changed, 0) << name << " never changed anything";
}

// The regrouping of divisions scanning every token of a run at every level:
// the slower equal of group_proc.
int run_end_rescan(const token *p, int n, int start, int level) {
    for (int k = start + 1; k < n; k += 2)
        if (p[k].level < level) return k;
    return n;
}

void group_proc_rescan(token *p, int *np, int start, int level) {
    const int n = *np;
    const int end = run_end_rescan(p, n, start, level);
    for (int i = start; i < end;) {
        if (p[i].level > level) {
            group_proc_rescan(p, np, i, level + 1);
            i = run_end_rescan(p, n, i, level + 1);
        } else {
            i++;
        }
    }
    // Only a product group is regrouped; a group of any other kind (or a
    // malformed one mixing kinds) is left alone.
    for (int k = start + 1; k < end; k += 2) {
        if (p[k].level != level) continue;
        if (p[k].value.op != OP_TIMES && p[k].value.op != OP_DIVIDE) return;
    }
    int first_div = -1;   // F: the first division of the group
    int block_end = end;  // G: end of the block of divisions that starts at F
    bool other_seen = false, second = false;
    for (int k = start + 1; k < end; k += 2) {
        if (p[k].level != level) continue;
        if (p[k].value.op != OP_DIVIDE) {
            if (first_div >= 0 && !other_seen) {
                other_seen = true;
                block_end = k;
            }
            continue;
        }
        if (first_div < 0) {
            first_div = k;
            continue;
        }
        second = true;
        if (!other_seen) continue;  // this divisor already touches the block
        int b = end;
        for (int j = k + 2; j < end; j += 2) {
            if (p[j].level == level && p[j].value.op != OP_DIVIDE) {
                b = j;
                break;
            }
        }
        // Put the divisions [k, b) in front of the first one.
        std::rotate(p + first_div, p + k, p + b);
        block_end += b - k;
        k = b - 2;
    }
    if (!second) return;
    for (int j = first_div + 1; j < block_end; j++) {
        if (p[j].kind == K_OPERATOR && p[j].level == level && p[j].value.op == OP_DIVIDE)
            p[j].value.op = OP_TIMES;
        p[j].level++;
    }
}

// Random nested products and quotients, a/b*c/d*e, with sums among them:
// the runs group_proc gathers divisions in.
void random_quotients(std::mt19937 &rng, int depth, std::string &out) {
    static const char *const leaves[] = {"x", "y", "z", "2", "3", "x^2"};
    if (depth == 0 || rng() % 4 == 0) {
        out += leaves[rng() % 6];
        return;
    }
    bool sum = rng() % 4 == 0;
    out += "(";
    for (int t = 0, n = 2 + (int)(rng() % 5); t < n; t++) {
        if (t) out += sum ? "+" : rng() % 2 ? "/" : "*";
        random_quotients(rng, depth - 1, out);
    }
    out += ")";
}

TEST_F(Walks, GroupProcMatchesFormerWalk) {
    std::mt19937 rng(51);
    int changed = 0;
    for (int round = 0; round < 400; round++) {
        std::string text;
        random_quotients(rng, 1 + (int)(rng() % 4), text);
        std::vector<token> e = parse_text(text);
        ASSERT_FALSE(e.empty()) << text;
        outcome a = run_pass(e, [](token *p, int *np) { group_proc(p, np); return 0; });
        outcome b = run_pass(e, [](token *p, int *np) { group_proc_rescan(p, np, 0, 1); return 0; });
        changed += !same_tokens(b.tokens, e);
        ASSERT_TRUE(same_tokens(a.tokens, b.tokens)) << text;
    }
    EXPECT_GT(changed, 100);
}

TEST_F(Walks, CombineConstantsMatchesFormerWalk) {
    for (int imag = 0; imag <= 1; imag++)
        compare_on_random_input(
            "combine_constants_sub",
            [imag](token *p, int *np) { return combine_constants_sub(p, np, 0, 1, imag); },
            [imag](token *p, int *np) { return combine_constants_sub_rescan(p, np, 0, 1, imag); },
            11u + (unsigned)imag);
}

// Long sums of products with many constants to fold at several levels,
// negative bases to fractional powers (real odd roots, and rewrites with i#
// that widen the expression), zero to a negative power: the folds of the
// compacting walk must leave what the walk that moves the tail at every fold
// leaves, also when the work area is nearly full or a fold aborts.
std::string random_constant_sum(std::mt19937 &rng) {
    static const char *const factors[] = {"2", "3", "0.5", "-1", "x", "y", "(x + 2 + 3)", "(2*y*4)",
                                          "(-8)^(1/3)", "(-2)^0.5", "(-4)^1.5", "(-1)^(2/3)", "2^3",
                                          "(1 - 3)^0.25", "0^2", "4/2", "x^2", "(3 - 2*x*2)"};
    std::string s;
    const int terms = 1 + (int)(rng() % 60);
    for (int t = 0; t < terms; t++) {
        if (t) s += rng() % 3 == 0 ? " - " : " + ";
        const int nf = 1 + (int)(rng() % 6);
        for (int k = 0; k < nf; k++) {
            if (k) s += rng() % 6 == 0 ? "/" : "*";
            s += factors[rng() % 18];
        }
    }
    if (rng() % 10 == 0) s += " + 0^(-1)*x";
    return s;
}

TEST_F(Walks, CombineConstantsFoldsLongExpressionsAsFormerWalk) {
    std::mt19937 rng(4711);
    int compared = 0, folded = 0, widened = 0, aborted = 0;
    testing::internal::CaptureStdout();
    for (int round = 0; round < 1500 && !HasFailure(); round++) {
        std::vector<token> e = parse_text(random_constant_sum(rng));
        if (e.empty()) continue;
        // Every fourth round with little or no room to grow.
        if (round % 4 == 0) n_tokens = (int)e.size() + (int)(rng() % 4);
        for (int imag = 0; imag <= 1; imag++) {
            outcome a = run_pass(e, [imag](token *p, int *np) { return combine_constants_sub(p, np, 0, 1, imag); });
            outcome b =
                run_pass(e, [imag](token *p, int *np) { return combine_constants_sub_rescan(p, np, 0, 1, imag); });
            compared++;
            folded += (b.result & 1) != 0;
            widened += b.result > 1;
            aborted += b.abort_code != 0;
            ASSERT_EQ(a.abort_code, b.abort_code) << "round " << round;
            ASSERT_EQ(a.result, b.result) << "round " << round;
            ASSERT_TRUE(same_tokens(a.tokens, b.tokens)) << "round " << round;
        }
        n_tokens = DEFAULT_N_TOKENS;
    }
    testing::internal::GetCapturedStdout();
    EXPECT_GT(folded, compared / 2);
    EXPECT_GT(widened, 50);
    EXPECT_GT(aborted, 20);
    printf("%d walks compared: %d folded, %d widened with i#, %d aborted\n", compared, folded, widened, aborted);
}

TEST_F(Walks, LikeTermWalksMatchFormerWalks) {
    compare_on_random_input("subtract_itself", subtract_itself,
                            [](token *p, int *np) { return factor_plus_sub_rescan(p, np, 0, 1, 0, 0.0, 1); },
                            21u);
    const long x = VAR_FIRST_NAMED;  // the first name parsed
    compare_on_random_input("factor_plus", [](token *p, int *np) { return factor_plus(p, np, VC_ALL, 0.0); },
                            [](token *p, int *np) { return factor_plus_sub_rescan(p, np, 0, 1, VC_ALL, 0.0, 0); },
                            22u);
    compare_on_random_input("factor_divide", [x](token *p, int *np) { return factor_divide(p, np, x, 0.0); },
                            [x](token *p, int *np) { return factor_plus_sub_rescan(p, np, 0, 1, x, 0.0, 2); },
                            23u);
    compare_on_random_input("factor_times", factor_times,
                            [](token *p, int *np) { return factor_times_sub_rescan(p, np, 0, 1); }, 24u);
    compare_on_random_input("factor_power", factor_power,
                            [](token *p, int *np) { return factor_power_sub_rescan(p, np, 0, 1); }, 25u);
    // One change per walk, as the rescanning walk makes (batching has its own
    // differential test, through the drivers).
    factor_constants_batch = 0;
    for (int mode = 0; mode <= 2; mode++)
        compare_on_random_input(
            "factor_constants", [mode](token *p, int *np) { return factor_constants(p, np, mode); },
            [mode](token *p, int *np) { return factor_constants_sub_rescan(p, np, 0, 1, mode); },
            26u + (unsigned)mode);
    factor_constants_batch = 1;
}

// A random sum of like and unlike terms: coefficients (some 1, -1, near 1,
// near each other), products of x, y, e#, two sign variables and a nested sum
// or its opposite, powers with whole, half, near-half and slightly perturbed
// exponents, and divisions.
std::string random_like_sum(std::mt19937 &rng) {
    static const char *const coefs[] = {"", "2*", "-1*", "1*", "0.5*", "1.00000000000001*", "3*", "-3*"};
    static const char *const factors[] = {"x", "y", "e#", "sign", "(x - y)", "(y - x)", "(x + 1)", "x^2",
                                          "x^2.00000000000001", "y^0.5", "y^0.4999999999", "x^(y + 1)",
                                          "x^(1 + y)", "e#^2", "sign1", "(e# + y)^2", "1/x", "x^1e6", "y/(x + 1)", "1/(x - y)"};
    std::string s;
    int terms = 2 + (int)(rng() % 12);
    for (int t = 0; t < terms; t++) {
        if (t) s += rng() % 3 == 0 ? " - " : " + ";
        s += coefs[rng() % 8];
        int nf = 1 + (int)(rng() % 3);
        for (int f = 0; f < nf; f++) {
            if (f) s += rng() % 5 == 0 ? "/" : "*";
            s += factors[rng() % 20];
        }
    }
    return s;
}

// Like terms are offered only in pairs whose keys agree, common divisors
// only in pairs of terms that both divide; the pairwise walk offers every
// pair.  Both must merge the same pairs in the same order.
TEST_F(Walks, KeyedLikeTermsMatchPairwiseWalk) {
    std::mt19937 rng(3232);
    int compared = 0, changed = 0, divided = 0;
    testing::internal::CaptureStdout();
    for (int round = 0; round < 3000; round++) {
        std::string text = random_like_sum(rng);
        std::vector<token> e = parse_text(text);
        if (e.empty()) continue;
        for (int sign_mode = 0; sign_mode <= 1; sign_mode++) {
            // The sign mode is set inside each run: run_pass resets the flags first.
            const auto signs = [sign_mode](auto pass) {
                return [sign_mode, pass](token *p, int *np) {
                    const flag_guard<int> mode(sign_flag, sign_mode);
                    return pass(p, np);
                };
            };
            outcome a = run_pass(e, signs(subtract_itself));
            outcome b = run_pass(e, signs([](token *p, int *np) { return factor_plus_sub_rescan(p, np, 0, 1, 0, 0.0, 1); }));
            // factor_divide offers only pairs of terms that both divide.
            const long x = VAR_FIRST_NAMED;
            for (long v : {(long)VC_ALL, x}) {
                outcome c = run_pass(e, signs([v](token *p, int *np) { return factor_divide(p, np, v, 0.0); }));
                outcome d = run_pass(e, signs([v](token *p, int *np) { return factor_plus_sub_rescan(p, np, 0, 1, v, 0.0, 2); }));
                ASSERT_EQ(c.abort_code, d.abort_code) << "factor_divide on " << text;
                ASSERT_EQ(c.result, d.result) << "factor_divide on " << text;
                ASSERT_TRUE(same_tokens(c.tokens, d.tokens)) << "factor_divide on " << text;
                divided += d.result != 0;
            }
            compared++;
            changed += b.result != 0;
            ASSERT_EQ(a.abort_code, b.abort_code) << text;
            ASSERT_EQ(a.result, b.result) << text;
            ASSERT_TRUE(same_tokens(a.tokens, b.tokens)) << text;
        }
    }
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_GT(changed, compared / 10) << changed << " of " << compared;
    EXPECT_GT(divided, compared / 50) << divided << " of " << compared;
    printf("%d sums compared, %d changed by like terms, %d by common divisors\n", compared, changed, divided);
}

// Long sums of monomials in x and y with random coefficients, as the
// polynomial routines write them, some with a like pair or a term whose
// key the walk cannot form (a power with a sum in its exponent), and a
// nested long sum: the walk that sorts the terms' signatures to see that
// no two are alike must merge what the pairwise walk merges.
TEST_F(Walks, LongSumsOfUnlikeTermsAsPairwiseWalk) {
    std::mt19937 rng(9090);
    int compared = 0, changed = 0;
    testing::internal::CaptureStdout();
    // Distinct monomials x^i*y^j, and with one chance in three a like
    // term of one of them at the end.
    auto monomials = [&rng](int terms) {
        std::vector<int> exps(120);
        for (int k = 0; k < 120; k++) exps[(size_t)k] = k;
        std::shuffle(exps.begin(), exps.end(), rng);
        auto monomial = [](int k) { return "x^" + std::to_string(k / 4) + "*y^" + std::to_string(k % 4); };
        std::string s;
        for (int t = 0; t < terms; t++) {
            if (t) s += rng() % 3 == 0 ? " - " : " + ";
            s += std::to_string(1 + rng() % 9) + "*" + monomial(exps[(size_t)t]);
        }
        if (rng() % 3 == 0) s += " + 5*" + monomial(exps[rng() % (unsigned)terms]);
        return s;
    };
    for (int round = 0; round < 400 && !HasFailure(); round++) {
        std::string text = monomials(10 + (int)(rng() % 50));
        switch (rng() % 4) {
        case 0: text += " + x^(y + 1)"; break;
        case 1: text += " + (" + monomials(20) + ")*y"; break;
        default: break;
        }
        std::vector<token> e = parse_text(text);
        ASSERT_FALSE(e.empty()) << text;
        for (int sign_mode = 0; sign_mode <= 1; sign_mode++) {
            sign_flag = sign_mode;
            outcome a = run_pass(e, subtract_itself);
            outcome b = run_pass(e, [](token *p, int *np) { return factor_plus_sub_rescan(p, np, 0, 1, 0, 0.0, 1); });
            sign_flag = 0;
            compared++;
            changed += b.result != 0;
            ASSERT_EQ(a.abort_code, b.abort_code) << text;
            ASSERT_EQ(a.result, b.result) << text;
            ASSERT_TRUE(same_tokens(a.tokens, b.tokens)) << text;
        }
    }
    testing::internal::GetCapturedStdout();
    EXPECT_GT(changed, compared / 5);
    EXPECT_LT(changed, compared * 4 / 5);
    printf("%d long sums compared, %d with like terms merged\n", compared, changed);
}

// The shape of the random arrays of random_levels.
struct level_shape {
    std::vector<int> ops;  // drawn from evenly
    int max_pairs;         // operator count below this
    int levels;            // operator levels 1 to this
    int spread;            // operands up to spread-1 levels above their operators
};

// An alternation of random operands and operators whose operands are not
// shallower than the operators next to them, with skipped levels, lone
// operands in parentheses and runs that mix kinds of operator.
std::vector<token> random_levels(std::mt19937 &rng, const level_shape &shape) {
    int n = 1 + 2 * (int)(rng() % (unsigned)shape.max_pairs);
    std::vector<token> e((size_t)n);
    const unsigned levels = (unsigned)shape.levels;
    for (int k = 1; k < n; k += 2) e[(size_t)k] = make_operator(shape.ops[rng() % shape.ops.size()], 1 + (int)(rng() % levels));
    for (int k = 0; k < n; k += 2) {
        int lo = 1;
        if (k > 0) lo = std::max(lo, e[(size_t)k - 1].level);
        if (k + 1 < n) lo = std::max(lo, e[(size_t)k + 1].level);
        const unsigned spread = (unsigned)shape.spread;
        e[(size_t)k] = rng() % 2 ? make_constant((double)(rng() % 5), lo + (int)(rng() % spread))
                                 : make_variable(VAR_FIRST_NAMED + (long)(rng() % 3), lo + (int)(rng() % spread));
    }
    return e;
}

// organize against organize_group on arrays with random levels: any
// alternation of operands and operators whose operands are not shallower
// than the operators next to them, with skipped levels, lone operands in
// parentheses and nested sums and products of every kind.
TEST_F(Walks, OrganizeMatchesGroupWalk) {
    std::mt19937 rng(31);
    const level_shape shape{{OP_PLUS, OP_MINUS, OP_TIMES, OP_DIVIDE, OP_POWER, OP_MODULUS}, 20, 6, 3};
    int changed = 0;
    for (int round = 0; round < 3000; round++) {
        std::vector<token> e = random_levels(rng, shape);
        outcome a = run_pass(e, [](token *p, int *np) { return organize(p, np); });
        outcome b = run_pass(e, [](token *p, int *np) { return organize_group(p, np, 0, 1, nullptr); });
        changed += !same_tokens(a.tokens, e);
        ASSERT_EQ(a.abort_code, 0);
        ASSERT_EQ(a.result, b.result) << "round " << round;
        ASSERT_TRUE(same_tokens(a.tokens, b.tokens)) << "round " << round;
    }
    EXPECT_GT(changed, 1000);
}

// Rule T starting at the first run it rewrites, found in one walk, against
// the walk that examines every product run from the start: one pass on
// random levels (more products and sums than OrganizeMatchesGroupWalk's), and whole uf_times runs (whose grouping of numerators
// leaves untidy levels) on random expressions in every fraction mode.
TEST_F(Walks, RuleTStartsAtItsFirstRewrite) {
    auto one_pass = [](token *p, int *np) { return sub_ufactor(p, np, UF_TIMES); };
    auto both = [](const std::vector<token> &e, auto pass, const std::string &what) {
        outcome a = run_pass(e, pass);
        uf_times_jump = 0;
        outcome b = run_pass(e, pass);
        uf_times_jump = 1;
        EXPECT_EQ(a.abort_code, b.abort_code) << what;
        EXPECT_EQ(a.result, b.result) << what;
        EXPECT_TRUE(same_tokens(a.tokens, b.tokens)) << what;
        return b.result != 0 && !testing::Test::HasFailure();
    };
    const level_shape products_and_sums{
        {OP_PLUS, OP_MINUS, OP_TIMES, OP_DIVIDE, OP_POWER, OP_MODULUS, OP_TIMES, OP_PLUS}, 24, 5, 2};
    std::mt19937 rng(61);
    int changed = 0;
    for (int round = 0; round < 3000 && !HasFailure(); round++)
        changed += both(random_levels(rng, products_and_sums), one_pass,
                        "random levels, round " + std::to_string(round));
    EXPECT_GT(changed, 500);

    changed = 0;
    testing::internal::CaptureStdout();
    for (int round = 0; round < 300 && !HasFailure(); round++) {
        std::string text;
        if (round % 2)
            random_text(rng, 2 + (int)(rng() % 6), text);
        else
            random_quotients(rng, 1 + (int)(rng() % 4), text);
        std::vector<token> e = parse_text(text);
        if (e.empty()) continue;
        for (int partial = 0; partial <= 2; partial++) {
            auto times = [partial](token *p, int *np) {
                const flag_guard<int> mode(partial_flag, partial);  // after run_pass has reset the flags
                return uf_times(p, np);
            };
            changed += both(e, times, text + " with partial_flag " + std::to_string(partial));
        }
    }
    testing::internal::GetCapturedStdout();
    EXPECT_GT(changed, 200);
}

// Nesting deeper than MAX_NESTING is refused with its own abort, and the
// limit itself is accepted.
TEST_F(Walks, NestingLimit) {
    fresh_session large(8.0);
    ASSERT_TRUE(large.ready());
    for (int depth : {MAX_NESTING, MAX_NESTING + 1}) {
        std::string text;
        for (int k = 0; k < depth; k++) text += "(y^";
        text += "2";
        for (int k = 0; k < depth; k++) text += ")";
        std::vector<token> p((size_t)n_tokens);
        int n = 0;
        int code = 0;
        testing::internal::CaptureStdout();
        try {
            parse_section(p.data(), &n, text.c_str());
        } catch (const abort_error &a) {
            code = a.code;
        }
        std::string out = testing::internal::GetCapturedStdout();
        if (depth <= MAX_NESTING) {
            EXPECT_EQ(code, 0) << out;
        } else {
            EXPECT_EQ(code, ABORT_TOO_DEEP);
            EXPECT_NE(out.find("at most 10000 levels"), std::string::npos) << out;
        }
    }
}


// A random constant exponent as tokens: a group at `level` of two to four
// operands, each a constant (zeros, huge values and the odd variable or
// power among them) or a deeper group; `chain` > 0 nests the first operand
// that many levels deep, ((1+1)+1)+..., as merging repeated factors does.
void random_exponent(std::mt19937 &rng, int level, int depth, int chain, std::vector<token> &out) {
    static const double leaves[] = {1, 2, -1, 0.5, 0, 3, 1e300, -0.25, 7, 1e-300};
    static const int ops[] = {OP_PLUS, OP_MINUS, OP_TIMES, OP_DIVIDE, OP_PLUS, OP_DIVIDE};
    const int terms = chain > 0 ? 2 : 2 + (int)(rng() % 3);
    // Levels of one group's operators agree; a deeper group may skip a level.
    for (int t = 0; t < terms; t++) {
        if (t) {
            const unsigned r = rng() % 40;
            out.push_back(make_operator(r == 0 ? OP_POWER : ops[rng() % 6], level));
        }
        if (t == 0 && chain > 0) {
            random_exponent(rng, level + 1, depth, chain - 1, out);
        } else if (depth > 0 && rng() % 3 == 0) {
            random_exponent(rng, level + 1 + (int)(rng() % 2), depth - 1, 0, out);
        } else if (rng() % 50 == 0) {
            out.push_back(make_variable(VC_PI, level));
        } else {
            out.push_back(make_constant(leaves[rng() % 10], level));
        }
    }
}

// The one-walk value of a constant exponent against the value found group by
// group: the same answer, and the same value bit for bit where there is one,
// on random nested exponents and on chains past the walk's own stack.
TEST_F(Walks, ConstantExponentValueMatchesRescan) {
    std::mt19937 rng(2027);
    int valued = 0, refused = 0;
    for (int round = 0; round < 4000; round++) {
        std::vector<token> e;
        const int chain = round % 10 == 0 ? (int)(rng() % 80) : 0;
        random_exponent(rng, 1 + (int)(rng() % 3), (int)(rng() % 5), chain, e);
        double a = -7.0, b = -7.0;
        const bool fa = constant_exponent_value(e.data(), 0, (int)e.size(), &a);
        const bool fb = constant_exponent_value_rescan(e.data(), 0, (int)e.size(), &b);
        ASSERT_EQ(fa, fb) << "round " << round;
        if (fa) {
            ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "round " << round << ": " << a << " vs " << b;
            valued++;
        } else {
            refused++;
        }
    }
    // Both outcomes must be common, or the comparison shows little.
    EXPECT_GT(valued, 1000);
    EXPECT_GT(refused, 500);
    // Worked by hand: ((0.25 + 1) + 0.125) is 1.375, 2/9 over its group,
    // 2/(1-1) has no value.
    const std::vector<token> sum = {make_constant(0.25, 3), make_operator(OP_PLUS, 3), make_constant(1, 3),
                                    make_operator(OP_PLUS, 2), make_constant(0.125, 2)};
    double v = 0;
    ASSERT_TRUE(constant_exponent_value(sum.data(), 0, 5, &v));
    EXPECT_EQ(v, 1.375);
    const std::vector<token> zero = {make_constant(2, 1), make_operator(OP_DIVIDE, 1), make_constant(1, 2),
                                     make_operator(OP_MINUS, 2), make_constant(1, 2)};
    EXPECT_FALSE(constant_exponent_value(zero.data(), 0, 5, &v));
}

}  // namespace
