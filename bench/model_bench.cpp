// Cost of whole forward spectra on the default 651-channel grid (300..950 nm)
// with the default settings and the test fixture's analytic input spectra.

#include <benchmark/benchmark.h>

#include "model/atmosphere.h"
#include "model/attenuation.h"
#include "model/reflectance.h"
#include "tests/model/model_fixture.h"

namespace {

std::unique_ptr<tavo::State> bench_state(bool fluo, bool shallow) {
    auto s = tavo::test::demo_state();
    static_cast<tavo::Settings&>(*s) = tavo::Settings{};  // default settings
    tavo::test::fill_demo_spectra(*s);
    s->model_options.fl_fluo = fluo;
    s->mode.fl_shallow = shallow;
    s->params.zB.fw = 3;
    return s;
}

void BM_calc_Ed(benchmark::State& bench) {
    auto s = bench_state(false, false);
    for (auto _ : bench) {
        tavo::Atmosphere{*s}.calc_Ed();
        benchmark::DoNotOptimize(s->spectra.spec_Ed->y[200]);
    }
}
BENCHMARK(BM_calc_Ed);

void BM_calc_K(benchmark::State& bench) {
    auto s = bench_state(false, false);
    for (auto _ : bench) {
        tavo::Attenuation{*s}.calc_K();
        benchmark::DoNotOptimize(s->spectra.spec_Kd->y[200]);
    }
}
BENCHMARK(BM_calc_K);

// Remote sensing reflectance above water: deep, shallow, and deep with fluorescence.
void BM_calc_Rrs(benchmark::State& bench) {
    auto s = bench_state(bench.range(0) != 0, bench.range(1) != 0);
    for (auto _ : bench) {
        tavo::Reflectance{*s}.calc_Rrs();
        benchmark::DoNotOptimize(s->spectra.spec_Rrs->y[200]);
    }
}
BENCHMARK(BM_calc_Rrs)->ArgNames({"fluo", "shallow"})->Args({0, 0})->Args({0, 1})->Args({1, 0});

}  // namespace
