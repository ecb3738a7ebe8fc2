// The shared numeric property-check harness.
//
// Every rewriting pass must keep the value of an expression.  This harness
// evaluates token arrays (core/expr.h) in complex doubles at given variable
// values, makes random points and random well-formed expressions from a
// seeded std::mt19937, compares two expressions at several points with a
// relative tolerance, and prints expressions for failure messages.
//
// Typical use in a property test (tests/property/*.cpp, linked with vxcore):
//
//   std::mt19937 rng(seed);
//   prop_gen_options g;
//   g.vars = {prop_var("x"), prop_var("y")};
//   std::vector<token> e = prop_random_expr(rng, g);
//   std::vector<token> r = e;           // copy, then rewrite r in place
//   int nr = (int)r.size();
//   my_pass(r.data(), &nr);
//   EXPECT_TRUE(prop_same_value(e.data(), (int)e.size(), r.data(), nr, seed));
//
// The evaluator reads levels exactly as expr.h describes them: in a range of
// tokens the operators of the smallest level form the group, the runs between
// them are its operands, and the group's operators are applied left to right
// (no precedence inside a group).  It does not need normal form.
#pragma once

#include <complex>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/expr.h"

using prop_value = std::complex<double>;

// ---------------------------------------------------------------- variables

// The encoded named variable for name, appended to var_names when new (the
// comparison follows case_sensitive_flag like the parser).  -1 when the name
// table is full.  Names are freed by clear_all().
long prop_var(const char *name);
// Encoded variable from its parts: base code (VC_SIGN, VC_TEMP, ... or a
// named code), subscript (-1 for none, else 0..62) and prime count (0..7).
long prop_make_var(int base, int subscript = -1, int primes = 0);
// sign (subscript -1) or sign<subscript>.
inline long prop_sign_var(int subscript = -1) { return prop_make_var(VC_SIGN, subscript); }
// Printable name of a variable: e#, pi, i#, sign3, temp, integer, x', ...
std::string prop_var_name(long v);
// Distinct variables of an expression that need a value at a point: every
// variable except e#, pi and i#, in order of first appearance.
std::vector<long> prop_vars_in(const token *p, int n);

// ---------------------------------------------------------------- points

// Values of the variables at one point, keyed by the encoded variable (all 32
// bits: subscript and primes make different variables).
struct prop_point {
    std::map<int32_t, prop_value> values;
    void set(long v, prop_value x) { values[(int32_t)v] = x; }
    bool get(long v, prop_value *x) const;
    std::string to_string() const;  // "x=1.25, sign1=-1"
};

struct prop_point_options {
    double min_abs = 0.3;         // magnitude range of random real parts
    double max_abs = 2.5;
    bool negative = true;         // real parts may be negative
    bool complex_values = false;  // ordinary variables also get an imaginary part
    int integer_range = 5;        // VC_INTEGER variables get integers in [-r, r]
};

// A random point for the given variables: sign variables get +1 or -1,
// VC_INTEGER variables an integer, every other variable a real (or complex)
// value with magnitude in [min_abs, max_abs].
prop_point prop_random_point(std::mt19937 &rng, const std::vector<long> &vars,
                             const prop_point_options &opt = {});

// ---------------------------------------------------------------- evaluation

struct prop_eval_options {
    // Factorial: tgamma(x+1) for real x (undefined at negative integers).  With
    // abs_factorial set, |tgamma(x+1)|.
    bool abs_factorial = false;
    // A negative real base to a real exponent that is a simple fraction with
    // an odd denominator: with odd_real_roots set, the real root that
    // Vorelix takes ((-8)^(1/3) = -2, (-8)^(2/3) = 4); otherwise the
    // principal value.
    bool odd_real_roots = false;
    // Modulus: fmod for real values; a negative result gets |divisor| added
    // when true_modulus is 1; -1 follows the global option true_modulus.
    int true_modulus = -1;
};

// Value of the expression at pt.  Arithmetic is complex; a power of a positive
// real base to a real exponent, and any base to an integer exponent, are
// computed in real or repeated-multiplication form so that they stay exact
// where the rewrites expect it; other powers use the principal value
// (std::pow).  Before a power, factorial or modulus, a value whose imaginary
// part is below 1e-10 of its real part is taken as real, so that rounding
// noise never decides which side of the branch cut a negative base is on.  *ok (may be null) becomes false when the
// array is malformed, a variable has no value at pt, or an operation is
// undefined or not finite: division by 0, 0 to a non-positive power,
// factorial of a non-real value or a negative integer, modulus of non-real
// values or by 0.  e#, pi and i# have their values; OP_NEGATE is read as
// OP_TIMES (it only occurs inside the parser).
prop_value prop_eval(const token *p, int n, const prop_point &pt, bool *ok);
// Same, with options; *scale (may be null) receives the largest magnitude of
// any operand or intermediate result, a measure of the rounding to expect.
prop_value prop_eval_ex(const token *p, int n, const prop_point &pt, bool *ok,
                        const prop_eval_options &opt, double *scale);

// ---------------------------------------------------------------- random expressions

struct prop_gen_options {
    int max_depth = 4;          // depth of the operator tree (0: a single operand)
    double leaf_prob = 0.25;    // chance that a node above max_depth is a leaf anyway
    // Binary operators to use; OP_FACTORIAL and OP_MODULUS may be added.
    std::vector<int> ops = {OP_PLUS, OP_MINUS, OP_TIMES, OP_DIVIDE, OP_POWER};
    std::vector<long> vars;       // ordinary variables to use (see prop_var)
    std::vector<long> sign_vars;  // sign variables to use (see prop_sign_var)
    double var_prob = 0.5;        // chance that a leaf is a variable when there are some
    // Constants.
    bool small_ints = true;     // integers 0..5
    bool zero = true;           // ... including 0 (false: 1 instead, fewer divisions by 0)
    bool fractions = true;      // binary fractions such as 0.5, 1.25, 3.75
    bool negatives = true;      // negative integers and fractions as well
    bool real_constants = false;  // arbitrary reals such as 1.8376
    // Decimal constants that binary fractions miss: 0.1, 1/3, and pairs that
    // differ only in their last digits (0.3 and 0.1+0.2), so that nearly
    // equal and nearly opposite constants meet.
    bool decimals = true;
    bool use_e = false;         // e# (VC_E)
    bool use_pi = false;        // pi (VC_PI)
    bool use_i = false;         // i# (VC_I)
    // Operator operands.
    bool const_exponents = true;   // powers get a constant exponent (-2..3, 0.5, 1.5)
    bool factorial_const = true;   // factorials only of integer constants 0..6
    bool modulus_const = true;     // modulus only by constant divisors: integers
                                   // 2..7 of both signs and a few non-integers
    // Untidiness: valid levels that organize has to clean up.
    int untidy = 2;             // most extra levels wrapped around a subtree or operand
    double untidy_prob = 0.3;   // chance of wrapping a subtree or operand
    double flatten_prob = 0.5;  // chance that a left operand of the same class shares
                                // the parent's level, as in a+b-c for (a+b)-c
    int max_top_level = 2;      // the outermost level is 1..max_top_level
};

// A random well-formed expression (odd length, operands and operators
// alternating, no operand shallower than a neighbouring operator, one operator
// class per group, each power, factorial and modulus a group of its own),
// usually not in level normal form.
std::vector<token> prop_random_expr(std::mt19937 &rng, const prop_gen_options &opt = {});

// ---------------------------------------------------------------- structure checks

// True when the array satisfies the expression invariants (odd length within
// n_tokens, alternation, kinds, levels >= 1, no operand shallower than a
// neighbouring operator).  Independent of the check build.
bool prop_well_formed(const token *p, int n, std::string *why = nullptr);
// True when the array is in level normal form: top operators at
// level 1, lone operands at their group's level, sub-groups exactly one level
// deeper, one class per group, no sum in a sum or product in a product, and
// each power, factorial and modulus a group with a single operator.
bool prop_normal_form(const token *p, int n, std::string *why = nullptr);
// Token-by-token equality (kind, level, and value: the double for constants,
// the 4 bytes for variables and operators).
bool prop_same_tokens(const token *a, int na, const token *b, int nb);

// ---------------------------------------------------------------- printing

// Infix with parentheses rebuilt from the levels (like the real listing, but
// every level change shows: untidy levels print as extra parentheses).
std::string prop_format(const token *p, int n);
// Every token with its level: "x:1 +:1 2:2".
std::string prop_dump(const token *p, int n);

// ---------------------------------------------------------------- comparison

struct prop_compare_options {
    int n_points = 6;        // points at which both sides must be compared
    int max_tries = 40;      // points tried in all, including skipped ones
    int min_compared = 1;    // fewer compared points is a failure
    double rel_tol = 1e-9;   // |a-b| <= rel_tol * max(|a|, |b|, scale of both)
    double abs_tol = 1e-12;  // ... or |a-b| <= abs_tol
    prop_point_options point;
    prop_eval_options eval;
};

struct prop_compare_result {
    bool same = true;    // no compared point differed, and enough were compared
    int compared = 0;    // points where both sides were defined and finite
    int skipped = 0;     // points where either side was not
    std::string detail;  // what went wrong (the failing point and values)
};

// Compares a and b at random points over the union of their variables.
prop_compare_result prop_compare(const token *a, int na, const token *b, int nb, std::mt19937 &rng,
                                 const prop_compare_options &opt = {});
// Compares a and b at the given points.
prop_compare_result prop_compare_at(const token *a, int na, const token *b, int nb,
                                    const std::vector<prop_point> &points,
                                    const prop_compare_options &opt = {});
// True when two values agree within the tolerance (scale as from prop_eval_ex).
bool prop_close(prop_value a, prop_value b, double scale, const prop_compare_options &opt = {});

// GoogleTest form: succeeds when prop_compare agrees; on failure the message
// holds the seed, both expressions (infix and levels) and the failing point.
testing::AssertionResult prop_same_value(const token *a, int na, const token *b, int nb,
                                         unsigned seed, const prop_compare_options &opt = {});
testing::AssertionResult prop_same_value(const token *a, int na, const token *b, int nb,
                                         const std::vector<prop_point> &points,
                                         const prop_compare_options &opt = {});
// Convenience for std::vector<token>.
inline testing::AssertionResult prop_same_value(const std::vector<token> &a,
                                                const std::vector<token> &b, unsigned seed,
                                                const prop_compare_options &opt = {}) {
    return prop_same_value(a.data(), (int)a.size(), b.data(), (int)b.size(), seed, opt);
}

// ---------------------------------------------------------------- output

// Sends standard output to /dev/null while it lives (messages of the passes
// such as "Divide by zero error."), cheaply enough for a run per expression.
class prop_quiet_stdout {
public:
    prop_quiet_stdout();
    ~prop_quiet_stdout() { restore(); }
    void restore();

private:
    int saved = -1;
};

// ---------------------------------------------------------------- parsing

// Parses one section of text with the real parser (parse_section) into a
// vector (in the work areas of the session in force).  Empty on a parse error
// (the parser's message goes to stdout) or an empty section.  Lower the text
// first (str_tolower) to match what the prompt loop does unless
// case_sensitive_flag is set.
std::vector<token> prop_parse(const char *text);
// a op b, each operand one level deeper (not normalised).
std::vector<token> prop_join(const std::vector<token> &a, int op, const std::vector<token> &b);

// ---------------------------------------------------------------- aborts

// Counts the runs of one check and those that ended in an abort the check
// accepts (a constant that does not fold, an expression too big).  Accepting
// them is right for the odd case; a pass that aborts wrongly would hide
// behind them, so a check fails when they pass a small share of its runs.
struct prop_abort_tally {
    int runs = 0, aborts = 0;
    void run() { runs++; }
    void abort() { aborts++; }
    // Fails the current test when more than max_share of the runs aborted.
    void expect_small_share(const std::string &check, double max_share = 0.02) const {
        EXPECT_LE(aborts, max_share * runs)
            << check << ": " << aborts << " of " << runs << " runs aborted";
    }
};
