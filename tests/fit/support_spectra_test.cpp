#include "fit/support_spectra.h"

#include <gtest/gtest.h>

#include "fit/per_channel.h"
#include "model/fluorescence.h"
#include "plan_fixture.h"

namespace tavo {
namespace {

using test::fit_state;

TEST(SupportSpectra, IrradianceJustBelowTheSurface) {
    auto s = fit_state();
    s->fl_use_Ed = false;
    s->fl_above = true;
    s->par.c[p_z] = 3;
    // Expected: the per-channel irradiance below water at depth 0.
    auto below = fit_state();
    below->fl_use_Ed = false;
    below->fl_above = false;
    below->par.c[p_z] = 0;
    SupportSpectra{*s}.calc_Ed0_spectrum();
    EXPECT_TRUE(s->fl_above);
    EXPECT_EQ(s->par.c[p_z], 3);
    for (int k : {1, 150, 400, 651}) {
        const double expected = PerChannelModel{*below}.calc_Ed_k(k);
        EXPECT_DOUBLE_EQ(s->spec_Ed0->y[k], expected) << k;
        // Just below the surface is less than above it (Fresnel reflection).
        EXPECT_LT(s->spec_Ed0->y[k], PerChannelModel{*s}.calc_Ed_k(k)) << k;
    }
}

TEST(SupportSpectra, AttenuationSpectra) {
    auto s = fit_state();
    for (int k = 1; k <= max_channels; ++k) {
        s->spec_Kd->y[k] = -1;        // a loaded spectrum is overwritten
        s->spec_omega_b->y[k] = 0.9;  // omega_b of another trial vector
    }
    SupportSpectra{*s}.calc_Kd_kuW_spectra();
    auto fresh = fit_state();
    PerChannelModel m{*fresh};
    for (int k : {1, 300, 651}) {
        EXPECT_DOUBLE_EQ(s->spec_Kd->y[k], m.calc_Kd_k(k)) << k;
        m.calc_omega_b_k(k);
        EXPECT_DOUBLE_EQ(s->spec_KuW_L->y[k], m.calc_KuW_L_k(k)) << k;
    }
}

TEST(SupportSpectra, ModelSpectrumSmoothedAndAveraged) {
    for (int dsmpl : {0, 1, 2}) {
        auto s = fit_state();
        s->dsmpl = dsmpl;
        s->model_function = [](int k) { return k % 3 == 0 ? 3.0 : 0.0; };
        for (int k = 1; k <= max_channels; ++k) s->curves[2]->y[k] = 9;
        SupportSpectra{*s}.calc_model_spectrum();
        const spektrum& y = s->curves[2]->y;
        auto raw = [](int k) { return k % 3 == 0 ? 3.0 : 0.0; };
        for (int k : {3, 4, 300}) {
            double sum = 0;
            for (int j = -dsmpl; j <= dsmpl; ++j) sum += raw(k + j);
            EXPECT_DOUBLE_EQ(y[k], sum / (2 * dsmpl + 1)) << dsmpl << " " << k;
        }
        // The first channel averages only the channels that exist.
        double first = 0;
        for (int j = 0; j <= dsmpl; ++j) first += raw(1 + j);
        EXPECT_DOUBLE_EQ(y[1], first / (dsmpl + 1));
        EXPECT_EQ(y[652], 9);  // channels beyond the grid stay
        // The average over 400..800 nm (channels 101..501).
        double sum = 0;
        for (int k = 101; k <= 501; ++k) sum += y[k];
        EXPECT_DOUBLE_EQ(s->curves[2]->avg, sum / 401);
    }
}

// The fluorescence the fit reads is the whole-spectrum one; with the measured
// irradiance in use, the irradiance the fluorescence computes for itself does
// not replace the measurement or its parts.
TEST(SupportSpectra, FluorescenceKeepsAMeasuredIrradiance) {
    for (bool use_Ed : {false, true}) {
        auto s = fit_state();
        s->spec_type = 2;
        s->fl_fluo = true;
        s->fl_use_Ed = use_Ed;
        for (int k = 1; k <= max_channels; ++k) {
            s->spec_Ed->y[k] = 1000 + k;
            s->spec_Edsa->y[k] = 300 + k;
        }
        const Attr_spec Ed = *s->spec_Ed, Edsa = *s->spec_Edsa;
        SupportSpectra{*s}.calc_Rrs_fluo(0.01, 0, 5, {3, 0, 0, 0, 0, 0});
        auto reference = fit_state();
        reference->spec_type = 2;
        reference->fl_fluo = true;
        Fluorescence{*reference}.calc_Rrs_fluo(0.01, 0, 5, 3, 0, 0, 0, 0, 0);
        EXPECT_GT(reference->spec_Rrs_fluo->y[386], 0);
        EXPECT_EQ(s->spec_Rrs_fluo->y, reference->spec_Rrs_fluo->y) << use_Ed;
        EXPECT_EQ(s->spec_Lf->y, reference->spec_Lf->y) << use_Ed;
        // Without the measurement in use the model's own irradiance stays, as
        // the radiances of the whole-spectrum model expect.
        EXPECT_EQ(s->spec_Ed->y == Ed.y, use_Ed);
        EXPECT_EQ(s->spec_Edsa->y == Edsa.y, use_Ed);
    }
}

}  // namespace
}  // namespace tavo
