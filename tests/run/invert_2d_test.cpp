// The image inversion through a scripted host: pixel order, area rules,
// masks, grey marks, neighbour start values, the Pause, the files written,
// and synthetic images made with the program's own forward model inverted
// back to their parameters.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <ostream>
#include <string>
#include <type_traits>

#include "core/ini_file.h"
#include "core/input_spectra.h"
#include "core/numbers.h"
#include "core/parameters.h"
#include "core/channels.h"
#include "fit/fit_ranges.h"
#include "fit/fit_steps.h"
#include "image/envi_header.h"
#include "model/analytic.h"
#include "model/forward.h"
#include "run/image_threads.h"
#include "run/run_engine.h"
#include "run/startup.h"
#include "tests/core/temp_dir.h"
#include "tests/image/image_fixture.h"
#include "tests/image/python_check.h"
#include "platform/concatenate.h"
#include "platform/directory_lock.h"
#include "tests/support/kill_points.h"
#include "tests/support/scripted_services.h"
#include "tests/support/special_files.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;
using testing_support::ScriptedServices;
using testing_support::TempDir;

int line_count(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    int n = 0;
    for (std::string l; std::getline(f, l);) ++n;
    return n;
}

struct Mark {
    int x, y, grey;
    bool operator==(const Mark&) const = default;
};

class ScriptedHost : public RunHost {
public:
    // With a State, each refresh records the fit it shows at channel 10.
    void refresh_plot() override {
        if (state) plotted.push_back(state->curves[2]->y[10]);
        if (on_refresh) on_refresh();
    }
    const State* state = nullptr;
    std::vector<double> plotted;
    void show_counter(const std::string&, bool) override {}
    void set_busy_cursor(bool) override {}
    void process_messages() override {}
    void show_fit_result(bool) override {}
    void panels_changed() override {
        if (on_panels) on_panels();
    }
    void connect_pause_request(PauseRequest& request) override { pause = &request; }
    Services& services() override { return services_; }
    void show_progress(int64_t position, int64_t maximum) override {
        progress.push_back(position);
        progress_maximum = maximum;
        // Before the pixel's fit: the fit runs with the Pause pressed.
        if (static_cast<int>(progress.size()) == press_pause_before_pixel) pause->press();
        if (on_progress) on_progress();
    }
    void mark_as_processed(int x, int y, int grey) override {
        marks.push_back({x, y, grey});
        if (static_cast<int>(marks.size()) == press_pause_after) pause->press();
        if (on_mark) on_mark(marks.back());
    }
    void draw_rectangle(int xmin, int xmax, int ymin, int ymax, uint32_t colour) override {
        rectangles.push_back({xmin, xmax, ymin, ymax, static_cast<int>(colour)});
    }

    ScriptedServices services_;
    PauseRequest* pause = nullptr;
    std::vector<Mark> marks;
    std::vector<int64_t> progress;
    int64_t progress_maximum = -1;
    std::vector<std::array<int, 5>> rectangles;
    int press_pause_after = -1;
    int press_pause_before_pixel = -1;  // the n-th pixel visited, masked ones counted
    std::function<void(const Mark&)> on_mark;  // called after each mark
    std::function<void()> on_progress;         // called after each progress report
    std::function<void()> on_refresh;          // called after each refresh of the plot
    std::function<void()> on_panels;           // called when the panels are to be shown again
};

// Water parameters of one pixel.
struct Water {
    double C0 = 2, C_X = 1, C_Y = 0.3, zB = 1000;
};

// A program directory with the shipped settings and data on a grid of 80
// channels (400 to 795 nm in 5 nm), a deep-water remote sensing reflectance
// model, and an engine on a scripted host.
class ImageInversion : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy_file(std::string(TAVO_SOURCE_DIR) + "/TAVO4.INI", dir.path("TAVO4.INI"));
        fs::copy(std::string(TAVO_SOURCE_DIR) + "/data", dir.path("data"), fs::copy_options::recursive);
        s.session.path_exe = dir.dir();
        ASSERT_TRUE(initialise_program(s, {}));
        set_parameter_names(s);
        s.data_format.fl_x_file = false;
        s.data_format.fl_fwhm = false;
        s.data_format.xmin_grid = 400;
        s.data_format.xmax_grid = 795;
        s.data_format.dx_grid = 5;
        load_model_spectra(s);
        ASSERT_EQ(s.run.msg_input_error, "");
        ASSERT_EQ(s.run.N_channels, 80);
        FitSetup{s}.set_fit_ranges();
        s.mode.spec_type = type_Rrs;
        s.mode.fl_shallow = false;
        s.model_options.fl_fluo = false;
        s.directories.dir_svFwd = s.directories.dir_svInv = s.directories.dir_svFit = "out";
        for (int i = 1; i <= max_parameters; ++i) s.params.by_number(i)->fit = 0;
        for (const int p : {p_C0, p_C_X, p_C_Y}) s.params.by_number(p)->fit = 1;
        s.params.C[0].actual = 1;
        s.params.C_X.actual = 2;
        s.params.C_Y.actual = 0.6;
        engine = std::make_unique<RunEngine>(s, host);
        host.services_.save_file = dir.path("result_3p.fit");
    }

    // The remote sensing reflectance of water w on the channels.
    std::vector<double> simulate(const Water& w) {
        const double C0 = s.params.C[0].fw, CX = s.params.C_X.fw, CY = s.params.C_Y.fw, zB = s.params.zB.fw;
        const bool shallow = s.mode.fl_shallow;
        s.session.fl_fw = true;
        s.params.C[0].fw = w.C0;
        s.params.C_X.fw = w.C_X;
        s.params.C_Y.fw = w.C_Y;
        s.params.zB.fw = w.zB;
        s.mode.fl_shallow = w.zB < 1000;
        ForwardModel{s}.calc_spectrum();
        const Attr_spec* r = ForwardModel{s}.result_spectrum(s.mode.spec_type);
        std::vector<double> v(r->y.begin() + 1, r->y.begin() + 1 + s.run.N_channels);
        s.params.C[0].fw = C0;
        s.params.C_X.fw = CX;
        s.params.C_Y.fw = CY;
        s.params.zB.fw = zB;
        s.mode.fl_shallow = shallow;
        return v;
    }

    // Writes a BIL float image of the given waters (masked pixels get -5 in
    // the mask band, the last band) and opens it without a header.
    void open_image(int w, int h, const std::function<Water(int, int)>& water,
                    const std::function<bool(int, int)>& valid = [](int, int) { return true; }) {
        std::map<std::tuple<double, double, double, double>, std::vector<double>> spectra;
        RawImageLayout l;
        l.samples = w;
        l.lines = h;
        l.bands = s.run.N_channels;
        l.datatype = 4;
        l.interleave = interleave_bil;
        const std::string bytes = test::encode_cube(l, [&](int64_t x, int64_t y, int64_t b) {
            if (b == l.bands && !valid(static_cast<int>(x), static_cast<int>(y))) return -5.0;
            const Water wt = water(static_cast<int>(x), static_cast<int>(y));
            auto& v = spectra[{wt.C0, wt.C_X, wt.C_Y, wt.zB}];
            if (v.empty()) v = simulate(wt);
            return v[static_cast<std::size_t>(b - 1)];
        });
        dir.write("img.bil", bytes);
        s.image_options.flag_ENVI = false;
        s.image_options.HSI_width = w;
        s.image_options.HSI_height = h;
        s.image_options.HSI_bands = s.run.N_channels;
        s.image_options.HSI_datatype = 4;
        s.image_options.HSI_interleave = interleave_bil;
        s.image_options.HSI_header = 0;
        s.image_options.HSI_yscale = 1;
        s.image_options.band_mask = s.run.N_channels;
        s.image_options.mask_below = -1;
        s.image_options.mask_above = 1e9f;
        engine->load_image(dir.path("img.bil"));
    }

    // The result image as floats, [line][layer][sample] for BIL.
    std::vector<float> result_values(const std::string& name = "result_3p.fit") {
        const std::string bytes = dir.read(name);
        std::vector<float> v(bytes.size() / 4);
        std::memcpy(v.data(), bytes.data(), v.size() * 4);
        return v;
    }

    TempDir dir;
    State s;
    ScriptedHost host;
    std::unique_ptr<RunEngine> engine;
};

TEST_F(ImageInversion, WholeImageInColumnOrderWithItsFiles) {
    open_image(3, 2, [](int, int) { return Water{}; });
    host.progress.clear();  // the load's own progress
    ASSERT_TRUE(s.batch.fl_invert);
    ASSERT_FALSE(s.batch.fl_batch);
    s.image.area_x1 = 1;  // an area left from before plays no role in "invert image"
    s.image.area_x2 = 1;
    const double C0_actual = s.params.C[0].actual;
    const int32_t batch_par1 = s.batch.batch_par1;
    engine->StartButtonClick();
    const std::vector<Mark> order{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}};
    ASSERT_EQ(host.marks.size(), 6u);
    for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(host.marks[i].x, order[i].x) << i;
        EXPECT_EQ(host.marks[i].y, order[i].y) << i;
    }
    EXPECT_EQ(host.progress, (std::vector<int64_t>{0, 0, 0, 2, 2, 2}));
    EXPECT_EQ(host.progress_maximum, 2);
    EXPECT_TRUE(host.rectangles.empty());
    // The proposal: image name, "_", fitted parameters, "p.fit", in dir_svFit.
    ASSERT_EQ(host.services_.save_requests.size(), 1u);
    EXPECT_EQ(host.services_.save_requests[0], "out/img_3p.fit");
    EXPECT_EQ(s.directories.dir_svFit, dir.path("").substr(0, dir.path("").size() - 1));
    // 3 x 2 pixels, 3 parameters + residual + iterations.
    const std::vector<float> v = result_values();
    ASSERT_EQ(v.size(), 3u * 2 * 5);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            const auto at = [&](int k) { return v[static_cast<std::size_t>((y * 5 + k) * 3 + x)]; };
            EXPECT_NEAR(at(0), 2.0, 0.02) << x << " " << y;
            EXPECT_NEAR(at(1), 1.0, 0.02) << x << " " << y;
            EXPECT_NEAR(at(2), 0.3, 0.005) << x << " " << y;
            EXPECT_GE(at(3), 0.0f);
            EXPECT_GT(at(4), 0.0f);  // iterations
        }
    const std::string header = dir.read("result_3p.hdr");
    EXPECT_NE(header.find("\r\nbands = 5\r\n"), std::string::npos);
    EXPECT_NE(header.find("\r\n  Inverted: 6 of the 6 valid pixels of the area\r\n  CPU time:"), std::string::npos)
        << header;
    EXPECT_EQ(header.find("Stopped"), std::string::npos) << header;
    EXPECT_NE(header.find("  " + s.par.name[p_C0] + ", " + s.par.name[p_C_X] + ", " + s.par.name[p_C_Y] +
                          ", Resid, NIter }"),
              std::string::npos)
        << header;
    EXPECT_TRUE(fs::exists(dir.path("result_3p.TAVO4.par")));
    EXPECT_EQ(line_count(dir.path("result_3p.TAVO4.par")), line_count(dir.path("TAVO4.INI")));
    // Start values, batch parameters and area are as before the run.
    EXPECT_DOUBLE_EQ(s.params.C[0].actual, C0_actual);
    EXPECT_EQ(s.batch.batch_par1, batch_par1);
    EXPECT_EQ(s.image.area_x1, 1);
    EXPECT_EQ(s.image.area_x2, 1);
    // One read per image line.
    EXPECT_EQ(engine->image_reads(), 2);
}

// The layers of pixel (x, y) in a BIL result of w samples and n layers.
std::vector<float> pixel_layers(const std::vector<float>& v, int w, int n, int x, int y) {
    std::vector<float> out;
    for (int k = 0; k < n; ++k) out.push_back(v[static_cast<std::size_t>((y * n + k) * w + x)]);
    return out;
}

// The value of a whole-number keyword of an ENVI header text; -1 when missing.
int64_t header_number(const std::string& header, const std::string& key) {
    const std::size_t at = header.find("\r\n" + key + " = ");
    if (at == std::string::npos) return -1;
    return std::stoll(header.substr(at + key.size() + 5));
}

// An inversion killed before any of its renames and removals, as a separate
// process, over the files of an earlier result of another size: a header
// under the result name always describes the image beside it (its size) and
// has the complete settings copy beside it; a run completed after all those
// kills (their lock file and temporary files left behind) writes all three.
TEST_F(ImageInversion, KilledAtAnyNameChangeTheResultFilesThatRemainBelongTogether) {
    open_image(3, 2, [](int, int) { return Water{}; });
    s.fit_tuning.MaxIter = {0, 20, 20, 20, 20};
    const std::string fit = dir.path("result_3p.fit"), hdr = dir.path("result_3p.hdr"),
                      par = dir.path("result_3p.TAVO4.par");
    const int settings_lines = line_count(dir.path("TAVO4.INI"));
    const int kills = testing_support::kill_at_every_name_change(
        [&] {
            // A complete earlier result of 4 x 2 pixels and 5 layers.
            dir.write("result_3p.fit", std::string(4 * 2 * 5 * 4, '\0'));
            dir.write("result_3p.hdr", "ENVI\r\nsamples = 4\r\nlines = 2\r\nbands = 5\r\ndata type = 4\r\n");
            fs::copy_file(dir.path("TAVO4.INI"), par, fs::copy_options::overwrite_existing);
        },
        [&] { engine->StartButtonClick(); },
        [&](int n, bool completed) {
            if (completed) {
                EXPECT_TRUE(fs::exists(hdr));
            }
            if (!fs::exists(hdr)) return;
            const std::string header = dir.read("result_3p.hdr");
            const int64_t bytes = header_number(header, "samples") * header_number(header, "lines") *
                                  header_number(header, "bands") * 4;
            if (completed) {
                EXPECT_EQ(header_number(header, "samples"), 3);
            }
            ASSERT_TRUE(fs::exists(fit)) << n;
            EXPECT_EQ(static_cast<int64_t>(fs::file_size(fit)), bytes) << "killed at " << n;
            EXPECT_EQ(line_count(par), settings_lines) << "killed at " << n;
        });
    EXPECT_GE(kills, 3);
}

// While a run holds the result name, a second run into the same name stops
// before its first pixel and names the file; the files stay as they were.
TEST_F(ImageInversion, AResultNameInUseByAnotherRunIsRefused) {
    open_image(3, 2, [](int, int) { return Water{}; });
    dir.write("result_3p.fit", "earlier");
    NameLock other;
    ASSERT_TRUE(other.lock(dir.path("result_3p.fit")));
    try {
        engine->StartButtonClick();
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("The result image " + dir.path("result_3p.fit") +
                                             " is being written by another run (process " +
                                             std::to_string(::getpid()) + ")"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_TRUE(host.marks.empty());
    EXPECT_EQ(dir.read("result_3p.fit"), "earlier");
    // Released, the name is free again, and the run removes its lock file.
    other.unlock();
    EXPECT_FALSE(fs::exists(NameLock::lock_file_name(dir.path("result_3p.fit"))));
    s.fit_tuning.MaxIter = {0, 20, 20, 20, 20};
    engine->StartButtonClick();
    EXPECT_EQ(fs::file_size(dir.path("result_3p.fit")), 3u * 2 * 5 * 4);
    EXPECT_FALSE(fs::exists(NameLock::lock_file_name(dir.path("result_3p.fit"))));
}

// A result name that would write one of the run's files over one of its
// inputs or over another of its own files is refused before the first
// pixel, naming both; every input keeps its bytes.
TEST_F(ImageInversion, AResultNamedLikeAnInputOrItsOwnFilesIsRefused) {
    open_image(3, 2, [](int, int) { return Water{}; });
    dir.write("img.hdr", "the input's header");
    fs::create_symlink(dir.path("img.bil"), dir.path("link.bil"));
    const std::string image = dir.read("img.bil"), settings = dir.read("TAVO4.INI");
    const struct {
        const char* result;
        std::string refused;  // what the message says the result would replace
    } cases[] = {
        {"img.bil", "image " + dir.path("img.bil") + " over the input image"},
        {"img.hdr", "over the header of the input image " + dir.path("img.hdr")},
        {"img.fit", "header " + dir.path("img.hdr") + " over the header of the input image"},
        {"link.bil", "over the input image " + dir.path("img.bil")},
        {"TAVO4.INI", "over the settings file"},
        {"x.hdr", "would write its image and its header under one name, " + dir.path("x.hdr")},
    };
    for (const auto& c : cases) {
        host.services_.save_file = dir.path(c.result);
        try {
            engine->StartButtonClick();
            ADD_FAILURE() << c.result << ": no error";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.refused), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("Nothing was computed."), std::string::npos) << e.what();
        }
        EXPECT_TRUE(host.marks.empty()) << c.result;
        EXPECT_EQ(dir.read("img.bil"), image) << c.result;
        EXPECT_EQ(dir.read("img.hdr"), "the input's header") << c.result;
        EXPECT_EQ(dir.read("TAVO4.INI"), settings) << c.result;
        EXPECT_FALSE(fs::exists(dir.path("x.hdr"))) << c.result;
    }
}

// A folder, a named pipe, a socket, a device or a link to one at any name
// the run writes (the image, its header, the settings copy and the copy's
// backup) is refused before the first pixel, naming the file and what stands
// there; it stays what it was, and the earlier result's files keep their bytes.
TEST_F(ImageInversion, NoSpecialFileAtAResultNameIsReplaced) {
    open_image(3, 2, [](int, int) { return Water{}; });
    const std::string names[] = {"result_3p.fit", "result_3p.hdr", "result_3p.TAVO4.par", "result_3p.TAVO4.par.bak"};
    for (const std::string& name : names)
        for (const auto& c : testing_support::special_cases()) {
            for (const std::string& other : names) dir.write(other, "earlier " + other);
            const std::string at = dir.path(name);
            testing_support::remove_special(at);
            if (!testing_support::plant_special(c, at)) {
                ASSERT_TRUE(testing_support::device_not_allowed(c)) << at;
                continue;  // devices cannot be made without privilege
            }
            const auto before = testing_support::special_types(at);
            const std::string where = name + " with " + c.words;
            try {
                engine->StartButtonClick();
                ADD_FAILURE() << where << ": no error";
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(std::string(e.what()), "Cannot write file " + at + ": " + c.words +
                                                     " has that name, not a file. Nothing was computed.");
            }
            EXPECT_TRUE(host.marks.empty()) << where;
            EXPECT_EQ(testing_support::special_types(at), before) << where;
            for (const std::string& other : names)
                if (other != name) {
                    EXPECT_EQ(dir.read(other), "earlier " + other) << where;
                }
            testing_support::remove_special(at);
        }
    // The same names free again: the run writes its files.
    for (const std::string& name : names) fs::remove(dir.path(name));
    s.fit_tuning.MaxIter = {0, 20, 20, 20, 20};
    engine->StartButtonClick();
    EXPECT_EQ(fs::file_size(dir.path("result_3p.fit")), 3u * 2 * 5 * 4);
    EXPECT_TRUE(fs::is_regular_file(dir.path("result_3p.hdr")));
}

// File > Load image through the engine: the progress bar follows the lines
// of the image, and Pause answered Yes to "Stop loading the image?" stops
// the load, after which no image is open; answered No, the load goes on.
TEST_F(ImageInversion, LoadingAnImageShowsProgressAndStopsOnPause) {
    open_image(3, 200, [](int, int) { return Water{}; });
    EXPECT_TRUE(s.run.flag_HSI_open);
    EXPECT_EQ(host.progress_maximum, 200);
    ASSERT_FALSE(host.progress.empty());
    EXPECT_EQ(host.progress.back(), 200);
    EXPECT_EQ(host.progress.size(), 101u);  // every second line and the end

    for (const bool stop : {false, true}) {
        host.progress.clear();
        host.services_.questions.clear();
        host.services_.answers = {stop};
        host.on_progress = [&] {
            if (host.progress.size() == 10) host.pause->press();
        };
        if (stop) {
            EXPECT_THROW(engine->load_image(dir.path("img.bil")), ImageLoadStopped);
        } else {
            engine->load_image(dir.path("img.bil"));
        }
        EXPECT_EQ(host.services_.questions, std::vector<std::string>{"Stop loading the image?"}) << stop;
        EXPECT_EQ(s.run.flag_HSI_open, !stop);
        EXPECT_EQ(host.progress.back(), stop ? 18 : 200);
    }
}

TEST_F(ImageInversion, AreaGivenBackwardsIsSwappedOutlinedAndPutBack) {
    open_image(4, 3, [](int, int) { return Water{}; });
    s.batch.fl_invert = false;
    s.batch.fl_batch = true;  // "invert area"
    s.image.area_x1 = 2;
    s.image.area_x2 = 1;
    s.image.area_y1 = 2;
    s.image.area_y2 = 1;
    engine->StartButtonClick();
    ASSERT_EQ(host.rectangles.size(), 1u);
    EXPECT_EQ(host.rectangles[0], (std::array<int, 5>{1, 1, 1, 1, 255}));
    ASSERT_EQ(host.marks.size(), 4u);
    EXPECT_EQ(host.marks[0].x, 1);
    EXPECT_EQ(host.marks[0].y, 1);
    EXPECT_EQ(host.marks[3].x, 2);
    EXPECT_EQ(host.marks[3].y, 2);
    const std::vector<float> v = result_values();
    ASSERT_EQ(v.size(), 4u * 3 * 5);
    EXPECT_EQ(pixel_layers(v, 4, 5, 0, 0), std::vector<float>(5, 0.0f));
    EXPECT_EQ(pixel_layers(v, 4, 5, 3, 2), std::vector<float>(5, 0.0f));
    EXPECT_NEAR(pixel_layers(v, 4, 5, 2, 2)[0], 2.0, 0.02);
    EXPECT_EQ(s.image.area_x1, 2);
    EXPECT_EQ(s.image.area_x2, 1);
    EXPECT_EQ(s.image.area_y1, 2);
    EXPECT_EQ(s.image.area_y2, 1);
}

TEST_F(ImageInversion, AreaReachingBeyondTheImageIsClampedToIt) {
    open_image(4, 3, [](int, int) { return Water{}; });
    s.batch.fl_invert = false;
    s.batch.fl_batch = true;
    s.image.area_x1 = 1;
    s.image.area_x2 = 99;
    s.image.area_y1 = 0;
    s.image.area_y2 = 0;  // 0: the last line
    s.fit_tuning.MaxIter = {0, 20, 20, 20, 20};
    engine->StartButtonClick();
    ASSERT_EQ(host.marks.size(), 9u);
    EXPECT_EQ(host.marks.front(), (Mark{1, 0, host.marks.front().grey}));
    EXPECT_EQ(host.marks.back().x, 3);
    EXPECT_EQ(host.marks.back().y, 2);
}

TEST_F(ImageInversion, NoFittedParameterStillWritesTwoZeroLayersAndTheFiles) {
    open_image(3, 2, [](int, int) { return Water{}; });
    for (const int p : {p_C0, p_C_X, p_C_Y}) s.params.by_number(p)->fit = 0;
    host.services_.save_file = dir.path("result_0p.fit");
    engine->StartButtonClick();
    EXPECT_EQ(host.services_.save_requests.at(0), "out/img_0p.fit");
    EXPECT_TRUE(host.marks.empty());
    EXPECT_EQ(result_values("result_0p.fit"), std::vector<float>(3 * 2 * 2, 0.0f));
    const std::string header = dir.read("result_0p.hdr");
    EXPECT_NE(header.find("\r\nbands = 2\r\n"), std::string::npos);
    EXPECT_NE(header.find("\r\n  Resid, NIter }\r\n"), std::string::npos) << header;
    EXPECT_TRUE(fs::exists(dir.path("result_0p.TAVO4.par")));
}

TEST_F(ImageInversion, MaskedPixelsStayZeroAndUnmarked) {
    open_image(3, 2, [](int, int) { return Water{}; }, [](int x, int y) { return !(x == 1 && y == 0); });
    EXPECT_EQ(s.image.n_masked, 1);
    s.fit_tuning.MaxIter = {0, 20, 20, 20, 20};
    engine->StartButtonClick();
    ASSERT_EQ(host.marks.size(), 5u);
    for (const Mark& m : host.marks) EXPECT_FALSE(m.x == 1 && m.y == 0);
    const std::vector<float> v = result_values();
    EXPECT_EQ(pixel_layers(v, 3, 5, 1, 0), std::vector<float>(5, 0.0f));
    EXPECT_GT(pixel_layers(v, 3, 5, 2, 0)[4], 0.0f);
    EXPECT_NE(dir.read("result_3p.hdr").find("masked: 1"), std::string::npos);
}

TEST_F(ImageInversion, ProcessedPixelsAreMarkedInTheGreyOfThePreviewParameter) {
    open_image(2, 1, [](int, int) { return Water{}; });
    s.fit_tuning.MaxIter = {0, 20, 20, 20, 20};
    s.image_options.Prv_par = p_C0;
    s.image_options.Prv_min = 0;
    s.image_options.Prv_max = 1;  // the fitted C[0] lies above: white
    engine->StartButtonClick();
    ASSERT_EQ(host.marks.size(), 2u);
    EXPECT_EQ(host.marks[0].grey, 255);
    host.marks.clear();
    s.image_options.Prv_par = 0;  // none: black, never an index outside the parameters
    s.image_options.HSI_updt = 0;  // the plot follows every column instead of dividing by zero
    engine->StartButtonClick();
    ASSERT_EQ(host.marks.size(), 2u);
    EXPECT_EQ(host.marks[1].grey, 0);
}

TEST_F(ImageInversion, FirstLineStartsFromTheStartValuesUpToColumnNAvg) {
    // One line of identical pixels: a fit from the start values always takes
    // the same passes; one from the fitted neighbours starts at the solution.
    open_image(20, 1, [](int, int) { return Water{}; });
    s.fit_tuning.fl_anX_R = s.fit_tuning.fl_anCY_R = false;
    s.image_options.N_avg_2D = 15;
    engine->StartButtonClick();
    const std::vector<float> v = result_values();
    const auto iterations = [&](int x) { return pixel_layers(v, 20, 5, x, 0)[4]; };
    for (int x = 1; x <= 15; ++x) EXPECT_EQ(iterations(x), iterations(0)) << x;
    for (int x = 16; x < 20; ++x) {
        EXPECT_LT(iterations(x), iterations(0)) << x;
        EXPECT_NEAR(pixel_layers(v, 20, 5, x, 0)[0], 2.0, 0.02) << x;
    }
}

TEST_F(ImageInversion, PauseAnsweredYesStopsAfterThePixelAndWritesWhatIsDone) {
    open_image(3, 2, [](int, int) { return Water{}; });
    s.fit_tuning.MaxIter = {0, 20, 20, 20, 20};
    host.press_pause_after = 2;
    host.services_.answers = {true};
    engine->StartButtonClick();
    EXPECT_TRUE(engine->stopped_by_user());
    EXPECT_EQ(host.services_.questions, std::vector<std::string>{"Abort inversion?"});
    ASSERT_EQ(host.marks.size(), 2u);
    const std::vector<float> v = result_values();
    ASSERT_EQ(v.size(), 3u * 2 * 5);
    EXPECT_GT(pixel_layers(v, 3, 5, 1, 0)[4], 0.0f);
    EXPECT_EQ(pixel_layers(v, 3, 5, 2, 0), std::vector<float>(5, 0.0f));
    EXPECT_EQ(pixel_layers(v, 3, 5, 0, 1), std::vector<float>(5, 0.0f));
    // The header says how far the run came: the zeros after the stop are no
    // masked pixels.
    const std::string header = dir.read("result_3p.hdr");
    EXPECT_NE(header.find("  Pixels: 6, masked: 0\r\n  Inverted: 2 of the 6 valid pixels of the area\r\n"
                          "  Stopped by the user after sample 1 of line 0: the valid pixels after it were not "
                          "inverted (all layers 0, NIter 0)\r\n  CPU time:"),
              std::string::npos)
        << header;
    EXPECT_TRUE(fs::exists(dir.path("result_3p.TAVO4.par")));
}

// A pixel with a value that is not a number in a band other than the mask
// band is left out and counted; when every valid pixel is such, the run fails.
TEST_F(ImageInversion, PixelsWithValuesThatAreNoNumbersAreLeftOutAndCounted) {
    open_image(3, 2, [](int, int) { return Water{}; });
    s.fit_tuning.MaxIter = {0, 20, 20, 20, 20};
    std::string bytes = dir.read("img.bil");
    const auto put_nan = [&](int x, int y, int band) {
        const float v = std::nanf("");
        std::memcpy(&bytes[static_cast<std::size_t>(((y * s.run.N_channels + band - 1) * 3 + x) * 4)], &v, 4);
    };
    put_nan(1, 0, 3);
    dir.write("img.bil", bytes);
    engine->load_image(dir.path("img.bil"));
    engine->StartButtonClick();
    const std::vector<float> v = result_values();
    EXPECT_EQ(pixel_layers(v, 3, 5, 1, 0), std::vector<float>(5, 0.0f));
    for (const float value : v) EXPECT_TRUE(std::isfinite(value));
    EXPECT_GT(pixel_layers(v, 3, 5, 2, 0)[4], 0.0f);
    const std::string header = dir.read("result_3p.hdr");
    EXPECT_NE(header.find("  Inverted: 5 of the 6 valid pixels of the area\r\n  Not inverted: 1 valid pixels whose "
                          "values or fit results are not finite numbers (all layers 0, NIter 0)\r\n"),
              std::string::npos)
        << header;

    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 2; ++y) put_nan(x, y, 1);
    dir.write("img.bil", bytes);
    engine->load_image(dir.path("img.bil"));
    fs::remove(dir.path("result_3p.fit"));
    EXPECT_THROW(
        try { engine->StartButtonClick(); } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("No pixel inverted: the 6 valid pixels of"), std::string::npos)
                << e.what();
            throw;
        },
        std::runtime_error);
    EXPECT_FALSE(fs::exists(dir.path("result_3p.fit")));
}

TEST_F(ImageInversion, AnAreaOfMaskedPixelsOnlyIsAFailureAndWritesNothing) {
    open_image(3, 2, [](int, int) { return Water{}; }, [](int, int) { return false; });
    EXPECT_EQ(s.image.n_masked, 6);
    try {
        engine->StartButtonClick();
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("No pixel inverted: every pixel of " + dir.path("img.bil") +
                                             " (samples 0-2, lines 0-1) is masked"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_TRUE(host.marks.empty());
    EXPECT_FALSE(fs::exists(dir.path("result_3p.fit")));
    EXPECT_FALSE(fs::exists(dir.path("result_3p.hdr")));
}

TEST_F(ImageInversion, PauseAnsweredNoGoesOn) {
    open_image(3, 1, [](int, int) { return Water{}; });
    s.fit_tuning.MaxIter = {0, 20, 20, 20, 20};
    host.press_pause_after = 1;
    host.services_.answers = {false};
    engine->StartButtonClick();
    EXPECT_FALSE(engine->stopped_by_user());
    EXPECT_EQ(host.marks.size(), 3u);
}

TEST_F(ImageInversion, CancelledResultFileInvertsAndWritesNothing) {
    open_image(3, 2, [](int, int) { return Water{}; });
    host.services_.save_file.reset();
    const double C0 = s.params.C[0].actual, CY = s.params.C_Y.actual;
    s.batch.batch_par2 = 9;
    engine->StartButtonClick();
    EXPECT_TRUE(host.marks.empty());
    EXPECT_FALSE(fs::exists(dir.path("result_3p.fit")));
    EXPECT_DOUBLE_EQ(s.params.C[0].actual, C0);
    EXPECT_DOUBLE_EQ(s.params.C_Y.actual, CY);
    EXPECT_EQ(s.batch.batch_par2, 9);
}

TEST_F(ImageInversion, WithoutTheHeaderTheBandsMustBeTheChannels) {
    open_image(3, 2, [](int, int) { return Water{}; });
    s.image_options.HSI_bands = 79;
    try {
        engine->StartButtonClick();
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("bands = 79 differs from the 80 channels"), std::string::npos)
            << e.what();
    }
    EXPECT_TRUE(host.marks.empty());
}

TEST_F(ImageInversion, SyntheticDeepWaterImageInvertsBackToItsConcentrations) {
    const auto water = [](int x, int y) { return Water{1.0 + x, 0.5 + 0.75 * y, 0.1 + 0.15 * x}; };
    open_image(4, 3, water);
    engine->StartButtonClick();
    const std::vector<float> v = result_values();
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            const std::vector<float> p = pixel_layers(v, 4, 5, x, y);
            const Water w = water(x, y);
            EXPECT_NEAR(p[0], w.C0, 0.02 * w.C0) << x << " " << y;
            EXPECT_NEAR(p[1], w.C_X, 0.02 * w.C_X) << x << " " << y;
            EXPECT_NEAR(p[2], w.C_Y, 0.02 * w.C_Y) << x << " " << y;
        }
    EXPECT_EQ(engine->image_reads(), 3);

    // GDAL and Spectral Python open the result with the layers' names.
    const std::string names = s.par.name[p_C0] + "|" + s.par.name[p_C_X] + "|" + s.par.name[p_C_Y] + "|Resid|NIter";
    const std::string file = dir.path("result_3p.fit");
    if (test::python_module_present(dir, "osgeo.gdal")) {
        bool ok = false;
        const std::string out = test::run_python(
            dir,
            "from osgeo import gdal\n"
            "d = gdal.Open('" + file + "')\n"
            "print(d.RasterXSize, d.RasterYSize, d.RasterCount)\n"
            "print('|'.join(d.GetRasterBand(i + 1).GetDescription() for i in range(d.RasterCount)))\n"
            "print(round(float(d.GetRasterBand(1).ReadAsArray()[2][3]), 1))\n",
            ok);
        ASSERT_TRUE(ok) << out;
        EXPECT_EQ(out, "4 3 5\n" + names + "\n4.0\n");
    } else {
        std::cout << "python3-gdal is not installed: the result is not opened with GDAL\n";
    }
    if (test::python_module_present(dir, "spectral")) {
        bool ok = false;
        const std::string out = test::run_python(
            dir,
            "import spectral.io.envi as envi\n"
            "img = envi.open('" + replace_extension(file, ".hdr") + "', '" + file + "')\n"
            "print(img.shape)\n"
            "print('|'.join(img.metadata['band names']))\n"
            "print(round(float(img.load()[2, 3, 0]), 1))\n",
            ok);
        ASSERT_TRUE(ok) << out;
        EXPECT_EQ(out, "(3, 4, 5)\n" + names + "\n4.0\n");
    } else {
        std::cout << "python3-spectral is not installed: the result is not opened with Spectral Python\n";
    }
}

TEST_F(ImageInversion, SyntheticShallowWaterImageInvertsBackToItsBottomDepth) {
    s.mode.fl_shallow = true;
    for (int i = 1; i <= max_parameters; ++i) s.params.by_number(i)->actual = s.params.by_number(i)->fw;
    for (const int p : {p_C0, p_C_X, p_C_Y}) s.params.by_number(p)->fit = 0;
    for (const int p : {p_zB, p_C_X}) s.params.by_number(p)->fit = 1;
    s.params.C[0].actual = 2;
    s.params.C_Y.actual = 0.3;
    s.params.C_X.actual = 3;
    s.params.zB.actual = 8;
    const auto water = [](int x, int y) { return Water{2, 0.5 + 0.5 * y, 0.3, 1.5 + 0.75 * x}; };
    open_image(4, 2, water);
    host.services_.save_file = dir.path("shallow_2p.fit");
    engine->StartButtonClick();
    const std::vector<float> v = result_values("shallow_2p.fit");
    ASSERT_EQ(v.size(), 4u * 2 * 4);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            const std::vector<float> p = pixel_layers(v, 4, 4, x, y);
            const Water w = water(x, y);
            EXPECT_NEAR(p[0], w.C_X, 0.03 * w.C_X) << x << " " << y;  // C_X is parameter 7, zB 26
            EXPECT_NEAR(p[1], w.zB, 0.03 * w.zB) << x << " " << y;
        }
    // The depth estimate reads the pixels of its segment from the cached line.
    EXPECT_EQ(engine->image_reads(), 2);
}

// The demonstration image through its ENVI header: the wavelengths and band
// widths of the header move the model onto the image's 80 bands (resampled
// model spectra), and areas of deep and of shallow water invert back to the
// values the image was made with (demo_truth.bil), within the image's noise.
class DemonstrationImage : public ImageInversion {
protected:
    // The truth image's 4 values (C[0], C_X, C_Y, zB) of pixel (x, y).
    std::array<float, 4> truth(int x, int y) {
        const std::string bytes = dir.read("data/image/demo_truth.bil");
        std::array<float, 4> v{};
        for (int k = 0; k < 4; ++k)
            std::memcpy(&v[static_cast<std::size_t>(k)],
                        bytes.data() + 4 * ((static_cast<std::size_t>(y) * 4 + static_cast<std::size_t>(k)) * 60 +
                                            static_cast<std::size_t>(x)),
                        4);
        return v;
    }
    void open_demo() {
        s.model_options.fl_fluo = true;  // as the image was made
        s.fit_tuning.fl_use_Ed = false;  // the shipped Ed.txt is not the irradiance of the simulation
        s.image_options.flag_ENVI = true;
        s.image_options.mask_below = -1;
        s.image_options.mask_above = 1;
        engine->load_image(dir.path("data/image/demo.bil"));
        ASSERT_EQ(s.image_options.HSI_width, 60);
        ASSERT_EQ(s.image_options.HSI_height, 40);
        ASSERT_EQ(s.run.N_channels, 80);
        ASSERT_TRUE(s.data_format.fl_fwhm);
        ASSERT_DOUBLE_EQ(s.spectra.spec_lambda->y[80], 905.6);
        ASSERT_TRUE(fs::exists(dir.path("data/resample/aW.txt")));
        EXPECT_TRUE(host.services_.warnings.empty()) << host.services_.warnings.front();
        s.batch.fl_invert = false;
        s.batch.fl_batch = true;
    }
    // Inverts an area of deep water and compares it with the truth image.
    void expect_deep_area_inverts();
};

TEST_F(DemonstrationImage, DeepWaterAreaInvertsBackToItsConcentrations) {
    open_demo();
    expect_deep_area_inverts();
}

// The shipped settings start on a finer and longer grid than the image's 80
// bands. Once the image's wavelengths replace it, no entry above the bands
// may still be the nearest channel of a wavelength: a fit step's stride of
// 1 nm would become a stride of about a hundred channels, and the fit would
// match a single channel with any concentrations.
TEST_F(DemonstrationImage, ImageBandsReplaceTheWholeShippedGrid) {
    ASSERT_TRUE(initialise_program(s, {}));
    ASSERT_GT(s.run.N_channels, 80);
    s.mode.spec_type = type_Rrs;
    s.mode.fl_shallow = false;
    s.directories.dir_svFwd = s.directories.dir_svInv = s.directories.dir_svFit = "out";
    for (int i = 1; i <= max_parameters; ++i) s.params.by_number(i)->fit = 0;
    for (const int p : {p_C0, p_C_X, p_C_Y}) s.params.by_number(p)->fit = 1;
    open_demo();
    for (int k = 1; k <= 80; ++k) ASSERT_EQ(nearest_channel(s, s.spectra.spec_lambda->y[k]), k) << k;
    EXPECT_EQ(FitSteps{s}.channel_stride(400, 1), 1);
    EXPECT_EQ(nearest_channel(s, 2000), 80);
    expect_deep_area_inverts();
}

void DemonstrationImage::expect_deep_area_inverts() {
    // Block row 1 (C_X 2) across block columns 2 and 3 (C[0] 2 and 4, C_Y 0.1
    // and 0.3). In the block row above, C_Y 0.9 hides C[0] under this noise.
    s.image.area_x1 = 27;
    s.image.area_x2 = 32;
    s.image.area_y1 = 12;
    s.image.area_y2 = 14;
    engine->StartButtonClick();
    const std::vector<float> v = result_values();
    ASSERT_EQ(v.size(), 60u * 40 * 5);
    for (int y = 12; y <= 14; ++y)
        for (int x = 27; x <= 32; ++x) {
            const std::vector<float> p = pixel_layers(v, 60, 5, x, y);
            const std::array<float, 4> t = truth(x, y);
            EXPECT_NEAR(p[0], t[0], 0.05 * t[0]) << x << " " << y;
            EXPECT_NEAR(p[1], t[1], 0.05 * t[1]) << x << " " << y;
            EXPECT_NEAR(p[2], t[2], 0.05 * t[2]) << x << " " << y;
        }
}

TEST_F(DemonstrationImage, ShallowWaterAreaInvertsBackToItsBottomDepth) {
    open_demo();
    s.mode.fl_shallow = true;
    for (const int p : {p_C0, p_C_X, p_C_Y}) s.params.by_number(p)->fit = 0;
    s.params.C[0].actual = 2;
    s.params.C_X.actual = 2;
    s.params.C_Y.actual = 0.3;
    s.params.zB.fit = 1;
    s.params.zB.actual = 3;
    s.image.area_x1 = 5;
    s.image.area_x2 = 50;
    s.image.area_y1 = 34;
    s.image.area_y2 = 35;
    host.services_.save_file = dir.path("shallow_1p.fit");
    engine->StartButtonClick();
    const std::vector<float> v = result_values("shallow_1p.fit");
    ASSERT_EQ(v.size(), 60u * 40 * 3);
    for (int y = 34; y <= 35; ++y)
        for (int x = 5; x <= 50; x += 5) {
            const float zB = pixel_layers(v, 60, 3, x, y)[0];
            EXPECT_NEAR(zB, truth(x, y)[3], 0.05 * truth(x, y)[3]) << x << " " << y;
        }
}

// Sets TAVO_THREADS, the thread count of the image inversion, while it lives.
class ImageThreads {
public:
    explicit ImageThreads(int n) { setenv("TAVO_THREADS", std::to_string(n).c_str(), 1); }
    ~ImageThreads() { unsetenv("TAVO_THREADS"); }
    ImageThreads(const ImageThreads&) = delete;
    ImageThreads& operator=(const ImageThreads&) = delete;
};

// The files of an image inversion: the result image, its header without the
// line of the run time, and the settings copy.
struct ResultFiles {
    std::string image, header, settings;
    bool operator==(const ResultFiles&) const = default;
};

// One scene of the thread tests: the image, its mask and the run's settings.
struct ThreadScene {
    std::string name;
    int width, height;
    std::function<void(State&)> settings;
    std::function<Water(int, int)> water;
    std::function<bool(int, int)> valid;
};

std::ostream& operator<<(std::ostream& out, const ThreadScene& scene) { return out << scene.name; }

class ThreadIdentity : public ImageInversion, public ::testing::WithParamInterface<ThreadScene> {
protected:
    void SetUp() override {
        ImageInversion::SetUp();
        GetParam().settings(s);
        open_image(GetParam().width, GetParam().height, GetParam().water, GetParam().valid);
        GetParam().settings(s);  // opening the image chose "invert image"
        for (int i = 1; i <= max_parameters; ++i)
            start_values[static_cast<std::size_t>(i)] = s.params.by_number(i)->actual;
        start_weights = s.spectra.spec_weight->y;
        for (std::size_t i = 0; i < irradiance.size(); ++i) start_irradiance[i] = *(s.spectra.*irradiance[i]);
        start_display = s.display;
    }

    // Inverts the image on threads threads (the Pause pressed after the
    // pause_after-th processed pixel, or never) into a result file of its own.
    ResultFiles run(int threads, int pause_after = -1) {
        const std::string name = "t" + std::to_string(threads) + "_p" + std::to_string(pause_after) + ".fit";
        host.services_.save_file = dir.path(name);
        host.press_pause_after = pause_after;
        host.marks.clear();
        // The weights of deep irradiance reflectance are those the last fit
        // chose, the axes those of the last fit shown: every run starts from
        // the same.
        s.spectra.spec_weight->y = start_weights;
        // So are the parts of the measured irradiance, which the fits compute
        // when they do not add up to it.
        for (std::size_t i = 0; i < irradiance.size(); ++i) *(s.spectra.*irradiance[i]) = start_irradiance[i];
        s.display = start_display;
        {
            ImageThreads use(threads);
            engine->StartButtonClick();
        }
        weights_after = s.spectra.spec_weight->y;
        curves_after = {s.curves[1]->y, s.curves[2]->y};
        for (int i = 1; i <= max_parameters; ++i)
            EXPECT_EQ(s.params.by_number(i)->actual, start_values[static_cast<std::size_t>(i)]) << threads << " " << i;
        ResultFiles files{dir.read(name), dir.read(replace_extension(name, ".hdr")),
                          dir.read(replace_extension(name, ".TAVO4.par"))};
        const std::size_t time = files.header.find("  CPU time:");
        if (time != std::string::npos) files.header.erase(time, files.header.find("\r\n", time) - time);
        // The settings copy names its own result file.
        for (std::size_t at; (at = files.settings.find(name)) != std::string::npos;)
            files.settings.replace(at, name.size(), "RESULT");
        for (const std::string stem = replace_extension(name, ""); ;) {
            const std::size_t at = files.settings.find(stem);
            if (at == std::string::npos) break;
            files.settings.replace(at, stem.size(), "RESULT");
        }
        return files;
    }

    // The measured irradiance and its parts.
    static constexpr std::array<SpecPtr NamedSpectra::*, 6> irradiance{
        &NamedSpectra::spec_Ed,   &NamedSpectra::spec_Edd,  &NamedSpectra::spec_Eds,
        &NamedSpectra::spec_Edsr, &NamedSpectra::spec_Edsa, &NamedSpectra::spec_r_d};

    std::array<double, max_parameters + 1> start_values{};
    std::array<Attr_spec, 6> start_irradiance{};
    DisplaySettings start_display;
    spektrum start_weights{}, weights_after{};
    std::pair<spektrum, spektrum> curves_after;  // measurement and fit shown after the run
};

// Water that changes over the image, so that neighbour means matter.
Water varied_water(int x, int y) { return Water{1.0 + 0.4 * x, 0.5 + 0.3 * y, 0.1 + 0.05 * ((x + 2 * y) % 5)}; }

// The panels of a pixel's fit are shown again where the plot shows it (every
// third column here) and once after the run, not after every pixel.
TEST_F(ImageInversion, PanelsOfAnAreaRunFollowThePlot) {
    open_image(7, 2, varied_water);
    s.batch.fl_invert = false;
    s.batch.fl_batch = true;  // "invert area" of the whole image
    s.image_options.HSI_updt = 3;
    s.fit_tuning.MaxIter = {0, 20, 20, 20, 20};
    std::string events;
    host.on_refresh = [&] { events += 'R'; };
    host.on_panels = [&] { events += 'P'; };
    engine->StartButtonClick();
    ASSERT_EQ(host.marks.size(), 14u);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), 'P') << events;
    // Every showing of the panels but the run's last follows a refresh of the plot.
    for (std::size_t i = 0; i + 1 < events.size(); ++i) {
        if (events[i] == 'P') {
            EXPECT_TRUE(i > 0 && events[i - 1] == 'R') << events;
        }
    }
    EXPECT_LT(std::count(events.begin(), events.end(), 'P'), 14) << events;
}

// Masked pixels: a masked left margin on lines 2 and 3, a masked line 5 and a few single pixels.
bool holes(int x, int y) {
    if ((y == 2 || y == 3) && x < 2) return false;
    if (y == 5) return false;
    return !((x == 4 && y == 1) || (x == 6 && y == 6) || (x == 3 && y == 7));
}

const ThreadScene thread_scenes[] = {
    {"deep_image_masked_neighbour_mean", 8, 9,
     [](State& s) { s.image_options.N_avg_2D = 4; },  // the first line starts from neighbour means from column 5 on
     varied_water, holes},
    {"shallow_area_depth_estimate", 9, 10,
     [](State& s) {
         s.mode.fl_shallow = true;
         s.fit_tuning.fl_anzB = true;
         for (const int p : {p_C0, p_C_Y}) s.params.by_number(p)->fit = 0;
         s.params.zB.fit = 1;
         s.params.zB.actual = 4;
         s.batch.fl_invert = false;
         s.batch.fl_batch = true;  // "invert area" starting right of the image's left edge
         s.image.area_x1 = 2;
         s.image.area_x2 = 8;
         s.image.area_y1 = 1;
         s.image.area_y2 = 9;
         s.image_options.N_avg_2D = 4;
     },
     [](int x, int y) { return Water{2, 0.5 + 0.3 * y, 0.3, 1.5 + 0.5 * x}; }, holes},
    {"shallow_R_reset_every_pixel", 8, 9,
     [](State& s) {
         s.mode.spec_type = type_R;
         s.mode.fl_shallow = true;
         s.fit_tuning.fl_b_Reset = true;
         s.fit_tuning.fl_anzB = true;
         for (const int p : {p_C0, p_C_Y}) s.params.by_number(p)->fit = 0;
         s.params.zB.fit = 1;
         s.params.zB.actual = 4;
     },
     [](int x, int y) { return Water{2, 0.5 + 0.3 * y, 0.3, 1.5 + 0.5 * x}; }, holes},
    {"deep_R_area", 8, 9,
     [](State& s) {
         s.mode.spec_type = type_R;
         s.batch.fl_invert = false;
         s.batch.fl_batch = true;  // "invert area" from column 1
         s.image.area_x1 = 1;
         s.image.area_x2 = 7;
         s.image.area_y1 = 0;
         s.image.area_y2 = 8;
     },
     varied_water, holes},
    // Without the estimates and from start values of 0, no fit has a
    // sensitivity to weight by: the first fit of every line keeps the weights
    // of the line above, waits for its end and runs again from its start.
    {"deep_R_start_without_sensitivity", 8, 9,
     [](State& s) {
         s.mode.spec_type = type_R;
         s.fit_tuning.fl_anX_R = s.fit_tuning.fl_anCY_R = false;
         s.params.C_X.actual = 0;
         s.params.C_Y.actual = 0;
         s.image_options.N_avg_2D = 4;
     },
     varied_water, holes},
    {"deep_R_image", 8, 9,
     [](State& s) {
         s.mode.spec_type = type_R;
         s.image_options.N_avg_2D = 4;
     },
     varied_water, holes},
    // As the shipped settings invert the demonstration image: with
    // fluorescence, and with the measured irradiance, whose direct and
    // diffuse parts (left from another computation) do not add up to it, so
    // that the fits compute them. The model of a fit reads both, besides the
    // fit record.
    {"deep_Rrs_fluorescence_measured_irradiance", 8, 9,
     [](State& s) {
         s.model_options.fl_fluo = true;
         s.fit_tuning.fl_use_Ed = true;
         for (int k = 1; k <= s.run.N_channels; ++k) {
             s.spectra.spec_Edd->y[static_cast<std::size_t>(k)] *= 0.5;
             s.spectra.spec_Edsr->y[static_cast<std::size_t>(k)] *= 0.5;
         }
         s.image_options.N_avg_2D = 4;
     },
     varied_water, holes},
};

TEST_P(ThreadIdentity, EveryThreadCountWritesTheFilesOfOneCore) {
    // The plot follows the run every third column: the same fits on any
    // number of threads.
    host.state = &s;
    s.image_options.HSI_updt = 3;
    const ResultFiles one = run(1);
    const std::vector<double> plotted = host.plotted;
    const spektrum weights = weights_after;
    const std::pair<spektrum, spektrum> curves = curves_after;
    EXPECT_GT(plotted.size(), 3u);
    for (const int threads : {2, 3, 4, 8}) {
        host.plotted.clear();
        const ResultFiles many = run(threads);
        EXPECT_TRUE(weights_after == weights) << threads << " threads: the weights the run leaves";
        EXPECT_TRUE(curves_after == curves) << threads << " threads: the measurement and fit shown after the run";
        EXPECT_TRUE(many.image == one.image) << threads << " threads";
        EXPECT_EQ(many.header, one.header) << threads << " threads";
        EXPECT_EQ(many.settings, one.settings) << threads << " threads";
        EXPECT_EQ(host.plotted, plotted) << threads << " threads";
    }
}

TEST_P(ThreadIdentity, PauseAtAnyPixelWritesTheFilesOfOneCorePausedThere) {
    // "Abort inversion?" is answered Yes (the scripted default); the Pause
    // comes after a random one of the first half of the pixels.
    std::mt19937 random(29);
    const int valid = GetParam().width * GetParam().height / 2;
    for (int round = 0; round < 3; ++round) {
        const int pause_after = std::uniform_int_distribution<int>(1, valid)(random);
        const ResultFiles one = run(1, pause_after);
        ASSERT_EQ(static_cast<int>(host.marks.size()), pause_after);
        const Mark last = host.marks.back();
        const ResultFiles many = run(8, pause_after);
        ASSERT_EQ(static_cast<int>(host.marks.size()), pause_after);
        EXPECT_EQ(host.marks.back(), last);
        EXPECT_NE(one.header.find("Stopped"), std::string::npos) << one.header;
        EXPECT_TRUE(many.image == one.image) << "paused after " << pause_after;
        EXPECT_EQ(many.header, one.header) << "paused after " << pause_after;
        EXPECT_EQ(many.settings, one.settings) << "paused after " << pause_after;
    }
}

TEST_P(ThreadIdentity, PauseDuringAPixelsFitKeepsOnlyCompletedFits) {
    // The Pause pressed just before a pixel's fit: on any number of threads
    // that fit completes, the run stops after it, and every pixel the result
    // holds is the one of the run that was not paused.
    const ResultFiles full = run(1);
    std::mt19937 random(31);
    for (int round = 0; round < 3; ++round) {
        const int pixel = std::uniform_int_distribution<int>(2, GetParam().width * GetParam().height / 2)(random);
        host.press_pause_before_pixel = pixel;
        host.progress.clear();
        const ResultFiles one = run(1);
        host.progress.clear();
        const ResultFiles many = run(8);
        host.press_pause_before_pixel = -1;
        EXPECT_NE(one.header.find("Stopped"), std::string::npos) << one.header;
        EXPECT_TRUE(many.image == one.image) << "paused before pixel " << pixel;
        EXPECT_EQ(many.header, one.header) << "paused before pixel " << pixel;
        ASSERT_EQ(one.image.size(), full.image.size());
        int kept = 0;
        for (std::size_t i = 0; i + 4 <= one.image.size(); i += 4) {
            if (one.image.compare(i, 4, std::string(4, '\0')) == 0) continue;
            ++kept;
            EXPECT_EQ(one.image.compare(i, 4, full.image, i, 4), 0) << "paused before pixel " << pixel << ", value " << i / 4;
        }
        EXPECT_GT(kept, 0);
    }
}

// The bytes of values, appended to out.
template <typename T>
void append_bytes(std::string& out, const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    out.append(reinterpret_cast<const char*>(&value), sizeof(T));
}

void append_slot(std::string& out, const Attr_spec& a) {
    out += a.ParText + '\0' + a.FName + '\0';
    append_bytes(out, a.Header);
    append_bytes(out, a.XColumn);
    append_bytes(out, a.YColumn);
    append_bytes(out, a.y);
    append_bytes(out, a.sim);
    append_bytes(out, a.avg);
}

// What the plot shows: the measurement and fit slots, and the count of slots in use.
std::string plot_shown(const State& s) {
    std::string out;
    append_slot(out, *s.curves[1]);
    append_slot(out, *s.curves[2]);
    append_bytes(out, s.run.nr_curves);
    return out;
}

// What the last fit leaves in the State of a run, by part: the parameter
// records (every field), the fit record's numbers, the fit's counters and
// flags, the plot and the weights.
std::map<std::string, std::string> fit_state_after(const State& s) {
    std::map<std::string, std::string> parts;
    for (int i = 1; i <= max_parameters; ++i) {
        const Fitparameters& p = *s.params.by_number(i);
        std::string& out = parts["parameter " + std::to_string(i)];
        for (const double v : {p.fw, p.default_, p.actual, p.min, p.max, p.merk, p.merkFw}) append_bytes(out, v);
        for (const int v : {int{p.fit}, int{p.sv}, int{p.merkFit}, int{p.active}}) append_bytes(out, v);
    }
    append_bytes(parts["par.c"], s.par.c);
    append_bytes(parts["par.step_c"], s.par.step_c);
    append_bytes(parts["par.cmin"], s.par.cmin);
    append_bytes(parts["par.cmax"], s.par.cmax);
    append_bytes(parts["par.fit"], s.par.fit);
    append_bytes(parts["par.map"], s.par.map);
    std::string& run = parts["run"];
    append_bytes(run, s.run.fit_iterations);
    append_bytes(run, s.run.fit_residuum);
    append_bytes(run, s.run.fit_step);
    append_bytes(run, s.model_options.fl_aW);
    append_bytes(run, s.model_options.fl_bottom_BRDF);
    parts["plot"] = plot_shown(s);
    append_bytes(parts["weights"], s.spectra.spec_weight->y);
    // What the model of the fitted values reads besides the fit record: the
    // measured irradiance with its parts, and the fluorescence.
    for (const Attr_spec* a : {s.spectra.spec_Ed.get(), s.spectra.spec_Edd.get(), s.spectra.spec_Eds.get(),
                               s.spectra.spec_Edsr.get(), s.spectra.spec_Edsa.get(), s.spectra.spec_r_d.get()})
        append_slot(parts["irradiance"], *a);
    append_slot(parts["fluorescence"], *s.spectra.spec_Rrs_fluo);
    return parts;
}

TEST_P(ThreadIdentity, TheStateAfterTheRunAndThePlottedFitsAreThoseOfOneCore) {
    // Each refresh of the plot (every third column) shows the measurement and
    // fit one core shows there, and the State after the run, complete or
    // paused, holds what one core's last fit left.
    host.state = &s;
    s.image_options.HSI_updt = 3;
    std::vector<std::string> shown;
    host.on_refresh = [&] { shown.push_back(plot_shown(s)); };
    const int pixels = GetParam().width * GetParam().height;
    for (const int pause_after : {-1, 2, pixels / 3}) {
        shown.clear();
        run(1, pause_after);
        const std::vector<std::string> one_shown = shown;
        const std::map<std::string, std::string> one_after = fit_state_after(s);
        EXPECT_GT(one_shown.size(), 0u) << "paused after " << pause_after;
        for (const int threads : {3, 8}) {
            shown.clear();
            run(threads, pause_after);
            EXPECT_TRUE(shown == one_shown) << threads << " threads, paused after " << pause_after;
            const std::map<std::string, std::string> after = fit_state_after(s);
            for (const auto& [part, bytes] : one_after)
                EXPECT_TRUE(after.at(part) == bytes) << threads << " threads, paused after " << pause_after << ": "
                                                     << part;
        }
    }
}

// A line that cannot be read (the file cut short during the run, when the
// first pixel of line 2 is shown, far from the lines the workers have
// reached) ends the run with the error of one core, and no result file.
TEST_F(ImageInversion, ALineThatCannotBeReadFailsAsOnOneCoreAndWritesNothing) {
    const int width = 4, height = 24, cut = 20;
    open_image(width, height, varied_water);
    const std::string image = dir.read("img.bil");
    std::vector<std::string> errors;
    for (const int threads : {1, 8}) {
        dir.write("img.bil", image);
        const std::string name = "t" + std::to_string(threads) + ".fit";
        host.services_.save_file = dir.path(name);
        host.on_mark = [&](const Mark& m) {
            if (m.x == 0 && m.y == 2)
                fs::resize_file(dir.path("img.bil"), static_cast<std::uintmax_t>(width) * cut * s.run.N_channels * 4);
        };
        ImageThreads use(threads);
        try {
            engine->StartButtonClick();
            ADD_FAILURE() << threads << " threads: no error";
        } catch (const std::exception& e) {
            errors.push_back(e.what());
        }
        EXPECT_FALSE(fs::exists(dir.path(name))) << threads;
        EXPECT_FALSE(fs::exists(dir.path(replace_extension(name, ".hdr")))) << threads;
        EXPECT_FALSE(fs::exists(dir.path(replace_extension(name, ".TAVO4.par")))) << threads;
        EXPECT_EQ(static_cast<int>(host.marks.back().y), cut - 1) << threads;
        host.marks.clear();
    }
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("img.bil"), std::string::npos) << errors[0];
    EXPECT_EQ(errors[1], errors[0]);
}

TEST(ImageThreadCount, TavoThreadsOrEveryHardwareThread) {
    EXPECT_EQ(image_threads(std::nullopt, 8), 8);
    EXPECT_EQ(image_threads(std::nullopt, 0), 1);  // the count is not known
    EXPECT_EQ(image_threads(std::string("1"), 8), 1);
    EXPECT_EQ(image_threads(std::string("3"), 8), 3);
    EXPECT_EQ(image_threads(std::string("16"), 8), 16);
    for (const std::string bad : {"", "0", "-2", "four", "2x", "1025", "99999"}) {
        try {
            image_threads(bad, 8);
            ADD_FAILURE() << bad;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "TAVO_THREADS = \"" + bad + "\" is not a number of threads from 1 to 1024");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, ThreadIdentity, ::testing::ValuesIn(thread_scenes),
                         [](const auto& info) { return info.param.name; });

// The shipped image demonstration, an area of the demonstration image
// inverted in a program directory of its own, from the settings file given
// (the shipped image settings when empty).
class ImageDemo : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy_file(std::string(TAVO_SOURCE_DIR) + "/TAVO4_image.INI", dir.path("TAVO4.INI"));
        fs::copy(std::string(TAVO_SOURCE_DIR) + "/data", dir.path("data"), fs::copy_options::recursive);
    }

    // Inverts the area on threads threads into result (a name in the
    // directory); a fatal failure when the settings cannot be read.
    void invert_area(const std::string& settings, int threads, const std::string& result) {
        ImageThreads use(threads);
        State s;
        s.session.path_exe = dir.dir();
        ASSERT_TRUE(initialise_program(s, settings.empty() ? std::vector<std::string>{}
                                                             : std::vector<std::string>{dir.path(settings)}));
        set_parameter_names(s);
        ScriptedHost host;
        RunEngine engine(s, host);
        engine.window_setup(true);
        engine.load_image(dir.path("data/image/demo.bil"));
        s.batch.fl_invert = false;
        s.batch.fl_batch = true;
        s.image.area_x1 = 50;
        s.image.area_x2 = 59;
        s.image.area_y1 = 38;
        s.image.area_y2 = 39;
        host.services_.save_file = dir.path(result);
        engine.StartButtonClick();
    }

    // The settings copy beside result, with the result's own name (which it
    // names) replaced by RESULT.
    std::string settings_copy(const std::string& result) {
        std::string copy = dir.read(replace_extension(result, ".TAVO4.par"));
        const std::string name = replace_extension(dir.path(result), "");
        for (std::size_t at; (at = copy.find(name)) != std::string::npos;) copy.replace(at, name.size(), "RESULT");
        return copy;
    }

    TempDir dir;
};

// The settings copy of an image run holds the values the run began with,
// not those of the fit shown at the end, whose axes depend on the number of
// threads: the same copy on one thread and on several.
TEST_F(ImageDemo, TheSettingsCopyIsTheSameOnEveryThreadCount) {
    std::string one_thread;
    for (const int threads : {1, 2, 8}) {
        const std::string result = concatenate({"t", std::to_string(threads), ".fit"});
        ASSERT_NO_FATAL_FAILURE(invert_area("", threads, result));
        const std::string copy = settings_copy(result);
        ASSERT_FALSE(copy.empty()) << threads;
        if (threads == 1)
            one_thread = copy;
        else
            EXPECT_EQ(copy, one_thread) << threads << " threads";
    }
}

// The settings copy of an image run is a settings file that runs the
// inversion again: the same result image and the same copy.
TEST_F(ImageDemo, TheSettingsCopyRunsTheInversionAgain) {
    ASSERT_NO_FATAL_FAILURE(invert_area("", 1, "first.fit"));
    fs::copy_file(dir.path("first.TAVO4.par"), dir.path("again.INI"));
    ASSERT_NO_FATAL_FAILURE(invert_area("again.INI", 1, "second.fit"));
    const std::string first = dir.read("first.fit");
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(dir.read("second.fit") == first) << "the result images differ";
    EXPECT_EQ(settings_copy("second.fit"), settings_copy("first.fit"));
}

}  // namespace
}  // namespace tavo
