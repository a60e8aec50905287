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
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/parameters.h"
#include "core/state.h"
#include "tests/run/program_dir.h"

namespace tavo::testing_support {
namespace {

namespace fs = std::filesystem;
namespace L = ini_line;

// Lines of the settings file that these tests set besides those of ini_line.
constexpr int dxs_line = 230;              // channel step of saved spectra tables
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

// The spectrum that one forward run of the shipped settings computes with the
// given parameter values (in shallow water when asked), one row per channel.
std::map<int64_t, double> forward_spectrum(const ProgramDir& program,
                                           const std::map<std::string, double>& values,
                                           bool shallow) {
    const std::vector<std::string> lines = program.template_lines();
    std::map<int, std::string> settings{
        {L::fl_batch, "1"},     {L::fl_invert, "0"},
        {L::fl_b_SaveFwd, "1"}, {L::batch_par1, "0"},
        {L::batch_par2, "0"},   {L::batch_par3, "0"},
        {dxs_line, "1"},        {fl_shallow_line, shallow ? "1" : "0"}};
    for (const auto& [name, value] : values) {
        const int line = parameter_line(lines, name);
        EXPECT_GT(line, 0) << "no parameter line for " << name;
        if (line > 0) settings[line] = std::to_string(value);
    }
    const std::string ini =
        program.write_settings("forward.INI", settings, {{L::dir_svFwd, "forward"}});
    fs::remove_all(program.path("forward"));
    const ProcessResult r = program.run({ini});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    return spectrum_rows(program.path("forward/B1.fwd"));
}

// Keys (lower case) and values of an ENVI header; a value in braces may span
// lines and is kept without its braces.
std::map<std::string, std::string> envi_fields(const std::string& path) {
    std::map<std::string, std::string> fields;
    std::string key, value;
    bool open_brace = false;
    const auto trim = [](std::string t) {
        const auto first = t.find_first_not_of(" \t");
        if (first == std::string::npos) return std::string();
        return t.substr(first, t.find_last_not_of(" \t") - first + 1);
    };
    for (const std::string& line : read_lines(path)) {
        if (open_brace) {
            value += " " + line;
        } else {
            const auto eq = line.find('=');
            if (eq == std::string::npos) continue;
            key = trim(line.substr(0, eq));
            std::transform(key.begin(), key.end(), key.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            value = trim(line.substr(eq + 1));
        }
        open_brace = !value.empty() && value[0] == '{' && value.find('}') == std::string::npos;
        if (!open_brace) {
            if (!value.empty() && value[0] == '{')
                value = trim(value.substr(1, value.find('}') - 1));
            fields[key] = value;
        }
    }
    return fields;
}

// The comma-separated items of a list value, trimmed.
std::vector<std::string> list_items(const std::string& list) {
    std::vector<std::string> items;
    std::istringstream in(list);
    std::string item;
    while (std::getline(in, item, ',')) {
        const auto first = item.find_first_not_of(' ');
        items.push_back(first == std::string::npos
                            ? ""
                            : item.substr(first, item.find_last_not_of(' ') - first + 1));
    }
    return items;
}

std::vector<double> list_numbers(const std::string& list) {
    std::vector<double> numbers;
    for (const std::string& item : list_items(list)) numbers.push_back(std::stod(item));
    return numbers;
}

int integer_field(const std::map<std::string, std::string>& fields, const std::string& key) {
    const auto it = fields.find(key);
    return it == fields.end() ? -1 : std::stoi(it->second);
}

// A band interleaved by line image of 32-bit little-endian floats.
class BilImage {
  public:
    BilImage(const std::string& path, int samples, int lines, int bands)
        : samples_(samples), lines_(lines), bands_(bands) {
        std::ifstream f(path, std::ios::binary);
        bytes_.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    bool complete() const { return bytes_.size() == std::size_t{4} * samples_ * lines_ * bands_; }
    // Value of band b (0-based) at sample x, line y.
    double at(int x, int y, int b) const {
        const std::size_t i = 4 * ((static_cast<std::size_t>(y) * bands_ + b) * samples_ + x);
        uint32_t bits = 0;
        for (int k = 3; k >= 0; --k) bits = (bits << 8) | static_cast<unsigned char>(bytes_[i + k]);
        float v = 0;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }

  private:
    int samples_, lines_, bands_;
    std::vector<char> bytes_;
};

TEST(DemonstrationData, SingleInversionExampleRecoversTheValuesOfItsMeasurement) {
    ProgramDir program;
    fs::copy_file(source_file("TAVO4_single.INI"), program.path("TAVO4_single.INI"));
    const std::string caption = read_lines(program.path("data/meas/Rrs_demo.txt")).at(0);
    const std::map<std::string, double> truth = named_values(caption);
    ASSERT_EQ(truth.size(), 3u) << caption;

    const ProcessResult r = program.run({"TAVO4_single.INI"});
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
    const std::map<int64_t, double> model = forward_spectrum(program, named_values(caption), false);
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

struct ImageFiles {
    std::map<std::string, std::string> header, truth_header;
    std::vector<double> wavelengths, widths;
    int samples = 0, lines = 0, bands = 0;
};

ImageFiles read_image_files(const std::string& data_dir) {
    ImageFiles f;
    f.header = envi_fields(data_dir + "/image/demo.hdr");
    f.truth_header = envi_fields(data_dir + "/image/demo_truth.hdr");
    f.samples = integer_field(f.header, "samples");
    f.lines = integer_field(f.header, "lines");
    f.bands = integer_field(f.header, "bands");
    f.wavelengths = list_numbers(f.header["wavelength"]);
    f.widths = list_numbers(f.header["fwhm"]);
    return f;
}

TEST(DemonstrationData, ImageHeadersDescribeTheirDataAndTheBandFile) {
    const std::string data = source_file("data");
    ImageFiles f = read_image_files(data);
    EXPECT_EQ(f.samples, 60);
    EXPECT_EQ(f.lines, 40);
    EXPECT_EQ(f.bands, 80);
    EXPECT_EQ(integer_field(f.header, "data type"), 4);
    EXPECT_EQ(integer_field(f.header, "header offset"), 0);
    EXPECT_EQ(integer_field(f.header, "byte order"), 0);
    EXPECT_EQ(f.header["interleave"], "bil");
    EXPECT_EQ(f.header["wavelength units"], "Nanometers");
    EXPECT_EQ(fs::file_size(data + "/image/demo.bil"),
              std::uintmax_t{4} * f.samples * f.lines * f.bands);
    // The preview bands are taken only between 1 and bands - 1.
    const std::vector<double> preview = list_numbers(f.header["default bands"]);
    ASSERT_EQ(preview.size(), 3u);
    for (double b : preview) {
        EXPECT_GE(b, 1);
        EXPECT_LE(b, f.bands - 1);
    }

    // One wavelength and one band width per band, increasing, as the band
    // file lists them (x wavelength, y band width, as a wavelength file).
    ASSERT_EQ(f.wavelengths.size(), static_cast<std::size_t>(f.bands));
    ASSERT_EQ(f.widths.size(), static_cast<std::size_t>(f.bands));
    EXPECT_TRUE(std::is_sorted(f.wavelengths.begin(), f.wavelengths.end()));
    const std::map<int64_t, double> band_file = spectrum_rows(data + "/image/demo_bands.txt");
    ASSERT_EQ(band_file.size(), f.wavelengths.size());
    std::size_t b = 0;
    for (const auto& [wavelength, width] : band_file) {
        EXPECT_EQ(wavelength, std::llround(f.wavelengths[b] * 100)) << "band " << b + 1;
        EXPECT_DOUBLE_EQ(width, f.widths[b]) << "band " << b + 1;
        ++b;
    }

    // The truth image: one band per named parameter, the image's size.
    EXPECT_EQ(integer_field(f.truth_header, "samples"), f.samples);
    EXPECT_EQ(integer_field(f.truth_header, "lines"), f.lines);
    EXPECT_EQ(integer_field(f.truth_header, "data type"), 4);
    EXPECT_EQ(f.truth_header["interleave"], "bil");
    const std::vector<std::string> names = list_items(f.truth_header["band names"]);
    EXPECT_EQ(names, (std::vector<std::string>{"C[0]", "C_X", "C_Y", "zB"}));
    EXPECT_EQ(integer_field(f.truth_header, "bands"), static_cast<int>(names.size()));
    EXPECT_EQ(fs::file_size(data + "/image/demo_truth.bil"),
              std::uintmax_t{4} * f.samples * f.lines * names.size());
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
    const std::string data = program.path("data");
    const ImageFiles f = read_image_files(data);
    const std::vector<std::string> names = list_items(f.truth_header.at("band names"));
    const BilImage image(data + "/image/demo.bil", f.samples, f.lines, f.bands);
    const BilImage truth(data + "/image/demo_truth.bil", f.samples, f.lines,
                         static_cast<int>(names.size()));
    ASSERT_TRUE(image.complete());
    ASSERT_TRUE(truth.complete());
    const double sigma = documented_noise(f.header.at("description"));
    ASSERT_GT(sigma, 0);
    const auto zB = std::find(names.begin(), names.end(), "zB") - names.begin();
    ASSERT_LT(zB, static_cast<std::ptrdiff_t>(names.size()));

    // The distinct water columns of the image, with the pixels of each.
    std::map<std::vector<double>, std::vector<std::pair<int, int>>> columns;
    for (int y = 0; y < f.lines; ++y)
        for (int x = 0; x < f.samples; ++x) {
            std::vector<double> v;
            for (int b = 0; b < static_cast<int>(names.size()); ++b) v.push_back(truth.at(x, y, b));
            columns[v].emplace_back(x, y);
        }
    // Deep water is 1000 m deep in the model; the image has both kinds.
    std::set<bool> kinds;
    for (const auto& [values, pixels] : columns) kinds.insert(values[zB] < 1000);
    EXPECT_EQ(kinds.size(), 2u);

    // Every deep column and every fifth shallow one against a forward run.
    // A band value is the spectrum averaged over the band's response, the
    // forward table gives it at 1 nm: the two differ by the noise (within 6
    // sigma) and the curvature of the spectrum over a band (within 3 %).
    int shallow_seen = 0, compared = 0;
    for (const auto& [values, pixels] : columns) {
        const bool shallow = values[zB] < 1000;
        if (shallow && shallow_seen++ % 5 != 0) continue;
        std::map<std::string, double> named;
        for (std::size_t b = 0; b < names.size(); ++b)
            if (shallow || static_cast<std::ptrdiff_t>(b) != zB) named[names[b]] = values[b];
        const std::map<int64_t, double> model = forward_spectrum(program, named, shallow);
        ASSERT_FALSE(model.empty());
        for (const auto& [x, y] : pixels)
            for (int b = 0; b < f.bands; ++b) {
                const double expected = at_wavelength(model, f.wavelengths[b]);
                ASSERT_NEAR(image.at(x, y, b), expected, 6 * sigma + 0.03 * std::fabs(expected))
                    << "pixel " << x << ", " << y << ", band " << b + 1 << " (" << f.wavelengths[b]
                    << " nm)";
            }
        ++compared;
    }
    EXPECT_GT(compared, 18);
}

}  // namespace
}  // namespace tavo::testing_support
