#pragma once
// Attenuation coefficients of downwelling irradiance (Kd, direct Kdd, diffuse
// Kds), the depth of pEd per cent remaining irradiance, and the attenuation of
// upwelling irradiance and radiance of Albert and Mobley (2003).

#include "core/state.h"

namespace tavo {

class Attenuation {
public:
    explicit Attenuation(State& s) : s_(s) {}

    // calc_a, calc_b, calc_bb, then spec_Kd, spec_Kdd, spec_Kds (1/m) and
    // spec_z_pEd (m, 999 where |Kd| <= 1e-12) with the PAR averages: the mean Kd
    // in spec_Kd->avg and the mean depth in the caption of spec_z_pEd.
    void calc_K();
    // spec_KuW_E := (a+bb) (1+omega_b)^c1 (1 + c2/cos sun_w), upwelling irradiance
    // backscattered in the water (1/m); sun in degrees; reads spec_a, spec_bb, spec_omega_b.
    void calc_KuW_E(double sun_deg);
    // spec_KuB_E: as calc_KuW_E for upwelling irradiance reflected from the bottom (1/m).
    void calc_KuB_E(double sun_deg);
    // spec_KuW_L := (a+bb)/cos view_w (1+omega_b)^c1 (1 + c2/cos sun_w), upwelling
    // radiance backscattered in the water (1/m); angles from sun and view.
    void calc_KuW_L();
    // spec_KuB_L: as calc_KuW_L for upwelling radiance reflected from the bottom (1/m).
    void calc_KuB_L();

private:
    State& s_;
};

// Mean depth text of the spec_z_pEd caption: rounded to 5 significant digits and
// shown with exactly 2 decimals, exponent form past 5 integer digits; "." as point.
std::string format_depth_mean(double mean);

}  // namespace tavo
