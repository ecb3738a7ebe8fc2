// Multiplying out powers and products of sums as the unfactor command does
// (uf_simp with fractions kept whole), in process, for growing n:
//   (x+1)^n to 50, (x+y+1)^n to 20, (x+y+z+1)^n to 15, (a+b+c+d)^n to 10,
//   and (x+1)*(x+2)*...*(x+k), a product of k distinct linear factors, to 20,
// at the default work area with like terms combined as the products are
// formed; and, for the sizes it can reach with a work area 20 times larger,
// the method that distributes everything before combining (uf_fast_flag 0).
//
// After the runs every family prints its time against n, the size of the
// result and the growth from one n to the next, so that it can be read
// against the growth of the result.  The absolute times depend on the
// machine and are not judged.
#include <benchmark/benchmark.h>

#include "engine/test_hooks.h"
#include "ratio_reporter.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "core/expr.h"
#include "engine/expand/uf_poly.h"
#include "engine/expand/unfactor.h"

namespace {

constexpr int BENCH_TOKENS = 20 * DEFAULT_N_TOKENS;

void setup_once() {
    static bool done = false;
    if (done) return;
    n_tokens = BENCH_TOKENS;
    if (!init_mem()) {
        fprintf(stderr, "expand_bench: not enough memory\n");
        exit(1);
    }
    done = true;
}

// (v1 + ... + vk [+ 1])^n
std::vector<token> power_of_sum(int n_vars, bool one, int n) {
    std::vector<token> e;
    for (int k = 0; k < n_vars; k++) {
        if (k > 0) e.push_back(make_operator(OP_PLUS, 2));
        e.push_back(make_variable(VAR_FIRST_NAMED + k, 2));
    }
    if (one) {
        e.push_back(make_operator(OP_PLUS, 2));
        e.push_back(make_constant(1.0, 2));
    }
    e.push_back(make_operator(OP_POWER, 1));
    e.push_back(make_constant((double)n, 1));
    return e;
}

// (x+1)*(x+2)*...*(x+k)
std::vector<token> linear_factors(int k) {
    std::vector<token> e;
    for (int c = 1; c <= k; c++) {
        if (c > 1) e.push_back(make_operator(OP_TIMES, 1));
        e.push_back(make_variable(VAR_FIRST_NAMED, 2));
        e.push_back(make_operator(OP_PLUS, 2));
        e.push_back(make_constant((double)c, 2));
    }
    return e;
}

struct family {
    const char *name;
    std::vector<token> (*input)(int n);
    int fast;        // uf_fast_flag
    int work_area;   // n_tokens during the run
};

std::vector<token> in_x1(int n) { return power_of_sum(1, true, n); }
std::vector<token> in_xy1(int n) { return power_of_sum(2, true, n); }
std::vector<token> in_xyz1(int n) { return power_of_sum(3, true, n); }
std::vector<token> in_abcd(int n) { return power_of_sum(4, false, n); }

std::string bench_name(const family &f, int n) {
    return std::string("expand/") + f.name + "/" + std::to_string(n);
}

std::map<std::string, int> result_tokens;  // benchmark name -> tokens of the result

void run_expand(benchmark::State &state, const family &f, int n) {
    setup_once();
    const std::vector<token> input = f.input(n);
    std::vector<token> work((size_t)BENCH_TOKENS);
    int len = 0;
    partial_flag = 1;
    n_tokens = f.work_area;
    uf_fast_flag = f.fast;
    bool too_big = false;
    for (auto _ : state) {
        std::copy(input.begin(), input.end(), work.begin());
        len = (int)input.size();
        try {
            uf_simp(work.data(), &len);
        } catch (const abort_error &) {
            too_big = true;
        }
        benchmark::DoNotOptimize(work.data());
    }
    uf_fast_flag = 1;
    n_tokens = BENCH_TOKENS;
    if (too_big) state.SkipWithError("Expression too big!");
    state.counters["tokens"] = len;
    result_tokens[bench_name(f, n)] = len;
}

const family families[] = {
    {"x+1", in_x1, 1, DEFAULT_N_TOKENS},
    {"x+y+1", in_xy1, 1, DEFAULT_N_TOKENS},
    {"x+y+z+1", in_xyz1, 1, DEFAULT_N_TOKENS},
    {"a+b+c+d", in_abcd, 1, DEFAULT_N_TOKENS},
    {"linear", linear_factors, 1, DEFAULT_N_TOKENS},
    {"x+1 distributing first", in_x1, 0, BENCH_TOKENS},
    {"x+y+z+1 distributing first", in_xyz1, 0, BENCH_TOKENS},
};

const std::vector<int> sizes[] = {
    {5, 10, 20, 30, 40, 50}, {4, 8, 12, 16, 20}, {3, 6, 9, 12, 15}, {2, 4, 6, 8, 10},
    {5, 10, 15, 20},         {4, 6, 8, 10},      {2, 3, 4, 5},
};


void print_growth(const ratio_reporter &rep, size_t k) {
    const family &f = families[k];
    printf("\n%s (work area %d tokens)\n", f.name, f.work_area);
    printf("  %4s %12s %10s %14s %14s\n", "n", "ms", "tokens", "time / prev", "tokens / prev");
    double prev_t = 0, prev_tok = 0;
    for (int n : sizes[k]) {
        const std::string name = bench_name(f, n);
        auto it = rep.seconds.find(name);
        if (it == rep.seconds.end()) continue;
        const double tok = result_tokens[name];
        if (prev_t > 0)
            printf("  %4d %12.3f %10.0f %14.2f %14.2f\n", n, it->second * 1e3, tok, it->second / prev_t,
                   tok / prev_tok);
        else
            printf("  %4d %12.3f %10.0f %14s %14s\n", n, it->second * 1e3, tok, "", "");
        prev_t = it->second;
        prev_tok = tok;
    }
}

}  // namespace

int main(int argc, char **argv) {
    for (size_t k = 0; k < sizeof families / sizeof families[0]; k++) {
        for (int n : sizes[k]) {
            const family *f = &families[k];
            benchmark::RegisterBenchmark(bench_name(*f, n).c_str(),
                                         [f, n](benchmark::State &s) { run_expand(s, *f, n); })
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (size_t k = 0; k < sizeof families / sizeof families[0]; k++) print_growth(reporter, k);
    benchmark::Shutdown();
    return 0;
}
