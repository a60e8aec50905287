// Clear-sky downwelling irradiance at one channel (Gregg and Carder 1990),
// with the fitted parameter values of par.c.

#include <cmath>

#include "fit/per_channel.h"
#include "model/analytic.h"
#include "model/conventions.h"

namespace tavo {

namespace {

// exp(e) with the exponent limited to at most 30.
double exp_limited(double e) { return std::exp(e > 30 ? 30 : e); }

}  // namespace

double PerChannelModel::calc_F_a_k(double theta) const {
    const double alpha = s_.par.c[19];
    // u = 1 - <cos> of the aerosol phase function.
    double u;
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
    const double c = std::cos(theta);
    return 1 - 0.5 * exp_limited((B1 + B2 * c) * c);
}

double PerChannelModel::calc_M_k(double theta) const {
    const double sun_deg = theta * 180 / pi;
    const double c = std::cos(theta);
    // At and below the horizon the power term has no real value; the plane
    // parallel air mass remains.
    if (96.07995 - sun_deg <= model_tiny) return 1 / guard_divisor(c);
    return 1 / guard_divisor(c + 0.50572 * std::pow(96.07995 - sun_deg, -1.6364));
}

double PerChannelModel::calc_T_r_k(double M, double P, int k) const {
    const double M_p = M * P / 1013.25;
    const double L = (s_.spec_lambda->y[k] / 1000) * (s_.spec_lambda->y[k] / 1000);
    const double d = 115.6406 * L * L - 1.335 * L;
    if (std::fabs(d) <= model_tiny) return 0;
    const double e = -M_p / d;
    if (e >= 30) return 0;
    return std::exp(e);
}

double PerChannelModel::calc_tau_a_k(int k) const {
    const double x = s_.spec_lambda->y[k] / s_.lambda_a;
    if (x <= model_tiny) return 0;
    return s_.par.c[18] * std::pow(x, -s_.par.c[19]);
}

double PerChannelModel::calc_T_as_k(double tau_a, double M) const {
    return std::exp(-s_.omega_a * tau_a * M);
}

double PerChannelModel::calc_T_aa_k(double tau_a, double M) const {
    return std::exp(-(1 - s_.omega_a) * tau_a * M);
}

double PerChannelModel::calc_T_o2_k(double M_p, int k) const {
    const double x = s_.spec_a_O2->y[k] * M_p;
    return exp_limited(-1.41 * x / std::pow(1 + 118.3 * x, 0.45));
}

double PerChannelModel::calc_T_oz_k(double M_oz, double H_oz, int k) const {
    return exp_limited(-s_.spec_a_O3->y[k] * M_oz * H_oz);
}

double PerChannelModel::calc_T_wv_k(double WV, double M, int k) const {
    const double x = s_.spec_a_wv->y[k] * WV * M;
    return exp_limited(-0.2385 * x / std::pow(1 + 20.07 * x, 0.45));
}

double PerChannelModel::calc_r_d_below_k(double T_r, double T_as, double F_a, double rho_ds,
                                         double rho_dd) const {
    const double f_ds = s_.par.c[21];
    const double num = f_ds * 2 * T_r * T_as * (1 - rho_dd);
    const double den =
        f_ds * (1 - std::pow(T_r, 0.95) + 2 * std::pow(T_r, 1.5) * (1 - T_as) * F_a) * (1 - rho_ds);
    return num / guard_divisor(den);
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
    return s_.par.c[21] * s_.rho_u * s_.spec_R->y[k] * (r_d + 1) * Eds;
}

double PerChannelModel::calc_Ed_k(int k) {
    if (s_.fl_use_Ed) return s_.spec_Ed->y[k];
    // The irradiance is the light that excites fluorescence, so fluorescence
    // is off while it is computed. No per-channel routine called from here
    // writes spec_Rrs_fluo, so restoring the flag restores the whole state.
    const bool fluo_saved = s_.fl_fluo;
    s_.fl_fluo = false;

    const auto& c = s_.par.c;
    const double theta = deg_to_rad(c[27]);
    const double mu = cos_below_surface(c[27], s_.n_W);

    double z = 0, Kdd = 0, Kds = 0, rho_dd = 0, rho_ds = 0;
    if (!s_.fl_above) {
        z = c[25];
        Kdd = calc_Kdd_k(k, mu);
        Kds = calc_Kds_k(k, mu);
        const AnalyticSpectra analytic{s_};
        rho_dd = s_.fl_fresnel_sun ? analytic.calc_Fresnel(c[27]) : c[16];
        rho_ds = s_.fl_calc_rho_ds ? analytic.calc_rho_ds(theta) : c[17];
    }

    const double F_a = calc_F_a_k(theta);
    const double M = calc_M_k(theta);
    const double M_p = M * s_.P / 1013.25;
    const double cos_theta = std::cos(theta);
    const double M_oz = 1.0035 / guard_divisor(std::sqrt(cos_theta * cos_theta + 0.007));
    const double T_r = calc_T_r_k(M, s_.P, k);
    const double tau_a = calc_tau_a_k(k);
    const double T_as = calc_T_as_k(tau_a, M);
    const double T_aa = calc_T_aa_k(tau_a, M);
    const double T_o2 = calc_T_o2_k(M_p, k);
    const double T_oz = calc_T_oz_k(M_oz, c[22], k);
    const double T_wv = calc_T_wv_k(c[23], M, k);

    const double r = calc_r_d_below_k(T_r, T_as, F_a, rho_ds, rho_dd);
    double Edd = calc_Edd_k(k, cos_theta, T_r, T_aa, T_as, T_oz, T_o2, T_wv, Kdd, z, rho_dd);
    double Edsr = calc_Edsr_k(k, cos_theta, T_r, T_aa, T_oz, T_o2, T_wv, Kds, z, rho_ds);
    double Edsa = calc_Edsa_k(k, cos_theta, T_r, T_aa, T_as, F_a, T_oz, T_o2, T_wv, Kds, z, rho_ds);
    // Model_Ed 0 lets the depth dependency run through Kd alone; the factors of
    // the direct and diffuse parts apply only with the two-coefficient model.
    if (s_.Model_Ed != 0) {
        Edd = Edd * c[20];
        Edsr = Edsr * c[21];
        Edsa = Edsa * c[21];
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
    s_.fl_fluo = fluo_saved;
    return Ed;
}

}  // namespace tavo
