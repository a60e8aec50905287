/*
 * Tests the settings reader by running it on real files: a test usually takes the shipped settings
 * file, replaces chosen lines by number, writes it into a temporary program directory and calls
 * read_INI_file on a State whose path_exe points there. The checks then look at the fields of that
 * State, or at the type, line number and text of the exception. Since the reader fills the State
 * as it goes, many tests also fix which fields were set before a failure and which were left
 * alone. A test that needs untouched fields for a second read makes a new State and must set
 * path_exe again. Smaller tests call the line reader, the colour conversion, the line count and
 * the sun distance function directly.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <numbers>
#include <filesystem>
#include <sstream>

#include "core/ini_file.h"
#include "core/input_spectra.h"
#include "ini_test_support.h"
#include "platform/paths.h"

namespace tavo {
namespace {

using test::read_file;
using test::split_lines;
using test::TempProgramDir;
using test::text_of;

// Adds nothing to the base fixture; the name groups the tests. GoogleTest builds a new fixture
// object for each test, so changes to s_ do not carry over from one test to the next.
class IniReader : public TempProgramDir {};

TEST_F(IniReader, ShippedFileGivesTheCompiledDefaults) {
    install_ini();
    ASSERT_TRUE(read_INI_file(*s_, {}));
    EXPECT_EQ(s_->run.INI_status, 0);
    EXPECT_FALSE(s_->run.flag_cmdline_INI);
    State defaults;
    // The file holds the values as the writer stores them: 3.1415926 with five
    // digits, and the estimate wavelengths rounded to whole nanometres.
    defaults.general.mult_Ed = 3.1416;
    // Both defaults are replaced by the rounded value the file can hold; without this the
    // comparison below would fail on rounding and not on a reading error.
    defaults.fit_tuning.LambdaPY[1] = 412;
    defaults.fit_tuning.LambdaPY[2] = 442;
    // The shipped spectra are in the model's units (mW m^-2 nm^-1, sr^-1), so
    // the shipped file switches the three instrument multipliers off.
    defaults.general.fl_Ed = false;
    defaults.general.fl_E0 = false;
    defaults.general.fl_Rrs = false;
    // Each case pairs a line number with a getter, and the same getter is applied to the State
    // that was read and to the default one, so a field read from the wrong line shows up with its
    // line number.
    for (const auto& c : test::rewritten_line_cases()) {
        if (c.line >= 437) continue;  // parameter records have no compiled-in values
        if (c.line <= 203 && c.line != 167 && c.line != 168 && c.line != 169 && c.line != 170)
            continue;  // spectrum file names are checked below
        EXPECT_EQ(c.get(*s_), c.get(defaults)) << "line " << c.line;
    }
}

TEST_F(IniReader, ShippedFileNamesTheDemonstrationData) {
    install_ini();
    read_INI_file(*s_, {});
    struct Case {
        Attr_spec* spec;
        const char* name;
    };
    State& s = *s_;
    // The pointers are borrowed from the State, which must stay in place while the list is in use;
    // s_ is not replaced in this test.
    std::vector<Case> cases = {
        {s.spectra.spec_lambda.get(), "data/lambda.txt"},
        {s.spectra.spec_offset.get(), "data/offset.txt"},
        {s.spectra.spec_scale.get(), "data/scale.txt"},
        {s.spectra.spec_noise.get(), "data/noise.txt"},
        {s.spectra.spec_E0.get(), "data/E0.txt"},
        {s.spectra.spec_a_O2.get(), "data/a_O2.txt"},
        {s.spectra.spec_a_O3.get(), "data/a_O3.txt"},
        {s.spectra.spec_a_wv.get(), "data/a_wv.txt"},
        {s.spectra.spec_aW.get(), "data/aW.txt"},
        {s.spectra.spec_daW_dT.get(), "data/daW_dT.txt"},
        {s.spectra.spec_aD.get(), "data/aD.txt"},
        {s.spectra.spec_aY.get(), "data/aY.txt"},
        {s.spectra.spec_bX.get(), "data/bX.txt"},
        {s.spectra.spec_R_nw.get(), "data/R_nw.txt"},
        {s.spectra.spec_meas.get(), "data/meas/Rrs_demo.txt"},
        {s.spectra.spec_R.get(), "data/R.txt"},
        {s.spectra.spec_Ed.get(), "data/Ed.txt"},
        {s.spectra.spec_Ls.get(), "data/Ls.txt"},
        {s.spectra.spec_Kd.get(), "data/Kd.txt"},
        {s.spectra.spec_weight.get(), "data/weight.txt"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.spec->FName, c.name);
        EXPECT_EQ(c.spec->Header, 1) << c.name;
        EXPECT_EQ(c.spec->XColumn, 1) << c.name;
        EXPECT_EQ(c.spec->YColumn, 2) << c.name;
    }
    // The six spectra of each of these two groups carry their index in the file name, so an offset
    // of one in the reader's loop would give a wrong name here.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(s.spectra.spec_aP[i]->FName, "data/aP" + std::to_string(i) + ".txt");
        EXPECT_EQ(s.spectra.spec_albedo[i]->FName, "data/albedo" + std::to_string(i) + ".txt");
        EXPECT_EQ(s.spectra.spec_aP[i]->YColumn, 2);
        EXPECT_EQ(s.spectra.spec_albedo[i]->Header, 1);
    }
    EXPECT_EQ(s.spectra.spec_image->FName, "data/image/demo.bil");
    EXPECT_EQ(s.image_options.LUT_file, "data/lut/Rainbow.lut");
    EXPECT_EQ(s.directories.mask_ldBatch, "results/*.fwd");
    // Reading the settings also creates the directories they name, here the one in front of the
    // batch mask, so a read has an effect on the disk and not just on the State.
    EXPECT_TRUE(directory_exists(path("results")));
}

TEST_F(IniReader, ShippedSettingsLoadEveryShippedSpectrum) {
    install_ini();
    // The spectrum names in the file are relative to the program directory. The link lets
    // "data/..." resolve from the temporary directory without copying the source tree's data.
    std::filesystem::create_directory_symlink(std::string(TAVO_SOURCE_DIR) + "/data", path("data"));
    ASSERT_TRUE(read_INI_file(*s_, {}));
    read_input_spectra(*s_);
    EXPECT_EQ(s_->run.msg_input_error, "");
    // 950 - 300 + 1 = 651 channels, as both ends of the 1 nm grid count.
    EXPECT_EQ(s_->run.N_channels, 651);  // the equidistant grid 300..950 nm
    EXPECT_NE(s_->spectra.spec_aW->ParText, "");
}

TEST_F(IniReader, ShippedParametersAreWithinTheirBounds) {
    install_ini();
    read_INI_file(*s_, {});
    double fractions = 0;
    // Parameters are numbered from 1 up to and including max_parameters. A new parameter whose
    // shipped record has a value outside its bounds, or a forward value that differs from the
    // start value, fails here with its number.
    for (int i = 1; i <= max_parameters; ++i) {
        const Fitparameters& p = *s_->params.by_number(i);
        EXPECT_LE(p.min, p.fw) << i;
        EXPECT_LE(p.fw, p.max) << i;
        EXPECT_EQ(p.fw, p.actual) << i;
        // The reflection factors are those the window derives from the
        // viewing and the sun angle; their defaults are the plain 0.02.
        if (i != p_rho_L && i != p_rho_dd) {
            EXPECT_EQ(p.fw, p.default_) << i;
        }
    }
    EXPECT_EQ(s_->params.rho_L.fw, 0.0201);
    EXPECT_EQ(s_->params.rho_dd.fw, 0.0211);
    EXPECT_EQ(s_->params.rho_dd.default_, 0.02);
    for (const Fitparameters& a : s_->params.fA) fractions += a.fw;
    // The sum of decimal fractions can miss 1 by rounding, hence the tolerance in place of an
    // exact comparison.
    EXPECT_NEAR(fractions, 1.0, 1e-12);
    EXPECT_EQ(s_->params.C[0].fw, 1);
    EXPECT_EQ(s_->params.C_Y.fw, 0.3);
    EXPECT_EQ(s_->params.S.fw, 0.014);
    EXPECT_EQ(s_->params.alpha.fw, 1.317);
    EXPECT_EQ(s_->params.C[0].fit + s_->params.C_X.fit + s_->params.C_Y.fit, 3);
}

// A flag line is parsed as an integer and then compared with 1. So "01" and "+1 x" are true
// because they parse to 1, while 2 and -1 are false although they are not zero.
TEST_F(IniReader, FlagIsTrueOnlyForOne) {
    struct Case {
        const char* text;
        bool expected;
    };
    const Case cases[] = {{"1        grid", true},
                          {"2        grid", false},
                          {"0", false},
                          {"-1", false},
                          {"01", true},
                          {"+1 x", true}};
    for (const Case& c : cases) {
        // The flag starts at the opposite of the expected value, so a reader that skipped the line
        // would fail the check.
        s_->display.fl_grid = !c.expected;
        install_ini({{254, c.text}});
        read_INI_file(*s_, {});
        EXPECT_EQ(s_->display.fl_grid, c.expected) << c.text;
    }
}

// An integer too large for its field is cut to the low bits and raises no error. 258 is 0x102 and
// leaves 2, 65539 is 0x10003 and leaves 3, 257 leaves 1, and -1 has all bits set and becomes 255
// in an unsigned byte.
TEST_F(IniReader, IntegersKeepTheirLowBits) {
    install_ini({{240, "258"}, {234, "65539"}, {9, "257"}, {248, "-1"}});
    read_INI_file(*s_, {});
    EXPECT_EQ(s_->mode.spec_type, 2);
    EXPECT_EQ(s_->display.dotsize, 3);
    EXPECT_EQ(s_->spectra.spec_lambda->XColumn, 1);
    EXPECT_EQ(s_->forward.bottom_fill, 255);
}

// Number lines are read by token and not by line: the reader passes over blank space, line ends
// included, until it finds one. A blank line therefore does not give zero or keep the old value
// but moves the following values up by one field.
TEST_F(IniReader, BlankNumericLineTakesTheNextTokenAndShiftsTheRest) {
    // Line 476 (a parameter line) blank: its record takes line 477, and the
    // last record reads past the end of the file, which gives zeros.
    const auto shipped = split_lines(read_file(test::shipped_ini_path()));
    install_ini({{476, "     "}});
    read_INI_file(*s_, {});
    EXPECT_EQ(s_->params.g_dsa.min, -1000);  // the dummy record's bounds
    EXPECT_EQ(s_->params.g_dsa.max, 1000);
    EXPECT_EQ(s_->params.dummy.max, 0);
    EXPECT_EQ(s_->params.dummy.fw, 0);

    // A blank real line: x axis ends come one line late, until an integer line
    // meets "3.00" (line 231) and the reader reports that line.
    s_ = std::make_unique<State>();
    // The new State has no program directory yet; without this line the reader would not look for
    // the settings file in the temporary directory.
    s_->session.path_exe = dir_.string() + "/";
    install_ini({{222, ""}});
    try {
        read_INI_file(*s_, {});
        FAIL() << "no error";
    } catch (const IniFormatError& e) {
        // The error names the line where the offending text stands, not the line whose field was
        // being filled, which is what a user needs to find it in an editor.
        EXPECT_EQ(e.line(), 231);
        EXPECT_NE(std::string(e.what()).find("\"3.00\""), std::string::npos) << e.what();
    }
    EXPECT_EQ(s_->display.xmin, 905);  // line 223
    EXPECT_EQ(s_->display.xmax, 0);    // line 224
    EXPECT_EQ(s_->display.ymin, 3);    // line 225
}

// A carriage return inside a line stays part of a name but ends a number, as a blank does. "3\r7"
// gives 3 and "410\r0" gives 410; the remainder of the line is dropped, so the next field still
// comes from the next line and xmax keeps its 905.
TEST_F(IniReader, OnlyLineFeedEndsALine) {
    install_ini({{7, "data/lam\rbda.txt"}, {8, "3\r7       header"}, {222, "410\r0"}});
    read_INI_file(*s_, {});
    EXPECT_EQ(s_->spectra.spec_lambda->FName, "data/lam\rbda.txt");
    EXPECT_EQ(s_->spectra.spec_lambda->Header, 3);
    EXPECT_EQ(s_->spectra.spec_lambda->XColumn, 1);  // line 9 is still line 9
    EXPECT_EQ(s_->display.xmin, 410);
    EXPECT_EQ(s_->display.xmax, 905);
}

TEST_F(IniReader, FileWithBareLineFeedsReads) {
    std::string text = read_file(test::shipped_ini_path());
    std::string lf;
    for (char c : text)
        if (c != '\r') lf.push_back(c);
    test::write_file(path("TAVO4.INI"), lf);
    EXPECT_TRUE(read_INI_file(*s_, {}));
    EXPECT_EQ(s_->spectra.spec_lambda->FName, "data/lambda.txt");
    // This value stands in the last record of the file, so it comes out right just when no line
    // was lost or added on the way.
    EXPECT_EQ(s_->params.dummy.max, 1000);
}

// Names are taken from the whole line without trimming, since a blank can be part of a file name.
// The directory made on disk carries the blanks too.
TEST_F(IniReader, StringLinesKeepTheirBlanks) {
    install_ini({{212, " out dir "}, {206, "  lut.lut  "}});
    read_INI_file(*s_, {});
    EXPECT_EQ(s_->directories.dir_svFwd, " out dir ");
    EXPECT_EQ(s_->image_options.LUT_file, "  lut.lut  ");
    EXPECT_TRUE(directory_exists(path(" out dir ")));
}

// The factor is (1 + 0.0167 cos(2 pi (day - 3) / 365)) squared. Day 3 gives cos 0 = 1 and so the
// largest value, 1.0167 squared; days 185 and 100 enter the cosine as 182 and 97.
TEST_F(IniReader, SunEarthDistanceFactorFromTheDay) {
    struct Case {
        const char* day;
        double factor;
    };
    const double pi = 3.14159265358979323846;
    const Case cases[] = {{"3", 1.0167 * 1.0167},
                          {"185", std::pow(1 + 0.0167 * std::cos(2 * pi * 182 / 365), 2)},
                          {"100", std::pow(1 + 0.0167 * std::cos(2 * pi * 97 / 365), 2)}};
    for (const Case& c : cases) {
        install_ini({{362, c.day}});
        read_INI_file(*s_, {});
        EXPECT_NEAR(s_->run.sun_earth_dist_factor, c.factor, 1e-15) << c.day;
    }
    EXPECT_NEAR(1.0167 * 1.0167, 1.03367889, 1e-15);
}

TEST_F(IniReader, EveryCurveColourBecomesBlue) {
    install_ini();
    // Two entries get other colours first, so the loop below shows that reading overwrites them.
    // The array is used from index 1, and 0xFF0000 is blue because the colours are stored as
    // 0x00BBGGRR.
    s_->run.curve_colors[5] = 0x123456;
    s_->run.curve_colors[130] = 0;
    read_INI_file(*s_, {});
    for (int i = 1; i <= max_curves; ++i) EXPECT_EQ(s_->run.curve_colors[i], 0xFF0000u) << i;
}

TEST_F(IniReader, OutputDirectoriesAreCreatedOneLevelDeep) {
    install_ini({{209, "batch/*.fwd"}, {212, "fwd"}, {213, "inv"}, {214, "fit"}});
    read_INI_file(*s_, {});
    for (const char* d : {"batch", "fwd", "inv", "fit"})
        EXPECT_TRUE(directory_exists(path(d))) << d;

    struct Case {
        int line;
        const char* dir;
    };
    // Here the parent "no" is missing as well, and the reader makes just the last level. The
    // backslash variant must give the same message as the others, which shows that separators are
    // turned into "/" before the directory is made.
    const Case cases[] = {
        {209, "no/parent/*.fwd"}, {212, "no/parent"}, {213, "no\\parent"}, {214, "no/parent"}};
    for (const Case& c : cases) {
        s_ = std::make_unique<State>();
        s_->session.path_exe = dir_.string() + "/";
        install_ini({{c.line, c.dir}, {206, "lut_changed"}, {222, "444"}});
        try {
            read_INI_file(*s_, {});
            FAIL() << c.line;
        } catch (const IniDirectoryError& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot create directory " + path("no/parent"))
                << c.line;
        }
        EXPECT_EQ(s_->image_options.LUT_file, "lut_changed");  // read before the failure
        EXPECT_EQ(s_->display.xmin, 395);                // not reached
        EXPECT_FALSE(directory_exists(path("no")));
    }
}

TEST_F(IniReader, MissingFileReportsItsPath) {
    try {
        read_INI_file(*s_, {});
        FAIL();
    } catch (const IniFileNotFound& e) {
        EXPECT_EQ(std::string(e.what()), path("TAVO4.INI"));
        EXPECT_EQ(std::string(e.caption()), "ERROR: FILE NOT FOUND");
    }
    // The status is 1 after a failed open and 0 after a good read; it is set even though the call
    // ends in an exception.
    EXPECT_EQ(s_->run.INI_status, 1);
    EXPECT_FALSE(s_->run.flag_cmdline_INI);
    // A directory is not a settings file.
    std::filesystem::create_directory(path("dir.ini"));
    EXPECT_THROW(read_INI_file(*s_, {path("dir.ini")}), IniFileNotFound);
}

TEST_F(IniReader, CommandLineFileAndItsLengthLimit) {
    const std::string other = install_ini({{222, "401"}}, "other.ini");
    // Just the first argument names the settings file; the second one has no effect and raises no
    // error.
    read_INI_file(*s_, {other, "ignored"});
    EXPECT_TRUE(s_->run.flag_cmdline_INI);
    EXPECT_EQ(s_->display.xmin, 401);

    // A relative name is taken from the program directory.
    read_INI_file(*s_, {"other.ini"});
    EXPECT_EQ(s_->display.xmin, 401);

    // The name is taken as passed: the command line cuts a name given there
    // to its 200 characters before making it absolute (tested with the
    // command line), so an absolute path made from a short name stays whole.
    const std::string long_name = dir_.string() + "/" + std::string(300, 'a') + ".ini";
    // The last part of this path has 304 characters, more than common file systems allow, so no
    // such file can be there. The message must still hold the full name, which shows that the
    // reader did not shorten it.
    try {
        read_INI_file(*s_, {long_name});
        FAIL();
    } catch (const IniFileNotFound& e) {
        EXPECT_EQ(std::string(e.what()), long_name);
    }
    EXPECT_EQ(s_->run.INI_status, 1);
    // The flag tells that a name was given, not that the file could be read.
    EXPECT_TRUE(s_->run.flag_cmdline_INI);
}

TEST_F(IniReader, LongProgramDirectoryIsNotCut) {
    // Only a name from the command line is limited; the program's own
    // directory may be as deep as the file system allows.
    const std::string deep =
        dir_.string() + "/" + std::string(120, 'd') + "/" + std::string(120, 'e');
    std::filesystem::create_directories(deep);
    s_->session.path_exe = deep + "/";
    // install_ini returns the path of the file it wrote. The file is then moved into the deep
    // directory, where path_exe now points, so the read can succeed just from there.
    const std::string ini = install_ini();
    std::filesystem::rename(ini, deep + "/TAVO4.INI");
    EXPECT_TRUE(read_INI_file(*s_, {}));
    EXPECT_EQ(s_->spectra.spec_lambda->FName, "data/lambda.txt");
}

// A malformed number does not stop the reader at once. The first error is kept, reading goes on,
// and the exception comes after the next parameter record has been read. Callers that catch it
// therefore hold a State that is partly filled.
TEST_F(IniReader, MalformedNumberIsReportedAtTheNextParameterLine) {
    install_ini(
        {{225, "3,0      y axis"}, {362, "200"}, {437, "2 2 2 0 10 1 1"}, {438, "5 5 5 0 10 1 1"}});
    s_->display.ymax = 7;
    try {
        read_INI_file(*s_, {});
        FAIL();
    } catch (const IniFormatError& e) {
        EXPECT_EQ(e.line(), 225);
        const std::string what = e.what();
        EXPECT_NE(what.find(path("TAVO4.INI")), std::string::npos) << what;
        EXPECT_NE(what.find("line 225"), std::string::npos) << what;
        EXPECT_NE(what.find("\"3,0\""), std::string::npos) << what;
    }
    EXPECT_EQ(s_->display.ymax, 7);     // the malformed line keeps the previous value
    EXPECT_EQ(s_->model_options.day, 200);    // reading went on after it
    EXPECT_EQ(s_->params.C[0].fw, 2);  // up to and including the next parameter line
    EXPECT_EQ(s_->params.C[1].fw, 0);  // and stopped there
}

// 1e39 is a fine double but exceeds the largest single-precision value, about 3.4e38. For a float
// field that counts as a malformed number, and the field keeps its former value instead of
// becoming infinite.
TEST_F(IniReader, SinglePrecisionLineBeyondItsRange) {
    install_ini({{231, "1e39     band width"}});
    try {
        read_INI_file(*s_, {});
        FAIL();
    } catch (const IniFormatError& e) {
        EXPECT_EQ(e.line(), 231);
    }
    EXPECT_EQ(s_->data_format.fwhm0, 3.0f);
}

TEST_F(IniReader, MalformedNumberInsideAParameterLine) {
    install_ini({{450, "5 5 5 x 10 1 1"}, {451, "0.5 0.5 0.5 0 1 1 1"}});
    try {
        read_INI_file(*s_, {});
        FAIL();
    } catch (const IniFormatError& e) {
        EXPECT_EQ(e.line(), 450);
    }
    EXPECT_EQ(s_->params.Q.max, 10);  // the rest of the line was read
    EXPECT_EQ(s_->params.Q.fit, 1);
    EXPECT_EQ(s_->params.rho_dd.fw, 0);
}

// The order of the fields is forward value, default, start value, minimum, maximum, fit flag, save
// flag. The fit flag 257 is cut to its low byte and gives 1. The description after the last number
// is skipped, so the next read starts on a new line.
TEST_F(IniReader, ParameterLineFields) {
    IniTextReader in("1.5 -2 3e2 0 1000 257 1 description\r\nnext\r\n", "x.ini");
    Fitparameters p;
    read_Fitparameters_line(in, p);
    EXPECT_EQ(p.fw, 1.5);
    EXPECT_EQ(p.default_, -2);
    EXPECT_EQ(p.actual, 300);
    EXPECT_EQ(p.max, 1000);
    EXPECT_EQ(p.fit, 1);
    EXPECT_EQ(p.sv, 1);
    EXPECT_EQ(in.read_line(), "next");
    EXPECT_NO_THROW(in.raise_if_failed());
}

// Three forms are accepted: colour names in either case, hexadecimal with "$" or "0x", and
// decimal. Decimal is read as a signed 32-bit number, so -1 gives 0xFFFFFFFF while 4294967295 is
// refused. Nine hexadecimal digits are too many, and text left over after the digits, as in
// "12ab", is refused as well.
TEST(IniColour, ColourStrings) {
    struct Case {
        const char* text;
        bool ok;
        TColor colour;
    };
    const Case cases[] = {
        {"clWhite", true, 0xFFFFFF},
        {"clwhite", true, 0xFFFFFF},
        {"clBlack", true, 0},
        {"clRed", true, 0x0000FF},
        {"clBlue", true, 0xFF0000},
        {"clCream", true, 0xF0FBFF},
        {"clLtGray", true, 0xC0C0C0},
        {"clNone", true, 0x1FFFFFFF},
        {"$00E1FFFF", true, 0xE1FFFF},
        {"$ff", true, 0xFF},
        {"0x10", true, 16},
        {"255", true, 255},
        {"-1", true, 0xFFFFFFFF},
        {"", false, 0},
        {"clPink", false, 0},
        {"$", false, 0},
        {"$123456789", false, 0},
        {"12ab", false, 0},
        {"4294967295", false, 0},
        {"1.5", false, 0},
    };
    for (const Case& c : cases) {
        TColor colour = 0xABCDEF;
        EXPECT_EQ(string_to_colour(c.text, colour), c.ok) << c.text;
        // The colour is compared just for accepted text; what the variable holds after a refusal
        // is not fixed by this test.
        if (c.ok) {
            EXPECT_EQ(colour, c.colour) << c.text;
        }
    }
    EXPECT_EQ(colour_to_string(0xFFFFFF), "clWhite");
    // 0xC0C0C0 has two names, clLtGray and clSilver. Both can be read, but writing gives clSilver,
    // so a file with clLtGray changes its text when saved and keeps its colour. A colour without a
    // name is written as "$" with eight digits.
    EXPECT_EQ(colour_to_string(0xC0C0C0), "clSilver");
    EXPECT_EQ(colour_to_string(0x808080), "clGray");
    EXPECT_EQ(colour_to_string(0), "clBlack");
    EXPECT_EQ(colour_to_string(0x00E1FFFF), "$00E1FFFF");
    EXPECT_EQ(colour_to_string(0xFFFFFFFF), "$FFFFFFFF");
}

TEST_F(IniReader, ColourLines) {
    // Leading blanks and the description after the name are ignored. The second text has ten
    // characters, and without the cut after nine its value would be 0xE1FFFFF.
    install_ini({{249, "   clAqua background"}, {250, "$00E1FFFFF"}});
    read_INI_file(*s_, {});
    EXPECT_EQ(s_->display.color_bk, 0xFFFF00u);
    EXPECT_EQ(s_->image_options.mask_color, 0xE1FFFFu);  // only the first 9 characters count

    install_ini({{249, "clRubbish"}});
    try {
        read_INI_file(*s_, {});
        FAIL();
    } catch (const IniFormatError& e) {
        EXPECT_EQ(e.line(), 249);
        EXPECT_NE(std::string(e.what()).find("clRubbish"), std::string::npos);
    }
}

// Feeds damaged files to the reader and accepts either a normal return or one of its own
// exceptions. What counts is that the reader ends and that no other kind of exception escapes; the
// exact error per kind of damage is checked in the tests below.
TEST_F(IniReader, TruncatedEmptyAndBinaryFilesEndInOrder) {
    const auto shipped = split_lines(read_file(test::shipped_ini_path()));
    auto first_lines = [&](std::size_t n) {
        return test::join_lines(
            std::vector<std::string>(shipped.begin(), shipped.begin() + static_cast<long>(n) + 1));
    };
    std::string binary;
    uint32_t x = 12345;
    for (int i = 0; i < 20000; ++i) {
        // A fixed start value and unsigned arithmetic, which wraps at 32 bits, give the same bytes
        // on each run, so a failure can be repeated. The top byte is taken because the low bits of
        // such a generator repeat after short periods.
        x = x * 1103515245u + 12345u;
        char c = static_cast<char>(x >> 24);
        if (c == '/' || c == '\\') c = 'x';  // no path can leave the test directory
        binary.push_back(c);
    }
    std::string with_nul = read_file(test::shipped_ini_path());
    with_nul[with_nul.find("395")] = '\0';
    struct Case {
        const char* name;
        std::string content;
    };
    const Case cases[] = {{"empty", ""},
                          {"one line", "abc"},
                          {"300 lines", first_lines(300)},
                          {"460 lines", first_lines(460)},
                          {"binary", binary},
                          {"nul byte", with_nul},
                          {"only line feeds", std::string(1000, '\n')}};
    for (const Case& c : cases) {
        s_ = std::make_unique<State>();
        s_->session.path_exe = dir_.string() + "/";
        test::write_file(path("TAVO4.INI"), c.content);
        try {
            read_INI_file(*s_, {});
        } catch (const IniFormatError& e) {
            EXPECT_NE(std::string(e.what()).find(path("TAVO4.INI")), std::string::npos) << c.name;
        } catch (const IniTruncatedError& e) {
            EXPECT_NE(std::string(e.what()).find(path("TAVO4.INI")), std::string::npos) << c.name;
        } catch (const IniRangeError& e) {
            EXPECT_NE(std::string(e.what()).find(path("TAVO4.INI")), std::string::npos) << c.name;
        } catch (const IniNotTextError& e) {
            EXPECT_NE(std::string(e.what()).find(path("TAVO4.INI")), std::string::npos) << c.name;
        } catch (const IniDirectoryError&) {
        } catch (const std::exception& e) {
            // The message of a directory error names the directory and not the settings file, so
            // the handler above accepts it without a check of its text. Anything else that arrives
            // here is a failure.
            ADD_FAILURE() << c.name << ": unexpected " << e.what();
        }
    }
}

// Random bytes and a control byte in a settings file are reported as no
// text, with the byte and its line, not as a file cut short.
TEST_F(IniReader, BytesThatNoTextHoldsAreReportedAsSuch) {
    std::string random;
    uint32_t x = 4711;
    for (int i = 0; i < 4000; ++i) {
        x = x * 1103515245u + 12345u;
        random.push_back(static_cast<char>(x >> 24));
    }
    std::string with_nul = read_file(test::shipped_ini_path());
    with_nul[with_nul.find("395")] = '\0';  // line 222
    std::string with_bell = read_file(test::shipped_ini_path());
    with_bell[0] = '\a';
    struct Case {
        const char* name;
        std::string content;
        const char* expected;  // the end of the message
    };
    // The message gives the first offending byte and its line. For the random content neither is
    // spelled out, as both depend on the generator; for the other two the position is known from
    // the edit above.
    const Case cases[] = {{"nul byte", with_nul, "is not a text file: byte 0x00 in line 222"},
                          {"bell", with_bell, "is not a text file: byte 0x07 in line 1"},
                          {"random bytes", random, "is not a text file: byte 0x"}};
    for (const Case& c : cases) {
        test::write_file(path("TAVO4.INI"), c.content);
        try {
            read_INI_file(*s_, {});
            ADD_FAILURE() << c.name << " was read";
        } catch (const IniNotTextError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(path("TAVO4.INI") + " " + c.expected), std::string::npos) << c.name << ": " << what;
            // "incomplete" belongs to the message for a cut file. Random bytes contain about one
            // line feed in 256, far too few for a full settings file, so this also fixes the
            // order: the check for text comes before the count of lines.
            EXPECT_EQ(what.find("incomplete"), std::string::npos) << what;
        } catch (const std::exception& e) {
            ADD_FAILURE() << c.name << ": " << e.what();
        }
    }
    // Tabs and both line ends are text.
    std::string tabs = read_file(test::shipped_ini_path());
    // The tab takes the place of the character right after the number 395, where it must separate
    // the number from what follows.
    tabs[tabs.find("395") + 3] = '\t';
    test::write_file(path("TAVO4.INI"), tabs);
    EXPECT_NO_THROW(read_INI_file(*s_, {}));
}

TEST_F(IniReader, FileCutBeforeItsLastLineIsRefusedBeforeAnythingIsRead) {
    const auto shipped = split_lines(read_file(test::shipped_ini_path()));
    const std::string full = read_file(test::shipped_ini_path());
    struct Case {
        const char* name;
        std::string content;
        int last_line;
    };
    auto first = [&](std::size_t n) {
        return test::join_lines(
            std::vector<std::string>(shipped.begin(), shipped.begin() + static_cast<long>(n) + 1));
    };
    const Case cases[] = {
        {"empty", "", 0},
        {"one line without its end", "abc", 1},
        {"260 lines", first(260), 260},
        {"300 lines", first(300), 300},
        {"476 lines", first(476), 476},
        {"last line without its line end", first(476) + "    ", 477},
    };
    for (const Case& c : cases) {
        s_ = std::make_unique<State>();
        s_->session.path_exe = dir_.string() + "/";
        // A marker value that a read would replace. If it is still there after the exception, the
        // line count was checked before the first field was stored.
        s_->limits.xmin_lim = 123;
        test::write_file(path("TAVO4.INI"), c.content);
        // This content has 476 full lines and a last one of four blanks. The count reaches 477, so
        // the file passes; the last record then finds no numbers and is filled with zeros, which
        // lie within its bounds of 0 and 0.
        if (c.last_line >= 477) {
            // A last line without its line end still is the last line.
            EXPECT_NO_THROW(read_INI_file(*s_, {})) << c.name;
            continue;
        }
        try {
            read_INI_file(*s_, {});
            ADD_FAILURE() << c.name << ": read without error";
        } catch (const IniTruncatedError& e) {
            EXPECT_EQ(e.last_line(), c.last_line) << c.name;
            EXPECT_EQ(std::string(e.what()),
                      "Settings file " + path("TAVO4.INI") + " ends after line " +
                          std::to_string(c.last_line) + ", before its last line 477: the file is incomplete")
                << c.name;
        }
        EXPECT_EQ(s_->limits.xmin_lim, 123) << c.name << ": nothing may be read from a cut file";
    }
    // The whole shipped file has all its lines.
    test::write_file(path("TAVO4.INI"), full);
    // The count is the number of line feeds, plus one when text follows the last of them. "a\nb"
    // has two lines, and so has "a\r\nb\r\n", because the final line end does not open a third.
    EXPECT_EQ(count_ini_lines(full), 477);
    EXPECT_EQ(count_ini_lines("a\nb"), 2);
    EXPECT_EQ(count_ini_lines("a\r\nb\r\n"), 2);
    EXPECT_EQ(count_ini_lines("a\rb\r"), 1);  // a bare CR belongs to the line
}

TEST_F(IniReader, ValuesThatCannotGiveFiniteResultsAreRefusedWithTheirLine) {
    // The parameter records keep their values within their own bounds; the
    // batch values must have a single-precision value.
    struct Case {
        int line;
        std::string text;
        std::string expected;  // part of the message; empty: read without error
    };
    // Completes a record after its five values: fit and save flags of 0 and a description.
    const std::string rest = "  0  0   description";
    const Case cases[] = {
        {459, "  -1  2.5  2.5  0  8" + rest, "line 459 of settings file " + path("TAVO4.INI") +
                                                 ": forward value -1 outside the parameter's minimum 0 and maximum 8"},
        {454, "-99999 0.1 0.1 0 5" + rest, "forward value -99999 outside"},
        {448, "-1 -1 1e30 -3 3" + rest, "start value 1e+30 outside the parameter's minimum -3 and maximum 3"},
        {448, "3 3 -3 -3 3" + rest, ""},                // the bounds themselves are inside
        {459, "8 8 8 8 2" + rest, "forward value 8 outside the parameter's minimum 8 and maximum 2"},
        {320, "1e39", "line 320 of settings file " + path("TAVO4.INI") + ": batch value 1e+39 beyond single precision"},
        {325, "-3.5e38", "batch value -3.5e+38 beyond"},
        {323, "3.4e38", ""},
    };
    // In a record, the first value is the forward value and the third the start value, each held
    // against the fourth and fifth, the bounds. With 8 and 2 as bounds no value fits, so a
    // reversed pair is reported through the forward value. For the batch lines the limit lies near
    // 3.4028e38: 3.4e38 passes and -3.5e38 does not.
    for (const Case& c : cases) {
        s_ = std::make_unique<State>();
        s_->session.path_exe = dir_.string() + "/";
        auto lines = split_lines(read_file(test::shipped_ini_path()));
        lines[static_cast<std::size_t>(c.line)] = c.text;  // index 0 is unused
        test::write_file(path("TAVO4.INI"), test::join_lines(lines));
        if (c.expected.empty()) {
            EXPECT_NO_THROW(read_INI_file(*s_, {})) << c.line << " " << c.text;
            continue;
        }
        try {
            read_INI_file(*s_, {});
            ADD_FAILURE() << c.text << ": read without error";
        } catch (const IniRangeError& e) {
            // The line number is checked apart from the text, since callers can ask the exception
            // for it.
            EXPECT_EQ(e.line(), c.line);
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
    }
}

TEST_F(IniReader, DayOfYearAtTheEndsOfItsRangeGivesAFiniteFactor) {
    // The day is any 32-bit integer in the file; the factor is computed without overflow.
    for (const char* day : {"-2147483648", "2147483647", "3", "0"}) {
        s_ = std::make_unique<State>();
        s_->session.path_exe = dir_.string() + "/";
        install_ini({{362, day}});
        ASSERT_TRUE(read_INI_file(*s_, {}));
        EXPECT_TRUE(std::isfinite(s_->run.sun_earth_dist_factor)) << day;
        EXPECT_GE(s_->run.sun_earth_dist_factor, 0.9669 * 0.9669) << day;
        EXPECT_LE(s_->run.sun_earth_dist_factor, 1.0167 * 1.0167 + 1e-12) << day;
    }
    EXPECT_DOUBLE_EQ(sun_earth_distance_factor(3), 1.0167 * 1.0167);
    // -2147483648 - 3 in double: cos(2 pi (-2147483651) / 365).
    const double d = 1 + 0.0167 * std::cos(2 * std::numbers::pi * (-2147483651.0) / 365);
    EXPECT_DOUBLE_EQ(sun_earth_distance_factor(INT32_MIN), d * d);
}

}  // namespace
}  // namespace tavo
