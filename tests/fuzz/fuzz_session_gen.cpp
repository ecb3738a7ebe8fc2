// Random well-formed sessions: equations built from a small grammar, then
// commands with plausible arguments and prompt answers.
#include "fuzz_session_gen.h"

#include <cstdint>

#include "commands/commands.h"

namespace {

struct rng {
    uint64_t s;
    explicit rng(unsigned seed) : s(seed * 0x9e3779b97f4a7c15ull + 1) {}
    unsigned next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return (unsigned)(s >> 11);
    }
    unsigned below(unsigned n) { return next() % n; }
    bool chance(unsigned in) { return below(in) == 0; }
    template <class T, unsigned N> const T &pick(const T (&a)[N]) { return a[below(N)]; }
};

const char *const variables[] = {"x", "y", "z", "a", "b", "c", "t", "x1", "sign", "integer"};
const char *const constants[] = {"0", "1", "2", "3", "-1", "0.5", "1/3", "10", "1e308",
                                 "1e-300", "e#", "pi", "i#", "inf", "7!", "256"};
const char *const operators[] = {"+", "-", "*", "/", "^", "%", "+", "*"};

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

const char *const arg_words[] = {"all",      "symbolic", "quick",  "poly",    "fully",
                                 "export",   "factor",   "number", "definite", "inverse",
                                 "trapezoidal", "with",  "using",  "constants", "c",
                                 "java",     "integer",  "no",     "debug",   "columns",
                                 "case",     "display2d", "preserve", "true", "color",
                                 "finance"};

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
        s += command(r) + "\n" + answers(r);
    }
    return s;
}
