#pragma once
// Chlorophyll-a fluorescence: light absorbed by phytoplankton over the PAR
// range, emitted in a Gaussian band around chl_0 and attenuated on its way up,
// as radiance Lf and as its share Rrs_fluo of the remote sensing reflectance.

#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "core/state.h"

namespace tavo {

// Fixed factor of the emitted fluorescence radiance.
inline constexpr double fluo_factor = 1.3;

// S[j] += absorbed[n] / (Kd_par[n] + kuW[j]) for every n in increasing order
// and every j of S, the divisor guarded: the emission sums of the channels of
// S side by side, each the same whatever channels are beside it. Four terms
// are added as one quotient where all of them are of a size that allows it.
void add_emission_sums(std::span<const double> absorbed, std::span<const double> Kd_par,
                       const double* kuW, std::vector<double>& S);

// S[j] := sum over n of absorbed[n] / (Kd_par[n] + kuW[j]) for j < count, by
// interpolation: as a function of v = ln(kuW + min Kd_par) the sum has its
// singularities a distance pi off the real axis whatever the attenuations
// are, so a Chebyshev series in v of 21, 41 or 81 terms over a narrow range
// of v (17, 33 or 65 over a wider one), each term sum made at one node,
// meets it to about 1e-14 of its value at far fewer divisions than one sum
// per channel. The series is taken only when its last
// coefficients show that it has converged to that and it meets the sums
// themselves to 1e-13 near both ends of its range; false, and S untouched,
// when it has not, when it would not save work, or when an attenuation is
// not positive and finite or a term too large (the channel by channel sums
// then serve).
bool interpolated_emission_sums(std::span<const double> absorbed,
                                std::span<const double> Kd_par, const double* kuW,
                                std::size_t count, std::vector<double>& S);

// S := the emission sums of the count channels of kuW, by interpolation
// where that converges, else channel by channel (S resized to count).
void emission_sums(std::span<const double> absorbed, std::span<const double> Kd_par,
                   const double* kuW, std::size_t count, std::vector<double>& S);

// Lf[j] := ((fluo * band[j]) * depth[j]) * S[j] and Rrs[j] := Lf[j] /
// guard(Ed[j]) for j < count, side by side: the fluorescence of channels
// whose emission sums S are made.
void fluorescence_of_channels(double fluo, const double* band, const double* depth, const double* S,
                              const double* Ed, std::size_t count, double* Lf, double* Rrs);

class Fluorescence {
public:
    explicit Fluorescence(State& s) : s_(s) {}

    // spec_Ed0 := irradiance just beneath the surface; leaves the irradiance at
    // depth (m) below the surface in spec_Ed; fl_above and z are restored.
    void calc_Ed0minus(double depth);
    // spec_Lf (mW m^-2 nm^-1 sr^-1) from the quantum yield fluo, the sensor and
    // bottom depths z, zB (m) and the six phytoplankton concentrations.
    void calc_Lu_fluo(double fluo, double z, double zB, double C0, double C1, double C2, double C3,
                      double C4, double C5);
    // spec_Rrs_fluo := Lf / Ed (sr^-1); with fl_fluo off all zeros and an empty
    // caption; Lf is recomputed only for spectrum types 1, 2 and 3.
    void calc_Rrs_fluo(double fluo, double z, double zB, double C0, double C1, double C2, double C3,
                       double C4, double C5);

    // Makes basis for the sensor depth z (m) and the concentrations C (ug/l)
    // from the irradiance just beneath the surface spec_Ed0, the irradiance
    // spec_Ed at depth z, the attenuation spec_Kd and spec_KuW_L as they
    // stand; the classes marked in varied get sums of their own. Writes no
    // spectrum.
    void calc_fluo_basis(FluorescenceBasis& basis, double z, const std::array<double, 6>& C,
                         const std::array<bool, 6>& varied);
    // spec_Lf and spec_Rrs_fluo for fluo, zB (m) and C from basis; false, and
    // nothing written, when basis was made for another z, another fl_above or
    // other concentrations of the classes it keeps fixed. With band_follows
    // the channels of the emission band are left to the caller, which
    // computes them with the attenuation of its own water.
    bool apply_fluo_basis(FluorescenceBasis& basis, double fluo, double z, double zB,
                          const std::array<double, 6>& C, bool band_follows = false);

private:
    // Phytoplankton absorption weighted for the emission sums on the PAR channels.
    void absorbed_light(const std::array<double, 6>& C, std::vector<double>& Kd_par,
                        std::vector<double>& absorbed) const;
    State& s_;
};

}  // namespace tavo
