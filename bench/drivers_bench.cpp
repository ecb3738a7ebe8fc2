// Timing of the simplification drivers on large sums and products.
//
// Every benchmark also times a small baseline (simp_loop on 2*x+3*x) in the
// same process and reports its own time as a multiple of it ("x_baseline"),
// so that runs on busy or different machines stay comparable; "input_tokens"
// is the size of the expression handed to the driver.  At the end each
// family prints its growth from the smallest size to the largest, against
// the growth of the input (a linear cost grows alike).  No time is asserted
// anywhere.
//
//   cmake -S . -B build -DVX_BENCH=ON && cmake --build build && build/bench_drivers_bench
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "core/expr.h"
#include "engine/simplify/drivers.h"
#include "ratio_reporter.h"

namespace {

constexpr int N_NAMES = 300;

void setup_once() {
    static bool done = false;
    if (done) return;
    done = true;
    if (!init_mem()) abort();
    clear_all();
    for (int k = 0; k < N_NAMES; k++) {
        char name[16];
        snprintf(name, sizeof name, "v%d", k);
        var_names[k] = strdup(name);
    }
}

long var(int k) { return VAR_FIRST_NAMED + k; }

using expr = std::vector<token>;

// 2*v0 + 3*v0
expr baseline_expr() {
    return {make_constant(2, 2), make_operator(OP_TIMES, 2), make_variable(var(0), 2),
            make_operator(OP_PLUS, 1),
            make_constant(3, 2), make_operator(OP_TIMES, 2), make_variable(var(0), 2)};
}

// A sum of `terms` monomials c*v_a^e*v_b over `nvars` variables: with few
// variables most terms are like terms and merge, with many they stay apart.
expr sum_of_monomials(int terms, int nvars, unsigned seed) {
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    expr e;
    for (int t = 0; t < terms; t++) {
        if (t) e.push_back(make_operator(pick(0, 3) ? OP_PLUS : OP_MINUS, 1));
        e.push_back(make_constant(pick(1, 9), 2));
        e.push_back(make_operator(OP_TIMES, 2));
        e.push_back(make_variable(var(pick(0, nvars - 1)), 3));
        e.push_back(make_operator(OP_POWER, 3));
        e.push_back(make_constant(pick(1, 3), 3));
        e.push_back(make_operator(OP_TIMES, 2));
        e.push_back(make_variable(var(pick(0, nvars - 1)), 2));
    }
    return e;
}

// A product of `factors` powers v_a^e (and some divisions) over `nvars`
// variables: equal bases merge into one power each.
expr product_of_powers(int factors, int nvars, unsigned seed) {
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    expr e;
    for (int f = 0; f < factors; f++) {
        if (f) e.push_back(make_operator(pick(0, 4) ? OP_TIMES : OP_DIVIDE, 1));
        e.push_back(make_variable(var(pick(0, nvars - 1)), 2));
        e.push_back(make_operator(OP_POWER, 2));
        e.push_back(make_constant(pick(1, 4), 2));
    }
    return e;
}

using driver = void (*)(token *, int *);

void run_simp_loop(token *p, int *np) { simp_loop(p, np); }
void run_simpb_side(token *p, int *np) { simpb_side(p, np, 1, 2); }

// Seconds per run of d on e, measured over at least min_seconds.
double seconds_per_run(driver d, const expr &e, double min_seconds) {
    std::vector<token> work((size_t)n_tokens);
    auto start = std::chrono::steady_clock::now();
    long runs = 0;
    double elapsed = 0;
    do {
        std::copy(e.begin(), e.end(), work.begin());
        int n = (int)e.size();
        d(work.data(), &n);
        benchmark::DoNotOptimize(work.data());
        runs++;
        elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    } while (elapsed < min_seconds);
    return elapsed / (double)runs;
}

void bench(benchmark::State &state, driver d, const expr &e) {
    setup_once();
    double base = seconds_per_run(run_simp_loop, baseline_expr(), 0.05);
    std::vector<token> work((size_t)n_tokens);
    auto start = std::chrono::steady_clock::now();
    long runs = 0;
    for (auto _ : state) {
        std::copy(e.begin(), e.end(), work.begin());
        int n = (int)e.size();
        d(work.data(), &n);
        benchmark::DoNotOptimize(work.data());
        runs++;
    }
    double mine =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / (double)runs;
    state.counters["x_baseline"] = mine / base;
    state.counters["input_tokens"] = (double)e.size();
}

void BM_baseline(benchmark::State &state) { bench(state, run_simp_loop, baseline_expr()); }

void BM_simp_loop_sum_like(benchmark::State &state) {
    bench(state, run_simp_loop, sum_of_monomials((int)state.range(0), 3, 1));
}
void BM_simp_loop_sum_distinct(benchmark::State &state) {
    bench(state, run_simp_loop, sum_of_monomials((int)state.range(0), N_NAMES, 2));
}
void BM_simp_loop_product(benchmark::State &state) {
    bench(state, run_simp_loop, product_of_powers((int)state.range(0), 20, 3));
}
void BM_simpb_side_sum_like(benchmark::State &state) {
    bench(state, run_simpb_side, sum_of_monomials((int)state.range(0), 3, 1));
}
void BM_simpb_side_sum_distinct(benchmark::State &state) {
    bench(state, run_simpb_side, sum_of_monomials((int)state.range(0), 40, 2));
}
void BM_simpb_side_product(benchmark::State &state) {
    bench(state, run_simpb_side, product_of_powers((int)state.range(0), 20, 3));
}

}  // namespace

BENCHMARK(BM_baseline);
BENCHMARK(BM_simp_loop_sum_like)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_simp_loop_sum_distinct)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_simp_loop_product)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_simpb_side_sum_like)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_simpb_side_sum_distinct)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_simpb_side_product)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond);

namespace {

const int sizes[] = {100, 400};

// Time at the largest size over time at the smallest, beside the input's growth.
void print_growth(const ratio_reporter &rep, const char *family) {
    auto at = [&](int n) {
        auto it = rep.seconds.find(std::string(family) + "/" + std::to_string(n));
        return it == rep.seconds.end() ? 0.0 : it->second;
    };
    int lo = sizes[0], hi = sizes[sizeof sizes / sizeof sizes[0] - 1];
    if (at(lo) <= 0 || at(hi) <= 0) return;
    printf("%-28s input x%.0f (%d to %d terms or factors): time x%.1f\n", family,
           (double)hi / lo, lo, hi, at(hi) / at(lo));
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char *f : {"BM_simp_loop_sum_like", "BM_simp_loop_sum_distinct",
                          "BM_simp_loop_product", "BM_simpb_side_sum_like",
                          "BM_simpb_side_sum_distinct", "BM_simpb_side_product"})
        print_growth(reporter, f);
    benchmark::Shutdown();
    return 0;
}
