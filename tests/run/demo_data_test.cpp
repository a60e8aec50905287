// The shipped demonstration data against the program itself: the example
// settings file for a single inversion recovers the values that its
// measurement was made with, and the measurement and the pixels of the
// demonstration image are the spectra that a forward run of the shipped
// settings computes at their documented values, within the documented noise.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <utility>
#include <string>
#include <vector>

#include "core/parameters.h"
#include "core/state.h"
#include "image/envi_header.h"
#include "image/raw_image.h"
#include "run/startup.h"
#include "tests/run/program_dir.h"
#include "tests/support/scripted_services.h"

namespace tavo::testing_support {
namespace {

namespace fs = std::filesystem;
namespace L = ini_line;

// Lines of the settings file that these tests set besides those of ini_line.
constexpr int dxs_line = 230;              // channel step of saved spectra tables
constexpr int fl_use_Ed_line = 286;        // the fit uses the measured irradiance
constexpr int fl_shallow_line = 299;       // shallow water
constexpr int first_settings_line = 1;     // free text
constexpr int first_parameter_line = 437;  // the 41 parameter records follow

std::string source_file(const std::string& name) {
    return std::string(TAVO_SOURCE_DIR) + "/" + name;
}

// The "name = value" pairs of a text, such as the caption "... C[0] = 2, C_X = 2"
// or the fitted values that a single inversion prints.
std::map<std::string, double> named_values(const std::string& text) {
    static const std::regex pair(
        R"(([A-Za-z_][A-Za-z0-9_\[\]]*) = ([-+]?[0-9][0-9.]*(?:[eE][-+]?[0-9]+)?))");
    std::map<std::string, double> values;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pair);
         it != std::sregex_iterator(); ++it)
        values[(*it)[1]] = std::stod((*it)[2]);
    return values;
}

// The standard deviation of the noise that a caption names ("noise sigma 2E-5").
double documented_noise(const std::string& caption) {
    static const std::regex sigma(R"(noise sigma ([0-9.]+(?:[eE][-+]?[0-9]+)?))");
    std::smatch m;
    if (!std::regex_search(caption, m, sigma)) return 0;
    return std::stod(m[1]);
}

// Rows "wavelength<TAB>value" of a spectrum file or table, by wavelength
// rounded to 0.01 nm; caption and header lines are passed over.
std::map<int64_t, double> spectrum_rows(const std::string& path) {
    std::map<int64_t, double> rows;
    for (const std::string& line : read_lines(path)) {
        std::istringstream in(line);
        double x = 0, y = 0;
        if (line.empty() || !std::isdigit(static_cast<unsigned char>(line[0])) || !(in >> x >> y))
            continue;
        rows[std::llround(x * 100)] = y;
    }
    return rows;
}

// The number of the parameter with the short name, as the program names them.
int parameter_number(const std::string& name) {
    auto s = std::make_unique<State>();
    set_parameter_names(*s);
    for (int n = 1; n <= max_parameters; ++n)
        if (s->par.name[n] == name) return n;
    return 0;
}

// The template's line of the parameter record with the short name: the one
// whose description starts with the name and a colon.
int parameter_line(const std::vector<std::string>& template_lines, const std::string& name) {
    for (std::size_t i = first_parameter_line - 1; i < template_lines.size(); ++i)
        if (template_lines[i].find("   " + name + ": ") != std::string::npos)
            return static_cast<int>(i) + 1;
    return 0;
}

// A batch loop of a forward series over the parameter with the short name.
struct Loop {
    std::string name;
    double start = 0, end = 0;
    int steps = 1;
    bool log = false;
};

// The loop that runs through the distinct values (sorted), in equal steps
// or equal ratios; steps 0 when they are neither.
Loop loop_through(const std::string& name, const std::set<double>& values) {
    const std::vector<double> v(values.begin(), values.end());
    Loop loop{name, v.front(), v.back(), static_cast<int>(v.size()), false};
    if (v.size() < 3) return loop;
    bool linear = true, ratios = v.front() > 0;
    for (std::size_t i = 2; i < v.size(); ++i) {
        const double step = v[1] - v[0], ratio = v[1] / v[0];
        linear = linear && std::fabs(v[i] - v[i - 1] - step) <= 1e-4 * step;
        ratios = ratios && std::fabs(v[i] / v[i - 1] - ratio) <= 1e-4 * ratio;
    }
    loop.log = !linear && ratios;
    if (!linear && !ratios) loop.steps = 0;
    return loop;
}

// A number as the settings file takes it, single precision and shortest.
std::string settings_number(double x) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.7g", x);
    return buffer;
}

// The spectra of a forward series of the shipped settings: up to three loops,
// the other named parameters at fixed forward values, in shallow water when
// asked; one 1 nm table per point, with the values of its loop parameters.
struct SeriesPoint {
    std::map<std::string, double> values;  // loop parameter -> value
    std::map<int64_t, double> spectrum;
};

std::vector<SeriesPoint> forward_series(const ProgramDir& program, const std::vector<Loop>& loops,
                                        const std::map<std::string, double>& fixed, bool shallow) {
    const std::vector<std::string> lines = program.template_lines();
    std::map<int, std::string> settings{{L::fl_batch, "1"},
                                        {L::fl_invert, "0"},
                                        {L::fl_b_SaveFwd, "1"},
                                        {dxs_line, "1"},
                                        {fl_shallow_line, shallow ? "1" : "0"}};
    const int par[] = {L::batch_par1, L::batch_par2, L::batch_par3};
    const int start[] = {L::batch_start1, L::batch_start2, L::batch_start3};
    const int end[] = {L::batch_end1, L::batch_end2, L::batch_end3};
    const int steps[] = {L::batch_steps1, L::batch_steps2, L::batch_steps3};
    const int log[] = {L::batch_log1, L::batch_log2, L::batch_log3};
    EXPECT_LE(loops.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        settings[par[i]] = "0";
        if (i >= loops.size()) continue;
        settings[par[i]] = std::to_string(parameter_number(loops[i].name));
        settings[start[i]] = settings_number(loops[i].start);
        settings[end[i]] = settings_number(loops[i].end);
        settings[steps[i]] = std::to_string(loops[i].steps);
        settings[log[i]] = loops[i].log ? "1" : "0";
    }
    for (const auto& [name, value] : fixed) {
        const int line = parameter_line(lines, name);
        EXPECT_GT(line, 0) << "no parameter line for " << name;
        if (line > 0) settings[line] = settings_number(value);
    }
    const std::string ini =
        program.write_settings("forward.INI", settings, {{L::dir_svFwd, "forward"}});
    fs::remove_all(program.path("forward"));
    const ProcessResult r = program.run({ini});
    EXPECT_EQ(r.exit_status, 0) << r.err;

    // CHANGES.TXT: a caption row "Spectrum" and the loop parameters' names,
    // then per point its file name and values.
    std::vector<SeriesPoint> points;
    std::vector<std::string> names;
    for (const std::string& line : read_lines(program.path("forward/CHANGES.TXT"))) {
        std::istringstream in(line);
        std::string first, word;
        if (!(in >> first)) continue;
        if (first == "Spectrum") {
            while (in >> word) names.push_back(word);
        } else if (first.size() > 4 && first.substr(first.size() - 4) == ".fwd") {
            SeriesPoint point;
            for (const std::string& name : names) in >> point.values[name];
            point.spectrum = spectrum_rows(program.path("forward/" + first));
            points.push_back(point);
        }
    }
    return points;
}

// The text in braces that follows "key = {" in a header file.
std::string header_braces(const std::string& path, const std::string& key) {
    std::ifstream f(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const std::size_t start = text.find(key + " = {");
    if (start == std::string::npos) return "";
    const std::size_t open = text.find('{', start), close = text.find('}', open);
    return text.substr(open + 1, close - open - 1);
}

// The items of such a braced list, trimmed ("band names = {\n  C[0], C_X }"
// gives C[0] and C_X).
std::vector<std::string> header_list(const std::string& path, const std::string& key) {
    std::istringstream in(header_braces(path, key));
    std::vector<std::string> items;
    std::string item;
    while (std::getline(in, item, ',')) {
        const auto first = item.find_first_not_of(" \r\n");
        items.push_back(first == std::string::npos
                            ? ""
                            : item.substr(first, item.find_last_not_of(" \r\n") - first + 1));
    }
    return items;
}

// The State of a command-line start in the program directory: the template
// settings read and the input spectra loaded.
std::unique_ptr<State> started_state(const ProgramDir& program) {
    auto s = std::make_unique<State>();
    s->session.path_exe = program.dir();
    initialise_program(*s, {program.path("TAVO4.INI")});
    return s;
}

// The demonstration image as the program opens it: its header read by the
// image reader (into the image settings of s, the model moved onto the
// image bands) and its data file checked against the header.
struct OpenedImage {
    std::unique_ptr<State> s;
    ScriptedServices services;
    std::unique_ptr<EnviHeader> header;
    std::unique_ptr<RawImage> data;
};

std::unique_ptr<OpenedImage> open_demo_image(const ProgramDir& program) {
    auto image = std::make_unique<OpenedImage>();
    image->s = started_state(program);
    image->header = std::make_unique<EnviHeader>(*image->s, image->services);
    const std::string bil = program.path("data/image/demo.bil");
    image->header->Read_Envi_Header(bil);
    image->data = std::make_unique<RawImage>(bil, layout_from_settings(*image->s));
    return image;
}

// Runs the single inversion of the demonstration measurement that the
// settings file ini describes and compares the fitted values with the true
// values of the measurement's caption.
void expect_caption_values_come_back(const ProgramDir& program, const std::string& ini) {
    const std::string caption = read_lines(program.path("data/meas/Rrs_demo.txt")).at(0);
    const std::map<std::string, double> truth = named_values(caption);
    ASSERT_EQ(truth.size(), 3u) << caption;

    const ProcessResult r = program.run({ini});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_NE(r.out.find("Fit of data/meas/Rrs_demo.txt"), std::string::npos) << r.out;
    const std::map<std::string, double> fitted = named_values(r.out);
    // The example fits exactly the parameters that the caption names...
    std::set<std::string> fitted_names, true_names;
    for (const auto& [name, value] : fitted) fitted_names.insert(name);
    for (const auto& [name, value] : truth) true_names.insert(name);
    EXPECT_EQ(fitted_names, true_names) << r.out;
    // ...and each comes back within a few per cent.
    for (const auto& [name, value] : truth) {
        const auto it = fitted.find(name);
        ASSERT_NE(it, fitted.end()) << name << " not fitted:\n" << r.out;
        EXPECT_NEAR(it->second, value, 0.03 * value) << name << "\n" << r.out;
    }
}

TEST(DemonstrationData, SingleInversionExampleRecoversTheValuesOfItsMeasurement) {
    ProgramDir program;
    fs::copy_file(source_file("TAVO4_single.INI"), program.path("TAVO4_single.INI"));
    expect_caption_values_come_back(program, "TAVO4_single.INI");
}

// The same inversion without the measured irradiance (the fit models it),
// and with it and a reset of the start values, which brings the irradiance
// pre-fit: the sky light reflected at the surface comes from the parts of the
// irradiance of the fit's atmosphere either way.
TEST(DemonstrationData, SingleInversionRecoversItsMeasurementWithAndWithoutTheMeasuredIrradiance) {
    ProgramDir program;
    const std::pair<const char*, const char*> cases[] = {{"0", "0"}, {"1", "1"}};
    for (const auto& [use_Ed, reset] : cases) {
        SCOPED_TRACE(std::string("fl_use_Ed ") + use_Ed + ", fl_b_Reset " + reset);
        const std::string ini = program.write_settings(
            "single_Ed.INI",
            {{L::fl_batch, "0"}, {L::fl_invert, "1"}, {fl_use_Ed_line, use_Ed}, {L::fl_b_Reset, reset}});
        expect_caption_values_come_back(program, ini);
    }
}

TEST(DemonstrationData, SingleInversionExampleIsTheShippedSettingsWithoutBatchModeInverting) {
    const std::vector<std::string> shipped = read_lines(source_file("TAVO4.INI"));
    const std::vector<std::string> single = read_lines(source_file("TAVO4_single.INI"));
    ASSERT_EQ(single.size(), shipped.size());
    EXPECT_EQ(single.at(L::fl_batch - 1).substr(0, 2), "0 ");
    EXPECT_EQ(single.at(L::fl_invert - 1).substr(0, 2), "1 ");
    // The measurement was simulated with the shipped settings, so every other
    // line (except the free text of line 1) must stay as shipped.
    for (std::size_t i = 0; i < shipped.size(); ++i) {
        const int line = static_cast<int>(i) + 1;
        if (line == first_settings_line || line == L::fl_batch || line == L::fl_invert) continue;
        EXPECT_EQ(single[i], shipped[i]) << "line " << line;
    }
}

TEST(DemonstrationData, MeasurementIsTheForwardModelAtItsCaptionPlusTheDocumentedNoise) {
    ProgramDir program;
    const std::string file = program.path("data/meas/Rrs_demo.txt");
    const std::string caption = read_lines(file).at(0);
    const double sigma = documented_noise(caption);
    ASSERT_GT(sigma, 0) << caption;
    const std::vector<SeriesPoint> series =
        forward_series(program, {}, named_values(caption), false);
    ASSERT_EQ(series.size(), 1u);
    const std::map<int64_t, double>& model = series[0].spectrum;
    const std::map<int64_t, double> measured = spectrum_rows(file);
    ASSERT_GT(measured.size(), 500u);

    double sum = 0, sum_squares = 0;
    for (const auto& [wavelength, value] : measured) {
        const auto it = model.find(wavelength);
        ASSERT_NE(it, model.end()) << "no model value at " << wavelength / 100.0 << " nm";
        const double d = value - it->second;
        sum += d;
        sum_squares += d * d;
    }
    const double n = static_cast<double>(measured.size());
    // The deviations are the noise alone: mean zero, standard deviation sigma.
    EXPECT_LT(std::fabs(sum / n), 4 * sigma / std::sqrt(n));
    EXPECT_NEAR(std::sqrt(sum_squares / n), sigma, 0.15 * sigma);
}

TEST(DemonstrationData, ImageHeaderIsReadCompletelyAndDescribesItsDataAndTheBandFile) {
    ProgramDir program;
    const auto image = open_demo_image(program);
    const State& s = *image->s;
    EXPECT_EQ(image->services.warnings, std::vector<std::string>{});
    // Every keyword up to the default bands gave its value. The "default
    // bands" line, which must follow "bands", contains "bands" as well and
    // clears that mark; the value stays.
    for (int key = 1; key <= 10; ++key) {
        if (key == 3) continue;
        EXPECT_TRUE(image->header->ENVI_info[key]) << s.session.ENVI_keywords[key];
    }
    EXPECT_TRUE(image->header->flag_lambda);
    EXPECT_EQ(s.image_options.HSI_width, 60);
    EXPECT_EQ(s.image_options.HSI_height, 40);
    EXPECT_EQ(s.image_options.HSI_bands, 80);
    EXPECT_EQ(s.image_options.HSI_datatype, 4);
    EXPECT_EQ(s.image_options.HSI_interleave, interleave_bil);
    EXPECT_EQ(s.image_options.HSI_header, 0);
    EXPECT_EQ(s.image_options.HSI_xscale, 1.0f);
    EXPECT_EQ(s.image_options.band_R, 41);
    EXPECT_EQ(s.image_options.band_G, 24);
    EXPECT_EQ(s.image_options.band_B, 11);

    // The model now runs on the image bands, which the band file lists
    // (x wavelength, y band width, as a wavelength file).
    const std::map<int64_t, double> band_file =
        spectrum_rows(program.path("data/image/demo_bands.txt"));
    ASSERT_EQ(s.run.N_channels, static_cast<int>(band_file.size()));
    int k = 1;
    for (const auto& [wavelength, width] : band_file) {
        EXPECT_NEAR(s.spectra.spec_lambda->y[k], wavelength / 100.0, 1e-4) << "band " << k;
        EXPECT_NEAR(s.spectra.spec_FWHM->y[k], width, 1e-6) << "band " << k;
        ++k;
    }

    // The truth image: the image's size, one band per named parameter.
    const std::string truth_bil = program.path("data/image/demo_truth.bil");
    auto t = started_state(program);
    ScriptedServices quiet;
    EnviHeader{*t, quiet}.Read_Envi_Header(truth_bil);
    const std::vector<std::string> names =
        header_list(program.path("data/image/demo_truth.hdr"), "band names");
    EXPECT_EQ(names, (std::vector<std::string>{"C[0]", "C_X", "C_Y", "zB"}));
    EXPECT_EQ(t->image_options.HSI_width, s.image_options.HSI_width);
    EXPECT_EQ(t->image_options.HSI_height, s.image_options.HSI_height);
    EXPECT_EQ(t->image_options.HSI_bands, static_cast<int>(names.size()));
    EXPECT_NO_THROW(RawImage(truth_bil, layout_from_settings(*t)));
    for (const std::string& name : names) EXPECT_GT(parameter_number(name), 0) << name;
}

// Linear interpolation of a spectrum table with 1 nm rows at wavelength w (nm).
double at_wavelength(const std::map<int64_t, double>& rows, double w) {
    const int64_t below = static_cast<int64_t>(std::floor(w)) * 100;
    const auto lo = rows.find(below), hi = rows.find(below + 100);
    if (lo == rows.end() || hi == rows.end()) return NAN;
    const double f = w - static_cast<double>(below) / 100;
    return lo->second * (1 - f) + hi->second * f;
}

TEST(DemonstrationData, ImagePixelsAreTheForwardModelAtTheirTrueValues) {
    ProgramDir program;
    const auto image = open_demo_image(program);
    const State& s = *image->s;
    const std::string description =
        header_braces(program.path("data/image/demo.hdr"), "description");
    const double sigma = documented_noise(description);
    ASSERT_GT(sigma, 0) << description;
    const std::vector<std::string> truth_names =
        header_list(program.path("data/image/demo_truth.hdr"), "band names");
    const auto zB = std::find(truth_names.begin(), truth_names.end(), "zB") - truth_names.begin();
    ASSERT_LT(zB, static_cast<std::ptrdiff_t>(truth_names.size()));
    RawImageLayout truth_layout = image->data->layout();
    truth_layout.bands = static_cast<int64_t>(truth_names.size());
    RawImage truth(program.path("data/image/demo_truth.bil"), truth_layout);
    LineCache pixels(*image->data, 1), truth_pixels(truth, 1);

    // The distinct water columns of the image, with the pixels of each.
    std::map<std::vector<double>, std::vector<std::pair<int, int>>> columns;
    spektrum values{};
    for (int y = 0; y < s.image_options.HSI_height; ++y)
        for (int x = 0; x < s.image_options.HSI_width; ++x) {
            truth_pixels.pixel_spectrum(x, y, values);
            columns[std::vector<double>(
                        values.begin() + 1,
                        values.begin() + 1 + static_cast<std::ptrdiff_t>(truth_names.size()))]
                .emplace_back(x, y);
        }
    // Deep water is 1000 m deep in the model; the image has both kinds.
    std::set<bool> kinds;
    for (const auto& [truth_values, where] : columns) kinds.insert(truth_values[zB] < 1000);
    ASSERT_EQ(kinds.size(), 2u);

    // The deep and the shallow part, each against one forward series through
    // the values of its pixels. A band value is the spectrum averaged over
    // the band's response, the series gives it at 1 nm: the two differ by the
    // noise (within 6 sigma) and the curvature of the spectrum over a band
    // (within 3 %).
    int compared = 0;
    for (const bool shallow : {false, true}) {
        std::vector<std::set<double>> distinct(truth_names.size());
        for (const auto& [truth_values, where] : columns)
            if ((truth_values[zB] < 1000) == shallow)
                for (std::size_t b = 0; b < truth_names.size(); ++b)
                    distinct[b].insert(truth_values[b]);
        std::vector<Loop> loops;
        std::map<std::string, double> fixed;
        for (std::size_t b = 0; b < truth_names.size(); ++b) {
            if (!shallow && static_cast<std::ptrdiff_t>(b) == zB) continue;
            if (distinct[b].size() == 1) {
                fixed[truth_names[b]] = *distinct[b].begin();
                continue;
            }
            loops.push_back(loop_through(truth_names[b], distinct[b]));
            ASSERT_GT(loops.back().steps, 0) << truth_names[b] << " has no loop through its values";
        }
        const std::vector<SeriesPoint> series = forward_series(program, loops, fixed, shallow);
        ASSERT_FALSE(series.empty());
        for (const auto& [truth_values, where] : columns) {
            if ((truth_values[zB] < 1000) != shallow) continue;
            // The point of the series with the pixel's values (4 digits in CHANGES.TXT).
            const SeriesPoint* point = nullptr;
            for (const SeriesPoint& p : series) {
                bool same = true;
                for (std::size_t b = 0; b < truth_names.size(); ++b) {
                    const auto it = p.values.find(truth_names[b]);
                    if (it != p.values.end())
                        same = same && std::fabs(it->second - truth_values[b]) <=
                                           1e-3 * std::fabs(truth_values[b]);
                }
                if (same) point = &p;
            }
            ASSERT_NE(point, nullptr)
                << "no point of the series for pixel " << where[0].first << ", " << where[0].second;
            for (const auto& [x, y] : where) {
                pixels.pixel_spectrum(x, y, values);
                for (int b = 1; b <= s.image_options.HSI_bands; ++b) {
                    const double expected = at_wavelength(point->spectrum, s.spectra.spec_lambda->y[b]);
                    ASSERT_NEAR(values[b], expected, 6 * sigma + 0.03 * std::fabs(expected))
                        << "pixel " << x << ", " << y << ", band " << b << " ("
                        << s.spectra.spec_lambda->y[b] << " nm)";
                }
                ++compared;
            }
        }
    }
    EXPECT_EQ(compared, s.image_options.HSI_width * s.image_options.HSI_height);
}

}  // namespace
}  // namespace tavo::testing_support
