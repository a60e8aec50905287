#pragma once
// Irradiance reflectance R and remote sensing reflectance Rrs of deep and
// optically shallow water, below and above the surface, with the f and f_rs
// factors that link them to the inherent optical properties, the factor
// mult_Rrs and the mixture with a non-water surface.

#include <array>

#include "core/state.h"

namespace tavo {

// Coefficients p1..p5 (index 0 unused) of f model 4, Albert and Mobley (2003).
inline constexpr std::array<double, 6> f_p{0, 0.1034, 3.3586, -6.5358, 4.6638, 2.4121};
// Coefficients p1..p6 (index 0 unused) of the f_rs model, Albert and Mobley (2003).
inline constexpr std::array<double, 7> f_rs_p{0, 0.0512, 4.6659, -7.8387, 5.4571, 0.1098, 0.4021};

class Reflectance {
public:
    explicit Reflectance(State& s) : s_(s) {}

    // f factor of R by Model_f; x = omega_b, n = bbW/bb, sun zenith in degrees.
    double calc_f_factor(double x, double n, double sun_deg) const;
    // f_rs factor of Rrs below the surface (sr^-1) by Model_f_rs; angles in degrees,
    // Q in sr; the second model is calc_f_factor / Q.
    double calc_f_rs_factor(double x, double n, double sun_deg, double view_deg, double Q) const;
    // calc_f_factor with mu_s, the cosine of the under-water sun angle, given
    // by a caller that evaluates many channels at the same angle.
    double calc_f_factor_mu(double x, double n, double sun_deg, double mu_s) const;
    // calc_f_rs_factor with the cosines mu_s, mu_v of the under-water sun and
    // view angles given (unguarded; guarded here as there).
    double calc_f_rs_factor_mu(double x, double n, double sun_deg, double mu_s, double mu_v,
                               double Q) const;

    // Spectrum type 3: spec_R, deep water plus the shallow-water correction with
    // fl_shallow; a sensor above water is evaluated at depth 0, z restored after.
    void calc_R();
    // spec_R := f omega_b + Q Rrs_fluo (fluorescence first with fl_fluo).
    void calc_R_deep();
    // spec_R corrected for the bottom at zB, whose reflectance is its albedo;
    // leaves that bottom model selected (fl_bottom_BRDF false).
    void calc_R_shallow();

    // Spectrum type 2: spec_Rrs (sr^-1), below or above the surface, with
    // mult_Rrs and the non-water mixture; z is restored after.
    void calc_Rrs();
    // calc_omega_b, calc_Rrs_deep, and calc_Rrs_shallow with fl_shallow.
    void calc_Rrs_below();
    // spec_Rrs below the surface of deep water by Model_R_rsB (f_rs omega_b or R/Q).
    void calc_Rrs_deep();
    // spec_Rrs corrected for the bottom at zB, whose reflectance has the
    // bidirectional factors; leaves them selected (fl_bottom_BRDF true).
    void calc_Rrs_shallow();
    // Above-surface form 0: Rrs- / (1 - rho_u Q Rrs-), before the surface term.
    void calc_Rrs_from_rrs();
    // Above-surface form 1: R / (Q (1 - rho_u R)), before the surface term.
    void calc_Rrs_from_R();
    // Above-surface form 2: Rrs- / (1 - rho_u R), before the surface term.
    void calc_Rrs_from_rrs_R();
    // The form chosen by Model_R_rsA, then xi Rrs + R_surf with
    // xi = (1 - rho_Ed)(1 - rho_Lu) / n_W^2.
    void calc_Rrs_above();
    // spec_Rrs := mult_Rrs Rrs on channels 1..N_channels.
    void apply_mult_Rrs();
    // spec_Rrs := (1 - f_nw) Rrs + f_nw R_nw / pi when |f_nw| > 1e-12.
    void mix_non_water_Rrs();

private:
    State& s_;
};

}  // namespace tavo
