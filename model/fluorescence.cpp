#include "model/fluorescence.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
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

void Fluorescence::calc_Ed0minus(double depth) {
    State& s = s_;
    // The irradiance below the surface: first just beneath it, then at depth.
    const ScopedSetting<bool> below(s.fl_above, false);
    const ScopedSetting<double> sensor_depth(s.z.fw, 0.0);
    Atmosphere atm{s};
    atm.calc_Ed();
    *s.spec_Ed0 = *s.spec_Ed;
    finish_spectrum(*s.spec_Ed0,
                    "Downwelling irradiance just beneath water surface (mW m^-2 nm^-1)");
    s.z.fw = depth;
    atm.calc_Ed();
}

void Fluorescence::absorbed_light(const std::array<double, 6>& C, std::vector<double>& Kd_par,
                                  std::vector<double>& absorbed) const {
    const State& s = s_;
    const auto& lambda = s.spec_lambda->y;
    const auto& Kd = s.spec_Kd->y;
    // Light absorbed by phytoplankton on each absorption channel of the PAR
    // range, weighted by wavelength (photons) and channel width; it does not
    // depend on the emission channel and is computed once.
    for (int i = 1; i <= s.N_channels - 1; ++i) {
        if (lambda[i] < s.PAR_min || lambda[i] > s.PAR_max) continue;
        double a_ph = 0;
        for (int m = 0; m < 6; ++m) a_ph += C[m] * s.spec_aP[m]->y[i];
        Kd_par.push_back(Kd[i]);
        absorbed.push_back(a_ph * s.spec_Ed0->y[i] * lambda[i] * (lambda[i + 1] - lambda[i]));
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
    if (!s.spec_Kd->sim) Attenuation{s}.calc_K();

    const int N = s.N_channels;
    const auto& lambda = s.spec_lambda->y;
    const auto& Kd = s.spec_Kd->y;

    std::vector<double> Kd_par;
    std::vector<double> absorbed;
    absorbed_light({C0, C1, C2, C3, C4, C5}, Kd_par, absorbed);

    // Excitation at depth and emission travel down and up: S_j is the sum of
    // absorbed(i) / (Kd(i) + k_uW(j)) over the absorption channels i. The sums
    // of all emission channels are built side by side, one absorption channel
    // at a time: each S_j still adds its terms in increasing i, so it is the
    // same number as its own loop would give, and the inner loop over j has
    // independent lanes that the compiler can put into vector registers.
    std::vector<double> S(static_cast<std::size_t>(std::max(N, 0)), 0.0);
    add_emission_sums(absorbed, Kd_par, &s.spec_KuW_L->y[1], S);

    constexpr double four_pi = 12.566370614359172;
    for (int j = 1; j <= N; ++j) {
        const double D = s.fl_above ? std::fabs(1 - std::exp(-Kd[j] * zB))
                                    : std::fabs(std::exp(-Kd[j] * z) - std::exp(-Kd[j] * zB));
        s.spec_Lf->y[j] = fluo * gauss(lambda[j] - s.chl_0, s.chl_sig, 1) * fluo_factor /
                          (four_pi * lambda[j]) * D * S[j - 1];
    }
    finish_spectrum(*s.spec_Lf,
                    "Chl-a fluorescence component of upwelling radiance (mW m^-2 nm^-1 sr^-1)");
}

void Fluorescence::calc_fluo_basis(FluorescenceBasis& basis, double z,
                                   const std::array<double, 6>& C,
                                   const std::array<bool, 6>& varied) {
    State& s = s_;
    basis.valid = false;
    const int N = std::max(s.N_channels, 0);
    const auto& lambda = s.spec_lambda->y;
    basis.z = z;
    basis.above = s.fl_above;
    basis.varied = varied;
    basis.band.assign(N, 0.0);
    basis.Kd.assign(s.spec_Kd->y.begin() + 1, s.spec_Kd->y.begin() + 1 + N);
    basis.Ed.assign(s.spec_Ed->y.begin() + 1, s.spec_Ed->y.begin() + 1 + N);
    constexpr double four_pi = 12.566370614359172;
    for (int j = 1; j <= N; ++j)
        basis.band[j - 1] = gauss(lambda[j] - s.chl_0, s.chl_sig, 1) * fluo_factor / (four_pi * lambda[j]);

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
        if (lambda[i] >= s.PAR_min && lambda[i] <= s.PAR_max) basis.par_channels.push_back(i);
    auto emission_sums = [&](const std::array<double, 6>& weights, std::vector<double>& sums,
                             std::vector<double>& absorbed) {
        std::vector<double> Kd_par;
        absorbed.clear();
        absorbed_light(weights, Kd_par, absorbed);
        sums.assign(N, 0.0);
        add_emission_sums(absorbed, Kd_par, &s.spec_KuW_L->y[1], sums);
    };
    for (int m = 0; m < 6; ++m) {
        basis.class_sums[m].clear();
        basis.class_absorbed[m].clear();
        if (!varied[m]) continue;
        std::array<double, 6> unit{};
        unit[m] = 1;
        emission_sums(unit, basis.class_sums[m], basis.class_absorbed[m]);
    }
    if (any_fixed) {
        emission_sums(fixed, basis.fixed_sum, basis.fixed_absorbed);
    } else {
        basis.fixed_sum.assign(N, 0.0);
        basis.fixed_absorbed.assign(basis.par_channels.size(), 0.0);
    }
    // The emission band: the channels where the Gaussian has not reached the
    // floor of its clipped exponent.
    basis.band_first = 0;
    basis.band_last = -1;
    for (int j = 1; j <= N; ++j) {
        const double x = (lambda[j] - s.chl_0) / s.chl_sig;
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
    const int N = std::max(s.N_channels, 0);
    if (!basis.valid || basis.z != z || basis.above != s.fl_above ||
        static_cast<int>(basis.band.size()) != N)
        return false;
    for (int m = 0; m < 6; ++m)
        if (!basis.varied[m] && C[m] != basis.fixed_C[m]) return false;

    // The depth factor: emitted between the sensor and the bottom.
    if (basis.depth_factor_zB != zB || static_cast<int>(basis.depth_factor.size()) != N) {
        basis.depth_factor.resize(N);
        for (int j = 0; j < N; ++j) {
            const double K = basis.Kd[j];
            basis.depth_factor[j] = s.fl_above ? std::fabs(1 - std::exp(-K * zB))
                                               : std::fabs(std::exp(-K * z) - std::exp(-K * zB));
        }
        basis.depth_factor_zB = zB;
    }
    for (int j = 0; j < N; ++j) {
        double S = basis.fixed_sum[j];
        for (int m = 0; m < 6; ++m)
            if (basis.varied[m]) S += C[m] * basis.class_sums[m][j];
        const double Lf = fluo * basis.band[j] * basis.depth_factor[j] * S;
        s.spec_Lf->y[j + 1] = Lf;
        s.spec_Rrs_fluo->y[j + 1] = Lf / guard_divisor(basis.Ed[j]);
    }
    finish_spectrum(*s.spec_Lf,
                    "Chl-a fluorescence component of upwelling radiance (mW m^-2 nm^-1 sr^-1)");
    finish_spectrum(*s.spec_Rrs_fluo,
                    "Chl-a fluorescence component of remote sensing reflectance (1/sr)");
    return true;
}

void Fluorescence::calc_Rrs_fluo(double fluo, double z, double zB, double C0, double C1, double C2,
                                 double C3, double C4, double C5) {
    State& s = s_;
    if (!s.fl_fluo) {
        for (int k = 1; k <= s.N_channels; ++k) s.spec_Rrs_fluo->y[k] = 0;
        s.spec_Rrs_fluo->ParText.clear();
        s.spec_Rrs_fluo->sim = true;
        return;
    }
    // Only the reflectance and radiance types recompute the fluorescence
    // radiance; the others reuse the stored one.
    if (s.spec_type == type_Lu || s.spec_type == type_Rrs || s.spec_type == type_R)
        calc_Lu_fluo(fluo, z, zB, C0, C1, C2, C3, C4, C5);
    for (int k = 1; k <= s.N_channels; ++k)
        s.spec_Rrs_fluo->y[k] = s.spec_Lf->y[k] / guard_divisor(s.spec_Ed->y[k]);
    finish_spectrum(*s.spec_Rrs_fluo,
                    "Chl-a fluorescence component of remote sensing reflectance (1/sr)");
}

}  // namespace tavo
