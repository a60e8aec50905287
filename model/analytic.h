#pragma once
// Analytic constituent spectra and the small formulas shared across the model:
// Gelbstoff absorption, pure-water backscattering, particle scattering of
// types I and II, the aerosol shape, Fresnel reflectance, the reflection
// factor of diffuse irradiance, and setting a parameter by its number with the
// analytic spectra that depend on it.

#include "core/state.h"

namespace tavo {

class AnalyticSpectra {
public:
    explicit AnalyticSpectra(State& s) : s_(s) {}

    // spec_aY := exp(-S (lambda - Lambda_0)), exponent limited to [-100, 30]; S in 1/nm.
    void calc_aY(double S);
    // spec_bbW := bbW500 (lambda/500)^-4.32, backscattering of pure water (1/m).
    void calc_bbW();
    // spec_bb_Mie := bbMie (lambda/Lambda_S)^n, specific backscattering of particles type II.
    void calc_bb_Mie();
    // spec_b_Mie := bMie (lambda/Lambda_S)^n, specific scattering of particles type II.
    void calc_b_Mie();
    // spec_bX normalised at Lambda_L: the file spectrum, or derived from the first
    // phytoplankton class; caption and sim flag unchanged.
    void calc_bX();
    // spec_tM := (lambda/lambda_ref_tM)^-alpha with lambda_ref_tM adjusted so that the
    // E0-weighted integral over the fit range is 10000; channels above N_channels := 0.
    void calc_aerosol_shape();
    // Fresnel reflectance of unpolarised light from air into water at an angle in degrees.
    double calc_Fresnel(double angle_deg) const;
    // Empirical reflection factor of diffuse irradiance at a sun zenith angle in radians.
    double calc_rho_ds(double angle_rad) const;

private:
    // spec := c (lambda/ref)^p on channels 1..N_channels, with its caption and sim set.
    void fill_power_law(Attr_spec& spec, double c, double ref, double p, const char* caption);

    State& s_;
};

// Sets fw of parameter `number` (f_nw_batch_position addresses f_nw) to
// value and recomputes what depends on it: Gelbstoff absorption (S), particle
// type II spectra (n), aerosol shape (beta, alpha), Fresnel reflection
// factors (sun, view); then normalises the bottom fractions. A number outside
// 1..50 sets nothing. par_number is left to the callers, which keep it as the
// settings file does.
void set_par_by_number(State& s, int number, float value);

// Clears the captions of the computed spectra (clear_spectrum_captions),
// builds the wavelength grid and loads every input spectrum (see
// read_input_spectra); after a complete load computes the analytic spectra:
// Gelbstoff absorption (with fl_Y_exp), scattering of particles type I, and
// the backscattering of pure water and of particles type II.
void load_model_spectra(State& s);

}  // namespace tavo
