/*
 * Runs the reflectance model twice, with one parameter at two values, and compares the spectra
 * channel by channel. Both runs write to the same spectrum in the shared state. Its contents are
 * therefore saved first and put back last.
 */
#include "model/sensitivity.h"

#include <algorithm>
#include <cmath>

#include "core/parameters.h"
#include "model/analytic.h"
#include "model/reflectance.h"
#include "model/spectrum_utils.h"

namespace tavo {

double relative_change(double t, double r) {
    if (std::fabs(t) < 1e-12) t = 1e-12;
    // Dividing the larger by the smaller makes the order irrelevant for positive values: 0.02 and
    // 0.03 give 0.5 either way round.
    if (r <= t) {
        // A reflectance that vanishes at the second value would divide by zero.
        const double divisor = std::fabs(r) < 1e-12 ? 1e-12 : r;
        return t / divisor - 1;
    }
    return r / t - 1;
}

void Sensitivity::calc_sensitivity(spektrum& y, uint8_t number, double value1, double value2,
                                   double wl_min, double wl_max) {
    State& s = s_;
    if (!spectrum_type_is(s.mode.spec_type, &SpectrumTypeRow::sensitivity)) return;
    const bool remote_sensing = s.mode.spec_type == type_Rrs;
    Attr_spec& result = remote_sensing ? *s.spectra.spec_Rrs : *s.spectra.spec_R;
    const Attr_spec saved = result;

    Reflectance model{s};
    auto compute = [&] {
        if (remote_sensing)
            model.calc_Rrs();
        else
            model.calc_R();
    };
    set_par_by_number(s, number, static_cast<float>(value1));
    compute();
    // A copy, because the second run overwrites result.y; r below can stay a reference.
    const spektrum t = result.y;
    set_par_by_number(s, number, static_cast<float>(value2));
    compute();
    const spektrum& r = result.y;

    spektrum change{};
    const int N = std::clamp<int>(s.run.N_channels, 0, max_channels);
    for (int k = 1; k <= N; ++k) change[k] = relative_change(t[k], r[k]);
    SpectrumUtils{s}.normalise_to_max(change, wl_min, wl_max);

    // Restored only now, since r still refers to result.
    result = saved;
    for (int k = 1; k <= max_channels; ++k) y[k] = change[k];
}

}  // namespace tavo
