#pragma once
// Record and array types shared by every layer of the engine.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tavo {

// Channels are numbered 1..max_channels; index 0 of a spektrum is unused.
inline constexpr int max_channels = 1300;
// Model parameters are numbered 1..max_parameters; index 0 of the fit arrays is unused.
inline constexpr int max_parameters = 50;
// Plot slots are numbered 1..max_curves; index 0 is unused.
inline constexpr int max_curves = 130;
// Points of one calibration or validation set.
inline constexpr int max_calval_points = 10000;

// One value per wavelength channel, channels 1..1300 (index 0 unused).
using spektrum = std::array<double, max_channels + 1>;

// 32-bit colour in the layout 0x00BBGGRR.
using TColor = uint32_t;

// One spectrum together with the description of the text file it comes from.
struct Attr_spec {
    std::string ParText;  // caption and legend; empty marks an absent spectrum
    std::string FName;    // file name of the spectrum's text file
    int32_t Header = 0;   // number of header lines of that file
    uint8_t XColumn = 0;  // 1-based column of the x values
    uint8_t YColumn = 0;  // 1-based column of the y values
    spektrum y{};         // value per channel
    bool sim = false;     // computed by the model rather than read from a file
    double avg = 0;       // mean of y over the averaging interval E_min..E_max

    // A State holds about 250 spectra; they come from a pool of large pages
    // (platform/slot_pool.h).
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;
};

// One model parameter with its bounds, fit flag and remembered copies.
struct Fitparameters {
    double fw = 0;        // value used in forward mode
    double default_ = 0;  // default value (the name "default" is a C++ keyword)
    double actual = 0;    // current or fitted value
    double min = 0;
    double max = 0;
    uint8_t fit = 0;      // 1 = the parameter is fitted
    uint8_t sv = 0;       // 1 = its error is reported in the fit report
    double merk = 0;      // remembered copy of actual
    double merkFw = 0;    // remembered copy of fw
    uint8_t merkFit = 0;  // remembered copy of fit
    bool active = false;  // used by the current spectrum type
};

// The fit engine's record; every array is indexed by parameter number 1..50.
struct param {
    std::array<double, max_parameters + 1> c{};
    std::array<double, max_parameters + 1> step_c{};
    std::array<double, max_parameters + 1> cmin{};
    std::array<double, max_parameters + 1> cmax{};
    std::array<uint8_t, max_parameters + 1> fit{};
    std::array<uint8_t, max_parameters + 1> map{};  // map[i] == i: parameter i is varied
    std::array<std::string, max_parameters + 1> name;
    std::array<std::string, max_parameters + 1> desc;
};

// A set of calibration or validation points with the format of its file.
struct CalVal_data {
    std::string FName;
    int32_t Header = 0;
    uint8_t XColumn = 0;
    uint8_t YColumn = 0;
    int32_t N = 0;  // number of points
    std::array<double, max_calval_points> map_E{};  // easting
    std::array<double, max_calval_points> map_N{};  // northing
    std::array<double, max_calval_points> map_p{};  // value
};

// Image arrays, indexed from 0, outermost index first ([sample][line][...]).
using line_bool = std::vector<bool>;
using line_byte = std::vector<uint8_t>;
using line_int16 = std::vector<int16_t>;
using line_int32 = std::vector<int32_t>;
using line_single = std::vector<float>;
using line_word = std::vector<uint16_t>;
using frame_bool = std::vector<line_bool>;
using frame_byte = std::vector<line_byte>;
using frame_int16 = std::vector<line_int16>;
using frame_single = std::vector<line_single>;
using frame_word = std::vector<line_word>;

// Single-precision values [sample][line][layer] in one contiguous buffer; the
// layers of one pixel are neighbours in memory.
struct cube_single {
    int32_t samples = 0, lines = 0, layers = 0;
    std::vector<float> values;

    // Position of (sample, line, layer) in values.
    std::size_t index(int32_t sample, int32_t line, int32_t layer) const {
        return (static_cast<std::size_t>(sample) * static_cast<std::size_t>(lines) +
                static_cast<std::size_t>(line)) *
                   static_cast<std::size_t>(layers) +
               static_cast<std::size_t>(layer);
    }
    float& at(int32_t sample, int32_t line, int32_t layer) { return values[index(sample, line, layer)]; }
    float at(int32_t sample, int32_t line, int32_t layer) const {
        return values[index(sample, line, layer)];
    }
    // Resizes to samples x lines x layers, every value 0. Throws std::length_error
    // when a dimension is negative or the product does not fit in memory sizes.
    void assign_zero(int32_t new_samples, int32_t new_lines, int32_t new_layers);
    void clear() {
        samples = lines = layers = 0;
        values.clear();
        values.shrink_to_fit();
    }
    bool empty() const { return values.empty(); }
};

}  // namespace tavo
