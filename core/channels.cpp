#include "core/channels.h"

#include <cmath>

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

}  // namespace tavo
