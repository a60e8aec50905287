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

#include <cstdint>
#include <vector>

namespace tavo {

// The shallow-water part of n channels, each array holding n values
// (index 0..n-1): from omega_b, the attenuation a + bb of the path (divided
// by the view cosine for radiance), Kd, the deep-water value and the bottom
// term, the upwelling attenuations of the water and of the bottom
//   Ku = ab (1 + omega_b)^c1 (1 + c2 / mu_s)
// and the reflectance
//   R_deep (1 - A1 exp(-(Kd + Ku_W) d)) + A2 R_B exp(-(Kd + Ku_B) d).
// Every operation but exp and log is the correctly rounded one, in the order
// of the formula.
struct ShallowColumn {
    const double* omega_b = nullptr;
    const double* ab = nullptr;
    const double* Kd = nullptr;
    const double* R_deep = nullptr;
    const double* R_B = nullptr;
    double* Ku_W = nullptr;
    double* Ku_B = nullptr;
    double* value = nullptr;  // may be R_deep
    double cW1 = 0, cW2 = 0, cB1 = 0, cB2 = 0;
    double mu_s = 1;
    double A1 = 0, A2 = 0;
    double d = 0;
};
void shallow_column(const ShallowColumn& c, int n);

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
