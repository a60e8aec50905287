#pragma once
// Upwelling radiance below and above the surface, sky radiance, the radiance
// reflected at the surface, the specular (surface) reflectance and the bottom
// reflectance as a mixture of six bottom types.

#include "core/state.h"

namespace tavo {

class Radiance {
public:
    explicit Radiance(State& s) : s_(s) {}

    // spec_Ls := g_dd Edd + g_dsr Edsr + g_dsa Edsa (mW m^-2 nm^-1 sr^-1) unless fl_use_Ls.
    void calc_L_sky();
    // Spectrum type 4: spec_R_surf (1/sr), rho_L/pi, or rho_L Ls/Ed with fl_wv_Surf.
    void calc_R_surf();
    // Spectrum type 7: calc_R_bottom(fl_bottom_BRDF) as the settings give it.
    void calc_R_bottom();
    // spec_R_bottom := sum fA[i] BRDF[i] albedo_i with brdf (1/sr), else the
    // albedo mixture sum fA[i] albedo_i.
    void calc_R_bottom(bool brdf);
    // spec_Lu := Ed Rrs + Lf just below the surface (depth 0 above water), z restored.
    void calc_Lu_below();
    // spec_Lr := rho_L Ed/pi, or rho_L Ls with fl_wv_Surf, radiance reflected at the surface.
    void calc_L_refl();
    // spec_Lu := (1 - rho_Lu)/n_W^2 Lu + Lr, then the non-water mixture with f_nw.
    void calc_Lu_above();
    // Spectrum type 1: calc_Lu_below, and calc_Lu_above with fl_above.
    void calc_Lu();

private:
    State& s_;
};

}  // namespace tavo
