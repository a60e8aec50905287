// Bad inputs run through the tavo executable: each run either refuses with a
// message that names the file and the value, or ends with status 0 having
// written only finite numbers. Signals at random moments of a saved series
// leave every spectrum file that the run reports complete, and two runs never
// share a results directory.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "tests/run/program_dir.h"

namespace tavo::testing_support {
namespace {

namespace fs = std::filesystem;
namespace L = ini_line;

constexpr int fl_x_file = 265;
constexpr int day_line = 362;
constexpr int n_line = 448, beta_line = 454, WV_line = 459;
constexpr int lambda_file = 7;
constexpr int xmin_grid = 226, xmax_grid = 227, dx_grid = 228;

// A copy of the demonstration measurement (350..950 nm, line 2 at 350 nm)
// at name with the rows from first to last nm and the value at 700 nm
// replaced by value_700 when it is given.
void write_measurement(const ProgramDir& p, const std::string& name, int first, int last,
                       const std::string& value_700 = "") {
    std::vector<std::string> lines = read_lines(p.path("data/meas/Rrs_demo.txt"));
    std::vector<std::string> kept{lines[0]};
    for (int w = first; w <= last; ++w) kept.push_back(lines[static_cast<std::size_t>(w - 350 + 1)]);
    if (!value_700.empty() && first <= 700 && last >= 700)
        kept[static_cast<std::size_t>(700 - first + 1)] = "700\t" + value_700;
    p.write_text(name, kept);
}

// Every file below dir whose text holds a number that is not finite.
std::vector<std::string> files_with_non_finite_numbers(const std::string& dir) {
    std::vector<std::string> found;
    // A refused run may end before it creates its results directory; that counts as no bad file.
    if (!fs::exists(dir)) return found;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream f(entry.path(), std::ios::binary);
        std::string token;
        while (f >> token) {
            std::string lower = token;
            std::transform(lower.begin(), lower.end(), lower.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            // "nan", "-nan", "inf", "-inf", "infinity" as numbers of a table.
            const std::size_t start = lower.find_first_not_of("+-");
            // A token made only of signs, such as a lone "-", has nothing left after them and
            // becomes an empty word.
            const std::string word = start == std::string::npos ? "" : lower.substr(start);
            // The whole token has to match, so that a longer word that merely contains "inf" or
            // "nan" is not taken for a number. The prefix "nan(" covers the printed form of a NaN
            // with a payload.
            if (word == "nan" || word == "inf" || word == "infinity" || word.rfind("nan(", 0) == 0) {
                found.push_back(entry.path().string() + ": " + token);
                // One hit is enough to report the file.
                break;
            }
        }
    }
    return found;
}

// A text file with the lines of an existing one changed by edit.
void edit_lines(const std::string& path,
                const std::function<void(std::vector<std::string>&)>& edit) {
    // The lines are read completely before the same path is opened with trunc, which empties it.
    // Every line is written back with a CRLF ending.
    std::vector<std::string> lines = read_lines(path);
    edit(lines);
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    for (const std::string& l : lines) f << l << "\r\n";
}

// A spectrum file of the demonstration grid (350..1000 nm) with one value.
void write_constant_spectrum(const std::string& path, const std::string& value) {
    // Gives a header and 1000 - 350 + 1 = 651 rows.
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << "constant\r\n";
    for (int w = 350; w <= 1000; ++w) f << w << '\t' << value << "\r\n";
}

// One case: replacements for the settings, further damage to the files of the program directory,
// and the outcome expected. An empty refusal demands success, a filled one demands a refusal with
// all its parts, and may_succeed accepts either outcome.
struct BadInput {
    std::string title;
    std::map<int, std::string> values;       // first token of these lines replaced
    std::map<int, std::string> whole_lines;  // these lines replaced whole
    // Called after the settings are written and before the program starts, so it can also damage
    // the settings file itself. Cases without it pass {}, which leaves the function empty.
    std::function<void(const ProgramDir&, const std::string& ini)> damage;
    // Parts of the refusal; every one must be in the message. Empty: the run
    // must end with status 0.
    std::vector<std::string> refusal;
    // The run may also end with status 0, when it writes only finite numbers.
    bool may_succeed = false;
};

// GoogleTest finds this by argument-dependent lookup and prints the title in place of the object's
// raw bytes.
void PrintTo(const BadInput& c, std::ostream* os) { *os << c.title; }

class BadInputs : public ::testing::TestWithParam<BadInput> {
  protected:
    // A short forward series into "out" in which every spectrum is inverted
    // again and saved: the run that writes every kind of result file.
    std::string settings(const BadInput& c) {
        // These values are the common base: the first batch parameter takes 2 steps from 1 to 3. A
        // case's own values are assigned afterwards and win, which is how the measurement cases
        // turn the batch off again with fl_batch 0.
        std::map<int, std::string> v{{L::fl_batch, "1"},     {L::fl_invert, "1"},
                                     {L::fl_read_file, "0"}, {L::fl_b_SaveFwd, "1"},
                                     {L::fl_b_SaveInv, "1"}, {L::batch_par2, "0"},
                                     {L::batch_steps1, "2"}, {L::batch_start1, "1"},
                                     {L::batch_end1, "3"}};
        std::map<int, std::string> whole{{L::dir_svFwd, "out"}, {L::dir_svInv, "out"}};
        // All four fit steps get the range 400 to 800 nm, which the refusal of the too short
        // measurement quotes as "the fit 400 to 800 nm".
        for (int step = 0; step < 4; ++step)
            whole[L::fit_step1 + step] = "400    800     5    20    fit step";
        for (const auto& [line, value] : c.values) v[line] = value;
        for (const auto& [line, text] : c.whole_lines) whole[line] = text;
        // The name bad.INI is part of several expected refusals and must change together with
        // them.
        return program.write_settings("bad.INI", v, whole);
    }
    // GoogleTest builds a new fixture object for each case, so damage done to one program
    // directory does not reach the next case.
    ProgramDir program;
};

// Runs one damaged setup and sorts the result by exit status: 0 must be permitted by the case and
// leave only finite numbers, and anything else must be the refusal with status 1. Results are
// searched for non-finite numbers in both branches.
TEST_P(BadInputs, AreRefusedByFileAndValueOrGiveOnlyFiniteResults) {
    const BadInput& c = GetParam();
    const std::string ini = settings(c);
    if (c.damage) c.damage(program, ini);
    const ProcessResult r = program.run({ini}, 120);
    // run() reports a timeout through this text in err. It is checked first, so that a hang is
    // reported as such and not as a wrong status.
    ASSERT_NE(r.err, "(killed after the time limit)") << "the run did not end";
    const std::vector<std::string> bad = files_with_non_finite_numbers(program.path("out"));
    if (r.exit_status == 0) {
        EXPECT_TRUE(c.refusal.empty() || c.may_succeed) << "accepted: " << r.out << r.err;
        // The streamed message is evaluated only when the check fails, so front() is not called on
        // an empty vector.
        EXPECT_TRUE(bad.empty()) << bad.front();
        EXPECT_EQ(r.out.find("nan"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("inf"), std::string::npos) << r.out;
        return;
    }
    // Demands exactly 1, so that a crash or another status does not pass for a refusal.
    EXPECT_EQ(r.exit_status, 1) << r.err;
    EXPECT_FALSE(c.refusal.empty()) << "refused: " << r.err;
    for (const std::string& part : c.refusal) EXPECT_NE(r.err.find(part), std::string::npos) << part << "\n" << r.err;
    // A refused run leaves no non-finite value under a final name.
    EXPECT_TRUE(bad.empty()) << bad.front();
}

// The fields are positional: title, values, whole_lines, damage, refusal and, where given,
// may_succeed. The title becomes the test's name, so it has to be unique and may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, BadInputs,
    ::testing::Values(
        BadInput{"settings_cut_after_300_lines", {}, {},
                 [](const ProgramDir&, const std::string& ini) {
                     edit_lines(ini, [](auto& l) { l.resize(300); });
                 },
                 {"bad.INI ends after line 300, before its last line 477"}},
        BadInput{"settings_cut_after_260_lines", {}, {},
                 [](const ProgramDir&, const std::string& ini) {
                     edit_lines(ini, [](auto& l) { l.resize(260); });
                 },
                 {"bad.INI ends after line 260"}},
        BadInput{"grid_from_0_nm", {{xmin_grid, "0"}}, {}, {},
                 {"ERROR reading file data/offset.txt: the input spectrum starts at 350 nm", "wavelength 0 nm of channel 1"}},
        BadInput{"grid_from_50_nm", {{xmin_grid, "50"}}, {}, {},
                 {"data/offset.txt", "wavelength 50 nm of channel 1"}},
        BadInput{"grid_from_100_nm", {{xmin_grid, "100"}}, {}, {},
                 {"data/offset.txt", "wavelength 100 nm of channel 1"}},
        BadInput{"stray_row_in_the_wavelength_file", {{fl_x_file, "1"}}, {},
                 [](const ProgramDir& p, const std::string&) {
                     // The header is index 0, so inserting at index 100 makes the stray row data
                     // row 100, and therefore channel 100 in the message.
                     edit_lines(p.path("data/lambda.txt"),
                                [](auto& l) { l.insert(l.begin() + 100, "5\t1"); });
                 },
                 {"data/lambda.txt: wavelength 5 nm of channel 100 (data row 100 of data/lambda.txt)"}},
        BadInput{"collapsed_wavelength_file", {{fl_x_file, "1"}}, {},
                 [](const ProgramDir& p, const std::string&) {
                     write_constant_spectrum(p.path("data/lambda.txt"), "1");
                     // Every row now repeats 500 nm. Channel 1 is still acceptable by itself;
                     // channel 2 is the first that does not advance, and so the one named.
                     edit_lines(p.path("data/lambda.txt"), [](auto& l) {
                         for (std::size_t i = 1; i < l.size(); ++i) l[i] = "500\t1";
                     });
                 },
                 {"ERROR reading file data/lambda.txt: wavelength 500 nm of channel 2"}},
        BadInput{"nul_byte_in_the_wavelength_file", {{fl_x_file, "1"}}, {},
                 [](const ProgramDir& p, const std::string&) {
                     edit_lines(p.path("data/lambda.txt"), [](auto& l) { l[200][1] = '\0'; });
                 },
                 {"data/lambda.txt"}, true},
        BadInput{"WV_below_its_minimum", {{WV_line, "-1"}}, {}, {},
                 {"line 459 of settings file", "bad.INI: forward value -1 outside the parameter's minimum 0"}},
        BadInput{"beta_far_below_its_minimum", {{beta_line, "-99999"}}, {}, {},
                 {"line 454", "forward value -99999 outside"}},
        BadInput{"n_far_above_its_maximum", {{n_line, "1e30"}}, {}, {},
                 {"line 448", "forward value 1e+30 outside the parameter's minimum -3 and maximum 3"}},
        BadInput{"batch_start_beyond_single_precision", {{L::batch_start1, "1e39"}}, {}, {},
                 {"line 320", "batch value 1e+39 beyond single precision"}},
        BadInput{"input_spectrum_of_empty_channel_marks", {}, {},
                 [](const ProgramDir& p, const std::string&) {
                     write_constant_spectrum(p.path("data/aW.txt"), "-9999");
                 },
                 {"ERROR reading file data/aW.txt: every value is -9999"}},
        BadInput{"input_spectrum_of_huge_values", {}, {},
                 [](const ProgramDir& p, const std::string&) {
                     // 1e308 is still finite in double precision, but multiplying it by 10
                     // overflows, and single precision ends near 3.4e38. Either a refusal or
                     // finite results will do.
                     write_constant_spectrum(p.path("data/aW.txt"), "1e308");
                 },
                 {"not a finite number"}, true},
        BadInput{"day_of_year_at_the_lowest_integer", {{day_line, "-2147483648"}}, {}, {}, {}},
        BadInput{"measurement_from_a_device", {{L::fl_batch, "0"}}, {{L::meas_file, "/dev/zero"}},
                 {}, {"ERROR: File /dev/zero is a device, not a file"}},
        BadInput{"measurement_from_a_pipe", {{L::fl_batch, "0"}}, {{L::meas_file, "meas.fifo"}},
                 [](const ProgramDir& p, const std::string&) {
                     // Opening a pipe for reading normally blocks until a writer appears, and here
                     // none does, so a program that simply opened it would run into the time
                     // limit. ASSERT_EQ leaves only this lambda, not the test around it.
                     ASSERT_EQ(::mkfifo(p.path("meas.fifo").c_str(), 0600), 0);
                 },
                 {"ERROR: File meas.fifo is a named pipe, not a file"}},
        BadInput{"mask_whose_files_hold_no_spectrum", {{L::fl_read_file, "1"}},
                 {{L::mask_ldBatch, "bad/*.txt"}},
                 [](const ProgramDir& p, const std::string&) {
                     fs::create_directories(p.path("bad"));
                     // The file matches the mask, so this tests a series that finds files but no
                     // spectrum in them. Both the message for the file and the one for the whole
                     // run are required.
                     std::ofstream(p.path("bad/words.txt")) << "no numbers here\r\n";
                 },
                 {"No spectrum read from bad/words.txt", "Nothing was inverted: no matching file holds"}},
        BadInput{"measurement_with_nan", {{L::fl_batch, "0"}}, {{L::meas_file, "meas.txt"}},
                 [](const ProgramDir& p, const std::string&) { write_measurement(p, "meas.txt", 350, 950, "nan"); },
                 {"ERROR reading file meas.txt: line 352 \"700\tnan\": not a finite number in column 2"}},
        BadInput{"measurement_with_a_word", {{L::fl_batch, "0"}}, {{L::meas_file, "meas.txt"}},
                 [](const ProgramDir& p, const std::string&) { write_measurement(p, "meas.txt", 350, 950, "n/a"); },
                 {"ERROR reading file meas.txt: line 352 \"700\tn/a\": not a number in column 2"}},
        BadInput{"measurement_short_of_the_fit_range", {{L::fl_batch, "0"}}, {{L::meas_file, "meas.txt"}},
                 [](const ProgramDir& p, const std::string&) { write_measurement(p, "meas.txt", 500, 600); },
                 {"ERROR reading file meas.txt: the measurement covers 500 to 600 nm, the fit 400 to 800 nm"}},
        BadInput{"measurement_with_more_header_lines_than_lines", {{L::fl_batch, "0"}, {L::meas_header, "700"}},
                 {{L::meas_file, "data/meas/Rrs_demo.txt"}}, {},
                 {"ERROR reading file data/meas/Rrs_demo.txt: fewer rows than header lines (the file has 602 lines, "
                  "Header is 700)"}},
        BadInput{"series_file_with_infinity", {{L::fl_read_file, "1"}}, {{L::mask_ldBatch, "bad/*.txt"}},
                 [](const ProgramDir& p, const std::string&) {
                     fs::create_directories(p.path("bad"));
                     // The first file is sound and only the second holds the infinity, so the
                     // refusal has to name the right file of the series.
                     write_measurement(p, "bad/a.txt", 350, 950);
                     write_measurement(p, "bad/b.txt", 350, 950, "-inf");
                 },
                 {"ERROR reading file bad/b.txt: line 352 \"700\t-inf\": not a finite number in column 2"}},
        BadInput{"input_spectrum_with_nan", {}, {},
                 [](const ProgramDir& p, const std::string&) {
                     edit_lines(p.path("data/albedo0.txt"), [](auto& l) { l[551] = "900\tnan"; });
                 },
                 {"ERROR reading file data/albedo0.txt: line 552 \"900\tnan\": not a finite number in column 2"}},
        BadInput{"input_spectrum_with_comma_decimals", {}, {},
                 [](const ProgramDir& p, const std::string&) {
                     edit_lines(p.path("data/aW.txt"), [](auto& l) {
                         for (std::size_t i = 1; i < l.size(); ++i) std::replace(l[i].begin(), l[i].end(), '.', ',');
                     });
                 },
                 {"ERROR reading file data/aW.txt: line 2 \"350\t0,011\": comma as decimal point"}},
        BadInput{"grid_step_0", {{dx_grid, "0"}}, {}, {}, {"the grid's step is 0"}},
        BadInput{"grid_from_950_to_300_nm", {{xmin_grid, "950"}, {xmax_grid, "300"}}, {}, {},
                 {"the grid runs backwards"}},
        BadInput{"settings_template_missing", {}, {},
                 [](const ProgramDir& p, const std::string&) { fs::remove(p.path("TAVO4.INI")); },
                 {"TAVO4.INI, the template of the settings copy", "nothing was computed"}}),
    [](const auto& info) { return info.param.title; });

TEST(BadInputs, MissingTemplateFailsBeforeAnySpectrumIsComputed) {
    ProgramDir program;
    const std::string ini = program.write_settings(
        "series.INI", {{L::fl_batch, "1"}, {L::fl_invert, "0"}, {L::fl_b_SaveFwd, "1"}},
        {{L::dir_svFwd, "out"}});
    // The template goes only after the settings are written, so the run itself is what meets the
    // gap.
    fs::remove(program.path("TAVO4.INI"));
    const ProcessResult r = program.run({ini});
    EXPECT_EQ(r.exit_status, 1);
    // file_names is asked only if the directory exists; a missing and an empty directory both
    // count as nothing written.
    EXPECT_TRUE(!fs::exists(program.path("out")) || file_names(program.path("out")).empty())
        << "files written before the run failed";
}

// Signals at random moments of a saved, inverting series: the run ends in
// order, and every spectrum that CHANGES.TXT or FITPARS.TXT names is on disk
// complete, with no file left under a temporary name.
TEST(SignalsDuringASeries, LeaveEveryReportedSpectrumFileComplete) {
    // A fixed seed repeats the same draws from run to run with the same library, although the
    // moment at which the signal lands still depends on the machine's speed.
    std::mt19937 random(20261216);
    // SIGTERM is listed twice to get two different random moments. Each pass has its own program
    // directory, so files of an earlier run cannot satisfy the checks.
    for (int signal_number : {SIGTERM, SIGHUP, SIGTERM, SIGINT}) {
        ProgramDir program;
        const std::string ini = program.write_settings(
            "series.INI",
            {{L::fl_batch, "1"}, {L::fl_invert, "1"}, {L::fl_read_file, "0"},
             {L::fl_b_SaveFwd, "1"}, {L::fl_b_SaveInv, "1"}, {L::batch_steps1, "30"},
             {L::batch_steps2, "30"}, {L::batch_start1, "1"}, {L::batch_start2, "1"}},
            {{L::dir_svFwd, "out"}, {L::dir_svInv, "out"},
             {L::fit_step1, "400    800     5    30    fit step"}});
        // Wait for a random number of fitted spectra, then a random extra moment.
        const int wanted = std::uniform_int_distribution<int>(1, 4)(random);
        const auto extra = std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 40)(random));
        // The zero time point means that the awaited file has not been seen yet.
        std::chrono::steady_clock::time_point seen{};
        const ProcessResult r = program.run_and_signal(
            {ini},
            [&] {
                // wanted is 1 to 4, which gives B001.inv to B004.inv. This series numbers its
                // files with three digits, while the 60 by 60 series further down uses four.
                const std::string name = program.path("out/B00" + std::to_string(wanted) + ".inv");
                if (seen == std::chrono::steady_clock::time_point{}) {
                    if (fs::exists(name)) seen = std::chrono::steady_clock::now();
                    return false;
                }
                // The extra delay of 0 to 40 ms counts from the first sight of the file, so the
                // signal can fall at different stages of the work on a later spectrum.
                return std::chrono::steady_clock::now() - seen >= extra;
            },
            signal_number, 300);
        SCOPED_TRACE("signal " + std::to_string(signal_number) + " after B00" +
                     std::to_string(wanted) + ".inv");
        // The shell's convention for a run ended by a signal: 143 for SIGTERM, 129 for SIGHUP and
        // 130 for SIGINT.
        EXPECT_EQ(r.exit_status, 128 + signal_number) << r.err;
        const std::string out = program.path("out");
        for (const std::string& name : file_names(out))
            EXPECT_EQ(name.find(".tmp"), std::string::npos) << name << " left behind";

        // The report is closed with its statistics, the change list with its time.
        const std::vector<std::string> report = read_lines(out + "/FITPARS.TXT");
        // Exactly one such line: none would mean a report that was never closed, two a report that
        // was closed twice.
        EXPECT_EQ(lines_starting_with(report, "max=").size(), 1u);
        EXPECT_EQ(lines_starting_with(read_lines(out + "/CHANGES.TXT"), "Calculation time = ").size(), 1u);
        EXPECT_TRUE(fs::exists(out + "/TAVO4.INI"));
        const std::vector<std::string> rows = lines_starting_with(report, "B");
        // The awaited .inv file existed before the signal was sent, so at least that many spectra
        // must be reported. The assertion also keeps the loop below from passing on an empty list.
        ASSERT_GE(rows.size(), static_cast<std::size_t>(wanted));
        for (const std::string& row : rows) {
            const std::string name = row.substr(0, row.find('\t'));
            for (const char* ext : {".fwd", ".inv"}) {
                const std::string file = out + "/" + name + ext;
                ASSERT_TRUE(fs::exists(file)) << file;
                // Complete: every channel row of the table is there.
                const std::vector<std::string> lines = read_lines(file);
                // Counts lines that begin with a digit and contain a tab, which leaves out
                // headings and other text. A file cut short has fewer of them than expected.
                const std::size_t data = std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
                    return !l.empty() && std::isdigit(static_cast<unsigned char>(l[0])) &&
                           l.find('\t') != std::string::npos;
                });
                // The two kinds of file differ in length: an .inv file has 651 rows, as many as
                // 350 to 1000 nm in steps of 1 nm, and an .fwd file has 326.
                EXPECT_EQ(data, std::string(ext) == ".inv" ? 651u : 326u) << file;
            }
        }
    }
}

// Starts a second run on the same settings from inside the wait callback of the first, while the
// first is still working. The 60 by 60 steps are there to keep the first one busy until the second
// has been turned away.
TEST(TwoRuns, CannotShareAResultsDirectory) {
    ProgramDir program;
    const std::string ini = program.write_settings(
        "series.INI",
        {{L::fl_batch, "1"}, {L::fl_invert, "0"}, {L::fl_b_SaveFwd, "1"}, {L::batch_steps1, "60"},
         {L::batch_steps2, "60"}},
        {{L::dir_svFwd, "out"}, {L::dir_svInv, "out"}});
    ProcessResult second;
    bool started = false;
    const ProcessResult first = program.run_and_interrupt(
        {ini},
        [&] {
            // The first spectrum on disk shows that the first run has already taken the directory;
            // starting the second any earlier would leave open which of the two gets it.
            if (!fs::exists(program.path("out/B0001.fwd"))) return false;
            // Keeps the second run to a single start, should the callback be called again.
            if (!started) {
                started = true;
                second = program.run({ini}, 60);
            }
            // Returning true lets the first run be interrupted, and by then the second has ended.
            return true;
        },
        300);
    // If the first run ended before its first file was seen, second would still be empty and the
    // checks below would mean nothing.
    ASSERT_TRUE(started);
    EXPECT_EQ(second.exit_status, 1) << second.err;
    // The message must carry the process number of the first run, which shows that the refusal
    // comes from the run that holds the directory and not from some other error.
    EXPECT_NE(second.err.find("The results directory out is in use by another run (process " +
                              std::to_string(first.pid) + ")"),
              std::string::npos)
        << second.err;
    // The first run went on undisturbed until it was interrupted.
    EXPECT_EQ(first.exit_status, 130) << first.err;
    EXPECT_TRUE(fs::exists(program.path("out/CHANGES.TXT")));
    // Afterwards the directory is free again.
    const std::string one = program.write_settings(
        "one.INI", {{L::fl_batch, "1"}, {L::fl_invert, "0"}, {L::fl_b_SaveFwd, "1"}, {L::batch_steps1, "1"},
                    {L::batch_steps2, "1"}},
        {{L::dir_svFwd, "out"}});
    // A claim on the directory that outlived the interrupted run would make this short series fail
    // like the second run did.
    EXPECT_EQ(program.run({one}).exit_status, 0);
}

}  // namespace
}  // namespace tavo::testing_support
