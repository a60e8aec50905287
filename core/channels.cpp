#include "core/channels.h"

#include <cmath>
#include <utility>

namespace tavo {

int nearest_channel(State& s, double w) {
    const spektrum& lambda = s.spec_lambda->y;
    int best = 1;
    double best_dist = std::fabs(lambda[1] - w);
    for (int k = 2; k <= max_channels; ++k) {
        const double d = std::fabs(lambda[k] - w);
        if (d < best_dist) {
            best_dist = d;
            best = k;
        }
    }
    s.dist_min = best_dist;
    return best;
}

void calc_spectrum_average(State& s, Attr_spec& spec) {
    int k1 = nearest_channel(s, s.E_min);
    int k2 = nearest_channel(s, s.E_max);
    // An interval given upside down is averaged over the same channels.
    if (k2 < k1) std::swap(k1, k2);
    double sum = 0;
    for (int k = k1; k <= k2; ++k) sum += spec.y[k];
    spec.avg = sum / (k2 - k1 + 1);
}

void normalise_at_wavelength(State& s, spektrum& y, double wavelength) {
    const double v = y[nearest_channel(s, wavelength)];
    if (std::fabs(v) <= 1e-12) return;
    for (int k = 1; k <= s.N_channels; ++k) y[k] /= v;
}

}  // namespace tavo
