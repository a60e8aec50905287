#include "model/old_irradiance.h"

#include <cmath>

#include "model/atmosphere.h"
#include "model/attenuation.h"
#include "model/conventions.h"
#include "model/formulas.h"
#include "model/reflectance.h"

namespace tavo {

namespace {
// Caption of the test spectrum and of the y axis when it is shown.
constexpr const char* caption_Stest = "var[dEd/Ed]";
// Lowest exponent of the attenuation factor exp(-Kd z).
constexpr double min_exponent = -100;
}  // namespace

void OldIrradianceModel::calc_T_old() {
    State& s = s_;
    for (int k = 1; k <= s.run.N_channels; ++k)
        s.spectra.spec_T_old->y[k] = old_transmittance(
            s.params.alpha_d.fw, s.spectra.spec_tA->y[k], s.params.beta_d.fw, s.spectra.spec_tR->y[k],
            s.params.gamma_d.fw, s.spectra.spec_tM->y[k], s.params.delta_d.fw, s.spectra.spec_tC->y[k]);
}

void OldIrradianceModel::calc_Ed_old_above() {
    State& s = s_;
    // A measured irradiance in use is kept, except for type 8 above water where
    // the model itself is what is asked for.
    if (!((s.mode.spec_type == type_Ed_old && s.mode.fl_above) || !s.fit_tuning.fl_use_Ed)) return;
    calc_T_old();
    for (int k = 1; k <= s.run.N_channels; ++k)
        s.spectra.spec_Ed->y[k] = s.spectra.spec_T_old->y[k] * s.spectra.spec_E0->y[k] * s.run.sun_earth_dist_factor;
    s.spectra.spec_Ed->sim = true;
}

void OldIrradianceModel::calc_Ed_old_below() {
    State& s = s_;
    if (!s.fit_tuning.fl_use_Ed) calc_Ed_old_above();
    if (!s.model_options.fl_use_R) Reflectance{s}.calc_R();
    Attenuation{s}.calc_K();
    for (int k = 1; k <= s.run.N_channels; ++k) {
        // Transmission through the surface, with the upwelling light that the
        // surface reflects back down (multiple reflections, rho_u R). The
        // per-channel form of the fit multiplies these factors in another
        // order; each keeps its own so that neither result moves by rounding.
        double Ed = (1 - s.model_options.rho_Ed) * s.spectra.spec_Ed->y[k] /
                    guard_divisor(1 - s.model_options.rho_u * s.spectra.spec_R->y[k]);
        double e = -s.spectra.spec_Kd->y[k] * s.params.z.fw;
        if (e < min_exponent) e = min_exponent;
        s.spectra.spec_Ed->y[k] = Ed * std::exp(e);
    }
    s.spectra.spec_Ed->sim = true;
}

void OldIrradianceModel::calc_Ed_old() {
    if (!s_.mode.fl_above)
        calc_Ed_old_below();
    else
        calc_Ed_old_above();
}

void OldIrradianceModel::calc_var_Ed() {
    State& s = s_;
    const double theta_w = std::asin(std::sin(deg_to_rad(s.params.sun.fw)) / s.model_options.n_W);
    const double v = deg_to_rad(s.params.view.fw);
    const double t = std::tan(theta_w + v);
    s.spectra.spec_Stest->ParText = caption_Stest;
    s.session.ylabel = caption_Stest;
    for (int k = 1; k <= s.run.N_channels; ++k) {
        const double r = s.spectra.spec_r_d->y[k];
        const double Kd_mix = s.spectra.spec_Kdd->y[k] * r + s.spectra.spec_Kds->y[k];
        const double num = r * r * (s.params.alpha_d.fw + t * t * s.params.delta_d.fw) +
                           Kd_mix * Kd_mix * s.params.gamma_d.fw + s.params.beta_d.fw;
        s.spectra.spec_Stest->y[k] = num / guard_divisor((1 + r) * (1 + r));
    }
}

void OldIrradianceModel::calc_Ed_test() {
    Atmosphere{s_}.calc_Ed();
    calc_var_Ed();
}

}  // namespace tavo
