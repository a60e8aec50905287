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
    for (int k = 1; k <= s.N_channels; ++k)
        s.spec_T_old->y[k] =
            old_transmittance(s.alpha_d.fw, s.spec_tA->y[k], s.beta_d.fw, s.spec_tR->y[k],
                              s.gamma_d.fw, s.spec_tM->y[k], s.delta_d.fw, s.spec_tC->y[k]);
}

void OldIrradianceModel::calc_Ed_old_above() {
    State& s = s_;
    // A measured irradiance in use is kept, except for type 8 above water where
    // the model itself is what is asked for.
    if (!((s.spec_type == type_Ed_old && s.fl_above) || !s.fl_use_Ed)) return;
    calc_T_old();
    for (int k = 1; k <= s.N_channels; ++k)
        s.spec_Ed->y[k] = s.spec_T_old->y[k] * s.spec_E0->y[k] * s.sun_earth_dist_factor;
    s.spec_Ed->sim = true;
}

void OldIrradianceModel::calc_Ed_old_below() {
    State& s = s_;
    if (!s.fl_use_Ed) calc_Ed_old_above();
    if (!s.fl_use_R) Reflectance{s}.calc_R();
    Attenuation{s}.calc_K();
    for (int k = 1; k <= s.N_channels; ++k) {
        // Transmission through the surface, with the upwelling light that the
        // surface reflects back down (multiple reflections, rho_u R). The
        // per-channel form of the fit multiplies these factors in another
        // order; each keeps its own so that neither result moves by rounding.
        double Ed = (1 - s.rho_Ed) * s.spec_Ed->y[k] / guard_divisor(1 - s.rho_u * s.spec_R->y[k]);
        double e = -s.spec_Kd->y[k] * s.z.fw;
        if (e < min_exponent) e = min_exponent;
        s.spec_Ed->y[k] = Ed * std::exp(e);
    }
    s.spec_Ed->sim = true;
}

void OldIrradianceModel::calc_Ed_old() {
    if (!s_.fl_above)
        calc_Ed_old_below();
    else
        calc_Ed_old_above();
}

void OldIrradianceModel::calc_var_Ed() {
    State& s = s_;
    const double theta_w = std::asin(std::sin(deg_to_rad(s.sun.fw)) / s.n_W);
    const double v = deg_to_rad(s.view.fw);
    const double t = std::tan(theta_w + v);
    s.spec_Stest->ParText = caption_Stest;
    s.ylabel = caption_Stest;
    for (int k = 1; k <= s.N_channels; ++k) {
        const double r = s.spec_r_d->y[k];
        const double Kd_mix = s.spec_Kdd->y[k] * r + s.spec_Kds->y[k];
        const double num = r * r * (s.alpha_d.fw + t * t * s.delta_d.fw) +
                           Kd_mix * Kd_mix * s.gamma_d.fw + s.beta_d.fw;
        s.spec_Stest->y[k] = num / guard_divisor((1 + r) * (1 + r));
    }
}

void OldIrradianceModel::calc_Ed_test() {
    Atmosphere{s_}.calc_Ed();
    calc_var_Ed();
}

}  // namespace tavo
