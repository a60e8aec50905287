/*
 * Solves the reflectance relation R = f bb/(a + bb) backwards, without iteration. The two
 * estimators that use the LambdaLf bands first fill the fit record, then average the measurement
 * over channels, derive the particle backscattering X and leave its conversion into concentrations
 * to estimate_C_X_C_Mie. estimate_C0_CY works on absorption instead: it turns plot slot 1 into
 * a(k), compares channels, and reads par.c without filling it first. Many divisors near zero are
 * replaced by model_tiny, which gives a large quotient instead of an infinite one.
 */
#include "fit/estimates_deep.h"

#include <algorithm>
#include <cmath>

#include "core/channels.h"
#include "core/scope_guard.h"
#include "fit/fit_ranges.h"
#include "fit/per_channel.h"
#include "model/conventions.h"
#include "model/iop.h"
#include "model/reflectance.h"

namespace tavo {

template <typename F>
double DeepEstimates::band_mean(int k1, int k2, F&& f) {
    // A band whose ends are reversed holds no channel: its mean counts as 0
    // rather than a division by zero channels.
    if (k2 < k1) return 0;
    double sum = 0;
    for (int k = k1; k <= k2; ++k) sum += f(k);
    // Both ends belong to the band: channels 5..7 are divided by 3.
    return sum / (k2 - k1 + 1);
}

double DeepEstimates::calc_bbp_from_R_k(int k) {
    State& s = s_;
    const double m = s.curves[s.run.curve_index]->y[k];
    // R = f bb / (a + bb) solved for the particle part of bb.
    double d = s.params.f.actual - m;
    if (std::fabs(d) < model_tiny) d = model_tiny;
    // With a = 0.5, f = 0.33 and m = 0.03 the total is 0.5 * 0.03 / 0.30 = 0.05; taking off the
    // water part leaves the particles.
    return PerChannelModel{s}.calc_a_k(k) * m / d - s.spectra.spec_bbW->y[k];
}

void DeepEstimates::calc_a_constituents_actual() {
    State& s = s_;
    for (int k = 1; k <= s.run.N_channels; ++k) {
        double aPh = 0;
        for (int i = 0; i < 6; ++i) aPh += s.params.C[i].actual * s.spectra.spec_aP[i]->y[k];
        s.spectra.spec_aPh_calc->y[k] = aPh;
        // Water is left out of this sum; calc_f_spectrum adds spec_aW itself.
        s.spectra.spec_a_calc->y[k] =
            aPh + s.params.C_D.actual * s.spectra.spec_aD->y[k] + s.params.C_Y.actual * s.spectra.spec_aY->y[k];
    }
}

void DeepEstimates::calc_f_spectrum() {
    State& s = s_;
    calc_a_constituents_actual();
    PerChannelModel model{s};
    Reflectance refl{s};
    Attr_spec& slot = *s.curves[s.run.curve_index];
    for (int k = 1; k <= s.run.N_channels; ++k) {
        if (std::fabs(s.spectra.spec_bb->y[k]) < model_tiny) s.spectra.spec_bb->y[k] = model_tiny;
        const double bb = model.calc_bb_k(k);
        const double a = s.spectra.spec_a_calc->y[k] + s.spectra.spec_aW->y[k];
        // The definition of omega follows the reflectance model: a = 0.4 and bb = 0.1 give 0.2 for
        // Model_R 0 and 0.25 otherwise.
        const double omega = s.model_options.Model_R == 0 ? bb / (a + bb) : bb / a;
        slot.y[k] =
            s.model_options.Model_f > 0
                ? refl.calc_f_factor(omega, s.spectra.spec_bbW->y[k] / s.spectra.spec_bb->y[k], s.params.sun.actual)
                : s.params.f.actual;
    }
}

void DeepEstimates::estimate_C_X_deep() {
    State& s = s_;
    FitSetup{s}.all_fitpar_to_param();
    const int k1 = nearest_channel(s, s.fit_tuning.LambdaLf[1] - s.fit_tuning.dLambdaLf[1]);
    const int k2 = nearest_channel(s, s.fit_tuning.LambdaLf[1] + s.fit_tuning.dLambdaLf[1]);
    // This is a reference to the slot that calc_f_spectrum overwrites, so R has to be averaged
    // before that call.
    const Attr_spec& meas = *s.curves[s.run.curve_index];
    const double R = band_mean(k1, k2, [&](int k) { return meas.y[k]; });
    const double w = band_mean(k1, k2, [&](int k) { return s.spectra.spec_bbW->y[k]; });
    PerChannelModel model{s};
    const double a = [&] {
        const ScopedSetting<bool> with_water(s.model_options.fl_aW, true);  // the total absorption
        return band_mean(k1, k2, [&](int k) { return model.calc_a_k(k); });
    }();

    // The f spectrum goes through the measurement's slot; the measurement is put back.
    const Attr_spec saved = meas;
    calc_f_spectrum();
    const double F = band_mean(k1, k2, [&](int k) { return s.curves[s.run.curve_index]->y[k]; });
    *s.curves[s.run.curve_index] = saved;

    // R = F bb/(a + bb) (Model_R 0) or F bb/a, solved for bb.
    double D = s.model_options.Model_R == 0 ? F - R : F;
    if (std::fabs(D) < model_tiny) D = model_tiny;
    estimate_C_X_C_Mie(a * R / D - w);
    // f is replaced here whatever its fit flag says, unlike in estimate_f_C_X.
    s.params.f.actual = F;
    s.par.c[p_f] = F;
}

void DeepEstimates::estimate_f_C_X() {
    State& s = s_;
    FitSetup{s}.all_fitpar_to_param();
    const int k1 = nearest_channel(s, s.fit_tuning.LambdaLf[1] - s.fit_tuning.dLambdaLf[1]);
    const int k2 = nearest_channel(s, s.fit_tuning.LambdaLf[1] + s.fit_tuning.dLambdaLf[1]);
    const int k3 = nearest_channel(s, s.fit_tuning.LambdaLf[2] - s.fit_tuning.dLambdaLf[2]);
    const int k4 = nearest_channel(s, s.fit_tuning.LambdaLf[2] + s.fit_tuning.dLambdaLf[2]);
    // Compares the upper channels of the bands; on a tie band 2 supplies aL.
    const bool band2_long = k2 <= k4;
    const Attr_spec& meas = *s.curves[s.run.curve_index];
    auto R_at = [&](int k) { return meas.y[k]; };
    auto bbW_at = [&](int k) { return s.spectra.spec_bbW->y[k]; };
    PerChannelModel model{s};
    auto a_at = [&](int k) { return model.calc_a_k(k); };

    const double R1 = band_mean(k1, k2, R_at), R2 = band_mean(k3, k4, R_at);
    const double w1 = band_mean(k1, k2, bbW_at), w2 = band_mean(k3, k4, bbW_at);
    double A1 = 0;
    double A2 = 0;
    {
        const ScopedSetting<bool> with_water(s.model_options.fl_aW, true);  // the total absorption
        // A1 and A2 are absorption plus water backscattering, so that A + X is the full
        // denominator a + bb of each band.
        A1 = band_mean(k1, k2, a_at) + w1;
        A2 = band_mean(k3, k4, a_at) + w2;
    }
    const double aL = band_mean(band2_long ? k3 : k1, band2_long ? k4 : k2, a_at);

    // Two bands of R = f (w + X)/(A + X) with the same f and particle
    // backscattering X give d X^2 + B X + C = 0.
    const double d = R1 - R2;
    double X;
    // Equal reflectances remove the square term and would make 2d a zero divisor. X then comes
    // from band 1 alone, with f.actual taken as known.
    if (std::fabs(d) < model_tiny) {
        X = band_mean(k1, k2, [&](int k) { return calc_bbp_from_R_k(k); });
    } else {
        const double B = R1 * (A1 + w2) - R2 * (A2 + w1);
        const double C = R1 * A1 * w2 - R2 * A2 * w1;
        double disc = B * B - 4 * d * C;
        if (disc < 0) disc = 0;
        // The larger root is chosen by max because the sign of d decides which formula yields it.
        // For w1 = 1, w2 = 0, A1 = A2 = 3, R1 = 0.5, R2 = 0.25: d = 0.25, B = 0.5, C = -0.75, disc
        // = 1, roots 1 and -3, so X = 1.
        X = std::max((-B + std::sqrt(disc)) / (2 * d), (-B - std::sqrt(disc)) / (2 * d));
    }
    if (s.params.f.fit == 1) {
        double D = w2 + X;
        if (std::fabs(D) < model_tiny) D = model_tiny;
        const double f = R2 * (aL + w2 + X) / D;
        s.par.c[p_f] = f;
        s.params.f.actual = f;
    }
    estimate_C_X_C_Mie(X);
}

// The fit flags decide who receives X: both concentrations in their present ratio, one of them
// after the other's fixed share is subtracted, or neither, in which case nothing changes.
void DeepEstimates::estimate_C_X_C_Mie(double X) {
    State& s = s_;
    auto& c = s.par.c;
    if (s.params.C_X.fit == 1) {
        // Taken before either actual value is overwritten. The -1 marks a C_Mie too small to
        // divide by and leads to the branch that gives all of X to C_X.
        const double r = s.params.C_Mie.actual > model_tiny ? s.params.C_X.actual / s.params.C_Mie.actual : -1;
        if (r > model_tiny && s.params.C_Mie.fit == 1) {
            // Keep the ratio r of the two concentrations: X = C_X (bbX + bbMie s / r).
            const double sh =
                c[p_C_X] < model_tiny ? 1 : std::pow(s.fit_tuning.LambdaLf[1] / s.model_options.Lambda_S, c[p_n]);
            // With X = 0.03, bbX = 0.01, bbMie = 0.005, sh = 1 and r = 2, C_X is 0.03 / 0.0125 =
            // 2.4 and C_Mie 1.2; together they give back 0.024 + 0.006.
            c[p_C_X] = X / (s.model_options.bbX + s.model_options.bbMie * sh / r);
            c[p_C_Mie] = c[p_C_X] / r;
            s.params.C_Mie.actual = c[p_C_Mie];
        } else if (r > model_tiny) {
            c[p_C_X] = (X - s.params.C_Mie.actual * s.model_options.bbMie) / s.model_options.bbX;
        } else {
            c[p_C_X] = X / s.model_options.bbX;
        }
        s.params.C_X.actual = c[p_C_X];
    } else if (s.params.C_Mie.fit == 1) {
        c[p_C_Mie] = (X - s.params.C_X.actual * s.model_options.bbX) / s.model_options.bbMie;
        s.params.C_Mie.actual = c[p_C_Mie];
    }
}

double DeepEstimates::bb_blue_k(int k) {
    State& s = s_;
    // This argument comes from par.c while the products below use actual values, so the fit record
    // has to be filled beforehand.
    const double X = s.model_options.fl_CLisCP ? s.par.c[p_C0] : s.par.c[p_C_X];
    const double bb_X = InherentOptics{s}.specific_bb_X(X);
    return s.spectra.spec_bbW->y[k] + s.params.C_X.actual * bb_X * s.spectra.spec_bX->y[k] +
           s.params.C_Mie.actual * s.spectra.spec_bb_Mie->y[k];
}

double DeepEstimates::a_from_R_k(int k) {
    State& s = s_;
    double R = s.curves[1]->y[k];
    if (std::fabs(R) < model_tiny) R = model_tiny;
    const double bb = bb_blue_k(k);
    // f bb / R is a + bb; subtracting water absorption and bb leaves the constituents. For f =
    // 0.33, bb = 0.01, R = 0.03 and aW = 0.02: 0.11 - 0.02 - 0.01 = 0.08.
    return s.params.f.actual * bb / R - s.spectra.spec_aW->y[k] - bb;
}

double DeepEstimates::estimate_CY_C0_ratio(int k1, int k2) {
    State& s = s_;
    // a(k) = C0 (aP0(k) + r aY(k)) at both channels, solved for r.
    double a2 = a_from_R_k(k2);
    if (std::fabs(a2) < model_tiny) a2 = model_tiny;
    const double q = a_from_R_k(k1) / a2;
    double D = s.spectra.spec_aY->y[k1] - q * s.spectra.spec_aY->y[k2];
    if (std::fabs(D) < model_tiny) D = model_tiny;
    // C0 cancels in q. With aP0 = 0.02 and 0.05, aY = 1 and 0.5, and q = 1.2, r = (0.06 - 0.02) /
    // (1 - 0.6) = 0.1. The absolute value keeps the ratio from going negative.
    return std::fabs((q * s.spectra.spec_aP[0]->y[k2] - s.spectra.spec_aP[0]->y[k1]) / D);
}

double DeepEstimates::estimate_C0_k(int k, double r) {
    State& s = s_;
    double D = s.spectra.spec_aP[0]->y[k] + r * s.spectra.spec_aY->y[k];
    if (std::fabs(D) < model_tiny) D = model_tiny;
    return std::fabs(a_from_R_k(k) / D);
}

void DeepEstimates::estimate_C0_CY() {
    State& s = s_;
    const double r = estimate_CY_C0_ratio(nearest_channel(s, s.fit_tuning.LambdaPY[1]),
                                          nearest_channel(s, s.fit_tuning.LambdaPY[2]));
    // C[0] comes before C_Y, which is its product with r; a C[0] that is not fitted keeps its
    // given value and still sets C_Y.
    if (s.params.C[0].fit == 1) s.params.C[0].actual = estimate_C0_k(nearest_channel(s, s.fit_tuning.LambdaPY[3]), r);
    if (s.params.C_Y.fit == 1) {
        s.par.c[p_C_Y] = s.params.C[0].actual * r;
        s.params.C_Y.actual = s.par.c[p_C_Y];
    }
    scale_C_classes();
}

// Keeps the proportions of the six classes while their sum becomes C[0].actual: classes of 1 and 3
// with C[0].actual = 2 become 0.5 and 1.5. Only par.c changes, so afterwards C[0].actual holds the
// total and par.c[p_C0] just its share. If all six are zero they stay zero.
void DeepEstimates::scale_C_classes() {
    State& s = s_;
    double sum = 0;
    for (int i = p_C0; i <= p_C5; ++i) sum += s.par.c[i];
    if (sum < model_tiny) sum = model_tiny;
    const double factor = s.params.C[0].actual / sum;
    for (int i = p_C0; i <= p_C5; ++i) s.par.c[i] *= factor;
}

}  // namespace tavo
