#include "fit/support_spectra.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <stdexcept>

#include "fit/per_channel.h"
#include "model/atmosphere.h"
#include "model/fluorescence.h"
#include "model/forward.h"
#include "fit/fit_ranges.h"
#include "plan_fixture.h"

namespace tavo {
namespace {

using test::fit_state;

TEST(SupportSpectra, IrradianceJustBelowTheSurface) {
    auto s = fit_state();
    s->fit_tuning.fl_use_Ed = false;
    s->mode.fl_above = true;
    s->par.c[p_z] = 3;
    // Expected: the per-channel irradiance below water at depth 0.
    auto below = fit_state();
    below->fit_tuning.fl_use_Ed = false;
    below->mode.fl_above = false;
    below->par.c[p_z] = 0;
    SupportSpectra{*s}.calc_Ed0_spectrum();
    EXPECT_TRUE(s->mode.fl_above);
    EXPECT_EQ(s->par.c[p_z], 3);
    for (int k : {1, 150, 400, 651}) {
        const double expected = PerChannelModel{*below}.calc_Ed_k(k);
        EXPECT_DOUBLE_EQ(s->spectra.spec_Ed0->y[k], expected) << k;
        // Just below the surface is less than above it (Fresnel reflection).
        EXPECT_LT(s->spectra.spec_Ed0->y[k], PerChannelModel{*s}.calc_Ed_k(k)) << k;
    }
}

TEST(SupportSpectra, AttenuationSpectra) {
    auto s = fit_state();
    for (int k = 1; k <= max_channels; ++k) {
        s->spectra.spec_Kd->y[k] = -1;        // a loaded spectrum is overwritten
        s->spectra.spec_omega_b->y[k] = 0.9;  // omega_b of another trial vector
    }
    SupportSpectra{*s}.calc_Kd_kuW_spectra();
    auto fresh = fit_state();
    PerChannelModel m{*fresh};
    for (int k : {1, 300, 651}) {
        EXPECT_DOUBLE_EQ(s->spectra.spec_Kd->y[k], m.calc_Kd_k(k)) << k;
        m.calc_omega_b_k(k);
        EXPECT_DOUBLE_EQ(s->spectra.spec_KuW_L->y[k], m.calc_KuW_L_k(k)) << k;
    }
}

TEST(SupportSpectra, ModelSpectrumSmoothedAndAveraged) {
    for (int dsmpl : {0, 1, 2}) {
        auto s = fit_state();
        s->model_options.dsmpl = dsmpl;
        s->fit.model_function = [](int k) { return k % 3 == 0 ? 3.0 : 0.0; };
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

// The fluorescence the fit reads is the one the whole-spectrum model gives
// the water of the fit record; with the measured irradiance in use, the
// irradiance the fluorescence computes for itself does not replace the
// measurement or its parts.
TEST(SupportSpectra, FluorescenceKeepsAMeasuredIrradiance) {
    for (bool use_Ed : {false, true}) {
        // No light reflected back down at the surface: that term reads the
        // stored R, which differs between the two states.
        auto s = fit_state();
        s->mode.spec_type = 2;
        s->model_options.fl_fluo = true;
        s->fit_tuning.fl_use_Ed = use_Ed;
        s->model_options.rho_u = 0;
        for (int i = 1; i <= max_parameters; ++i) s->params.by_number(i)->actual = s->params.by_number(i)->fw;
        s->params.C[0].actual = 3;
        FitSetup{*s}.all_fitpar_to_param();
        // The aerosol albedo that an inversion computes at its start.
        Atmosphere{*s}.calc_omega_a();
        for (int k = 1; k <= max_channels; ++k) {
            s->spectra.spec_Ed->y[k] = 1000 + k;
            s->spectra.spec_Edsa->y[k] = 300 + k;
        }
        const Attr_spec Ed = *s->spectra.spec_Ed, Edsa = *s->spectra.spec_Edsa;
        SupportSpectra{*s}.calc_Rrs_fluo(0.01, 0, 5, {3, 0, 0, 0, 0, 0});
        auto reference = fit_state();
        reference->mode.spec_type = 2;
        reference->model_options.fl_fluo = true;
        reference->model_options.rho_u = 0;
        reference->params.fluo.fw = 0.01;
        reference->params.z.fw = 0;
        reference->params.zB.fw = 5;
        reference->params.C[0].fw = 3;
        for (int i = 1; i <= 5; ++i) reference->params.C[i].fw = 0;
        for (int i = 1; i <= 5; ++i) ASSERT_EQ(s->params.C[i].fw, 0);
        ForwardModel{*reference}.calc_spectrum();
        EXPECT_GT(reference->spectra.spec_Rrs_fluo->y[386], 0);
        // The same numbers up to rounding and the order of the fit's sums.
        for (int k = 1; k <= s->run.N_channels; ++k) {
            ASSERT_NEAR(s->spectra.spec_Rrs_fluo->y[k], reference->spectra.spec_Rrs_fluo->y[k],
                        1e-6 * std::fabs(reference->spectra.spec_Rrs_fluo->y[k]))
                << use_Ed << " " << k;
            ASSERT_NEAR(s->spectra.spec_Lf->y[k], reference->spectra.spec_Lf->y[k],
                        1e-6 * std::fabs(reference->spectra.spec_Lf->y[k]))
                << use_Ed << " " << k;
        }
        // Without the measurement in use the model's own irradiance stays, as
        // the radiances of the whole-spectrum model expect.
        EXPECT_EQ(s->spectra.spec_Ed->y == Ed.y, use_Ed);
        EXPECT_EQ(s->spectra.spec_Edsa->y == Edsa.y, use_Ed);
    }
}

// Kept channels come back with their captions, flags and averages when the
// scope ends, also when it ends by an exception; the channels beyond the
// grid in use are neither kept nor touched.
TEST(SupportSpectra, KeptChannelsComeBackAsTheyWere) {
    auto s = fit_state();
    s->run.N_channels = 300;
    Attr_spec& a = *s->spectra.spec_Kdd;
    Attr_spec& b = *s->spectra.spec_omega_b;
    for (int k = 0; k <= max_channels; ++k) {
        a.y[k] = 1 + k;
        b.y[k] = -1.0 * k;
    }
    a.ParText = "direct";
    a.sim = false;
    a.avg = 0.25;
    const Attr_spec a_before = a, b_before = b;
    const std::array<Attr_spec*, 2> both{&a, &b};
    try {
        const KeptChannels kept(*s, both);
        for (int k = 1; k <= 300; ++k) {
            a.y[k] = 0;
            b.y[k] = 7;
        }
        a.ParText = "changed";
        a.sim = true;
        a.avg = 9;
        b.ParText.clear();
        throw std::runtime_error("leaves the scope");
    } catch (const std::runtime_error&) {
    }
    for (int k = 0; k <= max_channels; ++k) {
        ASSERT_EQ(a.y[k], a_before.y[k]) << k;
        ASSERT_EQ(b.y[k], b_before.y[k]) << k;
    }
    EXPECT_EQ(a.ParText, "direct");
    EXPECT_FALSE(a.sim);
    EXPECT_EQ(a.avg, 0.25);
    EXPECT_EQ(b.ParText, b_before.ParText);
}

// The parts of the irradiance that the sky radiance of a fit with the
// measured irradiance is made of: the whole-spectrum irradiance above the
// surface, smoothed, for the atmosphere the fit holds (the actual values),
// whatever the forward values, the sensor position and the reflectance flag
// say; the measurement, the reflectance and those settings stay.
TEST(SupportSpectra, IrradiancePartsAboveTheSurfaceForTheAtmosphereOfTheFit) {
    // Each atmosphere parameter: forward value of another scene, value the fit holds.
    struct Value {
        Fitparameters ParameterRecords::*record;
        double fw, fit;
    };
    const Value atmosphere[] = {{&ParameterRecords::sun, 55, 35},    {&ParameterRecords::beta, 0.4, 0.15},
                                {&ParameterRecords::alpha, 0.2, 1.1}, {&ParameterRecords::H_oz, 0.5, 0.35},
                                {&ParameterRecords::WV, 4, 1.5},      {&ParameterRecords::f_dd, 1.3, 0.9},
                                {&ParameterRecords::f_ds, 0.7, 1.2}};
    for (int dsmpl : {0, 2}) {
        auto s = fit_state();
        s->model_options.dsmpl = dsmpl;
        s->mode.fl_above = false;  // a sensor below water
        s->params.z.fw = s->params.z.actual = 3;
        s->model_options.fl_use_R = false;
        s->fit_tuning.fl_use_Ed = true;
        for (const Value& v : atmosphere) {
            (s->params.*v.record).fw = v.fw;
            (s->params.*v.record).actual = v.fit;
        }
        for (int k = 1; k <= max_channels; ++k) {
            s->spectra.spec_Ed->y[k] = 1000 + k;
            s->spectra.spec_R->y[k] = 0.02;
        }
        s->spectra.spec_Ed->ParText = "Measured irradiance";
        const Attr_spec measured = *s->spectra.spec_Ed;
        const spektrum R = s->spectra.spec_R->y;

        SupportSpectra{*s}.calc_irradiance_parts();

        // The same model run by hand with the fit's atmosphere as forward values.
        auto reference = fit_state();
        reference->model_options.dsmpl = dsmpl;
        reference->mode.fl_above = true;
        reference->model_options.fl_use_R = true;
        for (const Value& v : atmosphere) (reference->params.*v.record).fw = v.fit;
        Atmosphere{*reference}.calc_Ed();
        EXPECT_GT(reference->spectra.spec_Edsa->y[200], 0);
        EXPECT_EQ(s->spectra.spec_Edd->y, reference->spectra.spec_Edd->y) << dsmpl;
        EXPECT_EQ(s->spectra.spec_Eds->y, reference->spectra.spec_Eds->y) << dsmpl;
        EXPECT_EQ(s->spectra.spec_Edsr->y, reference->spectra.spec_Edsr->y) << dsmpl;
        EXPECT_EQ(s->spectra.spec_Edsa->y, reference->spectra.spec_Edsa->y) << dsmpl;
        EXPECT_EQ(s->spectra.spec_r_d->y, reference->spectra.spec_r_d->y) << dsmpl;
        EXPECT_EQ(s->spectra.spec_Ed->y, measured.y);
        EXPECT_EQ(s->spectra.spec_Ed->ParText, measured.ParText);
        EXPECT_EQ(s->spectra.spec_R->y, R);
        EXPECT_FALSE(s->mode.fl_above);
        EXPECT_FALSE(s->model_options.fl_use_R);
        for (const Value& v : atmosphere) EXPECT_EQ((s->params.*v.record).fw, v.fw);
    }
}

// The parts belong to an irradiance when they add up to it, as both
// irradiance models leave them; a measured irradiance has no parts.
TEST(SupportSpectra, IrradiancePartsAddUpToTheIrradianceTheyBelongTo) {
    for (bool above : {true, false}) {
        auto s = fit_state();
        s->mode.fl_above = above;
        s->params.z.fw = s->params.z.actual = 2;
        s->par.c[p_z] = 2;
        s->fit_tuning.fl_use_Ed = false;
        Atmosphere{*s}.calc_Ed();
        EXPECT_TRUE(SupportSpectra{*s}.irradiance_parts_add_up()) << above;
        PerChannelModel model{*s};
        for (int k = 1; k <= s->run.N_channels; ++k) model.calc_Ed_k(k);
        EXPECT_TRUE(SupportSpectra{*s}.irradiance_parts_add_up()) << above;
        // One channel of another irradiance is enough.
        s->spectra.spec_Ed->y[s->run.N_channels] *= 1.001;
        EXPECT_FALSE(SupportSpectra{*s}.irradiance_parts_add_up()) << above;
    }
    auto loaded = fit_state();
    for (Attr_spec* p : {loaded->spectra.spec_Edd.get(), loaded->spectra.spec_Eds.get()}) p->y.fill(0);
    for (int k = 1; k <= max_channels; ++k) loaded->spectra.spec_Ed->y[k] = 1000 + k;
    EXPECT_FALSE(SupportSpectra{*loaded}.irradiance_parts_add_up());
    // Parts computed for a measured irradiance are the model's, not the measurement's.
    SupportSpectra{*loaded}.calc_irradiance_parts();
    EXPECT_FALSE(SupportSpectra{*loaded}.irradiance_parts_add_up());
}

}  // namespace
}  // namespace tavo
