#pragma once
// Analytic first estimates and the pre-fit for the sensor depth (downwelling
// irradiance), the bottom depth, the particle concentration and the
// concentrations of phytoplankton and Gelbstoff in shallow water, and equal
// start values of the bottom fractions.

#include <cstdint>

#include "core/state.h"

namespace tavo {

class PerChannelModel;

class ShallowEstimates {
  public:
    explicit ShallowEstimates(State& s) : s_(s) {}

    // z.actual (m, at least 0.1) from the ratio of measured irradiance at 680 and
    // 800 nm against the model's direct irradiance at depth 0.
    void estimate_z();
    // Bottom depth (m) implied by the measurement in slot curve_index at channel k
    // (types 2 and 3); anzB_min where measurement and deep water agree, 0 for other types.
    double estimate_zB_k(int k);
    // Mode 1: zB.actual := mean depth over channels k1..k2, within anzB_min..zB.max,
    // copied into par. Mode 0: C_X.actual := half the concentration at which the
    // depth implied at the last channel reaches zB.max, at least anX_min; when the
    // scan up to C_X.max never reaches it, C_X keeps its start value. par follows.
    void estimate_zB(uint8_t mode, int k1, int k2);
    // C_X.actual from the near-infrared band LambdaLfsh +- dLambdaLfsh, within
    // anX_min..C_X.max, copied into par.
    void estimate_C_X();
    // Absorption (1/m, without pure water) at which the shallow-water model of
    // channel k reproduces the measured value m; a0 start, da first step.
    double iterate_estimate_k(double a0, double da, double m, int k);
    // C[0].actual and C_Y.actual by a simplex fit of the absorption spectrum
    // implied by the measurement; the model function is restored afterwards.
    void prefit_C0_CY();
    // Each fitted bottom fraction := 1 / number of fitted fractions.
    void estimate_fA();

    // Remote sensing reflectance just below the surface (1/sr) at channel k that
    // gives the above-water value Rrs_above under the model of the surface, with
    // the values of par.c: the non-water fraction, the reflected sky and the
    // transmission through the surface removed, and the above-water form of
    // Model_R_rsA inverted. The estimates model the reflectance below the surface.
    double Rrs_below_from_above_k(double Rrs_above, int k);

  private:
    // estimate_zB_k with a model kept over many calls and the cosine of the
    // view angle in water.
    double estimate_zB_k(int k, PerChannelModel& model, double cos_v);
    // Terms of the shallow-water model at one channel that do not depend on the
    // absorption being iterated.
    // Cosines of the sun and view angles in water, the same on every channel.
    struct AngleTerms {
        double mu_s, mu_v;    // unfloored, as the f_rs factor takes them
        double cos_s, cos_v;  // floored, for divisions
    };
    AngleTerms angle_terms() const;
    // iterate_estimate_k with the angle terms of the current angles given.
    double iterate_estimate_k(double a0, double da, double m, int k, const AngleTerms& angles);

    struct ChannelTerms {
        double mu_s, mu_v;    // cosines of the sun and view angles in water
        double cos_s, cos_v;  // the same, floored
        double bb;            // backscattering of water and particles (1/m)
        double Aw;            // pure-water absorption plus bb (1/m)
        double b;             // stored backscattering, floored
        double bbW;           // backscattering of pure water (1/m)
        double RB;            // bottom reflectance of the spectrum type
    };
    ChannelTerms channel_terms(int k, const AngleTerms& angles);
    // Model value of the shallow-water reflectance at channel k for absorption a
    // (without pure water).
    double shallow_model_k(const ChannelTerms& t, double a);

    State& s_;
};

}  // namespace tavo
