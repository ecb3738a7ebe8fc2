// Property checks of the code command: the C statements generated for
// random equations compile with the system's C compiler (-Wall -Werror, with
// a small prelude for E, PI and fact), and the compiled program computes the
// value Vorelix's own evaluation (calc_simp of the equation with the point
// substituted) gives at random points.  The same for Java with javac, with a
// MathSupport class for fact.  Each is skipped when its compiler is missing.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>

#include "commands/commands.h"
#include "core/flag_guard.h"
#include "core/list.h"
#include "display/code.h"
#include "engine/numeric/calculate.h"
#include "prop_common.h"

namespace {

const char *const c_prelude =
    "#include <math.h>\n"
    "#include <stdio.h>\n"
    "#define E 2.71828182845904523536\n"
    "#define PI 3.14159265358979323846\n"
    "double fact(double x);\n"
    // What Vorelix computes: products for whole numbers, gamma(x+1) else.
    "double fact(double x) {\n"
    "    if (x >= 0 && x == floor(x)) { double r = 1; for (double k = 2; k <= x; k++) r *= k; return r; }\n"
    "    return tgamma(x + 1.0);\n"
    "}\n";

const char *const java_prelude =
    "public class Prog {\n"
    "  static class MathSupport {\n"
    // Lanczos' gamma (g = 7, 9 terms), good to about 1e-15.
    "    static double gamma(double x) {\n"
    "      if (x < 0.5) return Math.PI / (Math.sin(Math.PI * x) * gamma(1 - x));\n"
    "      double[] c = {0.99999999999980993, 676.5203681218851, -1259.1392167224028,\n"
    "        771.32342877765313, -176.61502916214059, 12.507343278686905,\n"
    "        -0.13857109526572012, 9.9843695780195716e-6, 1.5056327351493116e-7};\n"
    "      x -= 1;\n"
    "      double a = c[0], t = x + 7.5;\n"
    "      for (int i = 1; i < 9; i++) a += c[i] / (x + i);\n"
    "      return Math.sqrt(2 * Math.PI) * Math.pow(t, x + 0.5) * Math.exp(-t) * a;\n"
    "    }\n"
    "    static double fact(double x) {\n"
    "      if (x >= 0 && x == Math.floor(x)) { double r = 1; for (double k = 2; k <= x; k++) r *= k; return r; }\n"
    "      return gamma(x + 1);\n"
    "    }\n"
    "  }\n";

// Runs cmd and returns what it printed on gfp.
std::string captured_code(char *args) {
    FILE *file = tmpfile();
    if (!file) return "";
    {
        const flag_guard<FILE *> to_file(gfp, file);
        code_cmd(args);
    }
    std::string text;
    rewind(file);
    char buf[4096];
    size_t k;
    while ((k = fread(buf, 1, sizeof buf, file)) > 0) text.append(buf, k);
    fclose(file);
    return text;
}

// Vorelix's value of p[0..n) at pt: the point substituted, then calc_simp.
// False when the result is not one finite real constant (a complex value, a
// domain error, an abort).
bool vorelix_value(const std::vector<token> &e, const prop_point &pt, double *out) {
    std::vector<token> t(e);
    t.resize((size_t)n_tokens);
    int n = (int)e.size();
    for (int i = 0; i < n; i += 2) {
        prop_value v;
        if (t[i].kind == K_VARIABLE && pt.get(t[i].value.variable, &v))
            t[i] = make_constant(v.real(), t[i].level);
    }
    try {
        calc_simp(t.data(), &n);
    } catch (const abort_error &) {
        clean_up();
        return false;
    }
    if (n != 1 || t[0].kind != K_CONSTANT || !std::isfinite(t[0].value.constant)) return false;
    *out = t[0].value.constant;
    return true;
}

struct generated {
    unsigned seed;
    std::vector<token> rhs;  // as entered, before code regrouped it
    std::string statement;   // "w = ...;"
    std::vector<long> vars;  // parameters, in order
    std::vector<prop_point> points;
};

// Random equations w = f(x, z) and the code printed for each (java or C),
// with 6 random points each.  *refused counts the equations code refused.
std::vector<generated> make_equations(int java, int *refused) {
    const flag_guard<int> quiet(debug_level, -1);
    FILE *null = fopen("/dev/null", "w");
    const flag_guard<FILE *> to_null(gfp, null);

    prop_gen_options g;
    g.vars = {prop_var("x"), prop_var("z")};
    g.ops = {OP_PLUS, OP_MINUS, OP_TIMES, OP_DIVIDE, OP_POWER, OP_MODULUS, OP_FACTORIAL};
    g.use_e = g.use_pi = true;
    g.real_constants = true;
    g.const_exponents = false;
    g.factorial_const = false;
    g.zero = false;
    g.max_depth = 4;
    const long w = prop_var("w");

    std::vector<generated> eqs;
    *refused = 0;
    for (unsigned seed = 1; seed <= 80; seed++) {
        std::mt19937 rng(seed);
        std::vector<token> e = prop_random_expr(rng, g);
        int n = (int)e.size();
        organize(e.data(), &n);
        e.resize(n);
        int i = next_espace();
        lhs[i][0] = make_variable(w, 1);
        n_lhs[i] = 1;
        memcpy(rhs[i], e.data(), sizeof(token) * e.size());
        n_rhs[i] = n;
        char args[20];
        snprintf(args, sizeof args, "%s%d", java ? "java " : "", i + 1);
        std::string text;
        try {
            text = captured_code(args);
        } catch (const abort_error &) {
            clean_up();
        }
        n_lhs[i] = n_rhs[i] = 0;
        if (text.empty()) {
            ++*refused;
            continue;
        }
        generated gen{seed, e, text, prop_vars_in(e.data(), n), {}};
        for (int k = 0; k < 6; k++) gen.points.push_back(prop_random_point(rng, gen.vars));
        eqs.push_back(gen);
    }
    fclose(null);
    return eqs;
}

std::string slurp(const std::string &path) {
    std::string text;
    FILE *f = fopen(path.c_str(), "r");
    char buf[4096];
    size_t k;
    while (f && (k = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, k);
    if (f) fclose(f);
    return text;
}

// The program text: one function per equation, and a main that prints
// "equation point value" for every point.
std::string program(const std::vector<generated> &eqs, int java) {
    std::ostringstream src;
    src << (java ? java_prelude : c_prelude);
    for (size_t j = 0; j < eqs.size(); j++) {
        src << "static double f" << j << "(";
        for (size_t k = 0; k < eqs[j].vars.size(); k++)
            src << (k ? ", " : "") << "double " << code_var_name(eqs[j].vars[k], java);
        if (eqs[j].vars.empty() && !java) src << "void";
        src << ") {\n    double w;\n    " << eqs[j].statement << "    return w;\n}\n";
    }
    src << (java ? "public static void main(String[] args) {\n" : "int main(void) {\n");
    for (size_t j = 0; j < eqs.size(); j++) {
        for (size_t p = 0; p < eqs[j].points.size(); p++) {
            if (java)
                src << "    System.out.println(\"" << j << " " << p << " \" + f" << j << "(";
            else
                src << "    printf(\"" << j << " " << p << " %.17g\\n\", f" << j << "(";
            for (size_t k = 0; k < eqs[j].vars.size(); k++) {
                prop_value v;
                eqs[j].points[p].get(eqs[j].vars[k], &v);
                char num[40];
                snprintf(num, sizeof num, "%.17g", v.real());
                src << (k ? ", " : "") << num;
            }
            src << "));\n";
        }
    }
    src << (java ? "}\n}\n" : "    return 0;\n}\n");
    return src.str();
}

// Compiles and runs the program; the value printed for each (equation,
// point).  Fails the test when it does not compile.
void compile_and_run(const std::string &source, int java,
                     std::map<std::pair<size_t, size_t>, double> *values) {
    char dir[] = "/tmp/vx-code-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string base = dir;
    std::string file = base + (java ? "/Prog.java" : "/prog.c");
    {
        FILE *f = fopen(file.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs(source.c_str(), f);
        fclose(f);
    }
    std::string compile = java ? "javac -Xlint:all -Werror -d " + base + " " + file
                               : "cc -std=c99 -Wall -Werror -o " + base + "/prog " + file + " -lm";
    int status = system((compile + " >" + base + "/errors 2>&1").c_str());
    std::string errors = slurp(base + "/errors");
    std::string run = java ? "java -cp " + base + " Prog" : base + "/prog";
    std::string output;
    if (status == 0 && system((run + " >" + base + "/output").c_str()) == 0)
        output = slurp(base + "/output");
    system(("rm -rf " + base).c_str());
    ASSERT_EQ(status, 0) << "the generated code does not compile:\n" << errors << "\n" << source;
    std::istringstream in(output);
    size_t j, p;
    std::string num;
    while (in >> j >> p >> num) (*values)[{j, p}] = strtod(num.c_str(), nullptr);
}

// Every point where Vorelix's value is a finite real agrees with the
// compiled program's.
void expect_same_values(const std::vector<generated> &eqs,
                        const std::map<std::pair<size_t, size_t>, double> &values) {
    int compared = 0;
    prop_eval_options eo;
    for (size_t j = 0; j < eqs.size(); j++) {
        for (size_t p = 0; p < eqs[j].points.size(); p++) {
            double want;
            if (!vorelix_value(eqs[j].rhs, eqs[j].points[p], &want)) continue;
            auto it = values.find({j, p});
            ASSERT_NE(it, values.end()) << "no output for equation " << j;
            double got = it->second;
            if (!std::isfinite(got)) continue;  // e.g. pow of a negative base
            double scale = 0;
            bool ok = false;
            prop_eval_ex(eqs[j].rhs.data(), (int)eqs[j].rhs.size(), eqs[j].points[p], &ok, eo, &scale);
            double tol = 1e-9 * std::fmax(std::fmax(std::fabs(want), ok ? scale : 0.0), 1e-300);
            EXPECT_LE(std::fabs(got - want), tol)
                << "seed " << eqs[j].seed << ": " << prop_format(eqs[j].rhs.data(), (int)eqs[j].rhs.size())
                << "\n  code: " << eqs[j].statement << "  at " << eqs[j].points[p].to_string()
                << ": compiled code gives " << got << ", Vorelix " << want;
            compared++;
        }
    }
    EXPECT_GE(compared, 100);
}

void check_language(int java) {
    int refused = 0;
    std::vector<generated> eqs = make_equations(java, &refused);
    // Refused are only the equations whose constants fold to a complex
    // number (a negative base to a fractional power) or fail to fold (the
    // factorial of a negative integer): a few of them.
    EXPECT_LE(refused, 8);
    for (const generated &g : eqs) ASSERT_EQ(g.statement.find("i#"), std::string::npos) << g.statement;
    std::map<std::pair<size_t, size_t>, double> values;
    compile_and_run(program(eqs, java), java, &values);
    expect_same_values(eqs, values);
}

TEST(CodeProp, GeneratedCCompilesAndComputesTheSameValues) {
    if (system("cc --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no C compiler";
    check_language(0);
}

TEST(CodeProp, GeneratedJavaCompilesAndComputesTheSameValues) {
    if (system("javac -version >/dev/null 2>&1") != 0 || system("java -version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no Java compiler";
    check_language(1);
}

}  // namespace
