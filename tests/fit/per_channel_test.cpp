// The per-channel model of the fit against the whole-spectrum forward model,
// and the rules in which the two deliberately differ.

#include "fit/per_channel.h"
#include "fit/per_channel_shallow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "../model/model_fixture.h"
#include "fit/fit_plan.h"
#include "fit/fit_ranges.h"
#include "fit/fit_steps.h"
#include "fit/simplex.h"
#include "fit/support_spectra.h"
#include "model/atmosphere.h"
#include "model/conventions.h"
#include "model/formulas.h"
#include "model/forward.h"
#include "model/reflectance.h"
#include "plan_fixture.h"
#include "tests/support/vector_targets.h"

namespace tavo {
namespace {

constexpr double pi_value = 3.141592653589793;

// Settings under which none of the deliberate differences between the two
// models applies: no smoothing, no mult_Rrs, the modelled irradiance, the same
// surface switch in both models, reflection factors from the parameters, and
// the sensor at depth 0 above water.
void align_settings(State& s) {
    s.model_options.dsmpl = 0;
    s.general.fl_Rrs = false;
    s.fit_tuning.fl_use_Ed = false;
    s.model_options.fl_use_R = false;
    s.model_options.fl_use_Ls = false;
    s.model_options.fl_fluo = false;
    s.session.fl_fresnel_sun = false;
    s.session.fl_calc_rho_ds = false;
    s.forward.fl_wv_Surf = true;
    s.model_options.fl_wv_Surf_inv = true;
    s.model_options.Model_Ed = 1;
    s.params.fA[0].fw = 0.6;
    s.params.fA[1].fw = 0.3;
    s.params.fA[4].fw = 0.1;
}

// par.c := the forward values, no parameter fitted.
void forward_values_to_fit_record(State& s) {
    for (int i = 1; i <= max_parameters; ++i) {
        s.par.c[i] = s.params.by_number(i)->fw;
        s.par.fit[i] = 0;
    }
}

struct ModelCase {
    std::string name;
    int spec_type;
    bool above;
    bool shallow;
    std::function<void(State&)> extra;  // further settings of the case
};

void none(State&) {}

class PerChannelAgainstWholeSpectrum : public ::testing::TestWithParam<ModelCase> {};

// The demo state with the settings of case c.
std::unique_ptr<State> state_of_case(const ModelCase& c) {
    auto s = test::demo_state();
    align_settings(*s);
    s->mode.spec_type = static_cast<uint8_t>(c.spec_type);
    s->mode.fl_above = c.above;
    s->mode.fl_shallow = c.shallow;
    // The fit holds the sensor at the surface above water.
    if (c.above) s->params.z.fw = 0;
    c.extra(*s);
    return s;
}

TEST_P(PerChannelAgainstWholeSpectrum, EqualOnEveryChannel) {
    const ModelCase& c = GetParam();
    auto s = state_of_case(c);

    ForwardModel forward{*s};
    forward.calc_spectrum();
    const spektrum whole = forward.result_spectrum(c.spec_type)->y;

    forward_values_to_fit_record(*s);
    FitSetup{*s}.set_model_function();
    ASSERT_TRUE(static_cast<bool>(s->fit.model_function));
    int compared = 0;
    for (int k = 1; k <= s->run.N_channels; ++k) {
        const double per_channel = s->fit.model_function(k);
        const double scale = std::max(std::fabs(whole[k]), std::fabs(per_channel));
        ASSERT_LE(std::fabs(per_channel - whole[k]), 1e-12 * scale)
            << "channel " << k << " (" << s->spectra.spec_lambda->y[k] << " nm): per channel "
            << per_channel << ", whole spectrum " << whole[k];
        if (whole[k] != 0) ++compared;
    }
    // The comparison is not carried by zeros alone.
    EXPECT_GT(compared, s->run.N_channels / 2);
}

const ModelCase model_cases[] = {
    {"Ed_above", 0, true, false, none},
    {"Ed_above_direct_and_diffuse_factors", 0, true, false,
     [](State& s) {
         s.params.f_dd.fw = 0.9;
         s.params.f_ds.fw = 0.8;
     }},
    {"Ed_below_deep", 0, false, false, none},
    {"Ed_below_shallow", 0, false, true, none},
    {"Ed_below_Kdd_model_1", 0, false, false,
     [](State& s) {
         s.model_options.Model_Kdd = 1;
         s.model_options.ldda = 1.1;
         s.model_options.lddb = 0.7;
         s.model_options.ldsb = 0.3;
     }},
    {"Lu_above_deep", 1, true, false, none},
    {"Lu_above_shallow", 1, true, true, none},
    {"Lu_above_non_water", 1, true, false, [](State& s) { s.params.f_nw.fw = 0.2; }},
    {"Lu_above_constant_surface", 1, true, false,
     [](State& s) {
         s.forward.fl_wv_Surf = false;
         s.model_options.fl_wv_Surf_inv = false;
     }},
    {"Lu_below_deep", 1, false, false, none},
    {"Lu_below_shallow", 1, false, true, none},
    {"Rrs_above_deep_form0", 2, true, false, none},
    {"Rrs_above_shallow_form0", 2, true, true, none},
    {"Rrs_above_deep_form1", 2, true, false, [](State& s) { s.model_options.Model_R_rsA = 1; }},
    {"Rrs_above_shallow_form1", 2, true, true, [](State& s) { s.model_options.Model_R_rsA = 1; }},
    {"Rrs_above_deep_form2", 2, true, false, [](State& s) { s.model_options.Model_R_rsA = 2; }},
    {"Rrs_above_shallow_form2", 2, true, true, [](State& s) { s.model_options.Model_R_rsA = 2; }},
    {"Rrs_above_non_water", 2, true, false, [](State& s) { s.params.f_nw.fw = 0.3; }},
    {"Rrs_above_constant_surface", 2, true, false,
     [](State& s) {
         s.forward.fl_wv_Surf = false;
         s.model_options.fl_wv_Surf_inv = false;
     }},
    {"Rrs_below_deep", 2, false, false, none},
    {"Rrs_below_shallow", 2, false, true, none},
    {"Rrs_below_deep_bb_over_a", 2, false, false, [](State& s) { s.model_options.Model_R = 1; }},
    {"Rrs_below_deep_f_rs_from_f", 2, false, false,
     [](State& s) {
         s.model_options.Model_f_rs = 1;
         s.model_options.Model_f = 2;
     }},
    {"Rrs_below_deep_f_rs_from_constant_f", 2, false, false,
     [](State& s) {
         s.model_options.Model_f_rs = 1;
         s.model_options.Model_f = 0;
     }},
    {"Rrs_below_deep_R_over_Q", 2, false, false, [](State& s) { s.model_options.Model_R_rsB = 2; }},
    {"Rrs_below_shallow_R_over_Q", 2, false, true, [](State& s) { s.model_options.Model_R_rsB = 2; }},
    {"Rrs_below_shallow_R_over_Q_model_3", 2, false, true, [](State& s) { s.model_options.Model_R_rsB = 3; }},
    {"Rrs_above_shallow_form2_R_over_Q", 2, true, true,
     [](State& s) {
         s.model_options.Model_R_rsA = 2;
         s.model_options.Model_R_rsB = 2;
     }},
    {"Rrs_below_deep_fluorescence", 2, false, false, [](State& s) { s.model_options.fl_fluo = true; }},
    {"Rrs_below_particles_type_I_non_linear", 2, false, false,
     [](State& s) {
         s.model_options.fl_bX_linear = false;
         s.model_options.fl_CLisCP = true;
     }},
    {"R_above_deep", 3, true, false, none},
    {"R_above_shallow", 3, true, true, none},
    {"R_below_deep", 3, false, false, none},
    {"R_below_shallow", 3, false, true, none},
    {"R_below_deep_f_model_1", 3, false, false, [](State& s) { s.model_options.Model_f = 1; }},
    {"R_below_deep_f_model_3", 3, false, false, [](State& s) { s.model_options.Model_f = 3; }},
    {"R_below_deep_constant_f", 3, false, false, [](State& s) { s.model_options.Model_f = 0; }},
    {"R_surf_above", 4, true, false, none},
    {"R_surf_constant", 4, true, false,
     [](State& s) {
         s.forward.fl_wv_Surf = false;
         s.model_options.fl_wv_Surf_inv = false;
     }},
    {"a_with_water", 5, true, false, none},
    {"a_constituents_only", 5, true, false, [](State& s) { s.model_options.fl_aW = false; }},
    {"a_below", 5, false, false, none},
    {"Kd_above", 6, true, false, none},
    {"Kd_below_shallow", 6, false, true, none},
    {"R_bottom_albedo", 7, false, true, [](State& s) { s.model_options.fl_bottom_BRDF = false; }},
    {"R_bottom_BRDF", 7, false, true,
     [](State& s) {
         s.model_options.fl_bottom_BRDF = true;
         s.model_options.BRDF = {0.31, 0.2, 0.25, 0.3, 0.35, 0.4};
     }},
};

// The spectra that the per-channel model functions write besides their value.
std::vector<Attr_spec*> side_spectra(State& s) {
    return {s.spectra.spec_a_calc.get(), s.spectra.spec_aPh_calc.get(), s.spectra.spec_bb_calc.get(),
            s.spectra.spec_omega_b.get(), s.spectra.spec_f.get(),       s.spectra.spec_f_rs.get(),
            s.spectra.spec_Kd.get(),      s.spectra.spec_Kdd.get(),     s.spectra.spec_Kds.get(),
            s.spectra.spec_KuW_E.get(),   s.spectra.spec_KuB_E.get(),   s.spectra.spec_KuW_L.get(),
            s.spectra.spec_KuB_L.get(),   s.spectra.spec_Edd.get(),     s.spectra.spec_Eds.get(),
            s.spectra.spec_Edsr.get(),    s.spectra.spec_Edsa.get(),    s.spectra.spec_Ed.get(),
            s.spectra.spec_r_d.get(),     s.spectra.spec_Lr.get(),      s.spectra.spec_aY.get(),
            s.spectra.spec_bb_Mie.get()};
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The residual evaluates the model of the spectrum type over all channels of
// the interval in one pass; every value and every side spectrum must be bit
// for bit what the model function gives channel by channel, for whole,
// strided and reversed intervals, and with the exponents of Gelbstoff and
// particles fitted (which recompute their spectra at every channel).
TEST_P(PerChannelAgainstWholeSpectrum, PassEqualsChannelByChannel) {
    const ModelCase& c = GetParam();
    struct Interval {
        int first, last, stride;
    };
    const Interval intervals[] = {{1, 651, 1}, {7, 600, 3}, {300, 200, 1}};
    for (const bool exponents_fitted : {false, true})
        for (const Interval& interval : intervals) {
            auto make = [&] {
                auto s = state_of_case(c);
                ForwardModel{*s}.calc_spectrum();
                forward_values_to_fit_record(*s);
                // A trial vector away from the forward values.
                s->par.c[p_C0] *= 1.7;
                s->par.c[p_C_X] *= 0.6;
                s->par.c[p_C_Y] *= 1.3;
                s->par.c[p_zB] *= 0.8;
                s->par.c[p_S] *= 1.1;
                s->par.c[p_n] -= 0.3;
                s->par.fit[p_S] = exponents_fitted;
                s->par.fit[p_n] = exponents_fitted;
                FitSetup{*s}.set_model_function();
                return s;
            };
            const std::string label = c.name + (exponents_fitted ? ", exponents fitted" : "") +
                                      ", channels " + std::to_string(interval.first) + ".." +
                                      std::to_string(interval.last) + " by " +
                                      std::to_string(interval.stride);
            auto by_pass = make();
            auto by_channel = make();
            const ChannelRange range{interval.first, interval.last, interval.stride};
            ASSERT_TRUE(with_bound_model(by_pass->fit.model_function, [&](auto& bound) {
                bound.model.begin_channel_pass();
                bound.evaluate(range, by_pass->fit.fit_pairs.data());
                bound.model.end_channel_pass();
            })) << label;
            range.each([&](int k) { by_channel->fit.fit_pairs[k].model = by_channel->fit.model_function(k); });

            int nonzero = 0;
            range.each([&](int k) {
                const double a = by_pass->fit.fit_pairs[k].model;
                const double b = by_channel->fit.fit_pairs[k].model;
                EXPECT_TRUE(same_bits(a, b)) << label << ", channel " << k << ": " << a << " / " << b;
                if (a != 0) ++nonzero;
            });
            EXPECT_GT(nonzero, 0) << label;
            const auto pass_sides = side_spectra(*by_pass);
            const auto channel_sides = side_spectra(*by_channel);
            for (std::size_t i = 0; i < pass_sides.size(); ++i) {
                for (int k = 0; k <= max_channels; ++k)
                    ASSERT_TRUE(same_bits(pass_sides[i]->y[k], channel_sides[i]->y[k]))
                        << label << ", side spectrum " << i << " (" << channel_sides[i]->ParText
                        << "), channel " << k;
                EXPECT_EQ(pass_sides[i]->ParText, channel_sides[i]->ParText) << label;
                EXPECT_EQ(pass_sides[i]->sim, channel_sides[i]->sim) << label;
            }
        }
}

INSTANTIATE_TEST_SUITE_P(AllSpectrumTypes, PerChannelAgainstWholeSpectrum,
                         ::testing::ValuesIn(model_cases),
                         [](const ::testing::TestParamInfo<ModelCase>& info) {
                             return info.param.name;
                         });

// Rrs below the surface from R/Q (Model_R_rsB 2) in shallow water: the
// deep-water R of each channel inside the shallow-water Rrs. The pass gives
// what each channel gives alone, and the radiance attenuations keep their
// path along the view (a + bb)/mu_v.
TEST(PerChannelShallow, RrsFromRInsideTheRrsOfAPassIsThatOfEachChannel) {
    const ModelCase c{"Rrs_below_shallow_R_over_Q", 2, false, true,
                      [](State& s) { s.model_options.Model_R_rsB = 2; }};
    struct Interval {
        int first, last, stride;
    };
    for (const Interval interval : {Interval{1, 651, 1}, Interval{7, 600, 3}, Interval{300, 300, 1}}) {
        auto make = [&] {
            auto s = state_of_case(c);
            ForwardModel{*s}.calc_spectrum();
            forward_values_to_fit_record(*s);
            s->par.c[p_C_X] *= 0.6;
            s->par.c[p_zB] *= 0.8;
            FitSetup{*s}.set_model_function();
            return s;
        };
        auto by_pass = make();
        auto by_channel = make();
        const ChannelRange range{interval.first, interval.last, interval.stride};
        ASSERT_TRUE(with_bound_model(by_pass->fit.model_function, [&](auto& bound) {
            bound.model.begin_channel_pass();
            bound.evaluate(range, by_pass->fit.fit_pairs.data());
            bound.model.end_channel_pass();
        }));
        range.each([&](int k) { by_channel->fit.fit_pairs[k].model = by_channel->fit.model_function(k); });
        const State& s = *by_channel;
        const double mu_s = cos_below_surface(s.par.c[p_sun], s.model_options.n_W);
        const double mu_v = cos_below_surface(s.par.c[p_view], s.model_options.n_W);
        range.each([&](int k) {
            const std::string at = "channel " + std::to_string(k) + " by " + std::to_string(interval.stride);
            EXPECT_TRUE(same_bits(by_pass->fit.fit_pairs[k].model, s.fit.fit_pairs[k].model)) << at;
            for (const State* t : {by_pass.get(), by_channel.get()}) {
                const double ab = (t->spectra.spec_a_calc->y[k] + t->spectra.spec_bb_calc->y[k]) / mu_v;
                const double want = upwelling_attenuation(ab, t->spectra.spec_omega_b->y[k], t->session.KuW_L_c1,
                                                          t->session.KuW_L_c2, mu_s);
                EXPECT_LE(std::fabs(t->spectra.spec_KuW_L->y[k] - want), 1e-14 * std::fabs(want)) << at;
            }
        });
    }
}

// A demo state prepared for the per-channel model: fit record from fw.
std::unique_ptr<State> fit_state() {
    auto s = test::demo_state();
    align_settings(*s);
    forward_values_to_fit_record(*s);
    return s;
}

TEST(PerChannelIrradiance, MeasuredIrradianceReturnedWithoutSideEffects) {
    auto s = fit_state();
    s->fit_tuning.fl_use_Ed = true;
    s->spectra.spec_Ed->y[100] = 1234.5;
    s->spectra.spec_Edd->y[100] = -1;
    s->spectra.spec_a_calc->y[100] = -2;
    EXPECT_EQ(PerChannelModel{*s}.calc_Ed_k(100), 1234.5);
    EXPECT_EQ(s->spectra.spec_Ed->y[100], 1234.5);
    EXPECT_EQ(s->spectra.spec_Edd->y[100], -1);
    EXPECT_EQ(s->spectra.spec_a_calc->y[100], -2);
}

// The light of the sun and the air at a channel is kept between calls; a
// change of any one of its inputs must give what a State that never kept it
// computes, to the bit, above and below the surface.
TEST(PerChannelIrradiance, KeptAtmosphereFollowsEveryInput) {
    const int k = 180;
    struct Change {
        const char* name;
        std::function<void(State&)> apply;
    };
    const std::vector<Change> changes{
        {"nothing", [](State&) {}},
        {"sun", [](State& s) { s.par.c[p_sun] += 7; }},
        {"alpha", [](State& s) { s.par.c[p_alpha] *= 1.3; }},
        {"beta", [](State& s) { s.par.c[p_beta] *= 1.7; }},
        {"H_oz", [](State& s) { s.par.c[p_H_oz] *= 1.2; }},
        {"WV", [](State& s) { s.par.c[p_WV] *= 1.4; }},
        {"P", [](State& s) { s.session.P -= 40; }},
        {"lambda_a", [](State& s) { s.model_options.lambda_a += 50; }},
        {"omega_a", [](State& s) { s.model.omega_a *= 0.9; }},
        {"sun-earth distance", [](State& s) { s.run.sun_earth_dist_factor *= 1.03; }},
        {"lambda", [](State& s) { s.spectra.spec_lambda->y[k] += 0.5; }},
        {"E0", [](State& s) { s.spectra.spec_E0->y[k] *= 1.1; }},
        {"a_O2", [](State& s) { s.spectra.spec_a_O2->y[k] += 0.2; }},
        {"a_O3", [](State& s) { s.spectra.spec_a_O3->y[k] += 0.05; }},
        {"a_wv", [](State& s) { s.spectra.spec_a_wv->y[k] += 0.3; }},
    };
    for (const bool above : {true, false}) {
        for (const Change& change : changes) {
            auto kept = fit_state();
            auto fresh = fit_state();
            for (State* s : {kept.get(), fresh.get()}) {
                s->mode.fl_above = above;
                s->spectra.spec_R->y[k] = 0.03;
            }
            PerChannelModel{*kept}.calc_Ed_k(k);
            change.apply(*kept);
            change.apply(*fresh);
            const double Ed = PerChannelModel{*kept}.calc_Ed_k(k);
            const double expected = PerChannelModel{*fresh}.calc_Ed_k(k);
            const std::string where = std::string(change.name) + (above ? " above" : " below");
            EXPECT_EQ(std::memcmp(&Ed, &expected, sizeof Ed), 0) << where << ": " << Ed << " vs " << expected;
            EXPECT_EQ(kept->spectra.spec_Edd->y[k], fresh->spectra.spec_Edd->y[k]) << where;
            EXPECT_EQ(kept->spectra.spec_Edsr->y[k], fresh->spectra.spec_Edsr->y[k]) << where;
            EXPECT_EQ(kept->spectra.spec_Edsa->y[k], fresh->spectra.spec_Edsa->y[k]) << where;
            EXPECT_EQ(kept->spectra.spec_r_d->y[k], fresh->spectra.spec_r_d->y[k]) << where;
        }
    }
}

// The irradiance of a run of channels from the stored optics is that of
// calc_Ed_k at each channel, with every spectrum it leaves, bit for bit: at
// the surface and at depth, above and below it, averaged over 0, 1 or 2
// neighbours, with either attenuation of direct light and either irradiance
// model, and with an attenuation that is not finite at a channel; on every
// instruction set that the channels side by side are dispatched to here.
TEST(PerChannelIrradiance, ChannelsFromStoredOpticsAreThoseOfEachChannel) {
    struct Case {
        bool above;
        double z;
        int dsmpl, Model_Kdd, Model_Ed;
        int first, last;
        bool infinite_absorption;
    };
    const std::vector<Case> cases{
        {false, 0, 0, 0, 1, 1, 0, false},   {false, 0, 1, 0, 1, 1, 0, false},
        {false, 2.5, 1, 0, 1, 1, 0, false}, {false, 2.5, 2, 1, 0, 40, 320, false},
        {true, 0, 1, 0, 1, 1, 0, false},    {false, 0, 1, 1, 1, 100, 101, false},
        {false, 0, 0, 0, 1, 1, 0, true},    {false, 3, 1, 0, 1, 1, 0, true},
    };
    auto spectra = [](State& s) {
        return std::vector<const spektrum*>{&s.spectra.spec_Ed->y,   &s.spectra.spec_Edd->y, &s.spectra.spec_Eds->y,
                                            &s.spectra.spec_Edsr->y, &s.spectra.spec_Edsa->y, &s.spectra.spec_r_d->y,
                                            &s.spectra.spec_Kdd->y,  &s.spectra.spec_Kds->y};
    };
    std::vector<std::pair<std::int64_t, Case>> runs;
    const test::EachVectorTarget every_target;
    for (const std::int64_t target : every_target.targets())
        for (const Case& c : cases) runs.emplace_back(target, c);
    for (const auto& [target, c] : runs) {
        const std::string target_name = every_target.use(target);
        auto batch = fit_state();
        auto each = fit_state();
        const int N = batch->run.N_channels;
        const int first = c.first, last = c.last > 0 ? c.last : N;
        for (State* s : {batch.get(), each.get()}) {
            s->mode.fl_above = c.above;
            s->par.c[p_z] = c.z;
            s->model_options.dsmpl = c.dsmpl;
            s->model_options.Model_Kdd = c.Model_Kdd;
            s->model_options.Model_Ed = c.Model_Ed;
            // Factors of the direct and diffuse parts whose products round.
            s->par.c[p_f_dd] = 0.95;
            s->par.c[p_f_ds] = 0.9;
            for (int k = 1; k <= N; ++k) s->spectra.spec_R->y[k] = 0.01 + 1e-5 * k;
            if (c.infinite_absorption) s->spectra.spec_aW->y[first + 3] = std::numeric_limits<double>::infinity();
            PerChannelModel{*s}.calc_optics_of_channels(1, N);
        }
        PerChannelModel{*batch}.Ed_of_stored_optics(first, last);
        PerChannelModel model{*each};
        for (int k = first; k <= last; ++k) model.calc_Ed_k(k);
        const auto got = spectra(*batch), expected = spectra(*each);
        test::EachVectorTarget::use(0);
        const std::string where = target_name + (c.above ? " above" : " below") + " z " +
                                  std::to_string(c.z) +
                                  " dsmpl " + std::to_string(c.dsmpl) + " Model_Kdd " +
                                  std::to_string(c.Model_Kdd) + (c.infinite_absorption ? " with inf" : "");
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(std::memcmp(got[i]->data(), expected[i]->data(), got[i]->size() * sizeof(double)), 0)
                << where << ", spectrum " << i;
        }
        if (!c.above && c.infinite_absorption && c.z == 0) {
            EXPECT_TRUE(std::isnan(batch->spectra.spec_Ed->y[first + 3])) << where;
        }
    }
}

TEST(PerChannelIrradiance, FactorsOfDirectAndDiffusePartsWithModelEd0) {
    auto s = fit_state();
    s->model_options.Model_Ed = 0;
    s->mode.fl_above = true;
    PerChannelModel m{*s};
    const int k = 200;
    const double Ed = m.calc_Ed_k(k);
    s->par.c[20] = 0.5;  // f_dd
    EXPECT_EQ(m.calc_Ed_k(k), Ed);
    s->par.c[21] = 0.5;  // f_ds: above water it has no effect at all
    EXPECT_EQ(m.calc_Ed_k(k), Ed);

    // Below water f_ds enters only through the reflected upwelling term
    // Edsb = f_ds rho_u R (r + 1) (Edsr + Edsa).
    s->mode.fl_above = false;
    s->spectra.spec_R->y[k] = 0.05;
    s->par.c[21] = 1;
    m.calc_Ed_k(k);
    const double Edsr = s->spectra.spec_Edsr->y[k], Edsa = s->spectra.spec_Edsa->y[k], Edd = s->spectra.spec_Edd->y[k];
    s->par.c[21] = 0.5;
    const double Ed_half = m.calc_Ed_k(k);
    // Edd, Edsr, Edsa do not depend on f_ds with Model_Ed 0.
    EXPECT_EQ(s->spectra.spec_Edd->y[k], Edd);
    EXPECT_EQ(s->spectra.spec_Edsr->y[k], Edsr);
    EXPECT_EQ(s->spectra.spec_Edsa->y[k], Edsa);
    // r is the same for both f_ds (the factor cancels), so Edsb halves.
    const double Eds_half = s->spectra.spec_Eds->y[k];
    const double Edsb_half = Eds_half - Edsr - Edsa;
    EXPECT_GT(Edsb_half, 0);
    s->par.c[21] = 1;
    m.calc_Ed_k(k);
    EXPECT_NEAR(s->spectra.spec_Eds->y[k] - Edsr - Edsa, 2 * Edsb_half, 1e-12 * Eds_half);
    EXPECT_DOUBLE_EQ(Ed_half, Edd + Eds_half);
}

// The whole-spectrum irradiance averages its parts over dsmpl channels on
// each side; the fit's irradiance does the same at every channel, the edges
// of the grid included, above and below the surface.
TEST(PerChannelIrradiance, SmoothedAsTheWholeSpectrum) {
    struct Case {
        int dsmpl;
        bool above;
        double z;
    };
    for (const Case c : {Case{1, true, 0}, Case{2, true, 0}, Case{1, false, 0}, Case{3, false, 2.5}}) {
        auto s = test::demo_state();
        align_settings(*s);
        s->model_options.dsmpl = c.dsmpl;
        s->mode.fl_above = c.above;
        s->params.z.fw = c.z;
        // Light reflected back down at the underside of the surface reads the
        // stored reflectance in both models.
        s->model_options.fl_use_R = true;
        for (int k = 1; k <= max_channels; ++k) s->spectra.spec_R->y[k] = 0.02 + 1e-5 * k;
        Atmosphere{*s}.calc_Ed();
        const Attr_spec whole = *s->spectra.spec_Ed;
        forward_values_to_fit_record(*s);
        PerChannelModel m{*s};
        for (int k = 1; k <= s->run.N_channels; ++k)
            ASSERT_NEAR(m.calc_Ed_k(k), whole.y[k], 1e-12 * whole.y[k])
                << "dsmpl " << c.dsmpl << (c.above ? " above" : " below") << ", channel " << k;
    }
}

TEST(PerChannelIrradiance, FluorescenceStateRestored) {
    auto s = fit_state();
    s->model_options.fl_fluo = true;
    s->mode.fl_above = false;
    s->spectra.spec_Rrs_fluo->y[50] = 0.25;
    PerChannelModel{*s}.calc_Ed_k(50);
    EXPECT_TRUE(s->model_options.fl_fluo);
    EXPECT_EQ(s->spectra.spec_Rrs_fluo->y[50], 0.25);
}

TEST(PerChannelIrradiance, AtmosphereHelpersGuards) {
    auto s = fit_state();
    PerChannelModel m{*s};
    // Beyond 96.07995 degrees the air mass is 1/cos theta.
    const double theta = 100 * pi_value / 180;
    EXPECT_DOUBLE_EQ(m.calc_M_k(theta), 1 / std::cos(theta));
    // At the zenith the full formula applies.
    EXPECT_DOUBLE_EQ(m.calc_M_k(0), 1 / (1 + 0.50572 * std::pow(96.07995, -1.6364)));
    // A Rayleigh divisor of zero (lambda = 0) and a huge -M'/d give T_r = 0.
    s->spectra.spec_lambda->y[1] = 0;
    EXPECT_EQ(m.calc_T_r_k(1, 1013.25, 1), 0.0);
    s->spectra.spec_lambda->y[2] = 1e4;  // d large and positive: T_r close to 1
    EXPECT_GT(m.calc_T_r_k(1, 1013.25, 2), 0.99);
    s->spectra.spec_lambda->y[3] = 1000 * std::sqrt(1.335 / 115.6406) * 0.999;  // d slightly negative
    EXPECT_EQ(m.calc_T_r_k(1e6, 1013.25, 3), 0.0);
    // Aerosol optical thickness at lambda 0 is 0.
    EXPECT_EQ(m.calc_tau_a_k(1), 0.0);
    // F_a exponent limited to 30: a large alpha gives u = 0.35 whatever alpha.
    s->par.c[19] = 5;
    const double F5 = m.calc_F_a_k(0.3);
    s->par.c[19] = 1.21;
    EXPECT_EQ(m.calc_F_a_k(0.3), F5);
}

TEST(PerChannelOptics, OmegaBNeverAboveOne) {
    auto s = fit_state();
    PerChannelModel m{*s};
    const int k = 100;
    const double bb = m.calc_bb_k(k);
    const double a0 = m.calc_a_k(k);  // with C_Y = 0.2
    const double aY = s->spectra.spec_aY->y[k];
    // A negative Gelbstoff concentration from a trial vector that makes
    // a = -bb/2, so that bb/(a+bb) would be 2.
    s->par.c[9] = 0.2 + (-0.5 * bb - a0) / aY;
    ASSERT_NEAR(m.calc_a_k(k), -0.5 * bb, 1e-12);
    EXPECT_EQ(m.calc_omega_b_k(k), 1.0);
    EXPECT_EQ(s->spectra.spec_omega_b->y[k], 1.0);
    // With bb/a and a = bb/2 it would be 2 as well.
    s->model_options.Model_R = 1;
    s->par.c[9] = 0.2 + (0.5 * bb - a0) / aY;
    EXPECT_EQ(m.calc_omega_b_k(k), 1.0);
    // Below 1 the ratio is kept.
    s->par.c[9] = 0.2 + (2 * bb - a0) / aY;
    EXPECT_NEAR(m.calc_omega_b_k(k), 0.5, 1e-9);
}

TEST(PerChannelOptics, RecomputesGelbstoffAndParticlesWhenTheirExponentIsFitted) {
    auto s = fit_state();
    PerChannelModel m{*s};
    const int k = 101;  // 400 nm
    const double lambda = s->spectra.spec_lambda->y[k];
    const double aY_before = s->spectra.spec_aY->y[k];
    s->par.c[10] = 0.02;
    m.calc_a_k(k);
    EXPECT_EQ(s->spectra.spec_aY->y[k], aY_before);  // S not fitted: spectrum kept
    s->par.fit[10] = 1;
    m.calc_a_k(k);
    EXPECT_DOUBLE_EQ(s->spectra.spec_aY->y[k], std::exp(-0.02 * (lambda - 440)));
    EXPECT_EQ(s->spectra.spec_aPh_calc->ParText, "Phytoplankton absorption (1/m)");

    s->par.c[11] = -2;
    s->par.fit[11] = 1;
    m.calc_bb_k(k);
    EXPECT_DOUBLE_EQ(s->spectra.spec_bb_Mie->y[k], 0.01 * std::pow(lambda / 500, -2));
    EXPECT_EQ(s->spectra.spec_bb_calc->ParText, "Backscattering of water + constituents (1/m)");
    EXPECT_TRUE(s->spectra.spec_bb_calc->sim);
    // An exponent beyond 30 is held at 30.
    s->par.c[11] = -1000;
    m.calc_bb_k(k);
    EXPECT_DOUBLE_EQ(s->spectra.spec_bb_Mie->y[k], 0.01 * std::exp(30.0));
}

TEST(PerChannelReflectance, ZeroBackscatteringGivesOnlyFluorescence) {
    auto s = fit_state();
    const int k = 150;
    s->spectra.spec_bbW->y[k] = 0;
    s->par.c[7] = 0;  // C_X
    s->par.c[8] = 0;  // C_Mie
    s->spectra.spec_Rrs_fluo->y[k] = 0.0007;
    EXPECT_EQ(PerChannelModel{*s}.calc_Rrs_deep_k(k), 0.0007);
    EXPECT_EQ(s->spectra.spec_f_rs->y[k], 0.0);
}

TEST(PerChannelReflectance, AboveSurfaceFormOutsideRangeIsTheThird) {
    auto s = fit_state();
    s->mode.fl_above = true;
    const int k = 250;
    s->model_options.Model_R_rsA = 2;
    const double form2 = PerChannelModel{*s}.calc_Rrs_above_k(k);
    s->model_options.Model_R_rsA = 5;
    EXPECT_EQ(PerChannelModel{*s}.calc_Rrs_above_k(k), form2);
    s->model_options.Model_R_rsA = 0;
    EXPECT_NE(PerChannelModel{*s}.calc_Rrs_above_k(k), form2);
}

TEST(PerChannelReflectance, ConstantFModelFollowsTheFittedF) {
    auto s = fit_state();
    const int k = 250;
    for (uint8_t model : {uint8_t{0}, uint8_t{7}}) {
        s->model_options.Model_f = model;
        s->par.c[24] = 0.4;
        PerChannelModel m{*s};
        const double omega_b = m.calc_omega_b_k(k);
        EXPECT_DOUBLE_EQ(m.calc_R_deep_k(k), 0.4 * omega_b) << "Model_f " << int(model);
        EXPECT_EQ(s->spectra.spec_f->y[k], 0.4);
    }
}

TEST(PerChannelReflectance, ShallowWaterPathAtLeastOneMillimetre) {
    auto s = fit_state();
    s->mode.fl_above = false;
    const int k = 300;
    PerChannelModel m{*s};
    s->par.c[25] = 5;
    s->par.c[26] = 5;  // sensor on the bottom
    const double on_bottom = m.calc_R_shallow_k(k);
    s->par.c[26] = 5.001;
    EXPECT_DOUBLE_EQ(m.calc_R_shallow_k(k), on_bottom);
    s->par.c[26] = 2;  // sensor below the bottom
    EXPECT_DOUBLE_EQ(m.calc_R_shallow_k(k), on_bottom);
}

TEST(PerChannelBottom, NormalizeFractions) {
    struct Case {
        std::array<double, 6> start;
        int fitted;  // bottom type whose fit flag is set, -1 for none
        std::array<double, 6> expected;
    };
    const Case cases[] = {
        // All zero: the first fitted type gets SfA_min, the others stay 0.
        {{0, 0, 0, 0, 0, 0}, 3, {0, 0, 0, 0.5, 0, 0}},
        // All zero and none fitted: type 5.
        {{0, 0, 0, 0, 0, 0}, -1, {0, 0, 0, 0, 0, 0.5}},
        // Sum 0.25 below 0.5: scaled up by 2.
        {{0.1, 0.15, 0, 0, 0, 0}, 0, {0.2, 0.3, 0, 0, 0, 0}},
        // Sum 4 above 2: scaled down by 0.5.
        {{1, 1, 2, 0, 0, 0}, 0, {0.5, 0.5, 1, 0, 0, 0}},
        // Sum 1 within the limits: unchanged.
        {{0.4, 0.6, 0, 0, 0, 0}, 0, {0.4, 0.6, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        auto s = fit_state();
        for (int i = 0; i < 6; ++i) {
            s->par.c[30 + i] = c.start[i];
            s->par.fit[30 + i] = i == c.fitted ? 1 : 0;
        }
        PerChannelModel{*s}.normalize_fA();
        for (int i = 0; i < 6; ++i)
            EXPECT_DOUBLE_EQ(s->par.c[30 + i], c.expected[i]) << "fA[" << i << "]";
    }
}

TEST(PerChannelBottom, MixturesOfAlbedos) {
    auto s = fit_state();
    const int k = 120;
    double albedo = 0, brdf = 0;
    for (int i = 0; i < 6; ++i) {
        s->par.c[30 + i] = 0.1 * (i + 1);
        s->model_options.BRDF[i] = 0.2 + 0.01 * i;
        albedo += 0.1 * (i + 1) * s->spectra.spec_albedo[i]->y[k];
        brdf += 0.1 * (i + 1) * (0.2 + 0.01 * i) * s->spectra.spec_albedo[i]->y[k];
    }
    EXPECT_DOUBLE_EQ(PerChannelModel{*s}.calc_R_bottom_k(k), albedo);
    EXPECT_DOUBLE_EQ(PerChannelModel{*s}.calc_R_bottom_L_k(k), brdf);
}

TEST(PerChannelSideOutputs, WrittenAtTheEvaluatedChannelOnly) {
    struct Case {
        const char* name;
        bool above;
        bool shallow;
        double (PerChannelModel::*function)(int);
    };
    const Case cases[] = {
        {"Lu_above_shallow", true, true, &PerChannelModel::calc_Lu_above_k},
        {"Lu_below_shallow", false, true, &PerChannelModel::calc_Lu_below_k},
        {"Rrs_above_shallow", true, true, &PerChannelModel::calc_Rrs_above_k},
        {"R_shallow", false, true, &PerChannelModel::calc_R_k},
        {"Ed_below", false, false, &PerChannelModel::calc_Ed_k},
    };
    for (const Case& c : cases) {
        auto s = fit_state();
        s->mode.fl_above = c.above;
        s->mode.fl_shallow = c.shallow;
        s->par.fit[10] = 1;  // S and n fitted: aY and bb_Mie are recomputed too
        s->par.fit[11] = 1;
        Attr_spec* outputs[] = {s->spectra.spec_a_calc.get(), s->spectra.spec_aPh_calc.get(),
                                s->spectra.spec_bb_calc.get(), s->spectra.spec_omega_b.get(),
                                s->spectra.spec_f.get(),       s->spectra.spec_f_rs.get(),
                                s->spectra.spec_Kd.get(),      s->spectra.spec_Kdd.get(),
                                s->spectra.spec_Kds.get(),     s->spectra.spec_KuW_E.get(),
                                s->spectra.spec_KuB_E.get(),   s->spectra.spec_KuW_L.get(),
                                s->spectra.spec_KuB_L.get(),   s->spectra.spec_Edd.get(),
                                s->spectra.spec_Eds.get(),     s->spectra.spec_Edsr.get(),
                                s->spectra.spec_Edsa.get(),    s->spectra.spec_Ed.get(),
                                s->spectra.spec_r_d.get(),     s->spectra.spec_Lr.get(),
                                s->spectra.spec_aY.get(),      s->spectra.spec_bb_Mie.get()};
        const double marker = -123.25;
        for (Attr_spec* spec : outputs)
            for (int k = 1; k <= max_channels; ++k)
                if (k != 200) spec->y[k] = marker;
        (PerChannelModel{*s}.*c.function)(200);
        for (Attr_spec* spec : outputs)
            for (int k = 1; k <= max_channels; ++k) {
                if (k != 200) {
                    ASSERT_EQ(spec->y[k], marker) << c.name << ", channel " << k;
                }
            }
        // The evaluated channel received the value of this pass.
        EXPECT_NE(s->spectra.spec_a_calc->y[200], marker) << c.name;
    }
}

TEST(PerChannelRadiance, SurfaceFunctionsRestoreFlAbove) {
    auto s = fit_state();
    s->mode.fl_above = false;
    PerChannelModel m{*s};
    m.calc_R_surf_k(80);
    EXPECT_FALSE(s->mode.fl_above);
    m.calc_L_refl_k(80);
    EXPECT_FALSE(s->mode.fl_above);
    // The reflected radiance uses the irradiance above the surface.
    const double Lr = s->spectra.spec_Lr->y[80];
    s->mode.fl_above = true;
    m.calc_L_refl_k(80);
    EXPECT_EQ(s->spectra.spec_Lr->y[80], Lr);
}

}  // namespace
}  // namespace tavo

namespace tavo {
namespace {

// The settings under which the deep-water Rrs is evaluated from the optics
// to the residual: each surface reflectance, mixture, omega_b and residual
// rule that the one loop serves, and those it leaves to the stages (the
// logarithmic residual, the irradiance model at the surface; one_pass false).
struct DeepRrsCase {
    std::string name;
    bool above;
    std::function<void(State&)> settings;
    bool one_pass = true;
};

const std::vector<DeepRrsCase>& deep_Rrs_cases() {
    static const std::vector<DeepRrsCase> cases{
        {"below", false, none},
        {"above_constant_surface", true, [](State& s) { s.model_options.fl_wv_Surf_inv = false; }},
        {"above_surface_of_measured_Ed", true, [](State& s) { s.fit_tuning.fl_use_Ed = true; }},
        {"above_surface_of_measured_Ed_and_Ls", true,
         [](State& s) {
             s.fit_tuning.fl_use_Ed = true;
             s.model_options.fl_use_Ls = true;
             for (int k = 1; k <= max_channels; ++k) s.spectra.spec_Ls->y[k] = 0.01 + 1e-5 * k;
         }},
        {"above_surface_of_modelled_Ed", true, none, false},
        {"above_non_water_mixture", true,
         [](State& s) {
             s.model_options.fl_wv_Surf_inv = false;
             s.params.f_nw.fw = 0.2;
             for (int k = 1; k <= max_channels; ++k) s.spectra.spec_R_nw->y[k] = 0.1 + 1e-4 * k;
         }},
        {"above_omega_b_over_a", true,
         [](State& s) {
             s.model_options.fl_wv_Surf_inv = false;
             s.model_options.Model_R = 1;
         }},
        {"above_absolute_residual", true,
         [](State& s) {
             s.model_options.fl_wv_Surf_inv = false;
             s.fit_tuning.res_mode = 1;
         }},
        {"above_relative_residual", true,
         [](State& s) {
             s.model_options.fl_wv_Surf_inv = false;
             s.fit_tuning.res_mode = 2;
         }},
        {"above_residual_of_logarithms", true,
         [](State& s) {
             s.model_options.fl_wv_Surf_inv = false;
             s.fit_tuning.fl_Res_log = true;
         },
         false},
        // The trial vector's fluorescence leaves the optics of its channels
        // stored, and the pass takes them there.
        {"above_with_fluorescence", true,
         [](State& s) {
             s.model_options.fl_wv_Surf_inv = false;
             s.model_options.fl_fluo = true;
             s.params.z.fw = 0;
         }},
    };
    return cases;
}

// The channels of the residual of fit step 1: first, first + stride, ... up
// to last.
struct ResidualChannels {
    int first, last, stride;
};

// The demo state of case c with a measurement a little off the model, some
// channels without weight, a trial vector away from the forward values as
// simplex vertex 1 and the residual over the channels r.
std::unique_ptr<State> deep_Rrs_state(const DeepRrsCase& c, const ResidualChannels& r) {
    auto s = state_of_case({c.name, type_Rrs, c.above, false, c.settings});
    ForwardModel{*s}.calc_spectrum();
    const Attr_spec measured = *ForwardModel{*s}.result_spectrum(type_Rrs);
    forward_values_to_fit_record(*s);
    for (int k = 1; k <= max_channels; ++k) {
        s->fit.fit_pairs[k].meas = measured.y[k] * (1 + 0.01 * std::sin(k));
        s->spectra.spec_weight->y[k] = k % 7 == 0 ? 0 : 1 + 0.5 * std::cos(k);
    }
    s->fit.fit_pairs[20].meas = 0;  // the relative residual's guard
    for (const int p : {p_C0, p_C_X, p_C_Y}) {
        s->par.fit[p] = 1;
        s->par.cmin[p] = 0;
        s->par.cmax[p] = 100;
    }
    s->par.c[p_C0] *= 1.7;
    s->par.c[p_C_X] *= 0.6;
    s->par.c[p_C_Y] *= 1.3;
    s->run.fit_step = 1;
    s->run.fit_channel_step = r.stride;
    s->fit.fit_ch_min[1] = r.first;
    s->fit.fit_ch_max[1] = r.last;
    FitSetup{*s}.set_model_function();
    if (s->model_options.fl_fluo) {
        const auto& v = s->par.c;
        SupportSpectra{*s}.calc_Rrs_fluo(v[p_fluo], v[p_z], v[p_zB], {v[p_C0], v[p_C1], v[p_C2], v[p_C3], v[p_C4], v[p_C5]});
    }
    return s;
}

// The model function of s called channel by channel: it is no bound model,
// so the residual evaluates it at each channel and sums the residual in its
// own loop.
void evaluate_channel_by_channel(State& s) {
    s.fit.model_function = [inner = s.fit.model_function](int k) mutable { return inner(k); };
}

// The residual, every model value of the channels r and every side spectrum
// of a and b are the same to the bit.
void expect_same_evaluation(State& a, State& b, const ResidualChannels& r, const std::string& where) {
    EXPECT_GT(b.fit.resid_count, 0) << where;
    EXPECT_EQ(a.fit.resid_count, b.fit.resid_count) << where;
    EXPECT_TRUE(same_bits(a.fit.resid_sum, b.fit.resid_sum)) << where << ": " << a.fit.resid_sum << " / "
                                                              << b.fit.resid_sum;
    EXPECT_TRUE(same_bits(a.run.fit_residuum, b.run.fit_residuum)) << where;
    std::vector<int> channels;
    ChannelRange{r.first, std::min(r.last, a.run.N_channels), r.stride}.each([&](int k) { channels.push_back(k); });
    for (const int k : channels)
        ASSERT_TRUE(same_bits(a.fit.fit_pairs[k].model, b.fit.fit_pairs[k].model)) << where << ", channel " << k;
    const auto a_sides = side_spectra(a);
    const auto b_sides = side_spectra(b);
    for (std::size_t i = 0; i < a_sides.size(); ++i)
        for (int k = 0; k <= max_channels; ++k)
            ASSERT_TRUE(same_bits(a_sides[i]->y[k], b_sides[i]->y[k]))
                << where << ", side spectrum " << i << " (" << b_sides[i]->ParText << "), channel " << k;
}

// The deep-water Rrs goes from the optics to the residual in one loop over
// the channels; the residual, every model value and every side spectrum must
// be bit for bit those of the model evaluated channel by channel and summed
// as the residual's own loop sums it, for each case of deep_Rrs_cases.
TEST(PerChannelDeepRrs, OnePassResidualEqualsChannelByChannel) {
    const ResidualChannels channels{11, 597, 1};  // not a whole number of vectors
    for (const DeepRrsCase& c : deep_Rrs_cases()) {
        auto make = [&] { return deep_Rrs_state(c, channels); };
        auto in_one_pass = make();
        auto by_channel = make();
        evaluate_channel_by_channel(*by_channel);
        Simplex{*in_one_pass}.load_simplex_vertex(1);
        Simplex{*by_channel}.load_simplex_vertex(1);
        EXPECT_LT(in_one_pass->fit.trial_optics.last, in_one_pass->fit.trial_optics.first) << c.name;
        expect_same_evaluation(*in_one_pass, *by_channel, channels, c.name);
        // Vectors of eight lanes, of four and of two sum the residual alike.
        const test::EachVectorTarget every_target;
        for (const int64_t target : every_target.targets()) {
            const std::string target_name = every_target.use(target);
            auto narrower = make();
            Simplex{*narrower}.load_simplex_vertex(1);
            test::EachVectorTarget::use(0);
            EXPECT_TRUE(same_bits(narrower->fit.resid_sum, in_one_pass->fit.resid_sum))
                << c.name << ", " << target_name << ": " << narrower->fit.resid_sum << " / "
                << in_one_pass->fit.resid_sum;
        }
    }
}

// A grid finer than the fit step gives a residual over channels apart
// (stride > 1). The one loop takes them where they lie: residual, model
// values and side spectra bit for bit those of the model evaluated channel
// by channel, for every case, on ranges of whole vectors, of a partial last
// vector, of fewer channels than a vector and of one channel, for the
// strides compiled each of its own (2 to 4) and others, and on every
// instruction set this machine has.
TEST(PerChannelDeepRrs, OnePassOverChannelsApartEqualsChannelByChannel) {
    const ResidualChannels ranges[] = {
        {11, 597, 2},  {1, 651, 2},   {7, 600, 3}, {20, 41, 3},  {100, 164, 4}, {3, 651, 4},
        {50, 648, 5},  {100, 140, 7}, {1, 651, 16}, {2, 17, 3}, {300, 200, 2},
    };
    const test::EachVectorTarget every_target;
    for (const std::int64_t target : every_target.targets()) {
        const std::string target_name = every_target.use(target);
        for (const DeepRrsCase& c : deep_Rrs_cases())
            for (const ResidualChannels& r : ranges) {
                const std::string where = target_name + ", " + c.name + ", channels " +
                                          std::to_string(r.first) + ".." + std::to_string(r.last) + " by " +
                                          std::to_string(r.stride);
                auto in_one_pass = deep_Rrs_state(c, r);
                auto by_channel = deep_Rrs_state(c, r);
                evaluate_channel_by_channel(*by_channel);
                Simplex{*in_one_pass}.load_simplex_vertex(1);
                Simplex{*by_channel}.load_simplex_vertex(1);
                expect_same_evaluation(*in_one_pass, *by_channel, r, where);
                // The loop has summed the residual itself (else the fit's
                // residual would have summed it, and the values would be
                // those of the stages).
                auto probe = deep_Rrs_state(c, r);
                const PerChannelModel::ResidualRule rule{probe->spectra.spec_weight->y.data(),
                                                         probe->fit_tuning.fl_Res_log, probe->fit_tuning.res_mode, 0};
                PerChannelModel::ResidualSum sum;
                ASSERT_TRUE(with_bound_model(probe->fit.model_function, [&](auto& bound) {
                    sum = bound.evaluate_with_residual(ChannelRange{r.first, r.last, r.stride},
                                                       probe->fit.fit_pairs.data(), rule);
                })) << where;
                EXPECT_EQ(sum.summed, c.one_pass) << where;
                if (sum.summed) {
                    EXPECT_EQ(sum.weighted, by_channel->fit.resid_count) << where;
                }
            }
    }
}

// A whole inversion of the deep-water Rrs with the default fit plan on grids
// over 400-800 nm finer than its 1 nm step (every second channel of 651,
// every fourth of 1300, up to the last channel there can be), with and
// without the fluorescence of every trial vector: the fitted values, the
// residual and the number of passes, the model values and the side spectra
// are those of the fit that evaluates the model channel by channel, to the
// bit, on every instruction set this machine has.
TEST(PerChannelDeepRrs, FitOnAGridFinerThanTheFitStepEqualsChannelByChannel) {
    struct Grid {
        int channels;
        bool fluorescence;
    };
    const Grid grids[] = {{651, false}, {1300, false}, {651, true}};
    auto inversion = [](const Grid& g, bool by_channel) {
        auto owned = test::fit_state();
        State& s = *owned;
        test::fill_demo_spectra(s, 400, 400.0 / (g.channels - 1), g.channels);
        s.fit_tuning.fl_use_Ed = false;
        s.model_options.fl_use_R = false;
        s.model_options.fl_wv_Surf_inv = false;
        s.model_options.dsmpl = 0;
        s.model_options.fl_fluo = g.fluorescence;
        s.mode.spec_type = type_Rrs;
        s.mode.fl_above = true;
        s.mode.fl_shallow = false;
        s.params.z.fw = 0;
        ForwardModel{s}.calc_spectrum();
        *s.curves[1] = *ForwardModel{s}.result_spectrum(type_Rrs);
        for (int i = 1; i <= max_parameters; ++i) s.params.by_number(i)->actual = s.params.by_number(i)->fw;
        for (const auto& [number, start] : {std::pair{p_C0, 4.0}, std::pair{p_C_X, 2.5}, std::pair{p_C_Y, 0.5}}) {
            s.params.by_number(number)->fit = 1;
            s.params.by_number(number)->actual = start;
        }
        FitSetup setup{s};
        setup.set_fit_ranges();
        setup.set_model_function();
        if (by_channel) evaluate_channel_by_channel(s);
        s.run.fit_iterations = 0;
        FitPlan{s}.run_fit_plan();
        return owned;
    };
    const test::EachVectorTarget every_target;
    for (const std::int64_t target : every_target.targets()) {
        const std::string target_name = every_target.use(target);
        for (const Grid& g : grids) {
            const std::string where = target_name + ", " + std::to_string(g.channels) +
                                      " channels" + (g.fluorescence ? " with fluorescence" : "");
            auto fast = inversion(g, false);
            auto slow = inversion(g, true);
            // The residual of the steps over 400-800 nm takes channels apart.
            EXPECT_GT(FitSteps{*slow}.channel_stride(400, 1), 1) << where;
            EXPECT_GT(slow->run.fit_iterations, 10) << where;
            EXPECT_EQ(fast->run.fit_iterations, slow->run.fit_iterations) << where;
            EXPECT_TRUE(same_bits(fast->run.fit_residuum, slow->run.fit_residuum)) << where;
            for (int i = 1; i <= max_parameters; ++i)
                EXPECT_TRUE(same_bits(fast->params.by_number(i)->actual, slow->params.by_number(i)->actual))
                    << where << ", parameter " << i << ": " << fast->params.by_number(i)->actual << " / "
                    << slow->params.by_number(i)->actual;
            for (int k = 1; k <= max_channels; ++k)
                ASSERT_TRUE(same_bits(fast->fit.fit_pairs[k].model, slow->fit.fit_pairs[k].model))
                    << where << ", channel " << k;
            const auto fast_sides = side_spectra(*fast);
            const auto slow_sides = side_spectra(*slow);
            for (std::size_t i = 0; i < fast_sides.size(); ++i)
                for (int k = 0; k <= max_channels; ++k)
                    ASSERT_TRUE(same_bits(fast_sides[i]->y[k], slow_sides[i]->y[k]))
                        << where << ", side spectrum " << i << ", channel " << k;
        }
    }
}

}  // namespace
}  // namespace tavo
