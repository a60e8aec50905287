#include "fit/support_spectra.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "core/channels.h"
#include "core/scope_guard.h"
#include "fit/per_channel.h"
#include "fit/per_channel_shallow.h"
#include "model/atmosphere.h"
#include "model/conventions.h"
#include "model/fluorescence.h"
#include "model/spectrum_utils.h"

namespace tavo {

void SupportSpectra::calc_Kd_kuW_spectra() {
    State& s = s_;
    PerChannelModel model{s};
    for (int k = 1; k <= s.run.N_channels; ++k) {
        s.spectra.spec_Kd->y[k] = model.calc_Kd_k(k);
        // The upwelling attenuation reads omega_b at this channel, which Kd does
        // not compute; without this it would take a value of another channel or trial.
        model.calc_omega_b_k(k);
        s.spectra.spec_KuW_L->y[k] = model.calc_KuW_L_k(k);
    }
}

void SupportSpectra::calc_Ed0_spectrum() {
    State& s = s_;
    // The irradiance just beneath the surface.
    const ScopedSetting<bool> below(s.mode.fl_above, false);
    const ScopedSetting<double> sensor_depth(s.par.c[p_z], 0.0);
    PerChannelModel model{s};
    for (int k = 1; k <= s.run.N_channels; ++k) s.spectra.spec_Ed0->y[k] = model.calc_Ed_k(k);
}

void SupportSpectra::calc_model_spectrum(const AverageChannels* channels) {
    State& s = s_;
    Attr_spec& slot = *s.curves[2];
    if (s.fit.model_function)
        for (int k = 1; k <= s.run.N_channels; ++k) slot.y[k] = s.fit.model_function(k);
    SpectrumUtils utils{s};
    if (s.model_options.dsmpl > 0) utils.smooth_spectrum(slot);
    average_over(slot, channels ? *channels : average_channels(s));
}

void SupportSpectra::calc_Rrs_fluo(double fluo, double z, double zB,
                                   const std::array<double, 6>& C) {
    std::optional<KeptChannels> measured;
    if (s_.fit_tuning.fl_use_Ed) measured.emplace(s_, irradiance_spectra(s_));
    Fluorescence fluorescence{s_};
    const bool reflectance_type =
        spectrum_type_is(s_.mode.spec_type, &SpectrumTypeRow::fluorescence);
    if (!s_.model_options.fl_fluo || !reflectance_type) {
        s_.fit.fluo_basis.valid = false;
        fluorescence.calc_Rrs_fluo(fluo, z, zB, C[0], C[1], C[2], C[3], C[4], C[5]);
        return;
    }
    // The classes this inversion fits get emission sums of their own, so
    // that a trial vector's concentrations need no new sums.
    std::array<bool, 6> varied{};
    for (int m = 0; m < 6; ++m) varied[m] = s_.par.fit[p_C0 + m] == 1;
    {
        // The per-channel model's scratch spectra go back afterwards, and
        // the measured irradiance and its parts where they are in use (kept
        // above); otherwise the model's light of the fluorescence stays in
        // spec_Ed0, spec_Kd, spec_KuW_L and the irradiance spectra, as the
        // whole-spectrum fluorescence leaves them.
        const std::array<Attr_spec*, 5> model_scratch{s_.spectra.spec_Kdd.get(), s_.spectra.spec_Kds.get(),
                                                      s_.spectra.spec_a_calc.get(), s_.spectra.spec_bb_calc.get(),
                                                      s_.spectra.spec_omega_b.get()};
        const KeptChannels scratch(s_, model_scratch);
        fluorescence_light(z);
        fluorescence.calc_fluo_basis(s_.fit.fluo_basis, z, C, varied);
    }
    s_.fit.fluo_basis.atmosphere = light_parameters();
    fluorescence.apply_fluo_basis(s_.fit.fluo_basis, fluo, z, zB, C);
}

std::array<double, 9> SupportSpectra::light_parameters() const {
    const auto& c = s_.par.c;
    return {c[p_sun], c[p_beta],  c[p_alpha],  c[p_H_oz], c[p_WV],
            c[p_f_dd], c[p_f_ds], c[p_rho_dd], c[p_rho_ds]};
}

void SupportSpectra::fluorescence_light(double z) {
    State& s = s_;
    // The light that excites the fluorescence and its attenuation on the way
    // down and up belong to the water and the atmosphere of the fit, as the
    // per-channel model computes them from the fit record: the whole-spectrum
    // model would take the forward values, which in an inversion of a
    // measurement are not those of the water. The irradiance is the model's,
    // as in the whole-spectrum fluorescence, also where a measured one is in use.
    PerChannelModel model{s};
    const int N = s.run.N_channels;
    // The upwelling attenuation for the sensor where it is, as the
    // reflectance model computes it (and as a trial vector computes it in
    // the emission band), from the optics of every channel side by side;
    // the irradiance below the surface. (The attenuation Kd follows below
    // the surface, where the light is.)
    if (N < 1) return;
    model.calc_optics_of_channels(1, N);
    model.KuW_L_of_stored_optics(1, N);
    model.Kd_of_stored_optics(1, N);
    const ScopedSetting<bool> modelled_Ed(s.fit_tuning.fl_use_Ed, false), below(s.mode.fl_above, false);
    const ScopedSetting<double> depth(s.par.c[p_z], 0.0);
    model.Ed_of_stored_optics(1, N);
    const auto& Ed = s.spectra.spec_Ed->y;
    std::copy(Ed.begin() + 1, Ed.begin() + 1 + N, s.spectra.spec_Ed0->y.begin() + 1);
    // At the surface the irradiance at the sensor is the one just computed,
    // and so are the irradiance spectra that the model leaves.
    if (z == 0) return;
    s.par.c[p_z] = z;
    model.Ed_of_stored_optics(1, N);
}

void SupportSpectra::trial_Rrs_fluo(double fluo, double z, double zB,
                                    const std::array<double, 6>& C) {
    FluorescenceBasis& b = s_.fit.fluo_basis;
    // A new sensor depth or atmosphere changes the light that excites the
    // fluorescence: the terms are made again.
    if (!s_.model_options.fl_fluo || !b.valid || b.atmosphere != light_parameters() ||
        !Fluorescence{s_}.apply_fluo_basis(b, fluo, z, zB, C, true)) {
        calc_Rrs_fluo(fluo, z, zB, C);
        return;
    }
    // Outside the emission band the fluorescence is the floor of the clipped
    // Gaussian, some 1e-13 of its peak: there the attenuation of the basis
    // serves. In the band the emitted light goes down and up with the
    // attenuation of the trial vector's water.
    if (b.band_first < 1 || b.band_last < b.band_first) return;
    State& s = s_;
    PerChannelModel model{s};
    const std::size_t n_par = b.par_channels.size();
    const std::size_t n_band = static_cast<std::size_t>(b.band_last - b.band_first + 1);
    b.trial_Kd_par.resize(n_par);
    b.trial_absorbed.resize(n_par);
    // The optics of the band and the PAR channels side by side; the upwelling
    // attenuation for the sensor where it is, the downwelling one below the
    // surface (it does not depend on where the sensor is), as the terms were made.
    int first = b.band_first, last = b.band_last;
    if (n_par > 0) {
        first = std::min(first, b.par_channels.front());
        last = std::max(last, b.par_channels.back());
    }
    model.calc_optics_of_channels(first, last);
    s.fit.trial_optics = {first, last};
    const auto& Kd = s.spectra.spec_Kd->y;
    // Kd of the band and the PAR channels in one run where the two meet.
    if (n_par == 0 || (b.par_channels.back() + 1 >= b.band_first && b.band_last + 1 >= b.par_channels.front())) {
        model.Kd_of_stored_optics(first, last);
    } else {
        model.Kd_of_stored_optics(b.band_first, b.band_last);
        model.Kd_of_stored_optics(b.par_channels.front(), b.par_channels.back());
    }
    // The band's attenuations stay where the model stored them: nothing below writes spec_Kd or spec_KuW_L.
    const double* Kd_band = Kd.data() + b.band_first;
    model.KuW_L_of_stored_optics(b.band_first, b.band_last);
    const double* kuW_band = s.spectra.spec_KuW_L->y.data() + b.band_first;
    // Kd of the PAR channels, read in place where they are one run of the grid.
    std::span<const double> Kd_par;
    if (n_par > 0 && static_cast<std::size_t>(b.par_channels.back() - b.par_channels.front()) + 1 == n_par) {
        Kd_par = {Kd.data() + b.par_channels.front(), n_par};
    } else {
        for (std::size_t n = 0; n < n_par; ++n) b.trial_Kd_par[n] = Kd[static_cast<std::size_t>(b.par_channels[n])];
        Kd_par = b.trial_Kd_par;
    }
    // The light each channel absorbs, the classes added in their order.
    std::copy(b.fixed_absorbed.begin(), b.fixed_absorbed.end(), b.trial_absorbed.begin());
    for (int m = 0; m < 6; ++m) {
        if (!b.varied[m]) continue;
        const std::vector<double>& unit = b.class_absorbed[m];
        for (std::size_t n = 0; n < n_par; ++n) b.trial_absorbed[n] += C[m] * unit[n];
    }
    const ScopedSetting<bool> below(s.mode.fl_above, false);
    emission_sums(b.trial_absorbed, Kd_par, kuW_band, n_band, b.trial_sums);
    // Just beneath the surface the irradiance is the atmosphere's alone (with
    // the stored R reflected back down); deeper it passes the water of the
    // trial vector. The irradiance spectra that the model overwrites go back
    // (kept only where the model runs).
    std::optional<KeptChannels> irradiance;
    std::optional<ScopedSetting<bool>> modelled_Ed;
    if (z != 0) {
        irradiance.emplace(s, irradiance_spectra(s));
        modelled_Ed.emplace(s.fit_tuning.fl_use_Ed, false);
    }
    // The emission band's depth factor for the trial's downwelling attenuation.
    b.trial_depth.resize(n_band);
    emission_depth_factor(Kd_band, z, zB, b.above, b.trial_depth.data(), static_cast<int>(n_band));
    const std::size_t first_index = static_cast<std::size_t>(b.band_first - 1);
    const double* Ed = b.Ed.data() + first_index;
    if (z != 0) {
        b.trial_Ed.resize(n_band);
        for (int j = b.band_first; j <= b.band_last; ++j)
            b.trial_Ed[static_cast<std::size_t>(j - b.band_first)] = model.calc_Ed_k(j);
        Ed = b.trial_Ed.data();
    }
    fluorescence_of_channels(fluo, b.band.data() + first_index, b.trial_depth.data(), b.trial_sums.data(), Ed, n_band,
                             s.spectra.spec_Lf->y.data() + b.band_first,
                             s.spectra.spec_Rrs_fluo->y.data() + b.band_first);
}

void SupportSpectra::calc_irradiance_parts() {
    State& s = s_;
    const ScopedSetting<Attr_spec> measured(*s.spectra.spec_Ed);
    const ScopedSetting<bool> above(s.mode.fl_above, true);
    // With the measured reflectance in use the irradiance model leaves spec_R alone.
    const ScopedSetting<bool> reflectance_kept(s.model_options.fl_use_R, true);
    // The whole-spectrum model reads the forward values; here it computes the
    // atmosphere that the fit holds.
    const ScopedSetting<double> sun(s.params.sun.fw, s.params.sun.actual), beta(s.params.beta.fw, s.params.beta.actual),
        alpha(s.params.alpha.fw, s.params.alpha.actual), H_oz(s.params.H_oz.fw, s.params.H_oz.actual),
        WV(s.params.WV.fw, s.params.WV.actual), f_dd(s.params.f_dd.fw, s.params.f_dd.actual),
        f_ds(s.params.f_ds.fw, s.params.f_ds.actual), rho_dd(s.params.rho_dd.fw, s.params.rho_dd.actual),
        rho_ds(s.params.rho_ds.fw, s.params.rho_ds.actual);
    Atmosphere{s}.calc_Ed();
}

bool SupportSpectra::irradiance_parts_add_up() const {
    const State& s = s_;
    for (int k = 1; k <= s.run.N_channels; ++k) {
        const double Ed = s.spectra.spec_Ed->y[k];
        // The models form the sum exactly; the margin only allows another order of additions.
        if (std::fabs(s.spectra.spec_Edd->y[k] + s.spectra.spec_Eds->y[k] - Ed) > 1e-12 * std::fabs(Ed))
            return false;
    }
    return true;
}

KeptChannels::KeptChannels(const State& s, std::span<Attr_spec* const> spectra)
    : count_(static_cast<std::size_t>(std::clamp<int>(s.run.N_channels, 0, max_channels))) {
    kept_.reserve(spectra.size());
    values_.reserve(spectra.size() * count_);
    for (Attr_spec* spectrum : spectra) {
        kept_.push_back({spectrum, spectrum->ParText, spectrum->sim, spectrum->avg});
        values_.insert(values_.end(), spectrum->y.begin() + 1, spectrum->y.begin() + 1 + static_cast<std::ptrdiff_t>(count_));
    }
}

KeptChannels::~KeptChannels() {
    auto values = values_.begin();
    for (Kept& k : kept_) {
        k.spectrum->ParText = std::move(k.caption);
        k.spectrum->sim = k.sim;
        k.spectrum->avg = k.avg;
        std::copy(values, values + static_cast<std::ptrdiff_t>(count_), k.spectrum->y.begin() + 1);
        values += static_cast<std::ptrdiff_t>(count_);
    }
}

std::array<Attr_spec*, 6> irradiance_spectra(State& s) {
    return {s.spectra.spec_Ed.get(),   s.spectra.spec_Edd.get(),  s.spectra.spec_Eds.get(),
            s.spectra.spec_Edsr.get(), s.spectra.spec_Edsa.get(), s.spectra.spec_r_d.get()};
}

KeptIrradiance::KeptIrradiance(State& s) : spectra_(irradiance_spectra(s)) {
    for (std::size_t i = 0; i < spectra_.size(); ++i) kept_[i] = *spectra_[i];
}

KeptIrradiance::~KeptIrradiance() {
    for (std::size_t i = 0; i < spectra_.size(); ++i) *spectra_[i] = kept_[i];
}

}  // namespace tavo
