#pragma once
// The per-channel model of many channels at once, in vector registers
// (Highway, with runtime dispatch): the absorption and backscattering, the
// deep-water reflectance, and the shallow-water reflectance with its
// exponentials and logarithm (Highway's vectorised exp and log). Every
// kernel evaluates each channel by the operations of the scalar model in
// their order (the build contracts no multiply and add), so the values are
// those of the scalar code bit for bit but for exp and log.
//
// Highway is built here for its x86-64 targets with fused multiply-add
// (AVX2 and AVX-512), which evaluate exp and log by the same operations and
// so give the same numbers bit for bit; which of them the processor runs
// does not change a result. A processor without AVX2 and FMA runs the
// baseline target, whose exp and log may differ from those in the last bits.
// Lanes are independent: a channel's values do not depend on where it lies
// in the vector nor on how many channels are evaluated together, so one
// channel alone gets the values it gets among all.

#include <array>

#include "core/state_fit.h"

namespace tavo {

// The shallow-water part of n channels from their optics, each array
// holding n values (index 0..n-1): from the absorption a, the
// backscattering bb, omega_b, the deep-water value and the bottom spectra,
//   Kd   = ld (a + bb) / mu_s,
//   ab   = (a + bb) / mu_v          (mu_v 1 for irradiance: ab = a + bb),
//   Ku   = ab (1 + omega_b)^c1 (1 + c2 / mu_s), (1 + omega_b)^c1 as exp(c1 ln(1 + omega_b)),
//   R_B  = 0 + w[0] albedo[0] + ... + w[5] albedo[5]
//   R    = R_deep (1 - A1 exp(-(Kd + Ku_W) d)) + A2 R_B exp(-(Kd + Ku_B) d).
// Every operation but exp and log is the correctly rounded one, in the order
// of these formulas, which are those of the scalar model (Kd_k,
// upwelling_attenuation, calc_R_bottom_L_k / calc_R_bottom_k with the
// weights c[fA_i] BRDF[i] / c[fA_i], shallow_water_reflectance). The channels
// are evaluated stage by stage (the logarithm of all, then the upwelling
// exponentials of all, then the downward ones), so that the exponentials of
// many channels are in flight at once; a last partial vector in one pass,
// its other lanes 0, and a single channel in every lane.
struct ShallowChannels {
    const double* a = nullptr;
    const double* bb = nullptr;
    const double* omega_b = nullptr;
    const double* R_deep = nullptr;
    std::array<const double*, 6> albedo{};
    std::array<double, 6> albedo_weight{};
    double* Kd = nullptr;
    double* Ku_W = nullptr;
    double* Ku_B = nullptr;
    double* value = nullptr;  // may be R_deep
    double ld = 1;
    double mu_v = 1;
    double cW1 = 0, cW2 = 0, cB1 = 0, cB2 = 0;
    double mu_s = 1;
    double A1 = 0, A2 = 0;
    double d = 0;
};
void shallow_channels(const ShallowChannels& c, int n);

// The absorption and backscattering of n channels from the spectra and the
// concentrations of one trial vector, each array holding n values, by the
// operations of calc_a_k, calc_bb_k and omega_b_k in their order:
//   aPh   = 0 + C[0] aP[0] + ... + C[5] aP[5]
//   a     = aPh + C_Y aY + C_D aD + aW + dT daW_dT
//   bb    = bbW + X_bb_X bX + C_Mie bb_Mie      (X_bb_X = X bb_X)
//   omega = bb / guard(a + bb) (bb / guard(a) unless omega_over_a_bb), at most 1,
// guard(x) being 1e-12 where |x| < 1e-12. Without backscattering (bb null)
// only aPh and a.
struct OpticsChannels {
    std::array<const double*, 6> aP{};
    std::array<double, 6> C{};
    const double* aY = nullptr;
    double C_Y = 0;
    const double* aD = nullptr;
    double C_D = 0;
    const double* aW = nullptr;
    double dT = 0;
    const double* daW_dT = nullptr;
    const double* bbW = nullptr;
    double X_bb_X = 0;
    const double* bX = nullptr;
    double C_Mie = 0;
    const double* bb_Mie = nullptr;
    bool omega_over_a_bb = true;
    double* aPh = nullptr;
    double* a = nullptr;
    double* bb = nullptr;  // null: absorption only
    double* omega_b = nullptr;
};
void optics_channels(const OpticsChannels& c, int n);

// The deep-water factor (f of model 4 or f_rs of model 0) and value of n
// channels, by the operations of R_deep_k and Rrs_deep_k:
//   factor = p1 (1 + p2 w + p3 w w + p4 w w w) path_1 path_2
//            (0 where |bb| <= 1e-12 with zero_without_bb),
//   value  = factor w + q fluorescence.
struct DeepChannels {
    std::array<double, 5> p{};  // p[1..4]
    double path_1 = 1, path_2 = 1;
    const double* omega_b = nullptr;
    const double* bb = nullptr;
    bool zero_without_bb = false;
    const double* fluorescence = nullptr;
    double fluorescence_factor = 1;
    double* factor = nullptr;
    double* value = nullptr;
};
void deep_channels(const DeepChannels& c, int n);

// The deep-water Rrs of n channels in one pass over them, with the fit's
// residual: each channel by the operations of the staged passes in their
// order. The optics of OpticsChannels (with backscattering), the f_rs
// factor and Rrs below the surface of DeepChannels (its omega_b and bb are
// those of the optics); with above then, as calc_Rrs_above_k with the first
// above-water form,
//   Rrs = xi rrs / guard(1 - rho_u_Q rrs) + R_surf,
//   R_surf = rho_L Ls / guard(Ed), Ls = g_dd Edd + g_dsr Edsr + g_dsa Edsa
//            unless given (the constant R_surf unless surface_per_channel),
//   Rrs = (1 - f_nw) Rrs + f_nw R_nw / pi with the mixture.
// Each value goes into pairs[i].model; with weights, the residual is summed
// as Simplex::calc_residual sums it (residual_partial_sums),
//   sum = sum + w d, d = (Rrs - m)^2 (res_mode 0), |Rrs - m| (1),
//   |1 - Rrs / m| (2, m of magnitude up to 1e-12 counted as 1e-12),
// m being pairs[i].meas, and the channels of a weight other than 0 counted.
// The residual of a fit is summed in eight partial sums side by side, the
// l-th taking the terms of the channels l, l + 8, l + 16, ... of the range
// in their order, then added up as sum_start + (((0 + 1) + (2 + 3)) + ((4 +
// 5) + (6 + 7))): one chain of additions, channel after channel, would
// wait four cycles for every channel, and the sum is the same whether the
// channels are summed in vector registers or one by one.
using ResidualPartialSums = std::array<double, 8>;
inline double residual_of_partial_sums(double sum_start, const ResidualPartialSums& p) {
    return sum_start + (((p[0] + p[1]) + (p[2] + p[3])) + ((p[4] + p[5]) + (p[6] + p[7])));
}

struct DeepRrsChannels {
    OpticsChannels optics;
    // Channel i of the n at index i stride of every array and of pairs:
    // side by side (1), or apart as the residual of a grid finer than the
    // fit step takes them. A vector's lanes are loaded from their places and
    // its results stored back there, each lane by the operations it runs
    // among adjacent channels, so neither the values nor the sum depend on
    // the stride.
    int stride = 1;
    // The channels stored_first .. stored_first + stored_count - 1 (from 0)
    // whose optics the outputs of optics already hold: read, not computed.
    int stored_first = 0, stored_count = 0;
    DeepChannels deep;
    bool above = false;
    double rho_u_Q = 0;
    double xi = 1;
    double R_surf = 0;
    bool surface_per_channel = false;
    double rho_L = 0;
    const double* Ed = nullptr;
    const double* Ls = nullptr;  // null: the sky radiance of the parts below
    const double* Edd = nullptr;
    const double* Edsr = nullptr;
    const double* Edsa = nullptr;
    double g_dd = 0, g_dsr = 0, g_dsa = 0;
    bool mixture = false;
    double f_nw = 0;
    const double* R_nw = nullptr;
    FitPair* pairs = nullptr;
    const double* weight = nullptr;  // null: no residual
    int res_mode = 0;
    double sum_start = 0;
};
struct DeepRrsResidual {
    double sum = 0;
    int weighted = 0;
};
DeepRrsResidual deep_Rrs_channels(const DeepRrsChannels& c, int n);

// exp(x[i]) and ln(x[i]) of n values by the same vector routines, with the
// special values of the C library: exp of NaN is NaN; ln of a negative
// number or NaN is NaN, ln 0 = -inf, ln inf = inf.
void exp_of_values(const double* x, double* out, int n);
void log_of_values(const double* x, double* out, int n);

// The attenuations of n channels from their optics, by the operations of
// the per-channel model: Kd = ld (a + bb) / mu with the sun's under-water
// cosine mu; KuW_L = (a + bb) / mu (1 + omega_b)^c1 path with the view's mu,
// the power as exp(c1 ln(1 + omega_b)) of the routines above.
struct AttenuationChannels {
    const double *a = nullptr, *bb = nullptr, *omega_b = nullptr;
    double ld = 0, mu = 0, c1 = 0, path = 0;
    double* K = nullptr;
};
void downwelling_attenuation(const AttenuationChannels& c, int n);
void upwelling_radiance_attenuation(const AttenuationChannels& c, int n);
// out[i] := the share of fluorescence emitted between the sensor at depth z
// and the bottom at zB that reaches the sensor: |1 - exp(-Kd zB)| above the
// surface, else |exp(-Kd z) - exp(-Kd zB)|.
void emission_depth_factor(const double* Kd, double z, double zB, bool above, double* out, int n);

// The irradiance of n channels at the surface or above it from their parts,
// by the operations of the per-channel model: the direct part Edd (below
// the surface already through it), the diffuse parts above the surface
// Edsr and Edsa, and the transmittances T_r, T_r^0.95, T_r^1.5 and T_as of
// the ratio of direct to diffuse light below the surface. Below the surface
// the diffuse parts pass it, their way down 1 where Kds is finite, and gain
// f_ds rho_u R (r_d + 1) of their sum reflected back down; with two_parts
// the direct and diffuse parts carry the factors f_dd and f_ds. Stores
// r_d = Edd / guard(Eds), Edd, Eds, Edsr, Edsa and Ed.
struct IrradianceChannels {
    const double *Edd = nullptr, *Edsr = nullptr, *Edsa = nullptr;
    const double *T_r = nullptr, *T_r_095 = nullptr, *T_r_15 = nullptr, *T_as = nullptr;
    const double *Kds = nullptr, *R = nullptr;  // read below the surface only
    double rho_dd = 0, rho_ds = 0, F_a = 0, f_dd = 0, f_ds = 0, rho_u = 0;
    bool below = false, two_parts = false;
    double *r_d_out = nullptr, *Edd_out = nullptr, *Eds_out = nullptr, *Edsr_out = nullptr, *Edsa_out = nullptr,
           *Ed_out = nullptr;
};
void irradiance_channels(const IrradianceChannels& c, int n);

}  // namespace tavo
