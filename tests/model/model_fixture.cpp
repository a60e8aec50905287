#include "model_fixture.h"

#include <array>
#include <cmath>
#include <utility>

#include "model/analytic.h"

namespace tavo::test {

namespace {

double bell(double lambda, double centre, double width, double peak) {
    const double x = (lambda - centre) / width;
    return peak * std::exp(-0.5 * x * x);
}

// Log-linear interpolation in a table of (wavelength, value) pairs.
template <std::size_t N>
double interpolate_log(const std::array<std::pair<double, double>, N>& table, double lambda) {
    if (lambda <= table.front().first) return table.front().second;
    for (std::size_t i = 1; i < N; ++i) {
        if (lambda <= table[i].first) {
            const auto [x0, y0] = table[i - 1];
            const auto [x1, y1] = table[i];
            const double t = (lambda - x0) / (x1 - x0);
            return std::exp(std::log(y0) + t * (std::log(y1) - std::log(y0)));
        }
    }
    return table.back().second;
}

// Pure-water absorption (1/m), rounded values of the shape published by Pope
// and Fry (1997) in the visible and by Kou et al. (1993) in the near infrared.
constexpr std::array<std::pair<double, double>, 16> water_absorption{{{300, 0.046},
                                                                      {350, 0.0112},
                                                                      {380, 0.0088},
                                                                      {400, 0.0066},
                                                                      {420, 0.0045},
                                                                      {450, 0.0092},
                                                                      {500, 0.0204},
                                                                      {550, 0.0565},
                                                                      {600, 0.2224},
                                                                      {650, 0.34},
                                                                      {700, 0.65},
                                                                      {750, 2.47},
                                                                      {800, 2.07},
                                                                      {850, 4.3},
                                                                      {900, 6.8},
                                                                      {950, 39.0}}};

}  // namespace

void fill_demo_spectra(State& s, double first, double step, int count) {
    s.run.N_channels = count;
    for (int k = 1; k <= max_channels; ++k) s.spectra.spec_lambda->y[k] = k <= count ? first + (k - 1) * step : 0;
    // Planck's law at 5778 K scaled by (R_sun / 1 AU)^2: extraterrestrial
    // irradiance of about 2000 mW m^-2 nm^-1 at its maximum near 500 nm.
    constexpr double h = 6.62607015e-34, c = 2.99792458e8, kB = 1.380649e-23, T = 5778;
    constexpr double dilution = (6.957e8 / 1.495978707e11) * (6.957e8 / 1.495978707e11);
    for (int k = 1; k <= s.run.N_channels; ++k) {
        const double L = s.spectra.spec_lambda->y[k];
        const double l = L * 1e-9;
        const double planck = 2 * 3.141592653589793 * h * c * c / std::pow(l, 5) /
                              (std::exp(h * c / (l * kB * T)) - 1);
        s.spectra.spec_E0->y[k] = planck * dilution * 1e-6;  // W m^-2 m^-1 -> mW m^-2 nm^-1
        // Gas absorption in the shape of Gregg and Carder (1990): the oxygen A
        // band, the ozone Chappuis band with the rise of the Huggins band, and
        // three water-vapour bands (1/cm).
        s.spectra.spec_a_O2->y[k] = bell(L, 762, 3, 3.0);
        s.spectra.spec_a_O3->y[k] = bell(L, 600, 50, 0.12) + 0.8 * std::exp(-(L - 300) / 12);
        s.spectra.spec_a_wv->y[k] = bell(L, 720, 8, 0.02) + bell(L, 820, 10, 0.03) + bell(L, 940, 15, 0.5);
        s.spectra.spec_aW->y[k] = interpolate_log(water_absorption, L);
        s.spectra.spec_daW_dT->y[k] = bell(L, 745, 15, 0.005);
        // Chlorophyll-specific absorption (m^2/mg): Soret and red maxima over
        // an accessory-pigment shoulder, the same shape for all six classes.
        const double aP =
            bell(L, 440, 25, 0.035) + bell(L, 490, 60, 0.01) + bell(L, 675, 12, 0.018);
        for (int i = 0; i < 6; ++i) s.spectra.spec_aP[i]->y[k] = aP * (1 + 0.1 * i);
        s.spectra.spec_aD->y[k] = std::exp(-0.011 * (L - 440));  // normalised at 440 nm
        s.spectra.spec_bX->y[k] = 1;
        // Bottom albedos: bright sand rising to the red, a dark vegetated bottom
        // with a chlorophyll dip, and grey surfaces.
        s.spectra.spec_albedo[0]->y[k] = 0.1 + 0.2 * (L - 300) / 650;
        s.spectra.spec_albedo[1]->y[k] = 0.05 + bell(L, 550, 30, 0.05) - bell(L, 675, 12, 0.03);
        for (int i = 2; i < 6; ++i) s.spectra.spec_albedo[i]->y[k] = 0.05 * i;
        s.spectra.spec_R_nw->y[k] = 0.3;
    }
    s.run.sun_earth_dist_factor = 1;
    s.model_options.fl_bX_file = true;
    s.model_options.fl_Y_exp = true;
    AnalyticSpectra a{s};
    a.calc_bX();
    a.calc_aY(s.params.S.fw);
    a.calc_bbW();
    a.calc_bb_Mie();
    a.calc_b_Mie();
}

void set_demo_parameters(State& s) {
    for (auto& c : s.params.C) c.fw = 0;
    s.params.C[0].fw = 2;
    s.params.C_X.fw = 1;
    s.params.C_Mie.fw = 0.5;
    s.params.C_Y.fw = 0.2;
    s.params.C_D.fw = 0.05;
    s.params.S.fw = 0.014;
    s.params.n.fw = -1;
    s.params.T_W.fw = 18;
    s.params.Q.fw = 5;
    s.params.fluo.fw = 0.005;
    s.params.rho_L.fw = 0.02;
    s.params.rho_dd.fw = 0.02;
    s.params.rho_ds.fw = 0.066;
    s.params.beta.fw = 0.05;
    s.params.alpha.fw = 1.317;
    s.params.f_dd.fw = 1;
    s.params.f_ds.fw = 1;
    s.params.H_oz.fw = 0.38;
    s.params.WV.fw = 2.5;
    s.params.f.fw = 0.33;
    s.params.z.fw = 1;
    s.params.zB.fw = 5;
    s.params.sun.fw = 30;
    s.params.view.fw = 10;
    s.params.dphi.fw = 90;
    for (auto& f : s.params.fA) f.fw = 0;
    s.params.fA[0].fw = 1;
    s.params.g_dd.fw = 0.02;
    s.params.g_dsr.fw = 1 / 3.141592653589793;
    s.params.g_dsa.fw = 1 / 3.141592653589793;
    s.params.f_nw.fw = 0;
}

std::unique_ptr<State> demo_state() {
    auto s = std::make_unique<State>();
    set_demo_parameters(*s);
    fill_demo_spectra(*s);
    s->model_options.fl_fluo = false;
    s->model_options.fl_use_R = false;
    s->model_options.fl_use_Ls = false;
    s->mode.fl_shallow = false;
    s->mode.fl_above = true;
    s->general.fl_Rrs = false;  // the empirical factor mult_Rrs is tested on its own
    return s;
}

void mark_unused_channels(State& s) {
    NamedSpectra& n = s.spectra;
    for (SpecPtr* p :
         {&n.spec_a,        &n.spec_b,       &n.spec_bb,    &n.spec_omega_b, &n.spec_f,
          &n.spec_f_rs,     &n.spec_Kd,      &n.spec_Kdd,   &n.spec_Kds,     &n.spec_z_pEd,
          &n.spec_KuW_E,    &n.spec_KuB_E,   &n.spec_KuW_L, &n.spec_KuB_L,   &n.spec_T_r,
          &n.spec_tau_a,    &n.spec_T_as,    &n.spec_T_aa,  &n.spec_T_O2,    &n.spec_T_O3,
          &n.spec_T_wv,     &n.spec_r_d,     &n.spec_Edd,   &n.spec_Edsr,    &n.spec_Edsa,
          &n.spec_Eds,      &n.spec_Ed,      &n.spec_Ed0,   &n.spec_R,       &n.spec_Rrs,
          &n.spec_Rrs_fluo, &n.spec_Lf,      &n.spec_Lu,    &n.spec_Lr,      &n.spec_Ls,
          &n.spec_R_surf,   &n.spec_R_bottom})
        for (int k = s.run.N_channels + 1; k <= max_channels; ++k) (*p)->y[k] = marker;
}

bool unused_channels_marked(const State& s, const Attr_spec& spec) {
    for (int k = s.run.N_channels + 1; k <= max_channels; ++k)
        if (spec.y[k] != marker) return false;
    return true;
}

}  // namespace tavo::test
