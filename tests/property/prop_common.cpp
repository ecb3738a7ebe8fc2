// The shared numeric property-check harness: see prop_common.h.
#include "prop_common.h"

#include <fcntl.h>
#include <unistd.h>

#include "core/fraction.h"
#include "core/parse.h"
#include "engine/simplify/constant.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <strings.h>

// ---------------------------------------------------------------- variables

long prop_var(const char *name) {
    // The table is filled from the front, so the first null slot both proves that the name is
    // absent and is the place to add it. A known name gives the same code on every call.
    int k = 0;
    // The search stops one short of the table's end, so this function does not fill the last slot,
    // and a table full up to there gives -1.
    for (; k < MAX_VAR_NAMES - 1 && var_names[k]; k++) {
        bool same = case_sensitive_flag ? strcmp(var_names[k], name) == 0
                                        : strcasecmp(var_names[k], name) == 0;
        if (same) return VAR_FIRST_NAMED + k;
    }
    if (k >= MAX_VAR_NAMES - 1) return -1;
    // The table keeps its own copy, so the caller's string may go away. If strdup fails the slot
    // stays null and still marks the end of the names.
    var_names[k] = strdup(name);
    if (!var_names[k]) return -1;
    return VAR_FIRST_NAMED + k;
}

// Packs base, subscript and primes into one code. The subscript is stored plus one so that a zero
// field can mean "none": subscript 0 is stored as 1, and a negative subscript adds nothing.
long prop_make_var(int base, int subscript, int primes) {
    long v = base & VAR_BASE_MASK;
    if (subscript >= 0) v += (long)(subscript + 1) << VAR_SUBSCRIPT_SHIFT;
    v += (long)primes * VAR_PRIME_STEP;
    return v;
}

std::string prop_var_name(long v) {
    int base = var_base(v);
    std::string s;
    switch (base) {
    case VC_NULL: s = "null"; break;
    case VC_E: s = "e#"; break;
    case VC_PI: s = "pi"; break;
    case VC_I: s = "i#"; break;
    case VC_SIGN: s = "sign"; break;
    case VC_ALL: s = "all"; break;
    case VC_ANSWER: s = "answer"; break;
    case VC_TEMP: s = "temp"; break;
    case VC_INTEGER: s = "integer"; break;
    default:
        // The index is checked before the table is read. A code in the named range whose slot is
        // empty prints as, say, "v3?" for index 3, so a message can still be built from a bad
        // token.
        if (base >= VAR_FIRST_NAMED && base - VAR_FIRST_NAMED < MAX_VAR_NAMES &&
            var_names[base - VAR_FIRST_NAMED])
            s = var_names[base - VAR_FIRST_NAMED];
        else if (base >= VAR_FIRST_NAMED)
            s = "v" + std::to_string(base - VAR_FIRST_NAMED) + "?";
        else
            s = "bad_variable";
    }
    int sub = var_subscript_field(v);
    // Undoes the plus one of prop_make_var: field 1 prints as "0", field 0 prints nothing.
    if (sub) s += std::to_string(sub - 1);
    // The prime count is the three bits from bit 28 up, so at most seven marks are written.
    for (int k = (int)((v >> 28) & 7); k > 0; k--) s += '\'';
    return s;
}

// e#, pi and i# have fixed values; with a subscript or primes they would be
// other variables (see var_is_const) and need a value like any other.
static bool needs_value(long v) { return v != VC_E && v != VC_PI && v != VC_I; }

// Lists each variable once, in order of first appearance. That order matters: prop_random_point
// hands out its draws in it, so the same tokens and seed give the same point.
std::vector<long> prop_vars_in(const token *p, int n) {
    std::vector<long> out;
    for (int i = 0; i < n; i++) {
        if (p[i].kind != K_VARIABLE) continue;
        long v = p[i].value.variable;
        if (!needs_value(v)) continue;
        bool seen = false;
        for (long w : out) seen = seen || w == v;
        if (!seen) out.push_back(v);
    }
    return out;
}

// ---------------------------------------------------------------- points

bool prop_point::get(long v, prop_value *x) const {
    auto it = values.find((int32_t)v);
    // On a miss *x is left as it was; the caller must look at the result.
    if (it == values.end()) return false;
    *x = it->second;
    return true;
}

static std::string fmt_value(prop_value z) {
    char buf[80];
    // 17 significant digits are enough to read the same double back, so a point printed in a
    // failure can be reproduced exactly.
    if (z.imag() == 0)
        snprintf(buf, sizeof buf, "%.17g", z.real());
    else
        snprintf(buf, sizeof buf, "(%.17g%+.17gi)", z.real(), z.imag());
    return buf;
}

std::string prop_point::to_string() const {
    std::string s;
    for (auto &kv : values) {
        if (!s.empty()) s += ", ";
        s += prop_var_name(kv.first) + "=" + fmt_value(kv.second);
    }
    return s.empty() ? "(no variables)" : s;
}

// Draws one value for each variable according to its base. The number of draws taken from rng
// depends on the options and on the kinds of variable, so a seed repeats a point only with the
// same list and options.
prop_point prop_random_point(std::mt19937 &rng, const std::vector<long> &vars,
                             const prop_point_options &opt) {
    std::uniform_real_distribution<double> mag(opt.min_abs, opt.max_abs);
    std::uniform_int_distribution<int> coin(0, 1);
    std::uniform_int_distribution<int> ints(-opt.integer_range, opt.integer_range);
    prop_point pt;
    for (long v : vars) {
        int b = var_base(v);
        if (b == VC_SIGN) {
            pt.set(v, coin(rng) ? 1.0 : -1.0);
        } else if (b == VC_INTEGER) {
            pt.set(v, (double)ints(rng));
        } else {
            // The size is drawn first and the sign separately, so with a positive min_abs the
            // value keeps its distance from 0. The imaginary part is made the same way.
            double re = mag(rng);
            if (opt.negative && coin(rng)) re = -re;
            double im = 0;
            if (opt.complex_values) {
                im = mag(rng);
                if (coin(rng)) im = -im;
            }
            pt.set(v, prop_value(re, im));
        }
    }
    return pt;
}

// ---------------------------------------------------------------- evaluation

namespace {

// Evaluates by recursion over the token array without building a tree. ok starts true and is only
// ever cleared, so one undefined step spoils the whole result. The struct borrows the tokens,
// point and options, which must outlive it.
struct evaluator {
    const token *p;
    const prop_point &pt;
    const prop_eval_options &opt;
    int true_mod;
    bool ok = true;
    double scale = 0;

    // Records the largest magnitude met on the way, which prop_close uses as a yardstick. In (1e9
    // + x) - 1e9 the rounding error belongs to 1e9 and not to the small result. Overflow or NaN
    // ends the evaluation.
    void note(prop_value z) {
        if (!std::isfinite(z.real()) || !std::isfinite(z.imag())) {
            ok = false;
            return;
        }
        double a = std::abs(z);
        if (a > scale) scale = a;
    }

    // Constants come from the token, the three fixed variables from here and the rest from the
    // point. A variable without a value makes the evaluation undefined instead of counting as 0.
    prop_value operand(const token &t) {
        prop_value z;
        if (t.kind == K_CONSTANT) {
            z = t.value.constant;
        } else if (t.kind == K_VARIABLE) {
            long v = t.value.variable;
            if (v == VC_E)
                z = M_E;
            else if (v == VC_PI)
                z = M_PI;
            else if (v == VC_I)
                z = prop_value(0, 1);
            else if (!pt.get(v, &z))
                ok = false;
        } else {
            ok = false;
        }
        note(z);
        return z;
    }

    // Infinity equals its own floor, so it has to be ruled out separately.
    static bool is_int(double x) { return std::isfinite(x) && x == std::floor(x); }

    // Powers by repeated squaring. For k = 5, binary 101, r picks up b and then b^4. A negative k
    // gives the reciprocal and k = 0 gives 1; power() keeps |k| to 64.
    static prop_value ipow(prop_value b, long k) {
        bool neg = k < 0;
        unsigned long e = neg ? (unsigned long)(-k) : (unsigned long)k;
        prop_value r = 1.0;
        while (e) {
            if (e & 1) r *= b;
            b *= b;
            e >>= 1;
        }
        return neg ? 1.0 / r : r;
    }

    // A value whose imaginary part is rounding noise (or a signed zero) is
    // taken as real, so that the branch cut of pow on the negative real axis
    // does not depend on the order of the arithmetic that produced it.
    static prop_value snap(prop_value z) {
        // For example -8 + 1e-12i becomes -8, since 1e-12 is below 1e-10 * 8. The next line does
        // the same for a value that is all but purely imaginary.
        if (std::fabs(z.imag()) <= real_snap * std::fabs(z.real())) return z.real();
        if (std::fabs(z.real()) <= real_snap * std::fabs(z.imag())) return prop_value(0, z.imag());
        return z;
    }
    static constexpr double real_snap = 1e-10;

    // A sum that cancels to within the constant arithmetic's tolerance is 0,
    // as constant folding makes it: 0.3 - (0.1+0.2) is 0, not 5.6e-17.  An
    // exact sum of integers below 2^53 is kept, as folding keeps it.  r is
    // a + b (b negated for a difference).
    static prop_value cancel(prop_value r, prop_value a, prop_value b) {
        // The limit is relative to the larger operand: 0.3 - 0.30000000000000004 is about
        // -5.6e-17, far below 5e-14 * 0.3, so it goes on to the exactness test, while 1 - 0.999 is
        // returned as it is.
        if (std::abs(r) > 5e-14 * std::max(std::abs(a), std::abs(b))) return r;
        bool exact = a.imag() == 0 && b.imag() == 0 && sum_keeps_exact(a.real(), b.real(), r.real());
        return exact ? r : 0.0;
    }

    prop_value power(prop_value a, prop_value b) {
        a = snap(a);
        b = snap(b);
        // Zero is settled first, because the later cases assume a nonzero base: 0^0 is 1, a
        // positive real exponent gives 0, and a negative or complex exponent is undefined.
        if (a == 0.0) {
            if (b == 0.0) return 1.0;
            if (b.imag() == 0 && b.real() > 0) return 0.0;
            ok = false;
            return 0.0;
        }
        // Small whole exponents avoid the complex logarithm of the general case, so (-2)^3 is
        // exactly -8 with no stray imaginary part.
        if (b.imag() == 0 && is_int(b.real()) && std::fabs(b.real()) <= 64) {
            if (a.imag() == 0) return std::pow(a.real(), b.real());
            return ipow(a, (long)b.real());
        }
        if (a.imag() == 0 && b.imag() == 0 && a.real() > 0) return std::pow(a.real(), b.real());
        double num, den;
        // Only a negative real base gets past the tests above with a zero imaginary part on both
        // sides. With an odd denominator the real root is taken instead of the principal complex
        // one.
        if (opt.odd_real_roots && a.imag() == 0 && b.imag() == 0 && f_to_fraction(b.real(), &num, &den) &&
            std::fmod(den, 2.0) != 0.0) {
            double m = std::pow(-a.real(), b.real());
            // The parity of the numerator gives the sign: with 1/3, (-8)^(1/3) is -2, and with
            // 2/3, (-8)^(2/3) is 4.
            return std::fmod(num, 2.0) == 0.0 ? m : -m;
        }
        return std::pow(a, b);
    }

    prop_value apply(int op, prop_value a, prop_value b) {
        switch (op) {
        case OP_PLUS: return cancel(a + b, a, b);
        // b is passed negated so that cancel sees the sum a + (-b) whose result is r.
        case OP_MINUS: return cancel(a - b, a, -b);
        case OP_TIMES:
        case OP_NEGATE: return a * b;
        case OP_DIVIDE:
            // Testing for exactly 0 is enough because cancel has already turned a difference of
            // mere rounding noise into 0; 1/(0.3 - (0.1+0.2)) is thus undefined and not some huge
            // number.
            if (b == 0.0) {
                ok = false;
                return 0.0;
            }
            return a / b;
        case OP_POWER: return power(a, b);
        case OP_FACTORIAL: {
            a = snap(a);
            double x = a.real();
            // Gamma(x+1) has its poles at the negative whole numbers, and a factorial of a complex
            // value is not computed. The second operand b is only a placeholder and is not read.
            if (a.imag() != 0 || (x < 0 && is_int(x))) {
                ok = false;
                return 0.0;
            }
            // Holds for fractions too: 0.5! is about 0.886. A result too large for a double
            // becomes infinite and is then rejected by note().
            double g = std::tgamma(x + 1);
            return opt.abs_factorial ? std::fabs(g) : g;
        }
        case OP_MODULUS: {
            a = snap(a);
            b = snap(b);
            if (a.imag() != 0 || b.imag() != 0 || b.real() == 0) {
                ok = false;
                return 0.0;
            }
            // A quotient within rounding of a whole number lies on the jump
            // of the modulus, where rounding alone decides between a
            // remainder near 0 and one near the divisor: the point says
            // nothing, unless the operands are exact whole numbers.
            double q = a.real() / b.real();
            bool whole = is_int(a.real()) && is_int(b.real());
            // With 0.3 % 0.1 the computed quotient is 2.9999999999999996, so the point is dropped;
            // 6 % 3 also has a whole quotient but passes because both operands are whole.
            if (!whole && std::fabs(q - std::nearbyint(q)) <= 1e-12 * std::max(1.0, std::fabs(q))) {
                ok = false;
                return 0.0;
            }
            double r = std::fmod(a.real(), b.real());
            // fmod takes the sign of the dividend, so -7 % 3 gives -1. With true_mod the size of
            // the divisor is added, which makes it 2, and -7 % -3 gives 2 as well.
            if (true_mod && r < 0) r += std::fabs(b.real());
            return r;
        }
        default: ok = false; return 0.0;
        }
    }

    // Value of the tokens first..last (both included, first and last operands).
    prop_value range(int first, int last) {
        if (!ok) return 0.0;
        if (first == last) return operand(p[first]);
        // The lowest operator level in the range marks its outermost group; anything deeper is
        // inside parentheses. Operators sit at every second place, hence the steps of 2.
        int L = p[first + 1].level;
        for (int i = first + 3; i < last; i += 2)
            if (p[i].level < L) L = p[i].level;
        prop_value acc = 0.0;
        int op = 0;
        int start = first;
        // Runs one place past the last operand so that the final piece is closed by the same code.
        // For a + b*c with levels 1 and 2, the * is skipped, and at the end the range b*c is
        // evaluated as one operand.
        for (int i = first + 1; i <= last + 1; i += 2) {
            if (i <= last && p[i].level != L) continue;
            prop_value v = range(start, i - 1);
            // op is 0 only until the first piece has been read. Later pieces are folded in from
            // the left, so a - b - c is (a - b) - c.
            acc = op ? apply(op, acc, v) : v;
            note(acc);
            if (!ok) return 0.0;
            if (i <= last) op = p[i].value.op;
            start = i + 1;
        }
        return acc;
    }
};

}  // namespace

prop_value prop_eval_ex(const token *p, int n, const prop_point &pt, bool *ok,
                        const prop_eval_options &opt, double *scale) {
    // The outputs are set to failure first, so each early return below reports an undefined value.
    if (ok) *ok = false;
    if (scale) *scale = 0;
    // Operands and operators alternate, beginning and ending with an operand, so a valid length is
    // odd.
    if (!p || n < 1 || (n & 1) == 0) return 0.0;
    // evaluator::range relies on this alternation and does not check it again when it steps
    // through the array.
    for (int i = 0; i < n; i++) {
        bool want_op = (i & 1) != 0;
        if ((p[i].kind == K_OPERATOR) != want_op) return 0.0;
        if (!want_op && p[i].kind != K_CONSTANT && p[i].kind != K_VARIABLE) return 0.0;
    }
    // A negative option means that the program's current true_modulus setting decides.
    evaluator e{p, pt, opt, opt.true_modulus < 0 ? true_modulus : opt.true_modulus};
    prop_value v = e.range(0, n - 1);
    if (ok) *ok = e.ok;
    if (scale) *scale = e.scale;
    return v;
}

prop_value prop_eval(const token *p, int n, const prop_point &pt, bool *ok) {
    return prop_eval_ex(p, n, pt, ok, prop_eval_options{}, nullptr);
}

// ---------------------------------------------------------------- random expressions

namespace {

// Children are indices into generator::nodes and not pointers, because the vector may move its
// elements while the tree is still growing.
struct gnode {
    token leaf;   // when op == 0
    int op = 0;   // operator code, 0 for a leaf
    int left = -1, right = -1;
};

// Works in two passes: tree() builds the nodes, then emit() writes them to out as leveled tokens.
// All randomness comes from rng, so a seed together with the options fixes the expression.
struct generator {
    std::mt19937 &rng;
    const prop_gen_options &opt;
    std::vector<gnode> nodes;
    std::vector<token> out;

    double uniform() { return std::uniform_real_distribution<double>(0, 1)(rng); }
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

    int add(gnode g) {
        nodes.push_back(g);
        return (int)nodes.size() - 1;
    }
    int constant(double d) {
        gnode g;
        g.leaf = make_constant(d, 1);
        return add(g);
    }

    int leaf() {
        std::vector<int> kinds;  // 0 var, 1 sign, 2 int, 3 fraction, 4 real, 5 e, 6 pi, 7 i, 8 decimal
        bool have_vars = !opt.vars.empty() || !opt.sign_vars.empty();
        // var_prob chooses between variables and constants; within the chosen group each enabled
        // kind is equally likely.
        if (have_vars && uniform() < opt.var_prob) {
            if (!opt.vars.empty()) kinds.push_back(0);
            if (!opt.sign_vars.empty()) kinds.push_back(1);
        } else {
            if (opt.small_ints) kinds.push_back(2);
            if (opt.fractions) kinds.push_back(3);
            if (opt.real_constants) kinds.push_back(4);
            if (opt.decimals) kinds.push_back(8);
            if (opt.use_e) kinds.push_back(5);
            if (opt.use_pi) kinds.push_back(6);
            if (opt.use_i) kinds.push_back(7);
            // With every kind of constant turned off, a variable is used after all, and with no
            // variables either, a small integer, so there is something to pick below.
            if (kinds.empty()) {
                if (!opt.vars.empty()) kinds.push_back(0);
                if (!opt.sign_vars.empty()) kinds.push_back(1);
            }
            if (kinds.empty()) kinds.push_back(2);
        }
        int k = kinds[pick(0, (int)kinds.size() - 1)];
        gnode g;
        switch (k) {
        case 0: g.leaf = make_variable(opt.vars[pick(0, (int)opt.vars.size() - 1)], 1); break;
        case 1:
            g.leaf = make_variable(opt.sign_vars[pick(0, (int)opt.sign_vars.size() - 1)], 1);
            break;
        case 2: {
            int k = pick(opt.negatives ? -5 : 0, 5);
            // A forbidden zero becomes 1 instead of being drawn again, so 1 comes up twice as
            // often in that case.
            if (k == 0 && !opt.zero) k = 1;
            g.leaf = make_constant(k, 1);
            break;
        }
        case 3: {
            // These are all exact in binary, so arithmetic on them brings in little rounding; the
            // decimals of kind 8 are the opposite.
            static const double fr[] = {0.5, 0.25, 0.75, 1.5, 2.5, 1.25, 3.75, 0.125};
            double d = fr[pick(0, 7)];
            if (opt.negatives && pick(0, 1)) d = -d;
            g.leaf = make_constant(d, 1);
            break;
        }
        case 4: {
            double d = std::uniform_real_distribution<double>(opt.negatives ? -5 : 0, 5)(rng);
            g.leaf = make_constant(d, 1);
            break;
        }
        case 8: {
            // Values that doubles can only approximate, along with close neighbours such as 0.3
            // and 0.1 + 0.2, which differ in the last bits. They exercise the places where nearly
            // equal constants must be handled. The pick below must match the list's length.
            static const double dec[] = {0.1, 0.2, 0.3, 0.1 + 0.2, 0.7, 1.1, 1.0 / 3.0,
                                         2.0 / 3.0, 0.33333333333333337, 1.0000000000000002};
            double d = dec[pick(0, 9)];
            if (opt.negatives && pick(0, 1)) d = -d;
            g.leaf = make_constant(d, 1);
            break;
        }
        case 5: g.leaf = make_variable(VC_E, 1); break;
        case 6: g.leaf = make_variable(VC_PI, 1); break;
        default: g.leaf = make_variable(VC_I, 1); break;
        }
        return add(g);
    }

    // Divisors of both signs, so that either modulus setting's sign rule is
    // exercised, and a few that are not integers.
    double modulus_divisor() {
        static const double non_integer[] = {2.5, -1.5, 0.75};
        if (pick(0, 7) == 0) return non_integer[pick(0, 2)];
        // Starting at 2 keeps out a zero divisor, and also 1, which would leave remainder 0 for
        // every whole number.
        int k = pick(2, 7);
        return pick(0, 1) ? -k : k;
    }

    int tree(int depth) {
        // The leaf chance does not apply at depth 0, so the root is an operator unless there are
        // no operators to choose from or max_depth is not positive.
        if (opt.ops.empty() || depth >= opt.max_depth || (depth > 0 && uniform() < opt.leaf_prob))
            return leaf();
        int op = opt.ops[pick(0, (int)opt.ops.size() - 1)];
        gnode g;
        g.op = op;
        switch (op) {
        case OP_POWER: {
            g.left = tree(depth + 1);
            if (opt.const_exponents) {
                // 2 and 3 are listed twice to make them twice as likely as the others.
                static const double ex[] = {-2, -1, 0, 1, 2, 3, 0.5, 1.5, 2, 3};
                g.right = constant(ex[pick(0, 9)]);
            } else {
                g.right = tree(depth + 1);
            }
            break;
        }
        case OP_FACTORIAL:
            // A constant operand stops at 6, so the factorial is at most 720. The 0 on the right
            // is the placeholder that gives factorial the shape of a binary operator; prop_format
            // leaves it out.
            g.left = opt.factorial_const ? constant(pick(0, 6)) : tree(depth + 1);
            g.right = constant(0);
            break;
        case OP_MODULUS:
            g.left = tree(depth + 1);
            g.right = opt.modulus_const ? constant(modulus_divisor()) : tree(depth + 1);
            break;
        default:
            g.left = tree(depth + 1);
            g.right = tree(depth + 1);
        }
        return add(g);
    }

    // Number of needless extra levels to put around an operand, which yields input that is valid
    // but not in normal form.
    int extra() {
        if (opt.untidy <= 0 || uniform() >= opt.untidy_prob) return 0;
        return pick(1, opt.untidy);
    }

    static int op_class(int op) {
        if (op == OP_PLUS || op == OP_MINUS) return 1;
        if (op == OP_TIMES || op == OP_DIVIDE) return 2;
        return 0;
    }

    // Emits node k as an operand whose group operators sit at `level`
    // (a leaf is written at `level` plus any wrapping).
    void emit(int k, int level, bool exact) {
        // Keeping a reference is fine here because emit only reads nodes; it appends to out alone.
        const gnode &g = nodes[k];
        if (!exact) level += extra();
        if (g.op == 0) {
            token t = g.leaf;
            t.level = level;
            out.push_back(t);
            return;
        }
        const gnode &l = nodes[g.left];
        if (l.op == 0) {
            emit(g.left, level, false);
        } else if (op_class(g.op) && op_class(g.op) == op_class(l.op) &&
                   uniform() < opt.flatten_prob) {
            // The child must land on exactly this level to join the group, so extra levels are
            // ruled out by passing true.
            emit(g.left, level, true);  // (a+b)-c written a+b-c: left to right
        } else {
            emit(g.left, level + 1, false);
        }
        out.push_back(make_operator(g.op, level));
        // A right operand with an operator of its own goes at least one level deeper, even if its
        // class is the same: a-(b+c) must not turn into a-b+c.
        const gnode &r = nodes[g.right];
        if (g.op == OP_FACTORIAL)
            emit(g.right, level, true);
        else
            emit(g.right, r.op == 0 ? level : level + 1, false);
    }
};

}  // namespace

std::vector<token> prop_random_expr(std::mt19937 &rng, const prop_gen_options &opt) {
    generator g{rng, opt, {}, {}};
    int root = g.tree(0);
    // A top level above 1 wraps the whole expression in redundant parentheses, which does not
    // change its value.
    int top = opt.max_top_level > 1 ? g.pick(1, opt.max_top_level) : 1;
    g.emit(root, top, true);
    return g.out;
}

// ---------------------------------------------------------------- structure checks

static bool fail(std::string *why, const std::string &msg) {
    if (why) *why = msg;
    return false;
}

bool prop_well_formed(const token *p, int n, std::string *why) {
    if (n < 1 || (n & 1) == 0 || n > n_tokens)
        return fail(why, "bad length " + std::to_string(n));
    for (int i = 0; i < n; i++) {
        const token &t = p[i];
        std::string at = " at " + std::to_string(i);
        if (t.level < 1) return fail(why, "level below 1" + at);
        if (i & 1) {
            if (t.kind != K_OPERATOR) return fail(why, "operand in operator place" + at);
            // The range test covers the codes from OP_PLUS to OP_MODULUS. OP_NEGATE is refused
            // here although the evaluator can compute it.
            if (t.value.op < OP_PLUS || t.value.op > OP_MODULUS || t.value.op == OP_NEGATE)
                return fail(why, "bad operator code" + at);
        } else {
            if (t.kind != K_CONSTANT && t.kind != K_VARIABLE)
                return fail(why, "bad operand kind" + at);
            // An operand must be at least as deep as the operators on both sides. a:1 +:2 b:2
            // fails at 0, since the parenthesis would open between a and its own operator.
            if ((i > 0 && t.level < p[i - 1].level) || (i + 1 < n && t.level < p[i + 1].level))
                return fail(why, "operand shallower than a neighbouring operator" + at);
        }
    }
    return true;
}

namespace {
int nf_class(int op) {
    if (op == OP_PLUS || op == OP_MINUS) return 1;
    if (op == OP_TIMES || op == OP_DIVIDE) return 2;
    // The offset keeps these classes apart from 1 and 2, and lets nf_range recognise them by
    // testing for 10 or more.
    return 10 + op;  // a class of its own, single operator only
}

// Checks the range as a group at level L inside a group of class parent_class
// (0 at the top).
bool nf_range(const token *p, int first, int last, int L, int parent_class, std::string *why) {
    std::string at = " at " + std::to_string(first);
    // Reached only when the whole expression is a single operand; nested calls are made only for
    // ranges that hold an operator.
    if (first == last) {
        if (p[first].level != L) return fail(why, "lone operand not at its group's level" + at);
        return true;
    }
    int m = p[first + 1].level;
    for (int i = first + 3; i < last; i += 2) m = std::min(m, p[i].level);
    // The lowest level has to be exactly the one due. A higher one means needless parentheses: a:2
    // +:2 b:2 fails at the top, where 1 is due.
    if (m != L)
        return fail(why, "group at level " + std::to_string(m) + " where " + std::to_string(L) +
                             " is due" + at);
    int cls = -1, count = 0;
    for (int i = first + 1; i < last; i += 2) {
        if (p[i].level != L) continue;
        int c = nf_class(p[i].value.op);
        if (cls >= 0 && c != cls) return fail(why, "mixed operator classes in one group" + at);
        cls = c;
        count++;
    }
    if (cls >= 10 && count > 1) return fail(why, "power, factorial or modulus group with more "
                                                 "than one operator" + at);
    // Catches (a+b)+c and equally a-(b-c): a sum directly inside a sum, or a product inside a
    // product, should have been merged into one group.
    if (cls < 10 && cls == parent_class) return fail(why, "unmerged group of the same class" + at);
    int start = first;
    // Splits the range at the level L operators in the same way as evaluator::range, one place
    // past the end included.
    for (int i = first + 1; i <= last + 1; i += 2) {
        if (i <= last && p[i].level != L) continue;
        int s = start, e = i - 1;
        if (s == e) {
            // A single operand must stand at the group's own level; only a piece with operators
            // goes one level down.
            if (p[s].level != L) return fail(why, "lone operand wrapped at " + std::to_string(s));
        } else if (!nf_range(p, s, e, L + 1, cls, why)) {
            return false;
        }
        start = i + 1;
    }
    return true;
}
}  // namespace

bool prop_normal_form(const token *p, int n, std::string *why) {
    // nf_range reads the tokens without checks of its own, so the shape has to be confirmed first.
    if (!prop_well_formed(p, n, why)) return false;
    return nf_range(p, 0, n - 1, 1, 0, why);
}

bool prop_same_tokens(const token *a, int na, const token *b, int nb) {
    if (na != nb) return false;
    for (int i = 0; i < na; i++) {
        if (a[i].kind != b[i].kind || a[i].level != b[i].level) return false;
        if (a[i].kind == K_CONSTANT) {
            // Compares the bits, so 0.0 and -0.0 count as different and a NaN matches an identical
            // NaN, which == would get wrong for this purpose.
            if (memcmp(&a[i].value.constant, &b[i].value.constant, sizeof(double)) != 0)
                return false;
        } else if (a[i].value.variable != b[i].value.variable) {
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------- printing

static std::string token_text(const token &t) {
    if (t.kind == K_CONSTANT) {
        char buf[40];
        // 15 digits hide the last bits: 0.1 + 0.2 prints as 0.3. Two constants that
        // prop_same_tokens tells apart can therefore look alike in prop_format and prop_dump.
        snprintf(buf, sizeof buf, "%.15g", t.value.constant);
        return buf;
    }
    if (t.kind == K_VARIABLE) return prop_var_name(t.value.variable);
    if (t.kind == K_OPERATOR) {
        switch (t.value.op) {
        case OP_PLUS: return "+";
        case OP_MINUS: return "-";
        case OP_TIMES: return "*";
        case OP_DIVIDE: return "/";
        case OP_POWER: return "^";
        case OP_FACTORIAL: return "!";
        case OP_NEGATE: return "(negate)";
        case OP_MODULUS: return "%";
        default: return "(op " + std::to_string(t.value.op) + ")";
        }
    }
    return "(kind " + std::to_string(t.kind) + ")";
}

std::string prop_format(const token *p, int n) {
    std::string s;
    // cur is the level reached so far, and cur - 1 parentheses are open. The tokens a:2 +:2 b:2
    // *:1 c:1 come out as "(a + b)*c".
    int cur = 1;
    for (int i = 0; i < n; i++) {
        const token &t = p[i];
        // The dummy operand of a factorial is not shown.
        if (i > 0 && (i & 1) == 0 && p[i - 1].kind == K_OPERATOR &&
            p[i - 1].value.op == OP_FACTORIAL && t.kind == K_CONSTANT && t.value.constant == 0)
            continue;
        for (; cur < t.level; cur++) s += '(';
        // Parentheses are closed before the token is written, so they end up right after the
        // previous operand.
        for (; cur > t.level && cur > 1; cur--) s += ')';
        std::string x = token_text(t);
        // (-2)^x: a unary minus binds less tightly than ^ and !
        if (t.kind == K_CONSTANT && t.value.constant < 0 && i + 1 < n &&
            p[i + 1].kind == K_OPERATOR && p[i + 1].level == t.level &&
            (p[i + 1].value.op == OP_POWER || p[i + 1].value.op == OP_FACTORIAL))
            x = "(" + x + ")";
        if (t.kind == K_OPERATOR && (t.value.op == OP_PLUS || t.value.op == OP_MINUS ||
                                     t.value.op == OP_MODULUS))
            s += " " + x + " ";
        else
            s += x;
    }
    for (; cur > 1; cur--) s += ')';
    return s;
}

std::string prop_dump(const token *p, int n) {
    // Writes each token with its level, including factorial placeholders and redundant levels that
    // may be hard to see in prop_format.
    std::string s;
    for (int i = 0; i < n; i++) {
        if (i) s += ' ';
        s += token_text(p[i]) + ":" + std::to_string(p[i].level);
    }
    return s;
}

// ---------------------------------------------------------------- comparison

bool prop_close(prop_value a, prop_value b, double scale, const prop_compare_options &opt) {
    double d = std::abs(a - b);
    // The absolute test comes first, so two results near 0 can agree where a relative test would
    // be too strict. A NaN difference fails both tests.
    if (d <= opt.abs_tol) return true;
    double m = std::max({std::abs(a), std::abs(b), scale});
    return d <= opt.rel_tol * m;
}

static std::vector<long> union_vars(const token *a, int na, const token *b, int nb) {
    std::vector<long> v = prop_vars_in(a, na);
    // A variable found in only one expression still gets a value, so both sides can be evaluated
    // at the same point.
    for (long w : prop_vars_in(b, nb)) {
        bool seen = false;
        for (long x : v) seen = seen || x == w;
        if (!seen) v.push_back(w);
    }
    return v;
}

// How sensitive a's value va at pt is to its real and complex variables: the
// relative change of the value over the relative change 1e-7 of every such
// variable, at least 1; infinity where the value jumps or becomes undefined.
// Near a pole or a jump two correct forms of one expression round apart by
// far more than the tolerance, so the tolerance grows with it.
static double sensitivity(const token *a, int na, const prop_point &pt, prop_value va,
                          const prop_eval_options &eval) {
    constexpr double step = 1e-7;
    prop_point moved = pt;
    bool any = false;
    for (auto &kv : moved.values) {
        // Sign and integer variables stay put, since a slightly moved value would no longer be a
        // legal one for them.
        int base = var_base(kv.first);
        if (base == VC_SIGN || base == VC_INTEGER) continue;
        kv.second *= 1 + step;
        any = true;
    }
    if (!any) return 1;
    bool ok;
    prop_value vm = prop_eval_ex(a, na, moved, &ok, eval, nullptr);
    if (!ok || !std::isfinite(std::abs(vm))) return HUGE_VAL;
    double m = std::abs(va);
    // A relative change of 0 has no meaning, so the tolerance is left as it is.
    if (m == 0) return 1;
    // For x^3 this is about 3; for 1/(x-1) at x = 1.001 it is about 1000, since the value changes
    // a thousand times faster than x.
    return std::max(1.0, std::abs(vm - va) / (m * step));
}

// Compares at one point; returns -1 skipped, 0 different, 1 same.
static int compare_one(const token *a, int na, const token *b, int nb, const prop_point &pt,
                       const prop_compare_options &opt, std::string *detail) {
    bool oka, okb;
    double sa, sb;
    prop_value va = prop_eval_ex(a, na, pt, &oka, opt.eval, &sa);
    prop_value vb = prop_eval_ex(b, nb, pt, &okb, opt.eval, &sb);
    // A point where either side is undefined is left out and not counted as a difference. Callers
    // guard against too many of these with min_compared.
    if (!oka || !okb) return -1;
    if (prop_close(va, vb, std::max(sa, sb), opt)) return 1;
    // Worked out only after the plain test has failed, as it costs another evaluation.
    double cond = sensitivity(a, na, pt, va, opt.eval);
    if (cond > 1e4) return -1;  // a pole or a jump: no fair comparison here
    prop_compare_options wide = opt;
    // cond is at least 1, so the tolerance can only grow: a sensitivity of 10 allows 100 times the
    // relative error. abs_tol is unchanged.
    wide.rel_tol *= cond * cond;
    if (prop_close(va, vb, std::max(sa, sb), wide)) return 1;
    *detail = "at " + pt.to_string() + ": first = " + fmt_value(va) +
              ", second = " + fmt_value(vb);
    return 0;
}

// Counts one point's verdict (-1 skipped, 0 differs, 1 agrees) in r; true
// when the points differ, which ends the comparison.
static bool tally_point(int verdict, prop_compare_result *r) {
    if (verdict < 0) {
        r->skipped++;
        return false;
    }
    r->compared++;
    if (verdict == 0) r->same = false;
    return verdict == 0;
}

prop_compare_result prop_compare_at(const token *a, int na, const token *b, int nb,
                                    const std::vector<prop_point> &points,
                                    const prop_compare_options &opt) {
    prop_compare_result r;
    for (const prop_point &pt : points) {
        if (tally_point(compare_one(a, na, b, nb, pt, opt, &r.detail), &r)) return r;
    }
    // Too few usable points is a failure, so expressions that are undefined nearly everywhere do
    // not pass without having been compared.
    if (r.compared < opt.min_compared) {
        r.same = false;
        r.detail = "only " + std::to_string(r.compared) + " of " +
                   std::to_string(r.compared + r.skipped) + " points could be compared";
    }
    return r;
}

prop_compare_result prop_compare(const token *a, int na, const token *b, int nb, std::mt19937 &rng,
                                 const prop_compare_options &opt) {
    prop_compare_result r;
    std::vector<long> vars = union_vars(a, na, b, nb);
    // Skipped points are replaced by new draws until n_points have been compared; max_tries bounds
    // the loop when most points are undefined.
    for (int t = 0; t < opt.max_tries && r.compared < opt.n_points; t++) {
        prop_point pt = prop_random_point(rng, vars, opt.point);
        if (tally_point(compare_one(a, na, b, nb, pt, opt, &r.detail), &r)) return r;
        if (vars.empty()) break;  // every point is the same point
    }
    // Without variables there is just one point to try, so no more than one comparison can be
    // asked for.
    int need = vars.empty() ? std::min(opt.min_compared, 1) : opt.min_compared;
    if (r.compared < need) {
        r.same = false;
        r.detail = "only " + std::to_string(r.compared) + " of " +
                   std::to_string(r.compared + r.skipped) + " points could be compared";
    }
    return r;
}

static testing::AssertionResult report(const prop_compare_result &r, const token *a, int na,
                                       const token *b, int nb, const std::string &seed) {
    if (r.same) return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "values differ" << seed << "\n  first:  " << prop_format(a, na)
           << "\n          " << prop_dump(a, na) << "\n  second: " << prop_format(b, nb)
           << "\n          " << prop_dump(b, nb) << "\n  " << r.detail;
}

testing::AssertionResult prop_same_value(const token *a, int na, const token *b, int nb,
                                         unsigned seed, const prop_compare_options &opt) {
    // The generator is seeded afresh on each call and the seed goes into the failure message, so a
    // failing run can be repeated.
    std::mt19937 rng(seed);
    prop_compare_result r = prop_compare(a, na, b, nb, rng, opt);
    return report(r, a, na, b, nb, " (seed " + std::to_string(seed) + ")");
}

testing::AssertionResult prop_same_value(const token *a, int na, const token *b, int nb,
                                         const std::vector<prop_point> &points,
                                         const prop_compare_options &opt) {
    prop_compare_result r = prop_compare_at(a, na, b, nb, points, opt);
    return report(r, a, na, b, nb, "");
}

// ---------------------------------------------------------------- parsing

std::vector<token> prop_parse(const char *text) {
    std::vector<token> buf((size_t)n_tokens);
    int n = 0;
    // A failed parse gives an empty vector, whatever count was left behind; callers can test for
    // that.
    if (!parse_section(buf.data(), &n, text)) n = 0;
    buf.resize((size_t)n);
    return buf;
}

// Moves both sides one level down so that the new operator at level 1 is the outermost. Joining
// a+b and c with * gives a:2 +:2 b:2 *:1 c:2. A lone operand ends up wrapped as well, so the
// result is well formed but need not be in normal form.
std::vector<token> prop_join(const std::vector<token> &a, int op, const std::vector<token> &b) {
    std::vector<token> r;
    r.reserve(a.size() + b.size() + 1);
    for (token t : a) {
        t.level++;
        r.push_back(t);
    }
    r.push_back(make_operator(op, 1));
    for (token t : b) {
        t.level++;
        r.push_back(t);
    }
    return r;
}

prop_quiet_stdout::prop_quiet_stdout() {
    // Opened once and shared by all objects of this type, so it is not closed again.
    static int null = open("/dev/null", O_WRONLY);
    if (null < 0) return;
    // Text already buffered belongs to the real output and must leave before descriptor 1 is
    // redirected.
    fflush(stdout);
    saved = dup(1);
    dup2(null, 1);
}

void prop_quiet_stdout::restore() {
    if (saved < 0) return;
    // Flushed while descriptor 1 still leads to /dev/null; otherwise text printed in the quiet
    // stretch would appear after the switch back.
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    // Marks the output as restored, so a second call does nothing.
    saved = -1;
}
