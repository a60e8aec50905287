#pragma once
// Simulated series: the pre-scan of the batch ranges' corners that scales the
// plot once for a whole forward series, and the steps that turn a computed
// spectrum into a simulated measurement (offset, scale, noise, resolution).

#include "core/state.h"
#include "platform/random.h"

namespace tavo {

class SimulatedSeries {
public:
    explicit SimulatedSeries(State& s) : s_(s) {}

    // Computes the spectrum of spec_type at the start and end values of the
    // three batch ranges (one value for a range whose end equals its start)
    // into plot slots 1.., with offset and scale; scales the y axis to them
    // when fl_autoscale; leaves nr_curves 0, curve_index 1, plot_title
    // "simulated spectra" and the parameters at the last corner.
    void autoscale_batch_corners();
    // y[k] += offset (fl_offset), then y[k] *= scale (fl_scale), on all
    // channels 1..1300; constants or the spectra spec_offset, spec_scale.
    void apply_offset_scale(spektrum& y);
    // Gaussian noise of standard deviation noise_const or spec_noise at k
    // (fl_noise), then rounding to multiples of dynamics (fl_radiom, only for
    // dynamics > 1e-12, halves to even), on all channels 1..1300.
    void apply_noise_resolution(spektrum& y, RandomNumbers& random);

private:
    State& s_;
};

}  // namespace tavo
