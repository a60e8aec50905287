#pragma once
// The fixed numbers of the model: parameter numbers 1..50, by which batch
// loops, the fit record `par`, the reports and image result bands address a
// parameter record, and the spectrum types 0..9 as stored in `spec_type` and
// in the settings file. The short names and descriptions of the parameters
// are in core/parameters.cpp; ParameterRecords::by_number maps a number to
// its record.

#include <cstdint>

#include "core/spectrum_types.h"

namespace tavo {

// Parameter numbers (index of par.c, par.fit, par.map, ...).
inline constexpr int p_C0 = 1;  // concentration of phytoplankton class 0, ug/l
inline constexpr int p_C1 = 2;
inline constexpr int p_C2 = 3;
inline constexpr int p_C3 = 4;
inline constexpr int p_C4 = 5;
inline constexpr int p_C5 = 6;       // class 5
inline constexpr int p_C_X = 7;      // suspended particles type I, mg/l
inline constexpr int p_C_Mie = 8;    // suspended particles type II, mg/l
inline constexpr int p_C_Y = 9;      // Gelbstoff absorption at Lambda_0, 1/m
inline constexpr int p_S = 10;       // exponent of Gelbstoff absorption, 1/nm
inline constexpr int p_n = 11;       // Angstroem exponent of particles type II
inline constexpr int p_T_W = 12;     // water temperature, degrees C
inline constexpr int p_Q = 13;       // anisotropy factor of upwelling radiation
inline constexpr int p_fluo = 14;    // quantum yield of chl-a fluorescence
inline constexpr int p_rho_L = 15;   // reflection factor of downwelling radiance
inline constexpr int p_rho_dd = 16;  // reflection factor of direct irradiance
inline constexpr int p_rho_ds = 17;  // reflection factor of diffuse irradiance
inline constexpr int p_beta = 18;    // turbidity coefficient
inline constexpr int p_alpha = 19;   // Angstroem exponent of aerosol scattering
inline constexpr int p_f_dd = 20;    // fraction of direct downwelling irradiance
inline constexpr int p_f_ds = 21;    // fraction of diffuse downwelling irradiance
inline constexpr int p_H_oz = 22;    // scale height of ozone, cm
inline constexpr int p_WV = 23;      // precipitable water, cm
inline constexpr int p_f = 24;       // proportionality factor of irradiance reflectance
inline constexpr int p_z = 25;       // sensor depth, m
inline constexpr int p_zB = 26;      // bottom depth, m
inline constexpr int p_sun = 27;     // sun zenith angle, degrees
inline constexpr int p_view = 28;    // viewing angle, degrees
inline constexpr int p_dphi = 29;    // azimuth difference sun - viewing direction, degrees
inline constexpr int p_fA0 = 30;     // areal fraction of bottom type 0
inline constexpr int p_fA1 = 31;
inline constexpr int p_fA2 = 32;
inline constexpr int p_fA3 = 33;
inline constexpr int p_fA4 = 34;
inline constexpr int p_fA5 = 35;    // bottom type 5
inline constexpr int p_C_D = 36;    // detritus absorption, 1/m
inline constexpr int p_g_dd = 37;   // sky radiance from direct radiation, 1/sr
inline constexpr int p_g_dsr = 38;  // sky radiance from molecule scattering, 1/sr
inline constexpr int p_g_dsa = 39;  // sky radiance from aerosol scattering, 1/sr
inline constexpr int p_delta_r = 40;
inline constexpr int p_alpha_d = 41;
inline constexpr int p_beta_d = 42;
inline constexpr int p_gamma_d = 43;
inline constexpr int p_delta_d = 44;
inline constexpr int p_dummy = 45;
inline constexpr int p_test = 46;
inline constexpr int p_alpha_r = 47;
inline constexpr int p_beta_r = 48;
inline constexpr int p_gamma_r = 49;
inline constexpr int p_f_nw = 50;  // fraction of non-water area

// The batch parameter lists offer f_nw at position 40 (where delta_r, which
// cannot be set by number, would be): a batch number of 40 addresses f_nw.
inline constexpr int f_nw_batch_position = p_delta_r;

// Spectrum types, the values of spec_type (their rows: core/spectrum_types.h).
inline constexpr uint8_t type_Ed = static_cast<uint8_t>(SpectrumType::Ed);              // downwelling irradiance
inline constexpr uint8_t type_Lu = static_cast<uint8_t>(SpectrumType::Lu);              // upwelling radiance
inline constexpr uint8_t type_Rrs = static_cast<uint8_t>(SpectrumType::Rrs);            // remote sensing reflectance
inline constexpr uint8_t type_R = static_cast<uint8_t>(SpectrumType::R);                // irradiance reflectance
inline constexpr uint8_t type_Rsurf = static_cast<uint8_t>(SpectrumType::Rsurf);        // specular reflectance
inline constexpr uint8_t type_a = static_cast<uint8_t>(SpectrumType::a);                // absorption
inline constexpr uint8_t type_Kd = static_cast<uint8_t>(SpectrumType::Kd);              // attenuation
inline constexpr uint8_t type_R_bottom = static_cast<uint8_t>(SpectrumType::R_bottom);  // bottom reflectance
inline constexpr uint8_t type_Ed_old = static_cast<uint8_t>(SpectrumType::Ed_old);      // old irradiance model
inline constexpr uint8_t type_test = static_cast<uint8_t>(SpectrumType::test);          // test spectrum

}  // namespace tavo
