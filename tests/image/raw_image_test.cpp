// Raw image data: record layout, the size checks before reading, every data
// type in both interleaves, the line cache and the BSQ to BIL copy.

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "image/envi_header.h"
#include "image/image_error.h"
#include "image/raw_image.h"
#include "tests/core/temp_dir.h"
#include "tests/image/image_fixture.h"
#include "tests/support/scripted_services.h"

namespace tavo {
namespace {

using testing_support::ScriptedServices;
using testing_support::TempDir;

TEST(RecordIndex, BandSequentialAndBandInterleavedByLine) {
    RawImageLayout l;
    l.lines = 3;
    l.bands = 2;
    l.interleave = interleave_bsq;
    EXPECT_EQ(record_index(l, 1, 2), 4);
    EXPECT_EQ(record_index(l, 0, 1), 0);
    EXPECT_EQ(record_index(l, 2, 1), 2);
    l.interleave = interleave_bil;
    EXPECT_EQ(record_index(l, 1, 2), 3);
    EXPECT_EQ(record_index(l, 2, 1), 4);
}

TEST(BytesPerValue, OfEveryDataType) {
    // Pairs of data type and bytes. The last three types are not supported and give 0 rather than
    // an exception, so a caller has to check for 0 before using the size.
    const std::pair<int, int> cases[] = {{1, 1}, {2, 2}, {3, 4}, {4, 4}, {12, 2}, {5, 0}, {0, 0}, {13, 0}};
    for (const auto& [type, bytes] : cases) EXPECT_EQ(bytes_per_value(type), bytes) << type;
}

// One parameter set. The header lengths include odd ones such as 1, 3, 5 and 7, so that multi-byte
// values also start at unaligned file offsets.
struct TypeCase {
    int datatype;
    uint8_t interleave;
    int64_t header;
};

class EveryTypeAndInterleave : public ::testing::TestWithParam<TypeCase> {};

// One generated cube of 5 samples, 3 lines and 4 bands written in each type
// and interleave, behind a header of a few bytes, gives the same pixels.
TEST_P(EveryTypeAndInterleave, GivesIdenticalPixels) {
    TempDir dir;
    RawImageLayout l;
    l.samples = 5;
    l.lines = 3;
    l.bands = 4;
    l.datatype = GetParam().datatype;
    l.interleave = GetParam().interleave;
    l.header = GetParam().header;
    // Each triple has its own value, so a mixed-up index shows: x stays below 7 and x + 7 * y
    // reaches only 18, below 31. The largest value is 4 + 14 + 124 = 142, which fits one unsigned
    // byte.
    const auto value = [](int64_t x, int64_t y, int64_t b) {
        return static_cast<double>(x + 7 * y + 31 * b);  // fits every type
    };
    const std::string path = dir.write("cube.raw", test::encode_cube(l, value));
    RawImage image(path, l);
    // A record is one line of one band, here 5 samples, whatever the interleave.
    EXPECT_EQ(image.record_bytes(), 5 * bytes_per_value(l.datatype));
    LineCache cache(image, 1.0f);
    spektrum spectrum{};
    for (int64_t y = 0; y < l.lines; ++y)
        for (int64_t x = 0; x < l.samples; ++x) {
            // Pixels count from 0, while the spectrum is filled from index 1, one entry per band.
            cache.pixel_spectrum(x, y, spectrum);
            for (int64_t b = 1; b <= l.bands; ++b)
                ASSERT_DOUBLE_EQ(spectrum[static_cast<std::size_t>(b)], value(x, y, b)) << x << " " << y << " " << b;
        }
    std::vector<float> line;
    image.read_band_line(2, 3, line);
    ASSERT_EQ(line.size(), 5u);
    EXPECT_FLOAT_EQ(line[4], static_cast<float>(value(4, 2, 3)));
}

INSTANTIATE_TEST_SUITE_P(Types, EveryTypeAndInterleave,
                         ::testing::Values(TypeCase{1, 0, 0}, TypeCase{1, 1, 3}, TypeCase{2, 0, 7},
                                           TypeCase{2, 1, 0}, TypeCase{3, 0, 0}, TypeCase{3, 1, 1},
                                           TypeCase{4, 0, 5}, TypeCase{4, 1, 0}, TypeCase{12, 0, 0},
                                           TypeCase{12, 1, 2}));

TEST(RawImageValues, NegativeAndLargeValuesOfSignedAndUnsignedTypes) {
    TempDir dir;
    RawImageLayout l;
    l.samples = 3;
    l.lines = 1;
    l.bands = 1;
    // The limits of each type. 128 and 255 in type 1 and 40000 and 65535 in type 12 would turn
    // negative if read as signed. 2147483647 in type 3 has more digits than a float holds, so a
    // detour through float would fail the comparison in double. The float cases carry the f suffix
    // because 0.1 as a double would not survive storage as a float.
    const std::pair<int, std::vector<double>> cases[] = {
        {1, {0, 128, 255}}, {2, {-32768, -1, 32767}}, {12, {0, 40000, 65535}},
        {3, {-2147483648.0, -5, 2147483647.0}}, {4, {-1.5f, 0.1f, 3e38f}}};
    for (const auto& [type, values] : cases) {
        l.datatype = type;
        const std::string path = dir.write("v.raw", test::encode_cube(l, [&](int64_t x, int64_t, int64_t) {
            return values[static_cast<std::size_t>(x)];
        }));
        RawImage image(path, l);
        LineCache cache(image, 1.0f);
        spektrum read{};
        for (std::size_t i = 0; i < 3; ++i) {
            cache.pixel_spectrum(static_cast<int64_t>(i), 0, read);
            EXPECT_DOUBLE_EQ(read[1], values[i]) << type;
        }
    }
}

TEST(RawImageSizes, UndersizedOversizedAndBadDimensionsAreRefusedBeforeReading) {
    TempDir dir;
    RawImageLayout l;
    l.samples = 4;
    l.lines = 2;
    l.bands = 3;
    l.datatype = 2;
    l.header = 10;
    const int64_t size = 10 + 4 * 2 * 3 * 2;  // 58 bytes
    dir.write("exact.raw", std::string(static_cast<std::size_t>(size), '\0'));
    EXPECT_NO_THROW(RawImage(dir.path("exact.raw"), l));
    // One byte too few, one too many and an empty file: the size has to match exactly, so trailing
    // bytes are refused as well.
    for (const int64_t wrong : {size - 1, size + 1, int64_t{0}}) {
        dir.write("wrong.raw", std::string(static_cast<std::size_t>(wrong), '\0'));
        try {
            RawImage image(dir.path("wrong.raw"), l);
            ADD_FAILURE() << wrong;
        } catch (const ImageFormatError& e) {
            // The message has to name the file, its actual size and the expected size, so that a
            // user can tell which setting is wrong.
            const std::string what = e.what();
            EXPECT_NE(what.find(dir.path("wrong.raw")), std::string::npos) << what;
            EXPECT_NE(what.find("file size " + std::to_string(wrong) + " bytes"), std::string::npos) << what;
            EXPECT_NE(what.find("= 58 bytes"), std::string::npos) << what;
        }
    }
    // A layout with one bad field and the text that its message has to contain.
    struct Bad {
        RawImageLayout layout;
        const char* key;
    };
    RawImageLayout no_samples = l, no_lines = l, no_bands = l, negative = l, type = l, interleave = l, huge = l;
    no_samples.samples = 0;
    no_lines.lines = -1;
    no_bands.bands = 0;
    negative.header = -2;
    type.datatype = 5;
    interleave.interleave = 2;
    // The product is 2^120 values, far beyond int64_t. The check has to notice this before it
    // multiplies, since a wrapped product could pass for a small size.
    huge.samples = huge.lines = huge.bands = int64_t{1} << 40;
    for (const Bad& b : {Bad{no_samples, "samples = 0"}, Bad{no_lines, "lines = -1"}, Bad{no_bands, "bands = 0"},
                         Bad{negative, "header offset = -2"}, Bad{type, "data type = 5"},
                         Bad{interleave, "interleave = 2"}, Bad{huge, "too large"}}) {
        try {
            // The text is compared as well as the type, because a mere size mismatch throws the
            // same ImageFormatError and would hide a missing check of the field.
            RawImage image(dir.path("exact.raw"), b.layout);
            ADD_FAILURE() << b.key;
        } catch (const ImageFormatError& e) {
            EXPECT_NE(std::string(e.what()).find(b.key), std::string::npos) << e.what();
        }
    }
    // A missing file is reported with the same exception type as a malformed one.
    EXPECT_THROW(RawImage(dir.path("absent.raw"), l), ImageFormatError);
}

TEST(LineCache, ReadsEachLineOnceForAllItsPixels) {
    TempDir dir;
    // The cube is the same in both interleaves; only the number of reads that a line costs
    // differs.
    for (const uint8_t interleave : {interleave_bil, interleave_bsq}) {
        RawImageLayout l;
        l.samples = 6;
        l.lines = 4;
        l.bands = 5;
        l.datatype = 4;
        l.interleave = interleave;
        RawImage image(dir.write("c.raw", test::encode_cube(l, [](int64_t x, int64_t y, int64_t b) {
                           return static_cast<double>(x * y * b);
                       })),
                       l);
        LineCache cache(image, 2.0f);
        spektrum spectrum{};
        // The samples of a line are visited together, so the cache can serve five of the six
        // pixels from the line it holds. With x in the outer loop the line would change at each
        // step and the counts below would not hold.
        for (int64_t y = 0; y < l.lines; ++y)
            for (int64_t x = 0; x < l.samples; ++x) cache.pixel_spectrum(x, y, spectrum);
        // BIL: one read per line; BSQ: one per band of each line.
        EXPECT_EQ(image.reads(), interleave == interleave_bil ? 4 : 20);
        // The spectrum still holds the last pixel visited, x = 5 and y = 3, where band 5 is 75
        // before scaling and 37.5 after it.
        EXPECT_DOUBLE_EQ(spectrum[5], 5.0 * 3 * 5 / 2.0);  // divided by the y scale
        // 6 samples and 4 lines make 5 and 3 the last valid indices, so these are the first ones
        // outside in each direction.
        EXPECT_THROW(cache.pixel_spectrum(6, 0, spectrum), ImageFormatError);
        EXPECT_THROW(cache.pixel_spectrum(0, 4, spectrum), ImageFormatError);
    }
}

TEST(LiesHSILine, DividesByTheYScaleUnlessItIsOneOrTiny) {
    TempDir dir;
    State s;
    RawImageLayout l;
    l.samples = 2;
    l.lines = 2;
    l.bands = 2;
    l.datatype = 2;
    RawImage image(dir.write("y.raw", test::encode_cube(l, [](int64_t x, int64_t y, int64_t b) {
                       return static_cast<double>(100 * b + 10 * y + x);
                   })),
                   l);
    std::vector<float> HSI_4;
    // Scales of 0 and below leave the values as they are, which avoids a division by zero and a
    // change of sign.
    for (const auto& [yscale, divisor] : {std::pair{1.0f, 1.0f}, {0.0f, 1.0f}, {-3.0f, 1.0f}, {4.0f, 4.0f}}) {
        s.image_options.HSI_yscale = yscale;
        lies_HSI_line(s, image, 2, 1, HSI_4);
        ASSERT_EQ(HSI_4.size(), 2u);
        EXPECT_FLOAT_EQ(HSI_4[1], 211.0f / divisor) << yscale;
    }
}

// The settings' geometry gives the layout field by field: every value
// differs, so that a field taken for another shows.
TEST(LayoutOfTheSettings, EveryFieldOfTheGeometry) {
    State s;
    s.image_options.HSI_width = 61;
    s.image_options.HSI_height = 43;
    s.image_options.HSI_bands = 7;
    s.image_options.HSI_header = 512;
    s.image_options.HSI_datatype = 12;
    s.image_options.HSI_interleave = interleave_bsq;
    const RawImageLayout l = layout_from_settings(s);
    // Widening the fields to int64_t lets one comparison cover all six, and a failure prints them
    // together.
    EXPECT_EQ((std::array<int64_t, 6>{l.samples, l.lines, l.bands, l.header, l.datatype, l.interleave}),
              (std::array<int64_t, 6>{61, 43, 7, 512, 12, interleave_bsq}));
}

// A small type 12 scene in BSQ order, with the program directory set to the temporary one. The
// layout l serves to encode the input and, with its interleave changed, the expected output.
class BsqToBil : public ::testing::Test {
protected:
    BsqToBil() {
        s.session.path_exe = dir.dir();
        // With this flag the geometry is taken from the .hdr file beside the image; a test that
        // clears it has to fill in the HSI settings instead.
        s.image_options.flag_ENVI = true;
        l.samples = 3;
        l.lines = 2;
        l.bands = 4;
        l.datatype = 12;
        l.interleave = interleave_bsq;
    }
    TempDir dir;
    State s;
    ScriptedServices services;
    RawImageLayout l;
};

TEST_F(BsqToBil, WritesTheSamePixelsBandInterleavedByLine) {
    // Each value tells its band, line and sample, and the largest, 4012, fits 16 bits. A record
    // copied to the wrong place therefore changes the file.
    const auto value = [](int64_t x, int64_t y, int64_t b) { return static_cast<double>(1000 * b + 10 * y + x); };
    const std::string bsq = dir.write("scene.bsq", test::encode_cube(l, value));
    dir.write("scene.hdr", "ENVI\nsamples = 3\nlines = 2\nbands = 4\ndata type = 12\ninterleave = bsq\n");
    BSQtoBIL(s, services, bsq);
    // Only the order of the records differs between the two files, so encoding the same cube as
    // BIL gives the expected output byte for byte.
    RawImageLayout bil = l;
    bil.interleave = interleave_bil;
    EXPECT_EQ(dir.read("scene_bil.bil"), test::encode_cube(bil, value));
    // The temporary file used for writing must be gone once the output has its final name.
    EXPECT_FALSE(std::filesystem::exists(replacing_temporary_name(dir.path("scene_bil.bil"))));
}

TEST_F(BsqToBil, RefusesABilImageOfTheImageSettings) {
    const std::string content = test::encode_cube(l, [](int64_t, int64_t, int64_t) { return 1.0; });
    const std::string input = dir.write("scene.bil", content);
    // Without the ENVI header the geometry comes from the settings below. They match the size of
    // the file, and HSI_interleave keeps its default.
    s.image_options.flag_ENVI = false;
    s.image_options.HSI_width = 3;
    s.image_options.HSI_height = 2;
    s.image_options.HSI_bands = 4;
    s.image_options.HSI_datatype = 12;
    EXPECT_THROW(BSQtoBIL(s, services, input), ImageFormatError);
    // A refusal must leave the input untouched and must not create an output file, not even a
    // partial one.
    EXPECT_EQ(dir.read("scene.bil"), content);
    EXPECT_FALSE(std::filesystem::exists(dir.path("scene_bil.bil")));
}

}  // namespace
}  // namespace tavo
