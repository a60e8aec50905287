// The demonstration measurement and image. Every value is the remote sensing
// reflectance that the program's own forward model computes at the shipped
// settings for known water constituents (and, in part of the image, a known
// bottom depth), plus a small seeded Gaussian noise. The true values are in
// the caption of the measurement, in a truth image beside the image and in
// data/README.md.

#include "tools/demo_scenes.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/number_format.h"
#include "core/state.h"
#include "model/analytic.h"
#include "model/forward.h"
#include "platform/random.h"
#include "run/startup.h"
#include "tools/demo_files.h"

namespace demo {

namespace {

namespace fs = std::filesystem;
using tavo::spektrum;
using tavo::State;

// Noise of every simulated value: Gaussian, standard deviation 2e-5 1/sr
// (about 0.2 % of the green maximum of the measurement, a good radiometer's
// level), from the program's own generator with fixed seeds, so that the
// files come out the same every time they are made.
constexpr double noise_sigma = 2e-5;
constexpr uint64_t measurement_seed = 1;
constexpr uint64_t image_seed = 2;

// The noise as the captions and headers state it, in the program's notation ("2.0E-5").
std::string noise_text() {
    return tavo::format_significant(noise_sigma, 1);
}

// The measurement covers the wavelengths where both the channel grid of the
// shipped settings and the input spectra (350-1000 nm) have values.
constexpr double measurement_first_nm = 350, measurement_last_nm = 950;

// A water column: concentrations of phytoplankton class 0 (ug/l), suspended
// particles type I (mg/l) and Gelbstoff absorption at 440 nm (1/m); bottom
// depth in m, 0 for optically deep water.
struct Water {
    double C0, C_X, C_Y, zB;
};

// The demonstration measurement: the scene of the other measured spectra in data/.
constexpr Water measurement_water{2, 2, 0.3, 0};

// The image: 60 samples x 40 lines x 80 bands. Lines 0-29 are deep water in
// blocks of 10 x 10 pixels: C[0] by block column, C_X by block row, C_Y
// cycling so that every block row and every block column sees all three
// values. Lines 30-39 are shallow water of the measurement's constituents
// over the shipped bottom, 0.5 m deep at sample 0 and 0.1 m deeper per sample.
constexpr int image_samples = 60, image_lines = 40, image_bands = 80;
constexpr int deep_lines = 30, block_size = 10;
constexpr std::array<double, 6> block_C0{0.5, 1, 2, 4, 8, 16};
constexpr std::array<double, 3> block_C_X{0.5, 2, 8};
constexpr std::array<double, 3> block_C_Y{0.1, 0.3, 0.9};
constexpr double shallow_zB_first = 0.5, shallow_zB_step = 0.1;
// Deep water is 1000 m deep in the model; the truth image says so.
constexpr double deep_zB = 1000;

Water pixel_water(int sample, int line) {
    if (line < deep_lines) {
        const int column = sample / block_size, row = line / block_size;
        return {block_C0[static_cast<std::size_t>(column)],
                block_C_X[static_cast<std::size_t>(row)],
                block_C_Y[static_cast<std::size_t>((row + column) % 3)], 0};
    }
    return {measurement_water.C0, measurement_water.C_X, measurement_water.C_Y,
            shallow_zB_first + shallow_zB_step * sample};
}

// The bands of the truth image: C[0], C_X, C_Y and zB of a pixel.
constexpr int truth_bands = 4;
std::array<double, truth_bands> truth_values(const Water& w) {
    return {w.C0, w.C_X, w.C_Y, w.zB > 0 ? w.zB : deep_zB};
}

// Band b (0-based) of the image: centres every 6.4 nm from 400 nm, band
// widths (FWHM) growing from 6 to 7.58 nm, as a grating spectrometer's do.
double band_centre(int b) {
    return 400 + 6.4 * b;
}
double band_fwhm(int b) {
    return 6 + 0.02 * b;
}

// The model at the shipped settings, evaluated for one water column at a time.
class Simulator {
  public:
    explicit Simulator(const fs::path& program_dir) : s_(std::make_unique<State>()) {
        State& s = *s_;
        s.session.path_exe = program_dir.string() + "/";
        const std::string settings = (program_dir / "TAVO4.INI").string();
        tavo::initialise_program(s, {settings});
        // The captions and data/README.md describe Rrs above the water.
        if (s.mode.spec_type != tavo::type_Rrs || !s.mode.fl_above)
            throw std::runtime_error(settings +
                                     " must compute remote sensing reflectance above the water "
                                     "(spectrum type 2, sensor above the surface), not type " +
                                     std::to_string(s.mode.spec_type) +
                                     (s.mode.fl_above ? "" : " below the surface"));
    }

    const State& state() const { return *s_; }

    // Rrs above the water (1/sr) on channels 1..N_channels, computed as one
    // point of a forward series computes it; non_water is the pixel's fraction of land.
    const spektrum& Rrs(const Water& w, double non_water = 0) {
        State& s = *s_;
        s.session.fl_fw = true;
        s.params.f_nw.fw = non_water;
        s.params.C[0].fw = w.C0;
        s.params.C_X.fw = w.C_X;
        s.params.C_Y.fw = w.C_Y;
        s.mode.fl_shallow = w.zB > 0;
        s.params.zB.fw = s.mode.fl_shallow ? w.zB : deep_zB;
        s.model_options.fl_bottom_BRDF = true;  // a series of Rrs uses the bidirectional bottom factors
        tavo::AnalyticSpectra analytic{s};
        if (s.model_options.fl_Y_exp) analytic.calc_aY(s.params.S.fw);
        analytic.calc_bb_Mie();
        tavo::ForwardModel{s}.calc_spectrum();
        return s.spectra.spec_Rrs->y;
    }

  private:
    std::unique_ptr<State> s_;
};

// Value of a sensor band: the spectrum weighted by a Gaussian response of the
// band's FWHM, cut at 3 standard deviations and normalised over the channels
// inside. Throws when the channels do not cover the band.
double band_value(const State& s, const spektrum& y, double centre, double fwhm) {
    const double sigma = fwhm / (2 * std::sqrt(2 * std::log(2.0)));
    const spektrum& lambda = s.spectra.spec_lambda->y;
    if (lambda[1] > centre - 3 * sigma || lambda[s.run.N_channels] < centre + 3 * sigma)
        throw std::runtime_error("The channels " + number_text(lambda[1]) + " to " +
                                 number_text(lambda[s.run.N_channels]) +
                                 " nm do not cover the band at " + number_text(centre) + " nm");
    double sum = 0, weights = 0;
    for (int k = 1; k <= s.run.N_channels; ++k) {
        const double d = (lambda[k] - centre) / sigma;
        if (std::fabs(d) > 3) continue;
        const double w = std::exp(-0.5 * d * d);
        sum += w * y[k];
        weights += w;
    }
    return sum / weights;
}

void write_measurement(Simulator& model, const fs::path& file) {
    const State& s = model.state();
    const spektrum& y = model.Rrs(measurement_water);
    tavo::RandomNumbers random(measurement_seed);
    std::vector<std::string> lines{
        "Remote sensing reflectance (1/sr) simulated with TAVO4.INI, deep water, noise sigma " +
        noise_text() + " 1/sr: C[0] = " + number_text(measurement_water.C0) + ", C_X = " +
        number_text(measurement_water.C_X) + ", C_Y = " + number_text(measurement_water.C_Y)};
    for (int k = 1; k <= s.run.N_channels; ++k) {
        const double wavelength = s.spectra.spec_lambda->y[k];
        if (wavelength < measurement_first_nm || wavelength > measurement_last_nm) continue;
        lines.push_back(number_text(wavelength) + '\t' +
                        number_text(random.normal(y[k], noise_sigma)));
    }
    write_lines(file, lines);
}

// The ENVI header lines common to the image and its truth image.
std::vector<std::string> envi_header(const std::string& description, int bands, int samples = image_samples,
                                     int lines = image_lines) {
    return {"ENVI",
            "description = {",
            "  " + description + "}",
            "samples = " + std::to_string(samples),
            "lines = " + std::to_string(lines),
            "bands = " + std::to_string(bands),
            "header offset = 0",
            "file type = ENVI Standard",
            "data type = 4",
            "interleave = bil",
            "byte order = 0"};
}

// A list of numbers in braces on the lines after the keyword line, eight a line.
void append_list(std::vector<std::string>& header, const std::string& keyword,
                 const std::vector<std::string>& values) {
    header.push_back(keyword + " = {");
    std::string line;
    for (std::size_t i = 0; i < values.size(); ++i) {
        line += " " + values[i] + (i + 1 < values.size() ? "," : "}");
        if ((i + 1) % 8 == 0 || i + 1 == values.size()) {
            header.push_back(line);
            line.clear();
        }
    }
}

// The band centres and widths of the demonstration image, as an ENVI header's lists.
void append_band_lists(std::vector<std::string>& header) {
    std::vector<std::string> centres, widths;
    for (int b = 0; b < image_bands; ++b) {
        centres.push_back(fixed_text(band_centre(b), 2));
        widths.push_back(fixed_text(band_fwhm(b), 2));
    }
    header.push_back("wavelength units = Nanometers");
    append_list(header, "wavelength", centres);
    append_list(header, "fwhm", widths);
}

void write_image(Simulator& model, const fs::path& dir) {
    const State& s = model.state();
    std::vector<std::string> band_file{
        "Band centres (nm) and band widths FWHM (nm) of the demonstration image demo.bil"};
    for (int b = 0; b < image_bands; ++b)
        band_file.push_back(fixed_text(band_centre(b), 2) + '\t' + fixed_text(band_fwhm(b), 2));
    write_lines(dir / "demo_bands.txt", band_file);

    std::vector<std::string> header = envi_header(
        "TAVO demonstration image: remote sensing reflectance (1/sr) above the water, simulated "
        "with TAVO4.INI, noise sigma " +
            noise_text() + " 1/sr; true values in demo_truth.bil and data/README.md",
        image_bands);
    // Red, green and blue preview at 656, 547 and 464 nm.
    header.push_back("default bands = {41, 24, 11}");
    append_band_lists(header);
    write_lines(dir / "demo.hdr", header, "\n");

    std::vector<std::string> truth_header = envi_header(
        "True values of the pixels of the TAVO demonstration image demo.bil: C[0] (ug/l), "
        "C_X (mg/l), C_Y (1/m), zB (m; 1000 for deep water)",
        truth_bands);
    truth_header.push_back("band names = {");
    truth_header.push_back("  C[0], C_X, C_Y, zB }");  // the order of truth_values
    write_lines(dir / "demo_truth.hdr", truth_header, "\n");

    tavo::RandomNumbers random(image_seed);
    std::vector<char> image, truth;
    image.reserve(std::size_t{4} * image_samples * image_lines * image_bands);
    for (int line = 0; line < image_lines; ++line) {
        std::vector<std::array<float, image_bands>> values(image_samples);
        std::vector<Water> water(image_samples);
        for (int sample = 0; sample < image_samples; ++sample) {
            water[sample] = pixel_water(sample, line);
            const spektrum& y = model.Rrs(water[sample]);
            for (int b = 0; b < image_bands; ++b)
                values[sample][b] = static_cast<float>(
                    random.normal(band_value(s, y, band_centre(b), band_fwhm(b)), noise_sigma));
        }
        // Band interleaved by line: one record per band, the samples in order.
        for (int b = 0; b < image_bands; ++b)
            for (int sample = 0; sample < image_samples; ++sample)
                append_float_le(image, values[sample][b]);
        for (int band = 0; band < truth_bands; ++band)
            for (int sample = 0; sample < image_samples; ++sample)
                append_float_le(truth, static_cast<float>(truth_values(water[sample])[band]));
    }
    write_bytes(dir / "demo.bil", image);
    write_bytes(dir / "demo_truth.bil", truth);
}

// Side of the blocks of pixels whose water is the same in the lake scene.
constexpr int lake_block = 4;

// Whether pixel (x, y) of a samples x lines lake scene is land: outside a
// lake with a wavy shore, or on its island.
bool lake_land(int x, int y, int samples, int lines) {
    const double u = (x + 0.5) / samples - 0.5, v = (y + 0.5) / lines - 0.5;
    const double angle = std::atan2(v, u);
    const double shore = 1 + 0.08 * std::sin(3 * angle) + 0.05 * std::cos(5 * angle);
    const double r = std::hypot(u / 0.44, v / 0.42);
    const double island = std::hypot((u - 0.16) / 0.07, (v + 0.1) / 0.1);
    return r > shore || island < 1;
}

}  // namespace

void write_lake_scene(const fs::path& program_dir, const fs::path& image_file, int samples, int lines) {
    Simulator model(program_dir);
    const State& s = model.state();
    std::vector<std::string> header = envi_header(
        "TAVO lake scene: remote sensing reflectance (1/sr) above deep water and land, simulated with TAVO4.INI "
        "without noise",
        image_bands, samples, lines);
    header.push_back("default bands = {41, 24, 11}");
    append_band_lists(header);
    fs::path header_file = image_file;
    write_lines(header_file.replace_extension(".hdr"), header, "\n");

    // Land is the whole pixel's non-water fraction; every land pixel is the same.
    std::array<float, image_bands> land{};
    {
        const spektrum& y = model.Rrs({1, 1, 0.3, 0}, 1);
        for (int b = 0; b < image_bands; ++b)
            land[static_cast<std::size_t>(b)] = static_cast<float>(band_value(s, y, band_centre(b), band_fwhm(b)));
    }
    std::vector<char> image;
    image.reserve(std::size_t{4} * static_cast<std::size_t>(samples) * static_cast<std::size_t>(lines) * image_bands);
    std::vector<std::array<float, image_bands>> values(static_cast<std::size_t>(samples));
    const int block_columns = (samples + lake_block - 1) / lake_block;
    const std::size_t block_count =
        static_cast<std::size_t>(block_columns) * static_cast<std::size_t>((lines + lake_block - 1) / lake_block);
    std::vector<std::array<float, image_bands>> blocks(block_count);
    std::vector<bool> block_done(block_count, false);
    for (int line = 0; line < lines; ++line) {
        for (int sample = 0; sample < samples; ++sample) {
            std::array<float, image_bands>& v = values[static_cast<std::size_t>(sample)];
            if (lake_land(sample, line, samples, lines)) {
                v = land;
                continue;
            }
            // Phytoplankton rises to the east, particles to the south; Gelbstoff
            // follows the particles. The water changes in steps of a block of
            // pixels, each block's spectrum computed once.
            const int bx = sample / lake_block, by = line / lake_block;
            std::array<float, image_bands>& block = blocks[static_cast<std::size_t>(by * block_columns + bx)];
            if (!block_done[static_cast<std::size_t>(by * block_columns + bx)]) {
                const double east = (bx + 0.5) * lake_block / samples, south = (by + 0.5) * lake_block / lines;
                const Water w{0.5 + 7.5 * east, 0.5 + 5.5 * south, 0.1 + 0.5 * south, 0};
                const spektrum& y = model.Rrs(w, 0);
                for (int b = 0; b < image_bands; ++b)
                    block[static_cast<std::size_t>(b)] =
                        static_cast<float>(band_value(s, y, band_centre(b), band_fwhm(b)));
                block_done[static_cast<std::size_t>(by * block_columns + bx)] = true;
            }
            v = block;
        }
        for (int b = 0; b < image_bands; ++b)
            for (int sample = 0; sample < samples; ++sample)
                append_float_le(image, values[static_cast<std::size_t>(sample)][static_cast<std::size_t>(b)]);
    }
    write_bytes(image_file, image);
}

void write_simulated_data(const fs::path& program_dir) {
    Simulator model(program_dir);
    write_measurement(model, program_dir / "data" / "meas" / "Rrs_demo.txt");
    write_image(model, program_dir / "data" / "image");
    std::cout << "Demonstration measurement and image simulated with "
              << (program_dir / "TAVO4.INI").string() << '\n';
}

}  // namespace demo
