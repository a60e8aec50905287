#pragma once
// Working variables of the forward model that live in the State.

#include <cstdint>
#include <vector>

namespace tavo {

// The part of the clear-sky irradiance that depends on the atmosphere alone
// (air masses, aerosol, the gas and scattering transmittances and the powers
// of the Rayleigh transmittance), with every input it was computed from, so
// that a series whose loops vary the water computes it once. Inputs are
// compared bit for bit; a stale entry is never used.
struct AtmosphereTransmittances {
    bool valid = false;
    // Inputs: sun, alpha, beta, H_oz, WV (their fw values), P, RH, lambda_a, AM,
    // the channel count and channels 1..N of lambda, a_O2, a_O3 and a_wv.
    std::vector<double> scalars;
    uint8_t AM = 0;
    std::vector<double> lambda, a_O2, a_O3, a_wv;
    // Results: omega_a, F_a, M, M_oz and channels 1..N of each spectrum.
    double omega_a = 0, F_a = 0, M = 0, M_oz = 0;
    std::vector<double> T_r, tau_a, T_as, T_aa, T_O2, T_O3, T_wv, T_r_095, T_r_15;
};

struct ModelState {
    AtmosphereTransmittances atmosphere;
    // Scalars of the atmosphere model; the defaults are overwritten by calc_Ed.
    double M = 1.15;       // path length
    double omega_a = 1.13; // aerosol single-scattering albedo
    double F_a = 0.9;      // aerosol forward-scattering probability
    double M_oz = 1.0;     // ozone path length
    // Reference wavelength (nm) of the aerosol shape; every computation of
    // the shape adjusts it so that its E0-weighted integral is 10000.
    double lambda_ref_tM = 549.66;
};

}  // namespace tavo
