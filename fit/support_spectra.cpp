#include "fit/support_spectra.h"

#include <optional>

#include "core/channels.h"
#include "core/scope_guard.h"
#include "fit/per_channel.h"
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
    Fluorescence{s_}.calc_Rrs_fluo(fluo, z, zB, C[0], C[1], C[2], C[3], C[4], C[5]);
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
