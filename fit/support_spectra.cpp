#include "fit/support_spectra.h"

#include <cmath>
#include <optional>

#include "core/channels.h"
#include "core/scope_guard.h"
#include "fit/per_channel.h"
#include "model/atmosphere.h"
#include "model/fluorescence.h"
#include "model/spectrum_utils.h"

namespace tavo {

void SupportSpectra::calc_Kd_kuW_spectra() {
    State& s = s_;
    PerChannelModel model{s};
    for (int k = 1; k <= s.N_channels; ++k) {
        s.spec_Kd->y[k] = model.calc_Kd_k(k);
        // The upwelling attenuation reads omega_b at this channel, which Kd does
        // not compute; without this it would take a value of another channel or trial.
        model.calc_omega_b_k(k);
        s.spec_KuW_L->y[k] = model.calc_KuW_L_k(k);
    }
}

void SupportSpectra::calc_Ed0_spectrum() {
    State& s = s_;
    // The irradiance just beneath the surface.
    const ScopedSetting<bool> below(s.fl_above, false);
    const ScopedSetting<double> sensor_depth(s.par.c[p_z], 0.0);
    PerChannelModel model{s};
    for (int k = 1; k <= s.N_channels; ++k) s.spec_Ed0->y[k] = model.calc_Ed_k(k);
}

void SupportSpectra::calc_model_spectrum() {
    State& s = s_;
    Attr_spec& slot = *s.curves[2];
    if (s.model_function)
        for (int k = 1; k <= s.N_channels; ++k) slot.y[k] = s.model_function(k);
    SpectrumUtils utils{s};
    if (s.dsmpl > 0) utils.smooth_spectrum(slot);
    calc_spectrum_average(s, slot);
}

void SupportSpectra::calc_Rrs_fluo(double fluo, double z, double zB,
                                   const std::array<double, 6>& C) {
    std::optional<KeptIrradiance> measured;
    if (s_.fl_use_Ed) measured.emplace(s_);
    Fluorescence fluorescence{s_};
    const bool reflectance_type =
        s_.spec_type == type_Lu || s_.spec_type == type_Rrs || s_.spec_type == type_R;
    if (!s_.fl_fluo || !reflectance_type) {
        s_.fluo_basis.valid = false;
        fluorescence.calc_Rrs_fluo(fluo, z, zB, C[0], C[1], C[2], C[3], C[4], C[5]);
        return;
    }
    // The classes this inversion fits get emission sums of their own, so
    // that a trial vector's concentrations need no new sums.
    std::array<bool, 6> varied{};
    for (int m = 0; m < 6; ++m) varied[m] = s_.par.fit[p_C0 + m] == 1;
    fluorescence.calc_fluo_basis(s_.fluo_basis, z, C, varied);
    fluorescence.apply_fluo_basis(s_.fluo_basis, fluo, z, zB, C);
}

void SupportSpectra::trial_Rrs_fluo(double fluo, double z, double zB,
                                    const std::array<double, 6>& C) {
    if (s_.fl_fluo && Fluorescence{s_}.apply_fluo_basis(s_.fluo_basis, fluo, z, zB, C)) return;
    calc_Rrs_fluo(fluo, z, zB, C);
}

void SupportSpectra::calc_irradiance_parts() {
    State& s = s_;
    const ScopedSetting<Attr_spec> measured(*s.spec_Ed);
    const ScopedSetting<bool> above(s.fl_above, true);
    // With the measured reflectance in use the irradiance model leaves spec_R alone.
    const ScopedSetting<bool> reflectance_kept(s.fl_use_R, true);
    // The whole-spectrum model reads the forward values; here it computes the
    // atmosphere that the fit holds.
    const ScopedSetting<double> sun(s.sun.fw, s.sun.actual), beta(s.beta.fw, s.beta.actual),
        alpha(s.alpha.fw, s.alpha.actual), H_oz(s.H_oz.fw, s.H_oz.actual),
        WV(s.WV.fw, s.WV.actual), f_dd(s.f_dd.fw, s.f_dd.actual), f_ds(s.f_ds.fw, s.f_ds.actual),
        rho_dd(s.rho_dd.fw, s.rho_dd.actual), rho_ds(s.rho_ds.fw, s.rho_ds.actual);
    Atmosphere{s}.calc_Ed();
}

bool SupportSpectra::irradiance_parts_add_up() const {
    const State& s = s_;
    for (int k = 1; k <= s.N_channels; ++k) {
        const double Ed = s.spec_Ed->y[k];
        // The models form the sum exactly; the margin only allows another order of additions.
        if (std::fabs(s.spec_Edd->y[k] + s.spec_Eds->y[k] - Ed) > 1e-12 * std::fabs(Ed))
            return false;
    }
    return true;
}

KeptIrradiance::KeptIrradiance(State& s)
    : spectra_{s.spec_Ed.get(),   s.spec_Edd.get(),  s.spec_Eds.get(),
               s.spec_Edsr.get(), s.spec_Edsa.get(), s.spec_r_d.get()} {
    for (std::size_t i = 0; i < spectra_.size(); ++i) kept_[i] = *spectra_[i];
}

KeptIrradiance::~KeptIrradiance() {
    for (std::size_t i = 0; i < spectra_.size(); ++i) *spectra_[i] = kept_[i];
}

}  // namespace tavo
