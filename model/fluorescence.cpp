#include "model/fluorescence.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "core/scope_guard.h"
#include "model/atmosphere.h"
#include "model/attenuation.h"
#include "model/conventions.h"
#include "model/iop.h"
#include "model/spectrum_utils.h"

namespace tavo {

TAVO_VECTOR_CLONES void add_emission_sums(
    const std::vector<double>& absorbed, const std::vector<double>& Kd_par, const double* kuW,
    std::vector<double>& S) {
    const std::size_t N = S.size();
    double* sum = S.data();
    for (std::size_t n = 0; n < Kd_par.size(); ++n) {
        const double A = absorbed[n];
        const double K = Kd_par[n];
        for (std::size_t j = 0; j < N; ++j) sum[j] += A / guard_divisor(K + kuW[j]);
    }
}

namespace {

// Chebyshev series sum over k = 0..n of c[k] T_k(x[j]) for every j < count
// (Clenshaw's recurrence), eight targets side by side in registers.
TAVO_VECTOR_CLONES void chebyshev_values(const double* c, int n, const double* x,
                                         std::size_t count, double* out) {
    constexpr std::size_t lanes = 8;
    for (std::size_t j0 = 0; j0 < count; j0 += lanes) {
        const std::size_t m = std::min(lanes, count - j0);
        double xs[lanes] = {}, b1[lanes] = {}, b2[lanes] = {};
        for (std::size_t l = 0; l < m; ++l) xs[l] = x[j0 + l];
        for (int k = n; k >= 1; --k) {
            const double ck = c[k];
            for (std::size_t l = 0; l < lanes; ++l) {
                const double b = ck + 2 * xs[l] * b1[l] - b2[l];
                b2[l] = b1[l];
                b1[l] = b;
            }
        }
        for (std::size_t l = 0; l < m; ++l) out[j0 + l] = c[0] + xs[l] * b1[l] - b2[l];
    }
}

// out[q] := sum over n < P of A[n] / (K[n] + t[q]) for q < T, the divisors
// positive; eight partial sums side by side, added up in a fixed order.
TAVO_VECTOR_CLONES void node_sums(const double* A, const double* K, std::size_t P,
                                  const double* t, std::size_t T, double* out) {
    constexpr std::size_t lanes = 8;
    for (std::size_t q = 0; q < T; ++q) {
        const double tq = t[q];
        double acc[lanes] = {};
        std::size_t n = 0;
        for (; n + lanes <= P; n += lanes)
            for (std::size_t l = 0; l < lanes; ++l) acc[l] += A[n + l] / (K[n + l] + tq);
        double rest = 0;
        for (; n < P; ++n) rest += A[n] / (K[n] + tq);
        out[q] = ((acc[0] + acc[1]) + (acc[2] + acc[3])) + ((acc[4] + acc[5]) + (acc[6] + acc[7])) +
                 rest;
    }
}

// cos(pi m / n) for m = 0 .. 2n - 1, n = 64: the nodes and the cosine
// transform of every degree 16, 32, 64 index into it.
const std::array<double, 128>& cosine_table() {
    static const std::array<double, 128> table = [] {
        std::array<double, 128> t{};
        for (int m = 0; m < 128; ++m) t[static_cast<std::size_t>(m)] = std::cos(pi * m / 64);
        return t;
    }();
    return table;
}

}  // namespace

bool interpolated_emission_sums(const std::vector<double>& absorbed,
                                const std::vector<double>& Kd_par, const double* kuW,
                                std::size_t count, std::vector<double>& S) {
    const std::size_t P = Kd_par.size();
    if (P == 0 || count == 0 || absorbed.size() != P) return false;
    constexpr int max_degree = 64;
    // The cheapest series costs its node sums and, per channel, a logarithm
    // and the recurrence; below that the channel by channel sums are faster.
    auto cost = [&](int n) {
        return static_cast<double>(P) * (n + 1) + static_cast<double>(count) * (n + 40);
    };
    const double direct = static_cast<double>(P) * static_cast<double>(count);
    if (cost(16) >= direct) return false;
    double c = std::numeric_limits<double>::infinity();
    for (std::size_t n = 0; n < P; ++n) {
        if (!(Kd_par[n] > 0) || !std::isfinite(Kd_par[n]) || !std::isfinite(absorbed[n]))
            return false;
        c = std::min(c, Kd_par[n]);
    }
    double u_lo = std::numeric_limits<double>::infinity();
    double u_hi = -u_lo;
    for (std::size_t j = 0; j < count; ++j) {
        if (!std::isfinite(kuW[j])) return false;
        u_lo = std::min(u_lo, kuW[j]);
        u_hi = std::max(u_hi, kuW[j]);
    }
    // Every divisor of the sums at least w_lo: far from the guard.
    if (!(u_lo + c > 1e-6)) return false;
    const double v_lo = std::log(u_lo + c);
    const double v_hi = std::log(u_hi + c);
    const double mid = 0.5 * (v_lo + v_hi);
    const double half = 0.5 * (v_hi - v_lo);
    if (!(half > 1e-9)) return false;

    // The sum at the node v is that of absorbed[n] / ((Kd_par[n] - c) + e^v).
    std::vector<double> shifted(P);
    for (std::size_t n = 0; n < P; ++n) shifted[n] = Kd_par[n] - c;
    const auto& cosines = cosine_table();
    // values[i] at the node cos(pi i / n) of the current degree n; a doubled
    // degree keeps the old nodes at the even places and sums the new ones.
    std::vector<double> values(max_degree + 1), fresh, nodes, coefficients(max_degree + 1);
    for (int n = 16; n <= max_degree; n *= 2) {
        if (n > 16 && cost(n) >= direct) return false;
        const int stride = max_degree / n;  // table index of cos(pi / n)
        const int first = n == 16 ? 0 : 1, step = n == 16 ? 1 : 2;
        if (n > 16)
            for (int i = n / 2; i >= 0; --i) values[static_cast<std::size_t>(2 * i)] = values[static_cast<std::size_t>(i)];
        nodes.clear();
        for (int i = first; i <= n; i += step)
            nodes.push_back(std::exp(mid + half * cosines[static_cast<std::size_t>(i * stride)]));
        fresh.resize(nodes.size());
        node_sums(absorbed.data(), shifted.data(), P, nodes.data(), nodes.size(), fresh.data());
        for (std::size_t q = 0; q < nodes.size(); ++q)
            values[static_cast<std::size_t>(first + static_cast<int>(q) * step)] = fresh[q];

        // Coefficients of the series through the n + 1 values (a cosine
        // transform), the first and last halved.
        double smallest = std::numeric_limits<double>::infinity();
        for (int i = 0; i <= n; ++i) smallest = std::min(smallest, std::fabs(values[static_cast<std::size_t>(i)]));
        for (int k = 0; k <= n; ++k) {
            double a = 0.5 * (values[0] + (k % 2 == 0 ? 1 : -1) * values[static_cast<std::size_t>(n)]);
            for (int i = 1; i < n; ++i)
                a += values[static_cast<std::size_t>(i)] *
                     cosines[static_cast<std::size_t>(((i * k) & (2 * n - 1)) * stride)];
            coefficients[static_cast<std::size_t>(k)] = (k == 0 || k == n ? 1.0 : 2.0) * a / n;
        }
        // Converged when the last three terms together stay below 1e-14 of
        // the smallest value: the terms beyond fall off faster still.
        const double tail = std::fabs(coefficients[static_cast<std::size_t>(n)]) +
                            std::fabs(coefficients[static_cast<std::size_t>(n - 1)]) +
                            std::fabs(coefficients[static_cast<std::size_t>(n - 2)]);
        if (!(tail <= 1e-14 * smallest)) continue;

        std::vector<double> x(count);
        for (std::size_t j = 0; j < count; ++j)
            x[j] = std::clamp((std::log(kuW[j] + c) - mid) / half, -1.0, 1.0);
        S.resize(count);
        chebyshev_values(coefficients.data(), n, x.data(), count, S.data());
        return true;
    }
    return false;
}

void emission_sums(const std::vector<double>& absorbed, const std::vector<double>& Kd_par,
                   const double* kuW, std::size_t count, std::vector<double>& S) {
    if (interpolated_emission_sums(absorbed, Kd_par, kuW, count, S)) return;
    S.assign(count, 0.0);
    add_emission_sums(absorbed, Kd_par, kuW, S);
}

void Fluorescence::calc_Ed0minus(double depth) {
    State& s = s_;
    // The irradiance below the surface: first just beneath it, then at depth.
    const ScopedSetting<bool> below(s.mode.fl_above, false);
    const ScopedSetting<double> sensor_depth(s.params.z.fw, 0.0);
    Atmosphere atm{s};
    atm.calc_Ed();
    *s.spectra.spec_Ed0 = *s.spectra.spec_Ed;
    finish_spectrum(*s.spectra.spec_Ed0,
                    "Downwelling irradiance just beneath water surface (mW m^-2 nm^-1)");
    s.params.z.fw = depth;
    atm.calc_Ed();
}

void Fluorescence::absorbed_light(const std::array<double, 6>& C, std::vector<double>& Kd_par,
                                  std::vector<double>& absorbed) const {
    const State& s = s_;
    const auto& lambda = s.spectra.spec_lambda->y;
    const auto& Kd = s.spectra.spec_Kd->y;
    // Light absorbed by phytoplankton on each absorption channel of the PAR
    // range, weighted by wavelength (photons) and channel width; it does not
    // depend on the emission channel and is computed once.
    for (int i = 1; i <= s.run.N_channels - 1; ++i) {
        if (lambda[i] < s.model_options.PAR_min || lambda[i] > s.model_options.PAR_max) continue;
        double a_ph = 0;
        for (int m = 0; m < 6; ++m) a_ph += C[m] * s.spectra.spec_aP[m]->y[i];
        Kd_par.push_back(Kd[i]);
        absorbed.push_back(a_ph * s.spectra.spec_Ed0->y[i] * lambda[i] * (lambda[i + 1] - lambda[i]));
    }
}

void Fluorescence::calc_Lu_fluo(double fluo, double z, double zB, double C0, double C1, double C2,
                                double C3, double C4, double C5) {
    State& s = s_;
    calc_Ed0minus(z);
    // The emitted light travels up with the attenuation of this water: a
    // stored attenuation (of the previous spectrum of a series, or of the
    // start-up) would give this spectrum the fluorescence of another water.
    InherentOptics{s}.calc_omega_b();
    Attenuation{s}.calc_KuW_L();
    if (!s.spectra.spec_Kd->sim) Attenuation{s}.calc_K();

    const int N = s.run.N_channels;
    const auto& lambda = s.spectra.spec_lambda->y;
    const auto& Kd = s.spectra.spec_Kd->y;

    std::vector<double> Kd_par;
    std::vector<double> absorbed;
    absorbed_light({C0, C1, C2, C3, C4, C5}, Kd_par, absorbed);

    // Excitation at depth and emission travel down and up: S_j is the sum of
    // absorbed(i) / (Kd(i) + k_uW(j)) over the absorption channels i, from
    // the series in k_uW where it converges (to 1e-14 of the sums, far below
    // the digits written), else channel by channel.
    std::vector<double> S;
    emission_sums(absorbed, Kd_par, &s.spectra.spec_KuW_L->y[1], static_cast<std::size_t>(std::max(N, 0)),
                  S);

    constexpr double four_pi = 12.566370614359172;
    for (int j = 1; j <= N; ++j) {
        const double D = s.mode.fl_above ? std::fabs(1 - std::exp(-Kd[j] * zB))
                                    : std::fabs(std::exp(-Kd[j] * z) - std::exp(-Kd[j] * zB));
        s.spectra.spec_Lf->y[j] = fluo * gauss(lambda[j] - s.model_options.chl_0, s.model_options.chl_sig, 1) *
                                  fluo_factor / (four_pi * lambda[j]) * D * S[j - 1];
    }
    finish_spectrum(*s.spectra.spec_Lf,
                    "Chl-a fluorescence component of upwelling radiance (mW m^-2 nm^-1 sr^-1)");
}

void Fluorescence::calc_fluo_basis(FluorescenceBasis& basis, double z,
                                   const std::array<double, 6>& C,
                                   const std::array<bool, 6>& varied) {
    State& s = s_;
    basis.valid = false;
    const int N = std::max(s.run.N_channels, 0);
    const auto& lambda = s.spectra.spec_lambda->y;
    basis.z = z;
    basis.above = s.mode.fl_above;
    basis.varied = varied;
    basis.band.assign(N, 0.0);
    basis.Kd.assign(s.spectra.spec_Kd->y.begin() + 1, s.spectra.spec_Kd->y.begin() + 1 + N);
    basis.Ed.assign(s.spectra.spec_Ed->y.begin() + 1, s.spectra.spec_Ed->y.begin() + 1 + N);
    constexpr double four_pi = 12.566370614359172;
    for (int j = 1; j <= N; ++j)
        basis.band[j - 1] =
            gauss(lambda[j] - s.model_options.chl_0, s.model_options.chl_sig, 1) * fluo_factor / (four_pi * lambda[j]);

    // One emission sum per varied class for a unit concentration, and one of
    // the fixed classes at their concentrations.
    std::array<double, 6> fixed{};
    bool any_fixed = false;
    for (int m = 0; m < 6; ++m) {
        basis.fixed_C[m] = varied[m] ? 0.0 : C[m];
        fixed[m] = basis.fixed_C[m];
        any_fixed = any_fixed || fixed[m] != 0;
    }
    // The absorbing channels of the PAR range, as the sums take them.
    basis.par_channels.clear();
    for (int i = 1; i <= N - 1; ++i)
        if (lambda[i] >= s.model_options.PAR_min && lambda[i] <= s.model_options.PAR_max)
            basis.par_channels.push_back(i);
    auto weighted_sums = [&](const std::array<double, 6>& weights, std::vector<double>& sums,
                             std::vector<double>& absorbed) {
        std::vector<double> Kd_par;
        absorbed.clear();
        absorbed_light(weights, Kd_par, absorbed);
        emission_sums(absorbed, Kd_par, &s.spectra.spec_KuW_L->y[1], static_cast<std::size_t>(N), sums);
    };
    for (int m = 0; m < 6; ++m) {
        basis.class_sums[m].clear();
        basis.class_absorbed[m].clear();
        if (!varied[m]) continue;
        std::array<double, 6> unit{};
        unit[m] = 1;
        weighted_sums(unit, basis.class_sums[m], basis.class_absorbed[m]);
    }
    if (any_fixed) {
        weighted_sums(fixed, basis.fixed_sum, basis.fixed_absorbed);
    } else {
        basis.fixed_sum.assign(N, 0.0);
        basis.fixed_absorbed.assign(basis.par_channels.size(), 0.0);
    }
    // The emission band: the channels where the Gaussian has not reached the
    // floor of its clipped exponent.
    basis.band_first = 0;
    basis.band_last = -1;
    for (int j = 1; j <= N; ++j) {
        const double x = (lambda[j] - s.model_options.chl_0) / s.model_options.chl_sig;
        if (!(0.5 * x * x < 30)) continue;
        if (basis.band_first == 0) basis.band_first = j;
        basis.band_last = j;
    }
    basis.depth_factor_zB = -1;
    basis.valid = true;
}

bool Fluorescence::apply_fluo_basis(FluorescenceBasis& basis, double fluo, double z, double zB,
                                    const std::array<double, 6>& C) {
    State& s = s_;
    const int N = std::max(s.run.N_channels, 0);
    if (!basis.valid || basis.z != z || basis.above != s.mode.fl_above ||
        static_cast<int>(basis.band.size()) != N)
        return false;
    for (int m = 0; m < 6; ++m)
        if (!basis.varied[m] && C[m] != basis.fixed_C[m]) return false;

    // The depth factor: emitted between the sensor and the bottom.
    if (basis.depth_factor_zB != zB || static_cast<int>(basis.depth_factor.size()) != N) {
        basis.depth_factor.resize(N);
        for (int j = 0; j < N; ++j) {
            const double K = basis.Kd[j];
            basis.depth_factor[j] = s.mode.fl_above ? std::fabs(1 - std::exp(-K * zB))
                                               : std::fabs(std::exp(-K * z) - std::exp(-K * zB));
        }
        basis.depth_factor_zB = zB;
    }
    for (int j = 0; j < N; ++j) {
        double S = basis.fixed_sum[j];
        for (int m = 0; m < 6; ++m)
            if (basis.varied[m]) S += C[m] * basis.class_sums[m][j];
        const double Lf = fluo * basis.band[j] * basis.depth_factor[j] * S;
        s.spectra.spec_Lf->y[j + 1] = Lf;
        s.spectra.spec_Rrs_fluo->y[j + 1] = Lf / guard_divisor(basis.Ed[j]);
    }
    finish_spectrum(*s.spectra.spec_Lf,
                    "Chl-a fluorescence component of upwelling radiance (mW m^-2 nm^-1 sr^-1)");
    finish_spectrum(*s.spectra.spec_Rrs_fluo,
                    "Chl-a fluorescence component of remote sensing reflectance (1/sr)");
    return true;
}

void Fluorescence::calc_Rrs_fluo(double fluo, double z, double zB, double C0, double C1, double C2,
                                 double C3, double C4, double C5) {
    State& s = s_;
    if (!s.model_options.fl_fluo) {
        for (int k = 1; k <= s.run.N_channels; ++k) s.spectra.spec_Rrs_fluo->y[k] = 0;
        s.spectra.spec_Rrs_fluo->ParText.clear();
        s.spectra.spec_Rrs_fluo->sim = true;
        return;
    }
    // Only the reflectance and radiance types recompute the fluorescence
    // radiance; the others reuse the stored one.
    if (s.mode.spec_type == type_Lu || s.mode.spec_type == type_Rrs || s.mode.spec_type == type_R)
        calc_Lu_fluo(fluo, z, zB, C0, C1, C2, C3, C4, C5);
    for (int k = 1; k <= s.run.N_channels; ++k)
        s.spectra.spec_Rrs_fluo->y[k] = s.spectra.spec_Lf->y[k] / guard_divisor(s.spectra.spec_Ed->y[k]);
    finish_spectrum(*s.spectra.spec_Rrs_fluo,
                    "Chl-a fluorescence component of remote sensing reflectance (1/sr)");
}

}  // namespace tavo
