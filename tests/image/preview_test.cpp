// The preview without a screen: band limits, mask, stretch maxima, colour
// bytes, colour tables and the opening and closing of an image.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>

#include <filesystem>
#include <fstream>

#include <cmath>

#include "image/image_error.h"
#include "image/image_session.h"
#include "image/preview.h"
#include "tests/core/temp_dir.h"
#include "tests/image/image_fixture.h"
#include "tests/support/scripted_services.h"

namespace tavo {
namespace {

using testing_support::ScriptedServices;
using testing_support::TempDir;

TEST(ClipByte, RoundsTheMagnitudeAndSaturates) {
    const std::pair<double, int> cases[] = {{0, 0},     {0.5, 0},   {1.5, 2},     {-3.4, 3}, {254.5, 254},
                                            {254.6, 255}, {255, 255}, {-1000, 255}, {std::nan(""), 255}};
    for (const auto& [v, byte] : cases) EXPECT_EQ(clip_byte(v), byte) << v;
}

struct BandCase {
    int bands, R, G, B, mask;
    int R_after, G_after, B_after, mask_after;
    bool three_bands_after;
};

TEST(CheckBandsPreview, KeepsThePreviewAndMaskBandsInsideTheImage) {
    const BandCase cases[] = {
        {87, 11, 7, 2, 15, 11, 7, 2, 15, true},
        {10, 11, 7, 2, 15, 10, 5, 2, 5, true},   // band_R beyond: reset; mask beyond: band_G
        {1, 11, 7, 2, 15, 1, 1, 1, 1, false},    // one band: one-band preview
        {87, 0, -3, 2, 0, 1, 1, 2, 1, true},     // bands and mask band below 1 become 1
        {87, 11, 7, 2, -4, 11, 7, 2, 1, true},
    };
    for (const BandCase& c : cases) {
        State s;
        s.image_options.HSI_bands = c.bands;
        s.image_options.band_R = c.R;
        s.image_options.band_G = c.G;
        s.image_options.band_B = c.B;
        s.image_options.band_mask = c.mask;
        check_bands_preview(s.image_options);
        EXPECT_EQ(s.image_options.band_R, c.R_after) << c.bands;
        EXPECT_EQ(s.image_options.band_G, c.G_after) << c.bands;
        EXPECT_EQ(s.image_options.band_B, c.B_after) << c.bands;
        EXPECT_EQ(s.image_options.band_mask, c.mask_after) << c.bands;
        EXPECT_EQ(s.image_options.flag_3bands, c.three_bands_after) << c.bands;
    }
}

// A 3 x 2 image of 4 bands: band b of pixel (x, y) is values[b](x, y).
class Preview : public ::testing::Test {
protected:
    Preview() {
        s.session.path_exe = dir.dir();
        s.image_options.HSI_width = 3;
        s.image_options.HSI_height = 2;
        s.image_options.HSI_bands = 4;
        s.image_options.HSI_datatype = 4;
        s.image_options.HSI_interleave = interleave_bsq;
        s.image_options.band_R = 1;
        s.image_options.band_G = 2;
        s.image_options.band_B = 3;
        s.image_options.band_mask = 4;
        s.image_options.flag_ENVI = false;
    }
    std::string write_image(const std::function<double(int64_t, int64_t, int64_t)>& value) {
        return dir.write("img.bsq", test::encode_cube(layout_from_settings(s), value));
    }
    TempDir dir;
    State s;
    ScriptedServices services;
    PreviewMaxima maxima;
};

TEST_F(Preview, MaskTakesValuesAboveTheLowerAndUpToTheUpperLimit) {
    // Mask band: 0.001 valid, 0 masked (mask_below 0, mask_above 0.001), NaN masked.
    const float mask_values[3][2] = {{0.001f, 0.0f}, {0.0005f, 0.0011f}, {std::nanf(""), 1e-6f}};
    RawImage image(write_image([&](int64_t x, int64_t y, int64_t b) {
                       return b == 4 ? static_cast<double>(mask_values[x][y]) : 0.5;
                   }),
                   layout_from_settings(s));
    import_RGB(s, image);
    const bool valid[3][2] = {{true, false}, {true, false}, {false, true}};
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 2; ++y) EXPECT_EQ(s.image.HSI_mask[x][y], valid[x][y]) << x << " " << y;
    EXPECT_EQ(s.image.n_masked, 3);
    EXPECT_EQ(image.reads(), 2 * 4);  // one read per band and line
}

TEST_F(Preview, EachChannelIsStretchedToItsOwnMaximum) {
    RawImage image(write_image([](int64_t x, int64_t y, int64_t b) {
                       if (b == 4) return 0.0005;                  // all valid
                       if (b == 1) return 0.02 * (x + 1) / 3.0;    // red up to 0.02
                       if (b == 3) return 0.05 * (y + 1) / 2.0;    // blue up to 0.05
                       return 0.01;
                   }),
                   layout_from_settings(s));
    import_RGB(s, image);
    s.image_options.mask_color = 0x00302010;
    s.image.HSI_mask[0][0] = false;
    create_RGB(s, maxima);
    EXPECT_FLOAT_EQ(maxima.max_R, 0.02f);
    EXPECT_FLOAT_EQ(maxima.max_B, 0.05f);
    EXPECT_EQ(s.image.prv_R[2][1], 255);
    EXPECT_EQ(s.image.prv_B[2][1], 255);
    EXPECT_EQ(s.image.prv_R[1][1], 170);  // 255 * 2/3
    EXPECT_EQ(s.image.prv_B[1][0], 128);  // 127.5 to the even neighbour
    EXPECT_EQ(s.image.prv_G[1][1], 255);
    // The masked pixel shows the mask colour, red in the low byte.
    EXPECT_EQ(s.image.prv_R[0][0], 0x10);
    EXPECT_EQ(s.image.prv_G[0][0], 0x20);
    EXPECT_EQ(s.image.prv_B[0][0], 0x30);
    // Joined, all three share the largest maximum.
    s.image_options.flag_JoinBands = true;
    create_RGB(s, maxima);
    EXPECT_EQ(s.image.prv_R[2][1], 102);  // 255 * 0.02 / 0.05
}

TEST_F(Preview, OneBandModeUsesTheColourTable) {
    std::string lut(768, '\0');
    for (int i = 0; i < 256; ++i) {
        lut[static_cast<std::size_t>(i)] = static_cast<char>(255 - i);
        lut[static_cast<std::size_t>(256 + i)] = static_cast<char>(i / 2);
        lut[static_cast<std::size_t>(512 + i)] = 7;
    }
    dir.write("rainbow.lut", lut);
    s.image_options.LUT_file = "rainbow.lut";
    s.image_options.flag_3bands = false;
    s.image_options.flag_LUT = true;
    RawImage image(write_image([](int64_t x, int64_t, int64_t b) { return b == 4 ? 0.0005 : x / 2.0; }),
                   layout_from_settings(s));
    import_RGB(s, image);
    create_RGB(s, maxima);
    EXPECT_EQ(s.image_options.band_R, 3);
    EXPECT_EQ(s.image_options.band_G, 3);
    EXPECT_EQ(s.image.prv_R[2][0], 0);    // stretched 255 -> LUT_R[255]
    EXPECT_EQ(s.image.prv_G[2][0], 127);  // LUT_G[255]
    EXPECT_EQ(s.image.prv_B[1][0], 7);
    EXPECT_EQ(s.image.prv_R[1][0], 127);  // stretched 127.5 -> 128 -> 255 - 128
    s.image_options.LUT_file = "missing.lut";
    EXPECT_THROW(create_RGB(s, maxima), ImageFormatError);
}

// A colour table is exactly 768 bytes of a regular file: any other size, a
// directory or a pipe of the name is refused naming the file and its size,
// and the tables keep every entry they had.
TEST_F(Preview, ColourTablesOfAnotherSizeOrKindAreRefusedAndChangeNothing) {
    struct Case {
        const char* name;
        int64_t bytes;  // -1 a directory, -2 a pipe
        const char* message;
    };
    const Case cases[] = {
        {"empty.lut", 0, "has 0 bytes; a colour table has exactly 768"},
        {"one.lut", 1, "has 1 bytes; a colour table has exactly 768"},
        {"short.lut", 767, "has 767 bytes; a colour table has exactly 768"},
        {"long.lut", 769, "has 769 bytes"},
        {"huge.lut", 10 * 1000 * 1000, "has 10000000 bytes"},
        {"x.lut", -1, "is a folder, not a file"},
        {"pipe.lut", -2, "is a named pipe, not a file"},
    };
    for (int i = 0; i < 256; ++i) s.image.LUT_R[i] = s.image.LUT_G[i] = s.image.LUT_B[i] = 9;
    for (const Case& c : cases) {
        const std::string path = dir.path(c.name);
        if (c.bytes == -1) std::filesystem::create_directory(path);
        if (c.bytes == -2) {
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        }
        if (c.bytes >= 0) dir.write(c.name, std::string(static_cast<std::size_t>(c.bytes), 'A'));
        try {
            read_LUT_file(s, path);
            ADD_FAILURE() << c.name;
        } catch (const ImageFormatError& e) {
            EXPECT_NE(std::string(e.what()).find("Colour table " + path + " " + c.message), std::string::npos)
                << e.what();
        }
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ((std::array<int, 3>{s.image.LUT_R[i], s.image.LUT_G[i], s.image.LUT_B[i]}),
                      (std::array<int, 3>{9, 9, 9}))
                << c.name << " entry " << i;
    }
    // A text file of 768 characters is a colour table like any other.
    dir.write("text.lut", std::string(256, 'r') + std::string(256, 'g') + std::string(256, 'b'));
    read_LUT_file(s, dir.path("text.lut"));
    EXPECT_EQ((std::array<int, 3>{s.image.LUT_R[255], s.image.LUT_G[0], s.image.LUT_B[128]}),
              (std::array<int, 3>{'r', 'g', 'b'}));
}

TEST_F(Preview, LoadingAndClosingRememberAndRestoreTheModel) {
    write_image([](int64_t, int64_t, int64_t b) { return b == 4 ? 0.0005 : 0.01; });
    s.data_format.fl_x_file = true;
    s.spectra.spec_lambda->FName = "data/lambda.txt";
    s.spectra.spec_lambda->Header = 1;
    s.batch.fl_invert = false;
    s.batch.fl_batch = true;
    s.batch.fl_read_file = true;
    s.image.area_x2 = 1;
    s.session.fl_fw = true;
    load_image(s, services, dir.path("img.bsq"), maxima);
    EXPECT_TRUE(s.run.flag_HSI_open);
    EXPECT_TRUE(s.run.flag_2D_window);
    EXPECT_TRUE(s.batch.fl_invert);
    EXPECT_FALSE(s.batch.fl_batch);
    EXPECT_FALSE(s.batch.fl_read_file);
    EXPECT_FALSE(s.session.fl_fw);
    EXPECT_EQ(s.image.area_x2, 0);
    EXPECT_EQ(s.image.prv_R.size(), 3u);
    s.data_format.fl_x_file = false;  // as a header with wavelengths would leave it
    s.spectra.spec_lambda->FName = "data/resample/lambda.txt";
    s.image.fit_cube.assign_zero(3, 2, 2);
    close_image(s);
    EXPECT_FALSE(s.run.flag_HSI_open);
    EXPECT_FALSE(s.run.flag_2D_window);
    EXPECT_TRUE(s.data_format.fl_x_file);
    EXPECT_EQ(s.spectra.spec_lambda->FName, "data/lambda.txt");
    EXPECT_FALSE(s.batch.fl_invert);
    EXPECT_TRUE(s.batch.fl_batch);
    EXPECT_TRUE(s.batch.fl_read_file);
    EXPECT_TRUE(s.image.fit_cube.empty());
    EXPECT_EQ(s.session.HSI_name_last, dir.path("img.bsq"));
}

TEST_F(Preview, AResultImageIsShownWithoutTheYScale) {
    const std::string content = test::encode_cube(layout_from_settings(s), [](int64_t, int64_t, int64_t b) {
        return b == 4 ? 0.0005 : 0.01;
    });
    dir.write("img_3p.fit", content);
    s.image_options.HSI_yscale = 1000;
    load_image(s, services, dir.path("img_3p.fit"), maxima);
    EXPECT_FLOAT_EQ(s.image_options.HSI_yscale, 1.0f);
    EXPECT_FLOAT_EQ(s.image.cube_prv.at(0, 0, 3), 0.0005f);
}

// A large image (a sparse file of 100000 x 100000 bytes) whose preview would
// need far more memory than the machine has is refused before anything is
// allocated, naming its size; with the memory given, the limit is exact.
TEST_F(Preview, AnImageTooLargeForTheMemoryIsRefusedByItsSize) {
    s.image_options.HSI_width = s.image_options.HSI_height = 100000;
    s.image_options.HSI_bands = 1;
    s.image_options.HSI_datatype = 1;
    s.image_options.band_R = s.image_options.band_G = s.image_options.band_B = s.image_options.band_mask = 1;
    const std::string path = dir.path("huge.bsq");
    {
        std::ofstream(path, std::ios::binary).close();
        std::filesystem::resize_file(path, 100000LL * 100000LL);
    }
    RawImage image(path, layout_from_settings(s));
    try {
        import_RGB(s, image);
        FAIL() << "no error";
    } catch (const ImageFormatError& e) {
        EXPECT_NE(std::string(e.what()).find(path + ": the preview of 100000 x 100000 pixels needs 186 GB of memory, "
                                                    "more than the "),
                  std::string::npos)
            << e.what();
    }
    EXPECT_TRUE(s.image.cube_prv.empty());
    s.image_options.HSI_width = s.image_options.HSI_height = 2;
    dir.write("small.bsq", std::string(4, '\1'));
    RawImage small(dir.path("small.bsq"), layout_from_settings(s));
    EXPECT_THROW(import_RGB(s, small, preview_memory_bytes(2, 2) - 1), ImageFormatError);
    import_RGB(s, small, preview_memory_bytes(2, 2));
    EXPECT_EQ(s.image.HSI_mask.size(), 2u);
}

// A header of 30000 x 30000 x 80 floats over a sparse file: its preview
// (17 GB) would pass the memory of a 24 GB machine but is more than half of
// it, so it is refused, saying what it would need.
TEST_F(Preview, AHugeDeclaredImageIsRefusedSayingWhatItWouldNeed) {
    s.image_options.HSI_width = s.image_options.HSI_height = 30000;
    s.image_options.HSI_bands = 80;
    s.image_options.HSI_datatype = 4;
    s.image_options.band_R = s.image_options.band_G = s.image_options.band_B = s.image_options.band_mask = 1;
    const std::string path = dir.path("huge.bil");
    {
        std::ofstream(path, std::ios::binary).close();
        std::filesystem::resize_file(path, 30000LL * 30000LL * 80 * 4);
    }
    RawImage image(path, layout_from_settings(s));
    const int64_t machine = int64_t{24} << 30;
    ASSERT_LT(preview_memory_bytes(30000, 30000), machine);
    EXPECT_EQ(preview_memory_budget(machine), machine / 2);
    try {
        import_RGB(s, image, preview_memory_budget(machine));
        FAIL() << "no error";
    } catch (const ImageFormatError& e) {
        EXPECT_NE(std::string(e.what()).find(path + ": the preview of 30000 x 30000 pixels needs 17 GB of memory, "
                                                    "more than the 12 GB an image preview may take (half of the "
                                                    "memory available)"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_TRUE(s.image.cube_prv.empty());
}

// A load reports its lines read (every hundredth and the end) and stops when
// told to: the image is then not open, the modes are as before, and the
// message says how far it came.
TEST_F(Preview, ALoadShowsItsProgressAndCanBeStopped) {
    s.image_options.HSI_width = 3;
    s.image_options.HSI_height = 250;
    write_image([](int64_t, int64_t, int64_t b) { return b == 4 ? 0.0005 : 0.01; });
    std::vector<int64_t> reported;
    load_image(s, services, dir.path("img.bsq"), maxima, [&](int64_t done, int64_t lines) {
        EXPECT_EQ(lines, 250);
        reported.push_back(done);
        return true;
    });
    EXPECT_TRUE(s.run.flag_HSI_open);
    ASSERT_EQ(reported.size(), 126u);
    EXPECT_EQ(reported[1], 2);
    EXPECT_EQ(reported[124], 248);
    EXPECT_EQ(reported.back(), 250);
    close_image(s);

    s.batch.fl_batch = true;
    s.batch.fl_invert = false;
    reported.clear();
    try {
        load_image(s, services, dir.path("img.bsq"), maxima, [&](int64_t done, int64_t) {
            reported.push_back(done);
            return done < 100;
        });
        FAIL() << "not stopped";
    } catch (const ImageLoadStopped& e) {
        EXPECT_NE(std::string(e.what()).find("Loading of image " + dir.path("img.bsq") +
                                             " was stopped after 100 of its 250 lines; no image is open"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_EQ(reported.back(), 100);
    EXPECT_FALSE(s.run.flag_HSI_open);
    EXPECT_TRUE(s.image.cube_prv.empty());
    EXPECT_TRUE(s.batch.fl_batch);
    EXPECT_FALSE(s.batch.fl_invert);
}

TEST_F(Preview, AnImageOfTheWrongSizeIsRefusedAndTheModeRestored) {
    dir.write("img.bsq", std::string(10, '\0'));
    s.batch.fl_batch = true;
    s.batch.fl_invert = false;
    EXPECT_THROW(load_image(s, services, dir.path("img.bsq"), maxima), ImageFormatError);
    EXPECT_FALSE(s.run.flag_HSI_open);
    EXPECT_FALSE(s.run.flag_2D_window);
    EXPECT_TRUE(s.batch.fl_batch);
    EXPECT_FALSE(s.batch.fl_invert);
}

}  // namespace
}  // namespace tavo
