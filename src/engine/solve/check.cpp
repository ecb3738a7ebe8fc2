// Substituting solutions back into the equation they came from.  See check.h.
#include "engine/solve/check.h"

#include <algorithm>
#include <cmath>

#include "core/fraction.h"
#include "core/list.h"
#include "engine/complex/complex.h"
#include "engine/simplify/constant.h"

namespace {

using cplx = std::complex<double>;

// Two values of a side agree when they differ by less than this fraction of
// the largest magnitude met while computing them, or by less than the
// rounding the evaluation itself carried (the error bound of try_point).
// The fraction covers the rounding of the solver's own steps (coefficients
// folded after dividing out a factor), which the solution's value does not
// show; the bound covers a solution computed from terms much larger than
// itself.
// Guarded by ToleranceEdges.SolutionCheckAllowance.
constexpr double CHECK_TOLERANCE = 1e-10;

// The unit roundoff of a double, and the factor by which a miss may exceed
// the error bound computed along the evaluation: the bound is a first-order
// estimate and the math library's powers are not correctly rounded.
constexpr double UNIT_ROUNDOFF = 1.1102230246251565e-16;
// Guarded by ToleranceEdges.SolutionCheckErrorBound.
constexpr double CHECK_ERROR_FACTOR = 16;

// Largest integer power taken by repeated multiplication.
constexpr double CHECK_IPOW_MAX = 64;

// A component of a + b below epsilon times |a| is cancellation noise, as in
// constant folding, unless it is an exact sum of integers; a product
// component within small_epsilon of an integer is that integer.
cplx snap_sum(cplx a, cplx b) {
    cplx r = a + b;
    double tol = std::abs(a) * epsilon;
    double re = r.real(), im = r.imag();
    if (std::fabs(re) < tol && !sum_keeps_exact(a.real(), b.real(), re)) re = 0.0;
    if (std::fabs(im) < tol && !sum_keeps_exact(a.imag(), b.imag(), im)) im = 0.0;
    return {re, im};
}

double snap_integer(double c) {
    if (!std::isfinite(c)) return c;
    double r = std::round(c);
    if (r != 0.0 && std::fabs(r - c) < std::fabs(c) * small_epsilon) return r;
    return c;
}

cplx tidy_product(cplx r) {
    complex_value z{snap_integer(r.real()), snap_integer(r.imag())};
    complex_fixup(&z);
    return {z.re + 0.0, z.im + 0.0};  // +0.0: no negative zero to decide a branch
}

cplx principal_pow(cplx a, cplx b) {
    complex_value r = complex_pow(complex_value{a.real(), a.imag() + 0.0}, complex_value{b.real(), b.imag()});
    return {r.re, r.im};
}

// A value with a bound on its absolute rounding error.
struct val {
    cplx z;
    double e = 0;
};

double rounding_of(cplx z) { return UNIT_ROUNDOFF * std::abs(z); }

struct evaluator {
    const token *p;
    int n;
    const check_point &pt;
    long err_var = -1;     // the variable whose value carries the error err_in
    double err_in = 0;
    int i = 0;
    check_status status = CHECK_VALUE;
    bool infinite = false;  // an infinite or NaN constant was read
    double scale = 0;

    void fail(check_status s) {
        if (status != CHECK_UNDEFINED) status = s;
    }
    void note(cplx z) {
        double m = std::abs(z);
        if (std::isfinite(m) && m > scale) scale = m;
    }

    val leaf(const token &t) {
        if (t.kind == K_CONSTANT) {
            if (!std::isfinite(t.value.constant)) {
                infinite = true;
                fail(CHECK_UNKNOWN);
                return {};
            }
            // A constant is a double: its digits beyond those carry rounding.
            return {t.value.constant, rounding_of(t.value.constant)};
        }
        if (t.kind != K_VARIABLE) {
            fail(CHECK_UNKNOWN);
            return {};
        }
        switch (t.value.variable) {
        case VC_E: return {M_E, rounding_of(M_E)};
        case VC_PI: return {M_PI, rounding_of(M_PI)};
        case VC_I: return {cplx(0.0, 1.0), 0.0};
        default: break;
        }
        cplx x;
        if (!pt.get(t.value.variable, &x)) {
            fail(CHECK_UNKNOWN);
            return {};
        }
        return {x, t.value.variable == (int32_t)err_var ? err_in : 0.0};
    }

    // The operand at i of a group at level L: a lone token or a deeper group.
    val operand(int L) {
        if (i >= n || p[i].kind == K_OPERATOR) {
            fail(CHECK_UNKNOWN);
            i = n;
            return {};
        }
        if (p[i].level > L) return group(L + 1);
        val x = leaf(p[i++]);
        note(x.z);
        return x;
    }

    // The group at level L from i on: its operands combined left to right.
    val group(int L) {
        val acc = operand(L);
        while (i < n && p[i].kind == K_OPERATOR && p[i].level == L) {
            int op = p[i++].value.op;
            val b = operand(L);
            if (status != CHECK_VALUE) continue;
            acc = apply(acc, op, b);
            note(acc.z);
        }
        return acc;
    }

    cplx power(cplx a, cplx b) {
        if (b.imag() == 0.0) {
            double t = b.real();
            if (a == 0.0) {
                if (t < 0) fail(CHECK_UNDEFINED);
                return t == 0 ? 1.0 : 0.0;
            }
            bool integer = std::trunc(t) == t;
            if (a.imag() == 0.0) {
                double x = a.real();
                if (x > 0 || integer) return std::pow(x, t);
                if (exponent_branch_of(t) == EXP_ODD_ROOT) {
                    double num, den;
                    f_to_fraction(t, &num, &den);
                    double m = std::pow(-x, t);
                    return std::fmod(num, 2.0) == 0.0 ? m : -m;
                }
                return principal_pow(a, b);
            }
            if (integer && std::fabs(t) <= CHECK_IPOW_MAX) {
                cplx r = 1.0, s = a;
                for (long k = (long)std::fabs(t); k > 0; k >>= 1) {
                    if (k & 1) r *= s;
                    s *= s;
                }
                return t < 0 ? 1.0 / r : r;
            }
            return principal_pow(a, b);
        }
        if (a == 0.0) {
            if (!(b.real() > 0)) fail(CHECK_UNDEFINED);
            return 0.0;
        }
        return principal_pow(a, b);
    }

    cplx factorial(cplx a) {
        if (a.imag() != 0.0 || a.real() > 170) {
            fail(CHECK_UNKNOWN);
            return 0.0;
        }
        double x = a.real();
        if (std::trunc(x) == x) {
            if (x < 0) {
                fail(CHECK_UNDEFINED);  // a pole of the gamma function
                return 0.0;
            }
            double r = 1;
            for (double k = 2; k <= x; k += 1) r *= k;
            return r;
        }
        return std::tgamma(x + 1);
    }

    // a op b, with the error bound of the result: the first-order effect of
    // the operands' errors plus the rounding of the operation (a few units
    // for the library's powers and the gamma function).
    val apply(val va, int op, val vb) {
        const cplx a = va.z, b = vb.z;
        const double ea = va.e, eb = vb.e;
        cplx r;
        double e = 0;
        switch (op) {
        case OP_PLUS:
        case OP_MINUS: {
            cplx bb = op == OP_PLUS ? b : -b;
            r = snap_sum(a, bb);
            // A component cleared as noise was at most epsilon*|a|.
            e = ea + eb + rounding_of(r) + std::abs(a + bb - r);
            return {r, e};
        }
        case OP_TIMES:
            r = a * b;
            e = std::abs(a) * eb + std::abs(b) * ea + ea * eb + 2 * rounding_of(r);
            break;
        case OP_DIVIDE:
            if (b == 0.0) {
                fail(CHECK_UNDEFINED);
                return {};
            }
            r = a / b;
            e = std::abs(b) > eb ? (ea + std::abs(r) * eb) / (std::abs(b) - eb) + 2 * rounding_of(r)
                                 : HUGE_VAL;
            break;
        case OP_POWER:
            r = power(a, b);
            if (a == 0.0) {
                e = ea > 0 && b.real() > 0 ? std::pow(ea, b.real()) : 0.0;
            } else {
                e = std::abs(b * r / a) * ea + std::abs(r * std::log(a)) * eb;
            }
            e += 4 * rounding_of(r);
            break;
        case OP_MODULUS:
            if (a.imag() != 0.0 || b.imag() != 0.0) {
                fail(CHECK_UNKNOWN);
                return {};
            }
            if (b.real() == 0.0) {
                fail(CHECK_UNDEFINED);
                return {};
            }
            r = std::fmod(a.real(), b.real());
            if (true_modulus && r.real() < 0) r += std::fabs(b.real());
            e = ea + std::fabs(std::trunc(a.real() / b.real())) * eb;
            break;
        case OP_FACTORIAL:
            r = factorial(a);
            e = std::abs(r) * (1 + std::fabs(std::log(std::fabs(a.real()) + 2))) * ea + 4 * rounding_of(r);
            break;
        default:
            fail(CHECK_UNKNOWN);
            return {};
        }
        if (!std::isfinite(r.real()) || !std::isfinite(r.imag())) {
            fail(CHECK_UNKNOWN);  // an overflow: no value to compare
            return {};
        }
        cplx t = tidy_product(r);
        return {t, e + std::abs(t - r)};
    }
};

// Evaluates p at pt; *infinite is set when an infinite or NaN constant was
// read.  The value of err_var carries the error err_in; *err receives the
// bound of the result's error.
check_status eval_full(const token *p, int n, const check_point &pt, cplx *value, double *scale,
                       bool *infinite, double *err = nullptr, long err_var = -1, double err_in = 0) {
    evaluator e{p, n, pt, err_var, err_in};
    val v = n > 0 ? e.group(1) : val{};
    *value = v.z;
    if (e.i < n || n <= 0) e.fail(CHECK_UNKNOWN);
    *scale = e.scale;
    *infinite = e.infinite;
    if (err) *err = v.e;
    return e.status;
}

// Distinct variables of p that need a value (not e#, pi or i#), added to out.
void collect_vars(const token *p, int n, std::vector<long> *out) {
    for (int k = 0; k < n; k += 2) {
        if (p[k].kind != K_VARIABLE || p[k].value.variable <= VC_I) continue;
        long v = p[k].value.variable;
        if (std::find(out->begin(), out->end(), v) == out->end()) out->push_back(v);
    }
}

// Points tried for each choice when other variables are present: the first
// CHECK_POINTS_NEAR at sizes near 1, the rest far from 1 (both ways), so that a
// solution that holds only past a threshold (x^0.5 = a - 3 for a >= 3, or
// x^0.5 = 0.01 - a^2 for |a| <= 0.1) still holds at one of them.
constexpr int CHECK_POINTS_NEAR = 6;
constexpr int CHECK_POINTS = 14;

// Value of the j-th other variable at point k: reals of several sizes, with
// the signs of any two variables running through all four combinations
// (a solution may hold for a > 0 only, another for a < 0); small integers for
// integer variables, both signs for sign variables.  big is the largest
// constant of the equation, the scale of its thresholds.
cplx point_value(long var, int k, int j, double big) {
    static const double sizes[] = {0.73, 1.41, 2.27, 0.58, 1.63};
    static const double far[] = {1.7, 0.043, 3.1, 0.0067, 7.3, 13.9, 0.31, 29.3};
    static const double integers[] = {0, 1, -1, 2, 3, -2};
    int base = var_base(var);
    bool negative = (((k >> (j % 3)) & 1) ^ ((j / 3) & 1)) != 0;
    if (base == VC_SIGN) return negative ? -1.0 : 1.0;
    if (base == VC_INTEGER) return integers[(k + 2 * j) % 6];
    double x;
    if (k < CHECK_POINTS_NEAR) {
        x = sizes[(k + 3 * j) % 5] + 0.0137 * j;
    } else {
        double f = far[(k - CHECK_POINTS_NEAR + 3 * j) % 8];
        x = (f > 1 ? f * (1 + big) : f) + 0.0137 * j;
    }
    return negative ? -x : x;
}

// The largest finite constant of p, at least 1.
double largest_constant(const token *p, int n, double big) {
    for (int k = 0; k < n; k += 2)
        if (p[k].kind == K_CONSTANT && std::isfinite(p[k].value.constant))
            big = std::max(big, std::fabs(p[k].value.constant));
    return big;
}

enum verdict { HOLDS, FAILS, OPEN };

// One choice at one point: the solution's value put into both sides.  The
// sides agree when they differ by less than CHECK_TOLERANCE of the largest
// magnitude met, or by less than the rounding they carry: the error bound of
// the solution's value (a small root of x^2 - 1e8*x + 1 = 0 computed from
// large terms) carried through each side, with their own rounding.
verdict try_point(const token *l, int nl, const token *r, int nr, long v, const token *sol, int nsol,
                  check_point pt) {
    cplx x, vl, vr;
    double sx, sl, sr, ex, el, er;
    bool inf;
    check_status s = eval_full(sol, nsol, pt, &x, &sx, &inf, &ex);
    if (inf || s == CHECK_UNDEFINED) return FAILS;  // infinite or not a number
    if (s != CHECK_VALUE) return OPEN;
    pt.set(v, x);
    check_status s1 = eval_full(l, nl, pt, &vl, &sl, &inf, &el, v, ex);
    check_status s2 = eval_full(r, nr, pt, &vr, &sr, &inf, &er, v, ex);
    if (s1 == CHECK_UNDEFINED || s2 == CHECK_UNDEFINED) return FAILS;
    if (s1 != CHECK_VALUE || s2 != CHECK_VALUE) return OPEN;
    double scale = std::max({sl, sr, std::abs(vl), std::abs(vr)});
    const double miss = std::abs(vl - vr);
    if (miss <= CHECK_TOLERANCE * scale) return HOLDS;
    return miss <= CHECK_ERROR_FACTOR * (el + er) ? HOLDS : FAILS;
}

}  // namespace

void check_point::set(long v, std::complex<double> x) {
    for (auto &e : values) {
        if (e.first == (int32_t)v) {
            e.second = x;
            return;
        }
    }
    values.emplace_back((int32_t)v, x);
}

bool check_point::get(long v, std::complex<double> *x) const {
    for (const auto &e : values) {
        if (e.first == (int32_t)v) {
            *x = e.second;
            return true;
        }
    }
    return false;
}

check_status check_eval(const token *p, int n, const check_point &pt, std::complex<double> *value,
                        double *scale) {
    bool inf;
    check_status s = eval_full(p, n, pt, value, scale, &inf);
    return s;
}

namespace {

// Integer variables of a solution (from an inverse modulus) take these
// values: every integer in [-CHECK_INTEGER_RANGE, CHECK_INTEGER_RANGE] for
// one variable, a smaller grid for two or three.
constexpr int CHECK_INTEGER_RANGE = 40;

std::vector<std::vector<double>> integer_samples(size_t count) {
    std::vector<std::vector<double>> out;
    if (count == 0 || count > 3) return out;
    const int k = count == 1 ? CHECK_INTEGER_RANGE : count == 2 ? 8 : 3;
    std::vector<double> cur(count, (double)-k);
    for (;;) {
        out.push_back(cur);
        size_t j = 0;
        while (j < count && cur[j] == k) cur[j++] = -k;
        if (j == count) break;
        cur[j] += 1;
    }
    return out;
}

std::string integer_text(double d) {
    char buf[32];
    snprintf(buf, sizeof buf, "%.0f", d);
    return buf;
}

// "integer <= 0", "integer = -1", "integer from -2 to -1": the values of
// the one integer variable named name for which the solution held, among
// the samples from -CHECK_INTEGER_RANGE to CHECK_INTEGER_RANGE.
std::string holding_values_text(const std::string &name, const std::vector<double> &held) {
    const double lo = held.front(), hi = held.back(), r = CHECK_INTEGER_RANGE;
    if (hi - lo + 1 == (double)held.size()) {
        if (lo == hi) return name + " = " + integer_text(lo);
        if (lo == -r) return name + " <= " + integer_text(hi);
        if (hi == r) return name + " >= " + integer_text(lo);
        return name + " from " + integer_text(lo) + " to " + integer_text(hi);
    }
    if (held.size() > 6) return "some values of " + name;
    std::string s = name + " = ";
    for (size_t k = 0; k < held.size(); k++) s += (k ? ", " : "") + integer_text(held[k]);
    return s;
}

}  // namespace

check_report check_solution(const token *l, int nl, const token *r, int nr, long v, const token *sol,
                            int nsol) {
    check_report rep;
    std::vector<long> vars;
    collect_vars(sol, nsol, &vars);
    std::vector<long> integers;
    for (long x : vars) {
        if (var_base(x) == VC_SIGN) rep.signs.push_back(x);
        if (var_base(x) == VC_INTEGER) integers.push_back(x);
    }
    std::sort(rep.signs.begin(), rep.signs.end());
    std::sort(integers.begin(), integers.end());
    if ((int)rep.signs.size() > CHECK_MAX_SIGNS) return rep;
    collect_vars(l, nl, &vars);
    collect_vars(r, nr, &vars);
    std::vector<long> others;
    for (long x : vars)
        if (x != v && std::find(rep.signs.begin(), rep.signs.end(), x) == rep.signs.end())
            others.push_back(x);
    std::sort(others.begin(), others.end());
    // The integer variables of the solution run through their samples; the
    // other variables through the points.  Without samples (none, or too
    // many integer variables) the integer variables take a few small values
    // at the points.
    std::vector<std::vector<double>> samples = integer_samples(integers.size());
    if (samples.empty()) {
        integers.clear();
        samples.emplace_back();
    } else {
        rep.integers_sampled = true;
        others.erase(std::remove_if(others.begin(), others.end(),
                                    [&](long x) { return std::find(integers.begin(), integers.end(), x) != integers.end(); }),
                     others.end());
    }
    const int points = others.empty() ? 1 : CHECK_POINTS;
    const double big = largest_constant(r, nr, largest_constant(l, nl, 1.0));
    rep.checked = true;
    for (unsigned c = 0; c < (1u << rep.signs.size()); c++) {
        std::vector<double> held;  // values of a single integer variable that held
        int n_held = 0, n_failed = 0;
        for (const std::vector<double> &sample : samples) {
            bool holds = false, fails = false;
            for (int k = 0; k < points && !holds; k++) {
                check_point pt;
                for (size_t j = 0; j < others.size(); j++)
                    pt.set(others[j], point_value(others[j], k, (int)j, big));
                for (size_t j = 0; j < integers.size(); j++) pt.set(integers[j], sample[j]);
                for (size_t j = 0; j < rep.signs.size(); j++) pt.set(rep.signs[j], (c >> j) & 1 ? -1.0 : 1.0);
                verdict w = try_point(l, nl, r, nr, v, sol, nsol, pt);
                holds = w == HOLDS;
                fails |= w == FAILS;
            }
            if (holds) {
                n_held++;
                if (integers.size() == 1) held.push_back(sample[0]);
            } else if (fails) {
                n_failed++;
            }
        }
        if (n_failed > 0 && n_held == 0) {
            rep.failed.push_back(c);
            continue;
        }
        rep.kept.push_back(c);
        if (n_failed == 0 || n_held == 0) continue;
        // Some values of the integer variables satisfy the equation and
        // others do not: the solution does not hold for every integer.
        std::string names;
        for (size_t j = 0; j < integers.size(); j++) {
            list_var(integers[j], LANG_NORMAL);
            names += (j ? ", " : "") + std::string(var_str);
        }
        rep.partial.emplace_back(c, integers.size() == 1 ? holding_values_text(names, held)
                                                         : "some values of " + names);
    }
    return rep;
}

std::string check_choice_text(const check_report &rep, unsigned choice) {
    std::string s;
    for (size_t j = 0; j < rep.signs.size(); j++) {
        list_var(rep.signs[j], LANG_NORMAL);
        if (j) s += ", ";
        s += var_str;
        s += (choice >> j) & 1 ? " = -1" : " = 1";
    }
    return s;
}

void check_substitute_choice(token *p, int n, const check_report &rep, unsigned choice) {
    for (int k = 0; k < n; k += 2) {
        if (p[k].kind != K_VARIABLE) continue;
        for (size_t j = 0; j < rep.signs.size(); j++)
            if (p[k].value.variable == (int32_t)rep.signs[j])
                p[k] = make_constant((choice >> j) & 1 ? -1.0 : 1.0, p[k].level);
    }
}
