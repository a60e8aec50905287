/*
 * Smooths, clears, normalises and integrates spectra indexed from channel 1. Wavelength limits are
 * turned into the nearest channels first. Channel count and wavelength grid come from the shared
 * state, which must hold them beforehand.
 */
#include "model/spectrum_utils.h"

#include <cmath>
#include <vector>

#include "core/channels.h"

namespace tavo {

double gauss(double x, double sigma, double b) {
    if (std::fabs(sigma) < 1e-12) sigma = 1e-12;
    double e = (x / sigma) * (x / sigma) / 2;
    // Beyond about 7.75 sigma the value stays at exp(-30) of the peak instead of falling to zero.
    if (e > 30) e = 30;
    return b / (sigma * std::sqrt(6.283185307179586)) * std::exp(-e);
}

// With limit 1, -3 stays -3 but -0.5 becomes +1: the sign is lost.
double larger_magnitude(double x, double limit) { return std::fabs(x) > limit ? x : limit; }

void SpectrumUtils::smooth_spectrum(Attr_spec& spec) {
    const int N = s_.run.N_channels;
    const int d = s_.model_options.dsmpl;
    // Means go to a buffer first, as writing in place would feed smoothed values into later
    // windows.
    std::vector<double> mean(static_cast<std::size_t>(N) + 1, 0.0);
    for (int k = 1; k <= N; ++k) {
        double sum = 0;
        int terms = 0;
        for (int j = -d; j <= d; ++j) {
            const int c = k + j;
            if (c < 1 || c > N) continue;
            sum += spec.y[c];
            ++terms;
        }
        mean[k] = terms > 0 ? sum / terms : spec.y[k];
    }
    for (int k = 1; k <= N; ++k) spec.y[k] = mean[k];
}

void SpectrumUtils::clear_spectrum(Attr_spec& spec) {
    for (int k = 1; k <= s_.run.N_channels; ++k) spec.y[k] = 0;
    spec.ParText.clear();
}

void SpectrumUtils::normalise_to_max(spektrum& y, double wl_min, double wl_max) {
    const int k1 = nearest_channel(s_, wl_min);
    const int k2 = nearest_channel(s_, wl_max);
    double m = y[k1];
    for (int k = k1; k <= k2; ++k)
        if (y[k] > m) m = y[k];
    if (std::fabs(m) < 1e-12) m = 1;
    for (int k = 1; k <= s_.run.N_channels; ++k) y[k] /= m;
}

double SpectrumUtils::integrate_spectrum(const Attr_spec& spec, double wl_min, double wl_max) {
    const int k1 = nearest_channel(s_, wl_min);
    const int k2 = nearest_channel(s_, wl_max);
    double sum = 0;
    // A rectangle sum with both end channels: values 1, 2, 3 at 2 nm spacing give 12.
    for (int k = k1; k <= k2; ++k) sum += spec.y[k];
    const int next = k1 < max_channels ? k1 + 1 : k1;
    return sum * (s_.spectra.spec_lambda->y[next] - s_.spectra.spec_lambda->y[k1]);
}

}  // namespace tavo
