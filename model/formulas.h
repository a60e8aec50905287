#pragma once
// Scalar formulas of the optical model at one wavelength, with every input
// explicit. The whole-spectrum routines call them in their loops over the
// channels and the per-channel model of the fit calls them for one channel,
// so that both evaluate the same expression with the same order of
// operations. Guards that only one of the two applies (a clipped exponent, a
// zero for a vanishing divisor) stay with the caller.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "model/conventions.h"

namespace tavo {

// ---- Atmosphere (Gregg and Carder 1990) ----

// Exponent (B1 + B2 cos) cos of the aerosol forward-scattering probability
// F_a = 1 - 0.5 exp(exponent), from the Angstrom exponent alpha and the cosine
// of the sun zenith angle; <cos> of the phase function is 0.82 for alpha < 0,
// 0.65 for alpha > 1.2 and linear in alpha between.
inline double aerosol_forward_exponent(double alpha, double cos_sun) {
    double u;  // 1 - <cos>
    if (alpha < 0)
        u = 1 - 0.82;
    else if (alpha > 1.2)
        u = 1 - 0.65;
    else
        u = (1 - 0.82) + 0.1417 * alpha;
    if (u < model_tiny) u = model_tiny;
    const double B3 = std::log(u);
    const double B1 = B3 * (1.459 + B3 * (0.1595 + 0.4129 * B3));
    const double B2 = B3 * (0.0783 + B3 * (-0.3824 - 0.5874 * B3));
    return (B1 + B2 * cos_sun) * cos_sun;
}

// Air mass of the sun path after Kasten (1966) for a sun zenith of sun_deg
// degrees with cosine cos_sun. From 96.07995 degrees on the power term has no
// real value and the plane-parallel path 1/cos remains; the divisor is guarded.
inline double kasten_air_mass(double sun_deg, double cos_sun) {
    const double base = 96.07995 - sun_deg;
    const double denominator =
        base <= model_tiny ? cos_sun : cos_sun + 0.50572 * std::pow(base, -1.6364);
    return 1 / guard_divisor(denominator);
}

// Air mass M_oz of the ozone layer, 1.0035 / sqrt(cos^2 + 0.007), divisor guarded.
inline double ozone_air_mass(double cos_sun) {
    return 1.0035 / guard_divisor(std::sqrt(cos_sun * cos_sun + 0.007));
}

// Pressure-corrected air mass M' = M P / 1013.25 (P in mbar).
inline double pressure_air_mass(double M, double P) {
    return M * P / 1013.25;
}

// Divisor d = 115.6406 L^2 - 1.335 L, L = (lambda/1000)^2 (lambda in nm), of
// the Rayleigh transmittance exp(-M'/d); callers decide what a zero d means.
inline double rayleigh_divisor(double lambda_nm) {
    const double q = lambda_nm / 1000;
    const double L = q * q;
    return 115.6406 * L * L - 1.335 * L;
}

// Aerosol optical thickness beta x^-alpha with x = lambda / lambda_a.
inline double aerosol_optical_thickness(double beta, double alpha, double x) {
    return beta * std::pow(x, -alpha);
}

// Transmittance after aerosol scattering exp(-omega_a tau_a M).
inline double aerosol_scattering_transmittance(double omega_a, double tau_a, double M) {
    return std::exp(-omega_a * tau_a * M);
}

// Transmittance after aerosol absorption exp(-(1 - omega_a) tau_a M).
inline double aerosol_absorption_transmittance(double omega_a, double tau_a, double M) {
    return std::exp(-(1 - omega_a) * tau_a * M);
}

// exp(e) with the exponent limited to at most 30, so that a trial value far
// out of range gives a large finite transmittance rather than infinity.
inline double exp_at_most_30(double e) {
    return std::exp(std::min(e, 30.0));
}

// Oxygen transmittance from the absorption coefficient a_O2 (1/cm) and the
// pressure-corrected air mass M_p; exponent limited to 30.
inline double oxygen_transmittance(double a_O2, double M_p) {
    const double x = a_O2 * M_p;
    return exp_at_most_30(-1.41 * x / std::pow(1 + 118.3 * x, 0.45));
}

// Ozone transmittance exp(-a_O3 M_oz H_oz) (a_O3 in 1/cm, H_oz in cm); exponent limited to 30.
inline double ozone_transmittance(double a_O3, double M_oz, double H_oz) {
    return exp_at_most_30(-a_O3 * M_oz * H_oz);
}

// Water vapour transmittance from a_wv (1/cm), the column WV (cm) and the
// unscaled air mass M; exponent limited to 30.
inline double water_vapour_transmittance(double a_wv, double WV, double M) {
    const double x = a_wv * WV * M;
    return exp_at_most_30(-0.2385 * x / std::pow(1 + 20.07 * x, 0.45));
}

// Direct-to-diffuse ratio just below the surface: f_num 2 T_r T_as (1 - rho_dd)
// over f_ds (1 - T_r^0.95 + 2 T_r^1.5 (1 - T_as) F_a) (1 - rho_ds), the divisor
// guarded. f_num is the factor of the direct part the caller's model applies.
// T_r_095 and T_r_15 are T_r^0.95 and T_r^1.5, for callers that keep them.
inline double direct_to_diffuse_below(double f_num, double f_ds, double T_r, double T_r_095,
                                      double T_r_15, double T_as, double F_a, double rho_dd,
                                      double rho_ds) {
    const double numerator = f_num * 2 * T_r * T_as * (1 - rho_dd);
    const double denominator =
        f_ds * (1 - T_r_095 + 2 * T_r_15 * (1 - T_as) * F_a) * (1 - rho_ds);
    return numerator / guard_divisor(denominator);
}
inline double direct_to_diffuse_below(double f_num, double f_ds, double T_r, double T_as,
                                      double F_a, double rho_dd, double rho_ds) {
    return direct_to_diffuse_below(f_num, f_ds, T_r, std::pow(T_r, 0.95), std::pow(T_r, 1.5),
                                   T_as, F_a, rho_dd, rho_ds);
}

// Sky radiance g_dd Edd + g_dsr Edsr + g_dsa Edsa (mW m^-2 nm^-1 sr^-1).
inline double sky_radiance(double g_dd, double Edd, double g_dsr, double Edsr, double g_dsa,
                           double Edsa) {
    return g_dd * Edd + g_dsr * Edsr + g_dsa * Edsa;
}

// ---- Inherent optical properties (1/m) ----

// Exponent -S (lambda - lambda_0) of the normalised Gelbstoff absorption,
// held within [-100, 30] so that exp() stays finite and continuous.
inline double gelbstoff_exponent(double S, double lambda, double lambda_0) {
    return std::clamp(-S * (lambda - lambda_0), -100.0, 30.0);
}

// Absorption of the constituents plus pure water at the temperature
// difference dT from the reference (aW + dT daW/dT).
inline double absorption_with_water(double a_constituents, double aW, double dT,
                                    double daW_dT) {
    return a_constituents + aW + dT * daW_dT;
}

// Specific backscattering of particles type I (m^2/g) at concentration X by
// the power law bbL_A X^bbL_B, taken as exp(bbL_B ln X); bbL_A alone for
// X <= 1e-12, where the logarithm has no value.
inline double power_law_backscattering(double bbL_A, double bbL_B, double X) {
    if (X <= model_tiny) return bbL_A;
    return bbL_A * std::exp(bbL_B * std::log(X));
}

// Backscattering bbW + X bb_X bX + C_Mie bb_Mie of water, type I particles
// (concentration X, specific coefficient bb_X, normalised spectrum bX) and
// type II particles.
inline double total_backscattering(double bbW, double X, double bb_X, double bX, double C_Mie,
                                   double bb_Mie) {
    return bbW + X * bb_X * bX + C_Mie * bb_Mie;
}

// ---- Attenuation (1/m) ----

// Attenuation of the direct irradiance: (a + bb) ldd / mu with Model_Kdd 0,
// else ldda a / mu + lddb bb; mu is the path cosine, already guarded by the caller.
inline double direct_attenuation(int Model_Kdd, double a, double bb, double ldd, double ldda,
                                 double lddb, double mu) {
    return Model_Kdd == 0 ? (a + bb) * ldd / mu : ldda * a / mu + lddb * bb;
}

// Path factor lds0 + lds1 (1 - mu) of the diffuse attenuation for the
// under-water sun cosine mu.
inline double diffuse_path_factor(double lds0, double lds1, double mu) {
    return lds0 + lds1 * (1 - mu);
}

// Attenuation of the diffuse irradiance (a + bb (1 + ldsb mu)) lds.
inline double diffuse_attenuation(double a, double bb, double ldsb, double mu, double lds) {
    return (a + bb * (1 + ldsb * mu)) * lds;
}

// Upwelling attenuation of Albert and Mobley (2003), ab (1 + omega_b)^c1
// (1 + c2 / mu_s), the power taken as exp(c1 ln(1 + omega_b)); ab is a + bb
// for irradiance and (a + bb) / mu_v for radiance.
// upwelling_attenuation with ln(1 + omega_b) given, for a caller that needs
// both attenuations (water and bottom) of the same omega_b.
inline double upwelling_attenuation_log(double ab, double log_1_omega_b, double c1, double c2,
                                        double mu_s) {
    return ab * std::exp(c1 * log_1_omega_b) * (1 + c2 / mu_s);
}

inline double upwelling_attenuation(double ab, double omega_b, double c1, double c2,
                                    double mu_s) {
    return upwelling_attenuation_log(ab, std::log(1 + omega_b), c1, c2, mu_s);
}

// ---- Reflectances ----

// Cubic p1 (1 + p2 x + p3 x^2 + p4 x^3) in omega_b = x of the f and f_rs
// factors of Albert and Mobley (2003), p[1..4] of the model's coefficients.
// The factor is the cubic times one path term per angle, in that order.
template <std::size_t N>
inline double albert_mobley_cubic(const std::array<double, N>& p, double x) {
    return p[1] * (1 + p[2] * x + p[3] * x * x + p[4] * x * x * x);
}

// Path term 1 + p / mu of the same factors for the under-water cosine mu of
// the sun or view angle, |mu| < 1e-12 counting as 1e-12.
inline double albert_mobley_path(double p, double mu) {
    return 1 + p / guard_divisor(mu);
}

// Reflectance of deep water f omega_b + fluorescence: R with the f factor
// and Q Rrs_fluo, Rrs below the surface with the f_rs factor and Rrs_fluo.
inline double deep_water_reflectance(double f, double omega_b, double fluorescence) {
    return f * omega_b + fluorescence;
}

// Water column zB - z between sensor and bottom (m), at least 1 mm, also for
// a sensor at or below the bottom.
inline double water_path(double z, double zB) {
    const double d = zB - z;
    return d <= 0.001 ? 0.001 : d;
}

// Reflectance of shallow water after Albert and Mobley (2003): the deep-water
// value over the column d plus the bottom term, A1 and A2 the model's weights.
inline double shallow_water_reflectance(double R_deep, double A1, double A2, double Kd,
                                        double Ku_W, double R_B, double Ku_B, double d) {
    return R_deep * (1 - A1 * std::exp(-(Kd + Ku_W) * d)) + A2 * R_B * std::exp(-(Kd + Ku_B) * d);
}

// Rrs above the surface from Rrs below: rrs / (1 - rho_u Q rrs), divisor guarded.
inline double Rrs_from_rrs(double rrs, double rho_u, double Q) {
    return rrs / guard_divisor(1 - rho_u * Q * rrs);
}

// Rrs above the surface from R: R / (Q (1 - rho_u R)), divisor guarded.
inline double Rrs_from_R(double R, double rho_u, double Q) {
    return R / guard_divisor(Q * (1 - rho_u * R));
}

// Rrs above the surface from Rrs below and R: rrs / (1 - rho_u R), divisor guarded.
inline double Rrs_from_rrs_R(double rrs, double R, double rho_u) {
    return rrs / guard_divisor(1 - rho_u * R);
}

// Transmission of Rrs up through the surface, (1 - rho_Ed)(1 - rho_Lu) / n_W^2:
// Fresnel losses and the n^2 law of radiance.
inline double Rrs_surface_transmission(double rho_Ed, double rho_Lu, double n_W) {
    return (1 - rho_Ed) * (1 - rho_Lu) / (n_W * n_W);
}

// Transmission of radiance up through the surface, (1 - rho_Lu) / n_W^2.
inline double radiance_surface_transmission(double rho_Lu, double n_W) {
    return (1 - rho_Lu) / (n_W * n_W);
}

// Rrs mixed with a non-water surface of albedo R_nw seen as a Lambertian
// reflector: (1 - f_nw) Rrs + f_nw R_nw / pi (sr^-1).
inline double non_water_mixture_Rrs(double f_nw, double Rrs, double R_nw) {
    return (1 - f_nw) * Rrs + f_nw * R_nw / pi;
}

// Radiance mixed with that of a non-water surface of albedo R_nw lit by Ed:
// (1 - f_nw) Lu + f_nw Ed R_nw / pi (mW m^-2 nm^-1 sr^-1).
inline double non_water_mixture_Lu(double f_nw, double Lu, double Ed, double R_nw) {
    return (1 - f_nw) * Lu + f_nw * Ed * R_nw / pi;
}

// ---- Old irradiance model ----

// Transmittance of the old irradiance model, the weighted sum
// alpha_d tA + beta_d tR + gamma_d tM + delta_d tC of its four base spectra
// (tM the aerosol shape).
inline double old_transmittance(double alpha_d, double tA, double beta_d, double tR,
                                double gamma_d, double tM, double delta_d, double tC) {
    return alpha_d * tA + beta_d * tR + gamma_d * tM + delta_d * tC;
}

}  // namespace tavo
