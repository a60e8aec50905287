#include "core/channels.h"

#include <array>
#include <cmath>
#include <utility>

namespace tavo {

int nearest_channel(State& s, double w) {
    // The first of all entries at the smallest distance from w, as a scan
    // that keeps the first strictly smaller distance finds it: an entry that
    // is no number never becomes the nearest, and a first entry that is no
    // number stays it. The scan is done in two passes that give the same:
    // the smallest distance, taken in eight independent lanes that the
    // compiler puts into vector registers (a minimum is exact, so the order
    // does not matter), then the first entry at that distance.
    const spektrum& lambda = s.spec_lambda->y;
    const double first = std::fabs(lambda[1] - w);
    constexpr int lanes = 8;
    std::array<double, lanes> lane;
    lane.fill(first);
    int k = 2;
    for (; k + lanes - 1 <= max_channels; k += lanes)
        for (int j = 0; j < lanes; ++j) {
            const double d = std::fabs(lambda[k + j] - w);
            lane[j] = d < lane[j] ? d : lane[j];
        }
    for (; k <= max_channels; ++k) {
        const double d = std::fabs(lambda[k] - w);
        lane[0] = d < lane[0] ? d : lane[0];
    }
    double best_dist = lane[0];
    for (int j = 1; j < lanes; ++j) best_dist = lane[j] < best_dist ? lane[j] : best_dist;
    s.dist_min = best_dist;
    if (!(best_dist < first)) return 1;
    for (k = 2; std::fabs(lambda[k] - w) != best_dist; ++k) {
    }
    return k;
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
