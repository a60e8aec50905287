// One fit step carried out as an inversion runs it: fit record from the
// parameter records, measured values from a simulated spectrum, simplex over
// the per-channel model, and the result copied back.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "../model/model_fixture.h"
#include "fit/fit_ranges.h"
#include "fit/simplex.h"
#include "model/forward.h"

namespace tavo {
namespace {

struct InversionCase {
    std::string name;
    int spec_type;
    bool above;
    bool shallow;
    int third;  // number of the third fitted parameter: C_X (7), or C_D (36)
                // for absorption, which C_X does not change
};

class SimulatedInversion : public ::testing::TestWithParam<InversionCase> {};

TEST_P(SimulatedInversion, RecoversConcentrations) {
    const InversionCase& c = GetParam();
    auto s = test::demo_state();
    s->mode.spec_type = static_cast<uint8_t>(c.spec_type);
    s->mode.fl_above = c.above;
    s->mode.fl_shallow = c.shallow;
    s->general.fl_Rrs = false;
    s->model_options.dsmpl = 0;
    s->fit_tuning.fl_use_Ed = false;
    s->model_options.fl_wv_Surf_inv = s->forward.fl_wv_Surf;
    if (c.above) s->params.z.fw = 0;
    ForwardModel forward{*s};
    forward.calc_spectrum();
    const spektrum simulated = forward.result_spectrum(c.spec_type)->y;

    // Start values away from the simulated ones; bounds as a user would set them.
    for (int i = 1; i <= max_parameters; ++i) {
        Fitparameters& p = *s->params.by_number(i);
        p.actual = p.fw;
        p.min = -1e6;
        p.max = 1e6;
        p.fit = 0;
    }
    s->params.C[0].actual = 1;
    s->params.C[0].fit = 1;
    s->params.C[0].min = 0;
    s->params.C[0].max = 50;
    s->params.C_Y.actual = 0.5;
    s->params.C_Y.fit = 1;
    s->params.C_Y.min = 0;
    s->params.C_Y.max = 5;
    Fitparameters& third = *s->params.by_number(c.third);
    const double third_true = third.fw;
    third.actual = 2 * third.fw;
    third.fit = 1;
    third.min = 0;
    third.max = 50;

    s->fit_tuning.fit_min[1] = 400;
    s->fit_tuning.fit_max[1] = 800;
    s->fit_tuning.MaxIter[1] = 3000;
    s->fit_tuning.res_max = 1e-10;
    s->fit_tuning.res_mode = 2;
    s->run.fit_step = 1;
    s->run.fit_channel_step = 4;
    s->run.fit_iterations = 0;
    for (int k = 1; k <= s->run.N_channels; ++k) {
        s->fit.fit_pairs[k].meas = simulated[k];
        s->spectra.spec_weight->y[k] = 1;
    }

    FitSetup setup{*s};
    setup.set_fit_ranges();
    setup.set_model_function();
    setup.all_fitpar_to_param();
    for (int i = 1; i <= max_parameters; ++i) s->par.map[i] = s->par.fit[i] == 1 ? i : 0;
    Simplex simplex{*s};
    simplex.set_simplex_steps();
    simplex.init_simplex();
    simplex.run_simplex();
    setup.param_to_fitpar();

    EXPECT_NEAR(s->params.C[0].actual, 2, 2e-3) << c.name;
    EXPECT_NEAR(s->params.C_Y.actual, 0.2, 2e-4) << c.name;
    EXPECT_NEAR(third.actual, third_true, 1e-3 * third_true) << c.name;
    EXPECT_LE(s->run.fit_residuum, 1e-5) << c.name;
    EXPECT_LT(s->run.fit_iterations, 3000) << c.name;
    // Parameters not fitted keep their values.
    EXPECT_EQ(s->params.C_Mie.actual, s->params.C_Mie.fw);
    // The model values left in fit_pairs are those of the result.
    for (int k = s->fit.fit_ch_min[1]; k <= s->fit.fit_ch_max[1]; k += 4)
        ASSERT_NEAR(s->fit.fit_pairs[k].model, simulated[k], 1e-4 * std::fabs(simulated[k])) << k;
}

INSTANTIATE_TEST_SUITE_P(
    MainSpectrumTypes, SimulatedInversion,
    ::testing::Values(InversionCase{"Rrs_above_deep", 2, true, false, 7},
                      InversionCase{"Rrs_below_shallow", 2, false, true, 7},
                      InversionCase{"R_below_deep", 3, false, false, 7},
                      InversionCase{"a_deep", 5, true, false, 36}),
    [](const ::testing::TestParamInfo<InversionCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tavo
