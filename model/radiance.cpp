/*
 * Computes the upwelling radiance and the sky, surface and bottom terms that go with it. calc_Lu
 * first writes the radiance below the surface to spec_Lu; for a sensor above water calc_Lu_above
 * then converts that same spectrum in place and adds the reflected light. The second step
 * therefore depends on the first, both for spec_Lu and for the irradiance in spec_Ed. The surface
 * and bottom reflectances are also used by the reflectance model.
 */
#include "model/radiance.h"

#include <cmath>

#include "core/scope_guard.h"
#include "model/atmosphere.h"
#include "model/conventions.h"
#include "model/formulas.h"
#include "model/fluorescence.h"
#include "model/reflectance.h"

namespace tavo {

// Takes Edd, Edsr and Edsa as they stand in the State and computes none of them, so the caller has
// to provide them first.
void Radiance::calc_L_sky() {
    State& s = s_;
    if (s.model_options.fl_use_Ls) return;  // the measured sky radiance stays
    for (int k = 1; k <= s.run.N_channels; ++k)
        s.spectra.spec_Ls->y[k] = sky_radiance(s.params.g_dd.fw, s.spectra.spec_Edd->y[k], s.params.g_dsr.fw,
                                               s.spectra.spec_Edsr->y[k], s.params.g_dsa.fw, s.spectra.spec_Edsa->y[k]);
    finish_spectrum(*s.spectra.spec_Ls, "Sky radiance (mW m^-2 nm^-1 sr^-1)");
}

void Radiance::calc_R_surf() {
    State& s = s_;
    if (!s.forward.fl_wv_Surf) {
        // A sky of equal radiance in all directions has Ed = pi Ls, so Ls/Ed is 1/pi and no
        // irradiance is needed: rho_L 0.02 gives about 0.0064.
        const double R_surf = s.params.rho_L.fw / pi;
        for (int k = 1; k <= s.run.N_channels; ++k) s.spectra.spec_R_surf->y[k] = R_surf;
    } else {
        Atmosphere{s}.calc_Ed();
        calc_L_sky();
        for (int k = 1; k <= s.run.N_channels; ++k)
            s.spectra.spec_R_surf->y[k] =
                s.params.rho_L.fw * s.spectra.spec_Ls->y[k] / guard_divisor(s.spectra.spec_Ed->y[k]);
    }
    finish_spectrum(*s.spectra.spec_R_surf, "Surface reflectance (1/sr)");
}

void Radiance::calc_R_bottom() { calc_R_bottom(s_.model_options.fl_bottom_BRDF); }

// The choice is an argument so that the reflectance model can ask for the kind it needs whatever
// the setting says. The fractions are not normalised: 0.6 and 0.3 of albedos 0.1 and 0.5 give
// 0.21, the other fractions being 0.
void Radiance::calc_R_bottom(bool brdf) {
    State& s = s_;
    for (int k = 1; k <= s.run.N_channels; ++k) {
        double R_B = 0;
        for (int i = 0; i < 6; ++i)
            R_B += brdf ? s.params.fA[i].fw * s.model_options.BRDF[i] * s.spectra.spec_albedo[i]->y[k]
                        : s.params.fA[i].fw * s.spectra.spec_albedo[i]->y[k];
        s.spectra.spec_R_bottom->y[k] = R_B;
    }
    finish_spectrum(*s.spectra.spec_R_bottom,
                    brdf ? "Bottom remote sensing reflectance (1/sr)" : "Bottom albedo");
}

void Radiance::calc_Lu_below() {
    State& s = s_;
    // Above the water the water body is evaluated at depth 0.
    const ScopedSetting<double> depth(s.params.z.fw, s.mode.fl_above ? 0 : s.params.z.fw);
    // The fluorescence leaves the irradiance below the surface in spec_Ed;
    // the radiance multiplies the reflectance by the irradiance at the
    // sensor's position in either case (above the surface for a sensor
    // above water), so that switching the fluorescence on with a yield of 0
    // leaves Lu as it is, and the fit's per-channel model agrees.
    if (s.model_options.fl_fluo)
        Fluorescence{s}.calc_Rrs_fluo(s.params.fluo.fw, s.params.z.fw, s.params.zB.fw, s.params.C[0].fw,
                                      s.params.C[1].fw, s.params.C[2].fw, s.params.C[3].fw, s.params.C[4].fw,
                                      s.params.C[5].fw);
    Atmosphere{s}.calc_Ed();
    // Not calc_Rrs, because that would already apply the surface passage and the non-water
    // mixture, which calc_Lu_above applies to the radiance itself.
    Reflectance{s}.calc_Rrs_below();
    for (int k = 1; k <= s.run.N_channels; ++k)
        s.spectra.spec_Lu->y[k] = s.spectra.spec_Ed->y[k] * s.spectra.spec_Rrs->y[k] + s.spectra.spec_Lf->y[k];
    finish_spectrum(*s.spectra.spec_Lu, "Upwelling radiance (mW m^-2 nm^-1 sr^-1)");
}

void Radiance::calc_L_refl() {
    State& s = s_;
    // With fl_wv_Surf the sky radiance uses the irradiance parts already in the State; within
    // calc_Lu these come from calc_Lu_below.
    if (!s.model_options.fl_use_Ls) {
        if (!s.forward.fl_wv_Surf)
            Atmosphere{s}.calc_Ed();
        else
            calc_L_sky();
    }
    for (int k = 1; k <= s.run.N_channels; ++k)
        s.spectra.spec_Lr->y[k] = !s.forward.fl_wv_Surf ? s.params.rho_L.fw * s.spectra.spec_Ed->y[k] / pi
                                                        : s.params.rho_L.fw * s.spectra.spec_Ls->y[k];
    finish_spectrum(*s.spectra.spec_Lr, "Radiance reflected at the water surface (mW m^-2 nm^-1 sr^-1)");
}

void Radiance::calc_Lu_above() {
    State& s = s_;
    calc_L_refl();
    // Water-leaving radiance through the surface, plus the reflected sky.
    const double t = radiance_surface_transmission(s.model_options.rho_Lu, s.model_options.n_W);
    // Overwrites the radiance below the surface, so a repeated call without calc_Lu_below would
    // weaken it twice. rho_Lu 0.02 and n_W 1.33 give t = 0.98 / 1.7689, about 0.554.
    for (int k = 1; k <= s.run.N_channels; ++k)
        s.spectra.spec_Lu->y[k] = t * s.spectra.spec_Lu->y[k] + s.spectra.spec_Lr->y[k];
    const double f_nw = s.params.f_nw.fw;
    // The absolute value lets a negative fraction through to the mixture; at zero spec_R_nw is not
    // read.
    if (std::fabs(f_nw) > model_tiny)
        for (int k = 1; k <= s.run.N_channels; ++k)
            s.spectra.spec_Lu->y[k] =
                non_water_mixture_Lu(f_nw, s.spectra.spec_Lu->y[k], s.spectra.spec_Ed->y[k], s.spectra.spec_R_nw->y[k]);
    finish_spectrum(*s.spectra.spec_Lu, "Upwelling radiance (mW m^-2 nm^-1 sr^-1)");
}

void Radiance::calc_Lu() {
    calc_Lu_below();
    if (s_.mode.fl_above) calc_Lu_above();
}

}  // namespace tavo
