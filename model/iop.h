#pragma once
// Inherent optical properties of the water body: absorption, scattering and
// backscattering coefficients, their ratio omega_b and the f factor spectrum.

#include "core/state.h"

namespace tavo {

class InherentOptics {
public:
    explicit InherentOptics(State& s) : s_(s) {}

    // spec_a := sum C[i] aP_i + C_D aD + C_Y aY (1/m), caption of the constituents.
    void calc_a_constituents();
    // spec_a := constituents + aW + (T_W - T_W0) daW/dT (1/m); pure water is left
    // out (and the constituents' caption kept) for spectrum type 5 with fl_aW off.
    void calc_a();
    // spec_bb := bbW + X bb*_X bX + C_Mie bb_Mie, backscattering coefficient (1/m).
    void calc_bb();
    // spec_b := 2 bbW + X bX(setting) bX(lambda) + C_Mie b_Mie, scattering coefficient (1/m).
    void calc_b();
    // calc_a, calc_bb, then spec_omega_b := bb/(a+bb) (Model_R 0) or bb/a (otherwise);
    // no guard, no upper limit.
    void calc_omega_b();
    // calc_omega_b, then spec_f := calc_f_factor(omega_b, bbW/bb, sun) per channel.
    void calc_f();

    // Concentration of particles type I (g/m^3): C[0] with fl_CLisCP, else C_X.
    double concentration_X() const;
    // Specific backscattering of particles type I at concentration X (m^2/g):
    // bbX with fl_bX_linear, else bbL_A X^bbL_B, and bbL_A alone for X <= 1e-12.
    double specific_bb_X(double X) const;

private:
    State& s_;
};

}  // namespace tavo
