#pragma once
// Clear-sky downwelling irradiance after Gregg and Carder (1990): direct and
// diffuse (Rayleigh and aerosol) parts above the surface or at depth z below it.

#include "core/state.h"

namespace tavo {

class Atmosphere {
public:
    explicit Atmosphere(State& s) : s_(s) {}

    // spec_Ed (mW m^-2 nm^-1) with its parts and the transmittances, above the
    // surface with fl_above, else at depth z; fl_fluo and spec_Rrs_fluo are kept.
    void calc_Ed();

    // omega_a := (0.972 - 0.0032 AM) exp(3.06e-4 RH), aerosol single-scattering albedo.
    void calc_omega_a();
    // F_a := aerosol forward-scattering probability from alpha and the sun angle.
    void calc_F_a();
    // M := air mass of the sun path (Kasten's form); a denominator below 1e-12 becomes 1e-12.
    void calc_M();
    // M_oz := 1.0035 / sqrt(cos^2 sun + 0.007), air mass of the ozone layer.
    void calc_M_oz();
    // spec_T_r := exp(-M' / (115.6406 L^2 - 1.335 L)), L = (lambda/1000)^2, Rayleigh.
    void calc_T_r();
    // spec_tau_a := beta (lambda / lambda_a)^-alpha, aerosol optical thickness.
    void calc_tau_a();
    // spec_T_as := exp(-omega_a tau_a M), transmittance after aerosol scattering.
    void calc_T_as();
    // spec_T_aa := exp(-(1 - omega_a) tau_a M), transmittance after aerosol absorption.
    void calc_T_aa();
    // spec_T_O2, oxygen transmittance; exponent limited to 30.
    void calc_T_o2();
    // calc_M_oz, then spec_T_O3 := exp(-a_O3 M_oz H_oz); exponent limited to 30.
    void calc_T_oz();
    // spec_T_wv, water vapour transmittance with the unscaled air mass; exponent limited to 30.
    void calc_T_wv();
    // spec_r_d := direct-to-diffuse ratio just below the surface, from rho_dd and rho_ds.
    void calc_ratio_dd_ds_below();
    // spec_Edd := direct irradiance, below water through the surface and attenuated by Kdd.
    void calc_Edd();
    // spec_Edsr, spec_Edsa and spec_Eds := diffuse irradiance, below water attenuated by
    // Kds and raised by the upwelling light reflected back down at the surface.
    void calc_Eds();
    // spec_Ed := Edd + Eds.
    void calc_Ed_sum();
    // spec_r_d := Edd / Eds, the divisor guarded.
    void calc_ratio_dd_ds();

private:
    // omega_a, F_a, M, M_oz and the transmittances, computed again only when
    // an input differs from the last computation (kept in s.model.atmosphere).
    const AtmosphereTransmittances& calc_transmittances();
    // The ratio below the surface and the diffuse parts with T_r^0.95 and
    // T_r^1.5 of channels 1..N given, indexed from 0.
    void ratio_dd_ds_below(const double* T_r_095, const double* T_r_15);
    void diffuse(const double* T_r_095, const double* T_r_15);
    State& s_;
};

}  // namespace tavo
