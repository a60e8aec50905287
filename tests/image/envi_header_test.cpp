// The ENVI header reader (keyword parser, lists, scanners, checks) and the
// result header and image writers.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <sstream>

#include "core/parameters.h"
#include "image/envi_header.h"
#include "image/header_info.h"
#include "image/image_error.h"
#include "image/raw_image.h"
#include "tests/core/temp_dir.h"
#include "tests/support/scripted_services.h"

namespace tavo {
namespace {

using testing_support::ScriptedServices;
using testing_support::TempDir;

// Checks the header code from the bottom up: first the number scanners, then single keyword lines,
// then whole header files, and last the files written from a result cube. The Header fixture
// supplies a temporary folder, a State and recorded services. Its parse() hands one line to
// set_par, while the file tests write a .hdr and pass the image name to Read_Envi_Header. Outcomes
// show up in State, in services.warnings or as an ImageFormatError. State lives as long as one
// test, so values set or read earlier in a test affect the later steps.
struct CutCase {
    std::string text;
    float value;
    bool error;
    std::string rest;
};

// The string is both input and output: the number and whatever stands before it are cut off, and
// the separator stays in front of the rest. " {400.5, 410}" gives 400.5 and leaves ", 410}".
// Without any digit the result is -1 with the error set, and the string ends up empty.
TEST(CutNextNumber, TakesTheFirstRunOfDigitsAndPoints) {
    const CutCase cases[] = {
        {" {400.5, 410}", 400.5f, false, ", 410}"},
        {"410}", 410.0f, false, "}"},
        {"-12.5e3, 1", -12500.0f, false, ", 1"},  // a sign and an exponent belong to the number
        {"6e0}", 6.0f, false, "}"},
        {"7e}", 7.0f, false, "e}"},  // an "e" without digits is not an exponent
        {" }", -1.0f, true, ""},
        {"", -1.0f, true, ""},
        {"abc", -1.0f, true, ""},
    };
    for (const CutCase& c : cases) {
        // The call shortens its argument, so it works on a copy; c.text stays whole for the
        // failure messages.
        std::string text = c.text;
        bool error = false;
        EXPECT_FLOAT_EQ(cut_next_number(text, error), c.value) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
        EXPECT_EQ(text, c.rest) << c.text;
    }
}

// Unlike cut_next_number this one takes its characters from a stream, so the tests also look at
// where the stream stands afterwards. The last argument is true only for CRLF text; LF and bare CR
// both pass false.
TEST(ReadNextNumber, ReadsAcrossLinesAndConsumesTheLineEnd) {
    for (const std::string le : {"\r\n", "\n", "\r"}) {
        std::istringstream in(testing_support::with_line_ends(" 1.5,\n2.25}\nnext\n", le));
        bool error = false;
        EXPECT_FLOAT_EQ(read_next_number(in, error, le == "\r\n"), 1.5f);
        // The number stands on the line after the comma. The line end in between must not pass for
        // a line without a number, or this call would give -1 instead of 2.25.
        EXPECT_FLOAT_EQ(read_next_number(in, error, le == "\r\n"), 2.25f);
        EXPECT_FALSE(error);
        // The brace ended the number, and the line end after it is consumed.
        EXPECT_EQ(in.get(), 'n');
        // A number ended by a blank leaves the rest of its line.
        std::istringstream blank("3 }\nx");
        // The blank that ends the number is consumed with it, which is why the brace is the next
        // character.
        EXPECT_FLOAT_EQ(read_next_number(blank, error, false), 3.0f);
        EXPECT_EQ(blank.get(), '}');
        // A line without a number gives -1 with the error set.
        std::istringstream empty(testing_support::with_line_ends("}\n7\n", le));
        // The failed read uses up the whole line "}", so the following call starts on the next
        // line and finds 7. A caller can therefore go on after an error without being stuck on the
        // same line.
        EXPECT_FLOAT_EQ(read_next_number(empty, error, le == "\r\n"), -1.0f);
        EXPECT_TRUE(error);
        // The flag is cleared by hand, so the test does not depend on the reader resetting it
        // after a success.
        error = false;
        EXPECT_FLOAT_EQ(read_next_number(empty, error, le == "\r\n"), 7.0f);
        EXPECT_FALSE(error);
    }
}

TEST(ReadNextNumber, TakesSignAndExponentWithTheNumber) {
    std::istringstream in(" 4.000e+02, 6e0,\n-3.5e-1, 7e}\nx");
    bool error = false;
    EXPECT_FLOAT_EQ(read_next_number(in, error, false), 400.0f);
    EXPECT_FLOAT_EQ(read_next_number(in, error, false), 6.0f);
    EXPECT_FLOAT_EQ(read_next_number(in, error, false), -0.35f);
    // By the time the reader stops, the "e" is already taken from the stream and only the brace is
    // left. cut_next_number differs here: for the same text it keeps "e}" in its string.
    EXPECT_FLOAT_EQ(read_next_number(in, error, false), 7.0f);
    EXPECT_FALSE(error);
    EXPECT_EQ(in.get(), '}');  // the "e" without digits ended the number
}

TEST(ReadNextNumber, LeavesASignWithoutExponentDigitsUnread) {
    // "5e-" is 5: the "e" ended it, the "-" is not taken with it and, before
    // a comma, not taken with the next number either.
    std::istringstream in("5e-,8\n2e\n9");
    bool error = false;
    EXPECT_FLOAT_EQ(read_next_number(in, error, false), 5.0f);
    // Peeking leaves the "-" in the stream, so the next call has to get past "-," by itself and
    // must return 8, not -8.
    EXPECT_EQ(in.peek(), '-');
    EXPECT_FLOAT_EQ(read_next_number(in, error, false), 8.0f);
    // An "e" at the line end ends the number, and the line end is consumed.
    EXPECT_FLOAT_EQ(read_next_number(in, error, false), 2.0f);
    EXPECT_EQ(in.peek(), '9');
    EXPECT_FALSE(error);
}

// Only a dot after the last folder separator starts an extension. "dir.x/lake" has none, so ".hdr"
// is appended and the dot in the folder name stays. Both "/" and "\" count as separators, whatever
// the platform.
TEST(ReplaceExtension, ChangesOnlyTheFileNamesExtension) {
    EXPECT_EQ(replace_extension("dir/lake.bil", ".hdr"), "dir/lake.hdr");
    EXPECT_EQ(replace_extension("dir.x/lake", ".hdr"), "dir.x/lake.hdr");
    EXPECT_EQ(replace_extension("a\\b.c\\lake_3p.fit", ".hdr"), "a\\b.c\\lake_3p.hdr");
}

// googletest builds a new fixture for each test, so every test starts with an empty folder and a
// default State. path_exe points into that folder, which is where the reader puts its wavelength
// list, data/resample/lambda.txt.
class Header : public ::testing::Test {
protected:
    Header() {
        s.session.path_exe = dir.dir();
        // Only "data" is made here. The folder "resample" below it is left to the reader, and one
        // test puts a plain file in its place to make that step fail.
        std::filesystem::create_directories(dir.path("data"));
    }
    // Parses one keyword line as the reader does.
    bool parse(int key, const std::string& line) {
        // Each call gets a new EnviHeader but the same State. Flags inside the parser do not carry
        // over from line to line, whereas the settings it stores do.
        EnviHeader h(s, services);
        h.Zeile = line;
        return h.set_par(key, true);
    }
    TempDir dir;
    State s;
    ScriptedServices services;
};

// The key number selects the keyword that set_par looks for, and taken is the value it must
// return. Key 3 stands for "bands", so a "default bands" line has to be refused although it
// contains that word.
struct KeyCase {
    int key;
    std::string line;
    bool taken;
};

// All rows share one State, so the checks after the loop see the last value taken and also prove
// that refused rows stored nothing: samples stays 640 after "samples = 1" and "samples = 64x". For
// the data type, 5 is refused, 12 is taken and then replaced by 3. A header offset of -8 passes at
// this level; it is Read_Envi_Header that refuses a negative offset.
TEST_F(Header, IntegerKeywordsTakeOnlyValuesInTheirRange) {
    const KeyCase cases[] = {
        {1, "samples = 640", true},   {1, "samples = 1", false},   {1, "samples = 64x", false},
        {1, "samples 640", false},    {2, "lines =   2", true},    {2, "lines = -3", false},
        {3, "bands = 1", true},       {3, "bands = 0", false},     {3, "default bands = {1,2,3}", false},
        {4, "header offset = -8", true}, {4, "header offset = 12", true}, {5, "data type = 5", false},
        {5, "data type = 12", true},  {5, "data type = 3", true},  {6, "interleave = BSQ", true},
        {6, "interleave = bil", true},
    };
    for (const KeyCase& c : cases) EXPECT_EQ(parse(c.key, c.line), c.taken) << c.line;
    EXPECT_EQ(s.image_options.HSI_width, 640);
    EXPECT_EQ(s.image_options.HSI_height, 2);
    EXPECT_EQ(s.image_options.HSI_bands, 1);
    EXPECT_EQ(s.run.N_channels, 1);
    EXPECT_FALSE(s.image_options.flag_3bands);  // one band: one-band preview
    EXPECT_EQ(s.image_options.HSI_header, 12);
    EXPECT_EQ(s.image_options.HSI_datatype, 3);
    EXPECT_EQ(s.image_options.HSI_interleave, 0);
}

// HSI_xscale is the factor that turns the header's wavelengths into nanometres: 1000 for
// micrometres, so 0.45 becomes 450, and 1 for nanometres.
TEST_F(Header, WavelengthUnitsSetTheXScale) {
    EXPECT_TRUE(parse(7, "wavelength units = micrometers"));
    EXPECT_FLOAT_EQ(s.image_options.HSI_xscale, 1000);
    EXPECT_TRUE(parse(7, "wavelength units = nanometers"));
    EXPECT_FLOAT_EQ(s.image_options.HSI_xscale, 1);
}

// The band count must be known before this line is parsed, since each default band is held against
// it. The three are judged one by one: with 87 bands, 87 is passed over while 8 and 3 from the
// same list are stored, and the line still counts as taken.
TEST_F(Header, DefaultBandsBelowTheBandCountAreTaken) {
    s.image_options.HSI_bands = 12;
    EXPECT_TRUE(parse(10, "default bands = {11, 7, 2}"));
    EXPECT_EQ(s.image_options.band_R, 11);
    EXPECT_EQ(s.image_options.band_G, 7);
    EXPECT_EQ(s.image_options.band_B, 2);
    s.image_options.HSI_bands = 87;
    s.image_options.band_R = 30;
    EXPECT_TRUE(parse(10, "default bands = {87, 8, 3}"));
    EXPECT_EQ(s.image_options.band_R, 30);  // a default band equal to the band count is not taken
    EXPECT_EQ(s.image_options.band_G, 8);
    EXPECT_EQ(s.image_options.band_B, 3);
}

// The values are found by position: the fourth and fifth are easting and northing, the sixth and
// seventh the pixel sizes. map_digits is the larger of the two rounded logarithms plus 1, so it
// follows the coordinate that needs more digits.
TEST_F(Header, MapInfoTakesEastingNorthingAndPixelSizes) {
    EXPECT_TRUE(parse(11, "map info = {utm, 1.000, 1.000, -500000.0, 4000000.0, 3.0e+001, 3.0e+001, 32}"));
    EXPECT_TRUE(s.run.flag_mapinfo);
    EXPECT_DOUBLE_EQ(s.run.map_E0, 500000.0);  // the sign is dropped
    EXPECT_DOUBLE_EQ(s.run.map_N0, 4000000.0);
    EXPECT_DOUBLE_EQ(s.run.map_dx, 30.0);
    EXPECT_DOUBLE_EQ(s.run.map_dy, 30.0);
    // round(log10(4e6/30)) = 5, round(log10(5e5/30)) = 4: 5 + 1.
    EXPECT_EQ(s.run.map_digits, 6);
    // The line is kept word for word, with the minus sign that map_E0 drops, because the result
    // header repeats this text as its own map info.
    EXPECT_EQ(s.session.map_info, "map info = {utm, 1.000, 1.000, -500000.0, 4000000.0, 3.0e+001, 3.0e+001, 32}");

    // A map info of zeros is still a recognised line, hence true, but it gives no georeference:
    // the flag goes off and the pixel size becomes 1 instead of 0. map_digits shows the 6 of the
    // call before, because the State is the same.
    EXPECT_TRUE(parse(11, "map info = {utm, 1, 1, 0, 0, 0, 0}"));
    EXPECT_FALSE(s.run.flag_mapinfo);
    EXPECT_DOUBLE_EQ(s.run.map_dx, 1.0);
    EXPECT_EQ(s.run.map_digits, 6);  // log10(0) is left out: no term, digits unchanged
    EXPECT_TRUE(parse(11, "map info = {utm, 1, 1, 0, 2000, 2, 2}"));
    EXPECT_EQ(s.run.map_digits, 4);  // only the northing term: round(log10(1000)) + 1
}

// The keyword line ends with the opening brace, so the names come from the stream behind
// header_file. band_B counts from 1: with 2 the second name is picked. Names are split at the
// commas only, which is why the blank in front of "C_Y" belongs to the result.
TEST_F(Header, BandNameOfTheBlueBandInOneBandMode) {
    s.image_options.flag_3bands = false;
    s.image_options.band_B = 2;
    std::istringstream in("{ C_0, C_Y, Resid }\r\n");
    EnviHeader h(s, services);
    // The parser gets only a pointer to a local stream, so the stream has to exist for as long as
    // set_par reads from it. The second part needs a new stream, since the first call has already
    // read from this one.
    h.header_file = &in;
    h.Zeile = "band names = {";
    EXPECT_TRUE(h.set_par(12, true));
    EXPECT_EQ(s.session.band_name, " C_Y");
    s.image_options.band_B = 3;
    std::istringstream last("{ C_0, C_Y, Resid }\r\n");
    h.header_file = &last;
    h.set_par(12, true);
    EXPECT_EQ(s.session.band_name, " Resid");  // the last name loses its last character (the blank)
    s.image_options.flag_3bands = true;
    // With a three-band preview there is no single band to name, so the line is not taken.
    EXPECT_FALSE(h.set_par(12, true));
}

// Writes name.hdr and returns the image name.
std::string write_header(const TempDir& dir, const std::string& name, const std::string& text) {
    dir.write(name + ".hdr", text);
    // Only the header exists at this point. The reader derives the .hdr name from the image name,
    // and as long as there is no image file it has no file size to hold the header against. Tests
    // that need that comparison create the image themselves.
    return dir.path(name + ".bil");
}

// The fwhm line follows directly on the closed wavelength list. If the reader fetched one more
// line for the wavelengths, it would swallow the fwhm line and entry 9 of ENVI_info would stay
// false. Entry 8 stands for the wavelengths, entry 9 for the band widths, and the lists in spectra
// count from 1.
TEST_F(Header, ListOnTheKeywordLineClosedThereReadsNoFurtherLine) {
    s.image_options.HSI_bands = 3;
    const std::string img = write_header(dir, "a",
                                         "ENVI\r\nbands = 3\r\nwavelength = {400.5, 410.5, 420.5}\r\n"
                                         "fwhm = {5.5, 6.5, 7.5}\r\n");
    EnviHeader h(s, services);
    // Cleared first, so that the true found below can only come from the reader, which switches to
    // the wavelength list once it has written it.
    s.data_format.fl_x_file = false;
    h.Read_Envi_Header(img);
    EXPECT_TRUE(h.ENVI_info[8]);
    EXPECT_TRUE(h.ENVI_info[9]);
    EXPECT_DOUBLE_EQ(s.spectra.spec_lambda->y[1], 400.5);
    EXPECT_DOUBLE_EQ(s.spectra.spec_lambda->y[3], 420.5);
    EXPECT_DOUBLE_EQ(s.spectra.spec_FWHM->y[2], 6.5);
    EXPECT_TRUE(s.data_format.fl_fwhm);
    EXPECT_TRUE(s.data_format.fl_x_file);
    EXPECT_EQ(s.spectra.spec_lambda->Header, 5);
    // 32 is the length of the expected opening words; whatever follows them in the file is not
    // compared.
    EXPECT_EQ(dir.read("data/resample/lambda.txt").substr(0, 32), "This file was created by TAVO-2D");
}

// Headers in the forms that GDAL and Spectral Python write, and the form of
// a list on the lines after its keyword.
struct ListForm {
    const char* name;
    const char* header;
};

// Joins the Header fixture to googletest's parameter interface, so each form runs as a test of its
// own with a new folder and State, and one failing form does not hide the others.
class HeaderLists : public Header, public ::testing::WithParamInterface<ListForm> {};

TEST_P(HeaderLists, GiveEveryWavelengthAndBandWidth) {
    const std::string img = write_header(dir, "img", GetParam().header);
    EnviHeader h(s, services);
    h.Read_Envi_Header(img);
    // This stops the test at once, because the loop below reads four channels and its results
    // would mean nothing with another band count. Samples and lines cannot be compared here, as
    // the CRLF form gives neither.
    ASSERT_EQ(s.image_options.HSI_bands, 4);
    // The channels take the values of the wavelength list file: wavelengths
    // with 4 significant digits (410.25 gives 410.3), band widths with 3.
    const double wavelengths[] = {400.5, 410.3, 420, 430};
    const double widths[] = {10.5, 10, 11, 12};
    for (int i = 1; i <= 4; ++i) {
        EXPECT_DOUBLE_EQ(s.spectra.spec_FWHM->y[i], widths[i - 1]) << i;
        EXPECT_DOUBLE_EQ(s.spectra.spec_lambda->y[i], wavelengths[i - 1]) << i;
    }
    EXPECT_TRUE(h.ENVI_info[9]);
    EXPECT_TRUE(s.data_format.fl_fwhm);
    EXPECT_EQ(s.image_options.HSI_interleave, 1);
    EXPECT_EQ(s.run.N_channels, 4);
    // The streamed part is evaluated only when the expectation fails, that is when there is at
    // least one warning. So front() is not called on an empty list.
    EXPECT_TRUE(services.warnings.empty()) << services.warnings.front();
}

// The forms differ in where a list starts and ends: on the keyword line, on the lines after it, or
// with one value per line. In the gdal form the description and band names also run over several
// lines, and the unit comes only after both lists. The last argument makes each name the test's
// suffix, for which googletest accepts only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Forms, HeaderLists,
    ::testing::Values(
        ListForm{"spectral_python",
                 "ENVI\nsamples = 3\nlines = 2\nbands = 4\nheader offset = 0\nfile type = ENVI Standard\n"
                 "data type = 4\ninterleave = bsq\nbyte order = 0\n"
                 "wavelength = { 400.5 , 410.25 , 420 , 430 }\nfwhm = { 10.5 , 10 , 11 , 12 }\n"
                 "band names = { a , b , c , d }\n"},
        ListForm{"gdal",
                 "ENVI\ndescription = {\ng.bsq}\nsamples = 3\nlines   = 2\nbands   = 4\nheader offset = 0\n"
                 "file type = ENVI Standard\ndata type = 4\ninterleave = bsq\nbyte order = 0\n"
                 "band names = {\nBand 1,\nBand 2,\nBand 3,\nBand 4}\n"
                 "wavelength = {\n 400.500000, 410.250000, 420.000000, 430.000000 }\n"
                 "fwhm = {\n 10.500000, 10.000000, 11.000000, 12.000000 }\n"
                 "wavelength units = Nanometers\n"},
        ListForm{"following_lines_crlf",
                 "ENVI\r\nbands = 4\r\ninterleave = bsq\r\nwavelength = {\r\n400.5,\r\n410.25,\r\n420,\r\n"
                 "430}\r\nfwhm = {\r\n10.5, 10, 11, 12}\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Header forms that other programs and editors write: each gives the same
// four wavelengths and band widths.
struct HeaderForm {
    const char* name;
    const char* header;
};

// Works like HeaderLists, but each form here gives samples, lines and data type as well, so the
// test can also see that the odd notation of one line did not spoil the lines around it.
class HeaderForms : public Header, public ::testing::WithParamInterface<HeaderForm> {};

TEST_P(HeaderForms, GiveTheSameBands) {
    const std::string img = write_header(dir, "form", GetParam().header);
    EnviHeader h(s, services);
    h.Read_Envi_Header(img);
    ASSERT_EQ(s.image_options.HSI_bands, 4);
    EXPECT_EQ(s.image_options.HSI_width, 3);
    EXPECT_EQ(s.image_options.HSI_datatype, 12);
    const double wavelengths[] = {400, 410, 420, 430};
    const double widths[] = {6, 6, 6, 6.5};
    for (int i = 1; i <= 4; ++i) {
        EXPECT_DOUBLE_EQ(s.spectra.spec_lambda->y[i], wavelengths[i - 1]) << i;
        EXPECT_DOUBLE_EQ(s.spectra.spec_FWHM->y[i], widths[i - 1]) << i;
    }
    EXPECT_TRUE(h.ENVI_info[8]);
    EXPECT_TRUE(h.ENVI_info[9]);
    EXPECT_TRUE(h.flag_lambda);
    EXPECT_TRUE(services.warnings.empty()) << services.warnings.front();
}

// Each form breaks one simple assumption. With bare CR line ends, a reader that splits at LF alone
// would see the whole header as a single line. In the exponent form 4.1E2 is 410 and 4300e-1 is
// 430, with either case of the letter. The last form opens a list of integers on the keyword line
// and goes on with it below.
INSTANTIATE_TEST_SUITE_P(
    Forms, HeaderForms,
    ::testing::Values(
        HeaderForm{"cr_line_ends",
                   "ENVI\rsamples = 3\rlines = 2\rbands = 4\rdata type = 12\r"
                   "wavelength = {\r400.0, 410.0,\r420.0, 430.0}\rfwhm = {6.0, 6.0, 6.0, 6.5}\r"},
        HeaderForm{"tabs_around_the_equals_sign",
                   "ENVI\nsamples\t=\t3\nlines\t=\t2\nbands\t=\t4\ndata type\t=\t12\n"
                   "wavelength\t=\t{400.0, 410.0, 420.0, 430.0}\nfwhm  =  {6.0, 6.0, 6.0, 6.5}\n"},
        HeaderForm{"integers_on_the_keyword_line",
                   "ENVI\nsamples = 3\nlines = 2\nbands = 4\ndata type = 12\n"
                   "wavelength = {400, 410, 420, 430}\nfwhm = {6, 6, 6, 6.5}\n"},
        HeaderForm{"exponent_notation",
                   "ENVI\nsamples = 3\nlines = 2\nbands = 4\ndata type = 12\n"
                   "wavelength = {4.000e+02, 4.1E2, 420, 4300e-1}\nfwhm = {\n6e0, 6e0,\n6E+0, 6.5e0}\n"},
        HeaderForm{"open_integer_list_continued",
                   "ENVI\r\nsamples = 3\r\nlines = 2\r\nbands = 4\r\ndata type = 12\r\n"
                   "wavelength = { 400, 410,\r\n 420, 430 }\r\nfwhm = {6,\r\n6,\r\n6,\r\n6.5}\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The header gives no band widths, so only the wavelengths are compared: 0.45 x 1000 = 450. The
// factor stays at 1000 afterwards, because here it agrees with the unit in the header.
TEST_F(Header, MicrometresAreScaledToNanometres) {
    const std::string img = write_header(dir, "um",
                                         "ENVI\nbands = 3\nwavelength units = Micrometers\n"
                                         "wavelength = {0.45, 0.55, 0.65}\n");
    EnviHeader h(s, services);
    h.Read_Envi_Header(img);
    EXPECT_TRUE(h.flag_lambda);
    EXPECT_DOUBLE_EQ(s.spectra.spec_lambda->y[1], 450.0);  // the grid from the list file
    EXPECT_FLOAT_EQ(s.image_options.HSI_xscale, 1000);
}

// This header names no unit, so the factor of 1000 comes from the settings and would turn 450 into
// 450000 nm. The reader finds that out of range, goes back to a factor of 1 and says so once. The
// band widths are there so that no second warning about them disturbs the count.
TEST_F(Header, AWrongXScaleIsCorrectedWithOneWarningPerImage) {
    s.spectra.spec_image->FName = dir.path("nm.bil");
    const std::string img = write_header(dir, "nm",
                                         "ENVI\nbands = 2\nwavelength = {450.0, 550.0}\n"
                                         "fwhm = {10.0, 10.0}\n");
    s.image_options.HSI_xscale = 1000;
    EnviHeader h(s, services);
    h.Read_Envi_Header(img);
    EXPECT_TRUE(h.flag_lambda);
    EXPECT_FLOAT_EQ(s.image_options.HSI_xscale, 1);
    EXPECT_DOUBLE_EQ(s.spectra.spec_x_read->y[2], 550.0);
    ASSERT_EQ(services.warnings.size(), 1u);
    EXPECT_EQ(services.warnings[0],
              "Wrong x scale was corrected. Check x scale and y scale in \"Options - 2D\".");
    // The same image again (the window remembered it when it closed): no warning.
    s.session.HSI_name_last = s.spectra.spec_image->FName;
    // The factor is made wrong again, so the second read has the same reason to warn. That the
    // count stays at 1 is then due to HSI_name_last matching the image name.
    s.image_options.HSI_xscale = 1000;
    h.Read_Envi_Header(img);
    EXPECT_EQ(services.warnings.size(), 1u);
}

// Wavelengths of 1450 and 1550 are well formed and rising, so the header is not refused, only its
// wavelengths are not used. The warnings come in a fixed order, wavelengths first and then the
// missing band widths. No list file may appear, since there are no usable wavelengths to put in
// it.
TEST_F(Header, MissingListsAreReportedAndWavelengthsOutsideTheRangeNotUsed) {
    const std::string img = write_header(dir, "far", "ENVI\nbands = 2\nwavelength = {1450.0, 1550.0}\n");
    s.spectra.spec_image->FName = img;
    EnviHeader h(s, services);
    h.Read_Envi_Header(img);
    EXPECT_FALSE(h.flag_lambda);
    EXPECT_FALSE(s.data_format.fl_fwhm);
    ASSERT_EQ(services.warnings.size(), 2u);
    EXPECT_EQ(services.warnings[0],
              "Wavelengths of ENVI header are outside valid range, thus wavelengths are taken from file "
              "lambda.txt. Check \"Options - 2D - x scale\".");
    EXPECT_EQ(services.warnings[1],
              "Could not read bandwidths from ENVI header, thus bandwidths are taken from "
              "\"Options - Data format\"");
    EXPECT_FALSE(std::filesystem::exists(dir.path("data/resample/lambda.txt")));
}

// A missing header is no error: the reader returns without an exception or a warning, and the
// settings stay in force. That differs from a header that exists but is refused.
TEST_F(Header, AMissingHeaderChangesNothing) {
    s.image_options.HSI_width = 77;
    EnviHeader h(s, services);
    h.Read_Envi_Header(dir.path("none.bil"));
    EXPECT_EQ(s.image_options.HSI_width, 77);
    EXPECT_TRUE(services.warnings.empty());
}

// message is only a part of the expected text, because the full text also carries paths in the
// temporary folder. The default for image_bytes lets rows that need no image leave it out.
struct RefusedCase {
    const char* header;
    const char* message;
    int64_t image_bytes = -1;  // size of the image file beside the header; none when below 0
};

// 400 x 240 pixels of 4 bands, 16-bit: 768,000 bytes of data.
#define IMAGE_768000 "ENVI\nsamples = 400\nlines = 240\nbands = 4\ndata type = 2\ninterleave = bil\n"

// Several rows give "samples = 9" before the faulty line, yet HSI_width must still be 77
// afterwards. So the reader has to examine the whole header before it stores anything. The offset
// 4294967300 is 2^32 + 4 and would shrink to 4 in 32 bits; held in 64 bits, it adds up with the
// 768000 bytes of data to the 4295735300 in the message.
TEST_F(Header, RefusedHeadersChangeNothingAndNameFileKeyAndValue) {
    const RefusedCase cases[] = {
        {"ENVI\nsamples = 9\ninterleave = bip\n", "interleave = bip (only bil and bsq can be read)"},
        {"ENVI\nsamples = 9\nbyte order = 1\n", "byte order = 1 (only little-endian data, byte order = 0, can be read)"},
        {"ENVI\nsamples = 9\nbands = 1300\n", "bands = 1300 (at most 1299 bands can be read)"},
        // The wavelengths: too few entries (the band widths read on as
        // wavelengths), one that falls, an empty one, one repeated, and the
        // band widths of the same kinds.
        {"ENVI\nbands = 4\nwavelength = {400.5, 410.5}\nfwhm = {5.5, 5.5, 5.5, 5.5}\n",
         "wavelength has 2 entries for bands = 4"},
        {"ENVI\nbands = 4\nwavelength = {400.5, 5, 420.5, 430.5}\n",
         "wavelength entry 2 = 5 is not above the wavelength before it, 400.5"},
        {"ENVI\nbands = 4\nwavelength = {400.5, , 420.5, 430.5}\n", "wavelength entry 2 is empty"},
        {"ENVI\nbands = 3\nwavelength = {500.0, 500.0, 500.0}\n",
         "wavelength entry 2 = 500.0 is not above the wavelength before it, 500.0"},
        {"ENVI\nbands = 3\nwavelength = {430.5, 420.5, 410.5}\n", "wavelength entry 2 = 420.5 is not above"},
        {"ENVI\nbands = 2\nwavelength = {400.5, 4x0}\n", "wavelength entry 2 = 4x0 is not a number"},
        {"ENVI\nbands = 2\nwavelength = {-400.5, 410.5}\n", "wavelength entry 1 = -400.5 is not a positive"},
        {"ENVI\nbands = 2\nwavelength = {400.5, 1e39}\n", "wavelength entry 2 = 1e39 is not a number"},
        {"ENVI\nbands = 2\nwavelength = {400.5, 410.5\n", "wavelength = {400.5, 410.5 is not a list"},
        {"ENVI\nbands = 3\nfwhm = {5.5, 6.5}\n", "fwhm has 2 entries for bands = 3"},
        {"ENVI\nbands = 2\nfwhm = {5.5, 0}\n", "fwhm entry 2 = 0 is not a positive band width"},
        // Band widths outside the settings' 1 to 50 nm, also in micrometres.
        {"ENVI\nbands = 2\nwavelength = {400.5, 410.5}\nfwhm = {5.5, 1e6}\n",
         "fwhm entry 2 = 1e6 (1e+06 nm) lies outside the band widths the settings allow, 1 to 50 nm"},
        {"ENVI\nbands = 2\nwavelength units = Micrometers\nwavelength = {0.4005, 0.4105}\nfwhm = {0.0005, 0.006}\n",
         "fwhm entry 1 = 0.0005 (0.5 nm) lies outside"},
        // Without a band count in the header the list is held against the
        // bands of the settings (87).
        {"ENVI\nwavelength = {400.5, 410.5}\n", "wavelength has 2 entries for bands = 87"},
        // Data types the reader does not take, as GDAL and Spectral Python write them.
        {"ENVI\ndata type = 13\n", "data type = 13 (unsigned 32-bit integer; only 1, 2, 3, 4 and 12"},
        {"ENVI\ndata type = 5\n", "data type = 5 (64-bit float;"},
        {"ENVI\ndata type = 6\n", "data type = 6 (complex 32-bit float;"},
        {"ENVI\ndata type = 9\n", "data type = 9 (complex 64-bit float;"},
        {"ENVI\ndata type = 14\n", "data type = 14 (signed 64-bit integer;"},
        {"ENVI\ndata type = 15\n", "data type = 15 (unsigned 64-bit integer;"},
        {"ENVI\ndata type = 0\n", "data type = 0 (only 1, 2, 3, 4 and 12"},
        // Sizes the image cannot have, said as such.
        {"ENVI\nsamples = 1\n", "samples = 1 (an image needs at least 2 samples)"},
        {"ENVI\nlines = 1\n", "lines = 1 (an image needs at least 2 lines)"},
        {"ENVI\nsamples = -3\n", "samples = -3 (an image needs at least 2 samples)"},
        {"ENVI\nlines = 6e2\n", "lines = 6e2 is not a whole number"},
        {"ENVI\nheader offset = -8\n", "header offset = -8 (the offset must not be negative)"},
        {"ENVI\nbands = 0\n", "bands = 0 (an image needs at least 1 band)"},
        // CR line ends and TABs are read as line ends and blanks.
        {"ENVI\rsamples\t=\t9\rinterleave\t=\tbip\r", "interleave = bip"},
        // Offsets beyond the image file, also where 32 bits would wrap them
        // to a small one or 64 bits overflow.
        {IMAGE_768000 "header offset = 4294967300\n",
         "header offset = 4294967300 lies beyond the end of the image file ", 768000},
        {IMAGE_768000 "header offset = 4294967300\n",
         "header offset + samples x lines x bands x value size = 4295735300 bytes, the file has 768000 bytes",
         768000},
        {IMAGE_768000 "header offset = 2147483648\n", "= 2148251648 bytes, the file has 768000 bytes", 768000},
        {IMAGE_768000 "header offset = 4611686018427387904\n",
         "= 4611686018428155904 bytes, the file has 768000 bytes", 768000},
        {IMAGE_768000 "header offset = 9223372036854775807\n", "= more than 2^63 bytes, the file has 768000 bytes",
         768000},
        {IMAGE_768000 "header offset = 1\n", "= 768001 bytes, the file has 768000 bytes", 768000},
        // The header's own sizes count, in the order the header gives them;
        // an offset within the file is not what is wrong: the file is too short.
        {"ENVI\nheader offset = 0\nsamples = 400\nlines = 240\nbands = 4\ndata type = 4\n",
         "is too short for the image the header declares: header offset + samples x lines x bands x value size "
         "= 1536000 bytes, the file has 768000 bytes", 768000},
        {IMAGE_768000 "header offset = 1\n", "bad.bil is too short for the image the header declares", 768000},
        // A number beyond 64 bits is too large, not negative.
        {"ENVI\nsamples = 18446744073709551617\n",
         "samples = 18446744073709551617 is too large a number (at most 9223372036854775807)"},
        {"ENVI\nheader offset = 18446744073709551617\n", "header offset = 18446744073709551617 is too large a number"},
        // Without the image file, an offset the settings cannot hold.
        {IMAGE_768000 "header offset = 4294967300\n",
         "header offset = 4294967300 (at most 2147483647 header bytes can be skipped)"},
    };
    for (const RefusedCase& c : cases) {
        const std::string img = write_header(dir, "bad", c.header);
        // All rows use the same image name. An image left over from the row before would be
        // measured against this header and could bring up another message, above all in the last
        // row, which needs the image to be absent.
        std::filesystem::remove(img);
        if (c.image_bytes >= 0) {
            // resize_file works only on an existing file, so an empty one is created and closed
            // first. It is then extended to the wanted size without any data being written.
            std::ofstream(img, std::ios::binary).close();
            std::filesystem::resize_file(img, static_cast<std::uintmax_t>(c.image_bytes));
        }
        s.image_options.HSI_width = 77;
        EnviHeader h(s, services);
        try {
            h.Read_Envi_Header(img);
            // This records the failure and goes on, so the remaining rows are still tried; FAIL()
            // would end the test here.
            ADD_FAILURE() << c.header;
        } catch (const ImageFormatError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(dir.path("bad.hdr")), std::string::npos) << e.what();
        }
        EXPECT_EQ(s.image_options.HSI_width, 77);
    }
    // An offset that leaves room for the data is taken.
    const std::string offset_image = write_header(dir, "offset", IMAGE_768000 "header offset = 100\n");
    // The smallest size that fits: 100 header bytes + 400 x 240 x 4 x 2 = 768000 data bytes make
    // 768100. The comparison must therefore allow equality.
    dir.write("offset.bil", std::string(768100, '\0'));
    EnviHeader(s, services).Read_Envi_Header(offset_image);
    EXPECT_EQ(s.image_options.HSI_header, 100);
    EXPECT_EQ(s.image_options.HSI_width, 400);
    // 1299 bands are read.
    const std::string img = write_header(dir, "many", "ENVI\nbands = 1299\n");
    EnviHeader(s, services).Read_Envi_Header(img);
    EXPECT_EQ(s.image_options.HSI_bands, 1299);
}

// Sets up a result image of 2 x 2 pixels with one fitted parameter. A result has one layer per
// fitted parameter plus the residual and the iteration count, so the band count that matches this
// setup is 3. Tests that switch on another parameter must raise HSI_bands_out as well.
class ResultFiles : public Header {
protected:
    ResultFiles() {
        set_parameter_names(s);
        s.image_options.HSI_width = 2;
        s.image_options.HSI_height = 2;
        s.par.fit.fill(0);
        s.par.fit[1] = 1;  // C[0]
    }
    void fill_cube() {
        s.image_options.HSI_bands_out = 3;
        s.image.fit_cube.assign_zero(2, 2, 3);
        for (int x = 0; x < 2; ++x)
            for (int y = 0; y < 2; ++y)
                for (int k = 0; k < 3; ++k) s.image.fit_cube.at(x, y, k) = static_cast<float>(100 * k + 10 * y + x);
    }
    // Copies the bytes into floats instead of casting the pointer, which avoids trouble with
    // alignment. The values come out right where the machine's byte order is that of the file.
    std::vector<float> read_floats(const std::string& name) {
        const std::string bytes = dir.read(name);
        std::vector<float> v(bytes.size() / 4);
        std::memcpy(v.data(), bytes.data(), v.size() * 4);
        return v;
    }
};

// 2 x 2 pixels x 3 layers x 4 bytes = 48. Only the order changes with the interleave: BSQ puts all
// of layer 0 first (0, 1, 10, 11), then layer 1. The second write goes to the same name and must
// replace the first file completely, with no temporary file left behind.
TEST_F(ResultFiles, TwoByTwoWithThreeBandsIs48BytesInEitherInterleave) {
    fill_cube();
    s.image.HSI_out_file = dir.path("r.fit");
    s.image_options.HSI_interleave_out = 0;
    Write_Fitresult(s, s.image_options.HSI_height - 1);
    const std::vector<float> bil = read_floats("r.fit");
    ASSERT_EQ(bil.size() * 4, 48u);
    // BIL: line 0 band 0 (samples 0, 1), line 0 band 1, ...
    const std::vector<float> bil_expected{0, 1, 100, 101, 200, 201, 10, 11, 110, 111, 210, 211};
    EXPECT_EQ(bil, bil_expected);
    s.image_options.HSI_interleave_out = 1;
    Write_Fitresult(s, s.image_options.HSI_height - 1);
    const std::vector<float> bsq_expected{0, 1, 10, 11, 100, 101, 110, 111, 200, 201, 210, 211};
    EXPECT_EQ(read_floats("r.fit"), bsq_expected);
    EXPECT_FALSE(std::filesystem::exists(replacing_temporary_name(dir.path("r.fit"))));
}

// A link, a pipe or a stale file at the temporary name of a result is removed
// and never written through or opened; a legal long name gets a temporary
// name that fits.
TEST_F(ResultFiles, TemporaryFilesAreCreatedAnewAndFitTheFileName) {
    fill_cube();
    s.image_options.HSI_interleave_out = 0;
    dir.write("victim.txt", "must stay");
    // The last name has 250 + 4 = 254 characters, one below the usual limit of 255. Adding a
    // suffix of two or more characters would already be too long, so the temporary name has to be
    // shortened.
    const std::vector<std::string> names{"linked.fit", "piped.fit", "stale.fit", std::string(250, 'r') + ".fit"};
    std::filesystem::create_symlink(dir.path("victim.txt"), replacing_temporary_name(dir.path(names[0])));
    ASSERT_EQ(::mkfifo(replacing_temporary_name(dir.path(names[1])).c_str(), 0600), 0);
    // The folder is cut off the temporary name because write() takes a name relative to the test
    // folder. This works only as long as the temporary file lies beside the result.
    dir.write(std::filesystem::path(replacing_temporary_name(dir.path(names[2]))).filename().string(), "stale");
    for (const std::string& name : names) {
        s.image.HSI_out_file = dir.path(name);
        Write_Fitresult(s, s.image_options.HSI_height - 1);  // opening the pipe for writing would block
        EXPECT_EQ(read_floats(name).size(), 12u) << name;
        EXPECT_FALSE(std::filesystem::exists(replacing_temporary_name(dir.path(name)))) << name;
    }
    // Writing through the link would have replaced this text, so its survival shows that the link
    // itself was removed and not followed.
    EXPECT_EQ(dir.read("victim.txt"), "must stay");
    EXPECT_LE(std::filesystem::path(replacing_temporary_name(dir.path(names[3]))).filename().string().size(), 255u);
}

// Writes and reads the cube in both interleaves. A swapped axis or a wrong interleave in the
// header would put values in other places, which the cube's numbering makes visible.
TEST_F(ResultFiles, AWrittenResultReadsBackThroughItsHeaderAndTheRawReader) {
    fill_cube();
    s.image.HSI_out_file = dir.path("r.fit");
    for (const uint8_t interleave : {interleave_bil, interleave_bsq}) {
        s.image_options.HSI_interleave_out = interleave;
        Write_Fitresult(s, s.image_options.HSI_height - 1);
        Write_Envi_Header(s, s.image.HSI_out_file, result_layer_parameters(s));
        // A new State, so the sizes, data type and interleave used for reading can come only from
        // the written header and not from the settings used for writing.
        State back;
        back.session.path_exe = dir.dir();
        EnviHeader(back, services).Read_Envi_Header(s.image.HSI_out_file);
        RawImage image(s.image.HSI_out_file, layout_from_settings(back));
        LineCache cache(image, 1.0f);
        spektrum values{};
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) {
                cache.pixel_spectrum(x, y, values);
                // Layers count from 0 in the cube and from 1 in the spectrum. Exact equality is
                // possible because the cache is given a scale of 1 and the values are whole
                // numbers.
                for (int k = 0; k < 3; ++k) EXPECT_EQ(values[k + 1], s.image.fit_cube.at(x, y, k)) << x << y << k;
            }
    }
}

// A plain file takes the place of the folder, so the list cannot be written there. The header
// itself is valid; the error concerns the list alone and has to name the path.
TEST_F(Header, AWavelengthListThatCannotBeWrittenIsReported) {
    dir.write("data/resample", "a file where the folder belongs");
    const std::string img = write_header(dir, "w", "ENVI\nbands = 3\nwavelength = {450.0, 550.0, 650.0}\n");
    try {
        EnviHeader(s, services).Read_Envi_Header(img);
        FAIL() << "no error";
    } catch (const ImageFormatError& e) {
        EXPECT_NE(std::string(e.what()).find(dir.path("data/resample")), std::string::npos) << e.what();
    }
    EXPECT_FALSE(s.data_format.fl_x_file);  // the grid is not moved onto a list that was not written
}

TEST_F(ResultFiles, UnknownOutputInterleaveIsRefusedAndNothingWritten) {
    fill_cube();
    s.image.HSI_out_file = dir.path("r.fit");
    s.image_options.HSI_interleave_out = 2;
    EXPECT_THROW(Write_Fitresult(s, 1), ImageFormatError);
    EXPECT_THROW(Write_Envi_Header(s, s.image.HSI_out_file, result_layer_parameters(s)), ImageFormatError);
    EXPECT_FALSE(std::filesystem::exists(dir.path("r.fit")));
    EXPECT_FALSE(std::filesystem::exists(dir.path("r.hdr")));
}

// The writers do not create a missing folder. The message has to name the result the user asked
// for, and the header writer fails in the same way.
TEST_F(ResultFiles, AFileThatCannotBeWrittenIsReportedWithItsPath) {
    fill_cube();
    s.image.HSI_out_file = dir.path("missing_dir/r.fit");
    try {
        Write_Fitresult(s, 1);
        FAIL();
    } catch (const ImageFormatError& e) {
        EXPECT_NE(std::string(e.what()).find(dir.path("missing_dir/r.fit")), std::string::npos);
    }
    EXPECT_THROW(Write_Envi_Header(s, s.image.HSI_out_file, result_layer_parameters(s)), ImageFormatError);
}

// Two fitted parameters plus the residual and the iteration count give 4 bands, which
// HSI_bands_out must match for the header to be written. Names are looked up by parameter index,
// so index 50 also guards against a loop that stops one short of the end.
TEST_F(ResultFiles, HeaderNamesExactlyTheLayersAndReadsBack) {
    fill_cube();
    s.par.fit[50] = 1;  // f_nw, the last parameter, is a layer too
    s.image_options.HSI_bands_out = 4;
    s.image.fit_cube.assign_zero(2, 2, 4);
    s.session.map_info = "map info = {utm, 1, 1, 5, 6, 1, 1}";
    s.image_options.HSI_interleave_out = 1;
    const std::string out = dir.path("lake_3p.fit");
    Write_Envi_Header(s, out, result_layer_parameters(s));
    const std::string text = dir.read("lake_3p.hdr");
    EXPECT_NE(text.find("\r\nbands = 4\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nband names = {\r\n  " + s.par.name[1] + ", " + s.par.name[50] +
                        ", Resid, NIter }\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\r\nbyte order = 0\r\n"), std::string::npos);
    EXPECT_NE(text.find("interleave = bsq"), std::string::npos);
    EXPECT_NE(text.find("\r\nmap info = {utm, 1, 1, 5, 6, 1, 1}\r\n"), std::string::npos);
    EXPECT_EQ(text.substr(0, 6), "ENVI\r\n");

    // The program's own reader takes the written header back.
    s.image_options.HSI_width = s.image_options.HSI_height = 9;
    // The settings are moved away from what the header says, so the values compared below must
    // have come from reading it.
    s.image_options.HSI_bands = 50;
    s.image_options.HSI_interleave = 0;
    s.image_options.HSI_datatype = 2;
    EnviHeader h(s, services);
    h.Read_Envi_Header(out);
    EXPECT_EQ(s.image_options.HSI_width, 2);
    EXPECT_EQ(s.image_options.HSI_height, 2);
    EXPECT_EQ(s.image_options.HSI_bands, 4);
    EXPECT_EQ(s.image_options.HSI_datatype, 4);
    EXPECT_EQ(s.image_options.HSI_interleave, 1);
    EXPECT_FALSE(h.flag_lambda);  // result images carry no wavelengths
    EXPECT_TRUE(services.warnings.empty());  // and are not checked for them
}

// One fitted parameter gives 3 layers, so 5 bands cannot be right. No cube is filled here: the
// count is compared with the list of layers and needs no image data.
TEST_F(ResultFiles, HeaderRefusesABandCountThatDoesNotMatchTheLayers) {
    s.image_options.HSI_bands_out = 5;
    EXPECT_THROW(Write_Envi_Header(s, dir.path("x.fit"), result_layer_parameters(s)), ImageFormatError);
}

// Here message is the complete text and is compared for equality, unlike RefusedCase, where a part
// is enough.
struct FieldsCase {
    std::string what;
    EnviHeaderFields fields;
    std::string message;
};

// Each case starts from the same valid 2 x 2 x 2 description and then spoils one field through
// back(), so the message can only be about that field. A list that is too long is refused just
// like one that is too short.
TEST_F(Header, AWrittenHeaderRefusesAnInterleaveOrAListCountAndWritesNothing) {
    EnviHeaderFields base;
    base.samples = 2;
    base.lines = 2;
    base.bands = 2;
    const std::string path = dir.path("x.hdr");
    std::vector<FieldsCase> cases;
    cases.push_back({"interleave", base, "ENVI header " + path + ": interleave = 2 is neither BIL (0) nor BSQ (1)"});
    cases.back().fields.interleave = 2;
    cases.push_back({"band names", base, "ENVI header " + path + ": 3 band names for bands = 2"});
    cases.back().fields.band_names = {"a", "b", "c"};
    cases.push_back({"wavelengths", base, "ENVI header " + path + ": 1 wavelengths for bands = 2"});
    cases.back().fields.wavelengths = {400};
    cases.push_back({"band widths", base, "ENVI header " + path + ": 3 band widths for bands = 2"});
    cases.back().fields.fwhm = {5, 5, 5};
    for (const FieldsCase& c : cases) {
        try {
            write_envi_header(s, path, c.fields);
            ADD_FAILURE() << c.what << " was not refused";
        } catch (const ImageFormatError& e) {
            // what() gives a C string, but comparing it with a std::string compares the
            // characters, not the addresses.
            EXPECT_EQ(e.what(), c.message) << c.what;
        }
        EXPECT_FALSE(std::filesystem::exists(path)) << c.what;
    }
}

// For a second image the header is the only source of its layout, so a missing key is an error
// instead of falling back on the settings. The offset is the exception: the header here gives none
// and it is read as 0.
TEST_F(Header, TheHeaderOfASecondImageMustGiveItsLayout) {
    const std::string full = "ENVI\nsamples = 3\nlines = 4\nbands = 2\ndata type = 4\ninterleave = bsq\n";
    dir.write("b.hdr", full);
    const ImageHeaderInfo info = read_image_header_info(s, dir.path("b.bil"));
    EXPECT_EQ(info.layout.samples, 3);
    EXPECT_EQ(info.layout.lines, 4);
    EXPECT_EQ(info.layout.bands, 2);
    EXPECT_EQ(info.layout.header, 0);
    EXPECT_EQ(info.layout.interleave, interleave_bsq);
    // The element type is std::string and not auto, because key + " =" below needs a string; the
    // list itself holds plain C strings.
    for (const std::string key : {"samples", "lines", "bands", "data type", "interleave"}) {
        std::string text = full;
        const std::size_t at = text.find(key + " =");
        // Removes the key's line together with its line end. For "samples" the line starts at 5
        // and its line end is at 16, so 16 + 1 - 5 = 12 characters go. Each round starts from the
        // full text, so exactly one key is missing at a time.
        text.erase(at, text.find('\n', at) + 1 - at);
        dir.write("b.hdr", text);
        try {
            read_image_header_info(s, dir.path("b.bil"));
            ADD_FAILURE() << "no " << key << " was not refused";
        } catch (const ImageFormatError& e) {
            EXPECT_EQ(e.what(), "ENVI header " + dir.path("b.hdr") + ": no " + key + " given");
        }
    }
}

}  // namespace
}  // namespace tavo
