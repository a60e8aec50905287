/*
 * Evaluates the old irradiance model channel by channel and fits it in a single step. The
 * transmission scales the extraterrestrial spectrum to the irradiance above the surface, and the
 * below-water form takes that value through the surface and attenuates it down to depth z.
 * fit_Ed_old keeps the same order as FitSteps::run_step, but uses entry 1 of the tuning arrays.
 */
#include "fit/old_irradiance_fit.h"

#include <cmath>

#include "fit/fit_ranges.h"
#include "fit/fit_steps.h"
#include "fit/per_channel.h"
#include "fit/simplex.h"
#include "model/conventions.h"
#include "model/formulas.h"

namespace tavo {

namespace {
// Lowest exponent of the attenuation factor exp(-Kd z).
constexpr double min_exponent = -100;
}  // namespace

// With alpha = 1, a wavelength of twice lambda_ref_tM gives g = 0.5. An alpha of 0 gives 1
// directly, without the logarithm.
double OldIrradianceFit::calc_T_old_k(int k) {
    State& s = s_;
    const auto& c = s.par.c;
    // The aerosol shape (lambda / lambda_ref_tM)^-alpha with the fitted alpha,
    // in place of the stored spectrum tM of the whole-spectrum model.
    const double g = c[p_alpha] == 0
                         ? 1
                         : std::exp(-c[p_alpha] * std::log(s.spectra.spec_lambda->y[k] / s.model.lambda_ref_tM));
    return old_transmittance(c[p_alpha_d], s.spectra.spec_tA->y[k], c[p_beta_d], s.spectra.spec_tR->y[k],
                             c[p_gamma_d], g, c[p_delta_d], s.spectra.spec_tC->y[k]);
}

double OldIrradianceFit::calc_Ed_old_above_k(int k) {
    State& s = s_;
    if ((s.mode.spec_type == type_Ed_old && s.mode.fl_above) || !s.fit_tuning.fl_use_Ed)
        return calc_T_old_k(k) * s.spectra.spec_E0->y[k] * s.run.sun_earth_dist_factor;
    return s.spectra.spec_Ed->y[k];
}

double OldIrradianceFit::calc_Ed_old_k(int k) {
    State& s = s_;
    PerChannelModel model{s};
    const double R = model.calc_R_deep_k(k);
    // With rho_u = 0.5 and R = 0.04 the divisor is 0.98. It would vanish where rho_u * R reaches
    // 1, hence the guard.
    const double den = guard_divisor(1 - s.model_options.rho_u * R);
    // For Kd = 30 and z = 5 the exponent -150 is raised to -100, which keeps the factor tiny but
    // above zero.
    double e = -model.calc_Kd_k(k) * s.par.c[p_z];
    if (e < min_exponent) e = min_exponent;
    return (1 - s.model_options.rho_Ed) * calc_Ed_old_above_k(k) * std::exp(e) / den;
}

void OldIrradianceFit::fit_Ed_old() {
    State& s = s_;
    s.run.fit_step = 1;
    s.run.fit_channel_step = FitSteps{s}.channel_stride(s.fit_tuning.fit_min[1], s.fit_tuning.fit_dL[1]);
    FitSetup setup{s};
    setup.all_fitpar_to_param();
    auto& p = s.par;
    // The selection below only sets entries, so marks left by an earlier fit must go first.
    for (int i = 1; i <= max_parameters; ++i) p.map[i] = 0;
    auto select = [&p](int i) {
        if (p.fit[i] == 1) p.map[i] = static_cast<uint8_t>(i);
    };
    // The atmosphere's weights are seen only where the irradiance is modelled.
    if (s.mode.fl_above || !s.fit_tuning.fl_use_Ed) {
        select(p_alpha);
        for (int i = p_alpha_d; i <= p_delta_d; ++i) select(i);
    }
    // Below the water with the measured irradiance in use, these are the only parameters varied.
    if (!s.mode.fl_above)
        for (int i : {p_C0, p_C1, p_C2, p_C3, p_C4, p_C5, p_C_X, p_C_Mie, p_C_Y, p_S, p_n, p_T_W,
                      p_Q, p_f, p_z, p_C_D})
            select(i);
    for (int k = 1; k <= s.run.N_channels; ++k) s.fit.fit_pairs[k].meas = s.curves[1]->y[k];
    Simplex simplex{s};
    simplex.set_simplex_steps();
    simplex.init_simplex();
    simplex.run_simplex();
    setup.param_to_fitpar();
}

}  // namespace tavo
