// Property checks of the limit command on random functions whose limits are
// known from their construction.
//
//  - Rational functions built from factors c*(x - r1)*...*(x - rk), with an
//    irreducible quadratic now and then, typed multiplied out, at
//    continuous points, at removable holes (a common factor (x - r)^m), at
//    poles and at both infinities.  The expected limit comes from the
//    factors: the multiplicities of the point in numerator and denominator
//    and the value of the remaining factors, or the degrees and leading
//    coefficients at infinity.  A pole of odd order (the two sides go to
//    infinities of opposite signs) must be refused as such; every other
//    case must be answered, and with the right value.
//  - Radicals, exponentials and 1^inf forms at the points where their
//    limit is known in closed form.
#include <cmath>
#include <numeric>

#include "calculus_session.h"
#include "engine/calculus/limit.h"

namespace {

using expr = std::vector<token>;

class LimitProp : public CalculusSession {
protected:
    // What the command did: a value (inf and -inf included), or a refusal.
    struct answer {
        bool taken = false;
        double value = 0;
        std::string output;
    };

    answer take(const std::string &f, const std::string &point) {
        answer a;
        EXPECT_TRUE(line(f)) << f;
        a.taken = line("limit x " + point) == 1;
        a.output = last_output;
        if (a.taken) {
            // the stored limit may be drawn as a fraction: its value counts
            expr got = current();
            if (got.size() == 1 && got[0].kind == K_CONSTANT) {
                a.value = got[0].value.constant;  // inf and -inf too
                return a;
            }
            bool ok = true;
            long x = prop_var("x");
            EXPECT_FALSE(found_var(got.data(), (int)got.size(), x)) << f << " at " << point;
            prop_value v = prop_eval(got.data(), (int)got.size(), prop_point(), &ok);
            EXPECT_TRUE(ok && v.imag() == 0) << f << " at " << point << ": " << a.output;
            a.value = v.real();
        }
        return a;
    }
};

// An integer polynomial, from the constant term up.
using ipoly = std::vector<long long>;

ipoly times(const ipoly &a, const ipoly &b) {
    ipoly r(a.size() + b.size() - 1, 0);
    for (size_t i = 0; i < a.size(); i++)
        for (size_t j = 0; j < b.size(); j++) r[i + j] += a[i] * b[j];
    return r;
}

std::string poly_text(const ipoly &p) {
    std::string s;
    for (size_t k = 0; k < p.size(); k++) {
        if (p[k] == 0) continue;
        if (!s.empty()) s += " + ";
        s += '(';
        s += std::to_string(p[k]);
        s += ')';
        if (k > 0) {
            s += "*x^";
            s += std::to_string(k);
        }
    }
    return s.empty() ? "0" : s;
}

// c times its linear factors (x - root) and, when q > 0, x^2 + q.
struct factored {
    long long c = 1;
    std::vector<int> roots;
    int q = 0;

    ipoly expand() const {
        ipoly p{c};
        for (int r : roots) p = times(p, ipoly{-r, 1});
        if (q > 0) p = times(p, ipoly{q, 0, 1});
        return p;
    }
    int degree() const { return (int)roots.size() + (q > 0 ? 2 : 0); }
    // Multiplicity of a as a root, and the value of the other factors at a.
    int multiplicity(double a) const {
        int m = 0;
        for (int r : roots) m += r == a;
        return m;
    }
    double rest_at(double a) const {
        double v = (double)c;
        for (int r : roots)
            if (r != a) v *= a - r;
        if (q > 0) v *= a * a + q;
        return v;
    }
};

factored random_factored(std::mt19937 &rng, int max_roots) {
    std::uniform_int_distribution<int> count(0, max_roots), root(-4, 4), coef(1, 5), sign(0, 1), quad(0, 3);
    factored f;
    f.c = coef(rng) * (sign(rng) ? 1 : -1);
    int n = count(rng);
    for (int i = 0; i < n; i++) f.roots.push_back(root(rng));
    f.q = quad(rng) == 0 ? 1 + sign(rng) : 0;
    return f;
}

// The limit from the factors at a finite point: finite (value), infinite
// (value +-inf), or refused because the sides differ (differ).
struct expected {
    bool differ = false;
    double value = 0;
};

expected limit_from_factors(const factored &p, const factored &q, double a) {
    int k = p.multiplicity(a) - q.multiplicity(a);
    double ratio = p.rest_at(a) / q.rest_at(a);
    expected e;
    if (k > 0) e.value = 0;
    else if (k == 0) e.value = ratio;
    else if ((-k) % 2) e.differ = true;
    else e.value = ratio > 0 ? INFINITY : -INFINITY;
    return e;
}

expected limit_at_infinity(const factored &p, const factored &q, int dir) {
    int dn = p.degree() - q.degree();
    double lead = (double)p.c / (double)q.c;
    expected e;
    if (dn < 0) e.value = 0;
    else if (dn == 0) e.value = lead;
    else e.value = (lead > 0) == (dir > 0 || dn % 2 == 0) ? INFINITY : -INFINITY;
    return e;
}

void expect_answer(const expected &want, bool taken, double got, const std::string &output, const std::string &what) {
    if (want.differ) {
        EXPECT_FALSE(taken) << what << " gave " << got;
        EXPECT_NE(output.find("The limits from the left and from the right differ."), std::string::npos)
            << what << ": " << output;
        return;
    }
    ASSERT_TRUE(taken) << what << " refused: " << output;
    if (std::isinf(want.value)) EXPECT_EQ(got, want.value) << what;
    else EXPECT_NEAR(got, want.value, 1e-10 * std::max(1.0, std::fabs(want.value))) << what;
}

TEST_F(LimitProp, RationalFunctionsAtPointsHolesPolesAndInfinity) {
    int kinds[4] = {0, 0, 0, 0};  // continuous, hole, pole, infinity
    int minus_infinity = 0;       // of the limits at an infinity, those at -inf
    for (unsigned seed = 1; seed <= 240; seed++) {
        std::mt19937 rng(seed);
        factored p = random_factored(rng, 3), q = random_factored(rng, 3);
        if (q.degree() == 0) q.roots.push_back(2);
        std::uniform_int_distribution<int> pick(0, 3), half(-9, 9), mult(1, 2);
        int kind = (int)(seed % 4);
        double a = 0;
        std::string point;
        if (kind == 0) {
            // a point where no factor of the denominator vanishes
            do a = half(rng) / 2.0;
            while (q.multiplicity(a) > 0);
        } else if (kind == 1) {
            // a hole: (x - r)^m above and below
            int r = half(rng) / 2;
            for (int m = mult(rng); m > 0; m--) {
                p.roots.push_back(r);
                q.roots.push_back(r);
            }
            a = r;
        } else if (kind == 2) {
            // a root of the denominator, of multiplicity 1 or 2
            int r = q.roots.empty() ? 1 : q.roots[0];
            if (q.roots.empty()) q.roots.push_back(r);
            if (mult(rng) == 2) q.roots.push_back(r);
            a = r;
        }
        int dir = pick(rng) < 2 ? 1 : -1;
        point = kind == 3 ? (dir > 0 ? "inf" : "-inf") : num_text(a);
        expected want = kind == 3 ? limit_at_infinity(p, q, dir) : limit_from_factors(p, q, a);
        std::string f = "y = (" + poly_text(p.expand()) + ")/(" + poly_text(q.expand()) + ")";
        answer got = take(f, point);
        expect_answer(want, got.taken, got.value, got.output, f + " at " + point + " (seed " + std::to_string(seed) + ")");
        kinds[kind]++;
        if (kind == 3 && dir < 0) minus_infinity++;
        clear_all();
    }
    for (int k : kinds) EXPECT_EQ(k, 60);
    EXPECT_GE(minus_infinity, 15) << "limits at -inf reached " << minus_infinity << " times";
}

// Closed forms: each row makes f and its limit from two small integers.
struct closed_form {
    const char *name;
    std::string (*f)(int, int);
    std::string (*point)(int, int);
    double (*limit)(int, int);
};

std::string n(int k) { return std::string("(") + std::to_string(k) + ")"; }

const closed_form forms[] = {
    {"(x - a^2)/(x^(1/2) - a) at a^2 is 2a",
     [](int a, int) { return "y = (x - " + n(a * a) + ")/(x^(1/2) - " + n(a) + ")"; },
     [](int a, int) { return n(a * a); }, [](int a, int) { return 2.0 * a; }},
    {"((x + c)^(1/2) - c^(1/2))/x at 0 is 1/(2 c^(1/2))",
     [](int c, int) { return "y = ((x + " + n(c) + ")^(1/2) - " + n(c) + "^(1/2))/x"; },
     [](int, int) { return std::string("0"); }, [](int c, int) { return 0.5 / std::sqrt((double)c); }},
    {"(b^x - 1)/x at 0 is ln b",
     [](int b, int) { return "y = (" + n(b + 1) + "^x - 1)/x"; }, [](int, int) { return std::string("0"); },
     [](int b, int) { return std::log((double)(b + 1)); }},
    {"(1 + k/x)^(m x) at inf is e^(k m)",
     [](int k, int m) { return "y = (1 + " + n(k) + "/x)^(" + n(m) + "*x)"; },
     [](int, int) { return std::string("inf"); }, [](int k, int m) { return std::exp((double)(k * m)); }},
    {"(x^2 + b x + c)^(1/2) - x at inf is b/2",
     [](int b, int c) { return "y = (x^2 + " + n(b) + "*x + " + n(c) + ")^(1/2) - x"; },
     [](int, int) { return std::string("inf"); }, [](int b, int) { return b / 2.0; }},
    {"(x^m - a^m)/(x - a) at a is m a^(m-1)",
     [](int a, int m) { return "y = (x^" + n(m + 1) + " - " + n(a) + "^" + n(m + 1) + ")/(x - " + n(a) + ")"; },
     [](int a, int) { return n(a); }, [](int a, int m) { return (m + 1) * std::pow((double)a, m); }},
    {"x^(1/3) (x - a)/(x^3 - a^3) at a is a^(1/3)/(3 a^2), the odd root real",
     [](int a, int) { return "y = x^(1/3)*(x - " + n(a) + ")/(x^3 - " + n(a) + "^3)"; },
     [](int a, int) { return n(a); },
     [](int a, int) { return std::cbrt((double)a) / (3.0 * a * a); }},
    {"(k^(x+1) + m^(x+1))/(k^x + m^x) at inf is the larger base",
     [](int k, int m) { return "y = (" + n(k + 1) + "^(x+1) + " + n(k + m + 1) + "^(x+1))/(" + n(k + 1) + "^x + " + n(k + m + 1) + "^x)"; },
     [](int, int) { return std::string("inf"); }, [](int k, int m) { return (double)(k + m + 1); }},
};

TEST_F(LimitProp, RadicalsAndExponentialsWithKnownLimits) {
    for (size_t i = 0; i < sizeof forms / sizeof forms[0]; i++) {
        const closed_form &form = forms[i];
        for (unsigned seed = 1; seed <= 8; seed++) {
            std::mt19937 rng(seed);
            std::uniform_int_distribution<int> small(1, 4), sign(0, 1);
            int a = small(rng), b = small(rng);
            if (i == 6 && sign(rng)) a = -a;  // the odd root at negative points too
            std::string f = form.f(a, b), point = form.point(a, b);
            answer got = take(f, point);
            expected want;
            want.value = form.limit(a, b);
            expect_answer(want, got.taken, got.value, got.output, std::string(form.name) + ": " + f + " at " + point);
            clear_all();
        }
    }
}

}  // namespace

namespace {

// True when every power to an exponent that is not an integer has a
// positive real base at pt: where one does not, the real function is not
// defined and the limit looks at the other side only.
bool real_roots_at(const std::vector<token> &f, const prop_point &pt) {
    for (size_t i = 1; i + 1 < f.size(); i += 2) {
        const token &op = f[i];
        if (op.value.op != OP_POWER) continue;
        // the operands: the runs of deeper tokens on each side, or single tokens
        size_t end = i + 2;
        while (end < f.size() && f[end].level > op.level) end += 2;
        size_t start = i - 1;
        while (start >= 2 && f[start - 1].level > op.level) start -= 2;
        bool ok = true;
        prop_value e = prop_eval(f.data() + i + 1, (int)(end - i - 1), pt, &ok);
        if (!ok || e.imag() != 0 || e.real() == std::floor(e.real())) continue;
        prop_value b = prop_eval(f.data() + start, (int)(i - start), pt, &ok);
        if (!ok || b.imag() != 0 || !(b.real() > 0)) return false;
    }
    return true;
}

// Random expressions in x at random points, straight through limit_of: it
// must come back (no abort but "too big" or a division by 0 the simplifier
// meets), and a value it gives must agree with the expression sampled in
// complex doubles near the point, on each side where it is real: a check
// independent of its own, and coarse (within 2 percent at 1e-4 or 1e-6
// from the point, or at 1e4 or 1e6, or half the error of the farther
// sample at the nearer; for an infinity the sign and the growth).
// VX_LIMIT_SEEDS and VX_LIMIT_DEPTH set a longer run (400 seeds, depths 3
// and 4 by default).
TEST(LimitPropRandom, GivenLimitsAgreeWithSamplesNearThePoint) {
    long x = prop_var("x");
    const double points[] = {-2, -1, -0.5, 0, 0.5, 1, 2, 3, INFINITY, -INFINITY};
    int found = 0, differ = 0, none = 0;
    unsigned seeds = getenv("VX_LIMIT_SEEDS") ? (unsigned)atoi(getenv("VX_LIMIT_SEEDS")) : 400;
    for (unsigned seed = 1; seed <= seeds; seed++) {
        std::mt19937 rng(seed);
        prop_gen_options g;
        g.vars = {x};
        g.max_depth = getenv("VX_LIMIT_DEPTH") ? atoi(getenv("VX_LIMIT_DEPTH")) : 3 + (int)(seed % 2);
        g.var_prob = 0.6;
        g.use_e = seed % 3 == 0;
        g.real_constants = seed % 5 == 0;
        std::vector<token> f = prop_random_expr(rng, g);
        double a = points[rng() % (sizeof points / sizeof points[0])];
        token pt = make_constant(a, 1);
        std::vector<token> limit;
        limit_status st;
        try {
            st = limit_of(f.data(), (int)f.size(), x, &pt, 1, &limit);
        } catch (const abort_error &e) {
            // the simplifier meets 0^-2 and the like in raw random input, or outgrows the work area
            EXPECT_TRUE(e.code == ABORT_TOO_BIG || e.code == ABORT_FPE) << prop_format(f.data(), (int)f.size()) << " seed " << seed;
            continue;
        }
        if (st == LIMIT_DIFFER) differ++;
        if (st == LIMIT_NONE) none++;
        if (st != LIMIT_FOUND) continue;
        found++;
        std::string what = prop_format(f.data(), (int)f.size()) + " at " + std::to_string(a) + " (seed " +
                           std::to_string(seed) + ")";
        ASSERT_FALSE(found_var(limit.data(), (int)limit.size(), x)) << what;
        bool ok = true;
        prop_value L = prop_eval(limit.data(), (int)limit.size(), prop_point(), &ok);
        bool infinite = limit.size() == 1 && limit[0].kind == K_CONSTANT && std::isinf(limit[0].value.constant);
        if (infinite) L = limit[0].value.constant;
        ASSERT_TRUE((ok || infinite) && L.imag() == 0) << what;
        // the nearest samples on each side where the expression is real
        for (int side : {1, -1}) {
            if (std::isinf(a) && side != (a > 0 ? 1 : -1)) continue;
            double near = NAN, far = NAN;
            for (double d : {1e-4, 1e-6}) {
                prop_point p;
                double at = std::isinf(a) ? (a > 0 ? 1 : -1) / d : a + side * d;
                p.set(x, at);
                bool fine = true;
                prop_value y = prop_eval(f.data(), (int)f.size(), p, &fine);
                if (!fine || y.imag() != 0 || !std::isfinite(y.real()) || !real_roots_at(f, p)) {
                    near = far = NAN;
                    break;
                }
                (d == 1e-4 ? far : near) = y.real();
            }
            if (std::isnan(near)) continue;
            if (infinite) {
                EXPECT_TRUE(near * L.real() > 0 && std::fabs(near) > std::fabs(far)) << what << ": " << far << ", " << near;
            } else {
                double err = std::fabs(near - L.real()), before = std::fabs(far - L.real());
                double tol = 2e-2 * std::max(1.0, std::fabs(L.real()));
                // within the tolerance near the point, or (where cancellation
                // spoils the nearer sample) farther out, or closing in
                EXPECT_TRUE(err <= tol || before <= tol || err <= 0.5 * before)
                    << what << ": " << far << ", " << near << " for " << L.real();
            }
        }
    }
    // how often each outcome came, for the record of a failing run
    RecordProperty("found", found);
    RecordProperty("differ", differ);
    RecordProperty("none", none);
    EXPECT_GT(found, 100);
}

}  // namespace
