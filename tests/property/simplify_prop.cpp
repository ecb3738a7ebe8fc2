// Property checks of the full simplifier: simpa_side, in every mode, keeps
// the value of random expressions, and so does simplifying its result again.
//
// Four domains, each with the points where the rewrites it invites hold:
//  - rational: +, -, *, / and integral powers, with common polynomial factors
//    planted between numerators and denominators and repeated factors to
//    find, at real and at complex points;
//  - roots: positive constants and half-powers, divisors with square-root
//    terms, at positive points (also with the symbolic option);
//  - imaginary: i# in numerators and divisors, at real and complex points;
//  - modulus: +, -, * and % at integer points, under both settings of
//    true_modulus;
//  - symbolic powers: powers of y and of positive polynomials to exponents
//    such as 1-x, in sums and products that factoring and multiplying out
//    turn into one another, at positive points.
// Points where a cancelled factor or a conjugate vanishes make one side 0/0
// and are skipped by the comparison.  Every loop runs under a tight round cap,
// so a cycle shows as an ABORT_INTERNAL failure, not a hang.
#include <cmath>
#include <string>
#include <vector>

#include "core/flag_guard.h"
#include "engine/simplify/drivers.h"
#include "engine/simplify/simplify.h"
#include "engine/test_hooks.h"
#include "prop_common.h"

namespace {

constexpr int ROUND_CAP = 200;

enum domain { RATIONAL, ROOTS, IMAGINARY, MODULUS, POWERS };

struct simp_mode {
    const char *name;
    int poly, quick, symbolic;
};

const simp_mode plain{"plain", 0, 0, 0}, quick{"quick", 0, 1, 0}, poly{"poly", 1, 0, 0},
    poly_quick{"poly quick", 1, 1, 0}, symbolic{"symbolic", 0, 0, 1};

class SimplifyProp : public ::testing::Test {
protected:
    void SetUp() override {
        x = prop_var("x");
        y = prop_var("y");
        debug_level = -1;
        driver_round_cap = ROUND_CAP;
    }

    // ------------------------------------------------------------ generators

    static int pick(std::mt19937 &rng, int lo, int hi) {
        return std::uniform_int_distribution<int>(lo, hi)(rng);
    }

    // A small polynomial in x and y with integer coefficients, as text.
    static std::string poly_text(std::mt19937 &rng, bool positive) {
        std::string s;
        int terms = pick(rng, 1, 3);
        for (int t = 0; t < terms; t++) {
            int c = pick(rng, 1, 4);
            bool minus = !positive && pick(rng, 0, 2) == 0;
            if (t)
                s += minus ? " - " : " + ";
            else if (minus)
                s += "-";
            s += std::to_string(c);
            int a = pick(rng, 0, 2), b = pick(rng, 0, t == 0 ? 1 : 2);
            if (a) s += "*x^" + std::to_string(a);
            if (b) s += "*y^" + std::to_string(b);
        }
        if (terms == 1) s += positive ? " + x" : " - x";  // always a sum
        return "(" + s + ")";
    }

    std::string rational_text(std::mt19937 &rng) {
        std::string p = poly_text(rng, false), q = poly_text(rng, false),
                    r = poly_text(rng, false);
        switch (pick(rng, 0, 4)) {
        case 0: return p + "*" + q + "/(" + p + "*" + r + ")";
        case 1: return p + "^2*" + q;
        case 2: return p + "*" + p + "*" + q + "/" + r;
        case 3: return q + "/" + p + " - " + r + "/" + p;
        default: return "(" + p + "*" + q + " + " + r + ")/" + q;
        }
    }

    std::string roots_text(std::mt19937 &rng) {
        std::string p = poly_text(rng, true), q = poly_text(rng, true);
        int c = pick(rng, 2, 7);
        switch (pick(rng, 0, 4)) {
        case 0: return p + "/(" + std::to_string(c) + " + " + q + "^0.5)";
        case 1: return "1/(x^0.5 + y^0.5)";
        case 2: return p + "/(x + " + std::to_string(c) + "*y^1.5)";
        case 3: return "(" + p + "^2)^0.5*" + q;
        default: return p + "^0.5*" + p + "^1.5/" + q;
        }
    }

    std::string imaginary_text(std::mt19937 &rng) {
        std::string p = poly_text(rng, false), q = poly_text(rng, false),
                    r = poly_text(rng, false);
        switch (pick(rng, 0, 3)) {
        case 0: return p + "/(" + q + " + " + r + "*i#)";
        case 1: return "(" + p + " + i#*" + q + ")^2/(x - i#)";
        case 2: return "i#^" + std::to_string(pick(rng, 2, 5)) + "*" + p + "/(2 + i#)";
        default: return p + "/(" + q + " - i#)";
        }
    }

    std::string modulus_text(std::mt19937 &rng) {
        std::string p = poly_text(rng, false), q = poly_text(rng, false),
                    r = poly_text(rng, false);
        std::string n = pick(rng, 0, 1) ? std::to_string(pick(rng, 2, 7)) : "y";
        switch (pick(rng, 0, 5)) {
        case 0: return "((" + p + "%" + n + ")*" + q + " + " + r + ")%" + n;
        case 1: return "(" + p + "%" + n + " + " + q + ")%" + n;
        case 2: return "((" + p + "%" + n + ")*" + q + ")%" + n;
        case 3: return "(" + p + "%" + n + ")%" + n;
        case 4: return p + "%" + q;
        default: return "(x^2 + " + std::to_string(pick(rng, 1, 5)) + "*x*y + " +
                        std::to_string(pick(rng, 1, 3)) + ")%x";
        }
    }

    std::string powers_text(std::mt19937 &rng) {
        std::string p = poly_text(rng, true), q = poly_text(rng, true);
        auto power = [&](const std::string &base) {
            return base + "^(" + std::to_string(pick(rng, 1, 3)) + " - x)";
        };
        switch (pick(rng, 0, 4)) {
        case 0: return power("y") + "*" + p;
        case 1: return power("y") + " + " + power("y");
        case 2: return p + "*(" + power("y") + " + " + q + ")";
        case 3: return power(p) + "*" + q + " - " + power(p);
        default: return power("y") + "/" + q + " + " + power("y") + "*" + p;
        }
    }

    // A random tree of the harness for the domain.
    std::vector<token> tree(std::mt19937 &rng, domain d) {
        prop_gen_options g;
        g.vars = {x, y};
        g.max_depth = 4;
        switch (d) {
        case ROOTS:
            g.ops = {OP_PLUS, OP_TIMES, OP_DIVIDE, OP_POWER};
            g.negatives = false;
            g.zero = false;
            break;
        case MODULUS:
            g.ops = {OP_PLUS, OP_MINUS, OP_TIMES, OP_MODULUS};
            g.fractions = false;
            g.modulus_const = rng() % 2 == 0;
            break;
        default:
            g.use_i = d == IMAGINARY;
            break;
        }
        for (;;) {
            std::vector<token> e = prop_random_expr(rng, g);
            if (d == ROOTS || integral_exponents(e)) return e;
        }
    }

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

    std::vector<token> make(unsigned seed, domain d) {
        std::mt19937 rng(seed);
        if (rng() % 3 == 0) return tree(rng, d);
        if (d == POWERS) return prop_parse(powers_text(rng).c_str());
        std::string text = d == RATIONAL    ? rational_text(rng)
                           : d == ROOTS     ? roots_text(rng)
                           : d == IMAGINARY ? imaginary_text(rng)
                                            : modulus_text(rng);
        return prop_parse(text.c_str());
    }

    // ------------------------------------------------------------ checks

    // Integer points for the modulus domain: every variable in [-6, 6].
    static std::vector<prop_point> integer_points(const std::vector<token> &e, unsigned seed) {
        std::mt19937 rng(seed);
        std::vector<long> vars = prop_vars_in(e.data(), (int)e.size());
        std::vector<prop_point> pts(12);
        for (prop_point &pt : pts)
            for (long v : vars) pt.set(v, prop_value(pick(rng, -6, 6), 0.0));
        return pts;
    }

    prop_compare_result compare(const std::vector<token> &a, const std::vector<token> &b,
                                domain d, bool complex_points, unsigned seed) const {
        prop_compare_options c;
        c.min_compared = 0;
        c.rel_tol = 1e-8;
        c.point.negative = d != ROOTS && d != POWERS;
        c.point.complex_values = complex_points;
        if (d == MODULUS)
            return prop_compare_at(a.data(), (int)a.size(), b.data(), (int)b.size(),
                                   integer_points(a, seed), c);
        std::mt19937 rng(seed);
        return prop_compare(a.data(), (int)a.size(), b.data(), (int)b.size(), rng, c);
    }

    // simpa_side on a copy of e.  False when it aborted: ABORT_FPE (a folded
    // 0^-1) and ABORT_TOO_BIG are allowed, ABORT_INTERNAL (a loop that did not
    // settle within the cap, or a corrupt result in a check build) is not.
    bool simplify(const std::vector<token> &e, const simp_mode &m, std::vector<token> &out,
                  const std::string &where) {
        if (work.size() != (size_t)n_tokens) work.assign((size_t)n_tokens, token{});
        std::copy(e.begin(), e.end(), work.begin());
        int n = (int)e.size();
        prop_quiet_stdout hush;
        const flag_guard<int> mode(symb_flag, m.symbolic);
        const flag_guard<int> domain(domain_check, 0);  // as the prompt loop clears it after an abort
        try {
            simpa_side(work.data(), &n, m.poly, m.quick);
        } catch (const abort_error &a) {
            hush.restore();
            if (a.code == ABORT_INTERNAL)
                ADD_FAILURE() << m.name << ": aborted as an internal error, " << where
                              << "\n  in:  " << show(e);
            else
                EXPECT_TRUE(a.code == ABORT_FPE || a.code == ABORT_TOO_BIG)
                    << m.name << ": abort " << a.code << ", " << where << "\n  in:  " << show(e);
            return false;
        }
        hush.restore();
        out.assign(work.begin(), work.begin() + n);
        return true;
    }

    void check(domain d, const simp_mode &m, bool complex_points, unsigned first_seed,
               int count) {
        int compared = 0;
        for (unsigned seed = first_seed; seed < first_seed + (unsigned)count; seed++) {
            std::vector<token> e = make(seed, d);
            if (e.empty()) continue;
            std::string where = "seed " + std::to_string(seed) +
                                (true_modulus ? ", true_modulus" : "") +
                                (complex_points ? ", complex points" : "");
            std::vector<token> once, twice;
            if (!simplify(e, m, once, where)) continue;
            std::string head = std::string(m.name) + ", " + where + "\n  in:   " + show(e) +
                               "\n  once: " + show(once);
            std::string why;
            if (!prop_well_formed(once.data(), (int)once.size(), &why)) {
                ADD_FAILURE() << why << ": " << head;
                continue;
            }
            prop_compare_result r1 = compare(e, once, d, complex_points, seed);
            EXPECT_TRUE(r1.same) << head << "\n  " << r1.detail;
            compared += r1.compared > 0;
            if (!r1.same || !simplify(once, m, twice, where + " (second run)")) continue;
            prop_compare_result r2 = compare(e, twice, d, complex_points, seed);
            EXPECT_TRUE(r2.same) << "second run: " << head << "\n  twice: " << show(twice)
                                 << "\n  " << r2.detail;
        }
        EXPECT_GT(compared, count / 2) << m.name << ": too few expressions compared";
    }

    static std::string show(const std::vector<token> &e) {
        return prop_format(e.data(), (int)e.size());
    }

    long x = 0, y = 0;
    std::vector<token> work;
};

const int COUNT = 250;

TEST_F(SimplifyProp, Rational) {
    for (const simp_mode &m : {plain, quick, poly, poly_quick}) check(RATIONAL, m, false, 1, COUNT);
    check(RATIONAL, plain, true, 5001, COUNT);
}

TEST_F(SimplifyProp, Roots) {
    for (const simp_mode &m : {plain, quick, poly, symbolic}) check(ROOTS, m, false, 10001, COUNT);
}

TEST_F(SimplifyProp, Imaginary) {
    for (const simp_mode &m : {plain, quick, poly}) check(IMAGINARY, m, false, 20001, COUNT);
    check(IMAGINARY, plain, true, 25001, COUNT);
}

// Factoring such sums and multiplying the products out again went round in a
// cycle until the round limit ("Operation abruptly aborted.").
TEST_F(SimplifyProp, SymbolicPowers) {
    for (const simp_mode &m : {plain, quick, poly}) check(POWERS, m, false, 40001, COUNT);
}

TEST_F(SimplifyProp, Modulus) {
    for (int tm = 0; tm <= 1; tm++) {
        const flag_guard<int> modulus(true_modulus, tm);
        for (const simp_mode &m : {plain, quick, poly}) check(MODULUS, m, false, 30001, COUNT);
    }
}

}  // namespace
