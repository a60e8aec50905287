// The image window "TAVO-2D" and the main window's image items without a
// toolkit: layout of the preview, colour bar, band animation, click and drag
// spectra on a scrolled window, coordinate labels, proposed file names,
// input during an image run, closing and its restores, the settings saved
// at the end with an image open, pictures, and an image run from the
// window compared with the engine's run of the same image.

#include "ui/image/image_form.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/ini_file.h"
#include "core/parameters.h"
#include "run/run_engine.h"
#include "run/screenless_host.h"
#include "run/startup.h"
#include "tests/image/image_fixture.h"
#include "tests/support/kill_points.h"
#include "tests/ui/run_support.h"
#include "tests/ui/window_fixture.h"
#include "ui/main/plot_drawing.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;
using testing_support::FakeWindowSystem;
using testing_support::ImageThreads;
using testing_support::ProgramWindow;
using testing_support::RecordingServices;

// The toolkit side of the image window, recorded.
class FakeImageSystem : public ImageWindowSystem {
  public:
    void layout_changed() override { ++layouts; }
    void repaint() override { ++repaints; }
    void repaint_area(int x1, int y1, int x2, int y2) override { areas.push_back({x1, y1, x2, y2}); }
    void move_cursor(int dx, int dy) override { moves.push_back({dx, dy}); }
    void pause_ms(int ms) override {
        waits.push_back(ms);
        if (on_pause) on_pause();
    }
    bool load_picture(const std::string& path, Bitmap& bitmap) override {
        picture_requests.push_back(path);
        if (picture.width == 0) return false;
        bitmap = picture;
        return true;
    }
    int layouts = 0, repaints = 0;
    std::vector<std::array<int, 4>> areas;  // x1, y1, x2, y2
    std::vector<std::pair<int, int>> moves;
    std::vector<int> waits;
    std::vector<std::string> picture_requests;
    std::function<void()> on_pause;
    Bitmap picture;
};

// The shipped settings and data with the image functions on, and the image
// window on a recording toolkit.
struct ImageProgram {
    ProgramWindow p;
    FakeImageSystem image_system;

    ImageProgram() {
        State& s = *p.s;
        s.image_options.flag_2D = true;
        // The dialogs of a run write into the program directory.
        s.directories.dir_svFwd = s.directories.dir_svInv = s.directories.dir_svFit = "out";
        // A colour table of our own: red rises, green falls, blue twice as fast.
        std::string lut(768, '\0');
        for (int i = 0; i < 256; ++i) {
            lut[static_cast<std::size_t>(i)] = static_cast<char>(i);
            lut[static_cast<std::size_t>(256 + i)] = static_cast<char>(255 - i);
            lut[static_cast<std::size_t>(512 + i)] = static_cast<char>((2 * i) % 256);
        }
        s.image_options.LUT_file = p.dir.write("test.lut", lut);
        p.form->image_window().attach(&image_system);
        p.form->update_GUI();
    }
    State& s() { return *p.s; }
    TForm1& form() { return *p.form; }
    TForm2& image() { return p.form->image_window(); }
    RecordingServices& services() { return p.ws.recorded; }

    // A raw image without header: value(x, y, b) in float, BIL.
    std::string write_image(const std::string& name, int w, int h, int bands,
                            const std::function<double(int64_t, int64_t, int64_t)>& value) {
        RawImageLayout l;
        l.samples = w;
        l.lines = h;
        l.bands = bands;
        l.datatype = 4;
        l.interleave = interleave_bil;
        State& st = s();
        st.image_options.flag_ENVI = false;
        st.image_options.HSI_width = w;
        st.image_options.HSI_height = h;
        st.image_options.HSI_bands = bands;
        st.image_options.HSI_datatype = 4;
        st.image_options.HSI_interleave = interleave_bil;
        st.image_options.HSI_header = 0;
        st.image_options.HSI_yscale = 1;
        st.image_options.mask_below = -1;
        st.image_options.mask_above = 1e9f;
        st.image_options.band_mask = bands;
        return p.dir.write(name, test::encode_cube(l, value));
    }
    // A drag from pixel (x0, y0) to pixel (x1, y1) of an unscrolled window,
    // released as the toolkit does: the click, then the mouse up.
    void drag(int x0, int y0, int x1, int y1) {
        const int l = s().run.Img_left, t = s().run.Img_top;
        image().FormMouseDown(l + x0, t + y0);
        image().show_coordinates(l + x1, t + y1);
        image().show_spectrum();
        image().FormMouseUp();
    }
    // A click on pixel (x, y) of an unscrolled window.
    void click(int x, int y) {
        image().show_coordinates(s().run.Img_left + x, s().run.Img_top + y);
        image().FormMouseDown(s().run.Img_left + x, s().run.Img_top + y);
        image().show_spectrum();
        image().FormMouseUp();
    }
    // File > Load image answered with path.
    void load(const std::string& path) {
        services().open_file = path;
        form().Load_img.user_click();
    }
    // The demonstration image through its header, with a near-infrared mask
    // band that takes every pixel of its water.
    void load_demo() {
        State& st = s();
        st.image_options.flag_ENVI = true;
        st.image_options.band_mask = 75;  // 873.6 nm
        st.image_options.mask_below = -0.01f;
        st.image_options.mask_above = 0.01f;
        load(p.dir.path("data/image/demo.bil"));
        ASSERT_TRUE(st.run.flag_HSI_open) << (services().errors.empty() ? "" : services().errors.front());
        ASSERT_EQ(st.image.n_masked, 0);
    }
};

double pixel_value(int64_t x, int64_t y, int64_t b) { return 0.001 * static_cast<double>(x + 100 * y) + b; }

TEST(ImageWindow, WindowCasesOfTheLayout) {
    // Width, height, bands, three-band preview and colour table, then the
    // client size, the image position, the colour bar and the label rows.
    const struct {
        int w, h, bands;
        bool three, lut;
        int client_width, client_height, img_left, img_top, scale_left;
        bool scale;
    } cases[] = {
        {150, 20, 3, true, true, 200, 60, 25, 0, 50, false},      // widened to 2 Scale_width, centred
        {700, 500, 3, true, true, 600, 540, 0, 0, 250, false},    // at most 600 wide
        {300, 20, 1, true, true, 300, 105, 0, 45, 100, true},     // one band: colour bar, top 45
        {300, 20, 1, true, false, 300, 60, 0, 0, 100, false},     // one band without the colour table
        {300, 1200, 3, true, true, 300, 980, 0, 0, 100, false},   // screen height - 100
    };
    for (const auto& c : cases) {
        ImageProgram ip;
        State& s = ip.s();
        s.image_options.flag_3bands = c.three;
        s.image_options.flag_LUT = c.lut;
        s.image_options.band_R = 3;
        s.image_options.band_G = 2;
        s.image_options.band_B = 1;
        ip.load(ip.write_image("c.raw", c.w, c.h, c.bands, pixel_value));
        ASSERT_TRUE(s.run.flag_HSI_open) << c.w << (ip.services().errors.empty() ? "" : ip.services().errors.front());
        TForm2& f = ip.image();
        EXPECT_TRUE(f.visible());
        EXPECT_EQ(f.caption(), "c.raw");
        EXPECT_EQ(f.width(), c.client_width) << c.w << " x " << c.h;
        EXPECT_EQ(f.height(), c.client_height) << c.w << " x " << c.h;
        EXPECT_EQ(s.run.Img_left, c.img_left) << c.w;
        EXPECT_EQ(s.run.Img_top, c.img_top) << c.w;
        EXPECT_EQ(s.run.Scale_left, c.scale_left) << c.w;
        EXPECT_EQ(f.scale_shown, c.scale) << c.w;
        EXPECT_EQ(f.Label_Band.visible(), c.scale);
        EXPECT_EQ(f.horizontal_range, std::max(c.w, c.img_left + c.w));
        EXPECT_EQ(f.vertical_range, c.h + c.img_top + 40);
        EXPECT_EQ(f.Label_xy.top(), c.h + c.img_top);
        EXPECT_EQ(f.Label_RGB.top(), c.h + c.img_top + 20);
        EXPECT_EQ(f.TheGraphic.width, c.w);
        EXPECT_EQ(f.TheGraphic.height, c.h);
        // The first pixel as the preview bytes give it.
        EXPECT_EQ(f.TheGraphic.at(0, 0),
                  uint32_t{s.image.prv_R[0][0]} + 256u * s.image.prv_G[0][0] + 65536u * s.image.prv_B[0][0]);
        // The batch frame offers the image modes, "invert image" checked.
        EXPECT_EQ(ip.form().Frame_Batch1.CheckInvert->caption(), "invert image");
        EXPECT_TRUE(ip.form().Frame_Batch1.CheckInvert->checked());
        EXPECT_FALSE(ip.form().Frame_Batch1.CheckBatch->enabled());
        EXPECT_FALSE(ip.form().Frame_Batch1.CheckReadFile->enabled());
        EXPECT_TRUE(ip.form().Save_Img.visible());
        if (c.scale) {
            EXPECT_EQ(f.Label_Band.caption(), "");  // one band without a name
            EXPECT_EQ(f.Label_min.caption(), "-1.0");  // mask_below, 2 digits
            EXPECT_EQ(f.RGB_Scale.width, 100);
            // Column 50 of the bar has the table's colour of index 128 (127.5 to even).
            EXPECT_EQ(f.RGB_Scale.at(50, 0), 128u + 256u * 127 + 65536u * 0);
        }
    }
}

TEST(ImageWindow, AnimationStepsTheBlueBandByTwoWhileTheRedBandFits) {
    ImageProgram ip;
    State& s = ip.s();
    s.image_options.flag_3bands = true;
    s.image_options.band_B = 2;
    s.image_options.band_G = 7;
    s.image_options.band_R = 11;  // red 9 bands above blue
    ip.load(ip.write_image("bands.raw", 4, 3, 87, pixel_value));
    ASSERT_TRUE(s.run.flag_HSI_open);
    TForm2& f = ip.image();
    f.explore_bands();
    EXPECT_TRUE(f.ScrollBar_Bands.visible());
    EXPECT_EQ(f.ScrollBar_Bands.width(), 87);  // one pixel per band beyond 40 bands
    EXPECT_EQ(f.width(), 87 + 200);  // widened for the labels and ">" beside the bar
    EXPECT_EQ(f.ScrollBar_Bands.left(), 100);
    EXPECT_EQ(f.ScrollBar_Bands.position, 2);
    EXPECT_EQ(f.Label_Scroll_BG.caption(), "Bands   7");
    EXPECT_FALSE(f.Label_xy.visible());
    std::vector<int> blue;
    ip.image_system.on_pause = [&] {
        blue.push_back(s.image_options.band_B);
        // The window takes no input meanwhile.
        f.ScrollBar_Bands.user_scroll(40);
    };
    f.Button_ScrollBands.user_click();
    std::vector<int> expected;
    for (int b = 2; b <= 78; b += 2) expected.push_back(b);
    EXPECT_EQ(blue, expected);
    EXPECT_EQ(ip.image_system.waits, std::vector<int>(expected.size(), 100));
    EXPECT_EQ(s.image_options.band_R, 87);
    EXPECT_EQ(s.image_options.band_G, 83);
    // The preview was read again with the last bands: blue is band 78.
    EXPECT_FLOAT_EQ(s.image.cube_prv.at(1, 2, 2), static_cast<float>(pixel_value(1, 2, 78)));
    EXPECT_EQ(f.Label_Scroll_BB.caption(), "78");
}

TEST(ImageWindow, ClickOnAWindowScrolledBy100TakesThatPixel) {
    ImageProgram ip;
    State& s = ip.s();
    ip.load(ip.write_image("wide.raw", 700, 20, 3, pixel_value));
    ASSERT_TRUE(s.run.flag_HSI_open);
    TForm2& f = ip.image();
    f.user_scroll(100, 0);
    EXPECT_EQ(f.scroll_x, 100);
    f.show_coordinates(0, 5);
    EXPECT_TRUE(f.Label_xy.visible());
    EXPECT_EQ(f.Label_xy.caption(), "x=100, y=5");
    f.show_spectrum();
    EXPECT_EQ(s.image.area_x1, 100);
    EXPECT_EQ(s.image.area_y1, 5);
    EXPECT_EQ(s.run.nr_curves, 1);
    for (int b = 1; b <= 3; ++b) EXPECT_FLOAT_EQ(static_cast<float>(s.curves[1]->y[b]), static_cast<float>(pixel_value(100, 5, b)));
    EXPECT_TRUE(s.run.flag_image_mode);
    EXPECT_TRUE(s.batch.fl_read_file);
    EXPECT_FALSE(s.batch.fl_invert);
    EXPECT_TRUE(ip.form().Frame_Batch1.CheckReadFile->enabled());
    EXPECT_TRUE(ip.form().Frame_Batch1.CheckReadFile->checked());
    EXPECT_EQ(ip.form().Frame_Batch1.CheckReadFile->caption(), "invert spectrum");
    EXPECT_FALSE(ip.p.ws.scenes.empty());  // the plot was drawn
}

TEST(ImageWindow, DragFrom10_10To12_11AveragesColumns10To13AndLines10To12) {
    ImageProgram ip;
    State& s = ip.s();
    ip.load(ip.write_image("drag.raw", 30, 20, 3, pixel_value));
    ASSERT_TRUE(s.run.flag_HSI_open);
    TForm2& f = ip.image();
    // Window coordinates of the pixels: the narrow image is centred.
    const int l = s.run.Img_left, t = s.run.Img_top;
    f.FormMouseDown(l + 10, t + 10);
    f.show_coordinates(l + 12, t + 11);
    EXPECT_EQ(f.Rahmen, (vcl::Bounds{l + 10, t + 10, 3, 2}));
    EXPECT_EQ(s.image.rect_x2, 13);
    EXPECT_EQ(s.image.rect_y2, 12);
    // Release: the click, then the end of the drag.
    f.show_spectrum();
    f.FormMouseUp();
    EXPECT_EQ(f.Rahmen.width, 0);  // the frame is gone
    EXPECT_EQ(s.image.area_x1, 10);
    EXPECT_EQ(s.image.area_x2, 13);
    EXPECT_EQ(s.image.area_y1, 10);
    EXPECT_EQ(s.image.area_y2, 12);
    EXPECT_EQ(s.run.nr_curves, 2);
    // Mean of x 10..13 and y 10..12: x 11.5, y 11.
    for (int b = 1; b <= 3; ++b)
        EXPECT_NEAR(s.curves[1]->y[b], 0.001 * (11.5 + 1100) + b, 1e-5) << b;
    EXPECT_TRUE(s.batch.fl_batch);
    EXPECT_FALSE(s.batch.fl_read_file);
    EXPECT_TRUE(ip.form().Frame_Batch1.CheckBatch->enabled());
    EXPECT_TRUE(ip.form().Frame_Batch1.CheckBatch->checked());
    // The labels show mean and sigma of the three bands now.
    f.show_coordinates(l + 3, t + 3);
    EXPECT_EQ(f.Label_xy.caption().rfind("Mean " + std::to_string(s.image_options.band_R) + "=", 0), 0u)
        << f.Label_xy.caption();
    EXPECT_EQ(f.Label_RGB.caption().rfind("Sigma ", 0), 0u);
    // A key ends the area labels and takes the spectrum under the moved cursor.
    f.FormKeyDown(vk_right);
    EXPECT_FALSE(s.run.flag_area_avg);
    EXPECT_EQ(ip.image_system.moves, (std::vector<std::pair<int, int>>{{1, 0}}));
    EXPECT_EQ(s.image.area_x1, 4);
    EXPECT_EQ(s.image.area_y1, 3);
    EXPECT_TRUE(s.batch.fl_read_file);
}

TEST(ImageWindow, BoundsAtTheScrolledBottomAreThoseOfTheImage) {
    ImageProgram ip;
    State& s = ip.s();
    ip.load(ip.write_image("tall.raw", 300, 1200, 3, pixel_value));
    ASSERT_TRUE(s.run.flag_HSI_open);
    TForm2& f = ip.image();
    ASSERT_EQ(f.height(), 980);
    f.user_scroll(0, 100000);
    EXPECT_EQ(f.scroll_y, 1240 - 980);
    // Window line 939 is image line 1199, the last one.
    f.show_coordinates(299, 939);
    EXPECT_TRUE(f.Label_xy.visible());
    EXPECT_EQ(f.Label_xy.caption(), "x=299, y=1199");
    f.show_spectrum();
    EXPECT_EQ(s.image.area_y1, 1199);
    EXPECT_FLOAT_EQ(static_cast<float>(s.curves[1]->y[2]), static_cast<float>(pixel_value(299, 1199, 2)));
    // Window line 940 lies in the label rows below the image: nothing there.
    f.show_coordinates(10, 940);
    EXPECT_FALSE(f.Label_xy.visible());
    f.show_spectrum();
    EXPECT_EQ(s.image.area_x1, 299);
    EXPECT_EQ(s.image.area_y1, 1199);
    // Column 300 is right of the image.
    f.show_coordinates(300, 10);
    EXPECT_FALSE(f.Label_xy.visible());
}

TEST(ImageWindow, MapCoordinatesInTheLabels) {
    ImageProgram ip;
    State& s = ip.s();
    ip.load(ip.write_image("map.raw", 30, 20, 1, pixel_value));
    ASSERT_TRUE(s.run.flag_HSI_open) << (ip.services().errors.empty() ? "" : ip.services().errors.front());
    s.run.flag_mapinfo = true;
    s.run.map_N0 = 5300000;
    s.run.map_E0 = 650000;
    s.run.map_dx = s.run.map_dy = 2;
    s.run.map_digits = 7;
    ip.image().show_coordinates(s.run.Img_left + 3, s.run.Img_top + 4);
    EXPECT_EQ(ip.image().Label_xy.caption(), "5299992 N, 650006.0 E");
    EXPECT_EQ(ip.image().Label_RGB.caption(), "Band 1=" + format_significant(pixel_value(3, 4, 1), 2));
}

TEST(ImageWindow, ProposedFileNames) {
    const struct {
        const char* image;
        bool three;
        int blue, green, red;
        const char* preview;
        int fitted;
        const char* result;
    } cases[] = {
        {"/data/lake.bil", true, 2, 7, 11, "lake_ch_2-7-11.bmp", 3, "lake_3p.fit"},
        {"scene.bsq", false, 5, 5, 5, "scene__par5.bmp", 5, "scene_5p.fit"},
        {"dir/noext", false, 1, 1, 1, "noext__par1.bmp", 0, "noext_0p.fit"},
    };
    for (const auto& c : cases) {
        State s;
        s.spectra.spec_image->FName = c.image;
        s.image_options.flag_3bands = c.three;
        s.image_options.band_B = c.blue;
        s.image_options.band_G = c.green;
        s.image_options.band_R = c.red;
        EXPECT_EQ(proposed_preview_name(s), c.preview);
        EXPECT_EQ(proposed_result_name(s, c.fitted), c.result);
    }
}

TEST(ImageWindow, SaveImageWritesThePreviewAsABitmap) {
    ImageProgram ip;
    State& s = ip.s();
    s.image_options.flag_3bands = true;
    s.image_options.band_B = 1;
    s.image_options.band_G = 2;
    s.image_options.band_R = 3;
    ip.load(ip.write_image("lake.bil", 5, 3, 3, pixel_value));
    ASSERT_TRUE(s.run.flag_HSI_open);
    ip.services().save_file = ip.p.dir.path("saved.bmp");
    ip.form().Save_Img.user_click();
    EXPECT_EQ(ip.services().save_requests.back(), ip.p.dir.path("out/lake_ch_1-2-3.bmp"));
    const std::string bmp = ip.p.dir.read("saved.bmp");
    ASSERT_EQ(bmp.size(), 54u + 3 * 16);  // rows of 15 bytes padded to 16
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    int32_t w = 0, h = 0;
    std::memcpy(&w, bmp.data() + 18, 4);
    std::memcpy(&h, bmp.data() + 22, 4);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 3);
    // The first bytes are the bottom-left pixel in blue, green, red.
    const uint32_t c = ip.image().TheGraphic.at(0, 2);
    EXPECT_EQ(static_cast<uint8_t>(bmp[54]), (c >> 16) & 0xFF);
    EXPECT_EQ(static_cast<uint8_t>(bmp[56]), c & 0xFF);
    // Closed: the item goes with the preview.
    ip.image().close_request();
    EXPECT_FALSE(ip.form().Save_Img.visible());
}

// The saved preview goes through the one writer: a link at the chosen name is
// replaced, never written through; a pipe or a folder there is refused with
// a message (and the window never waits on the pipe); a save killed at any
// name change leaves the old file or the whole new bitmap under the name,
// and the temporary files of killed saves are removed by the next save.
TEST(ImageWindow, SaveImageNeverWritesThroughWhatHasTheNameAndIsWholeOrAbsent) {
    ImageProgram ip;
    ip.s().image_options.flag_3bands = true;
    ip.load(ip.write_image("lake.bil", 5, 3, 3, pixel_value));
    ASSERT_TRUE(ip.s().run.flag_HSI_open);
    const std::string chosen = ip.p.dir.path("saved.bmp"), victim = ip.p.dir.path("victim.txt");
    ip.services().save_file = chosen;
    ip.form().Save_Img.user_click();
    const std::string bitmap = ip.p.dir.read("saved.bmp");
    ASSERT_EQ(bitmap.size(), 54u + 3 * 16);
    const struct {
        const char* planted;
        const char* refusal;  // empty: the bitmap replaces what had the name
    } cases[] = {{"link", ""}, {"pipe", "a named pipe has that name"}, {"folder", "a folder has that name"}};
    for (const auto& c : cases) {
        fs::remove(chosen);
        ip.p.dir.write("victim.txt", "victim");
        if (c.planted == std::string("link")) fs::create_symlink(victim, chosen);
        if (c.planted == std::string("pipe")) {
            ASSERT_EQ(::mkfifo(chosen.c_str(), 0600), 0);
        }
        if (c.planted == std::string("folder")) fs::create_directory(chosen);
        ip.services().errors.clear();
        ip.form().Save_Img.user_click();
        EXPECT_EQ(ip.p.dir.read("victim.txt"), "victim") << c.planted;
        if (*c.refusal == '\0') {
            EXPECT_TRUE(ip.services().errors.empty()) << c.planted;
            EXPECT_FALSE(fs::is_symlink(chosen));
            EXPECT_EQ(ip.p.dir.read("saved.bmp"), bitmap);
        } else {
            ASSERT_EQ(ip.services().errors.size(), 1u) << c.planted;
            EXPECT_NE(ip.services().errors[0].find("Cannot write file " + chosen + ": " + c.refusal), std::string::npos)
                << ip.services().errors[0];
            EXPECT_EQ(fs::status(chosen).type(), c.planted == std::string("pipe") ? fs::file_type::fifo
                                                                                 : fs::file_type::directory);
        }
        fs::remove(chosen);
    }
    const int kills = testing_support::kill_at_every_name_change(
        [&] { ip.p.dir.write("saved.bmp", "an older bitmap"); }, [&] { ip.form().Save_Img.user_click(); },
        [&](int n, bool completed) {
            const std::string held = ip.p.dir.read("saved.bmp");
            EXPECT_TRUE(held == "an older bitmap" || held == bitmap) << "killed at " << n;
            if (completed) {
                EXPECT_EQ(held, bitmap);
            }
        });
    EXPECT_GT(kills, 0);
    // The last, completed save removed what the killed ones left.
    for (const auto& entry : fs::directory_iterator(ip.p.dir.dir()))
        EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path() << " left behind";
}

TEST(ImageWindow, LoadImageCancelledChangesNothing) {
    ImageProgram ip;
    State& s = ip.s();
    const std::string first = ip.write_image("first.raw", 10, 8, 3, pixel_value);
    ip.load(first);
    ASSERT_TRUE(s.run.flag_HSI_open);
    ip.services().open_file.reset();
    ip.form().Load_img.user_click();
    EXPECT_TRUE(s.run.flag_HSI_open);
    EXPECT_TRUE(ip.image().visible());
    EXPECT_EQ(s.spectra.spec_image->FName, first);
    EXPECT_EQ(ip.services().open_requests.back().at(0), "Load image");
    EXPECT_EQ(ip.services().open_requests.back().at(2),
              "Previous image type (*.raw)|*.raw|HSI files (*.bil;*.bsq)|*.bil;*.bsq|Fit results (*.fit)|*.fit|"
              "Grafik files (*.jpg;*.bmp;*.ico;*.emf;*.wmf)|*.jpg;*.bmp;*.ico;*.emf;*.wmf|All files (*.*)|*.*");
}

TEST(ImageWindow, FormCloseRestoresGridModesAndScale) {
    ImageProgram ip;
    State& s = ip.s();
    const int channels = s.run.N_channels;
    const double first = s.spectra.spec_lambda->y[1],
                 last = s.spectra.spec_lambda->y[static_cast<std::size_t>(channels)];
    const std::string lambda_file = s.spectra.spec_lambda->FName;
    const bool x_file = s.data_format.fl_x_file;
    s.image_options.HSI_yscale = 2;
    s.batch.fl_invert = false;
    s.batch.fl_batch = true;
    // A result image ".fit" with its header: read with y scale 1.
    fs::copy_file(ip.p.dir.path("data/image/demo.bil"), ip.p.dir.path("scene.fit"));
    fs::copy_file(ip.p.dir.path("data/image/demo.hdr"), ip.p.dir.path("scene.hdr"));
    s.image_options.flag_ENVI = true;
    s.image_options.band_mask = 75;
    s.image_options.mask_below = -0.01f;
    s.image_options.mask_above = 0.01f;
    ip.load(ip.p.dir.path("scene.fit"));
    ASSERT_TRUE(s.run.flag_HSI_open) << (ip.services().errors.empty() ? "" : ip.services().errors.front());
    EXPECT_EQ(s.image_options.HSI_yscale, 1.0f);
    EXPECT_EQ(s.run.N_channels, 80);
    ip.click(2, 2);
    EXPECT_TRUE(s.run.flag_image_mode);
    EXPECT_TRUE(ip.image().close_request());
    EXPECT_FALSE(ip.image().visible());
    EXPECT_FALSE(s.run.flag_HSI_open);
    EXPECT_FALSE(s.run.flag_2D_window);
    EXPECT_EQ(s.image_options.HSI_yscale, 2.0f);
    EXPECT_FALSE(s.run.flag_image_mode);
    EXPECT_EQ(s.data_format.fl_x_file, x_file);
    EXPECT_EQ(s.spectra.spec_lambda->FName, lambda_file);
    // The grid the settings describe, for a later single inversion.
    EXPECT_EQ(s.run.N_channels, channels);
    EXPECT_EQ(s.spectra.spec_lambda->y[1], first);
    EXPECT_EQ(s.spectra.spec_lambda->y[static_cast<std::size_t>(channels)], last);
    EXPECT_TRUE(s.run.unread_input.empty());
    EXPECT_FALSE(s.batch.fl_invert);
    EXPECT_TRUE(s.batch.fl_batch);
    EXPECT_EQ(ip.form().Frame_Batch1.CheckInvert->caption(), "invert spectra");
    EXPECT_TRUE(ip.form().Frame_Batch1.CheckReadFile->enabled());
    EXPECT_FALSE(ip.form().ProgressBar1.visible());
}

TEST(ImageWindow, ProgramEndedWithAnImageOpenSavesTheSettingsAsBeforeTheImage) {
    ImageProgram ip;
    State& s = ip.s();
    // Image settings as the demonstration header gives them, so that only
    // what the image changes for its time could differ.
    s.image_options.HSI_width = 60;
    s.image_options.HSI_height = 40;
    s.image_options.HSI_bands = 80;
    s.image_options.HSI_datatype = 4;
    s.image_options.HSI_interleave = interleave_bil;
    s.image_options.band_R = 41;
    s.image_options.band_G = 24;
    s.image_options.band_B = 11;
    s.image_options.flag_ENVI = true;
    s.image_options.band_mask = 75;
    s.image_options.mask_below = -0.01f;
    s.image_options.mask_above = 0.01f;
    s.spectra.spec_image->FName = ip.p.dir.path("data/image/demo.bil");
    const std::string before = ip.p.settings();
    ip.load(ip.p.dir.path("data/image/demo.bil"));
    ASSERT_TRUE(s.run.flag_HSI_open);
    ASSERT_NE(ip.p.settings(), before);  // the image's grid and modes
    EXPECT_TRUE(ip.form().FormCloseQuery());
    EXPECT_FALSE(s.run.flag_HSI_open);
    EXPECT_EQ(ip.p.settings(), before);
}

TEST(ImageWindow, PictureIsShownOnlyAndItsSizeRestored) {
    ImageProgram ip;
    State& s = ip.s();
    const int width = s.image_options.HSI_width, height = s.image_options.HSI_height;
    ip.image_system.picture.resize(5, 4, 0x00336699);
    ip.load(ip.p.dir.path("photo.jpg"));
    ASSERT_TRUE(s.run.flag_HSI_open);
    EXPECT_EQ(ip.image_system.picture_requests.back(), ip.p.dir.path("photo.jpg"));
    EXPECT_EQ(s.image_options.HSI_width, 5);
    EXPECT_EQ(s.image_options.HSI_height, 4);
    EXPECT_EQ(ip.image().TheGraphic.at(4, 3), 0x00336699u);
    const int curves = s.run.nr_curves;
    ip.click(1, 1);
    EXPECT_EQ(s.run.nr_curves, curves);  // nothing read from the picture's bytes
    ASSERT_FALSE(ip.services().messages.empty());
    EXPECT_NE(ip.services().messages.back().find("photo.jpg is shown only"), std::string::npos);
    const std::size_t messages = ip.services().messages.size();
    ip.form().StartButton.user_click();
    EXPECT_EQ(ip.services().messages.size(), messages + 1);
    EXPECT_TRUE(ip.services().save_requests.empty());  // no run began
    ip.image().close_request();
    EXPECT_EQ(s.image_options.HSI_width, width);
    EXPECT_EQ(s.image_options.HSI_height, height);
    // A picture that cannot be decoded is reported by name and opens nothing.
    ip.image_system.picture = Bitmap{};
    ip.load(ip.p.dir.path("broken.bmp"));
    EXPECT_FALSE(s.run.flag_HSI_open);
    EXPECT_NE(ip.services().errors.back().find("broken.bmp cannot be read"), std::string::npos);
}

TEST(ImageWindow, NewMaskBandIsUsedAtOnceAndANewSizeClosesTheImage) {
    ImageProgram ip;
    State& s = ip.s();
    // Band 3 masks the pixels of column 0 (value -5), band 2 none.
    ip.load(ip.write_image("m.raw", 6, 4, 3, [](int64_t x, int64_t y, int64_t b) {
        return b == 3 && x == 0 ? -5.0 : pixel_value(x, y, b);
    }));
    ASSERT_TRUE(s.run.flag_HSI_open);
    EXPECT_EQ(s.image.n_masked, 4);
    // The image options' OK: the new mask band is read and shown at once.
    s.image_options.band_mask = 2;
    ip.form().apply_image_options({.mask_band_changed = true});
    EXPECT_EQ(s.image.n_masked, 0);
    EXPECT_TRUE(s.image.HSI_mask[0][0]);
    EXPECT_TRUE(ip.image().visible());
    // A new width: the image window closes with its restores.
    s.image_options.HSI_width = 7;
    ip.form().apply_image_options({.geometry_changed = true});
    EXPECT_FALSE(s.run.flag_HSI_open);
    EXPECT_FALSE(ip.image().visible());
    EXPECT_NE(ip.services().messages.back().find("m.raw is closed"), std::string::npos)
        << ip.services().messages.back();
}

TEST(ImageWindow, LoadINIFileClosesTheImageBeforeReading) {
    ImageProgram ip;
    State& s = ip.s();
    ip.load_demo();
    ASSERT_EQ(s.run.N_channels, 80);
    ip.services().answers.push_back(true);
    ip.form().LoadINIfile1.user_click();
    EXPECT_FALSE(s.run.flag_HSI_open);
    EXPECT_FALSE(ip.image().visible());
    // The settings file's own grid, not the image's bands.
    EXPECT_GT(s.run.N_channels, 80);
    EXPECT_FALSE(s.image_options.flag_2D);  // as the shipped file says
}

TEST(ImageWindow, ToolsItemsReachTheImageWindowAndTheBottomDialog) {
    ImageProgram ip;
    vcl::MenuItem* explore = ip.form().tools_items.item("banddemo1");
    vcl::MenuItem* bottom = ip.form().tools_items.item("Rbottom");
    ASSERT_NE(explore, nullptr);
    ASSERT_NE(bottom, nullptr);
    EXPECT_TRUE(explore->visible());
    EXPECT_FALSE(explore->enabled());  // no image yet
    ip.load_demo();
    EXPECT_TRUE(explore->enabled());
    explore->user_click();
    EXPECT_TRUE(ip.image().exploring);
    ip.p.ws.scripted_dialogs.press = vcl::ModalResult::cancel;
    bottom->user_click();
    EXPECT_EQ(ip.p.ws.scripted_dialogs.shown, std::vector<std::string>{"Calculate bottom reflectance"});
    // Closing the image disables the band exploration again.
    ip.image().FormClose();
    EXPECT_FALSE(explore->enabled());
}

// The demonstration image with C[0], C_X and C_Y fitted, deep water.
void prepare_demo_run(State& s) {
    s.mode.spec_type = type_Rrs;
    s.mode.fl_shallow = false;
    s.model_options.fl_fluo = true;
    s.fit_tuning.fl_use_Ed = false;
    for (int i = 1; i <= max_parameters; ++i) s.params.by_number(i)->fit = 0;
    for (const int p : {p_C0, p_C_X, p_C_Y}) s.params.by_number(p)->fit = 1;
}

// A host without a screen whose result chooser answers from a script.
using EngineHost = ScreenlessHost<testing_support::ScriptedServices>;

// The marks of a run are repainted together: one area around the pixels
// marked since the last show, nothing when none was, pixels outside the
// preview (60 x 40) left out.
TEST(ImageWindow, MarksAreRepaintedAsOneAreaWhenShown) {
    struct Case {
        std::vector<std::pair<int, int>> marks;
        std::vector<std::array<int, 4>> areas;
    };
    const Case cases[] = {
        {{}, {}},
        {{{5, 7}}, {{5, 7, 5, 7}}},
        {{{5, 7}, {6, 7}, {59, 7}, {0, 8}}, {{0, 7, 59, 8}}},
        {{{3, 39}, {-1, 2}, {60, 2}, {3, 40}}, {{3, 39, 3, 39}}},
        {{{-1, 0}, {0, -1}}, {}},
    };
    ImageProgram ip;
    ip.load_demo();
    TForm2& f = ip.image();
    for (const Case& c : cases) {
        ip.image_system.areas.clear();
        for (const auto& [x, y] : c.marks) f.mark_as_processed(x, y, 128);
        EXPECT_TRUE(ip.image_system.areas.empty());
        f.show_marks();
        EXPECT_EQ(ip.image_system.areas, c.areas) << c.marks.size() << " marks";
        f.show_marks();
        EXPECT_EQ(ip.image_system.areas.size(), c.areas.size());
    }
    EXPECT_EQ(f.TheGraphic.at(59, 7), 128u * 65793u);
    // Marks of a preview made smaller since: only what lies in it.
    f.mark_as_processed(50, 30, 0);
    f.mark_as_processed(2, 1, 0);
    f.TheGraphic.resize(20, 10);
    ip.image_system.areas.clear();
    f.show_marks();
    EXPECT_EQ(ip.image_system.areas, (std::vector<std::array<int, 4>>{{2, 1, 19, 9}}));
}

TEST(ImageWindow, ScriptedLoadAndStartWritesTheEngineResult) {
    ImageProgram ip;
    State& s = ip.s();
    prepare_demo_run(s);
    ip.load_demo();
    // Drag over columns 27..29 and lines 12..13 ("invert area").
    TForm2& f = ip.image();
    ip.drag(27, 12, 28, 12);
    ASSERT_TRUE(s.batch.fl_batch);
    ASSERT_EQ(s.image.area_x2, 29);
    ASSERT_EQ(s.image.area_y2, 13);
    ip.services().save_file = ip.p.dir.path("window_3p.fit");
    const int repaints = ip.image_system.repaints;
    const std::size_t plots = ip.p.ws.scenes.size();
    ip.form().StartButton.user_click();
    // The plot follows the run's refreshes (columns divisible by HSI_updt,
    // none here, and the first pixel), not every pixel's panels.
    EXPECT_EQ(ip.p.ws.scenes.size() - plots, 1u);
    // The whole window is repainted once, for the area's outline, not per pixel.
    EXPECT_EQ(ip.image_system.repaints - repaints, 1);
    ASSERT_TRUE(ip.services().errors.empty()) << ip.services().errors.front();
    // Grey marks on the valid pixels, repainted once a frame as the area
    // around the pixels marked since the last: at most one area a pixel,
    // each within the run's area, all of them covering every pixel.
    const auto& areas = ip.image_system.areas;
    ASSERT_FALSE(areas.empty());
    EXPECT_LE(areas.size(), 6u);
    EXPECT_EQ(areas.front()[0], 27);
    EXPECT_EQ(areas.front()[1], 12);
    for (int y = 12; y <= 13; ++y)
        for (int x = 27; x <= 29; ++x)
            EXPECT_TRUE(std::any_of(areas.begin(), areas.end(), [&](const std::array<int, 4>& a) {
                return a[0] <= x && x <= a[2] && a[1] <= y && y <= a[3];
            })) << x << ", " << y;
    for (const std::array<int, 4>& a : areas) {
        EXPECT_GE(a[0], 27);
        EXPECT_LE(a[2], 29);
        EXPECT_GE(a[1], 12);
        EXPECT_LE(a[3], 13);
    }
    const uint32_t grey = f.TheGraphic.at(28, 12);
    EXPECT_EQ(grey & 0xFF, (grey >> 8) & 0xFF);
    EXPECT_EQ(grey & 0xFF, (grey >> 16) & 0xFF);
    EXPECT_TRUE(ip.form().ProgressBar1.visible());
    EXPECT_EQ(ip.form().ProgressBar1.max(), 1 * 2);

    // The engine's image run of the same image and area, on the same settings.
    State e;
    e.session.path_exe = ip.p.dir.dir();
    ASSERT_TRUE(initialise_program(e, {}));
    EngineHost host;
    host.services_.save_file = ip.p.dir.path("engine_3p.fit");
    RunEngine engine(e, host);
    engine.window_setup(true);
    e.image_options.flag_2D = true;
    e.directories.dir_svFwd = e.directories.dir_svInv = e.directories.dir_svFit = "out";
    prepare_demo_run(e);
    e.image_options.flag_ENVI = true;
    e.image_options.band_mask = 75;
    e.image_options.mask_below = -0.01f;
    e.image_options.mask_above = 0.01f;
    engine.load_image(ip.p.dir.path("data/image/demo.bil"));
    e.batch.fl_invert = false;
    e.batch.fl_batch = true;
    e.batch.fl_read_file = false;
    e.image.area_x1 = 27;
    e.image.area_x2 = 29;
    e.image.area_y1 = 12;
    e.image.area_y2 = 13;
    engine.StartButtonClick();
    const std::string window_cube = ip.p.dir.read("window_3p.fit");
    const std::string engine_cube = ip.p.dir.read("engine_3p.fit");
    ASSERT_EQ(window_cube.size(), 60u * 40 * 5 * 4);
    EXPECT_TRUE(window_cube == engine_cube);
    // A pixel of the area holds a result, one outside it zeros.
    float c0 = 0, outside = 1;
    std::memcpy(&c0, window_cube.data() + 4 * ((12 * 5 + 0) * 60 + 28), 4);
    std::memcpy(&outside, window_cube.data() + 4 * ((12 * 5 + 0) * 60 + 30), 4);
    EXPECT_GT(c0, 0.1f);
    EXPECT_EQ(outside, 0.0f);
}

// The red polylines (the fit) of a scene.
std::vector<std::vector<PixelPoint>> fit_lines(const PlotScene& scene) {
    std::vector<std::vector<PixelPoint>> lines;
    for (const DrawCommand& c : scene.commands)
        if (c.kind == DrawKind::polyline && c.pen == clRed) lines.push_back(c.points);
    return lines;
}

// After an image run the plot shows the measurement of the last pixel and
// the model of its fitted values, the same from the window's run on threads
// as from the engine's on one core. With the shipped settings (fluorescence,
// the measured irradiance, whose parts the fits compute for the image's
// bands) the window once showed a model of the fitted values without the
// fits' irradiance parts and fluorescence, far below the measurement.
TEST(ImageWindow, AfterAnImageRunThePlotShowsTheLastPixelsFitAsOneCoreDoes) {
    ImageProgram ip;
    State& s = ip.s();
    ASSERT_TRUE(s.model_options.fl_fluo);
    ASSERT_TRUE(s.fit_tuning.fl_use_Ed);
    ip.load_demo();
    ip.drag(27, 12, 30, 13);  // columns 27..31, lines 12..14
    ASSERT_TRUE(s.batch.fl_batch);
    ip.services().save_file = ip.p.dir.path("window_3p.fit");
    {
        const ImageThreads threads(4);
        ip.form().StartButton.user_click();
    }
    ASSERT_TRUE(ip.services().errors.empty()) << ip.services().errors.front();

    State e;
    e.session.path_exe = ip.p.dir.dir();
    ASSERT_TRUE(initialise_program(e, {}));
    EngineHost host;
    host.services_.save_file = ip.p.dir.path("engine_3p.fit");
    RunEngine engine(e, host);
    engine.window_setup(true);
    e.image_options.flag_2D = true;
    e.directories.dir_svFwd = e.directories.dir_svInv = e.directories.dir_svFit = "out";
    e.image_options.flag_ENVI = true;
    e.image_options.band_mask = 75;
    e.image_options.mask_below = -0.01f;
    e.image_options.mask_above = 0.01f;
    engine.load_image(ip.p.dir.path("data/image/demo.bil"));
    e.batch.fl_invert = false;
    e.batch.fl_batch = true;
    e.batch.fl_read_file = false;
    e.image.area_x1 = 27;
    e.image.area_x2 = 31;
    e.image.area_y1 = 12;
    e.image.area_y2 = 14;
    {
        const ImageThreads one_core(1);
        engine.StartButtonClick();
    }
    EXPECT_TRUE(ip.p.dir.read("window_3p.fit") == ip.p.dir.read("engine_3p.fit"));

    // Measurement and fit of the last pixel, and the y range autoscaled to them.
    EXPECT_TRUE(s.curves[1]->y == e.curves[1]->y);
    EXPECT_TRUE(s.curves[2]->y == e.curves[2]->y);
    EXPECT_EQ(s.display.ymin, e.display.ymin);
    EXPECT_EQ(s.display.ymax, e.display.ymax);
    // The fit follows the measurement (within the noise of the image and the
    // difference of the shipped irradiance from the image's), not 30 % below it.
    double difference = 0, measured = 0;
    for (int k = 1; k <= s.run.N_channels; ++k) {
        difference += std::fabs(s.curves[2]->y[static_cast<std::size_t>(k)] - s.curves[1]->y[static_cast<std::size_t>(k)]);
        measured += std::fabs(s.curves[1]->y[static_cast<std::size_t>(k)]);
    }
    EXPECT_LT(difference / measured, 0.1);
    // The window shows it: the last plot drawn is the one of these curves.
    ASSERT_FALSE(ip.p.ws.scenes.empty());
    const PlotScene expected = Zeichne(e, ip.form().width(), ip.form().height(),
                                       [&](const std::string& text, bool bold) { return ip.p.ws.measure_text(text, bold); });
    ASSERT_EQ(fit_lines(expected).size(), 1u);
    EXPECT_EQ(fit_lines(ip.p.ws.scenes.back()), fit_lines(expected));
}

// The pixels that a result of the demonstration image's size (60 x 40
// pixels; 3 fitted parameters, residual and iterations: 5 layers, BIL)
// holds a fit of: those with an iteration count.
int fitted_pixels(const std::string& cube) {
    int fitted = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) {
            float iterations = 0;
            std::memcpy(&iterations, cube.data() + 4 * ((y * 5 + 4) * 60 + x), 4);
            if (iterations != 0) ++fitted;
        }
    return fitted;
}

// The grey pixels of a preview: the marks of inverted pixels on the
// demonstration image's (whose own pixels are coloured, and the outline of
// an area red).
int grey_pixels(const Bitmap& preview) {
    int grey = 0;
    for (int y = 0; y < preview.height; ++y)
        for (int x = 0; x < preview.width; ++x) {
            const uint32_t c = preview.at(x, y);
            if ((c & 0xFF) == ((c >> 8) & 0xFF) && (c & 0xFF) == ((c >> 16) & 0xFF)) ++grey;
        }
    return grey;
}

// "invert area" over the whole demonstration image (2400 pixels, far more
// than a run does before the window's thread handles its events once)
// started from the window, on threads threads, with user acting once at the
// first round of the window's events after the run marked its first pixels
// on the image window. The result goes to name in the program directory;
// before is the preview before the run.
void run_whole_image(ImageProgram& ip, int threads, const std::string& name, const std::function<void()>& user,
                     Bitmap& before) {
    State& st = ip.s();
    prepare_demo_run(st);
    ip.load_demo();
    ip.drag(0, 0, 58, 38);
    before = ip.image().TheGraphic;
    ASSERT_TRUE(st.batch.fl_batch);
    ASSERT_EQ(st.image.area_x2, 59);
    ASSERT_EQ(st.image.area_y2, 39);
    bool acted = false;
    ip.p.ws.on_process_events = [&] {
        if (!ip.form().busy() || ip.image_system.areas.empty() || acted) return;
        acted = true;
        user();
    };
    ip.services().save_file = ip.p.dir.path(name);
    const ImageThreads thread_count(threads);
    ip.form().StartButton.user_click();
    ip.p.ws.on_process_events = nullptr;
    EXPECT_TRUE(acted);
}

// Input during an image run reaches none of the window's handlers but the
// Pause (the window's thread handles it while the run's fits go on);
// closing the image window asks the run to stop. Confirmed, the run stops
// at once, writes what it did (the pixels the window marked, no more), and
// the window takes input again.
TEST(ImageWindow, InputDuringARunIsIgnoredAndClosingPressesPause) {
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        ImageProgram ip;
        State& st = ip.s();
        TForm2& f = ip.image();
        TForm1& form = ip.form();
        std::size_t open_requests = 0;
        Bitmap before;
        bool closed = true;
        run_whole_image(ip, threads, "stopped_3p.fit", [&] {
            open_requests = ip.services().open_requests.size();
            f.user_scroll(0, 0);
            f.show_coordinates(2, 2);
            f.show_spectrum();
            f.FormMouseDown(1, 1);
            f.show_coordinates(5, 5);
            f.FormMouseUp();
            f.FormKeyDown(vk_left);
            f.explore_bands();
            f.ScrollBar_Bands.user_scroll(5);
            form.Load_img.user_click();
            form.Load_imgClick();
            form.StartButtonClick();
            // Closing asks the run to stop instead; the Pause question follows.
            ip.services().answers.push_back(true);
            closed = f.close_request();
        }, before);
        if (testing::Test::HasFatalFailure()) return;
        EXPECT_FALSE(closed);
        // Nothing the run reads was changed by the input.
        EXPECT_EQ(st.image.area_x1, 0);
        EXPECT_EQ(st.image.area_x2, 59);
        EXPECT_EQ(st.image.area_y1, 0);
        EXPECT_EQ(st.image.area_y2, 39);
        EXPECT_TRUE(st.batch.fl_batch);
        EXPECT_FALSE(st.batch.fl_read_file);
        EXPECT_TRUE(st.run.flag_area_avg);
        EXPECT_FALSE(f.exploring);
        EXPECT_TRUE(ip.image_system.moves.empty());
        EXPECT_EQ(ip.services().open_requests.size(), open_requests);
        EXPECT_TRUE(st.run.flag_HSI_open);
        // The Pause was confirmed: the run stopped long before the end of
        // the area and wrote what it had done, which is what the window marked.
        ASSERT_FALSE(ip.services().questions.empty());
        EXPECT_EQ(ip.services().questions.back(), "Abort inversion?");
        const std::string cube = ip.p.dir.read("stopped_3p.fit");
        ASSERT_EQ(cube.size(), 60u * 40 * 5 * 4);
        const int fitted = fitted_pixels(cube);
        EXPECT_GT(fitted, 0);
        EXPECT_LT(fitted, 60 * 40 / 2);
        EXPECT_EQ(grey_pixels(before), 0);
        EXPECT_EQ(grey_pixels(f.TheGraphic), fitted);
        // After the run the window takes input again, and closes.
        ip.click(5, 7);
        EXPECT_EQ(st.image.area_x1, 5);
        EXPECT_EQ(st.image.area_y1, 7);
        EXPECT_TRUE(f.close_request());
        EXPECT_FALSE(st.run.flag_HSI_open);
    }
}

// The Pause key during an image run stops it at once when the question is
// answered Yes, and the window runs again: the next Start inverts its area
// to the end, as the engine does.
TEST(ImageWindow, APauseKeyStopsAnImageRunAndTheNextStartRunsToTheEnd) {
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        ImageProgram ip;
        ip.services().answers.push_back(true);
        Bitmap before;
        run_whole_image(ip, threads, "paused_3p.fit", [&] { ip.form().key_down(vcl::vk_pause); }, before);
        if (testing::Test::HasFatalFailure()) return;
        ASSERT_EQ(ip.services().questions, std::vector<std::string>{"Abort inversion?"});
        const int fitted = fitted_pixels(ip.p.dir.read("paused_3p.fit"));
        EXPECT_GT(fitted, 0);
        EXPECT_LT(fitted, 60 * 40 / 2);
        EXPECT_FALSE(ip.form().busy());
        EXPECT_TRUE(ip.form().StartButton.enabled());

        ip.drag(27, 12, 28, 12);  // columns 27..29, lines 12..13
        ip.services().save_file = ip.p.dir.path("again_3p.fit");
        {
            const ImageThreads thread_count(threads);
            ip.form().StartButton.user_click();
        }
        EXPECT_TRUE(ip.services().errors.empty()) << ip.services().errors.front();
        EXPECT_EQ(ip.services().questions.size(), 1u);
        EXPECT_EQ(fitted_pixels(ip.p.dir.read("again_3p.fit")), 3 * 2);
    }
}

// The fits of an image run from the window go on a thread of their own on
// one core too: the window's thread handles its events meanwhile and fits
// nothing. (Deep irradiance reflectance reports every fit's weights, on the
// thread that fits.)
TEST(ImageWindow, AnImageRunOnOneCoreFitsOffTheWindowsThread) {
    ImageProgram ip;
    State& s = ip.s();
    prepare_demo_run(s);
    s.mode.spec_type = type_R;
    ip.load_demo();
    ip.drag(27, 12, 28, 12);
    ip.services().save_file = ip.p.dir.path("R_3p.fit");
    std::mutex fits_mutex;
    std::set<std::thread::id> fitting;
    int fits = 0;
    s.streams.weights_chosen = [&](bool) {
        std::lock_guard lock(fits_mutex);
        fitting.insert(std::this_thread::get_id());
        ++fits;
    };
    int rounds_during_run = 0;
    ip.p.ws.on_process_events = [&] {
        if (ip.form().busy()) ++rounds_during_run;
    };
    {
        const ImageThreads one_core(1);
        ip.form().StartButton.user_click();
    }
    s.streams.weights_chosen = nullptr;
    ASSERT_TRUE(ip.services().errors.empty()) << ip.services().errors.front();
    EXPECT_GE(fits, 3 * 2);
    EXPECT_EQ(fitting.size(), 1u);
    EXPECT_EQ(fitting.count(std::this_thread::get_id()), 0u);
    EXPECT_GT(rounds_during_run, 0);
}

}  // namespace
}  // namespace tavo

