#include "core/channels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

namespace tavo {

namespace {

// The first of all entries at the smallest distance from w, as a scan
// that keeps the first strictly smaller distance finds it: an entry that
// is no number never becomes the nearest, and a first entry that is no
// number stays it. The scan is done in two passes that give the same:
// the smallest distance, taken in eight independent lanes that the
// compiler puts into vector registers (a minimum is exact, so the order
// does not matter), then the first entry at that distance.
int scan_nearest(const spektrum& lambda, double w, double& distance) {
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
    distance = best_dist;
    if (!(best_dist < first)) return 1;
    for (k = 2; std::fabs(lambda[k] - w) != best_dist; ++k) {
    }
    return k;
}

// Wavelengths up to this magnitude keep every distance finite.
constexpr double largest_ordered = 1e300;

}  // namespace

int nearest_channel(const State& s, double w, double* distance) {
    double d = 0;
    const int c = scan_nearest(s.spectra.spec_lambda->y, w, d);
    if (distance) *distance = d;
    return c;
}

ChannelFinder::ChannelFinder(const spektrum& lambda) : lambda_(lambda) {
    if (std::isnan(lambda[1])) {
        scan_ = true;
        return;
    }
    std::vector<std::pair<double, int>> entries;
    entries.reserve(max_channels);
    for (int k = 1; k <= max_channels; ++k) {
        if (std::isnan(lambda[k])) continue;
        if (!(std::fabs(lambda[k]) <= largest_ordered)) {
            scan_ = true;
            return;
        }
        entries.emplace_back(lambda[k], k);
    }
    // The channels in use are ascending, the entries above them mostly so (a
    // file's column, zeros): sort what follows the ascending start and merge.
    auto ascending_end = std::is_sorted_until(entries.begin(), entries.end());
    if (ascending_end != entries.end()) {
        if (!std::is_sorted(ascending_end, entries.end())) std::sort(ascending_end, entries.end());
        std::inplace_merge(entries.begin(), ascending_end, entries.end());
    }
    value_.reserve(entries.size());
    channel_.reserve(entries.size());
    for (const auto& [v, k] : entries) {
        if (!value_.empty() && value_.back() == v) continue;  // the first channel stays
        value_.push_back(v);
        channel_.push_back(k);
    }
}

int ChannelFinder::nearest(double w, double& distance) const {
    if (scan_ || !(std::fabs(w) <= largest_ordered)) return scan_nearest(lambda_, w, distance);
    // The rounded distance falls towards w from both sides, so the smallest
    // is at the nearest value below or above w; values a little farther off
    // can round to the same distance, and of all of them the first channel wins.
    const int m = static_cast<int>(value_.size());
    const int above = static_cast<int>(std::lower_bound(value_.begin(), value_.end(), w) -
                                       value_.begin());
    const int below = above - 1;
    auto dist = [&](int i) { return std::fabs(value_[i] - w); };
    double best = std::numeric_limits<double>::infinity();
    if (below >= 0) best = dist(below);
    if (above < m) best = std::min(best, dist(above));
    int channel = max_channels + 1;
    for (int i = below; i >= 0 && dist(i) == best; --i) channel = std::min(channel, channel_[i]);
    for (int i = above; i < m && dist(i) == best; ++i) channel = std::min(channel, channel_[i]);
    distance = best;
    return channel;
}

AverageChannels average_channels(const State& s) {
    int k1 = nearest_channel(s, s.model_options.E_min);
    int k2 = nearest_channel(s, s.model_options.E_max);
    // An interval given upside down is averaged over the same channels.
    if (k2 < k1) std::swap(k1, k2);
    return {k1, k2};
}

void average_over(Attr_spec& spec, const AverageChannels& c) {
    double sum = 0;
    for (int k = c.first; k <= c.last; ++k) sum += spec.y[k];
    spec.avg = sum / (c.last - c.first + 1);
}

void calc_spectrum_average(const State& s, Attr_spec& spec) { average_over(spec, average_channels(s)); }

void normalise_at_wavelength(const State& s, spektrum& y, double wavelength) {
    const double v = y[nearest_channel(s, wavelength)];
    if (std::fabs(v) <= 1e-12) return;
    for (int k = 1; k <= s.run.N_channels; ++k) y[k] /= v;
}

}  // namespace tavo
