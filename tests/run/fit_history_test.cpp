// A single inversion of the same measurement, settings and start values
// gives the same fit, digit for digit, whatever ran before it in the same
// program: nothing a series, an inversion of files, an image or an earlier
// fit leaves behind reaches the next fit.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/parameters.h"
#include "core/state.h"
#include "run/run_engine.h"
#include "run/screenless_host.h"
#include "run/startup.h"
#include "tests/core/temp_dir.h"
#include "tests/support/scripted_services.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;

// The fitted concentrations, the iterations and the fitted spectrum.
struct Fit {
    double C0, C_X, C_Y;
    int iterations;
    spektrum fitted;
};

class FitHistory : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        fs::copy_file(std::string(TAVO_SOURCE_DIR) + "/TAVO4.INI", dir.path("TAVO4.INI"));
        fs::copy(std::string(TAVO_SOURCE_DIR) + "/data", dir.path("data"), fs::copy_options::recursive);
    }
    // The program as the window starts it from the shipped settings, with
    // fluorescence as the test's parameter says.
    void start_window() {
        s = std::make_unique<State>();
        s->session.path_exe = dir.dir();
        ASSERT_TRUE(initialise_program(*s, {}));
        set_parameter_names(*s);
        engine = std::make_unique<RunEngine>(*s, host);
        s->model_options.fl_fluo = GetParam();
        engine->finish_window_setup();
        s->directories.dir_svFwd = s->directories.dir_svInv = "out";
    }
    // File > Load of the demonstration measurement, then Start.
    Fit single_inversion() {
        s->spectra.spec_meas->FName = "data/meas/Rrs_demo.txt";
        engine->load_measured_spectrum();
        EXPECT_EQ(engine->StartButtonClick().spectra_inverted, 1);
        return {s->params.C[0].actual, s->params.C_X.actual, s->params.C_Y.actual, s->run.fit_iterations,
                s->curves[2]->y};
    }

    testing_support::TempDir dir;
    ScreenlessHost<testing_support::ScriptedServices> host;
    std::unique_ptr<State> s;
    std::unique_ptr<RunEngine> engine;
};

TEST_P(FitHistory, SingleInversionIsTheSameAfterEveryRoad) {
    start_window();
    const Fit fresh = single_inversion();
    // The measurement holds fluorescence: without it in the model C[0] comes back lower.
    EXPECT_NEAR(fresh.C0, GetParam() ? 2.0 : 1.957, 0.01);
    EXPECT_NEAR(fresh.C_X, 2, 0.02);
    EXPECT_NEAR(fresh.C_Y, 0.3, 0.003);

    struct Road {
        const char* name;
        std::function<void()> run;
    };
    const std::vector<Road> roads{
        {"the same inversion once more", [] {}},
        {"the shipped forward series",
         [&] {
             s->batch.fl_invert = false;
             s->batch.fl_batch = true;
             EXPECT_EQ(engine->StartButtonClick().spectra_computed, 121);
         }},
        {"a forward series with inversion",
         [&] {
             s->batch.fl_invert = true;
             s->batch.fl_batch = true;
             s->batch.fl_read_file = false;
             engine->StartButtonClick();
         }},
        {"an inversion of files",
         [&] {
             fs::create_directories(dir.path("meas"));
             fs::copy_file(dir.path("data/meas/Rrs_demo.txt"), dir.path("meas/a.txt"));
             s->directories.mask_ldBatch = "meas/*.txt";
             s->batch.fl_invert = true;
             s->batch.fl_batch = true;
             s->batch.fl_read_file = true;
             EXPECT_EQ(engine->StartButtonClick().spectra_inverted, 1);
         }},
        {"an image opened and closed",
         [&] {
             s->image_options.flag_ENVI = true;
             engine->load_image(dir.path("data/image/demo.bil"));
             engine->close_image();
         }},
        {"an edit of the aerosol in the parameter frame and back",
         [&] {
             const std::string alpha = engine->parameters().row(p_alpha).text;
             engine->parameters().edit_changed(p_alpha, "1.7");
             engine->parameters().edit_changed(p_alpha, alpha);
         }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        start_window();
        std::vector<double> start_values;
        for (int n = 1; n <= max_parameters; ++n) start_values.push_back(s->params.by_number(n)->actual);
        single_inversion();
        road.run();
        // A fit leaves its result as the next start values: the user types the same start values again.
        for (int n = 1; n <= max_parameters; ++n) s->params.by_number(n)->actual = start_values[n - 1];
        const Fit after = single_inversion();
        EXPECT_EQ(after.C0, fresh.C0);
        EXPECT_EQ(after.C_X, fresh.C_X);
        EXPECT_EQ(after.C_Y, fresh.C_Y);
        EXPECT_EQ(after.iterations, fresh.iterations);
        EXPECT_TRUE(after.fitted == fresh.fitted);
    }
}

INSTANTIATE_TEST_SUITE_P(Fluorescence, FitHistory, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "on" : "off"; });

}  // namespace
}  // namespace tavo
