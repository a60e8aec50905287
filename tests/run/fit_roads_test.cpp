// A spectrum inverted alone (a single inversion of the loaded measurement)
// and the same spectrum inverted as a file (an inversion of files) give the
// same fit, bit for bit: deep and shallow water, C_X fitted or not, with and
// without the analytic first estimates.

#include <gtest/gtest.h>

#include <array>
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

// What a fit ends with.
struct Fit {
    std::array<double, max_parameters + 1> values{};
    int iterations = 0;
    double residual = 0;
    spektrum fitted{};
    bool operator==(const Fit&) const = default;
};

// A host that keeps what the last fit ended with: the window shows it as the
// fit ends, before the run puts the depths back.
class FitHost : public ScreenlessHost<testing_support::ScriptedServices> {
  public:
    explicit FitHost(const State*& s) : s_(s) {}
    void process_messages() override {
        if (!s_ || s_->run.nr_curves != 2) return;
        for (int n = 1; n <= max_parameters; ++n) last.values[n] = s_->params.by_number(n)->actual;
        last.iterations = s_->run.fit_iterations;
        last.residual = s_->run.fit_residuum;
        last.fitted = s_->curves[2]->y;
    }
    Fit last;

  private:
    const State*& s_;
};

struct RoadCase {
    const char* name;
    uint8_t type;
    bool shallow;
    bool C_X_fitted;
    bool estimates;  // the switches of the analytic first estimates
    // f_rs from f, and f of bbW/bb (Morel and Gentili 1991): the estimates
    // then read the stored backscattering spectrum.
    bool f_of_bb = false;
};

void PrintTo(const RoadCase& c, std::ostream* os) { *os << c.name; }

class FitRoads : public ::testing::TestWithParam<RoadCase> {
  protected:
    void SetUp() override {
        fs::copy_file(std::string(TAVO_SOURCE_DIR) + "/TAVO4.INI", dir.path("TAVO4.INI"));
        fs::copy(std::string(TAVO_SOURCE_DIR) + "/data", dir.path("data"), fs::copy_options::recursive);
        // The spectrum: simulated by the program at the shipped values with
        // C[0] 3 (the second of a series), written as the file meas/B2.fwd.
        start_program();
        s->forward.fl_b_SaveFwd = true;
        s->batch.fl_batch = true;
        s->batch.fl_invert = false;
        s->batch.batch_par1 = p_C0;
        s->batch.batch_start1 = 1.5;
        s->batch.batch_end1 = 3;
        s->batch.batch_steps1 = 2;
        s->batch.batch_par2 = s->batch.batch_par3 = 0;
        s->directories.dir_svFwd = "meas";
        engine->StartButtonClick();
        ASSERT_TRUE(fs::exists(dir.path("meas/B2.fwd")));
    }
    // The program started from the shipped settings as a command-line run
    // starts it, with the settings of the case.
    void start_program() {
        host_state = nullptr;
        s = std::make_unique<State>();
        s->session.path_exe = dir.dir();
        ASSERT_TRUE(initialise_program(*s, {}));
        set_parameter_names(*s);
        const RoadCase& c = GetParam();
        s->mode.spec_type = c.type;
        s->mode.fl_shallow = c.shallow;
        s->params.zB.fit = c.shallow ? 1 : 0;
        s->params.C_X.fit = c.C_X_fitted ? 1 : 0;
        s->fit_tuning.fl_anzB = s->fit_tuning.fl_anX_Rsh = c.estimates;
        s->fit_tuning.fl_anX_R = s->fit_tuning.fl_anCY_R = c.estimates;
        if (c.f_of_bb) {
            s->model_options.Model_f_rs = 1;
            s->model_options.Model_f = 2;
        }
        s->params.C[0].actual = 1.2;
        s->params.C_X.actual = 0.8;
        s->params.C_Y.actual = 0.6;
        s->params.zB.actual = 3;
        s->directories.dir_svInv = "out";
        engine = std::make_unique<RunEngine>(*s, host);
        engine->window_setup(false);
        host_state = s.get();
    }
    void read_as(Attr_spec& meas) {
        meas.FName = "meas/B2.fwd";
        meas.Header = 10;
        meas.XColumn = 1;
        meas.YColumn = 2;
    }
    Fit alone(bool reset) {
        start_program();
        s->fit_tuning.fl_b_Reset = reset;
        read_as(*s->spectra.spec_meas);
        engine->load_measured_spectrum();
        EXPECT_EQ(engine->StartButtonClick().spectra_inverted, 1);
        return host.last;
    }
    Fit as_file(bool reset) {
        start_program();
        s->fit_tuning.fl_b_Reset = reset;
        read_as(*s->spectra.spec_meas);
        s->directories.mask_ldBatch = "meas/B2.fwd";
        s->batch.fl_batch = s->batch.fl_invert = s->batch.fl_read_file = true;
        EXPECT_EQ(engine->StartButtonClick().spectra_inverted, 1);
        return host.last;
    }

    testing_support::TempDir dir;
    const State* host_state = nullptr;
    FitHost host{host_state};
    std::unique_ptr<State> s;
    std::unique_ptr<RunEngine> engine;
};

TEST_P(FitRoads, ASpectrumAloneAndAsAFileGiveTheSameFit) {
    // With the reset of the start values the deep-water estimates of R do
    // not run, and the irradiance is fitted before an Rrs.
    for (const bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "start values reset" : "start values kept");
        const Fit single = alone(reset);
        ASSERT_GT(single.iterations, 0);
        const Fit file = as_file(reset);
        for (int n = 1; n <= max_parameters; ++n)
            EXPECT_EQ(single.values[n], file.values[n]) << s->par.name[n];
        EXPECT_EQ(single.iterations, file.iterations);
        EXPECT_EQ(single.residual, file.residual);
        EXPECT_TRUE(single.fitted == file.fitted);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FitRoads,
    ::testing::Values(RoadCase{"Rrs_deep", type_Rrs, false, true, true},
                      RoadCase{"Rrs_deep_C_X_not_fitted", type_Rrs, false, false, true},
                      RoadCase{"Rrs_shallow", type_Rrs, true, true, true},
                      RoadCase{"Rrs_shallow_C_X_not_fitted", type_Rrs, true, false, true},
                      RoadCase{"R_deep_estimates", type_R, false, true, true},
                      RoadCase{"R_deep_without_estimates", type_R, false, true, false},
                      RoadCase{"R_deep_C_X_not_fitted", type_R, false, false, true},
                      RoadCase{"R_shallow_estimates", type_R, true, true, true},
                      RoadCase{"R_shallow_without_estimates", type_R, true, true, false},
                      RoadCase{"R_shallow_C_X_not_fitted", type_R, true, false, true},
                      RoadCase{"Lu_deep", type_Lu, false, true, true},
                      RoadCase{"Lu_shallow", type_Lu, true, true, true},
                      RoadCase{"Rrs_shallow_f_rs_from_f", type_Rrs, true, true, true, true},
                      RoadCase{"R_shallow_f_of_bbW_over_bb", type_R, true, true, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavo
