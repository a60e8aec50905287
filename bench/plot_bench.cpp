// Cost of the plot's paint routine for a full plot memory (130 spectra of 1300
// channels with axes and grid), and of the noise step of a simulated spectrum.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "core/plot.h"
#include "ui/main/plot_drawing.h"
#include "model/series.h"

namespace {

// Builds the state on the heap; the paint and autoscale benchmarks call it before their loops, so
// filling the curves is not timed.
std::unique_ptr<tavo::State> full_plot_state() {
    auto s = std::make_unique<tavo::State>();
    s->run.N_channels = tavo::max_channels;
    s->display.xmin = 300;
    s->display.xmax = 1000;
    // Channels count from 1 and step by 0.5 nm: channel 1 lies at 299.5 nm, just left of xmin, and
    // channel 1300 at 949 nm.
    for (int k = 1; k <= tavo::max_channels; ++k) s->spectra.spec_lambda->y[k] = 299 + 0.5 * k;
    for (int nr = 1; nr <= tavo::max_curves; ++nr)
        for (int k = 1; k <= tavo::max_channels; ++k)
            s->curves[nr]->y[k] = 0.01 * nr * (1 + std::sin(0.01 * k));
    s->run.nr_curves = tavo::max_curves;
    tavo::autoscale_y(*s);
    return s;
}

// Text size from the character count alone, so no font or display is needed: "Label" in bold gives
// 50 x 16.
tavo::TextExtent measure(const std::string& text, bool bold) {
    return {static_cast<int>(text.size()) * (bold ? 10 : 8), bold ? 16 : 14};
}

}  // namespace

static void BM_paint_full_plot_memory(benchmark::State& bench) {
    auto s = full_plot_state();
    for (auto _ : bench) {
        tavo::PlotScene scene = tavo::Zeichne(*s, 1600, 1000, measure);
        benchmark::DoNotOptimize(scene.commands.data());
    }
}
BENCHMARK(BM_paint_full_plot_memory);

static void BM_autoscale_full_plot_memory(benchmark::State& bench) {
    auto s = full_plot_state();
    for (auto _ : bench) {
        tavo::autoscale_y(*s);
        benchmark::DoNotOptimize(s->display.ymax);
    }
}
BENCHMARK(BM_autoscale_full_plot_memory);

static void BM_noise_and_resolution(benchmark::State& bench) {
    auto s = std::make_unique<tavo::State>();
    s->forward.fl_noise = true;
    s->forward.fl_radiom = true;
    tavo::RandomNumbers random(1);
    tavo::spektrum y{};
    for (auto _ : bench) {
        // Constructing the series is timed too; y and the generator carry over between passes
        // without a reset.
        tavo::SimulatedSeries(*s).apply_noise_resolution(y, random);
        benchmark::DoNotOptimize(y.data());
    }
}
BENCHMARK(BM_noise_and_resolution);
