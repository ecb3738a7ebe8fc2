// Multiplying out powers of sums, as the unfactor command does (uf_simp with
// fractions kept whole): (x+y+z+1)^n and (a+b+c+d)^n for growing n.  Each
// run reports the length of the expanded result in tokens, and at the end
// every time is printed relative to the smallest case of its family (n = 2)
// measured in the same run.  The absolute times depend on the machine and
// are not judged.
//
// Rule R writes (s)^n as n copies of s, and rule T multiplies the copies out
// completely before like terms are combined, so the intermediate expression
// holds 4^n products: the work area is enlarged to make room for n = 6.
#include <benchmark/benchmark.h>

#include "ratio_reporter.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/expr.h"
#include "expand/unfactor.h"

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

// (v1 + v2 + v3 + last)^n, with last a constant 1 or a fourth variable.
std::vector<token> power_of_sum(int n, bool with_constant) {
    std::vector<token> e;
    for (int k = 0; k < 4; k++) {
        if (k > 0) e.push_back(make_operator(OP_PLUS, 2));
        if (k == 3 && with_constant)
            e.push_back(make_constant(1.0, 2));
        else
            e.push_back(make_variable(VAR_FIRST_NAMED + k, 2));
    }
    e.push_back(make_operator(OP_POWER, 1));
    e.push_back(make_constant((double)n, 1));
    return e;
}

void run_expand(benchmark::State &state, bool with_constant) {
    setup_once();
    const int n = (int)state.range(0);
    const std::vector<token> input = power_of_sum(n, with_constant);
    std::vector<token> work((size_t)n_tokens);
    int len = 0;
    partial_flag = 1;
    for (auto _ : state) {
        std::copy(input.begin(), input.end(), work.begin());
        len = (int)input.size();
        uf_simp(work.data(), &len);
        benchmark::DoNotOptimize(work.data());
    }
    state.counters["tokens"] = len;
}

void BM_expand_xyz1(benchmark::State &state) { run_expand(state, true); }
void BM_expand_abcd(benchmark::State &state) { run_expand(state, false); }
BENCHMARK(BM_expand_xyz1)->DenseRange(2, 6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_expand_abcd)->DenseRange(2, 6)->Unit(benchmark::kMillisecond);

void print_ratios(const ratio_reporter &rep, const char *family) {
    const std::string base_name = std::string(family) + "/2";
    auto base = rep.seconds.find(base_name);
    if (base == rep.seconds.end() || base->second <= 0) return;
    for (int n = 2; n <= 6; n++) {
        auto it = rep.seconds.find(std::string(family) + "/" + std::to_string(n));
        if (it == rep.seconds.end()) continue;
        printf("%s n=%d: %.1f times n=2\n", family, n, it->second / base->second);
    }
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_ratios(reporter, "BM_expand_xyz1");
    print_ratios(reporter, "BM_expand_abcd");
    benchmark::Shutdown();
    return 0;
}
