#pragma once
// The exponentials and the logarithm of the shallow-water reflectance of
// many channels at once, in vector registers (Highway's vectorised exp and
// log with runtime dispatch).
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
#include <cstdint>
#include <vector>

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
// many channels are in flight at once.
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

// exp(x[i]) and ln(x[i]) of n values by the same vector routines, with the
// special values of the C library: exp of NaN is NaN; ln of a negative
// number or NaN is NaN, ln 0 = -inf, ln inf = inf.
void exp_of_values(const double* x, double* out, int n);
void log_of_values(const double* x, double* out, int n);

// The instruction sets with fused multiply-add that the routines above are
// built for and this processor runs, each as a Highway target bit, the one
// dispatched first: they all give the same bits.
std::vector<std::int64_t> shallow_column_targets();
// Makes the routines run the given target of that list (0: the processor's
// best again); for tests that compare the targets.
void use_shallow_column_target(std::int64_t target);

}  // namespace tavo
