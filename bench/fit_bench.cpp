// Cost of the fit engine's hot paths: one simplex fit on an analytic model,
// one residual sum of deep-water Rrs above the surface over 401 channels, and
// one pass of the per-channel Rrs over every channel of the grid, of deep
// water above the surface and of shallow water below it.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "../tests/model/model_fixture.h"
#include "core/state.h"
#include "fit/fit_ranges.h"
#include "fit/per_channel.h"
#include "fit/simplex.h"
#include "model/forward.h"

namespace {

using tavo::State;

// Three parameters of y = c1 exp(-c2 x) + c3 on 401 channels, fitted from
// start values 30 % off the true ones.
void BM_simplex_fit_analytic(benchmark::State& bench) {
    auto s = std::make_unique<State>();
    s->run.N_channels = 401;
    for (int k = 1; k <= 401; ++k) {
        s->spectra.spec_lambda->y[k] = 399 + k;
        s->spectra.spec_weight->y[k] = 1;
        const double x = (k - 1) / 400.0;
        s->fit.fit_pairs[k].meas = 2 * std::exp(-1.5 * x) + 0.3;
    }
    s->run.fit_step = 1;
    s->fit.fit_ch_min[1] = 1;
    s->fit.fit_ch_max[1] = 401;
    s->fit_tuning.MaxIter[1] = 2000;
    s->fit_tuning.res_max = 1e-7;
    s->model_options.fl_fluo = false;
    s->mode.fl_shallow = false;
    for (int i = 1; i <= 3; ++i) {
        s->par.map[i] = static_cast<uint8_t>(i);
        s->par.fit[i] = 1;
        s->par.cmin[i] = 0;
        s->par.cmax[i] = 10;
    }
    s->fit.model_function = [p = s.get()](int k) {
        const double x = (k - 1) / 400.0;
        return p->par.c[1] * std::exp(-p->par.c[2] * x) + p->par.c[3];
    };
    int64_t iterations = 0;
    for (auto _ : bench) {
        s->par.c[1] = 1.4;
        s->par.c[2] = 1.95;
        s->par.c[3] = 0.39;
        s->run.fit_iterations = 0;
        tavo::Simplex x{*s};
        x.set_simplex_steps();
        x.init_simplex();
        x.run_simplex();
        iterations += s->run.fit_iterations;
        benchmark::DoNotOptimize(s->run.fit_residuum);
    }
    bench.counters["passes_per_fit"] =
        benchmark::Counter(static_cast<double>(iterations), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_simplex_fit_analytic);

// The demo water under default settings, prepared for a fit of Rrs over
// 400..800 nm: above the surface of deep water, or below the surface of
// shallow water (sensor at 0.5 m, bottom at 3 m).
std::unique_ptr<State> rrs_state(bool shallow = false) {
    auto s = tavo::test::demo_state();
    s->mode.spec_type = tavo::type_Rrs;
    s->mode.fl_above = !shallow;
    s->mode.fl_shallow = shallow;
    s->params.z.fw = shallow ? 0.5 : 0;
    s->params.zB.fw = 3;
    tavo::ForwardModel{*s}.calc_spectrum();
    for (int i = 1; i <= tavo::max_parameters; ++i) s->par.c[i] = s->params.by_number(i)->fw;
    for (int k = 1; k <= s->run.N_channels; ++k) {
        s->fit.fit_pairs[k].meas = s->spectra.spec_Rrs->y[k];
        s->spectra.spec_weight->y[k] = 1;
    }
    s->fit_tuning.fit_min[1] = 400;
    s->fit_tuning.fit_max[1] = 800;
    s->run.fit_step = 1;
    tavo::FitSetup setup{*s};
    setup.set_fit_ranges();
    setup.set_model_function();
    return s;
}

// One residual sum: 401 per-channel evaluations of Rrs above the surface.
void BM_residual_Rrs_above_401(benchmark::State& bench) {
    auto s = rrs_state();
    tavo::Simplex x{*s};
    x.init_simplex();
    tavo::Vertex v{};
    const int channels = s->fit.fit_ch_max[1] - s->fit.fit_ch_min[1] + 1;
    for (auto _ : bench) {
        x.calc_residual(v);
        benchmark::DoNotOptimize(v);
    }
    bench.SetItemsProcessed(bench.iterations() * channels);
    bench.counters["channels"] = channels;
}
BENCHMARK(BM_residual_Rrs_above_401);

// The per-channel Rrs above the surface on every channel of the grid.
void BM_per_channel_Rrs_all_channels(benchmark::State& bench) {
    auto s = rrs_state();
    tavo::PerChannelModel m{*s};
    for (auto _ : bench) {
        double sum = 0;
        for (int k = 1; k <= s->run.N_channels; ++k) sum += m.calc_Rrs_above_k(k);
        benchmark::DoNotOptimize(sum);
    }
    bench.SetItemsProcessed(bench.iterations() * s->run.N_channels);
}
BENCHMARK(BM_per_channel_Rrs_all_channels);

// The per-channel Rrs below the surface of shallow water on every channel.
void BM_per_channel_Rrs_shallow_all_channels(benchmark::State& bench) {
    auto s = rrs_state(true);
    tavo::PerChannelModel m{*s};
    for (auto _ : bench) {
        double sum = 0;
        for (int k = 1; k <= s->run.N_channels; ++k) sum += m.calc_Rrs_below_k(k);
        benchmark::DoNotOptimize(sum);
    }
    bench.SetItemsProcessed(bench.iterations() * s->run.N_channels);
}
BENCHMARK(BM_per_channel_Rrs_shallow_all_channels);

}  // namespace
