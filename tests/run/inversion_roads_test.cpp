// Every road of an inversion fits the spectrum it was given: a series'
// simulated spectrum with its noise, each file of an inversion of files
// whatever the spectrum type, and a file inverted alone; with the shipped
// settings, the program's own noise-free spectra come back.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/number_format.h"
#include "tests/run/program_dir.h"

namespace tavo::testing_support {
namespace {

namespace fs = std::filesystem;
namespace L = ini_line;

constexpr int fl_fluo_line = 285, fl_noise_line = 294, noise_constant_line = 391, fl_shallow_line = 299;
// Saved spectra hold every channel: a file of every second channel is
// interpolated back onto the grid, which misses the narrow gas bands.
constexpr int table_step_line = 230;
constexpr int Ed_file_line = 179, Ed_header_line = 180;
constexpr int C0_line = 437, C_X_line = 443, C_Y_line = 446, zB_line = 462, view_line = 464;

// A parameter line: forward value, default, start value, bounds, fitted, error reported.
std::string parameter_line(double fw, double start, double max, const char* name) {
    std::ostringstream line;
    line << fw << "  " << start << "  " << start << "  0  " << max << "  1  1   " << name;
    return line.str();
}

// Cells of the tab-separated rows of a file that start with prefix.
std::vector<std::vector<std::string>> rows_of(const std::string& path, const std::string& prefix) {
    std::vector<std::vector<std::string>> rows;
    for (const std::string& l : lines_starting_with(read_lines(path), prefix)) {
        std::vector<std::string> cells;
        std::string cell;
        std::istringstream in(l);
        while (std::getline(in, cell, '\t')) cells.push_back(cell);
        rows.push_back(cells);
    }
    return rows;
}

// Wavelength -> value of column col of the data rows of a spectrum file.
std::map<std::string, std::string> column_of(const std::string& path, std::size_t col) {
    std::map<std::string, std::string> values;
    for (const auto& row : rows_of(path, ""))
        if (row.size() > col && !row[0].empty() && std::isdigit(static_cast<unsigned char>(row[0][0])) &&
            row[0].find('.') != std::string::npos)
            values[row[0]] = row[col];
    return values;
}

// Fitted C[0], C_X, C_Y of the report rows, by spectrum name.
std::map<std::string, std::vector<double>> fitted_values(const std::string& report) {
    std::map<std::string, std::vector<double>> fitted;
    const auto rows = rows_of(report, "");
    std::size_t first = 0;  // column of the first fitted value: after "Resid"
    for (const auto& row : rows) {
        if (row.empty()) continue;
        if (row[0] == "File") {
            for (std::size_t i = 0; i < row.size(); ++i)
                if (row[i] == "Resid") first = i + 1;
            continue;
        }
        if (first == 0 || row[0] == "mean=" || row[0] == "max=" || row.size() < first + 3) continue;
        // The fitted C[0], C_X, C_Y, then the iterations and the residual.
        fitted[row[0]] = {std::stod(row[first]), std::stod(row[first + 1]), std::stod(row[first + 2]),
                          std::stod(row[first - 2]), std::stod(row[first - 1])};
    }
    return fitted;
}

class InversionRoads : public ::testing::Test {
protected:
    // The shipped settings with C[0], C_X and C_Y fitted from start values
    // away from the truth, and a series over C[0] of the given values.
    // The measured irradiance in use is the program's own irradiance of the
    // series' atmosphere: with the shipped measurement, which differs from it
    // by up to 6 % in the gas bands, radiance fits follow that difference.
    void SetUp() override {
        std::map<int, std::string> irradiance = series("0");
        irradiance[L::batch_steps1] = "1";
        const ProcessResult r = program.run({program.write_settings("Ed.INI", irradiance, whole_lines("Ed", false))});
        ASSERT_EQ(r.exit_status, 0) << r.err;
    }
    std::map<int, std::string> whole_lines(const std::string& out, bool simulated_Ed = true) const {
        std::map<int, std::string> lines{{C0_line, parameter_line(1, 2.5, 1000, "C[0]")},
                {C_X_line, parameter_line(1.5, 0.6, 1000, "C_X")},
                {C_Y_line, parameter_line(0.4, 0.15, 100, "C_Y")},
                {L::dir_svFwd, out},
                {L::dir_svInv, out}};
        if (simulated_Ed) {
            lines[Ed_file_line] = "Ed/B1.fwd";
            lines[Ed_header_line] = "10";
        }
        return lines;
    }
    std::map<int, std::string> series(const std::string& type) const {
        return {{L::spec_type, type},     {L::fl_batch, "1"},      {L::batch_par1, "1"},
                {L::batch_par2, "0"},     {L::batch_par3, "0"},    {L::batch_start1, "0.8"},
                {L::batch_end1, "6"},     {L::batch_steps1, "3"},  {L::fl_b_SaveFwd, "1"},
                {L::fl_b_SaveInv, "1"},   {table_step_line, "1"}};
    }
    const std::vector<double> truth_C0{0.8, 3.4, 6.0};
    ProgramDir program;
};

// Simulated spectra written as files and inverted as files: every file
// reaches the fit, whatever the type, with the measured irradiance in use
// (the shipped default) and with the start values reset before each fit.
TEST_F(InversionRoads, FilesOfEveryReflectanceTypeComeBack) {
    struct Case {
        const char* type;
        const char* reset;
        const char* fluorescence;
        double tolerance;  // relative, of every fitted value
    };
    // Radiance with fluorescence comes back only to 25 %: the fit's
    // fluorescence takes its attenuation from the forward values, which in
    // an inversion of files are not those of the file.
    for (const Case c : {Case{"1", "0", "0", 0.02}, Case{"1", "1", "0", 0.02}, Case{"1", "1", "1", 0.02},
                         Case{"2", "1", "1", 0.02}, Case{"3", "0", "0", 0.02}}) {
        const std::string tag = std::string("type ") + c.type + " reset " + c.reset + " fluorescence " + c.fluorescence;
        const std::string sim = std::string("sim") + c.type + c.reset + c.fluorescence;
        auto simulate = series(c.type);
        simulate[fl_fluo_line] = c.fluorescence;
        const ProcessResult made = program.run({program.write_settings(sim + ".INI", simulate, whole_lines(sim))});
        ASSERT_EQ(made.exit_status, 0) << tag << made.err;

        const std::string inv = std::string("inv") + c.type + c.reset + c.fluorescence;
        auto files = series(c.type);
        files[fl_fluo_line] = c.fluorescence;
        files[L::fl_read_file] = "1";
        files[L::fl_invert] = "1";
        files[L::fl_b_SaveFwd] = "0";
        files[L::fl_b_Reset] = c.reset;
        auto lines = whole_lines(inv);
        lines[L::mask_ldBatch] = sim + "/*.fwd";
        const ProcessResult r = program.run({program.write_settings(inv + ".INI", files, lines)});
        ASSERT_EQ(r.exit_status, 0) << tag << r.err;

        const auto fitted = fitted_values(program.path(inv + "/FITPARS.TXT"));
        ASSERT_EQ(fitted.size(), 3u) << tag;
        int i = 0;
        for (const auto& [name, values] : fitted) {
            // The files hold 4 digits: that rounding is all that separates them from the truth.
            EXPECT_NEAR(values[0], truth_C0[i], c.tolerance * truth_C0[i]) << tag << " " << name;
            EXPECT_NEAR(values[1], 1.5, c.tolerance * 1.5) << tag << " " << name;
            EXPECT_NEAR(values[2], 0.4, c.tolerance * 0.4) << tag << " " << name;
            // The measured column of the fitted spectrum is the file's spectrum.
            const auto measured = column_of(program.path(inv + "/" + name + ".inv"), 1);
            const auto simulated = column_of(program.path(sim + "/" + name + ".fwd"), 1);
            ASSERT_FALSE(simulated.empty()) << tag;
            for (const auto& [lambda, value] : simulated)
                ASSERT_EQ(std::stod(measured.at(lambda)), std::stod(value)) << tag << " " << name << " " << lambda;
            ++i;
        }
    }
}

// With rho_L and rho_dd derived from the angles, a series simulates and fits
// with the same factors: at a viewing angle of 40 degrees the settings' own
// rho_L of 0.0201 is far from the Fresnel reflectance, which both sides use.
TEST_F(InversionRoads, ReflectionFactorsFromTheAnglesSimulateAndFitAlike) {
    auto settings = series("2");
    settings[fl_fluo_line] = "0";
    settings[L::fl_invert] = "1";
    settings[L::fl_b_Reset] = "1";
    auto lines = whole_lines("fresnel");
    lines[view_line] = "40  40  40  0  89.0  0  0   view";
    const ProcessResult r = program.run({program.write_settings("fresnel.INI", settings, lines)});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const auto fitted = fitted_values(program.path("fresnel/FITPARS.TXT"));
    ASSERT_EQ(fitted.size(), 3u);
    int i = 0;
    for (const auto& [name, values] : fitted) {
        EXPECT_NEAR(values[0], truth_C0[i], 0.01 * truth_C0[i]) << name;
        EXPECT_NEAR(values[1], 1.5, 0.01 * 1.5) << name;
        EXPECT_NEAR(values[2], 0.4, 0.01 * 0.4) << name;
        ++i;
    }
}

// Radiance above deep water, simulated and inverted from start values far
// from the truth: the sky light reflected at the surface is the same in the
// simulation and in the fit at every viewing angle, and C[0] comes back.
TEST_F(InversionRoads, RadianceFromFarStartValuesComesBackAtEveryViewingAngle) {
    for (const char* view : {"0", "40"}) {
        auto settings = series("1");
        settings[fl_fluo_line] = "0";
        settings[L::fl_invert] = "1";
        settings[L::fl_b_Reset] = "1";
        settings[L::batch_start1] = settings[L::batch_end1] = "0.982";
        settings[L::batch_steps1] = "1";
        const std::string out = std::string("view") + view;
        auto lines = whole_lines(out);
        lines[C0_line] = "0.982  1  0.305  0  1000  1  1   C[0]";
        lines[C_X_line] = "0.296  1  0.771  0  1000  1  1   C_X";
        lines[C_Y_line] = "0.638  1  2.13  0  100  1  1   C_Y";
        lines[view_line] = std::string(view) + "  " + view + "  " + view + "  0  89.0  0  0   view";
        const ProcessResult r = program.run({program.write_settings(out + ".INI", settings, lines)});
        ASSERT_EQ(r.exit_status, 0) << r.err;
        const auto fitted = fitted_values(program.path(out + "/FITPARS.TXT"));
        ASSERT_EQ(fitted.count("B1"), 1u) << view;
        EXPECT_NEAR(fitted.at("B1")[0], 0.982, 0.002 * 0.982) << "view " << view;
        EXPECT_NEAR(fitted.at("B1")[1], 0.296, 0.002 * 0.296) << "view " << view;
        EXPECT_NEAR(fitted.at("B1")[2], 0.638, 0.002 * 0.638) << "view " << view;
    }
}

// A file of an inversion of files is fitted as the same file inverted alone.
TEST_F(InversionRoads, AFileOfASeriesIsFittedAsTheFileAlone) {
    auto simulate = series("1");
    simulate[fl_fluo_line] = "1";
    const ProcessResult made =
        program.run({program.write_settings("sim.INI", simulate, whole_lines("sim"))});
    ASSERT_EQ(made.exit_status, 0) << made.err;
    auto files = series("1");
    files[L::fl_read_file] = "1";
    files[L::fl_invert] = "1";
    files[L::fl_b_SaveFwd] = "0";
    files[L::fl_b_Reset] = "1";
    files[fl_fluo_line] = "1";
    auto lines = whole_lines("inv");
    lines[L::mask_ldBatch] = "sim/*.fwd";
    ASSERT_EQ(program.run({program.write_settings("inv.INI", files, lines)}).exit_status, 0);
    const auto in_series = fitted_values(program.path("inv/FITPARS.TXT"));
    ASSERT_EQ(in_series.count("B2"), 1u);

    // Alone: batch mode off, the file named as the measurement.
    auto alone = series("1");
    alone[L::fl_batch] = "0";
    alone[L::fl_invert] = "1";
    alone[L::fl_b_SaveFwd] = "0";
    alone[L::fl_b_SaveInv] = "0";
    alone[L::meas_header] = "10";
    alone[fl_fluo_line] = "1";
    auto alone_lines = whole_lines("alone");
    alone_lines[L::meas_file] = "sim/B2.fwd";
    const ProcessResult r = program.run({program.write_settings("alone.INI", alone, alone_lines)});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    // The single inversion prints its fitted values, iterations and residual:
    // the file of the series has the same, to the digits both print.
    const std::vector<double>& b2 = in_series.at("B2");
    std::ostringstream expected;
    expected << "Fit of sim/B2.fwd: iterations " << b2[3] << ", residual "
             << format_significant(b2[4], 3) << "\n  C[0] = " << format_significant(b2[0], 4)
             << "\n  C_X = " << format_significant(b2[1], 4) << "\n  C_Y = " << format_significant(b2[2], 4)
             << "\n";
    EXPECT_EQ(r.out.substr(0, expected.str().size()), expected.str());
    EXPECT_NEAR(b2[0], 3.4, 0.01 * 3.4);
}

// Noise added to a simulated spectrum is in the spectrum the series inverts.
TEST_F(InversionRoads, NoiseOfASeriesReachesTheFit) {
    auto noisy = series("2");
    noisy[L::fl_invert] = "1";
    noisy[L::fl_b_Reset] = "1";
    noisy[fl_noise_line] = "1";
    noisy[noise_constant_line] = "0.0005";
    const ProcessResult r = program.run({program.write_settings("noise.INI", noisy, whole_lines("noise"))});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    for (const char* name : {"B1", "B2", "B3"}) {
        const auto simulated = column_of(program.path(std::string("noise/") + name + ".fwd"), 1);
        const auto measured = column_of(program.path(std::string("noise/") + name + ".inv"), 1);
        ASSERT_FALSE(simulated.empty());
        int differing_from_fit = 0;
        const auto fit = column_of(program.path(std::string("noise/") + name + ".inv"), 2);
        for (const auto& [lambda, value] : simulated) {
            ASSERT_EQ(std::stod(measured.at(lambda)), std::stod(value)) << name << " " << lambda;
            if (std::fabs(std::stod(fit.at(lambda)) - std::stod(value)) > 2e-4) ++differing_from_fit;
        }
        // The noise is there: the fitted model does not follow it.
        EXPECT_GT(differing_from_fit, 20) << name;
    }
}

// The values a single inversion prints.
std::map<std::string, double> printed_values(const std::string& out) {
    std::map<std::string, double> values;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t eq = line.find(" = ");
        if (line.rfind("  ", 0) == 0 && eq != std::string::npos)
            values[line.substr(2, eq - 2)] = std::stod(line.substr(eq + 3));
    }
    return values;
}

// A single inversion prints what it fitted, the bottom depth too, whose
// start value returns after every run: whatever the start values, the
// printed values are the fit's, those of the same spectrum inverted as a file.
TEST_F(InversionRoads, ASingleInversionPrintsTheFittedValuesNotTheStartValues) {
    auto simulate = series("2");
    simulate[fl_shallow_line] = "1";
    simulate[fl_fluo_line] = "0";
    simulate[L::batch_start1] = simulate[L::batch_end1] = "3";
    simulate[L::batch_steps1] = "1";
    auto sim_lines = whole_lines("shallow");
    sim_lines[zB_line] = parameter_line(2.73, 2.73, 100, "zB");
    ASSERT_EQ(program.run({program.write_settings("shallow.INI", simulate, sim_lines)}).exit_status, 0);

    auto files = series("2");
    files[fl_shallow_line] = "1";
    files[fl_fluo_line] = "0";
    files[L::fl_read_file] = "1";
    files[L::fl_invert] = "1";
    files[L::fl_b_SaveFwd] = "0";
    auto file_lines = whole_lines("files");
    file_lines[L::mask_ldBatch] = "shallow/B1.fwd";
    file_lines[zB_line] = parameter_line(2.73, 1.2, 100, "zB");
    ASSERT_EQ(program.run({program.write_settings("files.INI", files, file_lines)}).exit_status, 0);
    const auto as_file = fitted_values(program.path("files/FITPARS.TXT"));
    ASSERT_EQ(as_file.count("B1"), 1u);

    for (const char* start : {"1.2", "6.5"}) {
        auto alone = files;
        alone[L::fl_batch] = "0";
        alone[L::meas_header] = "10";
        auto alone_lines = whole_lines("alone");
        alone_lines[L::meas_file] = "shallow/B1.fwd";
        alone_lines[zB_line] = parameter_line(2.73, std::stod(start), 100, "zB");
        const ProcessResult r = program.run({program.write_settings("alone.INI", alone, alone_lines)});
        ASSERT_EQ(r.exit_status, 0) << r.err;
        const auto printed = printed_values(r.out);
        ASSERT_EQ(printed.count("zB"), 1u) << r.out;
        EXPECT_NEAR(printed.at("zB"), 2.73, 0.01 * 2.73) << "start " << start << "\n" << r.out;
        EXPECT_EQ(printed.at("C[0]"), std::stod(format_significant(as_file.at("B1")[0], 4))) << start;
        EXPECT_EQ(printed.at("C_X"), std::stod(format_significant(as_file.at("B1")[1], 4))) << start;
        EXPECT_EQ(printed.at("C_Y"), std::stod(format_significant(as_file.at("B1")[2], 4))) << start;
    }
}

}  // namespace
}  // namespace tavo::testing_support
