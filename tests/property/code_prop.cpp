// Property check of the code command: the C statements generated for random
// equations compile with the system's C compiler (-Wall -Werror, with a
// small prelude for E, PI and fact), and the compiled program computes the
// value Vorelix's own evaluation (calc_simp of the equation with the point
// substituted) gives at random points.  Skipped when there is no compiler.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>

#include "display/code.h"
#include "display/list.h"
#include "frontend/commands.h"
#include "numeric/calculate.h"
#include "prop_common.h"

namespace {

const char *const prelude =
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

// Runs cmd and returns what it printed on gfp.
std::string captured_code(char *args) {
    FILE *saved = gfp;
    gfp = tmpfile();
    if (!gfp) {
        gfp = saved;
        return "";
    }
    code_cmd(args);
    std::string text;
    rewind(gfp);
    char buf[4096];
    size_t k;
    while ((k = fread(buf, 1, sizeof buf, gfp)) > 0) text.append(buf, k);
    fclose(gfp);
    gfp = saved;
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
    std::vector<token> rhs;       // as entered, before code regrouped it
    std::string statement;        // "w = ...;"
    std::vector<long> vars;       // parameters, in order
    std::vector<prop_point> points;
};

TEST(CodeProp, GeneratedCCompilesAndComputesTheSameValues) {
    if (system("cc --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no C compiler";
    prop_init_mem();
    clear_all();
    debug_level = -1;
    FILE *saved = gfp;
    gfp = fopen("/dev/null", "w");
    ASSERT_NE(gfp, nullptr);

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
    prop_point_options po;
    po.negative = true;

    std::vector<generated> eqs;
    int refused = 0;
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
        snprintf(args, sizeof args, "%d", i + 1);
        std::string text;
        try {
            text = captured_code(args);
        } catch (const abort_error &) {
            clean_up();
        }
        n_lhs[i] = n_rhs[i] = 0;
        if (text.empty()) {
            refused++;
            continue;
        }
        ASSERT_EQ(text.find("i#"), std::string::npos) << text;
        generated gen{seed, e, text, prop_vars_in(e.data(), n), {}};
        for (int k = 0; k < 6; k++) gen.points.push_back(prop_random_point(rng, gen.vars, po));
        eqs.push_back(gen);
    }
    fclose(gfp);
    gfp = saved;
    // Refused are only the equations whose constants fold to a complex
    // number (a negative base to a fractional power) or fail to fold (the
    // factorial of a negative integer): a few of them.
    EXPECT_LE(refused, 8);

    std::ostringstream src;
    src << prelude;
    for (size_t j = 0; j < eqs.size(); j++) {
        src << "static double f" << j << "(";
        for (size_t k = 0; k < eqs[j].vars.size(); k++)
            src << (k ? ", " : "") << "double " << code_var_name(eqs[j].vars[k], 0);
        if (eqs[j].vars.empty()) src << "void";
        src << ") {\n    double w;\n    " << eqs[j].statement << "    return w;\n}\n";
    }
    src << "int main(void) {\n";
    for (size_t j = 0; j < eqs.size(); j++) {
        for (size_t p = 0; p < eqs[j].points.size(); p++) {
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
    src << "    return 0;\n}\n";

    char dir[] = "/tmp/vx-code-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string base = dir;
    {
        FILE *f = fopen((base + "/prog.c").c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs(src.str().c_str(), f);
        fclose(f);
    }
    std::string compile = "cc -std=c99 -Wall -Werror -o " + base + "/prog " + base + "/prog.c -lm 2>" +
                          base + "/errors";
    int status = system(compile.c_str());
    if (status != 0) {
        std::string errors;
        FILE *f = fopen((base + "/errors").c_str(), "r");
        char buf[4096];
        size_t k;
        while (f && (k = fread(buf, 1, sizeof buf, f)) > 0) errors.append(buf, k);
        if (f) fclose(f);
        FAIL() << "the generated C does not compile:\n" << errors << "\n" << src.str();
    }
    FILE *run = popen((base + "/prog").c_str(), "r");
    ASSERT_NE(run, nullptr);
    std::map<std::pair<size_t, size_t>, double> c_value;
    size_t j, p;
    char num[64];
    while (fscanf(run, "%zu %zu %63s", &j, &p, num) == 3) c_value[{j, p}] = strtod(num, nullptr);
    pclose(run);
    unlink((base + "/prog").c_str());
    unlink((base + "/prog.c").c_str());
    unlink((base + "/errors").c_str());
    rmdir(dir);

    int compared = 0;
    prop_eval_options eo;
    eo.abs_factorial = true;
    for (j = 0; j < eqs.size(); j++) {
        for (p = 0; p < eqs[j].points.size(); p++) {
            double want;
            if (!vorelix_value(eqs[j].rhs, eqs[j].points[p], &want)) continue;
            auto it = c_value.find({j, p});
            ASSERT_NE(it, c_value.end()) << "no output for equation " << j;
            double got = it->second;
            if (!std::isfinite(got)) continue;  // e.g. pow of a negative base in C
            double scale = 0;
            bool ok = false;
            prop_eval_ex(eqs[j].rhs.data(), (int)eqs[j].rhs.size(), eqs[j].points[p], &ok, eo, &scale);
            double tol = 1e-9 * std::fmax(std::fmax(std::fabs(want), ok ? scale : 0.0), 1e-300);
            EXPECT_LE(std::fabs(got - want), tol)
                << "seed " << eqs[j].seed << ": " << prop_format(eqs[j].rhs.data(), (int)eqs[j].rhs.size())
                << "\n  code: " << eqs[j].statement << "  at " << eqs[j].points[p].to_string()
                << ": C gives " << got << ", Vorelix " << want;
            compared++;
        }
    }
    EXPECT_GE(compared, 100);
    debug_level = 0;
    clear_all();
}

}  // namespace
