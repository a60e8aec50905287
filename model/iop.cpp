/*
 * Builds the absorption, scattering and backscattering spectra of the water from the
 * concentrations and specific spectra in the shared State. The later steps run the earlier ones:
 * calc_f calls calc_omega_b, which calls calc_a and calc_bb, so one call refreshes the whole
 * chain. calc_b stands outside that chain. Results are left in the State, where the next step
 * reads them.
 */
#include "model/iop.h"

#include <cmath>

#include "model/conventions.h"
#include "model/formulas.h"
#include "model/reflectance.h"

namespace tavo {

void InherentOptics::calc_a_constituents() {
    State& s = s_;
    auto& a = s.spectra.spec_a->y;
    for (int k = 1; k <= s.run.N_channels; ++k) {
        double sum = 0;
        for (int i = 0; i < 6; ++i) sum += s.params.C[i].fw * s.spectra.spec_aP[i]->y[k];
        a[k] = sum + s.params.C_D.fw * s.spectra.spec_aD->y[k] + s.params.C_Y.fw * s.spectra.spec_aY->y[k];
    }
    finish_spectrum(*s.spectra.spec_a, "Absorption of water constituents (m^-1)");
}

void InherentOptics::calc_a() {
    State& s = s_;
    calc_a_constituents();
    // The absorption spectrum type may show the constituents alone.
    if (!s.model_options.fl_aW && spectrum_type_is(s.mode.spec_type, &SpectrumTypeRow::water_optional)) return;
    auto& a = s.spectra.spec_a->y;
    // The temperature term is signed: T_W 15 with T_W0 20 gives dT -5, so five times daW_dT is
    // subtracted.
    const double dT = s.params.T_W.fw - s.model_options.T_W0;
    // Works in place on the constituents' sum, which is why calc_a_constituents has to run first
    // each time; otherwise the water would be added again.
    for (int k = 1; k <= s.run.N_channels; ++k)
        a[k] = absorption_with_water(a[k], s.spectra.spec_aW->y[k], dT, s.spectra.spec_daW_dT->y[k]);
    finish_spectrum(*s.spectra.spec_a, "Absorption coefficient (m^-1)");
}

// calc_b and calc_bb both take X from here, so they describe the same particle load.
double InherentOptics::concentration_X() const {
    return s_.model_options.fl_CLisCP ? s_.params.C[0].fw : s_.params.C_X.fw;
}

double InherentOptics::specific_bb_X(double X) const {
    if (s_.model_options.fl_bX_linear) return s_.model_options.bbX;
    // With bbL_A 0.01 and bbL_B -0.5, X = 4 gives 0.01 / 2 = 0.005.
    return power_law_backscattering(s_.model_options.bbL_A, s_.model_options.bbL_B, X);
}

void InherentOptics::calc_bb() {
    State& s = s_;
    const double X = concentration_X();
    const double bbX_spec = specific_bb_X(X);
    auto& bb = s.spectra.spec_bb->y;
    for (int k = 1; k <= s.run.N_channels; ++k)
        bb[k] = total_backscattering(s.spectra.spec_bbW->y[k], X, bbX_spec, s.spectra.spec_bX->y[k], s.params.C_Mie.fw,
                                     s.spectra.spec_bb_Mie->y[k]);
    finish_spectrum(*s.spectra.spec_bb, "Backscattering coefficient (m^-1)");
}

// Pure water scatters equally forwards and backwards, hence twice its backscattering.
void InherentOptics::calc_b() {
    State& s = s_;
    const double X = concentration_X();
    auto& b = s.spectra.spec_b->y;
    for (int k = 1; k <= s.run.N_channels; ++k)
        b[k] = 2 * s.spectra.spec_bbW->y[k] + X * s.model_options.bX * s.spectra.spec_bX->y[k] +
               s.params.C_Mie.fw * s.spectra.spec_b_Mie->y[k];
    finish_spectrum(*s.spectra.spec_b, "Scattering coefficient (m^-1)");
}

void InherentOptics::calc_omega_b() {
    State& s = s_;
    calc_a();
    calc_bb();
    const auto& a = s.spectra.spec_a->y;
    const auto& bb = s.spectra.spec_bb->y;
    auto& w = s.spectra.spec_omega_b->y;
    // Gordon et al. (1975) use bb/(a+bb), Prieur (1976) bb/a.
    for (int k = 1; k <= s.run.N_channels; ++k)
        w[k] = s.model_options.Model_R == 0 ? bb[k] / (a[k] + bb[k]) : bb[k] / a[k];
    finish_spectrum(*s.spectra.spec_omega_b, "omega_b = bb / (a+bb)");
}

void InherentOptics::calc_f() {
    State& s = s_;
    calc_omega_b();
    const Reflectance refl{s};
    const double sun = s.params.sun.fw;
    // The under-water sun angle is the same on every channel.
    const double mu = cos_below_surface(sun, s.model_options.n_W);
    // The second argument is the share of pure water in the backscattering, for example 0.001 /
    // 0.004 = 0.25.
    for (int k = 1; k <= s.run.N_channels; ++k)
        s.spectra.spec_f->y[k] = refl.calc_f_factor_mu(s.spectra.spec_omega_b->y[k],
                                               s.spectra.spec_bbW->y[k] / s.spectra.spec_bb->y[k], sun, mu);
    finish_spectrum(*s.spectra.spec_f, "f factor");
}

}  // namespace tavo
