// Equations that come down to simpler ones: a product equal to zero (each
// factor holding the variable solved on its own) and a polynomial in one
// power c^x (solved for t = c^x first, then t = c^x for x).
#include <cmath>
#include <complex>

#include "core/flag_guard.h"
#include "core/fraction.h"
#include "engine/simplify/simplify.h"
#include "engine/solve/check.h"
#include "engine/solve/solve.h"
#include "engine/solve/terms.h"

using namespace solve_detail;

namespace {

constexpr int MAX_DEPTH = 3;
constexpr int MAX_POWER_RATIO = 12;

int reduce(const token *l, int nl, const token *r, int nr, long v, std::vector<solve_root> *out, int depth);

// The start of the base of the power operator at q (tokens to its left whose
// level is at least its own) and the end of its exponent.
int base_start(const token *p, int q) {
    int s = q - 1;
    while (s > 0 && p[s - 1].level >= p[q].level) s -= 2;
    return s;
}
int exponent_end(const token *p, int n, int q) {
    int e = q + 1;
    while (e + 1 < n && p[e + 1].level >= p[q].level) e += 2;
    return e + 1;
}

// The real value of the exponent of the power operator at q when it is
// free of v (3/2, 0.5).
bool constant_exponent(const token *p, int n, int q, long v, double *c);

// Numeric value of p[0..n) with v at x; false when it has no finite value.
bool value_at(const token *p, int n, long v, std::complex<double> x, std::complex<double> *z) {
    check_point pt;
    if (v) pt.set(v, x);
    double scale = 0;
    return check_eval(p, n, pt, z, &scale) == CHECK_VALUE && std::isfinite(z->real()) &&
           std::isfinite(z->imag());
}

bool constant_exponent(const token *p, int n, int q, long v, double *c) {
    int ee = exponent_end(p, n, q);
    std::complex<double> z;
    if (found_var(p + q + 1, ee - q - 1, v) || !value_at(p + q + 1, ee - q - 1, 0, 0, &z) || z.imag() != 0)
        return false;
    *c = z.real();
    return true;
}

// Solves l = r for v by every means: the polynomial roots, the reductions
// here, then the isolation steps.  Each solution once; false when none.
bool solve_piece(const token *l, int nl, const token *r, int nr, long v, std::vector<solve_root> *out,
                 int depth) {
    if (solve_polynomial(l, nl, r, nr, v, out, true) == 1) return !out->empty();
    if (depth < MAX_DEPTH && reduce(l, nl, r, nr, v, out, depth + 1)) return true;
    std::vector<token> s1(n_tokens), s2(n_tokens);
    int n1 = nl, n2 = nr;
    copy_tokens(s1.data(), l, nl);
    copy_tokens(s2.data(), r, nr);
    const token want = make_variable(v, 1);
    try {
        if (!solve_sub(&want, 1, s1.data(), &n1, s2.data(), &n2)) return false;
    } catch (const abort_error &e) {
        if (abort_passes_on(e.code)) throw;
        return false;
    }
    std::vector<token> sol(s2.begin(), s2.begin() + n2);
    if (found_var(sol.data(), n2, v)) return false;
    std::complex<double> z;
    if (!value_at(sol.data(), n2, 0, 0, &z)) z = {NAN, NAN};
    out->push_back({sol, 1, z});
    return true;
}

// l - r in level normal form, with `simplified` as far as the program
// simplifies (factored where it factors); empty when it does not fit.
std::vector<token> zero_form(const token *l, int nl, const token *r, int nr, bool simplified) {
    std::vector<token> d(n_tokens);
    if (nl + nr + 1 > n_tokens) return {};
    int n = 0;
    for (int i = 0; i < nl; i++, n++) d[n] = l[i], d[n].level++;
    d[n++] = make_operator(OP_MINUS, 1);
    for (int i = 0; i < nr; i++, n++) d[n] = r[i], d[n].level++;
    // The rewriting is the solver's own business: no traces, no warnings.
    const flag_guard<int> quiet(debug_level, -1);
    try {
        if (simplified)
            simpa_side(d.data(), &n, 0, 0);
        else
            organize(d.data(), &n);
    } catch (const abort_error &e) {
        if (abort_passes_on(e.code)) throw;
        return {};
    }
    d.resize(n);
    return d;
}

// Adds the solutions of piece to *out, leaving out values already there.
void merge(std::vector<solve_root> *out, std::vector<solve_root> &piece) {
    for (solve_root &s : piece) {
        bool seen = false;
        for (const solve_root &o : *out)
            if (!std::isnan(s.value.real()) && std::abs(o.value - s.value) <= 1e-12 * std::max(1.0, std::abs(s.value)))
                seen = true;
        if (!seen) out->push_back(std::move(s));
    }
}

// True when f is a power of a positive constant base, which is never 0.
bool never_zero(const std::vector<token> &f, long v) {
    const int n = (int)f.size();
    int q = next_level1_op(f.data(), n, 1);
    if (q >= n || f[q].value.op != OP_POWER || next_level1_op(f.data(), n, q + 1) < n) return false;
    std::complex<double> c;
    return !found_var(f.data(), q, v) && value_at(f.data(), q, 0, 0, &c) && c.imag() == 0 && c.real() > 0;
}

// A product equal to zero: the solutions of each factor holding v.
bool zero_product(const std::vector<token> &d, long v, std::vector<solve_root> *out, int depth) {
    const int n = (int)d.size();
    // The factors of the numerator holding v; a divisor is never 0 where
    // the quotient is (the solutions are checked against the equation).
    std::vector<std::pair<int, int>> factors;
    int with_v = 0;
    for (int s = 0; s < n;) {
        int e = next_level1_op(d.data(), n, s + 1);
        if (e < n && d[e].value.op != OP_TIMES && d[e].value.op != OP_DIVIDE) return false;
        const bool divisor = s > 0 && d[s - 1].value.op == OP_DIVIDE;
        if (found_var(d.data() + s, e - s, v)) {
            with_v++;
            if (!divisor) factors.push_back({s, e});
        }
        s = e + 1;
    }
    if (with_v < 2 || factors.empty()) return false;
    const token zero = make_constant(0.0, 1);
    for (auto [s, e] : factors) {
        std::vector<token> f(d.begin() + s, d.begin() + e);
        int lo = f[0].level;
        for (const token &t : f) lo = std::min(lo, t.level);
        for (token &t : f) t.level -= lo - 1;
        if (never_zero(f, v)) continue;
        std::vector<solve_root> piece;
        if (solve_piece(f.data(), (int)f.size(), &zero, 1, v, &piece, depth)) merge(out, piece);
    }
    return !out->empty();
}

// A polynomial in one power: every occurrence of v lies in an exponent
// a*v + b of a positive constant base c.  With t = c0^(a0*v) for the
// slowest of them, each power is c^b * t^k for a whole k; the polynomial in
// t is solved, and each positive real root t gives c0^(a0*v+b0) = c0^b0 * t.
bool power_substitution(const std::vector<token> &d, long v, std::vector<solve_root> *out, int depth) {
    const int n = (int)d.size();
    struct power {
        int start, end;
        double rate, scale;  // c^E = scale * e^(rate*v)
    };
    std::vector<power> powers;
    int covered = 0;
    for (int q = 1; q < n; q += 2) {
        if (d[q].value.op != OP_POWER) continue;
        int bs = base_start(d.data(), q), ee = exponent_end(d.data(), n, q);
        if (found_var(d.data() + bs, q - bs, v) || !found_var(d.data() + q + 1, ee - q - 1, v)) continue;
        if (!powers.empty() && bs < powers.back().end) return false;  // nested
        std::complex<double> c, e0, e1, e2;
        if (!value_at(d.data() + bs, q - bs, 0, 0, &c) || c.imag() != 0 || !(c.real() > 0) || c.real() == 1)
            return false;
        const token *ex = d.data() + q + 1;
        int ne = ee - q - 1;
        if (!value_at(ex, ne, v, 0, &e0) || !value_at(ex, ne, v, 1, &e1) || !value_at(ex, ne, v, 2, &e2))
            return false;
        std::complex<double> a = e1 - e0;
        if (e0.imag() != 0 || a.imag() != 0 || a.real() == 0 ||
            std::abs(e2 - e0 - 2.0 * a) > 1e-12 * std::max(1.0, std::abs(e2)))
            return false;
        double lc = std::log(c.real());
        powers.push_back({bs, ee, a.real() * lc, std::exp(e0.real() * lc)});
        covered += count_var(ex, ne, v);
    }
    if (powers.size() < 2 || covered != count_var(d.data(), n, v)) return false;
    size_t slow = 0;
    for (size_t k = 1; k < powers.size(); k++)
        if (std::fabs(powers[k].rate) < std::fabs(powers[slow].rate)) slow = k;
    const double r0 = powers[slow].rate;
    // Rewrite each power as scale * v^k, v standing for t.
    std::vector<token> p;
    int at = 0;
    for (const power &w : powers) {
        double k = w.rate / r0;
        if (!(k > 0.5) || k > MAX_POWER_RATIO || std::fabs(k - std::round(k)) > 1e-9) return false;
        int level = d[w.start].level;
        for (int i = w.start; i < w.end; i++) level = std::min(level, d[i].level);
        p.insert(p.end(), d.begin() + at, d.begin() + w.start);
        p.push_back(make_constant(w.scale, level));
        p.push_back(make_operator(OP_TIMES, level));
        p.push_back(make_variable(v, level + 1));
        p.push_back(make_operator(OP_POWER, level + 1));
        p.push_back(make_constant(std::round(k), level + 1));
        at = w.end;
    }
    p.insert(p.end(), d.begin() + at, d.end());
    int np = (int)p.size();
    if (np > n_tokens) return false;
    p.resize(n_tokens);
    organize(p.data(), &np);
    p.resize(np);
    const token zero = make_constant(0.0, 1);
    std::vector<solve_root> ts;
    if (solve_polynomial(p.data(), np, &zero, 1, v, &ts, true) != 1) return false;
    // t = c0^(a0*v + b0) / scale0: solved by the isolation steps.
    const power &w = powers[slow];
    std::vector<token> base(d.begin() + w.start, d.begin() + w.end);
    int lo = base[0].level;
    for (const token &t : base) lo = std::min(lo, t.level);
    for (token &t : base) t.level -= lo - 1;
    for (const solve_root &t : ts) {
        if (t.value.imag() != 0 || !(t.value.real() > 0)) continue;
        const token rhs = make_constant(t.value.real() * w.scale, 1);
        std::vector<solve_root> piece;
        if (solve_piece(base.data(), (int)base.size(), &rhs, 1, v, &piece, depth)) merge(out, piece);
    }
    return !out->empty();
}

// A polynomial of degree 3 or more in u = v^(1/q): every occurrence of v
// is v itself or v to a constant a/b with q a multiple of b.  The roots u
// of the polynomial give v = u^q; the check against the equation keeps the
// principal ones (x^1.5 = -8: u^3 = -8, and u = 1 +- 3^0.5*i# give
// x = -2 +- 2*3^0.5*i#, while u = -2 gives 4, which is no solution).
bool root_substitution(const token *l, int nl, const token *r, int nr, long v, std::vector<solve_root> *out) {
    std::vector<token> d;
    for (int i = 0; i < nl; i++) d.push_back(l[i]), d.back().level++;
    d.push_back(make_operator(OP_MINUS, 1));
    for (int i = 0; i < nr; i++) d.push_back(r[i]), d.back().level++;
    int n = (int)d.size();
    if (n > n_tokens) return false;
    // q: the least common multiple of the denominators.
    long q = 1;
    int powered = 0;
    for (int i = 1; i + 1 < n; i += 2) {
        double c;
        if (d[i].value.op != OP_POWER || !is_var(d[i - 1], v) || d[i - 1].level != d[i].level ||
            !constant_exponent(d.data(), n, i, v, &c))
            continue;
        double num, den;
        if (!f_to_fraction(c, &num, &den) || num <= 0 || den > 12) return false;
        long b = (long)den, g = q, h = b;
        while (h) g %= h, std::swap(g, h);
        q = q / g * b;
        if (q > 12) return false;
        powered += 1;
    }
    if (q < 2 || powered == 0) return false;
    // Every v is a bare v or one of these powers; rewrite v^(a/b) as
    // v^(a*q/b) and v as v^q.
    std::vector<token> p;
    for (int i = 0; i < n; i++) {
        if (!is_var(d[i], v)) {
            p.push_back(d[i]);
            continue;
        }
        const int lv = d[i].level;
        double c;
        if (i + 2 < n && d[i + 1].value.op == OP_POWER && d[i + 1].level == lv &&
            constant_exponent(d.data(), n, i + 1, v, &c)) {
            p.push_back(d[i]);
            p.push_back(d[i + 1]);
            p.push_back(make_constant(std::round(c * (double)q), lv));
            i = exponent_end(d.data(), n, i + 1) - 1;
            continue;
        }
        if (i + 1 < n && d[i + 1].level > lv) return false;  // cannot happen in normal form
        p.push_back(make_variable(v, lv + 1));
        p.push_back(make_operator(OP_POWER, lv + 1));
        p.push_back(make_constant((double)q, lv + 1));
    }
    int np = (int)p.size();
    if (np > n_tokens) return false;
    p.resize(n_tokens);
    organize(p.data(), &np);
    // Degree 2 and below are the isolation steps' own (raising both sides).
    if (polynomial_degree(p.data(), np, v) < 3) return false;
    const token zero = make_constant(0.0, 1);
    std::vector<solve_root> us;
    if (solve_polynomial(p.data(), np, &zero, 1, v, &us, true) != 1) return false;
    for (const solve_root &u : us) {
        if (std::isnan(u.value.real())) continue;
        std::complex<double> x = 1;
        for (long k = 0; k < q; k++) x *= u.value;
        double re = x.real(), im = x.imag();
        const double size = std::abs(x);
        if (std::fabs(im) < size * 1e-14) im = 0;
        if (std::fabs(re) < size * 1e-14) re = 0;
        std::vector<token> t;
        if (im == 0) {
            t.push_back(make_constant(re, 1));
        } else if (re == 0) {
            t = {make_constant(im, 1), make_operator(OP_TIMES, 1), make_variable(VC_I, 1)};
        } else {
            t = {make_constant(re, 1), make_operator(im < 0 ? OP_MINUS : OP_PLUS, 1),
                 make_constant(std::fabs(im), 2), make_operator(OP_TIMES, 2), make_variable(VC_I, 2)};
        }
        std::vector<solve_root> one{{t, 1, {re, im}}};
        merge(out, one);
    }
    return !out->empty();
}

// A side as base^c: the whole side when its outermost operator is one
// power with a constant exponent c, else the side itself with c = 1.
void side_power(const token *p, int n, long v, std::vector<token> *base, double *c) {
    int low = -1, at = -1, count = 0;
    for (int i = 1; i < n; i += 2)
        if (low < 0 || p[i].level < low) low = p[i].level;
    for (int i = 1; i < n; i += 2)
        if (p[i].level == low) at = i, count++;
    double e;
    if (count == 1 && p[at].value.op == OP_POWER && constant_exponent(p, n, at, v, &e)) {
        base->assign(p, p + at);
        *c = e;
        return;
    }
    base->assign(p, p + n);
    *c = 1.0;
}

// B^a = C^b with B, C polynomials in v and a, b constants of which one at
// least is not whole, raised to the power q, the least common multiple of
// their denominators: B^(a q) = C^(b q), a polynomial equation when both
// exponents are then whole and not negative.  Its roots are candidates that
// the caller checks against the equation as typed, since raising to a
// power brings in the roots of the other branches.
bool raise_both_sides(const token *l, int nl, const token *r, int nr, long v, std::vector<solve_root> *out) {
    std::vector<token> b[2];
    double c[2];
    side_power(l, nl, v, &b[0], &c[0]);
    side_power(r, nr, v, &b[1], &c[1]);
    if (c[0] == std::floor(c[0]) && c[1] == std::floor(c[1])) return false;
    long q = 1;
    for (double e : c) {
        double num, den;
        if (!f_to_fraction(e, &num, &den) || den > 12) return false;
        long g = q, h = (long)den;
        while (h) g %= h, std::swap(g, h);
        q = q / g * (long)den;
        if (q > 12) return false;
    }
    std::vector<token> side[2];
    for (int k = 0; k < 2; k++) {
        const double e = std::round(c[k] * (double)q);
        if (e < 0 || e > 60 || polynomial_degree(b[k].data(), (int)b[k].size(), v) < 0) return false;
        for (token t : b[k]) {
            t.level++;
            side[k].push_back(t);
        }
        side[k].push_back(make_operator(OP_POWER, 1));
        side[k].push_back(make_constant(e, 1));
        int n = (int)side[k].size();
        if (n > n_tokens) return false;
        side[k].resize(n_tokens);
        organize(side[k].data(), &n);
        side[k].resize((size_t)n);
    }
    // Degree 2 and below are the isolation steps' own (raising both sides).
    std::vector<token> d = side[0];
    for (token &t : d) t.level++;
    d.push_back(make_operator(OP_MINUS, 1));
    for (token t : side[1]) {
        t.level++;
        d.push_back(t);
    }
    if ((int)d.size() > n_tokens || polynomial_degree(d.data(), (int)d.size(), v) < 3) return false;
    return solve_polynomial(side[0].data(), (int)side[0].size(), side[1].data(), (int)side[1].size(), v, out,
                            true) == 1;
}

int reduce(const token *l, int nl, const token *r, int nr, long v, std::vector<solve_root> *out, int depth) {
    if (root_substitution(l, nl, r, nr, v, out)) return 1;
    out->clear();
    if (depth == 1 && raise_both_sides(l, nl, r, nr, v, out)) return 1;
    out->clear();
    // The powers as typed first: simplification may merge them
    // (2^x + 2^(x+1) becomes 3*2^x).
    std::vector<token> raw = zero_form(l, nl, r, nr, false);
    if (!raw.empty() && power_substitution(raw, v, out, depth)) return 1;
    out->clear();
    std::vector<token> d = zero_form(l, nl, r, nr, true);
    if (d.empty()) return 0;
    if (zero_product(d, v, out, depth)) return 1;
    out->clear();
    if (power_substitution(d, v, out, depth)) return 1;
    out->clear();
    return 0;
}

// True when v occurs twice or more in l = r, and once at least
// where no polynomial has it: in an exponent, a divisor or under a power
// that is not a whole constant.  Only then may a reduction apply, and the
// full simplification it starts with is spared to every other solve.
bool may_reduce(const token *l, int nl, const token *r, int nr, long v) {
    // v to a fractional constant power: the root substitution may apply.
    for (const token *p : {l, r}) {
        const int n = p == l ? nl : nr;
        for (int q = 1; q + 1 < n; q += 2) {
            double c;
            if (p[q].value.op == OP_POWER && is_var(p[q - 1], v) && p[q - 1].level == p[q].level &&
                constant_exponent(p, n, q, v, &c) && c != std::floor(c))
                return true;
        }
    }
    if (count_var(l, nl, v) + count_var(r, nr, v) < 2) return false;
    for (const token *p : {l, r}) {
        const int n = p == l ? nl : nr;
        for (int q = 1; q < n; q += 2) {
            const int op = p[q].value.op;
            if (op != OP_POWER && op != OP_DIVIDE) continue;
            int ee = exponent_end(p, n, q);
            if (!found_var(p + q + 1, ee - q - 1, v)) {
                if (op == OP_DIVIDE) continue;
                // base^c with c not a whole constant
                int bs = base_start(p, q);
                bool whole = ee == q + 2 && p[q + 1].kind == K_CONSTANT &&
                             p[q + 1].value.constant == std::floor(p[q + 1].value.constant) &&
                             p[q + 1].value.constant >= 0;
                if (!whole && found_var(p + bs, q - bs, v)) return true;
                continue;
            }
            return true;
        }
    }
    return false;
}

}  // namespace

int solve_reduced(const token *l, int nl, const token *r, int nr, long v, std::vector<solve_root> *out) {
    out->clear();
    if (nl <= 0 || nr <= 0 || !may_reduce(l, nl, r, nr, v)) return 0;
    return reduce(l, nl, r, nr, v, out, 1);
}
