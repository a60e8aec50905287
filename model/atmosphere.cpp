#include "model/atmosphere.h"

#include <cmath>

#include "core/scope_guard.h"
#include "model/analytic.h"
#include "model/attenuation.h"
#include "model/conventions.h"
#include "model/formulas.h"
#include "model/reflectance.h"
#include "model/spectrum_utils.h"

namespace tavo {

void Atmosphere::calc_Ed() {
    State& s = s_;
    // The fluorescence reaches calc_Ed from the reflectances; switching it off
    // here cuts that cycle, and its spectrum is put back as it was.
    const ScopedSetting<bool> no_fluorescence(s.fl_fluo, false);
    const ScopedSetting<Attr_spec> keep_Rrs_fluo(*s.spec_Rrs_fluo);

    if (!s.fl_above) Attenuation{s}.calc_K();
    calc_omega_a();
    calc_F_a();
    calc_M();
    calc_T_r();
    calc_tau_a();
    calc_T_as();
    calc_T_aa();
    calc_T_o2();
    calc_T_oz();
    calc_T_wv();
    if (!s.fl_use_R) Reflectance{s}.calc_R();
    calc_ratio_dd_ds_below();
    calc_Edd();
    calc_Eds();
    calc_Ed_sum();
    calc_ratio_dd_ds();
}

void Atmosphere::calc_omega_a() {
    s_.omega_a = (0.972 - 0.0032 * s_.AM) * std::exp(3.06e-4 * s_.RH);
}

void Atmosphere::calc_F_a() {
    const double c = std::cos(deg_to_rad(s_.sun.fw));
    s_.F_a = 1 - 0.5 * std::exp(aerosol_forward_exponent(s_.alpha.fw, c));
}

void Atmosphere::calc_M() {
    const double sun = s_.sun.fw;
    s_.M = kasten_air_mass(sun, std::cos(deg_to_rad(sun)));
}

void Atmosphere::calc_M_oz() {
    s_.M_oz = ozone_air_mass(std::cos(deg_to_rad(s_.sun.fw)));
}

void Atmosphere::calc_T_r() {
    State& s = s_;
    const double Mp = pressure_air_mass(s.M, s.P);
    for (int k = 1; k <= s.N_channels; ++k)
        s.spec_T_r->y[k] = std::exp(-Mp / guard_divisor(rayleigh_divisor(s.spec_lambda->y[k])));
    finish_spectrum(*s.spec_T_r, "Transmittance of the atmosphere after Rayleigh scattering");
}

void Atmosphere::calc_tau_a() {
    State& s = s_;
    for (int k = 1; k <= s.N_channels; ++k)
        s.spec_tau_a->y[k] =
            aerosol_optical_thickness(s.beta.fw, s.alpha.fw, s.spec_lambda->y[k] / s.lambda_a);
    finish_spectrum(*s.spec_tau_a, "Aerosol optical thickness");
}

void Atmosphere::calc_T_as() {
    State& s = s_;
    for (int k = 1; k <= s.N_channels; ++k)
        s.spec_T_as->y[k] = aerosol_scattering_transmittance(s.omega_a, s.spec_tau_a->y[k], s.M);
    finish_spectrum(*s.spec_T_as, "Transmittance of the atmosphere after aerosol scattering");
}

void Atmosphere::calc_T_aa() {
    State& s = s_;
    for (int k = 1; k <= s.N_channels; ++k)
        s.spec_T_aa->y[k] = aerosol_absorption_transmittance(s.omega_a, s.spec_tau_a->y[k], s.M);
    finish_spectrum(*s.spec_T_aa, "Transmittance of the atmosphere after aerosol absorption");
}

void Atmosphere::calc_T_o2() {
    State& s = s_;
    const double Mp = pressure_air_mass(s.M, s.P);
    for (int k = 1; k <= s.N_channels; ++k)
        s.spec_T_O2->y[k] = oxygen_transmittance(s.spec_a_O2->y[k], Mp);
    finish_spectrum(*s.spec_T_O2, "Transmittance of the atmosphere after oxygen absorption");
}

void Atmosphere::calc_T_oz() {
    State& s = s_;
    calc_M_oz();
    for (int k = 1; k <= s.N_channels; ++k)
        s.spec_T_O3->y[k] = ozone_transmittance(s.spec_a_O3->y[k], s.M_oz, s.H_oz.fw);
    finish_spectrum(*s.spec_T_O3, "Transmittance of the atmosphere after ozone absorption");
}

void Atmosphere::calc_T_wv() {
    State& s = s_;
    for (int k = 1; k <= s.N_channels; ++k)
        s.spec_T_wv->y[k] = water_vapour_transmittance(s.spec_a_wv->y[k], s.WV.fw, s.M);
    finish_spectrum(*s.spec_T_wv, "Transmittance of the atmosphere after water vapor absorption");
}

void Atmosphere::calc_ratio_dd_ds_below() {
    State& s = s_;
    for (int k = 1; k <= s.N_channels; ++k)
        s.spec_r_d->y[k] = direct_to_diffuse_below(s.f_dd.fw, s.f_ds.fw, s.spec_T_r->y[k],
                                                   s.spec_T_as->y[k], s.F_a, s.rho_dd.fw,
                                                   s.rho_ds.fw);
    finish_spectrum(*s.spec_r_d,
                    "Ratio of direct to diffuse downwelling irradiance just below water surface");
}

void Atmosphere::calc_Edd() {
    State& s = s_;
    const double theta = deg_to_rad(s.sun.fw);
    const double rho_dd =
        s.fl_fresnel_sun ? AnalyticSpectra{s}.calc_Fresnel(s.sun.fw) : s.rho_dd.fw;
    const double f_dd = s.f_dd.fw;
    const double cos_theta = std::cos(theta);
    // The products of Edd, Edsr and Edsa are not shared with the per-channel
    // model: there the transmittances are multiplied in another order and the
    // factors f_dd, f_ds depend on Model_Ed, and either order is kept so that
    // neither model's results move by rounding.
    for (int k = 1; k <= s.N_channels; ++k) {
        double Edd = f_dd * s.spec_E0->y[k] * s.sun_earth_dist_factor * cos_theta *
                     s.spec_T_r->y[k] * s.spec_T_aa->y[k] * s.spec_T_O2->y[k] * s.spec_T_O3->y[k] *
                     s.spec_T_wv->y[k] * s.spec_T_as->y[k];
        // Below water: transmitted through the surface, attenuated down to z.
        if (!s.fl_above) Edd = Edd * std::exp(-s.spec_Kdd->y[k] * s.z.fw) * (1 - rho_dd);
        s.spec_Edd->y[k] = Edd;
    }
    if (s.dsmpl > 0) SpectrumUtils{s}.smooth_spectrum(*s.spec_Edd);
    finish_spectrum(*s.spec_Edd, "Downwelling direct irradiance (mW m^-2 nm^-1)");
}

void Atmosphere::calc_Eds() {
    State& s = s_;
    const double theta = deg_to_rad(s.sun.fw);
    const double rho_ds = s.fl_calc_rho_ds ? AnalyticSpectra{s}.calc_rho_ds(theta) : s.rho_ds.fw;
    const double cos_theta = std::cos(theta);
    for (int k = 1; k <= s.N_channels; ++k) {
        const double E0 = s.spec_E0->y[k];
        const double Taa = s.spec_T_aa->y[k], TO2 = s.spec_T_O2->y[k], TO3 = s.spec_T_O3->y[k];
        const double Twv = s.spec_T_wv->y[k], Tr = s.spec_T_r->y[k];
        const double sedf = s.sun_earth_dist_factor;
        // Rayleigh: half of the scattered light goes down; aerosol: the forward part F_a.
        s.spec_Edsr->y[k] =
            0.5 * E0 * sedf * cos_theta * Taa * TO2 * TO3 * Twv * (1 - std::pow(Tr, 0.95));
        s.spec_Edsa->y[k] = E0 * sedf * cos_theta * Taa * TO2 * TO3 * Twv * std::pow(Tr, 1.5) *
                            (1 - s.spec_T_as->y[k]) * s.F_a;
    }
    if (s.dsmpl > 0) {
        SpectrumUtils utils{s};
        utils.smooth_spectrum(*s.spec_Edsr);
        utils.smooth_spectrum(*s.spec_Edsa);
    }
    const double f_ds = s.f_ds.fw;
    for (int k = 1; k <= s.N_channels; ++k) {
        if (!s.fl_above) {
            const double t = std::exp(-s.spec_Kds->y[k] * s.z.fw) * (1 - rho_ds);
            s.spec_Edsa->y[k] = s.spec_Edsa->y[k] * t;
            s.spec_Edsr->y[k] = s.spec_Edsr->y[k] * t;
        }
        double Eds = f_ds * s.spec_Edsr->y[k] + f_ds * s.spec_Edsa->y[k];
        // Upwelling light reflected back down at the underside of the surface.
        if (!s.fl_above) Eds = Eds * (1 + f_ds * s.rho_u * s.spec_R->y[k] * (s.spec_r_d->y[k] + 1));
        s.spec_Eds->y[k] = Eds;
    }
    finish_spectrum(*s.spec_Edsr,
                    "Downwelling irradiance due to Rayleigh scattering (mW m^-2 nm^-1)");
    finish_spectrum(*s.spec_Edsa,
                    "Downwelling irradiance due to aerosol scattering (mW m^-2 nm^-1)");
    finish_spectrum(*s.spec_Eds, "Downwelling diffuse irradiance (mW m^-2 nm^-1)");
}

void Atmosphere::calc_Ed_sum() {
    State& s = s_;
    for (int k = 1; k <= s.N_channels; ++k) s.spec_Ed->y[k] = s.spec_Edd->y[k] + s.spec_Eds->y[k];
    finish_spectrum(*s.spec_Ed, "Downwelling irradiance (mW m^-2 nm^-1)");
}

void Atmosphere::calc_ratio_dd_ds() {
    State& s = s_;
    for (int k = 1; k <= s.N_channels; ++k)
        s.spec_r_d->y[k] = s.spec_Edd->y[k] / guard_divisor(s.spec_Eds->y[k]);
    finish_spectrum(*s.spec_r_d, "Ratio of direct to diffuse downwelling irradiance");
}

}  // namespace tavo
