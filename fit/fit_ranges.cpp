/*
 * Turns wavelength limits into channel numbers, moves parameter values between the records in
 * params and the arrays of par, and picks the function that gives the modelled value of one
 * channel. A fit step loads par with all_fitpar_to_param before it selects or varies anything, and
 * ends with param_to_fitpar. Limits and fit flags travel only from the records to par; on the way
 * back only the actual value is written.
 */
#include "fit/fit_ranges.h"

#include <algorithm>

#include "core/channels.h"
#include "fit/bottom_from_measurement.h"
#include "fit/old_irradiance_fit.h"
#include "fit/per_channel.h"

namespace tavo {

void FitSetup::set_fit_ranges() {
    for (int i = 1; i <= 4; ++i) {
        // Channels count from 1, so the lower end is kept off index 0 and the upper end off
        // channels beyond the spectrum. With N_channels = 300, a nearest channel of 350 becomes
        // 300.
        s_.fit.fit_ch_min[i] = std::max(1, nearest_channel(s_, s_.fit_tuning.fit_min[i]));
        s_.fit.fit_ch_max[i] = std::min<int32_t>(nearest_channel(s_, s_.fit_tuning.fit_max[i]), s_.run.N_channels);
    }
    s_.run.fit_first = std::max(1, nearest_channel(s_, 400));
    s_.run.fit_last = std::min<int32_t>(nearest_channel(s_, 800), s_.run.N_channels);
}

void FitSetup::fitpar_to_param(int number, const Fitparameters& record) {
    if (number < 1 || number > max_parameters) return;
    s_.par.c[number] = record.actual;
    s_.par.cmin[number] = record.min;
    s_.par.cmax[number] = record.max;
    s_.par.fit[number] = record.fit;
}

void FitSetup::all_fitpar_to_param() {
    for (int i = 1; i <= max_parameters; ++i) fitpar_to_param(i, *s_.params.by_number(i));
    // Counted afresh from 0 and after the copying, because the loop reads the flags just written
    // to par.fit. With only fA0 and fA2 fitted the result is 2.
    s_.run.nr_fA_fit = 0;
    for (int i = p_fA0; i <= p_fA5; ++i)
        if (s_.par.fit[i] == 1) ++s_.run.nr_fA_fit;
}

void FitSetup::param_to_fitpar() {
    for (int i = 1; i <= max_parameters; ++i) s_.params.by_number(i)->actual = s_.par.c[i];
}

void FitSetup::set_model_function() {
    State& s = s_;
    using M = PerChannelModel;
    // A number that names no type has no per-channel model: the selection stays.
    if (!known_spectrum_type(s.mode.spec_type)) return;
    switch (spectrum_type(s.mode.spec_type)) {
        case SpectrumType::Ed: s.fit.model_function = bound_model<&M::calc_Ed_k>(s); return;
        case SpectrumType::Lu:
            // The flag is read now, not at each evaluation: after a change of fl_above this method
            // has to run again before the other model takes effect. The same holds for
            // fl_bottom_BRDF below.
            s.fit.model_function = s.mode.fl_above ? bound_model<&M::calc_Lu_above_k>(s)
                                          : bound_model<&M::calc_Lu_below_k>(s);
            return;
        case SpectrumType::Rrs:
            s.fit.model_function = s.mode.fl_above ? bound_model<&M::calc_Rrs_above_k>(s)
                                          : bound_model<&M::calc_Rrs_below_k>(s);
            return;
        case SpectrumType::R: s.fit.model_function = bound_model<&M::calc_R_k>(s); return;
        case SpectrumType::Rsurf: s.fit.model_function = bound_model<&M::calc_R_surf_k>(s); return;
        case SpectrumType::a: s.fit.model_function = bound_model<&M::calc_a_k>(s); return;
        case SpectrumType::Kd: s.fit.model_function = bound_model<&M::calc_Kd_k>(s); return;
        case SpectrumType::R_bottom:
            s.fit.model_function = s.model_options.fl_bottom_BRDF ? bound_model<&M::calc_R_bottom_L_k>(s)
                                                : bound_model<&M::calc_R_bottom_k>(s);
            return;
        case SpectrumType::Ed_old:
            // The old irradiance model and the bottom reflectance of a measurement
            // have their per-channel forms in their own modules.
            if (s.mode.fl_above)
                s.fit.model_function = [&s](int k) { return OldIrradianceFit{s}.calc_Ed_old_above_k(k); };
            else
                s.fit.model_function = [&s](int k) { return OldIrradianceFit{s}.calc_Ed_old_k(k); };
            return;
        case SpectrumType::test:
            // The lambda refers to the State, which must outlive model_function. As it is no
            // BoundModel, with_bound_model returns false for it and the caller has to go through
            // model_function channel by channel.
            s.fit.model_function = [&s](int k) { return BottomFromMeasurement{s}.calc_R_bottom_meas_k(k); };
            return;
    }
}

}  // namespace tavo
