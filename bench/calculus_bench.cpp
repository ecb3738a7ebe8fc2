// Timing of differentiation on the expanded (x+y+1)(x+y+2)...(x+y+n): the
// rewriting alone, and the rewriting with the full simplification the
// derivative command ends in.  Each time is also reported as a multiple of a
// baseline (differentiating x^2) measured in the same process, and the
// growth from the smallest to the largest n is printed beside the growth of
// the input.  No time is asserted anywhere.
//
//   cmake -S . -B build -DVX_BENCH=ON && cmake --build build && build/bench_calculus_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "core/parse.h"
#include "engine/calculus/calculus.h"
#include "engine/simplify/simplify.h"
#include "ratio_reporter.h"

namespace {

using expr = std::vector<token>;

void setup_once() {
    static bool done = false;
    if (done) return;
    done = true;
    n_tokens = 4 * DEFAULT_N_TOKENS;
    if (!init_mem()) abort();
    clear_all();
}

// The expanded product as text: sum of c*x^i*y^j.
std::string expanded_product(int n) {
    std::map<std::pair<int, int>, double> c{{{0, 0}, 1.0}};
    for (int k = 1; k <= n; k++) {
        std::map<std::pair<int, int>, double> d;
        for (auto &[ij, v] : c) {
            d[{ij.first + 1, ij.second}] += v;
            d[{ij.first, ij.second + 1}] += v;
            d[ij] += k * v;
        }
        c = d;
    }
    std::string s;
    char buf[80];
    for (auto &[ij, v] : c) {
        snprintf(buf, sizeof buf, "%s%.17g*x^%d*y^%d", s.empty() ? "" : " + ", v, ij.first, ij.second);
        s += buf;
    }
    return s;
}

expr parsed(const std::string &text) {
    setup_once();
    expr e((size_t)n_tokens);
    int n = 0;
    if (!parse_section(e.data(), &n, text.c_str()) || n == 0) abort();
    e.resize((size_t)n);
    return e;
}

long var_x() {
    long v;
    if (!parse_var(&v, "x")) abort();
    return v;
}

void run_differentiate(const expr &e, bool simplify) {
    static expr work((size_t)n_tokens);
    std::copy(e.begin(), e.end(), work.begin());
    int n = (int)e.size();
    if (!differentiate(work.data(), &n, var_x())) abort();
    if (simplify) simpa_side(work.data(), &n, 0, 1);
    benchmark::DoNotOptimize(work.data());
}

double seconds_per_run(const expr &e, bool simplify, double budget) {
    auto start = std::chrono::steady_clock::now();
    int runs = 0;
    double spent;
    do {
        run_differentiate(e, simplify);
        runs++;
        spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    } while (spent < budget);
    return spent / runs;
}

void bench(benchmark::State &state, const expr &e, bool simplify) {
    double base = seconds_per_run(parsed("x^2"), false, 0.05);
    for (auto _ : state) run_differentiate(e, simplify);
    state.counters["tokens"] = (double)e.size();
    double mine = seconds_per_run(e, simplify, 0.05);
    state.counters["x_baseline"] = mine / base;
}

void BM_baseline(benchmark::State &state) { bench(state, parsed("x^2"), false); }
void BM_differentiate_product(benchmark::State &state) {
    bench(state, parsed(expanded_product((int)state.range(0))), false);
}
void BM_derivative_simplified(benchmark::State &state) {
    bench(state, parsed(expanded_product((int)state.range(0))), true);
}

BENCHMARK(BM_baseline);
BENCHMARK(BM_differentiate_product)->Arg(5)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_derivative_simplified)->Arg(5)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond);

const int sizes[] = {5, 20};

void print_growth(const ratio_reporter &rep, const char *family) {
    auto at = [&](int n) {
        auto it = rep.seconds.find(std::string(family) + "/" + std::to_string(n));
        return it == rep.seconds.end() ? 0.0 : it->second;
    };
    size_t lo = parsed(expanded_product(sizes[0])).size(), hi = parsed(expanded_product(sizes[1])).size();
    if (at(sizes[0]) <= 0 || at(sizes[1]) <= 0) return;
    printf("%-28s input x%.1f (%zu to %zu tokens): time x%.1f\n", family, (double)hi / (double)lo, lo, hi,
           at(sizes[1]) / at(sizes[0]));
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char *f : {"BM_differentiate_product", "BM_derivative_simplified"}) print_growth(reporter, f);
    benchmark::Shutdown();
    return 0;
}
