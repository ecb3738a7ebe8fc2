// Property checks of the like-term passes and the simplification drivers.
//
// On random expressions every pass and every driver must keep the value
// (compared at random points where both sides are finite), a pass must leave
// the tokens alone exactly when it reports no change, and every driver must
// settle: its loops must reach their fixed point well within a tight round
// cap (driver_round_cap; reaching it aborts with ABORT_INTERNAL, which is
// reported here with the expression), and a second run of the driver on its
// own result must change nothing.
//
// Three domains, each one where the rewrites the simplifier relies on hold:
//  - signed: +, -, *, /, ^ with integral exponents only, at real points of
//    either sign (integral powers obey every power law);
//  - positive: +, *, /, ^ with positive constants, fractional and symbolic
//    exponents, at positive points (every sub-expression is positive, so
//    (a*b)^x = a^x*b^x and (a^b)^c = a^(b*c) hold);
//  - imaginary: the signed domain with i# among the constants, for simp_i.
// Besides the harness's random trees, a generator of sums of monomials
// (c*x^a*y^b, nested) makes like terms and common factors common.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/flag_guard.h"
#include "engine/simplify/drivers.h"
#include "engine/simplify/like_terms.h"
#include "engine/test_hooks.h"
#include "prop_common.h"

namespace {

using run_fn = std::function<int(token *, int *)>;

struct named_run {
    std::string name;
    run_fn run;
    int reruns = 1;  // runs after the first that may still change the result;
                     // -1: a second run need not leave the result alone
};

// Rounds any driver loop may make here.  The expressions are small; a loop
// that needs more has stopped converging.
constexpr int ROUND_CAP = 200;

enum domain { SIGNED, POSITIVE, IMAGINARY };

class DriversProp : public ::testing::Test {
protected:
    void SetUp() override {
        x = prop_var("x");
        y = prop_var("y");
        z = prop_var("z");
        debug_level = -1;  // no 0^0 or complex-root warnings in the log
        driver_round_cap = ROUND_CAP;
    }

    // ------------------------------------------------------------ generators

    // True when every power has a single integral constant as its exponent.
    static bool integral_exponents(const std::vector<token> &e) {
        for (size_t i = 1; i + 1 < e.size(); i += 2) {
            if (e[i].value.op != OP_POWER) continue;
            const token &r = e[i + 1];
            bool lone = i + 2 >= e.size() || e[i + 2].level <= e[i].level;
            if (r.kind != K_CONSTANT || !lone || r.value.constant != std::floor(r.value.constant))
                return false;
        }
        return true;
    }

    std::vector<token> tree(std::mt19937 &rng, domain d) {
        prop_gen_options g;
        g.vars = {x, y, z};
        g.max_depth = 4;
        if (d == POSITIVE) {
            g.ops = {OP_PLUS, OP_TIMES, OP_DIVIDE, OP_POWER};
            g.negatives = false;
            g.zero = false;
            g.const_exponents = rng() % 2 == 0;  // else symbolic exponents too
            return prop_random_expr(rng, g);
        }
        g.use_i = d == IMAGINARY;
        for (;;) {
            std::vector<token> e = prop_random_expr(rng, g);
            if (integral_exponents(e)) return e;
        }
    }

    // A nested sum of monomials c*x^a*y^b..., written at `level`: plenty of
    // like terms, common factors and common coefficients.
    void monomials(std::mt19937 &rng, domain d, int level, int depth, std::vector<token> &out) {
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        const long vars[] = {x, y, z};
        int terms = pick(2, 4);
        for (int t = 0; t < terms; t++) {
            if (t) out.push_back(make_operator(d == POSITIVE || pick(0, 2) ? OP_PLUS : OP_MINUS, level));
            int factors = pick(1, 3);
            int fl = factors > 1 ? level + 1 : level;
            for (int f = 0; f < factors; f++) {
                if (f) out.push_back(make_operator(pick(0, 4) ? OP_TIMES : OP_DIVIDE, fl));
                int kind = pick(0, 9);
                if (kind < 3) {
                    int c = pick(1, 4) * (pick(0, 1) ? 2 : 3);
                    if (d != POSITIVE && pick(0, 3) == 0) c = -c;
                    out.push_back(make_constant(c, fl));
                } else if (kind < 6 || depth <= 0) {
                    out.push_back(make_variable(vars[pick(0, 2)], fl));
                } else if (kind < 8) {
                    // v^e
                    out.push_back(make_variable(vars[pick(0, 2)], fl + 1));
                    out.push_back(make_operator(OP_POWER, fl + 1));
                    double e = pick(1, 3);
                    if (d == POSITIVE && pick(0, 2) == 0) e = pick(1, 5) * 0.5;
                    if (d == POSITIVE && pick(0, 3) == 0) {
                        out.push_back(make_variable(vars[pick(0, 2)], fl + 2));
                        out.push_back(make_operator(OP_TIMES, fl + 2));
                        out.push_back(make_constant(pick(1, 3), fl + 2));
                    } else {
                        out.push_back(make_constant(e, fl + 1));
                    }
                } else {
                    // a nested sum, sometimes raised to a power
                    bool pw = kind == 9;
                    monomials(rng, d, fl + (pw ? 2 : 1), depth - 1, out);
                    if (pw) {
                        out.push_back(make_operator(OP_POWER, fl + 1));
                        out.push_back(make_constant(pick(2, 3), fl + 1));
                    }
                }
            }
        }
    }

    std::vector<token> make(unsigned seed, domain d) {
        std::mt19937 rng(seed);
        std::vector<token> e;
        if (rng() % 2) {
            e = tree(rng, d);
        } else {
            monomials(rng, d, 1, 2, e);
            if (d == IMAGINARY) {  // put i# in place of some variable
                for (size_t i = 0; i < e.size(); i += 2)
                    if (e[i].kind == K_VARIABLE && rng() % 4 == 0) e[i].value.variable = VC_I;
            }
        }
        int n = (int)e.size();
        organize(e.data(), &n);
        e.resize((size_t)n);
        return e;
    }

    // ------------------------------------------------------------ checks

    prop_compare_options compare_options(domain d) const {
        prop_compare_options c;
        c.min_compared = 0;  // some random expressions are undefined everywhere
        c.rel_tol = 1e-8;
        c.point.negative = d != POSITIVE;
        return c;
    }

    static std::string show(const std::vector<token> &e) {
        return prop_format(e.data(), (int)e.size()) + "\n       " +
               prop_dump(e.data(), (int)e.size());
    }

    // Runs r on a copy of e with its output captured.  Returns false when
    // the run aborted: ABORT_FPE (a constant fold such as 0^-1) is allowed,
    // any other abort is a failure, ABORT_INTERNAL meaning a loop that did
    // not settle within the cap.
    bool run(const named_run &r, const std::vector<token> &e, std::vector<token> &out, int *ret,
             const std::string &where) {
        if (work.size() != (size_t)n_tokens) work.assign((size_t)n_tokens, token{});
        std::copy(e.begin(), e.end(), work.begin());
        int n = (int)e.size();
        prop_quiet_stdout hush;
        aborts.run();
        const flag_guard<int> domain(domain_check, 0);  // as the prompt loop clears it after an abort
        try {
            *ret = r.run(work.data(), &n);
        } catch (abort_error &a) {
            hush.restore();
            aborts.abort();
            if (a.code == ABORT_INTERNAL)
                ADD_FAILURE() << r.name << " aborted as an internal error (a loop that did not "
                              << "settle within " << ROUND_CAP << " rounds, or, in a check "
                              << "build, a corrupt result): " << where << "\n  in:  " << show(e);
            else
                EXPECT_EQ(a.code, ABORT_FPE) << r.name << ": " << where << "\n  in:  " << show(e);
            return false;
        }
        hush.restore();
        out.assign(work.begin(), work.begin() + n);
        return true;
    }

    // A driver keeps the value, settles, and a second run changes nothing.
    void check_driver(const named_run &r, domain d, unsigned first_seed, int count) {
        int compared = 0;
        aborts = {};
        for (unsigned seed = first_seed; seed < first_seed + (unsigned)count; seed++) {
            std::vector<token> e = make(seed, d);
            std::string where = "seed " + std::to_string(seed);
            std::vector<token> out, again;
            int ret;
            if (!run(r, e, out, &ret, where)) continue;
            std::string head = r.name + ", " + where + "\n  in:  " + show(e) + "\n  out: " + show(out);
            std::string why;
            if (!prop_well_formed(out.data(), (int)out.size(), &why)) {
                ADD_FAILURE() << why << ": " << head;
                continue;
            }
            std::mt19937 prng(seed);
            prop_compare_result res = prop_compare(e.data(), (int)e.size(), out.data(),
                                                   (int)out.size(), prng, compare_options(d));
            EXPECT_TRUE(res.same) << head << "\n  " << res.detail;
            compared += res.compared > 0;
            // Run again: nothing may change.  simpb_side starts by expanding
            // powers (uf_allpower), which undoes part of its own grouping; the
            // regrouping can put the factors of a shared exponent back in
            // another order (x^(a/z/b) and x^(a/b/z) alternate from call to
            // call), so for it a second run must only settle and keep the value.
            if (r.reruns < 0) {
                if (run(r, out, again, &ret, where + " (second run)")) {
                    std::mt19937 prng2(seed);
                    prop_compare_result res2 =
                        prop_compare(e.data(), (int)e.size(), again.data(), (int)again.size(),
                                     prng2, compare_options(d));
                    EXPECT_TRUE(res2.same) << "second run: " << head << "\n  now: " << show(again)
                                           << "\n  " << res2.detail;
                }
                continue;
            }
            for (int extra = 1;; extra++) {
                if (!run(r, out, again, &ret, where + " (run " + std::to_string(extra + 1) + ")"))
                    break;
                if (prop_same_tokens(out.data(), (int)out.size(), again.data(), (int)again.size()))
                    break;
                if (extra >= r.reruns) {
                    ADD_FAILURE() << "run " << extra + 1 << " changed the result again: " << head
                                  << "\n  now: " << show(again);
                    break;
                }
                out = again;
            }
        }
        EXPECT_GT(compared, count / 2) << r.name << ": too few expressions compared";
        aborts.expect_small_share(r.name);
    }

    // A pass keeps the value and reports exactly the changes it made.
    void check_pass(const named_run &r, domain d, unsigned first_seed, int count) {
        int changed = 0;
        aborts = {};
        for (unsigned seed = first_seed; seed < first_seed + (unsigned)count; seed++) {
            std::vector<token> e = make(seed, d);
            std::string where = "seed " + std::to_string(seed);
            std::vector<token> out;
            int ret;
            if (!run(r, e, out, &ret, where)) continue;
            std::string head = r.name + ", " + where + "\n  in:  " + show(e) + "\n  out: " + show(out);
            bool same = prop_same_tokens(e.data(), (int)e.size(), out.data(), (int)out.size());
            if (ret == 0) {
                EXPECT_TRUE(same) << "changed without reporting it: " << head;
                continue;
            }
            changed++;
            EXPECT_FALSE(same) << "reported a change it did not make: " << head;
            std::string why;
            if (!prop_well_formed(out.data(), (int)out.size(), &why)) {
                ADD_FAILURE() << why << ": " << head;
                continue;
            }
            std::vector<token> norm = out;
            int n = (int)norm.size();
            organize(norm.data(), &n);
            norm.resize((size_t)n);
            if (!prop_normal_form(norm.data(), n, &why))
                ADD_FAILURE() << "organize cannot normalise it (" << why << "): " << head;
            std::mt19937 prng(seed);
            prop_compare_result res = prop_compare(e.data(), (int)e.size(), out.data(),
                                                   (int)out.size(), prng, compare_options(d));
            EXPECT_TRUE(res.same) << head << "\n  " << res.detail;
        }
        EXPECT_GT(changed, 0) << r.name << ": never changed anything, nothing was tested";
        aborts.expect_small_share(r.name);
    }

    long x = 0, y = 0, z = 0;
    std::vector<token> work;  // n_tokens tokens, the array every run works in
    prop_abort_tally aborts;  // of the check under way
};

const int COUNT = 3000;

std::vector<named_run> passes(long x) {
    return {
        {"subtract_itself", subtract_itself},
        {"factor_plus(0)", [](token *p, int *np) { return factor_plus(p, np, 0, 0.0); }},
        {"factor_plus(all)", [](token *p, int *np) { return factor_plus(p, np, VC_ALL, 0.0); }},
        {"factor_plus(x)", [x](token *p, int *np) { return factor_plus(p, np, x, 0.0); }},
        {"factor_plus(x, 2)", [x](token *p, int *np) { return factor_plus(p, np, x, 2.0); }},
        {"factor_plus(0, 1)", [](token *p, int *np) { return factor_plus(p, np, 0, 1.0); }},
        {"factor_divide(0)", [](token *p, int *np) { return factor_divide(p, np, 0, 0.0); }},
        {"factor_divide(x)", [x](token *p, int *np) { return factor_divide(p, np, x, 0.0); }},
        {"factor_times", factor_times},
        {"factor_power", factor_power},
        {"factor_constants(0)", [](token *p, int *np) { return factor_constants(p, np, 0); }},
        {"factor_constants(1)", [](token *p, int *np) { return factor_constants(p, np, 1); }},
        {"factor_constants(2)", [](token *p, int *np) { return factor_constants(p, np, 2); }},
        {"simp_pp", simp_pp},
    };
}

std::vector<named_run> drivers(long x) {
    std::vector<named_run> d = {
        {"elim_loop", [](token *p, int *np) { elim_loop(p, np); return 0; }},
        {"simp_loop", simp_loop},
        {"simp_side", simp_side},
        {"simps_side(0)", [](token *p, int *np) { return simps_side(p, np, 0); }},
        {"simps_side(1)", [](token *p, int *np) { return simps_side(p, np, 1); }},
        {"simpv_side(0)", [](token *p, int *np) { return simpv_side(p, np, 0); }},
        {"simpv_side(all)", [](token *p, int *np) { return simpv_side(p, np, VC_ALL); }},
        {"simpv_side(x)", [x](token *p, int *np) { return simpv_side(p, np, x); }},
        {"simp_ssub(x, 2, no times)",
         [x](token *p, int *np) { return simp_ssub(p, np, x, 2.0, 0, 0, 0); }},
        {"factorv(x)", [x](token *p, int *np) { return factorv(p, np, x); }},
        {"factorv(i#)", [](token *p, int *np) { return factorv(p, np, VC_I); }},
        {"simp_divide(x)", [x](token *p, int *np) { return simp_divide(p, np, x); }},
        {"simp_i", simp_i},
    };
    for (int mode = 0; mode <= 3; mode++) {
        std::string m = std::to_string(mode);
        d.push_back({"simp2_divide(x, " + m + ")",
                     [x, mode](token *p, int *np) { return simp2_divide(p, np, x, mode); }});
        d.push_back({"simp_ssub(0, mode " + m + ")",
                     [mode](token *p, int *np) { return simp_ssub(p, np, 0, 0.0, 1, 1, mode); }});
        for (int power = 0; power <= 1; power++)
            d.push_back({"simpb_side(" + std::to_string(power) + ", " + m + ")",
                         [power, mode](token *p, int *np) { return simpb_side(p, np, power, mode); },
                         -1});
    }
    return d;
}

TEST_F(DriversProp, PassesSigned) {
    for (const named_run &r : passes(x)) check_pass(r, SIGNED, 1, COUNT);
}

TEST_F(DriversProp, PassesPositive) {
    for (const named_run &r : passes(x)) check_pass(r, POSITIVE, 100001, COUNT);
    const flag_guard<int> symbolic(symb_flag, 1);
    check_pass({"simp_pp (symbolic)", simp_pp}, POSITIVE, 100001, COUNT);
}

TEST_F(DriversProp, DriversSigned) {
    for (const named_run &r : drivers(x)) check_driver(r, SIGNED, 200001, COUNT);
}

TEST_F(DriversProp, DriversPositive) {
    for (const named_run &r : drivers(x)) check_driver(r, POSITIVE, 300001, COUNT);
    const flag_guard<int> symbolic(symb_flag, 1);
    check_driver({"simp_loop (symbolic)", simp_loop}, POSITIVE, 300001, COUNT);
}

TEST_F(DriversProp, DriversImaginary) {
    for (const named_run &r : drivers(x)) check_driver(r, IMAGINARY, 400001, COUNT);
}

}  // namespace
