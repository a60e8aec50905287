#include "model/series.h"

#include <array>
#include <cmath>
#include <vector>

#include "core/parameters.h"
#include "core/plot.h"
#include "core/rounding.h"
#include "model/analytic.h"
#include "model/forward.h"

namespace tavo {

namespace {

// Corner values of one batch range: its start, and its end when that differs.
// The end is taken as it is rather than as start + (end - start), which can
// round above the end and lose the corner; a range given upside down has the
// same two corners (stepping from start by a negative step would never pass
// the end).
std::vector<double> corner_values(double start, double end) {
    std::vector<double> v{start};
    const double d = end - start;
    if (std::isfinite(d) && d != 0) v.push_back(end);
    return v;
}

}  // namespace

void SimulatedSeries::autoscale_batch_corners() {
    State& s = s_;
    const std::array<int32_t, 4> par{0, s.batch.batch_par1, s.batch.batch_par2, s.batch.batch_par3};
    const std::array<std::vector<double>, 4> values{std::vector<double>{},
                                                    corner_values(s.batch.batch_start1, s.batch.batch_end1),
                                                    corner_values(s.batch.batch_start2, s.batch.batch_end2),
                                                    corner_values(s.batch.batch_start3, s.batch.batch_end3)};
    s.run.curve_index = 1;
    ForwardModel model{s};

    // Innermost step: one spectrum into the next slot, with offset and scale
    // but without noise, so that the axis fits the series without random spikes.
    auto body = [&] {
        model.calc_spectrum();
        const Attr_spec* result = model.result_spectrum(s.mode.spec_type);
        if (result == nullptr) return;  // no spectrum type: nothing computed
        Attr_spec& slot = *s.curves[s.run.curve_index];
        slot = *result;
        apply_offset_scale(slot.y);
        if (s.run.curve_index < max_curves) ++s.run.curve_index;
    };
    // Loops outer to inner 1, 2, 3; each sets its parameter before going in,
    // as the inner loops have changed par_number.
    auto loop = [&](auto& self, int i) -> void {
        if (i > 3) {
            body();
            return;
        }
        for (double v : values[i]) {
            s.batch.par_number = par[i];
            set_par_by_number(s, par[i], static_cast<float>(v));
            self(self, i + 1);
        }
    };
    loop(loop, 1);

    s.run.nr_curves = s.run.curve_index - 1;
    s.run.curve_index = 1;
    s.session.plot_title = "simulated spectra";
    if (s.display.fl_autoscale) autoscale_y(s);
    s.run.nr_curves = 0;
}

void SimulatedSeries::apply_offset_scale(spektrum& y) {
    const State& s = s_;
    // Channels above N_channels are included: a grid loaded later with more
    // channels then sees the same manipulation.
    if (s.forward.fl_offset)
        for (int k = 1; k <= max_channels; ++k)
            y[k] = y[k] + (s.forward.fl_offset_c ? s.forward.offset_const : s.spectra.spec_offset->y[k]);
    if (s.forward.fl_scale)
        for (int k = 1; k <= max_channels; ++k)
            y[k] = y[k] * (s.forward.fl_scale_c ? s.forward.scale_const : s.spectra.spec_scale->y[k]);
}

void SimulatedSeries::apply_noise_resolution(spektrum& y, RandomNumbers& random) {
    const State& s = s_;
    // A resolution step of (almost) zero would divide by zero: no rounding then.
    const bool quantise = s.forward.fl_radiom && s.forward.dynamics > 1e-12;
    for (int k = 1; k <= max_channels; ++k) {
        double v = y[k];
        if (s.forward.fl_noise)
            v = random.normal(v, s.forward.fl_noise_c ? s.forward.noise_const : s.spectra.spec_noise->y[k]);
        if (quantise) v = s.forward.dynamics * round_half_even(v / s.forward.dynamics);
        y[k] = v;
    }
}

}  // namespace tavo
