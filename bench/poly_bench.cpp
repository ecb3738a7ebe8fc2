// Timing of polynomial division, GCD and cancellation, in process.
//
// Every benchmark also times a small baseline (simp_loop on 2*x+3*x) in the
// same process and reports its own time as a multiple of it ("x_baseline"),
// so that runs on busy or different machines stay comparable.  The division
// of x^n - 1 by x - 1 runs for several n, so the growth with n shows in the
// ratios.  No time is asserted anywhere; before timing, each case checks its
// result once and stops the benchmark when it is wrong.
//
//   cmake -S . -B build -DVX_BENCH=ON && cmake --build build && build/bench_poly_bench
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/expr.h"
#include "core/list.h"
#include "core/parse.h"
#include "engine/expand/unfactor.h"
#include "engine/poly/poly.h"
#include "engine/simplify/drivers.h"

namespace {

using expr = std::vector<token>;

void setup_once() {
    static bool done = false;
    if (done) return;
    done = true;
    if (!init_mem()) abort();
    clear_all();
    debug_level = -1;  // no "Division simplified." lines
}

expr parse(const std::string &text) {
    setup_once();
    expr e((size_t)n_tokens);
    int n = 0;
    if (!parse_section(e.data(), &n, text.c_str()) || n == 0) abort();
    e.resize((size_t)n);
    return e;
}

std::string listing(const token *p, int n) {
    std::vector<char> s((size_t)list_string_sub(p, n, nullptr, 0) + 1, '\0');
    list_string_sub(p, n, s.data(), 0);
    return s.data();
}

// Seconds per call of f, measured over at least min_seconds.
template <typename F>
double seconds_per_run(F f, double min_seconds) {
    auto start = std::chrono::steady_clock::now();
    long runs = 0;
    double elapsed = 0;
    do {
        f();
        runs++;
        elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    } while (elapsed < min_seconds);
    return elapsed / (double)runs;
}

double baseline_seconds() {
    static double base = 0;
    if (base == 0) {
        const expr e = parse("2*x+3*x");
        expr work((size_t)n_tokens);
        base = seconds_per_run(
            [&] {
                std::copy(e.begin(), e.end(), work.begin());
                int n = (int)e.size();
                simp_loop(work.data(), &n);
                benchmark::DoNotOptimize(work.data());
            },
            0.05);
    }
    return base;
}

template <typename F>
void timed(benchmark::State &state, F f) {
    const double base = baseline_seconds();
    auto start = std::chrono::steady_clock::now();
    long runs = 0;
    for (auto _ : state) {
        f();
        runs++;
    }
    const double mine =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / (double)runs;
    state.counters["x_baseline"] = mine / base;
}

void fail(benchmark::State &state, const std::string &why) {
    state.SkipWithError(why.c_str());
}

// poly_div of x^n - 1 by x - 1: quotient x^(n-1) + ... + 1, remainder 0.
void BM_divide_xn(benchmark::State &state) {
    const int n = (int)state.range(0);
    const expr a = parse("x^" + std::to_string(n) + "-1"), b = parse("x-1");
    long v = 0;
    if (poly_div(a.data(), (int)a.size(), b.data(), (int)b.size(), &v) != 1 || n_trhs != 1)
        return fail(state, "wrong division");
    state.counters["quotient_tokens"] = n_tlhs;
    timed(state, [&] {
        long w = 0;
        benchmark::DoNotOptimize(poly_div(a.data(), (int)a.size(), b.data(), (int)b.size(), &w));
    });
}

// Dense degree-10 operands with a common degree-5 factor.
const char *F1 = "(x^5+2x^4-3x^3+x^2-x+4)";
const char *P1 = "(2x^5-x^4+3x^3+5x^2+x-2)";
const char *Q1 = "(x^5+3x^4+x^3-2x^2+4x+1)";
// In x and y: total degree 10, the common factor in x and y.  The division
// in x steps by one leading term, so the cofactors are kept in x alone: then
// every remainder's leading coefficient in x stays a constant.
const char *F2 = "(x^5+x^3*y^2+2x*y^4+y+3)";
const char *P2 = P1;
const char *Q2 = Q1;

void gcd_case(benchmark::State &state, const char *f, const char *p, const char *q) {
    expr a = parse(std::string(f) + "*" + p), b = parse(std::string(f) + "*" + q);
    int na = (int)a.size(), nb = (int)b.size();
    a.resize((size_t)n_tokens);
    b.resize((size_t)n_tokens);
    uf_simp(a.data(), &na);
    uf_simp(b.data(), &nb);
    if (!poly_gcd(a.data(), na, b.data(), nb, 0)) return fail(state, "no GCD found");
    state.SetLabel(listing(trhs, n_trhs));
    timed(state, [&] { benchmark::DoNotOptimize(poly_gcd(a.data(), na, b.data(), nb, 0)); });
}

void BM_gcd_dense_x(benchmark::State &state) { gcd_case(state, F1, P1, Q1); }
void BM_gcd_dense_xy(benchmark::State &state) { gcd_case(state, F2, P2, Q2); }

// polydiv_simp on a fraction typed as text.
void cancel_case(benchmark::State &state, const char *text) {
    const expr e = parse(text);
    expr work((size_t)n_tokens);
    std::copy(e.begin(), e.end(), work.begin());
    int n = (int)e.size();
    if (!polydiv_simp(work.data(), &n)) return fail(state, "nothing cancelled");
    state.SetLabel(listing(work.data(), n).substr(0, 60));
    timed(state, [&] {
        std::copy(e.begin(), e.end(), work.begin());
        int m = (int)e.size();
        benchmark::DoNotOptimize(polydiv_simp(work.data(), &m));
    });
}

void BM_cancel_x8(benchmark::State &state) { cancel_case(state, "(x^8-1)/(x^2-1)"); }
void BM_cancel_x60(benchmark::State &state) { cancel_case(state, "(x^60-1)/(x^12-1)"); }
void BM_cancel_xy12(benchmark::State &state) { cancel_case(state, "((x+y)^12-1)/((x+y)^4-1)"); }

}  // namespace

BENCHMARK(BM_divide_xn)->Arg(50)->Arg(100)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_gcd_dense_x)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_gcd_dense_xy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_cancel_x8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_cancel_x60)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_cancel_xy12)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
