// Clear-sky downwelling irradiance at one channel (Gregg and Carder 1990),
// with the fitted parameter values of par.c.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cmath>

#include "core/scope_guard.h"
#include "fit/per_channel.h"
#include "fit/per_channel_shallow.h"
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
        !same_bits(t.P, s_.session.P)) {
        t.theta = deg_to_rad(sun_deg);
        t.F_a = calc_F_a_k(t.theta);
        t.M = calc_M_k(t.theta);
        t.M_p = pressure_air_mass(t.M, s_.session.P);
        t.cos_theta = std::cos(t.theta);
        t.M_oz = ozone_air_mass(t.cos_theta);
        t.sun_deg = sun_deg;
        t.alpha = alpha;
        t.P = s_.session.P;
        t.valid = true;
    }
    return t;
}

const PerChannelModel::SurfaceReflection& PerChannelModel::surface_reflection() {
    SurfaceReflection& t = surface_reflection_;
    const double sun_deg = s_.par.c[p_sun];
    const auto& o = s_.model_options;
    const std::array<double, 3> rho_ds_c{o.rho_ds_c0, o.rho_ds_c1, o.rho_ds_c2};
    const bool same_c = same_bits(t.rho_ds_c[0], rho_ds_c[0]) && same_bits(t.rho_ds_c[1], rho_ds_c[1]) &&
                        same_bits(t.rho_ds_c[2], rho_ds_c[2]);
    // Neither depends on the channel.
    if (!t.valid || !same_bits(t.sun_deg, sun_deg) || !same_bits(t.n_W, o.n_W) || !same_c) {
        const AnalyticSpectra analytic{s_};
        t.rho_dd = analytic.calc_Fresnel(sun_deg);
        t.rho_ds = analytic.calc_rho_ds(sun_atmosphere().theta);
        t.sun_deg = sun_deg;
        t.n_W = o.n_W;
        t.rho_ds_c = rho_ds_c;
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
    const double d = rayleigh_divisor(s_.spectra.spec_lambda->y[k]);
    // A vanishing divisor or an exponent that would overflow means that no
    // direct light gets through, rather than the guarded divisor's huge value.
    if (std::fabs(d) <= model_tiny) return 0;
    const double e = -M_p / d;
    if (e >= 30) return 0;
    return std::exp(e);
}

double PerChannelModel::calc_tau_a_k(int k) const {
    const double x = s_.spectra.spec_lambda->y[k] / s_.model_options.lambda_a;
    if (x <= model_tiny) return 0;
    return aerosol_optical_thickness(s_.par.c[p_beta], s_.par.c[p_alpha], x);
}

double PerChannelModel::calc_T_as_k(double tau_a, double M) const {
    return aerosol_scattering_transmittance(s_.model.omega_a, tau_a, M);
}

double PerChannelModel::calc_T_aa_k(double tau_a, double M) const {
    return aerosol_absorption_transmittance(s_.model.omega_a, tau_a, M);
}

double PerChannelModel::calc_T_o2_k(double M_p, int k) const {
    return oxygen_transmittance(s_.spectra.spec_a_O2->y[k], M_p);
}

double PerChannelModel::calc_T_oz_k(double M_oz, double H_oz, int k) const {
    return ozone_transmittance(s_.spectra.spec_a_O3->y[k], M_oz, H_oz);
}

double PerChannelModel::calc_T_wv_k(double WV, double M, int k) const {
    return water_vapour_transmittance(s_.spectra.spec_a_wv->y[k], WV, M);
}

double PerChannelModel::calc_r_d_below_k(double T_r, double T_r_095, double T_r_15, double T_as,
                                         double F_a, double rho_ds, double rho_dd) const {
    // f_ds in the numerator as well: the fit's direct part carries no f_dd
    // here, and the two f_ds cancel.
    const double f_ds = s_.par.c[p_f_ds];
    return direct_to_diffuse_below(f_ds, f_ds, T_r, T_r_095, T_r_15, T_as, F_a, rho_dd, rho_ds);
}

double PerChannelModel::calc_Edd_k(int k, double cos_theta, double T_r, double T_aa, double T_as,
                                   double T_oz, double T_o2, double T_wv, double Kdd, double z,
                                   double rho_dd) const {
    double Edd = s_.spectra.spec_E0->y[k] * s_.run.sun_earth_dist_factor * cos_theta * T_r * T_aa * T_as *
                 T_oz * T_o2 * T_wv;
    if (!s_.mode.fl_above) Edd = Edd * std::exp(-Kdd * z) * (1 - rho_dd);
    return Edd;
}

double PerChannelModel::calc_Edsr_k(int k, double cos_theta, double T_r_095, double T_aa, double T_oz,
                                    double T_o2, double T_wv, double Kds, double z,
                                    double rho_ds) const {
    double Edsr = 0.5 * s_.spectra.spec_E0->y[k] * s_.run.sun_earth_dist_factor * cos_theta * T_aa * T_oz *
                  T_o2 * T_wv * (1 - T_r_095);
    if (!s_.mode.fl_above) Edsr = Edsr * std::exp(-Kds * z) * (1 - rho_ds);
    return Edsr;
}

double PerChannelModel::calc_Edsa_k(int k, double cos_theta, double T_r_15, double T_aa, double T_as,
                                    double F_a, double T_oz, double T_o2, double T_wv, double Kds,
                                    double z, double rho_ds) const {
    double Edsa = s_.spectra.spec_E0->y[k] * s_.run.sun_earth_dist_factor * cos_theta * T_aa * T_oz * T_o2 *
                  T_wv * T_r_15 * (1 - T_as) * F_a;
    if (!s_.mode.fl_above) Edsa = Edsa * std::exp(-Kds * z) * (1 - rho_ds);
    return Edsa;
}

double PerChannelModel::calc_Edsb_k(int k, double r_d, double Eds) const {
    return s_.par.c[p_f_ds] * s_.model_options.rho_u * s_.spectra.spec_R->y[k] * (r_d + 1) * Eds;
}

AtmosphereChannels& PerChannelModel::kept_atmosphere(int k) {
    const auto& c = s_.par.c;
    AtmosphereChannels& kept = s_.fit.atmosphere_channels;
    const std::array<double, 9> inputs{c[p_sun],    c[p_alpha], c[p_beta],
                                       c[p_H_oz],   c[p_WV],    s_.session.P,
                                       s_.model_options.lambda_a, s_.model.omega_a, s_.run.sun_earth_dist_factor};
    bool same = kept.valid;
    for (std::size_t i = 0; same && i < inputs.size(); ++i) same = same_bits(inputs[i], kept.inputs[i]);
    if (!same || kept.channels.size() < static_cast<std::size_t>(k) + 1) {
        if (!same)
            for (AtmosphereChannel& channel : kept.channels) channel.valid = false;
        kept.inputs = inputs;
        kept.valid = true;
        kept.channels.resize(std::max({kept.channels.size(), static_cast<std::size_t>(max_channels) + 1,
                                       static_cast<std::size_t>(k) + 1}));
    }
    return kept;
}

const AtmosphereChannel& PerChannelModel::atmosphere_channel_k(AtmosphereChannels& kept, int k) {
    const auto& c = s_.par.c;
    const auto& sp = s_.spectra;
    AtmosphereChannel& a = kept.channels[static_cast<std::size_t>(k)];
    const std::array<double, 5> channel{sp.spec_lambda->y[k], sp.spec_E0->y[k], sp.spec_a_O2->y[k],
                                        sp.spec_a_O3->y[k], sp.spec_a_wv->y[k]};
    if (a.valid && same_bits(a.inputs[0], channel[0]) && same_bits(a.inputs[1], channel[1]) &&
        same_bits(a.inputs[2], channel[2]) && same_bits(a.inputs[3], channel[3]) &&
        same_bits(a.inputs[4], channel[4]))
        return a;
    const SunAtmosphere& sun = sun_atmosphere();
    a.T_r = calc_T_r_k(sun.M, s_.session.P, k);
    a.T_r_095 = std::pow(a.T_r, 0.95);
    a.T_r_15 = std::pow(a.T_r, 1.5);
    const double tau_a = calc_tau_a_k(k);
    a.T_as = calc_T_as_k(tau_a, sun.M);
    const double T_aa = calc_T_aa_k(tau_a, sun.M);
    const double T_o2 = calc_T_o2_k(sun.M_p, k);
    const double T_oz = calc_T_oz_k(sun.M_oz, c[p_H_oz], k);
    const double T_wv = calc_T_wv_k(c[p_WV], sun.M, k);
    // The parts above the surface: the way down into the water follows in
    // the caller, with the water's attenuation.
    const ScopedSetting above{s_.mode.fl_above, true};
    a.Edd = calc_Edd_k(k, sun.cos_theta, a.T_r, T_aa, a.T_as, T_oz, T_o2, T_wv, 0.0, 0.0, 0.0);
    a.Edsr = calc_Edsr_k(k, sun.cos_theta, a.T_r_095, T_aa, T_oz, T_o2, T_wv, 0.0, 0.0, 0.0);
    a.Edsa = calc_Edsa_k(k, sun.cos_theta, a.T_r_15, T_aa, a.T_as, sun.F_a, T_oz, T_o2, T_wv, 0.0, 0.0, 0.0);
    a.inputs = channel;
    a.valid = true;
    return a;
}

PerChannelModel::IrradianceSetting PerChannelModel::irradiance_setting() {
    IrradianceSetting st;
    st.mu = sun_terms().mu;
    st.F_a = sun_atmosphere().F_a;
    if (!s_.mode.fl_above) {
        st.z = s_.par.c[p_z];
        const SurfaceReflection& reflection = surface_reflection();
        st.rho_dd = s_.session.fl_fresnel_sun ? reflection.rho_dd : s_.par.c[p_rho_dd];
        st.rho_ds = s_.session.fl_calc_rho_ds ? reflection.rho_ds : s_.par.c[p_rho_ds];
    }
    return st;
}

namespace {

// exp(-K z): the way down over z with attenuation K. At the surface it is 1
// for every finite K, as the exponential of 0 is, without computing it.
double transmitted_over(double K, double z) { return z == 0 && std::isfinite(K) ? 1.0 : std::exp(-K * z); }

}  // namespace

PerChannelModel::IrradianceParts PerChannelModel::irradiance_parts(const AtmosphereChannel& a, double Kdd,
                                                                  const IrradianceSetting& st) const {
    IrradianceParts p;
    p.T_r = a.T_r;
    p.T_r_095 = a.T_r_095;
    p.T_r_15 = a.T_r_15;
    p.T_as = a.T_as;
    p.Edd = a.Edd;
    if (!s_.mode.fl_above) p.Edd = p.Edd * transmitted_over(Kdd, st.z) * (1 - st.rho_dd);
    // The diffuse parts above the surface: their way down follows after the averaging.
    p.Edsr = a.Edsr;
    p.Edsa = a.Edsa;
    return p;
}

template <class Parts>
PerChannelModel::IrradianceParts PerChannelModel::averaged_parts_k(int k, const Parts& parts_of) {
    IrradianceParts p = parts_of(k);
    // The whole-spectrum model averages the direct part (on its way down
    // included) and the diffuse parts above the surface over the channels
    // k - dsmpl .. k + dsmpl of the grid, to soften the narrow gas and
    // Fraunhofer bands; the fit's irradiance is averaged alike, so that the
    // program's own irradiance spectra come back.
    const int d = s_.model_options.dsmpl;
    if (d <= 0) return p;
    double Edd = 0, Edsr = 0, Edsa = 0;
    int terms = 0;
    for (int j = k - d; j <= k + d; ++j) {
        if (j < 1 || j > s_.run.N_channels) continue;
        const IrradianceParts q = j == k ? p : parts_of(j);
        Edd += q.Edd;
        Edsr += q.Edsr;
        Edsa += q.Edsa;
        ++terms;
    }
    if (terms > 0) {
        p.Edd = Edd / terms;
        p.Edsr = Edsr / terms;
        p.Edsa = Edsa / terms;
    }
    return p;
}

double PerChannelModel::Ed_of_parts_k(int k, const IrradianceParts& p, double Kds, const IrradianceSetting& st) {
    const auto& c = s_.par.c;
    double Edd = p.Edd, Edsr = p.Edsr, Edsa = p.Edsa;
    if (!s_.mode.fl_above) {
        const double t = transmitted_over(Kds, st.z) * (1 - st.rho_ds);
        Edsr = Edsr * t;
        Edsa = Edsa * t;
    }
    const double r = calc_r_d_below_k(p.T_r, p.T_r_095, p.T_r_15, p.T_as, st.F_a, st.rho_ds, st.rho_dd);
    // Model_Ed 0 lets the depth dependency run through Kd alone; the factors of
    // the direct and diffuse parts apply only with the two-coefficient model.
    if (s_.model_options.Model_Ed != 0) {
        Edd = Edd * c[p_f_dd];
        Edsr = Edsr * c[p_f_ds];
        Edsa = Edsa * c[p_f_ds];
    }
    const double Edsb = s_.mode.fl_above ? 0.0 : calc_Edsb_k(k, r, Edsr + Edsa);
    const double Eds = Edsr + Edsa + Edsb;
    const double Ed = Edd + Eds;

    s_.spectra.spec_r_d->y[k] = Edd / guard_divisor(Eds);
    s_.spectra.spec_Edd->y[k] = Edd;
    s_.spectra.spec_Eds->y[k] = Eds;
    s_.spectra.spec_Edsr->y[k] = Edsr;
    s_.spectra.spec_Edsa->y[k] = Edsa;
    s_.spectra.spec_Ed->y[k] = Ed;
    return Ed;
}

double PerChannelModel::calc_Ed_k(int k) {
    if (s_.fit_tuning.fl_use_Ed) return s_.spectra.spec_Ed->y[k];
    // The irradiance is the light that excites fluorescence, so fluorescence
    // is off while it is computed. No per-channel routine called from here
    // writes spec_Rrs_fluo, so restoring the flag restores the whole state.
    const ScopedSetting fluorescence_off{s_.model_options.fl_fluo, false};
    const IrradianceSetting st = irradiance_setting();
    const bool below = !s_.mode.fl_above;
    const IrradianceParts p = averaged_parts_k(k, [&](int j) {
        const double Kdd = below ? calc_Kdd_k(j, st.mu) : 0.0;
        return irradiance_parts(atmosphere_channel_k(j), Kdd, st);
    });
    // The neighbours wrote their own attenuation of direct light.
    if (below && s_.model_options.dsmpl > 0) calc_Kdd_k(k, st.mu);
    return Ed_of_parts_k(k, p, below ? calc_Kds_k(k, st.mu) : 0.0, st);
}

void PerChannelModel::Ed_of_stored_optics(int first, int last) {
    if (s_.fit_tuning.fl_use_Ed || last < first) return;
    const ScopedSetting fluorescence_off{s_.model_options.fl_fluo, false};
    const IrradianceSetting st = irradiance_setting();
    const bool below = !s_.mode.fl_above;
    const int d = std::max<int>(s_.model_options.dsmpl, 0);
    const int lo = std::max(1, first - d), hi = std::min<int>(s_.run.N_channels, last + d);
    if (hi < lo) return;
    // The attenuations of every channel that an average reads, then the
    // parts of each once: the neighbours' parts are those that calc_Ed_k
    // computes again for every channel it averages them into.
    double* Kdd = s_.spectra.spec_Kdd->y.data();
    double* Kds = s_.spectra.spec_Kds->y.data();
    if (below) {
        for (int j = lo; j <= hi; ++j) Kdd[j] = Kdd_of(stored_optics(j), st.mu);
        for (int k = first; k <= last; ++k) Kds[k] = Kds_of(stored_optics(k), st.mu);
    }
    IrradianceScratch& w = irradiance_scratch();
    auto& parts = w.parts;
    parts.resize(static_cast<std::size_t>(hi - lo + 1));
    AtmosphereChannels& kept = kept_atmosphere(hi);
    for (int j = lo; j <= hi; ++j)
        parts[static_cast<std::size_t>(j - lo)] = irradiance_parts(atmosphere_channel_k(kept, j), below ? Kdd[j] : 0.0, st);
    auto averaged = [&](int k) { return averaged_parts_k(k, [&](int j) { return parts[static_cast<std::size_t>(j - lo)]; }); };
    if (below && st.z != 0) {
        // The diffuse light's way down to the sensor, channel by channel.
        for (int k = first; k <= last; ++k) Ed_of_parts_k(k, averaged(k), Kds[k], st);
        return;
    }
    // At the surface or above it the channels side by side, from columns of their parts.
    const std::size_t n = static_cast<std::size_t>(last - first + 1);
    for (auto& column : w.columns) column.resize(n);
    for (int k = first; k <= last; ++k) {
        const IrradianceParts p = averaged(k);
        const std::size_t i = static_cast<std::size_t>(k - first);
        w.columns[0][i] = p.Edd;
        w.columns[1][i] = p.Edsr;
        w.columns[2][i] = p.Edsa;
        w.columns[3][i] = p.T_r;
        w.columns[4][i] = p.T_r_095;
        w.columns[5][i] = p.T_r_15;
        w.columns[6][i] = p.T_as;
    }
    auto& sp = s_.spectra;
    IrradianceChannels c;
    c.Edd = w.columns[0].data();
    c.Edsr = w.columns[1].data();
    c.Edsa = w.columns[2].data();
    c.T_r = w.columns[3].data();
    c.T_r_095 = w.columns[4].data();
    c.T_r_15 = w.columns[5].data();
    c.T_as = w.columns[6].data();
    c.Kds = Kds + first;
    c.R = sp.spec_R->y.data() + first;
    c.rho_dd = st.rho_dd;
    c.rho_ds = st.rho_ds;
    c.F_a = st.F_a;
    c.f_dd = s_.par.c[p_f_dd];
    c.f_ds = s_.par.c[p_f_ds];
    c.rho_u = s_.model_options.rho_u;
    c.below = below;
    c.two_parts = s_.model_options.Model_Ed != 0;
    c.r_d_out = sp.spec_r_d->y.data() + first;
    c.Edd_out = sp.spec_Edd->y.data() + first;
    c.Eds_out = sp.spec_Eds->y.data() + first;
    c.Edsr_out = sp.spec_Edsr->y.data() + first;
    c.Edsa_out = sp.spec_Edsa->y.data() + first;
    c.Ed_out = sp.spec_Ed->y.data() + first;
    irradiance_channels(c, static_cast<int>(n));
}

PerChannelModel::IrradianceScratch& PerChannelModel::irradiance_scratch() {
    thread_local IrradianceScratch scratch;
    return scratch;
}

}  // namespace tavo
