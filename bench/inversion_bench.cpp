// One whole inversion with the default fit plan for the main spectrum types:
// a noise-free spectrum of the analytic demo water is simulated once, and
// each iteration fits it from the same start values away from the truth.
// Counters: evaluations of the type's per-channel model and simplex passes.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "../tests/fit/plan_fixture.h"
#include "../tests/model/model_fixture.h"
#include "fit/fit_plan.h"
#include "fit/fit_ranges.h"
#include "model/forward.h"

namespace tavo {
namespace {

// The wavelength grid of a scenario: count channels of step nm from first nm.
struct Grid {
    double first = 300;
    double step = 1;
    int count = 651;
};
// 651 channels of 1 nm from 300 nm (the demo's grid).
constexpr Grid grid_1_nm{};
// 80 bands of 5 nm (400-795 nm), as a hyperspectral image has them.
constexpr Grid grid_80_bands{400, 5, 80};
// Grids finer than the fit's 1 nm step over 400-800 nm: the residual takes
// every second (651 channels of 0.615 nm) or every third channel (1280 of
// 0.313 nm).
constexpr Grid grid_651_fine{400, 400.0 / 650, 651};
constexpr Grid grid_1280_fine{400, 400.0 / 1279, 1280};

struct Scenario {
    uint8_t type;
    std::function<void(State&)> options;
    std::vector<std::pair<int, double>> start;  // fitted parameter number and its start value
    Grid grid = grid_1_nm;
};

void run_inversion(benchmark::State& bench, const Scenario& sc) {
    auto owned = test::fit_state();
    State& s = *owned;
    const Grid& g = sc.grid;
    if (g.first != grid_1_nm.first || g.step != grid_1_nm.step || g.count != grid_1_nm.count)
        test::fill_demo_spectra(s, g.first, g.step, g.count);
    s.model_options.fl_fluo = false;
    s.fit_tuning.fl_use_Ed = false;
    s.model_options.fl_use_R = false;
    s.forward.fl_wv_Surf = false;
    s.model_options.fl_wv_Surf_inv = false;
    s.forward.bottom_fill = 255;
    s.model_options.dsmpl = 0;
    s.mode.spec_type = sc.type;
    sc.options(s);
    ForwardModel{s}.calc_spectrum();
    const Attr_spec measured = *ForwardModel{s}.result_spectrum(sc.type);
    for (int i = 1; i <= max_parameters; ++i) s.params.by_number(i)->actual = s.params.by_number(i)->fw;
    for (auto [number, value] : sc.start) {
        s.params.by_number(number)->fit = 1;
        s.params.by_number(number)->actual = value;
    }
    std::vector<double> start(max_parameters + 1);
    for (int i = 1; i <= max_parameters; ++i) start[i] = s.params.by_number(i)->actual;
    const spektrum weights = s.spectra.spec_weight->y;
    FitSetup setup{s};
    setup.set_fit_ranges();
    setup.set_model_function();
    auto reset = [&] {
        for (int i = 1; i <= max_parameters; ++i) s.params.by_number(i)->actual = start[i];
        *s.curves[1] = measured;
        s.spectra.spec_weight->y = weights;
        s.run.fit_iterations = 0;
    };
    // The model evaluations of one inversion are counted by an untimed run
    // through a counting wrapper: every timed run starts from the same state
    // and makes the same evaluations, and the timed runs call the model as
    // the program does.
    long evaluations = 0;
    {
        const ModelFunction model = s.fit.model_function;
        s.fit.model_function = [&model, &evaluations](int k) {
            ++evaluations;
            return model(k);
        };
        reset();
        FitPlan{s}.run_fit_plan();
        s.fit.model_function = model;
    }
    long passes = 0;
    for (auto _ : bench) {
        reset();
        FitPlan{s}.run_fit_plan();
        passes += s.run.fit_iterations;
        benchmark::DoNotOptimize(s.run.fit_residuum);
    }
    // How far the fit came back: the largest relative error of a fitted parameter.
    double worst = 0;
    for (auto [number, value] : sc.start) {
        const Fitparameters& p = *s.params.by_number(number);
        worst = std::max(worst, std::fabs(p.actual - p.fw) / std::fabs(p.fw));
    }
    bench.counters["largest_relative_error"] = worst;
    bench.counters["model_evaluations"] = static_cast<double>(evaluations);
    bench.counters["simplex_passes"] =
        benchmark::Counter(static_cast<double>(passes), benchmark::Counter::kAvgIterations);
}

// Remote sensing reflectance of deep water above the surface, and of
// shallow water below it, on the channels of grid.
Scenario Rrs_deep_above(const Grid& grid) {
    return {2,
            [](State& s) {
                s.mode.fl_above = true;
                s.mode.fl_shallow = false;
            },
            {{1, 4}, {7, 2.5}, {9, 0.5}},
            grid};
}

Scenario Rrs_shallow(const Grid& grid) {
    return {2,
            [](State& s) {
                s.mode.fl_above = false;
                s.mode.fl_shallow = true;
                s.params.z.fw = 0;
                s.params.C_X.max = 10;
            },
            {{1, 4}, {7, 2.5}, {9, 0.5}, {26, 3}},
            grid};
}

void BM_Inversion_Rrs_deep_above(benchmark::State& bench) {
    run_inversion(bench, Rrs_deep_above(grid_1_nm));
}

void BM_Inversion_Rrs_shallow(benchmark::State& bench) { run_inversion(bench, Rrs_shallow(grid_1_nm)); }

void BM_Inversion_R_deep(benchmark::State& bench) {
    run_inversion(bench, {3,
                          [](State& s) {
                              s.mode.fl_above = false;
                              s.mode.fl_shallow = false;
                          },
                          {{1, 4}, {7, 2.5}, {9, 0.5}}});
}

void BM_Inversion_Ed_above(benchmark::State& bench) {
    run_inversion(bench,
                  {0, [](State& s) { s.mode.fl_above = true; }, {{18, 0.08}, {19, 0.9}, {23, 1.5}}});
}

// With chlorophyll fluorescence (the shipped default), which the fit
// computes for every trial vector that varies the water.
Scenario Rrs_deep_fluorescence(const Grid& grid) {
    return {2,
            [](State& s) {
                s.mode.fl_above = true;
                s.mode.fl_shallow = false;
                s.model_options.fl_fluo = true;
                // A sensor above the water is at depth 0, as the
                // inversion of the program sets it.
                s.params.z.fw = 0;
            },
            {{1, 4}, {7, 2.5}, {9, 0.5}},
            grid};
}

void BM_Inversion_Rrs_deep_fluorescence(benchmark::State& bench) {
    run_inversion(bench, Rrs_deep_fluorescence(grid_1_nm));
}

// With the irradiance averaged over neighbouring channels (the shipped
// default of one channel on each side), as the fit's irradiance model is too.
void BM_Inversion_Ed_above_smoothed(benchmark::State& bench) {
    run_inversion(bench, {0,
                          [](State& s) {
                              s.mode.fl_above = true;
                              s.model_options.dsmpl = 1;
                          },
                          {{18, 0.08}, {19, 0.9}, {23, 1.5}}});
}

// The same two on 80 bands of 5 nm (400-795 nm), as a hyperspectral image
// has them, for comparison with other programs at equal band counts.
void BM_Inversion_Rrs_deep_above_80_bands(benchmark::State& bench) {
    run_inversion(bench, Rrs_deep_above(grid_80_bands));
}

void BM_Inversion_Rrs_shallow_80_bands(benchmark::State& bench) {
    run_inversion(bench, Rrs_shallow(grid_80_bands));
}

// The fluorescence fit on the same 80 bands, beside the deep fit without it.
void BM_Inversion_Rrs_deep_fluorescence_80_bands(benchmark::State& bench) {
    run_inversion(bench, Rrs_deep_fluorescence(grid_80_bands));
}

// The deep fits on grids finer than the fit step, beside those on 1 nm.
void BM_Inversion_Rrs_deep_above_651_fine_channels(benchmark::State& bench) {
    run_inversion(bench, Rrs_deep_above(grid_651_fine));
}

void BM_Inversion_Rrs_deep_above_1280_fine_channels(benchmark::State& bench) {
    run_inversion(bench, Rrs_deep_above(grid_1280_fine));
}

void BM_Inversion_Rrs_deep_fluorescence_651_fine_channels(benchmark::State& bench) {
    run_inversion(bench, Rrs_deep_fluorescence(grid_651_fine));
}

void BM_Inversion_Rrs_deep_fluorescence_1280_fine_channels(benchmark::State& bench) {
    run_inversion(bench, Rrs_deep_fluorescence(grid_1280_fine));
}

BENCHMARK(BM_Inversion_Rrs_deep_above)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Inversion_Rrs_deep_above_651_fine_channels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Inversion_Rrs_deep_above_1280_fine_channels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Inversion_Rrs_deep_above_80_bands)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Inversion_Rrs_shallow_80_bands)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Inversion_Rrs_deep_fluorescence)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Inversion_Rrs_deep_fluorescence_80_bands)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Inversion_Rrs_deep_fluorescence_651_fine_channels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Inversion_Rrs_deep_fluorescence_1280_fine_channels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Inversion_Ed_above_smoothed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Inversion_Rrs_shallow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Inversion_R_deep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Inversion_Ed_above)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavo
