/*
 * Computes the downwelling irradiance, split into a direct and a diffuse part, from the sun angle,
 * the aerosol and gas parameters and the extraterrestrial spectrum E0. calc_Ed is the complete
 * path: atmospheric transmittances first, then the direct part, the diffuse part, their sum and
 * their ratio. The steps pass results on through the spectra and model values in State, so each
 * relies on the earlier ones having run. Transmittances are the same until one of their inputs
 * changes; a copy in s.model.atmosphere is therefore reused while the inputs match. Below water,
 * attenuation, surface reflection and the reflectance R enter as well.
 */
#include "model/atmosphere.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/scope_guard.h"
#include "model/analytic.h"
#include "model/attenuation.h"
#include "model/conventions.h"
#include "model/formulas.h"
#include "model/reflectance.h"
#include "model/spectrum_utils.h"

namespace tavo {

namespace {

// The captions are shared by the calculating methods and the table below, so a spectrum restored
// from the copy is labelled like a computed one.
constexpr const char* caption_T_r = "Transmittance of the atmosphere after Rayleigh scattering";
constexpr const char* caption_tau_a = "Aerosol optical thickness";
constexpr const char* caption_T_as = "Transmittance of the atmosphere after aerosol scattering";
constexpr const char* caption_T_aa = "Transmittance of the atmosphere after aerosol absorption";
constexpr const char* caption_T_O2 = "Transmittance of the atmosphere after oxygen absorption";
constexpr const char* caption_T_O3 = "Transmittance of the atmosphere after ozone absorption";
constexpr const char* caption_T_wv =
    "Transmittance of the atmosphere after water vapor absorption";

// The spectra of the atmosphere alone, each with its caption and its kept copy.
struct KeptSpectrum {
    // Pointers to members name a field and not an object, so the constant table works for any
    // State.
    SpecPtr NamedSpectra::*spectrum;
    const char* caption;
    std::vector<double> AtmosphereTransmittances::*kept;
};
// A further transmittance needs an entry here to be kept and restored; otherwise its spectrum
// would not be refreshed when the copy is reused.
constexpr std::array<KeptSpectrum, 7> kept_spectra{{
    {&NamedSpectra::spec_T_r, caption_T_r, &AtmosphereTransmittances::T_r},
    {&NamedSpectra::spec_tau_a, caption_tau_a, &AtmosphereTransmittances::tau_a},
    {&NamedSpectra::spec_T_as, caption_T_as, &AtmosphereTransmittances::T_as},
    {&NamedSpectra::spec_T_aa, caption_T_aa, &AtmosphereTransmittances::T_aa},
    {&NamedSpectra::spec_T_O2, caption_T_O2, &AtmosphereTransmittances::T_O2},
    {&NamedSpectra::spec_T_O3, caption_T_O3, &AtmosphereTransmittances::T_O3},
    {&NamedSpectra::spec_T_wv, caption_T_wv, &AtmosphereTransmittances::T_wv},
}};

// Channels 1..n of a spectrum.
std::vector<double> channels(const spektrum& y, int n) { return {y.begin() + 1, y.begin() + 1 + n}; }

// T_r^0.95 and T_r^1.5 of channels 1..n of spec_T_r, indexed from 0.
void rayleigh_powers(const State& s, int n, std::vector<double>& p095, std::vector<double>& p15) {
    p095.resize(static_cast<std::size_t>(n));
    p15.resize(static_cast<std::size_t>(n));
    for (int k = 1; k <= n; ++k) {
        // The powers depend on T_r alone, so they can be kept together with it. Channel k is
        // stored at k - 1.
        p095[k - 1] = std::pow(s.spectra.spec_T_r->y[k], 0.95);
        p15[k - 1] = std::pow(s.spectra.spec_T_r->y[k], 1.5);
    }
}

}  // namespace

void Atmosphere::calc_Ed() {
    State& s = s_;
    // The fluorescence reaches calc_Ed from the reflectances; switching it off
    // here cuts that cycle, and its spectrum is put back as it was.
    const ScopedSetting<bool> no_fluorescence(s.model_options.fl_fluo, false);
    // Holds a full copy of the spectrum and writes it back when calc_Ed ends.
    const ScopedSetting<Attr_spec> keep_Rrs_fluo(*s.spectra.spec_Rrs_fluo);

    // Below water the direct and diffuse parts read Kdd and Kds, so the attenuation has to be
    // ready first. Above water neither is used.
    if (!s.mode.fl_above) Attenuation{s}.calc_K();
    // Refers to the copy inside the state, not to a local one; a later recomputation would change
    // what it shows.
    const AtmosphereTransmittances& t = calc_transmittances();
    // With fl_use_R the values already in spec_R are used as they are.
    if (!s.model_options.fl_use_R) Reflectance{s}.calc_R();
    // Has to precede diffuse, which reads this ratio from spec_r_d below water. The last step of
    // calc_Ed overwrites spec_r_d with the ratio of the final irradiances.
    ratio_dd_ds_below(t.T_r_095.data(), t.T_r_15.data());
    calc_Edd();
    diffuse(t.T_r_095.data(), t.T_r_15.data());
    calc_Ed_sum();
    calc_ratio_dd_ds();
}

const AtmosphereTransmittances& Atmosphere::calc_transmittances() {
    State& s = s_;
    AtmosphereTransmittances& kept = s.model.atmosphere;
    // The count sizes the kept vectors and bounds the comparisons with them, so it must stay
    // within the channels a spectrum can hold.
    const int n = std::clamp(s.run.N_channels, 0, max_channels);
    const std::size_t count = static_cast<std::size_t>(n);
    // Every scalar that a transmittance formula reads belongs in this list, apart from AM, which
    // is compared separately. An input left out would let outdated transmittances be reused after
    // it changes.
    const std::vector<double> scalars{s.params.sun.fw, s.params.alpha.fw, s.params.beta.fw, s.params.H_oz.fw,
                                      s.params.WV.fw,  s.session.P,        s.session.RH,      s.model_options.lambda_a};
    // valid is tested first, so nothing is compared with a copy that was never completed.
    const bool unchanged = kept.valid && kept.AM == s.session.AM &&
                           same_bits(kept.scalars, scalars.data(), scalars.size()) &&
                           same_bits(kept.lambda, &s.spectra.spec_lambda->y[1], count) &&
                           same_bits(kept.a_O2, &s.spectra.spec_a_O2->y[1], count) &&
                           same_bits(kept.a_O3, &s.spectra.spec_a_O3->y[1], count) &&
                           same_bits(kept.a_wv, &s.spectra.spec_a_wv->y[1], count);
    if (unchanged) {
        // The model values are restored too, because later steps read F_a from s.model and not
        // from the copy.
        s.model.omega_a = kept.omega_a;
        s.model.F_a = kept.F_a;
        s.model.M = kept.M;
        s.model.M_oz = kept.M_oz;
        for (const KeptSpectrum& k : kept_spectra) {
            Attr_spec& spec = *(s.spectra.*k.spectrum);
            const std::vector<double>& y = kept.*k.kept;
            // Kept vectors start at index 0, spectra at channel 1.
            std::copy(y.begin(), y.end(), spec.y.begin() + 1);
            finish_spectrum(spec, k.caption);
        }
        return kept;
    }
    // Cleared before the work begins: if a step throws, the half-updated copy is not taken for a
    // usable one.
    kept.valid = false;
    // The order matters: omega_a, M and tau_a feed the two aerosol transmittances, and M feeds
    // Rayleigh, oxygen and water vapour. M_oz is set inside calc_T_oz.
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
    // Inputs and results are copied only after the calculation, so the copy describes one
    // consistent state.
    kept.scalars = scalars;
    kept.AM = s.session.AM;
    kept.lambda = channels(s.spectra.spec_lambda->y, n);
    kept.a_O2 = channels(s.spectra.spec_a_O2->y, n);
    kept.a_O3 = channels(s.spectra.spec_a_O3->y, n);
    kept.a_wv = channels(s.spectra.spec_a_wv->y, n);
    kept.omega_a = s.model.omega_a;
    kept.F_a = s.model.F_a;
    kept.M = s.model.M;
    kept.M_oz = s.model.M_oz;
    for (const KeptSpectrum& k : kept_spectra) kept.*k.kept = channels((s.spectra.*k.spectrum)->y, n);
    // Reads spec_T_r and thus has to follow calc_T_r.
    rayleigh_powers(s, n, kept.T_r_095, kept.T_r_15);
    kept.valid = true;
    return kept;
}

void Atmosphere::calc_omega_a() {
    // Example: AM = 1 and RH = 80 give 0.9688 * 1.0248, about 0.993.
    s_.model.omega_a = (0.972 - 0.0032 * s_.session.AM) * std::exp(3.06e-4 * s_.session.RH);
}

void Atmosphere::calc_F_a() {
    const double c = std::cos(deg_to_rad(s_.params.sun.fw));
    // An exponent of 0 sends half of the scattered light forward; the more negative it is, the
    // closer F_a comes to 1.
    s_.model.F_a = 1 - 0.5 * std::exp(aerosol_forward_exponent(s_.params.alpha.fw, c));
}

void Atmosphere::calc_M() {
    const double sun = s_.params.sun.fw;
    // The function takes the sun angle in degrees as well as its cosine, hence both forms.
    s_.model.M = kasten_air_mass(sun, std::cos(deg_to_rad(sun)));
}

void Atmosphere::calc_M_oz() {
    s_.model.M_oz = ozone_air_mass(std::cos(deg_to_rad(s_.params.sun.fw)));
}

void Atmosphere::calc_T_r() {
    State& s = s_;
    // Rayleigh scattering uses the air mass corrected for pressure, as oxygen does in calc_T_o2;
    // the aerosol and water vapour steps take the uncorrected M.
    const double Mp = pressure_air_mass(s.model.M, s.session.P);
    for (int k = 1; k <= s.run.N_channels; ++k)
        s.spectra.spec_T_r->y[k] = std::exp(-Mp / guard_divisor(rayleigh_divisor(s.spectra.spec_lambda->y[k])));
    finish_spectrum(*s.spectra.spec_T_r, caption_T_r);
}

void Atmosphere::calc_tau_a() {
    State& s = s_;
    for (int k = 1; k <= s.run.N_channels; ++k)
        s.spectra.spec_tau_a->y[k] = aerosol_optical_thickness(s.params.beta.fw, s.params.alpha.fw,
                                                               s.spectra.spec_lambda->y[k] / s.model_options.lambda_a);
    finish_spectrum(*s.spectra.spec_tau_a, caption_tau_a);
}

void Atmosphere::calc_T_as() {
    State& s = s_;
    // Scattering here and absorption in calc_T_aa divide the same tau_a between them by omega_a,
    // so both must see the same values of the two.
    for (int k = 1; k <= s.run.N_channels; ++k)
        s.spectra.spec_T_as->y[k] =
            aerosol_scattering_transmittance(s.model.omega_a, s.spectra.spec_tau_a->y[k], s.model.M);
    finish_spectrum(*s.spectra.spec_T_as, caption_T_as);
}

void Atmosphere::calc_T_aa() {
    State& s = s_;
    for (int k = 1; k <= s.run.N_channels; ++k)
        s.spectra.spec_T_aa->y[k] =
            aerosol_absorption_transmittance(s.model.omega_a, s.spectra.spec_tau_a->y[k], s.model.M);
    finish_spectrum(*s.spectra.spec_T_aa, caption_T_aa);
}

void Atmosphere::calc_T_o2() {
    State& s = s_;
    const double Mp = pressure_air_mass(s.model.M, s.session.P);
    for (int k = 1; k <= s.run.N_channels; ++k)
        s.spectra.spec_T_O2->y[k] = oxygen_transmittance(s.spectra.spec_a_O2->y[k], Mp);
    finish_spectrum(*s.spectra.spec_T_O2, caption_T_O2);
}

void Atmosphere::calc_T_oz() {
    State& s = s_;
    // Refreshed here because ozone is the only step in this sequence that uses its own air mass.
    calc_M_oz();
    for (int k = 1; k <= s.run.N_channels; ++k)
        s.spectra.spec_T_O3->y[k] = ozone_transmittance(s.spectra.spec_a_O3->y[k], s.model.M_oz, s.params.H_oz.fw);
    finish_spectrum(*s.spectra.spec_T_O3, caption_T_O3);
}

void Atmosphere::calc_T_wv() {
    State& s = s_;
    for (int k = 1; k <= s.run.N_channels; ++k)
        s.spectra.spec_T_wv->y[k] = water_vapour_transmittance(s.spectra.spec_a_wv->y[k], s.params.WV.fw, s.model.M);
    finish_spectrum(*s.spectra.spec_T_wv, caption_T_wv);
}

void Atmosphere::calc_ratio_dd_ds_below() {
    // For use outside calc_Ed: the powers are derived from the current spec_T_r, which together
    // with spec_T_as and F_a must be up to date.
    std::vector<double> p095, p15;
    rayleigh_powers(s_, std::clamp(s_.run.N_channels, 0, max_channels), p095, p15);
    ratio_dd_ds_below(p095.data(), p15.data());
}

void Atmosphere::ratio_dd_ds_below(const double* T_r_095, const double* T_r_15) {
    // Both arrays count from 0 and must hold at least N_channels values.
    State& s = s_;
    for (int k = 1; k <= s.run.N_channels; ++k)
        s.spectra.spec_r_d->y[k] = direct_to_diffuse_below(
            s.params.f_dd.fw, s.params.f_ds.fw, s.spectra.spec_T_r->y[k], T_r_095[k - 1], T_r_15[k - 1],
            s.spectra.spec_T_as->y[k], s.model.F_a, s.params.rho_dd.fw, s.params.rho_ds.fw);
    finish_spectrum(*s.spectra.spec_r_d,
                    "Ratio of direct to diffuse downwelling irradiance just below water surface");
}

void Atmosphere::calc_Edd() {
    State& s = s_;
    const double theta = deg_to_rad(s.params.sun.fw);
    // The Fresnel value is used locally and leaves the parameter rho_dd.fw unchanged.
    const double rho_dd =
        s.session.fl_fresnel_sun ? AnalyticSpectra{s}.calc_Fresnel(s.params.sun.fw) : s.params.rho_dd.fw;
    const double f_dd = s.params.f_dd.fw;
    const double cos_theta = std::cos(theta);
    // The products of Edd, Edsr and Edsa are not shared with the per-channel
    // model: there the transmittances are multiplied in another order and the
    // factors f_dd, f_ds depend on Model_Ed, and either order is kept so that
    // neither model's results move by rounding.
    for (int k = 1; k <= s.run.N_channels; ++k) {
        // Light at the top of the atmosphere, projected on the horizontal by cos_theta and reduced
        // by each transmittance in turn.
        double Edd = f_dd * s.spectra.spec_E0->y[k] * s.run.sun_earth_dist_factor * cos_theta *
                     s.spectra.spec_T_r->y[k] * s.spectra.spec_T_aa->y[k] * s.spectra.spec_T_O2->y[k] *
                     s.spectra.spec_T_O3->y[k] * s.spectra.spec_T_wv->y[k] * s.spectra.spec_T_as->y[k];
        // Below water: transmitted through the surface, attenuated down to z.
        if (!s.mode.fl_above) Edd = Edd * std::exp(-s.spectra.spec_Kdd->y[k] * s.params.z.fw) * (1 - rho_dd);
        s.spectra.spec_Edd->y[k] = Edd;
    }
    // Smoothing works on the complete spectrum, so it waits for the end of the loop; the
    // attenuation to depth z is already included.
    if (s.model_options.dsmpl > 0) SpectrumUtils{s}.smooth_spectrum(*s.spectra.spec_Edd);
    finish_spectrum(*s.spectra.spec_Edd, "Downwelling direct irradiance (mW m^-2 nm^-1)");
}

void Atmosphere::calc_Eds() {
    // Below water the result depends on spec_r_d, so calc_ratio_dd_ds_below has to be run first;
    // calc_ratio_dd_ds leaves a different ratio in the same place.
    std::vector<double> p095, p15;
    rayleigh_powers(s_, std::clamp(s_.run.N_channels, 0, max_channels), p095, p15);
    diffuse(p095.data(), p15.data());
}

void Atmosphere::diffuse(const double* T_r_095, const double* T_r_15) {
    State& s = s_;
    const double theta = deg_to_rad(s.params.sun.fw);
    // Unlike calc_Fresnel, which takes degrees, calc_rho_ds expects the angle in radians, so theta
    // is passed.
    const double rho_ds = s.session.fl_calc_rho_ds ? AnalyticSpectra{s}.calc_rho_ds(theta) : s.params.rho_ds.fw;
    const double cos_theta = std::cos(theta);
    for (int k = 1; k <= s.run.N_channels; ++k) {
        const double E0 = s.spectra.spec_E0->y[k];
        const double Taa = s.spectra.spec_T_aa->y[k], TO2 = s.spectra.spec_T_O2->y[k], TO3 = s.spectra.spec_T_O3->y[k];
        const double Twv = s.spectra.spec_T_wv->y[k];
        // For T_r = 0.9 the Rayleigh factor 0.5 (1 - T_r^0.95) is about 0.048.
        const double sedf = s.run.sun_earth_dist_factor;
        // Rayleigh: half of the scattered light goes down; aerosol: the forward part F_a.
        s.spectra.spec_Edsr->y[k] =
            0.5 * E0 * sedf * cos_theta * Taa * TO2 * TO3 * Twv * (1 - T_r_095[k - 1]);
        // For T_r = 0.9, T_as = 0.8 and F_a = 0.9 the aerosol factor is 0.854 * 0.2 * 0.9, about
        // 0.154.
        s.spectra.spec_Edsa->y[k] = E0 * sedf * cos_theta * Taa * TO2 * TO3 * Twv * T_r_15[k - 1] *
                            (1 - s.spectra.spec_T_as->y[k]) * s.model.F_a;
    }
    // The calculation is split into two loops because smoothing needs both spectra complete, and
    // here it comes before the attenuation.
    if (s.model_options.dsmpl > 0) {
        SpectrumUtils utils{s};
        utils.smooth_spectrum(*s.spectra.spec_Edsr);
        utils.smooth_spectrum(*s.spectra.spec_Edsa);
    }
    const double f_ds = s.params.f_ds.fw;
    for (int k = 1; k <= s.run.N_channels; ++k) {
        if (!s.mode.fl_above) {
            // One factor for both parts: attenuation down to z and the share that passes the
            // surface.
            const double t = std::exp(-s.spectra.spec_Kds->y[k] * s.params.z.fw) * (1 - rho_ds);
            s.spectra.spec_Edsa->y[k] = s.spectra.spec_Edsa->y[k] * t;
            s.spectra.spec_Edsr->y[k] = s.spectra.spec_Edsr->y[k] * t;
        }
        // f_ds enters only this sum; the stored Edsr and Edsa do not contain it. Below water the
        // sum is then raised by light reflected back down: f_ds = 1, rho_u = 0.5, R = 0.05 and a
        // ratio of 1 give a factor of 1.05.
        double Eds = f_ds * s.spectra.spec_Edsr->y[k] + f_ds * s.spectra.spec_Edsa->y[k];
        // Upwelling light reflected back down at the underside of the surface.
        if (!s.mode.fl_above)
            Eds = Eds * (1 + f_ds * s.model_options.rho_u * s.spectra.spec_R->y[k] * (s.spectra.spec_r_d->y[k] + 1));
        s.spectra.spec_Eds->y[k] = Eds;
    }
    finish_spectrum(*s.spectra.spec_Edsr,
                    "Downwelling irradiance due to Rayleigh scattering (mW m^-2 nm^-1)");
    finish_spectrum(*s.spectra.spec_Edsa,
                    "Downwelling irradiance due to aerosol scattering (mW m^-2 nm^-1)");
    finish_spectrum(*s.spectra.spec_Eds, "Downwelling diffuse irradiance (mW m^-2 nm^-1)");
}

void Atmosphere::calc_Ed_sum() {
    State& s = s_;
    // Adds the parts as stored, so any smoothing and water attenuation are already in them.
    for (int k = 1; k <= s.run.N_channels; ++k)
        s.spectra.spec_Ed->y[k] = s.spectra.spec_Edd->y[k] + s.spectra.spec_Eds->y[k];
    finish_spectrum(*s.spectra.spec_Ed, "Downwelling irradiance (mW m^-2 nm^-1)");
}

void Atmosphere::calc_ratio_dd_ds() {
    State& s = s_;
    // Replaces the below-surface estimate by the ratio of the computed irradiances; guard_divisor
    // stands between the division and a vanishing Eds.
    for (int k = 1; k <= s.run.N_channels; ++k)
        s.spectra.spec_r_d->y[k] = s.spectra.spec_Edd->y[k] / guard_divisor(s.spectra.spec_Eds->y[k]);
    finish_spectrum(*s.spectra.spec_r_d, "Ratio of direct to diffuse downwelling irradiance");
}

}  // namespace tavo
