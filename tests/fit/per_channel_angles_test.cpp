// One per-channel model object reused while the fit changes the sun or view
// angle, the refractive index or any other input of the terms the model keeps
// from one evaluation to the next: every result must follow the new values,
// never the terms of the previous evaluation.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "../model/model_fixture.h"
#include "fit/per_channel.h"
#include "fit/per_channel_shallow.h"
#include "tests/support/vector_targets.h"

namespace tavo {
namespace {

constexpr double pi_value = 3.141592653589793;
constexpr int p_sun = 27, p_view = 28;

// Cosine of the refracted angle of theta_deg, by Snell's law, written out here.
double refracted_cosine(double theta_deg, double n_W) {
    const double sin_w = std::sin(theta_deg * pi_value / 180) / n_W;
    return std::sqrt(1 - sin_w * sin_w);
}

// par.c := the forward values, no parameter fitted.
void fill_fit_record(State& s) {
    for (int i = 1; i <= max_parameters; ++i) {
        s.par.c[i] = s.params.by_number(i)->fw;
        s.par.fit[i] = 0;
    }
}

struct AngleChange {
    std::string name;
    double sun_before, sun_after;  // degrees above water
    double n_W_before, n_W_after;
};

class ReusedPerChannelModel : public ::testing::TestWithParam<AngleChange> {};

// Kd = ld (a + bb) / mu_sun: the absorption and backscattering do not depend
// on the angle, so the ratio of the two results is the ratio of the cosines.
TEST_P(ReusedPerChannelModel, KdFollowsTheSunAngleAndRefractiveIndex) {
    const AngleChange& c = GetParam();
    auto s = test::demo_state();
    fill_fit_record(*s);
    PerChannelModel model{*s};
    const int k = 200;
    s->par.c[p_sun] = c.sun_before;
    s->model_options.n_W = c.n_W_before;
    const double Kd_before = model.calc_Kd_k(k);
    s->par.c[p_sun] = c.sun_after;
    s->model_options.n_W = c.n_W_after;
    const double Kd_after = model.calc_Kd_k(k);
    const double expected_ratio =
        refracted_cosine(c.sun_before, c.n_W_before) / refracted_cosine(c.sun_after, c.n_W_after);
    EXPECT_NEAR(Kd_after / Kd_before, expected_ratio, 1e-12 * expected_ratio);
}

// f of Kirk (1984), 0.975 - 0.629 mu_sun, stored in spec_f by calc_R_deep_k.
TEST_P(ReusedPerChannelModel, FFactorFollowsTheSunAngleAndRefractiveIndex) {
    const AngleChange& c = GetParam();
    auto s = test::demo_state();
    fill_fit_record(*s);
    s->model_options.Model_f = 1;
    PerChannelModel model{*s};
    const int k = 300;
    s->par.c[p_sun] = c.sun_before;
    s->model_options.n_W = c.n_W_before;
    model.calc_R_deep_k(k);
    EXPECT_NEAR(s->spectra.spec_f->y[k], 0.975 - 0.629 * refracted_cosine(c.sun_before, c.n_W_before),
                1e-13);
    s->par.c[p_sun] = c.sun_after;
    s->model_options.n_W = c.n_W_after;
    model.calc_R_deep_k(k);
    EXPECT_NEAR(s->spectra.spec_f->y[k], 0.975 - 0.629 * refracted_cosine(c.sun_after, c.n_W_after),
                1e-13);
}

const AngleChange angle_changes[] = {
    {"sun_30_to_60", 30, 60, 1.34, 1.34},
    {"sun_60_to_0", 60, 0, 1.34, 1.34},
    {"refractive_index_only", 45, 45, 1.34, 1.0},
    {"sun_and_refractive_index", 10, 75, 1.33, 1.5},
};

INSTANTIATE_TEST_SUITE_P(Changes, ReusedPerChannelModel, ::testing::ValuesIn(angle_changes),
                         [](const auto& info) { return info.param.name; });

// KuW_L = (a + bb) / mu_view (1 + omega_b)^c1 (1 + c2 / mu_sun): with the sun
// angle fixed, a new view angle scales it by the ratio of the view cosines.
TEST(ReusedPerChannelModelView, UpwellingRadianceAttenuationFollowsTheViewAngle) {
    auto s = test::demo_state();
    fill_fit_record(*s);
    PerChannelModel model{*s};
    const int k = 250;
    model.calc_omega_b_k(k);  // leaves a, bb and omega_b at k for the upwelling terms
    const double views[] = {0, 20, 40, 20, 55};
    double previous = 0;
    double previous_view = 0;
    for (double view : views) {
        s->par.c[p_view] = view;
        const double K = model.calc_KuW_L_k(k);
        if (previous != 0) {
            const double expected_ratio =
                refracted_cosine(previous_view, s->model_options.n_W) / refracted_cosine(view, s->model_options.n_W);
            EXPECT_NEAR(K / previous, expected_ratio, 1e-12 * expected_ratio) << view;
        }
        previous = K;
        previous_view = view;
    }
}

// Model functions whose result an input change must alter.
enum Affected : unsigned { Rrs = 1, Lu = 2, Ed = 4, R = 8, all = 15 };

// A change of one input between two evaluations by the same model object.
struct InputChange {
    std::string name;
    std::function<void(State&)> setup;   // settings of the case, before both evaluations
    std::function<void(State&)> change;  // applied between the two evaluations
    unsigned affected;                   // the functions whose result must change
};

// The reused object must give, bit for bit, what a new object gives; where the
// function depends on the input, the change must matter (else the case would
// not test anything).
void expect_follows(const InputChange& c, unsigned function_bit,
                    double (PerChannelModel::*function)(int), const char* function_name) {
    // 529 nm, and 760 nm in the oxygen band, where the pressure also acts
    // through the air mass.
    for (int k : {230, 461}) {
        auto s = test::demo_state();
        fill_fit_record(*s);
        s->model_options.fl_wv_Surf_inv = true;  // the surface term runs the irradiance model too
        s->fit_tuning.fl_use_Ed = false;
        s->model_options.fl_use_Ls = false;
        s->model_options.Model_f = 4;      // the f factor with its kept path term
        s->par.c[30] = 0.5;  // some bottom
        s->par.c[7] = 2.5;   // particles type I away from 1 g/m^3, where X^B = 1
        c.setup(*s);
        PerChannelModel reused{*s};
        const double before = (reused.*function)(k);
        c.change(*s);
        const double after = (reused.*function)(k);
        const double fresh = (PerChannelModel{*s}.*function)(k);
        EXPECT_EQ(after, fresh) << c.name << ", " << function_name << ", channel " << k;
        if (c.affected & function_bit) {
            EXPECT_NE(after, before) << c.name << ", " << function_name << ", channel " << k;
        }
    }
}

void shallow_below(State& s) {
    s.mode.fl_above = false;
    s.mode.fl_shallow = true;
    s.par.c[25] = 0.5;
    s.par.c[26] = 3;
}

void deep_above(State& s) {
    s.mode.fl_above = true;
    s.mode.fl_shallow = false;
    s.par.c[25] = 0;
}

void power_law(State& s) {
    deep_above(s);
    s.model_options.fl_bX_linear = false;
}

const InputChange input_changes[] = {
    {"sun_angle", shallow_below, [](State& s) { s.par.c[p_sun] = 52; }, all},
    {"view_angle", shallow_below, [](State& s) { s.par.c[p_view] = 33; }, Rrs | Lu},
    {"refractive_index", shallow_below, [](State& s) { s.model_options.n_W = 1.36; }, all},
    {"sun_angle_above", deep_above, [](State& s) { s.par.c[p_sun] = 12; }, all},
    {"angstrom_exponent", deep_above, [](State& s) { s.par.c[19] = 0.4; }, Rrs | Lu | Ed},
    {"air_pressure", deep_above, [](State& s) { s.session.P = 900; }, Rrs | Lu | Ed},
    {"particle_concentration_power_law",
     [](State& s) {
         shallow_below(s);
         s.model_options.fl_bX_linear = false;
     },
     [](State& s) { s.par.c[7] = 3.5; }, all},
    {"power_law_factor", power_law, [](State& s) { s.model_options.bbL_A = 0.0009; }, Rrs | Lu | R},
    {"power_law_exponent", power_law, [](State& s) { s.model_options.bbL_B = -0.5; }, Rrs | Lu | R},
    {"linear_backscattering_switched_on", power_law, [](State& s) { s.model_options.fl_bX_linear = true; },
     Rrs | Lu | R},
};

class ReusedPerChannelModelInputs : public ::testing::TestWithParam<InputChange> {};

TEST_P(ReusedPerChannelModelInputs, EveryModelFunctionFollowsTheChange) {
    const InputChange& c = GetParam();
    expect_follows(c, Rrs, &PerChannelModel::calc_Rrs_above_k, "calc_Rrs_above_k");
    expect_follows(c, Lu, &PerChannelModel::calc_Lu_above_k, "calc_Lu_above_k");
    expect_follows(c, Ed, &PerChannelModel::calc_Ed_k, "calc_Ed_k");
    expect_follows(c, R, &PerChannelModel::calc_R_k, "calc_R_k");
}

INSTANTIATE_TEST_SUITE_P(Changes, ReusedPerChannelModelInputs, ::testing::ValuesIn(input_changes),
                         [](const auto& info) { return info.param.name; });

// The captions that the absorption and backscattering functions set come back
// after anything else has cleared or replaced them, also by a text of equal
// length.
TEST(ReusedPerChannelModelCaptions, RestoredAfterEveryChange) {
    auto s = test::demo_state();
    fill_fit_record(*s);
    PerChannelModel model{*s};
    const std::pair<Attr_spec*, std::string> captions[] = {
        {s->spectra.spec_aPh_calc.get(), "Phytoplankton absorption (1/m)"},
        {s->spectra.spec_bb_calc.get(), "Backscattering of water + constituents (1/m)"}};
    model.calc_omega_b_k(100);
    for (const auto& [spec, caption] : captions) {
        EXPECT_EQ(spec->ParText, caption);
        // Texts of equal length that differ only in the last or the first character.
        std::string last_differs = caption;
        last_differs.back() = ']';
        std::string first_differs = caption;
        first_differs.front() = '_';
        for (const std::string& r : {std::string{}, std::string{"x"},
                                     std::string(caption.size(), 'x'), last_differs,
                                     first_differs, caption + " "}) {
            spec->ParText = r;
            model.calc_omega_b_k(101);
            EXPECT_EQ(spec->ParText, caption) << "after \"" << r << "\"";
        }
    }
}

// The loops over a range of channels give what the channel functions give
// at each channel of it, and write no channel beyond it: Kd bit for bit,
// the upwelling radiance attenuation within the last bits of the vector
// exponential and logarithm; on every instruction set the loops are
// dispatched to here, whose last partial vectors differ in width.
TEST(PerChannelAttenuation, LoopsOverChannelsAreTheChannelFunctions) {
    struct Case {
        int Model_R;
        double C_Y;
        double c1;
        int first, last;
    };
    const test::EachVectorTarget each;
    std::vector<std::pair<std::int64_t, Case>> runs;
    for (const std::int64_t target : each.targets())
        for (const Case c : {Case{0, 0.2, -0.5, 1, 40}, Case{1, 0.05, 1.2, 17, 31}, Case{0, 3, 0, 5, 5}})
            runs.emplace_back(target, c);
    for (const auto& [target, c] : runs) {
        const std::string on = " on " + each.use(target);
        auto s = test::demo_state();
        s->fit_tuning.fl_use_Ed = false;
        fill_fit_record(*s);
        s->model_options.Model_R = c.Model_R;
        s->par.c[9] = c.C_Y;
        s->session.KuW_L_c1 = c.c1;
        PerChannelModel m{*s};
        m.calc_optics_of_channels(1, 60);
        std::vector<double> Kd(61), KuW(61);
        for (int k = c.first; k <= c.last; ++k) {
            Kd[k] = m.Kd_of_stored_optics_k(k);
            KuW[k] = m.calc_KuW_L_k(k);
        }
        auto& Kd_spec = s->spectra.spec_Kd->y;
        auto& KuW_spec = s->spectra.spec_KuW_L->y;
        for (int k = 1; k <= 60; ++k) Kd_spec[k] = KuW_spec[k] = -1;
        m.Kd_of_stored_optics(c.first, c.last);
        m.KuW_L_of_stored_optics(c.first, c.last);
        for (int k = 1; k <= 60; ++k) {
            if (k < c.first || k > c.last) {
                EXPECT_EQ(Kd_spec[k], -1) << "channel " << k << on;
                EXPECT_EQ(KuW_spec[k], -1) << "channel " << k << on;
                continue;
            }
            EXPECT_EQ(Kd_spec[k], Kd[k]) << "channel " << k << on;
            EXPECT_NEAR(KuW_spec[k], KuW[k], 1e-15 * KuW[k]) << "channel " << k << on;
        }
    }
}

// The reflection of the irradiance at the surface follows the sun angle of
// the trial vector and the refractive index, though it is kept between channels.
TEST(PerChannelIrradiance, SurfaceReflectionFollowsTheSunAndTheWater) {
    auto s = test::demo_state();
    s->fit_tuning.fl_use_Ed = false;
    fill_fit_record(*s);
    s->mode.fl_above = false;
    s->par.c[p_z] = 1.5;
    s->session.fl_fresnel_sun = true;
    s->session.fl_calc_rho_ds = true;
    PerChannelModel kept{*s};
    for (const auto& [sun, n_W] : {std::pair{30.0, 1.34}, std::pair{60.0, 1.34}, std::pair{60.0, 1.2}}) {
        s->par.c[p_sun] = sun;
        s->model_options.n_W = n_W;
        const double Ed = kept.calc_Ed_k(100);
        EXPECT_EQ(Ed, PerChannelModel{*s}.calc_Ed_k(100)) << "sun " << sun << ", n_W " << n_W;
    }
}


}  // namespace
}  // namespace tavo
