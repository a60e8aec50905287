#include "model/series.h"

#include "core/rounding.h"

namespace tavo {

void SimulatedSeries::apply_offset_scale(spektrum& y) {
    const State& s = s_;
    // Channels above N_channels are included: a grid loaded later with more
    // channels then sees the same manipulation.
    if (s.fl_offset)
        for (int k = 1; k <= max_channels; ++k)
            y[k] = y[k] + (s.fl_offset_c ? s.offset_const : s.spec_offset->y[k]);
    if (s.fl_scale)
        for (int k = 1; k <= max_channels; ++k)
            y[k] = y[k] * (s.fl_scale_c ? s.scale_const : s.spec_scale->y[k]);
}

void SimulatedSeries::apply_noise_resolution(spektrum& y, RandomNumbers& random) {
    const State& s = s_;
    // A resolution step of (almost) zero would divide by zero: no rounding then.
    const bool quantise = s.fl_radiom && s.dynamics > 1e-12;
    for (int k = 1; k <= max_channels; ++k) {
        double v = y[k];
        if (s.fl_noise) v = random.normal(v, s.fl_noise_c ? s.noise_const : s.spec_noise->y[k]);
        if (quantise) v = s.dynamics * round_half_even(v / s.dynamics);
        y[k] = v;
    }
}

}  // namespace tavo
