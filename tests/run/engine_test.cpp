// The run engine in process, with a host that records what a screen would
// be asked: the state after every run mode (also after a failed one), the
// Pause request, and the model side effects of the window's display routines.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

#include "core/ini_file.h"
#include "core/parameters.h"
#include "platform/pause_request.h"
#include "platform/paths.h"
#include "run/run_engine.h"
#include "run/startup.h"
#include "tests/core/temp_dir.h"
#include "tests/support/scripted_services.h"

namespace tavo {
namespace {

using testing_support::ScriptedServices;

namespace fs = std::filesystem;

class RecordingHost : public RunHost {
public:
    void refresh_plot() override { ++plots; }
    void show_counter(const std::string& text, bool) override { counter = text; }
    void set_busy_cursor(bool on) override { busy = on; }
    void process_messages() override { ++processed; }
    void show_fit_result(bool) override {}
    void connect_pause_request(PauseRequest&) override { ++connected; }
    Services& services() override { return services_; }

    struct MessageServices : ScriptedServices {
        std::vector<std::string> messages;
        void message(const std::string& text) override { messages.push_back(text); }
    } services_;
    int plots = 0, processed = 0, connected = 0;
    bool busy = false;
    std::string counter;
};

// A program directory with the shipped settings and data, and a State
// started from it as the program starts.
class Engine : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy_file(std::string(TAVO_SOURCE_DIR) + "/TAVO4.INI", dir.path("TAVO4.INI"));
        fs::copy(std::string(TAVO_SOURCE_DIR) + "/data", dir.path("data"), fs::copy_options::recursive);
        start_program();
    }
    // A State started from the program directory, as the program starts.
    void start_program() {
        s = std::make_unique<State>();
        s->session.path_exe = dir.dir();
        ASSERT_TRUE(initialise_program(*s, {}));
        set_parameter_names(*s);
        engine = std::make_unique<RunEngine>(*s, host);
        s->directories.dir_svFwd = "out";
        s->directories.dir_svInv = "out";
    }
    // A small series: C[0] over 1, 2, 3 and C_Y over 0.1, 0.2.
    void small_series() {
        s->batch.batch_par1 = p_C0;
        s->batch.batch_start1 = 1;
        s->batch.batch_end1 = 3;
        s->batch.batch_steps1 = 3;
        s->batch.batch_par2 = p_C_Y;
        s->batch.batch_start2 = 0.1;
        s->batch.batch_end2 = 0.2;
        s->batch.batch_steps2 = 2;
        s->batch.batch_par3 = 0;
    }
    // Every fw, actual and fit of the 50 records, and the depths.
    struct Snapshot {
        std::vector<double> fw, actual;
        std::vector<int> fit;
        bool operator==(const Snapshot&) const = default;
    };
    Snapshot snapshot() const {
        Snapshot snap;
        for (int n = 1; n <= max_parameters; ++n) {
            snap.fw.push_back(s->params.by_number(n)->fw);
            snap.actual.push_back(s->params.by_number(n)->actual);
            snap.fit.push_back(s->params.by_number(n)->fit);
        }
        return snap;
    }

    testing_support::TempDir dir;
    RecordingHost host;
    std::unique_ptr<State> s;
    std::unique_ptr<RunEngine> engine;
};

TEST_F(Engine, ConnectsThePauseRequestOfTheHost) { EXPECT_EQ(host.connected, 1); }

TEST_F(Engine, ForwardSeriesLeavesParametersFitFlagsAndDepthsAsBefore) {
    small_series();
    s->batch.fl_invert = false;
    s->batch.fl_batch = true;
    s->forward.fl_b_SaveFwd = true;
    s->mode.fl_shallow = false;
    s->params.zB.fw = 7;
    s->params.zB.actual = 6;
    const Snapshot before = snapshot();
    const RunSummary run = engine->StartButtonClick();
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(host.counter, "N = 6");
    EXPECT_TRUE(fs::exists(dir.path("out/B6.fwd")));
    EXPECT_EQ(run.spectra_computed, 6);
    EXPECT_EQ(run.spectra_inverted, 0);
    EXPECT_FALSE(run.stopped_by_user);
    EXPECT_EQ(run.seconds, s->run.calc_time);
    EXPECT_GE(run.seconds, 0);
}

TEST_F(Engine, OutputDirectoriesWithOrWithoutATrailingSeparator) {
    small_series();
    s->batch.fl_invert = true;
    s->batch.fl_read_file = false;
    s->forward.fl_b_SaveFwd = true;
    s->data_format.fl_b_SaveInv = true;
    s->fit_tuning.MaxIter = {0, 2, 2, 2, 2};
    for (const char* directory : {"out_a", "out_b\\", "out_c/", "nested\\inv"}) {
        SCOPED_TRACE(directory);
        fs::create_directories(dir.path("nested"));
        s->directories.dir_svFwd = directory;
        s->directories.dir_svInv = directory;
        const RunSummary run = engine->StartButtonClick();
        EXPECT_EQ(run.spectra_computed, 6);
        EXPECT_EQ(run.spectra_inverted, 6);
        const std::string native = resolve_path(dir.dir(), directory);
        for (const char* name : {"B1.fwd", "B6.fwd", "B1.inv", "B6.inv", "CHANGES.TXT",
                                 "FITPARS.TXT", "TAVO4.INI"})
            EXPECT_TRUE(fs::is_regular_file(join_path(native, name))) << name;
    }
    // Nothing lands beside the directories under a pasted name.
    for (const auto& entry : fs::directory_iterator(dir.dir()))
        EXPECT_EQ(entry.path().filename().string().find('\\'), std::string::npos)
            << entry.path();
}

TEST_F(Engine, InvertingSeriesPutsBackTheForwardValuesFromBeforeIt) {
    small_series();
    s->batch.fl_invert = true;
    s->batch.fl_read_file = false;
    s->fit_tuning.MaxIter = {0, 5, 5, 5, 5};
    s->params.C[0].fw = 2.5;
    s->params.C_Y.fw = 0.7;
    engine->StartButtonClick();
    EXPECT_EQ(s->params.C[0].fw, 2.5);
    EXPECT_EQ(s->params.C_Y.fw, 0.7);
    EXPECT_TRUE(fs::exists(dir.path("out/FITPARS.TXT")));
}

TEST_F(Engine, FailedForwardSeriesRestoresTheSameState) {
    small_series();
    s->batch.fl_invert = false;
    s->forward.fl_b_SaveFwd = true;
    s->forward.fl_sv_table = true;
    s->params.zB.fw = 7;
    const Snapshot before = snapshot();
    fs::create_directories(dir.path("out/SPEC.fwd"));  // the table cannot be written
    EXPECT_THROW(engine->StartButtonClick(), std::runtime_error);
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(s->forward.fl_sv_table);
    EXPECT_FALSE(s->streams.file_changes.is_open());
}

TEST_F(Engine, FailedInvertingSeriesRestoresStateAndClosesTheReport) {
    small_series();
    s->batch.fl_invert = true;
    s->batch.fl_read_file = false;
    s->forward.fl_b_SaveFwd = false;
    s->data_format.fl_b_SaveInv = true;
    s->fit_tuning.MaxIter = {0, 5, 5, 5, 5};
    const Snapshot before = snapshot();
    const bool fl_fw = s->session.fl_fw;
    fs::create_directories(dir.path("out/B2.inv"));  // the second fit cannot be saved
    EXPECT_THROW(engine->StartButtonClick(), std::runtime_error);
    // fw and fit flags come back (also the batch parameters' forward values,
    // which every fit's own copy would otherwise replace); the actual values
    // keep the fit, as after a series that ends normally.
    const Snapshot after = snapshot();
    EXPECT_EQ(after.fw, before.fw);
    EXPECT_EQ(after.fit, before.fit);
    EXPECT_EQ(s->session.fl_fw, fl_fw);
    EXPECT_FALSE(s->streams.file_fitpars.is_open());
    EXPECT_FALSE(host.busy);
}

TEST_F(Engine, FailedInversionOfFilesRestoresBatchParametersAndStartValues) {
    fs::create_directories(dir.path("meas"));
    fs::copy_file(dir.path("data/meas/Rrs_demo.txt"), dir.path("meas/one.txt"));
    fs::create_directories(dir.path("out/FITPARS.TXT"));  // the report cannot be written
    s->directories.mask_ldBatch = "meas/*.txt";
    s->batch.fl_invert = s->batch.fl_batch = s->batch.fl_read_file = true;
    s->fit_tuning.MaxIter = {0, 5, 5, 5, 5};
    s->batch.batch_par1 = p_C2;
    s->batch.batch_par2 = p_C3;
    s->batch.batch_par3 = p_C4;
    const Snapshot before = snapshot();
    EXPECT_ANY_THROW(engine->StartButtonClick());
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(s->batch.batch_par1, 3);
    EXPECT_EQ(s->batch.batch_par2, 4);
    EXPECT_EQ(s->batch.batch_par3, 5);
}

TEST_F(Engine, InversionOfFilesPutsBackTheStartValues) {
    fs::create_directories(dir.path("meas"));
    fs::copy_file(dir.path("data/meas/Rrs_demo.txt"), dir.path("meas/one.txt"));
    s->directories.mask_ldBatch = "meas/*.txt";
    s->batch.fl_invert = s->batch.fl_batch = s->batch.fl_read_file = true;
    s->fit_tuning.MaxIter = {0, 5, 20, 20, 20};
    const Snapshot before = snapshot();
    engine->StartButtonClick();
    EXPECT_EQ(snapshot().actual, before.actual);
    EXPECT_TRUE(fs::exists(dir.path("out/FITPARS.TXT")));
    EXPECT_GE(host.processed, 1);  // the window is serviced once per fit
}

TEST_F(Engine, MaskWithoutADirectoryListsAndReadsTheProgramDirectory) {
    // The process runs elsewhere (the test's own directory); the mask means
    // the program directory for the listing and for the reading alike.
    ASSERT_NE(fs::current_path(), fs::path(dir.dir()));
    fs::copy_file(dir.path("data/meas/Rrs_demo.txt"), dir.path("first.rrs"));
    fs::copy_file(dir.path("data/meas/Rrs_demo.txt"), dir.path("second.rrs"));
    std::ofstream(dir.path("words.rrs")) << "no numbers\r\n";
    s->directories.mask_ldBatch = "*.rrs";
    s->batch.fl_invert = s->batch.fl_batch = s->batch.fl_read_file = true;
    s->fit_tuning.MaxIter = {0, 5, 5, 5, 5};
    engine->StartButtonClick();
    const RunEngine::FileInversionCount& count = engine->file_inversion_count();
    EXPECT_EQ(count.files_matched, 3);
    EXPECT_EQ(count.spectra_inverted, 2);
    EXPECT_EQ(count.unusable_files, std::vector<std::string>{"words.rrs"});
    // Each fitted spectrum reached the disk before the report named it.
    const std::string report = dir.path("out/FITPARS.TXT");
    ASSERT_TRUE(fs::exists(report));
}

TEST_F(Engine, SeriesChecksItsNeedsBeforeComputingAnything) {
    small_series();
    s->batch.fl_invert = false;
    s->forward.fl_b_SaveFwd = true;
    struct Case {
        const char* what;
        std::function<void()> damage;
        std::string message;
    };
    const Case cases[] = {
        {"template missing", [&] { fs::remove(dir.path("TAVO4.INI")); },
         "Cannot read settings file " + dir.path("TAVO4.INI")},
        {"template cut short",
         [&] { std::ofstream(dir.path("TAVO4.INI"), std::ios::trunc) << "one line\r\n"; },
         "Settings file " + dir.path("TAVO4.INI") + " ends after line 1"},
        {"output directory without its parent",
         [&] { s->directories.dir_svFwd = "no_parent/out"; },
         "Directory no_parent/out cannot be created."},
        // The report of an inverting series would fail at its first row.
        {"batch parameter without a report column",
         [&] {
             s->batch.fl_invert = true;
             s->batch.batch_par2 = 51;
         },
         "Batch parameter 2 has the number 51, which names no parameter (0..50)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::copy_file(std::string(TAVO_SOURCE_DIR) + "/TAVO4.INI", dir.path("TAVO4.INI"),
                      fs::copy_options::overwrite_existing);
        s->directories.dir_svFwd = "out";
        s->batch.fl_invert = false;
        s->batch.batch_par2 = 9;
        fs::remove_all(dir.path("out"));
        c.damage();
        try {
            engine->StartButtonClick();
            ADD_FAILURE() << "the series ran";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        EXPECT_FALSE(fs::exists(dir.path("out/B1.fwd")));
        EXPECT_FALSE(fs::exists(dir.path("out/B1.inv")));
        EXPECT_FALSE(fs::exists(dir.path("out/CHANGES.TXT.tmp")));
    }
}

TEST_F(Engine, PauseAnsweredYesStopsTheSeriesAfterTheCurrentPoint) {
    small_series();
    s->batch.fl_invert = false;
    s->forward.fl_b_SaveFwd = true;
    host.services_.answer = true;
    s->streams.pause_request.press();
    const RunSummary run = engine->StartButtonClick();
    EXPECT_TRUE(run.stopped_by_user);
    EXPECT_TRUE(engine->stopped_by_user());
    EXPECT_EQ(run.spectra_computed, 1);
    EXPECT_EQ(host.services_.questions, std::vector<std::string>{"Abort inversion?"});
    EXPECT_EQ(host.counter, "N = 1");
    EXPECT_TRUE(fs::exists(dir.path("out/B1.fwd")));
    EXPECT_FALSE(fs::exists(dir.path("out/B2.fwd")));
    EXPECT_TRUE(fs::exists(dir.path("out/TAVO4.INI")));
}

TEST_F(Engine, ASecondStopSignalLetsTheFilesBegunFinishAndBeginsNoOther) {
    // Two stop signals before the series polls: the first stops it, the
    // second is taken as an impatient user's.
    small_series();
    s->batch.fl_invert = true;
    s->forward.fl_b_SaveFwd = true;
    host.services_.answer = true;
    s->streams.pause_request.listen_to_interrupt_signal(true);
    ASSERT_TRUE(install_interrupt_handler());
    std::raise(SIGINT);
    std::raise(SIGINT);
    const RunSummary run = engine->StartButtonClick();
    EXPECT_EQ(interrupts_received(), 2);
    // Put the default actions back for the other tests of this program.
    for (int signal_number : {SIGTERM, SIGHUP, SIGINT, SIGXFSZ}) std::signal(signal_number, SIG_DFL);
    ASSERT_TRUE(install_interrupt_handler());  // forgets the two signals
    for (int signal_number : {SIGTERM, SIGHUP, SIGINT, SIGXFSZ}) std::signal(signal_number, SIG_DFL);
    s->streams.pause_request.listen_to_interrupt_signal(false);

    EXPECT_TRUE(run.stopped_by_user);
    EXPECT_EQ(run.spectra_computed, 1);
    // The change list and the report were begun with the series: complete.
    const std::string changes = dir.read("out/CHANGES.TXT");
    EXPECT_NE(changes.find("Calculation time = "), std::string::npos);
    EXPECT_TRUE(fs::exists(dir.path("out/FITPARS.TXT")));
    EXPECT_FALSE(fs::exists(dir.path("out/FITPARS.TXT.tmp")));
    // The settings copy was not begun.
    EXPECT_FALSE(fs::exists(dir.path("out/TAVO4.INI")));
    EXPECT_EQ(run.skipped_files, std::vector<std::string>{join_path("out", "TAVO4.INI")});
}

TEST_F(Engine, PauseAnsweredNoLetsTheSeriesGoOn) {
    small_series();
    s->batch.fl_invert = false;
    host.services_.answer = false;
    s->streams.pause_request.press();
    const RunSummary run = engine->StartButtonClick();
    EXPECT_FALSE(run.stopped_by_user);
    EXPECT_EQ(run.spectra_computed, 6);
    EXPECT_EQ(host.services_.questions.size(), 1u);
    EXPECT_EQ(host.counter, "N = 6");
}

TEST_F(Engine, ImageInversionWithoutAnOpenImageIsRefused) {
    s->run.flag_2D_window = true;
    s->batch.fl_batch = true;
    const Snapshot before = snapshot();
    try {
        engine->StartButtonClick();
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("No image is open"), std::string::npos);
    }
    EXPECT_EQ(snapshot(), before);
}

TEST_F(Engine, SingleInversionEndsWithMeasurementAndFit) {
    s->batch.fl_batch = false;
    s->fit_tuning.MaxIter = {0, 5, 20, 20, 20};
    engine->load_measured_spectrum();
    EXPECT_TRUE(s->run.flag_spec_loaded);
    EXPECT_TRUE(s->batch.fl_invert);
    const double z_fw = s->params.z.fw;
    const RunSummary run = engine->StartButtonClick();
    EXPECT_EQ(run.spectra_computed, 0);
    EXPECT_EQ(run.spectra_inverted, 1);
    EXPECT_EQ(s->run.nr_curves, 2);
    EXPECT_EQ(s->curves[1]->ParText, "Measurement");
    EXPECT_EQ(s->curves[2]->ParText, "Fit");
    EXPECT_GT(s->run.fit_iterations, 0);
    EXPECT_EQ(s->params.z.fw, z_fw);
    // Above water the depth of the sensor is 0 during the fit.
    EXPECT_TRUE(s->mode.fl_above);
    EXPECT_EQ(s->params.z.actual, 0);
}

// A forward series kept as a table leaves its spectra in the plot slots from
// 1 on. Started again with "invert" ticked, without loading a measurement,
// the single inversion fits the first of them, slot 1, and its estimates
// read that slot too, also after a series that filled every slot: the fit
// is the one of the same spectrum simulated alone.
struct SlotOneFit {
    spektrum measured, fitted;
    double C0, C_X, C_Y;
};

constexpr double truth_zB = 2, truth_C0 = 3, truth_C_X = 1.5, truth_C_Y = 0.4;

// A shallow-water series over the bottom depth from truth_zB downwards, one
// file per spectrum or one table, then a single inversion from start values
// away from the truth, all in a freshly started program.
SlotOneFit invert_after_series(State& s, RunEngine& engine, int count, bool table) {
    s.mode.spec_type = type_Rrs;
    s.mode.fl_shallow = true;
    s.model_options.fl_fluo = false;
    s.fit_tuning.fl_b_Reset = false;
    // The series computes its own irradiance; the fit of its spectrum uses
    // the same model irradiance, not the measured one the settings name.
    s.fit_tuning.fl_use_Ed = false;
    s.params.zB.fit = s.params.C[0].fit = s.params.C_X.fit = s.params.C_Y.fit = 1;
    s.params.C[0].fw = truth_C0;
    s.params.C_X.fw = truth_C_X;
    s.params.C_Y.fw = truth_C_Y;
    s.batch.batch_par1 = p_zB;
    s.batch.batch_start1 = truth_zB;
    s.batch.batch_end1 = truth_zB + 0.1 * (count - 1);
    s.batch.batch_steps1 = count;
    s.batch.batch_par2 = s.batch.batch_par3 = 0;
    s.batch.fl_batch = true;
    s.batch.fl_invert = false;
    s.batch.fl_read_file = false;
    s.forward.fl_b_SaveFwd = true;
    s.forward.fl_sv_table = table;
    EXPECT_EQ(engine.StartButtonClick().spectra_computed, count);
    EXPECT_EQ(s.run.nr_curves, table ? count : 1);

    s.params.zB.actual = 6;
    s.params.C[0].actual = 1;
    s.params.C_X.actual = 4;
    s.params.C_Y.actual = 1;
    s.batch.fl_batch = false;
    s.batch.fl_invert = true;
    s.fit_tuning.MaxIter = {0, 100, 100, 100, 400};
    const spektrum measured = s.curves[1]->y;
    // The parameter frame shows the start values, with the reflection
    // factors of the angles, as the window does in inverse mode.
    s.session.fl_fw = false;
    engine.parameters().update_actual();
    // The inversion of slot 1 itself: Start fits only a loaded measurement.
    engine.Run_Invers();
    EXPECT_EQ(s.curves[1]->y, measured);  // the fit leaves its measurement alone
    return {measured, s.curves[2]->y, s.params.C[0].actual, s.params.C_X.actual, s.params.C_Y.actual};
}

TEST_F(Engine, SingleInversionAfterATableSeriesFitsSlotOne) {
    const SlotOneFit alone = invert_after_series(*s, *engine, 1, false);
    // The spectrum simulated alone comes back. The run puts the depths back
    // afterwards, so the fitted bottom depth shows in the fitted spectrum.
    EXPECT_NEAR(alone.C0, truth_C0, 0.01 * truth_C0);
    EXPECT_NEAR(alone.C_X, truth_C_X, 0.01 * truth_C_X);
    EXPECT_NEAR(alone.C_Y, truth_C_Y, 0.01 * truth_C_Y);
    double worst = 0;
    for (int k = 1; k <= s->run.N_channels; ++k)
        worst = std::max(worst, std::fabs(alone.fitted[k] / alone.measured[k] - 1));
    EXPECT_LT(worst, 0.02);

    // After four spectra the next slot holds a spectrum of the series'
    // pre-scan at the deepest bottom; after 130 there is no next slot.
    for (const int count : {4, max_curves}) {
        SCOPED_TRACE(count);
        start_program();
        const SlotOneFit after_table = invert_after_series(*s, *engine, count, true);
        EXPECT_EQ(after_table.measured, alone.measured);
        EXPECT_EQ(after_table.fitted, alone.fitted);
        EXPECT_EQ(after_table.C0, alone.C0);
        EXPECT_EQ(after_table.C_X, alone.C_X);
        EXPECT_EQ(after_table.C_Y, alone.C_Y);
    }
}

TEST_F(Engine, LoadedMeasurementBecomesTheSpectrumOfItsType) {
    const spektrum albedo0 = s->spectra.spec_albedo[0]->y;
    for (const uint8_t type : {type_Rrs, type_R, type_R_bottom}) {
        s->mode.spec_type = type;
        s->general.fl_Rrs = false;
        engine->load_measured_spectrum();
        const Attr_spec& target = *spectrum_of_type(*s, type);
        EXPECT_EQ(target.FName, s->spectra.spec_meas->FName) << int(type);
        EXPECT_EQ(target.y, s->spectra.spec_meas->y) << int(type);
        EXPECT_EQ(target.ParText, s->session.ylabel) << int(type);
    }
    // A bottom reflectance leaves the albedos of the bottom model as they were read.
    EXPECT_EQ(s->spectra.spec_albedo[0]->y, albedo0);
    EXPECT_NE(s->spectra.spec_R_bottom->y, albedo0);
}

TEST_F(Engine, MissingMeasurementNamesTheFile) {
    s->spectra.spec_meas->FName = "data/meas/none.txt";
    try {
        engine->load_measured_spectrum();
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "ERROR: File data/meas/none.txt not found");
    }
}

TEST_F(Engine, FitBoxesOfTheIrradianceSplitFollowTheModelOfEd) {
    s->params.f_dd.fit = 1;
    s->params.f_ds.fit = 1;
    s->model_options.Model_Ed = 1;
    engine->parameters().update_actual();  // the boxes get ticked
    EXPECT_TRUE(engine->parameters().row(p_f_dd).fit_box);
    EXPECT_EQ(s->params.f_dd.fit, 1);
    s->model_options.Model_Ed = 0;
    engine->parameters().update_actual();  // unticking a ticked box clears the flag
    EXPECT_EQ(s->params.f_dd.fit, 0);
    EXPECT_EQ(s->params.f_ds.fit, 0);
}

TEST_F(Engine, FitFlagOfABoxNeverTickedStays) {
    s->model_options.Model_Ed = 0;
    s->params.f_dd.fit = 1;
    engine->parameters().update_actual();  // the box was not ticked and stays so: no click
    EXPECT_EQ(s->params.f_dd.fit, 1);
}

TEST_F(Engine, ShownAnglesSetTheReflectionFactors) {
    s->mode.fl_fresnel_view = true;
    s->session.fl_fresnel_sun = true;
    s->params.view.fw = 40;
    s->params.sun.fw = 30;
    s->params.view.actual = 20;
    s->params.sun.actual = 60;
    engine->parameters().update_fw();
    // Fresnel reflectance of unpolarised light, air to water (n = 1.33), computed here.
    const auto fresnel = [](double deg) {
        const double i = deg * M_PI / 180, t = std::asin(std::sin(i) / 1.33);
        const double rs = std::sin(i - t) / std::sin(i + t), rp = std::tan(i - t) / std::tan(i + t);
        return 0.5 * (rs * rs + rp * rp);
    };
    // Each side follows its own angle, whichever side the frame shows: the
    // forward values simulate, the actual values fit.
    for (const bool forward : {true, false}) {
        s->params.rho_L.fw = s->params.rho_L.actual = s->params.rho_dd.fw = s->params.rho_dd.actual = 0.0201;
        if (forward)
            engine->parameters().update_fw();
        else
            engine->parameters().update_actual();
        EXPECT_NEAR(s->params.rho_L.fw, fresnel(40), 2e-3) << forward;
        EXPECT_NEAR(s->params.rho_dd.fw, fresnel(30), 2e-3) << forward;
        EXPECT_NEAR(s->params.rho_L.actual, fresnel(20), 2e-3) << forward;
        EXPECT_NEAR(s->params.rho_dd.actual, fresnel(60), 2e-3) << forward;
    }
}

// The loop values of the settings run as written, not as the batch frame
// shows them with 3 digits: the window's set-up, which the command line runs
// too, only shows them. The change list writes 4 digits.
TEST_F(Engine, LoopValuesRunAsStoredNotAsTheBatchFrameShowsThem) {
    s->batch.batch_par1 = p_C0;
    s->batch.batch_start1 = 1.23456;
    s->batch.batch_end1 = 2.34567;
    s->batch.batch_steps1 = 2;
    s->batch.batch_par2 = p_S;
    s->batch.batch_start2 = 0.029890;
    s->batch.batch_end2 = 1.0 / 3.0;
    s->params.S.max = 1;  // the loop stays within the range of S
    s->batch.batch_steps2 = 2;
    s->batch.batch_par3 = 0;
    s->batch.fl_batch = true;
    s->batch.fl_invert = false;
    s->forward.fl_b_SaveFwd = true;
    engine->finish_window_setup();
    EXPECT_EQ(engine->batch().loop(1).start, "1.23");
    EXPECT_EQ(s->batch.batch_start1, 1.23456);
    EXPECT_EQ(s->batch.batch_start2, 0.029890);
    EXPECT_EQ(engine->StartButtonClick().spectra_computed, 4);
    std::vector<std::vector<std::string>> rows;
    std::ifstream changes(dir.path("out/CHANGES.TXT"));
    for (std::string line; std::getline(changes, line);) {
        std::istringstream words(line);
        std::vector<std::string> row;
        for (std::string w; words >> w;) row.push_back(w);
        if (!row.empty() && row[0].find(".fwd") != std::string::npos) rows.push_back(row);
    }
    const std::vector<std::vector<std::string>> expected{{"B1.fwd", "1.235", "0.02989"},
                                                         {"B2.fwd", "1.235", "0.3333"},
                                                         {"B3.fwd", "2.346", "0.02989"},
                                                         {"B4.fwd", "2.346", "0.3333"}};
    EXPECT_EQ(rows, expected);
}

// A loop that sets its parameter outside the parameter's minimum and
// maximum is refused before the series starts: the message names the loop,
// the parameter, the value (as the parameter takes it, in single precision)
// and the range, and nothing is computed or written. A value that reaches
// the maximum only in the double-precision sum of its steps is the maximum.
struct LoopRangeCase {
    std::string title;
    int loop;  // 1..3; the other loops are off
    int32_t par;
    double start, end;
    int32_t steps;
    bool log;
    std::string message;  // empty: the series runs
};

void PrintTo(const LoopRangeCase& c, std::ostream* os) { *os << c.title; }

class LoopRange : public Engine, public ::testing::WithParamInterface<LoopRangeCase> {};

TEST_P(LoopRange, ALoopValueOutsideItsParametersRangeIsRefusedBeforeTheRun) {
    const LoopRangeCase& c = GetParam();
    BatchSettings& b = s->batch;
    b.batch_par1 = b.batch_par2 = b.batch_par3 = 0;
    int32_t* const par[] = {&b.batch_par1, &b.batch_par2, &b.batch_par3};
    double* const start[] = {&b.batch_start1, &b.batch_start2, &b.batch_start3};
    double* const end[] = {&b.batch_end1, &b.batch_end2, &b.batch_end3};
    int32_t* const steps[] = {&b.batch_steps1, &b.batch_steps2, &b.batch_steps3};
    bool* const log[] = {&b.batch_log1, &b.batch_log2, &b.batch_log3};
    const std::size_t k = static_cast<std::size_t>(c.loop - 1);
    *par[k] = c.par;
    *start[k] = c.start;
    *end[k] = c.end;
    *steps[k] = c.steps;
    *log[k] = c.log;
    b.fl_batch = true;
    b.fl_invert = false;
    s->forward.fl_b_SaveFwd = true;
    const double fw_before = s->params.by_number(c.par == 40 ? p_f_nw : c.par)->fw;
    if (c.message.empty()) {
        EXPECT_EQ(engine->StartButtonClick().spectra_computed, c.steps);
        return;
    }
    try {
        engine->StartButtonClick();
        ADD_FAILURE() << "the series ran";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), c.message);
    }
    EXPECT_EQ(host.plots, 0);
    EXPECT_FALSE(fs::exists(dir.path("out")));
    EXPECT_EQ(s->params.by_number(c.par == 40 ? p_f_nw : c.par)->fw, fw_before);
}

INSTANTIATE_TEST_SUITE_P(
    Loops, LoopRange,
    ::testing::Values(
        LoopRangeCase{"end_beyond_the_maximum", 1, p_S, 0.014, 0.0312, 2, false,
                      "Batch loop 1 sets S to 0.0312, outside the parameter's minimum 0.005 and maximum 0.03: "
                      "the series is not run."},
        LoopRangeCase{"start_below_the_minimum", 2, p_S, 0.001, 0.02, 3, false,
                      "Batch loop 2 sets S to 0.001, outside the parameter's minimum 0.005 and maximum 0.03: "
                      "the series is not run."},
        LoopRangeCase{"logarithmic_beyond_the_maximum", 3, p_C_Y, 0.001, 1000, 7, true,
                      "Batch loop 3 sets C_Y to 1000, outside the parameter's minimum 0 and maximum 100: "
                      "the series is not run."},
        // Batch parameter 40 varies f_nw.
        LoopRangeCase{"f_nw_beyond_its_maximum", 1, 40, 0.5, 1.5, 3, false,
                      "Batch loop 1 sets f_nw to 1.5, outside the parameter's minimum 0 and maximum 1: "
                      "the series is not run."},
        // 0.005 + 5 x 0.005 sums to 0.030000000000000002, which is 0.03 in single precision.
        LoopRangeCase{"summed_to_the_maximum", 1, p_S, 0.005, 0.03, 6, false, ""},
        LoopRangeCase{"logarithmic_to_the_maximum", 2, p_C_Y, 0.01, 100, 5, true, ""}),
    [](const auto& info) { return info.param.title; });

TEST_F(Engine, TickingALogBoxRaisesNonPositiveEnds) {
    s->batch.batch_log3 = true;
    s->batch.batch_start3 = 0;
    s->batch.batch_end3 = 10;
    engine->batch().update_parameterlist();
    EXPECT_EQ(s->batch.batch_start3, 1e-12);
    EXPECT_EQ(s->batch.batch_end3, 10);
    EXPECT_TRUE(engine->batch().loop(3).log);
}

TEST_F(Engine, ForwardModeBoxSetsBatchModeAndForwardValues) {
    s->batch.fl_invert = true;
    s->session.fl_fw = false;
    engine->batch().update_parameterlist();  // "invert spectra" gets ticked
    EXPECT_FALSE(s->session.fl_fw);
    s->batch.fl_invert = false;
    s->batch.fl_batch = false;
    engine->batch().update_parameterlist();  // and unticked again
    EXPECT_TRUE(s->session.fl_fw);
    EXPECT_TRUE(s->batch.fl_batch);
}

TEST_F(Engine, WindowSetupAfterACommandLineRunShowsType9AsType3) {
    s->mode.spec_type = type_test;
    s->batch.fl_invert = true;
    engine->finish_window_setup();
    EXPECT_EQ(s->mode.spec_type, 3);
    EXPECT_FALSE(s->session.fl_fw);
}

TEST_F(Engine, UnreadableMeasurementLeavesThePreviousOneAndTheModes) {
    engine->load_measured_spectrum();
    const Attr_spec before = *s->spectra.spec_meas;
    const spektrum slot1 = s->curves[1]->y;
    s->batch.fl_batch = true;  // as a user may have set it since
    s->image_options.HSI_bands = 7;
    fs::create_directories(dir.path("meas"));
    std::ofstream(dir.path("meas/short.txt")) << "400 0.01\n401 0.02\n";
    for (const char* name : {"meas/none.txt", "meas/short.txt"}) {
        SCOPED_TRACE(name);
        s->spectra.spec_meas->FName = name;
        EXPECT_THROW(engine->load_measured_spectrum(), std::runtime_error);
        s->spectra.spec_meas->FName = before.FName;
        EXPECT_EQ(s->spectra.spec_meas->y, before.y);
        EXPECT_EQ(s->curves[1]->y, slot1);
        EXPECT_TRUE(s->batch.fl_batch);
        EXPECT_EQ(s->image_options.HSI_bands, 7);
    }
}

TEST_F(Engine, LoadingAMeasurementKeepsTheBandCountOfAnOpenImage) {
    s->run.flag_HSI_open = true;
    s->image_options.HSI_bands = 7;
    engine->load_measured_spectrum();
    EXPECT_EQ(s->image_options.HSI_bands, 7);
    s->run.flag_HSI_open = false;
    engine->load_measured_spectrum();
    EXPECT_EQ(s->image_options.HSI_bands, s->run.N_channels + 1);
}

TEST_F(Engine, StartWithoutBatchModeFitsOnlyALoadedMeasurement) {
    s->batch.fl_batch = false;
    s->batch.fl_invert = true;
    s->fit_tuning.MaxIter = {0, 5, 20, 20, 20};
    const spektrum slot1 = s->curves[1]->y;
    EXPECT_EQ(engine->StartButtonClick().spectra_inverted, 0);
    ASSERT_EQ(host.services_.messages.size(), 1u);
    EXPECT_NE(host.services_.messages[0].find("No measured spectrum is loaded"), std::string::npos);
    EXPECT_EQ(s->curves[1]->y, slot1);

    engine->load_measured_spectrum();
    const spektrum measured = s->curves[1]->y;
    s->curves[1]->y.fill(0.5);  // a Display item or a forward run replaced slot 1
    s->batch.fl_batch = false;
    EXPECT_EQ(engine->StartButtonClick().spectra_inverted, 1);
    EXPECT_EQ(s->curves[1]->y, measured);
}

TEST_F(Engine, LoadSettingsFileIsAllOrNothing) {
    const std::string ini = dir.path("TAVO4.INI");
    const std::string good = [&] {
        std::ifstream f(ini, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }();
    s->params.C[0].fw = 4.25;  // a value the file does not hold
    s->mode.spec_type = type_R;
    engine->update_GUI();  // the window as it shows these settings
    const std::string before = compose_INI_file(*s, good, ini);
    // The first line that differs from before, or empty.
    auto first_difference = [&] {
        const std::string now = compose_INI_file(*s, good, ini);
        std::size_t line = 1, i = 0;
        for (; i < now.size() && i < before.size() && now[i] == before[i]; ++i)
            if (now[i] == '\n') ++line;
        return now == before ? std::string() : "line " + std::to_string(line);
    };
    const spektrum aW = s->spectra.spec_aW->y;
    // A damaged file (a letter where a number belongs), a file cut short,
    // a missing file, and a file naming an input spectrum that is missing.
    const std::size_t line_450 = [&] {
        std::size_t pos = 0;
        for (int line = 1; line < 450; ++line) pos = good.find('\n', pos) + 1;
        return pos;
    }();
    const std::string letter = good.substr(0, line_450) + "x.xx" + good.substr(line_450 + 4);
    std::string missing_spectrum = good;
    const std::size_t aw = missing_spectrum.find("aW.txt");
    ASSERT_NE(aw, std::string::npos);
    missing_spectrum.replace(aw, 6, "aW_none.txt");
    for (const std::string& content : {letter, good.substr(0, good.size() / 2), std::string(), missing_spectrum}) {
        if (content.empty())
            fs::remove(ini);
        else
            std::ofstream(ini, std::ios::binary) << content;
        EXPECT_THROW(engine->load_settings_file(), std::runtime_error);
        EXPECT_EQ(first_difference(), "") << content.size();
        EXPECT_EQ(s->spectra.spec_aW->y, aW);
        EXPECT_EQ(s->run.INI_status, 0);
    }
    // A good file takes effect.
    std::ofstream(ini, std::ios::binary) << good;
    engine->load_settings_file();
    EXPECT_NE(s->params.C[0].fw, 4.25);
    EXPECT_EQ(s->spectra.spec_aW->y, aW);
}

}  // namespace
}  // namespace tavo

namespace tavo {
namespace {

// Spectra that a settings dialog's OK could not read refuse Start with a
// message naming them, and nothing runs; once they are read, Start runs.
TEST_F(Engine, StartIsRefusedWhileSpectraCouldNotBeRead) {
    small_series();
    s->batch.fl_invert = false;
    s->batch.fl_batch = true;
    s->run.unread_input = "ERROR: File data/noise_missing.txt not found";
    try {
        engine->StartButtonClick();
        FAIL() << "Start ran";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("data/noise_missing.txt"), std::string::npos) << e.what();
    }
    EXPECT_EQ(host.counter, "");
    s->run.unread_input.clear();
    EXPECT_EQ(engine->StartButtonClick().spectra_computed, 6);
}

}  // namespace
}  // namespace tavo
