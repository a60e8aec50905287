// Clear-sky downwelling irradiance at one channel (Gregg and Carder 1990),
// with the fitted parameter values of par.c.

#include <cmath>

#include "core/scope_guard.h"
#include "fit/per_channel.h"
#include "model/analytic.h"
#include "model/conventions.h"
#include "model/formulas.h"

namespace tavo {

const PerChannelModel::SunAtmosphere& PerChannelModel::sun_atmosphere() {
    SunAtmosphere& t = sun_atmosphere_;
    const double sun_deg = s_.par.c[p_sun];
    const double alpha = s_.par.c[p_alpha];
    // Bit-for-bit equal inputs give the same terms, so keeping them never
    // changes a result; they depend on no channel.
    if (!t.valid || !same_bits(t.sun_deg, sun_deg) || !same_bits(t.alpha, alpha) ||
        !same_bits(t.P, s_.P)) {
        t.theta = deg_to_rad(sun_deg);
        t.F_a = calc_F_a_k(t.theta);
        t.M = calc_M_k(t.theta);
        t.M_p = pressure_air_mass(t.M, s_.P);
        t.cos_theta = std::cos(t.theta);
        t.M_oz = ozone_air_mass(t.cos_theta);
        t.sun_deg = sun_deg;
        t.alpha = alpha;
        t.P = s_.P;
        t.valid = true;
    }
    return t;
}

double PerChannelModel::calc_F_a_k(double theta) const {
    // A trial alpha far out of range must not overflow exp(); the whole
    // spectrum, computed from checked parameter values, has no such limit.
    return 1 - 0.5 * exp_at_most_30(aerosol_forward_exponent(s_.par.c[p_alpha], std::cos(theta)));
}

double PerChannelModel::calc_M_k(double theta) const {
    return kasten_air_mass(theta * 180 / pi, std::cos(theta));
}

double PerChannelModel::calc_T_r_k(double M, double P, int k) const {
    const double M_p = pressure_air_mass(M, P);
    const double d = rayleigh_divisor(s_.spec_lambda->y[k]);
    // A vanishing divisor or an exponent that would overflow means that no
    // direct light gets through, rather than the guarded divisor's huge value.
    if (std::fabs(d) <= model_tiny) return 0;
    const double e = -M_p / d;
    if (e >= 30) return 0;
    return std::exp(e);
}

double PerChannelModel::calc_tau_a_k(int k) const {
    const double x = s_.spec_lambda->y[k] / s_.lambda_a;
    if (x <= model_tiny) return 0;
    return aerosol_optical_thickness(s_.par.c[p_beta], s_.par.c[p_alpha], x);
}

double PerChannelModel::calc_T_as_k(double tau_a, double M) const {
    return aerosol_scattering_transmittance(s_.omega_a, tau_a, M);
}

double PerChannelModel::calc_T_aa_k(double tau_a, double M) const {
    return aerosol_absorption_transmittance(s_.omega_a, tau_a, M);
}

double PerChannelModel::calc_T_o2_k(double M_p, int k) const {
    return oxygen_transmittance(s_.spec_a_O2->y[k], M_p);
}

double PerChannelModel::calc_T_oz_k(double M_oz, double H_oz, int k) const {
    return ozone_transmittance(s_.spec_a_O3->y[k], M_oz, H_oz);
}

double PerChannelModel::calc_T_wv_k(double WV, double M, int k) const {
    return water_vapour_transmittance(s_.spec_a_wv->y[k], WV, M);
}

double PerChannelModel::calc_r_d_below_k(double T_r, double T_as, double F_a, double rho_ds,
                                         double rho_dd) const {
    // f_ds in the numerator as well: the fit's direct part carries no f_dd
    // here, and the two f_ds cancel.
    const double f_ds = s_.par.c[p_f_ds];
    return direct_to_diffuse_below(f_ds, f_ds, T_r, T_as, F_a, rho_dd, rho_ds);
}

double PerChannelModel::calc_Edd_k(int k, double cos_theta, double T_r, double T_aa, double T_as,
                                   double T_oz, double T_o2, double T_wv, double Kdd, double z,
                                   double rho_dd) const {
    double Edd = s_.spec_E0->y[k] * s_.sun_earth_dist_factor * cos_theta * T_r * T_aa * T_as *
                 T_oz * T_o2 * T_wv;
    if (!s_.fl_above) Edd = Edd * std::exp(-Kdd * z) * (1 - rho_dd);
    return Edd;
}

double PerChannelModel::calc_Edsr_k(int k, double cos_theta, double T_r, double T_aa, double T_oz,
                                    double T_o2, double T_wv, double Kds, double z,
                                    double rho_ds) const {
    double Edsr = 0.5 * s_.spec_E0->y[k] * s_.sun_earth_dist_factor * cos_theta * T_aa * T_oz *
                  T_o2 * T_wv * (1 - std::pow(T_r, 0.95));
    if (!s_.fl_above) Edsr = Edsr * std::exp(-Kds * z) * (1 - rho_ds);
    return Edsr;
}

double PerChannelModel::calc_Edsa_k(int k, double cos_theta, double T_r, double T_aa, double T_as,
                                    double F_a, double T_oz, double T_o2, double T_wv, double Kds,
                                    double z, double rho_ds) const {
    double Edsa = s_.spec_E0->y[k] * s_.sun_earth_dist_factor * cos_theta * T_aa * T_oz * T_o2 *
                  T_wv * std::pow(T_r, 1.5) * (1 - T_as) * F_a;
    if (!s_.fl_above) Edsa = Edsa * std::exp(-Kds * z) * (1 - rho_ds);
    return Edsa;
}

double PerChannelModel::calc_Edsb_k(int k, double r_d, double Eds) const {
    return s_.par.c[p_f_ds] * s_.rho_u * s_.spec_R->y[k] * (r_d + 1) * Eds;
}

double PerChannelModel::calc_Ed_k(int k) {
    if (s_.fl_use_Ed) return s_.spec_Ed->y[k];
    // The irradiance is the light that excites fluorescence, so fluorescence
    // is off while it is computed. No per-channel routine called from here
    // writes spec_Rrs_fluo, so restoring the flag restores the whole state.
    const ScopedSetting fluorescence_off{s_.fl_fluo, false};

    const auto& c = s_.par.c;
    const SunAtmosphere& sun = sun_atmosphere();
    const double theta = sun.theta;
    const double mu = sun_terms().mu;

    double z = 0, Kdd = 0, Kds = 0, rho_dd = 0, rho_ds = 0;
    if (!s_.fl_above) {
        z = c[p_z];
        Kdd = calc_Kdd_k(k, mu);
        Kds = calc_Kds_k(k, mu);
        const AnalyticSpectra analytic{s_};
        rho_dd = s_.fl_fresnel_sun ? analytic.calc_Fresnel(c[p_sun]) : c[p_rho_dd];
        rho_ds = s_.fl_calc_rho_ds ? analytic.calc_rho_ds(theta) : c[p_rho_ds];
    }

    const double F_a = sun.F_a;
    const double M = sun.M;
    const double M_p = sun.M_p;
    const double cos_theta = sun.cos_theta;
    const double M_oz = sun.M_oz;
    const double T_r = calc_T_r_k(M, s_.P, k);
    const double tau_a = calc_tau_a_k(k);
    const double T_as = calc_T_as_k(tau_a, M);
    const double T_aa = calc_T_aa_k(tau_a, M);
    const double T_o2 = calc_T_o2_k(M_p, k);
    const double T_oz = calc_T_oz_k(M_oz, c[p_H_oz], k);
    const double T_wv = calc_T_wv_k(c[p_WV], M, k);

    const double r = calc_r_d_below_k(T_r, T_as, F_a, rho_ds, rho_dd);
    double Edd = calc_Edd_k(k, cos_theta, T_r, T_aa, T_as, T_oz, T_o2, T_wv, Kdd, z, rho_dd);
    double Edsr = calc_Edsr_k(k, cos_theta, T_r, T_aa, T_oz, T_o2, T_wv, Kds, z, rho_ds);
    double Edsa = calc_Edsa_k(k, cos_theta, T_r, T_aa, T_as, F_a, T_oz, T_o2, T_wv, Kds, z, rho_ds);
    // Model_Ed 0 lets the depth dependency run through Kd alone; the factors of
    // the direct and diffuse parts apply only with the two-coefficient model.
    if (s_.Model_Ed != 0) {
        Edd = Edd * c[p_f_dd];
        Edsr = Edsr * c[p_f_ds];
        Edsa = Edsa * c[p_f_ds];
    }
    const double Edsb = s_.fl_above ? 0.0 : calc_Edsb_k(k, r, Edsr + Edsa);
    const double Eds = Edsr + Edsa + Edsb;
    const double Ed = Edd + Eds;

    s_.spec_r_d->y[k] = Edd / guard_divisor(Eds);
    s_.spec_Edd->y[k] = Edd;
    s_.spec_Eds->y[k] = Eds;
    s_.spec_Edsr->y[k] = Edsr;
    s_.spec_Edsa->y[k] = Edsa;
    s_.spec_Ed->y[k] = Ed;
    return Ed;
}

}  // namespace tavo
