// Cost of creating a State with all its spectrum records and plot slots.

#include <benchmark/benchmark.h>

#include <memory>

#include "core/state.h"

static void BM_create_state(benchmark::State& bench) {
    for (auto _ : bench) {
        auto s = std::make_unique<tavo::State>();
        benchmark::DoNotOptimize(s.get());
    }
}
BENCHMARK(BM_create_state);
