// Property checks of exact polynomial arithmetic, on random polynomials with
// integer coefficients in x and y:
//  - a product of irreducible factors with multiplicities, multiplied out,
//    comes back from the full simplifier as those factors (up to order and
//    constants);
//  - gcd(A*C, B*C) = C * gcd(A, B) (up to a constant);
//  - quotient * divisor + remainder = dividend, exactly.
// Each result is read back into the kernel and compared there exactly.
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/expand/unfactor.h"
#include "engine/poly/kernel.h"
#include "engine/poly/poly.h"
#include "engine/simplify/drivers.h"
#include "engine/simplify/simplify.h"
#include "prop_common.h"

namespace {

// The parts written one after another.
template <typename... T>
std::string cat(const T &...parts) {
    std::ostringstream out;
    (out << ... << parts);
    return out.str();
}

class ExactPolyProp : public ::testing::Test {
  protected:
    void SetUp() override {
        vars = {prop_var("x"), prop_var("y")};
        ring = std::make_unique<poly_ring>(vars);
        debug_level = -1;
    }
    void TearDown() override {
        ring.reset();
    }

    static int pick(std::mt19937 &rng, int lo, int hi) {
        return std::uniform_int_distribution<int>(lo, hi)(rng);
    }

    // A random polynomial of degree 1 to 3 in x, its coefficients small
    // integers or (with y) small polynomials in y, with a non-zero constant
    // term so that it holds no monomial factor.
    static std::string random_poly(std::mt19937 &rng, bool with_y) {
        const int deg = pick(rng, 1, 3);
        std::string s;
        for (int k = deg; k >= 0; k--) {
            int c = k == deg ? pick(rng, 1, 3) : pick(rng, -5, 5);
            if (k == 0 && c == 0) c = 1;
            if (c == 0) continue;
            std::string coeff = cat("(", c);
            if (with_y && k < deg && pick(rng, 0, 2) == 0) coeff += cat("+", pick(rng, 1, 3), "*y");
            coeff += ")";
            s += cat(s.empty() ? "" : "+", coeff, "*x^", k);
        }
        return cat("(", s, ")");
    }

    // The text in the kernel ring of x and y; fails the test when it does not
    // enter exactly.
    std::unique_ptr<kpoly> enter(const token *p, int n) {
        auto a = std::make_unique<kpoly>(*ring);
        EXPECT_EQ(poly_from_tokens(p, n, a.get()), POLY_EXACT) << prop_format(p, n);
        return a;
    }
    std::unique_ptr<kpoly> enter(const std::string &text) {
        std::vector<token> e = prop_parse(text.c_str());
        return enter(e.data(), (int)e.size());
    }
    // a and b differ by a non-zero constant factor.
    bool associated(const kpoly &a, const kpoly &b) {
        kpoly q(*ring);
        if (a.is_zero() || b.is_zero()) return a.is_zero() && b.is_zero();
        return fmpq_mpoly_divides(q.p(), a.p(), b.p(), ring->ctx()) && q.is_constant();
    }
    static std::vector<token> expanded(const std::string &text) {
        std::vector<token> e = prop_parse(text.c_str());
        int n = (int)e.size();
        e.resize((size_t)n_tokens);
        uf_simp(e.data(), &n);
        e.resize((size_t)n);
        return e;
    }

    std::vector<long> vars;
    std::unique_ptr<poly_ring> ring;
};

// The factors of the product p, each with its exponent: a power of a
// product to a constant counts for each factor of it (the simplifier writes
// a^3*b^3 as (a*b)^3).
struct top_factor {
    std::vector<token> base;
    int exponent;
};
void collect_factors(std::vector<token> e, int exponent, std::vector<top_factor> *out) {
    int n = (int)e.size();
    organize(e.data(), &n);
    e.resize((size_t)n);
    const int lvl = n > 1 ? min_level(e.data(), n) : 1;
    int op = 0;
    for (int k = 1; k < n; k += 2)
        if (e[(size_t)k].level == lvl) op = e[(size_t)k].value.op;
    if (op == OP_POWER && e[(size_t)n - 1].kind == K_CONSTANT && e[(size_t)n - 2].level == lvl) {
        collect_factors(std::vector<token>(e.begin(), e.end() - 2), exponent * (int)e[(size_t)n - 1].value.constant,
                        out);
        return;
    }
    if (op == OP_TIMES) {
        for (int fs = 0; fs < n;) {
            int fe = fs + 1;
            while (fe < n && e[(size_t)fe].level != lvl) fe += 2;
            fe = std::min(fe, n);
            collect_factors(std::vector<token>(e.begin() + fs, e.begin() + fe), exponent, out);
            fs = fe + 1;
        }
        return;
    }
    out->push_back({e, exponent});
}
std::vector<top_factor> top_factors(const std::vector<token> &e) {
    std::vector<top_factor> out;
    collect_factors(e, 1, &out);
    return out;
}

TEST_F(ExactPolyProp, SimplifyGivesBackTheIrreducibleFactors) {
    // Irreducible over Q (each checked by the kernel below).
    const char *pool[] = {"x+1", "x-2", "2*x+3", "x^2+1", "x^2+x+1", "x^2-2", "x^3+x+1",
                          "x+y", "x^2+y", "x*y+1", "3*x-1", "x^2-3*x+5"};
    const int pool_size = (int)(sizeof pool / sizeof pool[0]);
    int checked = 0;
    for (unsigned seed = 1; seed <= 120; seed++) {
        std::mt19937 rng(seed);
        // Two or three distinct factors, multiplicities 1 to 3, few enough
        // terms that the simplifier's expansions fit.
        std::vector<int> chosen;
        const int count = pick(rng, 2, 3);
        while ((int)chosen.size() < count) {
            int k = pick(rng, 0, pool_size - 1);
            if (std::find(chosen.begin(), chosen.end(), k) == chosen.end()) chosen.push_back(k);
        }
        std::string text;
        std::vector<int> mult;
        for (int k : chosen) {
            mult.push_back(pick(rng, 1, 3));
            text += std::string(text.empty() ? "" : "*") + "(" + pool[k] + ")^" + std::to_string(mult.back());
        }
        std::vector<token> e = expanded(text);
        std::vector<token> s = e;
        s.resize((size_t)n_tokens);
        int n = (int)e.size();
        {
            prop_quiet_stdout hush;
            try {
                simpa_side(s.data(), &n, 0, 0);
            } catch (const abort_error &a) {
                hush.restore();
                ADD_FAILURE() << "abort " << a.code << " simplifying " << text;
                continue;
            }
        }
        s.resize((size_t)n);
        const std::string head = "seed " + std::to_string(seed) + ": " + text + "\n  simplified: " +
                                 prop_format(s.data(), n);
        // Every expected factor is one top-level factor with its multiplicity;
        // what is left is a constant.
        std::vector<top_factor> got = top_factors(s);
        std::vector<bool> used(got.size(), false);
        for (size_t i = 0; i < chosen.size(); i++) {
            auto want = enter(pool[chosen[i]]);
            bool found = false;
            for (size_t j = 0; j < got.size() && !found; j++) {
                if (used[j]) continue;
                auto g = enter(got[j].base.data(), (int)got[j].base.size());
                if (got[j].exponent == mult[i] && associated(*g, *want)) found = used[j] = true;
            }
            EXPECT_TRUE(found) << pool[chosen[i]] << "^" << mult[i] << " missing in " << head;
        }
        for (size_t j = 0; j < got.size(); j++)
            if (!used[j]) {
                auto g = enter(got[j].base.data(), (int)got[j].base.size());
                EXPECT_TRUE(g->is_constant()) << "extra factor in " << head;
            }
        checked++;
    }
    EXPECT_EQ(checked, 120);
}

TEST_F(ExactPolyProp, GcdOfMultiplesIsTheMultipleOfTheGcd) {
    for (unsigned seed = 1; seed <= 150; seed++) {
        std::mt19937 rng(seed);
        const bool with_y = seed % 3 == 0;
        const std::string a = random_poly(rng, with_y), b = random_poly(rng, with_y), c = random_poly(rng, with_y);
        const std::string head = "seed " + std::to_string(seed) + ": A=" + a + " B=" + b + " C=" + c;
        std::vector<token> ac = expanded(a + "*" + c), bc = expanded(b + "*" + c);
        std::vector<token> ea = expanded(a), eb = expanded(b);
        auto gcd_of = [&](std::vector<token> &p, std::vector<token> &q) -> std::unique_ptr<kpoly> {
            int k = poly_gcd(p.data(), (int)p.size(), q.data(), (int)q.size(), 0);
            if (!k) k = poly_gcd(q.data(), (int)q.size(), p.data(), (int)p.size(), 0);
            if (!k) return nullptr;  // no common factor
            return enter(trhs, n_trhs);
        };
        auto g_abc = gcd_of(ac, bc);
        ASSERT_TRUE(g_abc) << head;
        auto g_ab = gcd_of(ea, eb);
        kpoly expected(*ring);
        auto kc = enter(c);
        if (g_ab) fmpq_mpoly_mul(expected.p(), kc->p(), g_ab->p(), ring->ctx());
        else fmpq_mpoly_set(expected.p(), kc->p(), ring->ctx());
        EXPECT_TRUE(associated(*g_abc, expected)) << head;
    }
}

TEST_F(ExactPolyProp, QuotientTimesDivisorPlusRemainderIsTheDividend) {
    int divided = 0;
    for (unsigned seed = 1; seed <= 150; seed++) {
        std::mt19937 rng(seed);
        const bool with_y = seed % 2 == 0;
        const std::string a = random_poly(rng, with_y) + "*" + random_poly(rng, with_y);
        // A divisor with a leading coefficient 1 or 2 in x, so that the
        // quotient's fractions stand for small denominators.
        const int lead = pick(rng, 1, 2), middle = pick(rng, -4, 4), low = pick(rng, 1, 5);
        const std::string b = cat("(", lead, "*x^2+(", middle, with_y ? "+y" : "", ")*x+", low, ")");
        const std::string head = "seed " + std::to_string(seed) + ": " + a + " / " + b;
        std::vector<token> ea = expanded(a), eb = expanded(b);
        long v = prop_var("x");
        const int result = poly_div(ea.data(), (int)ea.size(), eb.data(), (int)eb.size(), &v);
        ASSERT_NE(result, 0) << head;
        divided++;
        auto q = enter(tlhs, n_tlhs), r = enter(trhs, n_trhs);
        auto ka = enter(a), kb = enter(b);
        kpoly back(*ring);
        fmpq_mpoly_mul(back.p(), q->p(), kb->p(), ring->ctx());
        fmpq_mpoly_add(back.p(), back.p(), r->p(), ring->ctx());
        EXPECT_TRUE(fmpq_mpoly_equal(back.p(), ka->p(), ring->ctx())) << head;
        EXPECT_LT(r->degree(0), kb->degree(0)) << head;  // the remainder's degree in x is below
    }
    EXPECT_EQ(divided, 150);
}

}  // namespace
