// Cost of creating a State with all its spectrum records and plot slots, and
// of finding the channel nearest to a wavelength.

#include <benchmark/benchmark.h>

#include <memory>

#include "core/channels.h"
#include "core/state.h"

static void BM_create_state(benchmark::State& bench) {
    for (auto _ : bench) {
        auto s = std::make_unique<tavo::State>();
        benchmark::DoNotOptimize(s.get());
    }
}
BENCHMARK(BM_create_state);

// The nearest channel of a wavelength inside an 80-channel grid (400-795 nm),
// over all entries, the unused ones at 0 nm.
static void BM_nearest_channel(benchmark::State& bench) {
    auto s = std::make_unique<tavo::State>();
    for (int k = 1; k <= tavo::max_channels; ++k) s->spectra.spec_lambda->y[k] = k <= 80 ? 395.0 + 5 * k : 0;
    double w = 400;
    for (auto _ : bench) {
        benchmark::DoNotOptimize(tavo::nearest_channel(*s, w));
        w = w < 790 ? w + 7.3 : 400;
    }
}
BENCHMARK(BM_nearest_channel);
