#pragma once
// Small routines on whole spectra shared by the model, the fit and the dialogs.

#include "core/state.h"

namespace tavo {

// Gaussian b / (sigma sqrt(2 pi)) exp(-(x/sigma)^2 / 2), exponent limited to 30.
double gauss(double x, double sigma, double b);
// x when |x| > limit, else limit.
double larger_magnitude(double x, double limit);

class SpectrumUtils {
public:
    explicit SpectrumUtils(State& s) : s_(s) {}

    // Running mean over channels k-dsmpl..k+dsmpl (fewer terms near the ends), in place.
    void smooth_spectrum(Attr_spec& spec);
    // Channels 1..N_channels := 0 and the caption emptied.
    void clear_spectrum(Attr_spec& spec);
    // Divides channels 1..N_channels by the largest value between the channels
    // nearest to wl_min and wl_max (nm); a maximum below 1e-12 in magnitude divides by 1.
    void normalise_to_max(spektrum& y, double wl_min, double wl_max);
    // Sum over the channels nearest to wl_min..wl_max (nm) times the channel
    // spacing at the first of them.
    double integrate_spectrum(const Attr_spec& spec, double wl_min, double wl_max);

private:
    State& s_;
};

}  // namespace tavo
