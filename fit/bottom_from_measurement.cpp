#include "fit/bottom_from_measurement.h"

#include <algorithm>
#include <cmath>

#include "fit/fit_ranges.h"
#include "fit/fit_steps.h"
#include "fit/per_channel.h"
#include "model/conventions.h"

namespace tavo {

namespace {
// Exponents of the attenuation over the water column stay within this range,
// so that neither factor overflows for a sensor below the bottom.
double clip_exponent(double e) {
    return std::clamp(e, -100.0, 30.0);
}
}  // namespace

double BottomFromMeasurement::calc_R_bottom_meas_k(int k) {
    State& s = s_;
    PerChannelModel model{s};
    const double HE = s.params.zB.actual - s.params.z.actual - s.session.dz_Ed;
    const double HL = s.params.zB.actual - s.params.z.actual - s.session.dz_Lu;
    // The deep-water reflectance first: it computes omega_b at this channel,
    // which the upwelling attenuation coefficients read.
    const double Rd = model.calc_Rrs_deep_k(k);
    const double Kd = model.calc_Kd_k(k);
    const double KuB = model.calc_KuB_L_k(k);
    const double KuW = model.calc_KuW_L_k(k);
    // Rrs = Rd (1 - A1 eW) + RB eB solved for the bottom reflectance RB.
    double eB = s.session.A2_Rrs * std::exp(clip_exponent(-Kd * HE - KuB * HL));
    if (std::fabs(eB) < model_tiny) eB = model_tiny;
    const double eW = std::exp(clip_exponent(-Kd * HE - KuW * HL));
    const double RB = (s.curves[1]->y[k] - Rd * (1 - s.session.A1_Rrs * eW)) / eB;
    if (!std::isfinite(RB) || RB < 0) return 0;
    if (RB > 1) return 1;
    return RB;
}

void BottomFromMeasurement::start_fit_spectrum() {
    State& s = s_;
    s.run.fit_step = 1;
    s.run.fit_channel_step = FitSteps{s}.channel_stride(s.fit_tuning.fit_min[1], s.fit_tuning.fit_dL[1]);
    FitSetup setup{s};
    setup.all_fitpar_to_param();
    for (int i = 1; i <= max_parameters; ++i) s.par.map[i] = 0;
    for (int k = 1; k <= s.run.N_channels; ++k) s.fit.fit_pairs[k].meas = s.curves[1]->y[k];
    setup.param_to_fitpar();
}

}  // namespace tavo
