// Random well-formed sessions: equations built from a small grammar, then
// commands with plausible arguments and prompt answers.
#include "fuzz_session_gen.h"

#include <cstdint>

#include "commands/commands.h"

namespace {

// A xorshift generator whose whole state is s. Every draw advances it, so adding or removing one
// draw can change all the text generated after it for the same seed.
struct rng {
    uint64_t s;
    // The + 1 gives seed 0 the state 1; from state 0 the shifts in next would yield 0 for ever.
    explicit rng(unsigned seed) : s(seed * 0x9e3779b97f4a7c15ull + 1) {}
    unsigned next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return (unsigned)(s >> 11);
    }
    // The result lies in 0..n-1, so n must not be 0.
    unsigned below(unsigned n) { return next() % n; }
    bool chance(unsigned in) { return below(in) == 0; }
    template <class T, unsigned N> const T &pick(const T (&a)[N]) { return a[below(N)]; }
};

const char *const variables[] = {"x", "y", "z", "a", "b", "c", "t", "x1", "sign", "integer"};
// The extremes reach the limits of a double: 1e308*10 overflows and 1e-300*1e-300 underflows to 0.
const char *const constants[] = {"0", "1", "2", "3", "-1", "0.5", "1/3", "10", "1e308",
                                 "1e-300", "e#", "pi", "i#", "inf", "7!", "256"};
// The repeated + and * make pick choose each of them 2 times in 8, the others once in 8.
const char *const operators[] = {"+", "-", "*", "/", "^", "%", "+", "*"};

// Appends one random expression to out. Each nested call passes depth - 1 and a leaf is forced at
// 0, which bounds the recursion; one call in three stops early with a leaf.
void expr(rng &r, std::string &out, int depth) {
    if (depth <= 0 || r.chance(3)) {
        out += r.chance(2) ? r.pick(variables) : r.pick(constants);
        if (r.chance(12)) out += "!";
        return;
    }
    switch (r.below(6)) {
    case 0:
        out += "(";
        expr(r, out, depth - 1);
        out += ")";
        break;
    case 1:
        out += "|";
        expr(r, out, depth - 1);
        out += "|";
        break;
    case 2:
        out += "-";
        expr(r, out, depth - 1);
        break;
    case 3:
        out += r.pick(constants);
        out += r.pick(variables);
        break;
    // Cases 4 and 5. Operands get no parentheses, so x+y joined to z by * reads x+y*z, and
    // precedence may group the text differently from the calls that built it.
    default:
        expr(r, out, depth - 1);
        out += r.pick(operators);
        expr(r, out, depth - 1);
        break;
    }
}

std::string expression(rng &r) {
    std::string s;
    expr(r, s, 1 + (int)r.below(5));
    return s;
}

std::string equation(rng &r) {
    std::string s;
    switch (r.below(5)) {
    case 0: s = expression(r); break;
    case 1: s = "#" + std::to_string(1 + r.below(4)) + ": " + r.pick(variables) + "=" + expression(r); break;
    default: s = std::string(r.pick(variables)) + " = " + expression(r); break;
    }
    if (r.chance(6)) s += " +/- " + expression(r);
    return s;
}

const char *const arg_words[] = {"all",      "symbolic", "quick",  "poly",    "fully", "inf", "-inf", "overwrite",
                                 "export",   "factor",   "number", "definite", "inverse",
                                 "trapezoidal", "with",  "using",  "constants", "c",
                                 "java",     "integer",  "no",     "debug",   "columns",
                                 "case",     "display2d", "preserve", "true", "color",
                                 "finance"};

// A single number or a span such as 3-5. The upper end is a plus 0 to 3, so it never falls below
// the lower one, though 3-3 can occur.
std::string range(rng &r) {
    unsigned a = 1 + r.below(5);
    if (r.chance(2)) return std::to_string(a);
    return std::to_string(a) + "-" + std::to_string(a + r.below(4));
}

std::string argument(rng &r) {
    switch (r.below(6)) {
    case 0: return r.pick(variables);
    case 1: return range(r);
    case 2: return r.pick(arg_words);
    case 3: return std::to_string(r.below(20));
    case 4: return expression(r);
    default: return "";
    }
}

std::string command(rng &r) {
    std::string s = command_table[r.below(N_COMMANDS)].name;
    // Three in four quit picks become list, so that fewer sessions contain a quit before their
    // remaining lines.
    if (s == "quit" && !r.chance(4)) s = "list";
    int args = (int)r.below(4);
    for (int k = 0; k < args; k++) {
        std::string a = argument(r);
        if (!a.empty()) s += " " + a;
    }
    return s;
}

// Lines that answer a command's prompts: values, variables, expressions,
// and now and then an empty line, which ends most prompts.
std::string answers(rng &r) {
    std::string s;
    // The count is not matched to the prompts a command shows; lines left over are read as
    // ordinary input.
    int n = (int)r.below(4);
    for (int k = 0; k < n; k++) {
        switch (r.below(4)) {
        case 0: s += r.pick(constants); break;
        case 1: s += r.pick(variables); break;
        case 2: s += expression(r); break;
        default: break;
        }
        s += "\n";
    }
    return s;
}

// A polynomial in v of degree below 4 with small numeric coefficients.
std::string small_poly(rng &r, const char *v) {
    static const char *const coeffs[] = {"1", "2", "-1", "3", "0.5", "-2", "5"};
    std::string s = r.pick(coeffs);
    int degree = (int)r.below(4);
    for (int d = 1; d <= degree; d++) {
        s += std::string("+") + r.pick(coeffs) + "*" + v;
        if (d > 1) s += "^" + std::to_string(d);
    }
    return s;
}

// A bound of a sum, a product or a definite integral: numbers, symbols and
// the infinities.
std::string bound(rng &r) {
    static const char *const bounds[] = {"0", "1", "2", "10", "n", "a", "inf", "-inf", "n+1", "-1"};
    return r.pick(bounds);
}

// The exact polynomial kernel at its conversions and limits: coefficients
// that are not whole or too wide for a machine word, degrees on both sides
// of the certified-root limit and of the number of equation spaces, powers
// of sums expanded, factored back and simplified, divisions and GCDs.
std::string kernel_lines(rng &r) {
    static const char *const coeffs[] = {"1", "-1", "3", "0.5", "1e20", "123456789012345678", "1e-20",
                                         "pi", "a", "2^64", "-7/3"};
    static const char *const degrees[] = {"2", "3", "7", "20", "64", "99", "100", "101", "199",
                                          "200", "201", "1000"};
    const char *n = r.pick(degrees);
    switch (r.below(5)) {
    case 0:
        return std::string("y=(x+") + r.pick(coeffs) + ")^" + n + "\nunfactor fully\nfactor\nsimplify quick\n";
    case 1:
        return std::string("0=") + r.pick(coeffs) + "*x^" + n + "-" + r.pick(coeffs) + "\nx\n";
    case 2:
        return std::string("y=x^") + n + "-1\nfactor number\nfactor\n";
    case 3:
        return std::string("divide x\n(") + r.pick(coeffs) + "*x+1)*x^" + n + "-1\nx^2-" + r.pick(coeffs) +
               "\n";
    default:
        return std::string("0=(x^") + n + "-" + r.pick(coeffs) + ")*(x-" + r.pick(coeffs) + ")\nx\n";
    }
}

// Equations with several solutions, each put in a new space: after spaces
// were filled, when few are free, and solved again from a solution space.
std::string solution_lines(rng &r) {
    static const char *const polys[] = {"x^6+x^3-2", "(x+1)^20-x^20", "x^4-5*x^2+4", "x^3-a",
                                        "x^1.5+8", "(x^2-2)^(1/3)-x^(2/3)", "x^5-x", "x^8-1"};
    std::string s;
    int fill = (int)r.below(3);
    for (int k = 0; k < fill; k++) s += "#" + std::to_string(90 + r.below(11)) + ": y=" + expression(r) + "\n";
    s += std::string("0=") + r.pick(polys) + "\nx\n";
    if (r.chance(2)) s += "#" + std::to_string(2 + r.below(8)) + "\nx\n";
    if (r.chance(3)) s += "list\n";
    return s;
}

// The precedence of the operators: unary minus against powers and
// factorials, the multiplicative class left to right, right-nested powers.
std::string precedence_lines(rng &r) {
    static const char *const forms[] = {"-x^2",     "-2^2",    "2^-x",   "x!^2",     "-3!",    "2^3^2",
                                        "a/b*c",    "a%b*c",   "a*b%c",  "a-b-c",    "a/b/c",  "-x!",
                                        "2^-1^2",   "(-2)^0.5", "x^-y!", "a--b",     "-(-x)^3", "7%3^2"};
    std::string s = std::string("y=") + r.pick(forms);
    if (r.chance(2)) s += std::string(r.pick(operators)) + r.pick(forms);
    s += "\n";
    static const char *const follow[] = {"calculate\n", "simplify\n", "list\n", "code\n", "derivative x\n"};
    return s + r.pick(follow);
}

// The commands whose symbolic and infinite cases are easy to miss with
// random words: sums and products to a symbol or to inf, definite integrals
// with infinite bounds, the inverse transform of a rational function,
// limits, Taylor series of rational functions, and save and read of files.
std::string calculus_lines(rng &r) {
    static const char *const sum_terms[] = {"k", "k^2", "1/k^2", "2^k", "k*3^k", "1/(k*(k+1))",
                                            "(1/2)^k", "k^20", "1/k", "x^k/k!", "(-1)^k/k"};
    static const char *const integrands[] = {"e#^-x", "x*e#^(-2*x)", "1/(x^2+1)", "x^2",
                                             "e#^x", "1/x^2", "x^3*e#^-x", "2^-x"};
    static const char *const limit_points[] = {"0", "1", "inf", "-inf", "-1", "a"};
    switch (r.below(12)) {
    case 9: return kernel_lines(r);
    case 10: return solution_lines(r);
    case 11: return precedence_lines(r);
    case 0:
    case 1: {
        std::string s = std::string("y=") + r.pick(sum_terms);
        if (r.chance(3)) s += "*" + expression(r);
        s += std::string("\n") + (r.chance(3) ? "product" : "sum") + " k " + bound(r) + " " + bound(r) +
             "\n";
        return s;
    }
    case 2:
        return std::string("y=") + r.pick(integrands) + "\nintegrate definite x\n" + bound(r) + "\n" +
               bound(r) + "\n";
    case 3: {
        std::string den = "(" + small_poly(r, "s") + ")";
        if (r.chance(2)) den += "*(s" + std::string(r.chance(2) ? "+" : "-") + r.pick(constants) + ")";
        if (r.chance(3)) den += "^" + std::to_string(2 + r.below(3));
        return "y=(" + small_poly(r, "s") + ")/" + den + "\nlaplace inverse s\n";
    }
    case 4:
        return "y=" + expression(r) + "\nlimit x " + r.pick(limit_points) + "\n";
    case 5:
        return "y=1/(" + small_poly(r, "x") + ")\ntaylor x\n" + r.pick(limit_points) + "\n" +
               std::to_string(r.below(12)) + "\n";
    case 6: {
        // Quadratics over many orders of magnitude and with symbolic
        // coefficients, solved and checked; an integer polynomial factored.
        static const char *const scales[] = {"1", "1e-8", "1e8", "1e150", "1e-150", "3", "a", "pi"};
        return std::string("0=") + r.pick(scales) + "*x^2+" + r.pick(scales) + "*x-" + r.pick(scales) +
               "\nx\n" + "y=" + small_poly(r, "x") + "*(" + small_poly(r, "x") + ")\nunfactor\nfactor\n";
    }
    case 7: {
        // Limits of quotients that l'Hopital's rule or a series settles.
        static const char *const forms[] = {"(e#^(a*x)-1)/x", "(1+x)^(1/x)", "x*e#^-x", "(x^2-1)/(x-1)",
                                            "(1+1/x)^x", "x^x", "(2^x-1)/x", "|x|/x"};
        return std::string("y=") + r.pick(forms) + "\nlimit x " + r.pick(limit_points) + "\n";
    }
    default: {
        std::string name = "f" + std::to_string(r.below(3));
        if (r.chance(2)) return "save " + name + (r.chance(2) ? " overwrite" : "") + "\n";
        return "read " + name + "\n";
    }
    }
}

}  // namespace

std::string generate_session(unsigned seed) {
    rng r(seed);
    std::string s;
    int equations = 1 + (int)r.below(4);
    for (int k = 0; k < equations; k++) s += equation(r) + "\n";
    int commands = 1 + (int)r.below(6);
    for (int k = 0; k < commands; k++) {
        if (r.chance(4)) s += equation(r) + "\n";
        else if (r.chance(5)) s += std::string(r.pick(variables)) + "\n";  // solve for it
        if (r.chance(3)) {
            s += calculus_lines(r);
            continue;
        }
        // Now and then a command is interrupted as it starts (" ^C").
        s += command(r) + (r.chance(10) ? " ^C" : "") + "\n" + answers(r);
    }
    return s;
}
