#pragma once
// Analytic first estimates for deep-water irradiance reflectance: particle
// backscattering and the f factor from the near-infrared bands, and the
// concentrations C[0] and C_Y from the ratio of two blue bands.

#include "core/state.h"

namespace tavo {

class DeepEstimates {
  public:
    explicit DeepEstimates(State& s) : s_(s) {}

    // C_X, C_Mie and f from the band LambdaLf[1] +- dLambdaLf[1] with f from the f model.
    void estimate_C_X_deep();
    // Particle backscattering and f from the two bands LambdaLf[1..2].
    void estimate_f_C_X();
    // Splits particle backscattering X (1/m) into C_X and C_Mie, keeping their ratio.
    void estimate_C_X_C_Mie(double X);
    // Particle backscattering (1/m) at channel k from the measured R and f.actual.
    double calc_bbp_from_R_k(int k);
    // spec_aPh_calc and spec_a_calc (1/m) from the actual concentrations.
    void calc_a_constituents_actual();
    // Plot slot curve_index := the f factor of every channel.
    void calc_f_spectrum();
    // C[0].actual and C_Y.actual from the LambdaPY channels; rescales C[0]..C[5] in par.
    void estimate_C0_CY();
    // Ratio C_Y / C[0] from the absorption implied by R at channels k1 and k2.
    double estimate_CY_C0_ratio(int k1, int k2);
    // C[0] (ug/l) at channel k for the ratio r = C_Y / C[0].
    double estimate_C0_k(int k, double r);
    // Multiplies par.c of C[0]..C[5] by C[0].actual / their sum.
    void scale_C_classes();

  private:
    // Total backscattering (1/m) at a blue channel k from the actual particle values.
    double bb_blue_k(int k);
    // Absorption of the constituents (1/m) at channel k implied by the measured R.
    double a_from_R_k(int k);
    // Mean of f(k) over channels k1..k2.
    template <typename F>
    double band_mean(int k1, int k2, F&& f);

    State& s_;
};

}  // namespace tavo
