// Integer factoring: the worst case a user can ask for, the largest prime
// below 1e14 (about 2.3 million trial divisions), against a number with
// only small factors measured in the same run.  Prints the ratio; the times
// themselves depend on the machine and are not judged.
#include <benchmark/benchmark.h>

#include "ratio_reporter.h"

#include <cstdio>
#include <map>
#include <string>

#include "engine/simplify/intfactor.h"

namespace {

constexpr double LARGEST_PRIME_BELOW_1E14 = 99999999999973.0;
constexpr double SMALL_FACTORS = 2.0 * 2 * 2 * 3 * 3 * 5 * 7 * 7 * 11 * 13;  // 21621600

void BM_factor_small_factors(benchmark::State &state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(factor_one(SMALL_FACTORS));
        benchmark::DoNotOptimize(uno);
    }
}
BENCHMARK(BM_factor_small_factors);

void BM_factor_largest_prime(benchmark::State &state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(factor_one(LARGEST_PRIME_BELOW_1E14));
        benchmark::DoNotOptimize(uno);
    }
}
BENCHMARK(BM_factor_largest_prime)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto base = reporter.seconds.find("BM_factor_small_factors");
    auto prime = reporter.seconds.find("BM_factor_largest_prime");
    if (base != reporter.seconds.end() && prime != reporter.seconds.end() && base->second > 0)
        printf("largest prime below 1e14 / number with small factors: %.0f times as long\n",
               prime->second / base->second);
    benchmark::Shutdown();
    return 0;
}
