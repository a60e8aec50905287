// The copy of the settings that a run leaves beside its results, run again
// by the tavo executable: it runs with status 0, writes the same spectra,
// fits and lists to the digits written, and keeps the file it replaces as
// ".bak", also the program's own settings file.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>

#include "tests/run/program_dir.h"

namespace tavo::testing_support {
namespace {

namespace fs = std::filesystem;
namespace L = ini_line;

inline constexpr int fl_fluo = 285, fl_shallow = 299;
inline constexpr int C_X_line = 443, zB_line = 462;

// The lines of every file of a directory, by name, without the lines that
// hold the time a run took.
std::map<std::string, std::vector<std::string>> contents(const std::string& directory) {
    std::map<std::string, std::vector<std::string>> files;
    for (const std::string& name : file_names(directory)) {
        std::vector<std::string>& lines = files[name];
        for (std::string& line : read_lines(directory + "/" + name))
            if (line.rfind("Calculation time = ", 0) != 0) lines.push_back(std::move(line));
    }
    return files;
}

// What a run prints, without the time it took.
std::string without_time(const std::string& out) {
    return std::regex_replace(out, std::regex("finished in [0-9.eE+-]+ s"), "finished in ... s");
}

struct RerunCase {
    std::string title;
    std::map<int, std::string> values;
    std::map<int, std::string> whole_lines;
    std::vector<std::string> expected_files;  // some files the run writes into "out"
};

void PrintTo(const RerunCase& c, std::ostream* os) { *os << c.title; }

class SettingsCopy : public ::testing::TestWithParam<RerunCase> {
protected:
    ProgramDir program;
};

// The copy run again in its own directory replaces itself, keeping the copy
// it was started from as ".bak", and everything it writes is what the first
// run wrote.
TEST_P(SettingsCopy, RunsAgainAndWritesTheSameFiles) {
    const RerunCase& c = GetParam();
    std::map<int, std::string> whole_lines{{L::dir_svFwd, "out"}, {L::dir_svInv, "out"}};
    for (const auto& [line, text] : c.whole_lines) whole_lines[line] = text;
    const ProcessResult first = program.run({program.write_settings("run.INI", c.values, whole_lines)});
    ASSERT_EQ(first.exit_status, 0) << first.err;
    const std::string out = program.path("out");
    for (const std::string& name : c.expected_files) ASSERT_TRUE(fs::exists(out + "/" + name)) << name;
    const auto written = contents(out);
    ASSERT_TRUE(written.count("TAVO4.INI"));

    const ProcessResult again = program.run({"out/TAVO4.INI"});
    ASSERT_EQ(again.exit_status, 0) << again.err;
    EXPECT_EQ(without_time(again.out), without_time(first.out));
    auto rewritten = contents(out);
    ASSERT_TRUE(rewritten.count("TAVO4.INI.bak"));
    EXPECT_EQ(rewritten["TAVO4.INI.bak"], written.at("TAVO4.INI"));
    rewritten.erase("TAVO4.INI.bak");
    ASSERT_EQ(rewritten.size(), written.size());
    for (const auto& [name, lines] : written) {
        ASSERT_TRUE(rewritten.count(name)) << name;
        ASSERT_EQ(rewritten[name].size(), lines.size()) << name;
        for (std::size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(rewritten[name][i], lines[i]) << name << " line " << i + 1;
    }
}

const std::string fitted_zB = "    5.00     5.00     5.00        0      100   1  0   zB: bottom depth (m)";

INSTANTIATE_TEST_SUITE_P(
    Runs, SettingsCopy,
    ::testing::Values(
        // Deep water: the series sets the bottom depth to 1000 m while it runs.
        RerunCase{"deep_single_spectrum",
                  {{L::fl_batch, "1"}, {L::fl_b_SaveFwd, "1"}, {L::batch_par1, "0"}, {L::batch_par2, "0"},
                   {L::batch_par3, "0"}},
                  {},
                  {"B1.fwd", "CHANGES.TXT"}},
        RerunCase{"shallow_inverting_series_over_the_bottom_depth",
                  {{fl_shallow, "1"}, {fl_fluo, "0"}, {L::fl_batch, "1"}, {L::fl_invert, "1"},
                   {L::fl_b_SaveInv, "1"}, {L::batch_par1, "26"}, {L::batch_start1, "1"},
                   {L::batch_end1, "4"}, {L::batch_steps1, "2"}, {L::batch_par2, "0"}, {L::batch_par3, "0"}},
                  {{zB_line, fitted_zB}},
                  {"B1.inv", "B2.inv", "FITPARS.TXT"}},
        // Deep water, two loops and the inversion of each point, as in the demonstration.
        RerunCase{"deep_looped_inverting_series",
                  {{fl_fluo, "0"}, {L::fl_batch, "1"}, {L::fl_invert, "1"}, {L::fl_b_SaveFwd, "1"},
                   {L::fl_b_SaveInv, "1"}, {L::fl_b_Reset, "1"}, {L::batch_par1, "1"}, {L::batch_start1, "1"},
                   {L::batch_end1, "5"}, {L::batch_steps1, "2"}, {L::batch_par2, "9"}, {L::batch_start2, "0.1"},
                   {L::batch_end2, "0.5"}, {L::batch_steps2, "2"}, {L::batch_par3, "0"}},
                  {},
                  {"B1.fwd", "B4.inv", "CHANGES.TXT", "FITPARS.TXT"}},
        RerunCase{"shallow_looped_forward_series",
                  {{fl_shallow, "1"}, {L::fl_batch, "1"}, {L::fl_b_SaveFwd, "1"}, {L::batch_par1, "26"},
                   {L::batch_start1, "0.5"}, {L::batch_end1, "8"}, {L::batch_steps1, "3"},
                   {L::batch_par2, "27"}, {L::batch_start2, "20"}, {L::batch_end2, "60"},
                   {L::batch_steps2, "2"}, {L::batch_par3, "0"}},
                  {},
                  {"B1.fwd", "B6.fwd", "CHANGES.TXT"}},
        // The inversion of files, in shallow water with the particles fitted.
        RerunCase{"shallow_inversion_of_files",
                  {{fl_shallow, "1"}, {fl_fluo, "0"}, {L::fl_batch, "1"}, {L::fl_invert, "1"},
                   {L::fl_read_file, "1"}, {L::fl_b_SaveInv, "1"}, {L::meas_header, "1"},
                   {L::meas_xcolumn, "1"}, {L::meas_ycolumn, "2"}},
                  {{zB_line, fitted_zB}, {L::mask_ldBatch, "data/meas/Rrs_demo.txt"}},
                  {"Rrs_demo.inv", "FITPARS.TXT"}}),
    [](const auto& info) { return info.param.title; });

// Results written into the program directory: the copy takes the name of
// the program's settings file, which is kept as ".bak"; the program runs on
// with the copy.
TEST(SettingsCopyInTheProgramDirectory, KeepsTheProgramsSettingsFileAndRunsAgain) {
    ProgramDir program;
    const std::vector<std::string> own = program.template_lines();
    const std::string ini = program.write_settings(
        "run.INI", {{L::fl_batch, "1"}, {L::fl_b_SaveFwd, "1"}, {L::batch_par1, "0"}, {L::batch_par2, "0"},
                    {L::batch_par3, "0"}},
        {{L::dir_svFwd, "."}, {L::dir_svInv, "."}});
    const ProcessResult first = program.run({ini});
    ASSERT_EQ(first.exit_status, 0) << first.err;
    ASSERT_TRUE(fs::exists(program.path("TAVO4.INI.bak")));
    EXPECT_EQ(read_lines(program.path("TAVO4.INI.bak")), own);
    // The program's settings file is now the copy of the run's settings.
    EXPECT_EQ(read_lines(program.path("TAVO4.INI")).at(L::dir_svFwd - 1), ".");
    const ProcessResult again = program.run({"TAVO4.INI"});
    EXPECT_EQ(again.exit_status, 0) << again.err;
    EXPECT_EQ(without_time(again.out), without_time(first.out));
}

}  // namespace
}  // namespace tavo::testing_support
