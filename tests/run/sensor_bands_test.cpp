// A command-line run on sensor bands: per-channel band widths make start-up
// resample every model spectrum, and the run works on the sensor's channels.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "tests/run/program_dir.h"

namespace tavo::testing_support {
namespace {

namespace fs = std::filesystem;
namespace L = ini_line;

constexpr int wavelength_file = 7;  // line of the wavelength file's name
constexpr int fl_x_file = 265;

// The wavelengths (first column) of the numeric rows of a spectrum file.
std::vector<double> wavelengths_of(const std::string& path) {
    std::vector<double> w;
    for (const std::string& l : read_lines(path))
        if (!l.empty() && l[0] >= '0' && l[0] <= '9' && l.find('\t') != std::string::npos)
            w.push_back(std::strtod(l.c_str(), nullptr));
    return w;
}

class SensorBands : public ::testing::Test {
protected:
    // 21 bands of 10 nm from 400 to 800 nm.
    SensorBands() {
        std::vector<std::string> lines{"Wavelength (nm) and FWHM (nm) of the sensor"};
        for (int nm = 400; nm <= 800; nm += 20) lines.push_back(std::to_string(nm) + "\t10");
        program.write_text("data/bands.txt", lines);
    }
    std::string settings(const std::string& grid_from_file) {
        return program.write_settings("bands.INI",
                                      {{L::fl_batch, "1"}, {L::fl_invert, "0"}, {L::fl_b_SaveFwd, "1"},
                                       {L::fl_fwhm, "1"}, {fl_x_file, grid_from_file},
                                       {L::batch_par1, "1"}, {L::batch_par2, "0"}, {L::batch_start1, "1"},
                                       {L::batch_end1, "3"}, {L::batch_steps1, "3"}},
                                      {{L::dir_svFwd, "out"}, {L::dir_svInv, "out"},
                                       {wavelength_file, "data/bands.txt"}});
    }
    ProgramDir program;
};

TEST_F(SensorBands, ForwardSeriesRunsOnTheBandsOfTheWavelengthFile) {
    const ProcessResult r = program.run({settings("1")});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    // One resampled file per model spectrum, on the 21 bands.
    const std::string folder = program.path("data/resample");
    for (const char* name : {"E0.txt", "aW.txt", "aP0.txt", "albedo5.txt", "R.txt"}) {
        ASSERT_TRUE(fs::exists(folder + "/" + name)) << name;
        const std::vector<double> w = wavelengths_of(folder + "/" + name);
        ASSERT_EQ(w.size(), 21u) << name;
        EXPECT_DOUBLE_EQ(w.front(), 400.0);
        EXPECT_DOUBLE_EQ(w.back(), 800.0);
    }
    const std::vector<std::string> spectra{"B1.fwd", "B2.fwd", "B3.fwd"};
    for (const std::string& n : spectra) {
        const std::vector<double> w = wavelengths_of(program.path("out/" + n));
        ASSERT_FALSE(w.empty()) << n;
        EXPECT_DOUBLE_EQ(w.front(), 400.0) << n;
        // Every row is one of the sensor's bands.
        for (const double x : w) EXPECT_EQ(std::fmod(x - 400.0, 20.0), 0.0) << n << " " << x;
    }
}

TEST_F(SensorBands, EquidistantGridWithOneBandWidthIsResampledToo) {
    const ProcessResult r = program.run({settings("0")});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    // The template's grid: 300 to 950 nm in 1 nm steps.
    const std::vector<double> w = wavelengths_of(program.path("data/resample/aW.txt"));
    ASSERT_EQ(w.size(), 651u);
    EXPECT_DOUBLE_EQ(w[200], 500.0);
}

TEST_F(SensorBands, AResampleFolderThatCannotBeWrittenEndsTheStart) {
    fs::create_directories(program.path("data"));
    program.write_text("data/resample", {"a file in the folder's place"});
    const ProcessResult r = program.run({settings("1")});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_NE(r.err.find("data/resample"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace tavo::testing_support
