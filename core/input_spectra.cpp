#include "core/input_spectra.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "core/channels.h"
#include "core/number_format.h"
#include "core/spectrum_file.h"
#include "core/text_file.h"
#include "platform/input_file.h"
#include "platform/paths.h"

namespace tavo {

namespace {

// Limits a band width to fwhm_min..fwhm_max.
float limit_fwhm(const State& s, float fwhm) {
    if (fwhm < s.limits.fwhm_min) return s.limits.fwhm_min;
    if (fwhm > s.limits.fwhm_max) return s.limits.fwhm_max;
    return fwhm;
}

// Number of channels of the equidistant grid, 1..1300. A step of zero, a
// negative span or a non-finite quotient gives a single channel rather than
// an undefined conversion.
int32_t equidistant_channel_count_of(const DataFormatSettings& f) {
    const double steps = (f.xmax_grid - f.xmin_grid) / f.dx_grid;
    if (!std::isfinite(steps) || steps < 0) return 1;
    // The default rounding mode rounds halves to the even neighbour.
    const double count = std::nearbyint(steps) + 1;
    return count >= max_channels ? max_channels : static_cast<int32_t>(count);
}

// Reads a measurement file and positions it at the start of line `line`.
// Only a regular file of a spectrum file's size is read: a pipe or device
// could block or never end.
bool open_at_line(const State& s, const std::string& file_name, int line, std::istringstream& f,
                  bool& crlf) {
    const std::string path = resolve_path(s.session.path_exe, file_name);
    std::string content, reason;
    if (read_input_file(path, max_spectrum_file_bytes, content, reason) != InputStatus::opened) return false;
    crlf = test_CRLF_text(content);
    f.str(std::move(content));
    std::string skipped;
    for (int i = 1; i < line && f.peek() != EOF; ++i) read_text_line(f, skipped, crlf);
    return true;
}

// Where channel c of the grid came from, for messages: the row of the
// wavelength file, or the equidistant grid of the settings.
std::string grid_origin(const State& s, int first_row, int c) {
    if (s.data_format.fl_x_file)
        return "data row " + std::to_string(c + first_row - 1) + " of " + s.spectra.spec_lambda->FName;
    return "equidistant grid from " + shortest_number(s.data_format.xmin_grid) + " nm in steps of " +
           shortest_number(s.data_format.dx_grid) + " nm";
}

// Every channel must lie above the one before it: nearest_channel and the
// regridding assume an ordered grid, and a repeated or falling wavelength (a
// stray row, a damaged file) would put every input spectrum on a few
// channels. A refused grid is reported under the wavelength file's name.
bool check_increasing_grid(State& s, int first_row) {
    const spektrum& lambda = s.spectra.spec_lambda->y;
    for (int c = 1; c <= s.run.N_channels; ++c) {
        const bool finite = std::isfinite(lambda[c]);
        if (finite && (c == 1 || lambda[c] > lambda[c - 1])) continue;
        s.run.read_status = spectrum_too_few_rows;
        s.run.msg_input_error = "ERROR reading file " + s.spectra.spec_lambda->FName + ": wavelength " +
                            shortest_number(lambda[c]) + " nm of channel " + std::to_string(c) +
                            " (" + grid_origin(s, first_row, c) + ")" +
                            (finite ? " is not above the wavelength before it, " +
                                          shortest_number(lambda[c - 1]) + " nm"
                                    : " is not a number");
        return false;
    }
    return true;
}

// Range of wavelengths (nm) that the input spectra read so far cover: the
// part that every one of them covers.
struct Coverage {
    double lowest = -std::numeric_limits<double>::infinity();
    double highest = std::numeric_limits<double>::infinity();
    std::string lowest_file, highest_file;
};

// The regridding carries the edge values of an input spectrum outward, so a
// grid may reach beyond the spectra a little (the shipped grid starts at
// 300 nm, the shipped spectra at 350 nm); far beyond them the model's
// formulas meet wavelengths they are not made for (the Rayleigh optical
// thickness grows as lambda^-4 and gives non-finite spectra near 100 nm).
constexpr double coverage_margin_nm = 100;

void add_to_coverage(const State& s, int count, const std::string& file_name, Coverage& coverage) {
    const spektrum& x = s.spectra.spec_x_read->y;
    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    for (int k = 1; k <= std::min(count, max_channels); ++k) {
        lo = std::min(lo, x[k]);
        hi = std::max(hi, x[k]);
    }
    if (lo > coverage.lowest) {
        coverage.lowest = lo;
        coverage.lowest_file = file_name;
    }
    if (hi < coverage.highest) {
        coverage.highest = hi;
        coverage.highest_file = file_name;
    }
}

// Refuses a grid channel outside the input spectra's range widened by the margin.
bool check_grid_coverage(State& s, const Coverage& coverage, int first_row) {
    const double lo = coverage.lowest - coverage_margin_nm;
    const double hi = coverage.highest + coverage_margin_nm;
    for (int c = 1; c <= s.run.N_channels; ++c) {
        const double w = s.spectra.spec_lambda->y[c];
        if (w >= lo && w <= hi) continue;
        const bool below = w < lo;
        s.run.read_status = spectrum_too_few_rows;
        // The message names the input spectrum that sets the limit: the
        // grid is fine by itself (an equidistant one reads no file at all).
        s.run.msg_input_error =
            "ERROR reading file " + (below ? coverage.lowest_file : coverage.highest_file) +
            ": the input spectrum " + (below ? "starts at " : "ends at ") +
            shortest_number(below ? coverage.lowest : coverage.highest) + " nm, more than " +
            shortest_number(coverage_margin_nm) + " nm " + (below ? "above" : "below") + " wavelength " +
            shortest_number(w) + " nm of channel " + std::to_string(c) + " (" + grid_origin(s, first_row, c) +
            "); the grid may reach " + shortest_number(below ? lo : hi) + " nm";
        return false;
    }
    return true;
}

}  // namespace

std::string missing_file_message(const std::string& file_name, const std::string& path_exe) {
    const std::size_t first = file_name.find_first_not_of(' ');
    const std::size_t last = file_name.find_last_not_of(' ');
    const std::string trimmed =
        first == std::string::npos ? std::string() : file_name.substr(first, last - first + 1);
    const std::string reason = input_refusal(resolve_path(path_exe, trimmed), max_spectrum_file_bytes);
    return "ERROR: File " + file_name + " " + (reason.empty() ? std::string("not found") : reason);
}

double sun_earth_distance_factor(int32_t day) {
    // Earth-sun distance correction of the extraterrestrial irradiance,
    // perihelion on day 3 of the year, orbit eccentricity 0.0167. A settings
    // file may hold any 32-bit day: the difference is taken in double.
    const double d = 1 + 0.0167 * std::cos(2 * std::numbers::pi * (static_cast<double>(day) - 3) / 365);
    return d * d;
}

void set_day_of_year(State& s, int32_t day) {
    if (day < 1 || day > 365) return;
    s.model_options.day = day;
    s.run.sun_earth_dist_factor = sun_earth_distance_factor(day);
}

namespace {

// The rows of the wavelength file that the grid takes: first, the first row
// at or above xmin_lim, to last, the last row at or below xmax_lim (at least
// row 2). Sets read_status to spectrum_too_few_rows when no row lies between.
struct GridRows {
    int first = max_channels, last = 0;
};

GridRows usable_grid_rows(State& s, int n) {
    const spektrum& x = s.spectra.spec_x_read->y;
    GridRows rows;
    if (s.run.read_status < spectrum_not_found) {
        rows.first = 1;
        while (rows.first < max_channels && x[rows.first] < s.limits.xmin_lim) ++rows.first;
        if (rows.first == max_channels) s.run.read_status = spectrum_too_few_rows;
    }
    rows.last = n;
    if (s.run.read_status < spectrum_too_few_rows) {
        while (x[rows.last] > s.limits.xmax_lim && rows.last > 2) --rows.last;
        // No wavelength between xmin_lim and xmax_lim: no usable grid.
        if (rows.last < rows.first) s.run.read_status = spectrum_too_few_rows;
    }
    return rows;
}

// The message of a wavelength file that gives no grid; false when it gives one.
bool grid_read_failed(State& s, const Attr_spec& lambda, const SpectrumProblem& problem) {
    if (s.run.read_status == spectrum_not_found) {
        s.run.msg_input_error = missing_file_message(lambda.FName, s.session.path_exe);
        return true;
    }
    if (s.run.read_status == spectrum_too_few_rows) {
        // A file that reads but has no row within the limits says so.
        s.run.msg_input_error = "Error reading file " + lambda.FName + ": " +
                                (problem.reason.empty() ? "no wavelength from " + std::to_string(s.limits.xmin_lim) +
                                                              " to " + std::to_string(s.limits.xmax_lim) + " nm"
                                                        : problem.reason);
        return true;
    }
    return false;
}

// Why the equidistant grid of the settings gives no grid: a step of 0, a
// grid whose end lies before its start, or one of a single channel (no
// spectrum can be regridded onto it). Empty when it gives one.
std::string equidistant_grid_fault(const DataFormatSettings& f) {
    if (f.dx_grid == 0) return "the grid's step is 0";
    if (!std::isfinite(f.xmin_grid) || !std::isfinite(f.xmax_grid) || !std::isfinite(f.dx_grid))
        return "the grid's wavelengths are not finite numbers";
    if (f.dx_grid < 0 || f.xmax_grid < f.xmin_grid) return "the grid runs backwards";
    if (equidistant_channel_count_of(f) < 2) return "the grid has a single channel";
    return "";
}

// Refuses an equidistant grid that gives no grid, naming the settings it
// comes from (no file is at fault).
bool equidistant_grid_failed(State& s) {
    if (s.data_format.fl_x_file) return false;
    const std::string fault = equidistant_grid_fault(s.data_format);
    if (fault.empty()) return false;
    s.run.read_status = spectrum_too_few_rows;
    s.run.msg_input_error = "ERROR in the wavelength grid of the settings (from " +
                            shortest_number(s.data_format.xmin_grid) + " to " +
                            shortest_number(s.data_format.xmax_grid) + " nm in steps of " +
                            shortest_number(s.data_format.dx_grid) + " nm): " + fault;
    return true;
}

// The channels are the file's rows first..last, with their band widths when
// the file gives them.
void take_file_grid(State& s, Attr_spec& lambda, GridRows rows) {
    const spektrum& x = s.spectra.spec_x_read->y;
    s.run.N_channels = rows.last - rows.first + 1;
    if (s.data_format.fl_fwhm)
        for (int c = 1; c <= s.run.N_channels; ++c)
            s.spectra.spec_FWHM->y[c] = limit_fwhm(s, static_cast<float>(lambda.y[c + rows.first - 1]));
    for (int c = 1; c <= s.run.N_channels; ++c) lambda.y[c] = x[c + rows.first - 1];
}

// The channels are equidistant from xmin_grid in steps of dx_grid, all of
// band width fwhm0.
void make_equidistant_grid(State& s, Attr_spec& lambda) {
    s.run.N_channels = equidistant_channel_count_of(s.data_format);
    for (int c = 1; c <= s.run.N_channels; ++c) lambda.y[c] = s.data_format.xmin_grid + (c - 1) * s.data_format.dx_grid;
    s.data_format.fwhm0 = limit_fwhm(s, s.data_format.fwhm0);
    if (s.data_format.fl_fwhm)
        for (int c = 1; c <= s.run.N_channels; ++c) s.spectra.spec_FWHM->y[c] = s.data_format.fwhm0;
}

// Builds the grid as build_wavelength_grid says; returns the data row of the
// wavelength file that became channel 1, or 0 when no grid was built.
int build_grid(State& s) {
    Attr_spec& lambda = *s.spectra.spec_lambda;
    int n = 0;
    SpectrumProblem problem;
    s.run.read_status = read_spectrum_file(s, lambda, lambda.FName, lambda.XColumn, lambda.YColumn,
                                       lambda.Header, n, false, problem);
    const spektrum& x = s.spectra.spec_x_read->y;
    // Trailing rows without a wavelength are dropped, at least 2 rows stay.
    while (n > 2 && x[n] < 1e-12) --n;
    const GridRows rows = usable_grid_rows(s, n);
    if (grid_read_failed(s, lambda, problem) || equidistant_grid_failed(s)) return 0;

    s.run.x_file_min = static_cast<float>(x[rows.first]);
    s.run.x_file_max = static_cast<float>(x[rows.last]);
    if (s.data_format.fl_x_file)
        take_file_grid(s, lambda, rows);
    else
        make_equidistant_grid(s, lambda);
    // Entries above N_channels keep what reading the file left (band widths of
    // a few nm, or 0): never nearer to a wavelength of the grid than its channels.
    return check_increasing_grid(s, rows.first) ? rows.first : 0;
}

// read_model_spectrum, leaving the number of rows read in count.
bool read_counted(State& s, Attr_spec& spec, int& count) {
    count = 0;
    SpectrumProblem problem;
    s.run.read_status = read_spectrum_file(s, spec, spec.FName, spec.XColumn, spec.YColumn, spec.Header,
                                       count, false, problem);
    if (s.run.read_status < spectrum_too_few_rows) {
        s.run.msg_input_error.clear();
        if (!regrid_spectrum(s, spec.y, count)) {
            s.run.read_status = spectrum_too_few_rows;
            problem.reason = "all its wavelengths fall on one channel of the grid";
        }
    }
    if (s.run.read_status == spectrum_too_few_rows) {
        s.run.msg_input_error = spectrum_read_error(spec.FName, problem);
    } else if (s.run.read_status == spectrum_read && all_channels_empty(s, spec.y)) {
        // Every value is the mark of an empty channel: no value to compute with.
        s.run.read_status = spectrum_too_few_rows;
        s.run.msg_input_error = "ERROR reading file " + spec.FName +
                            ": every value is -9999, the mark of an empty channel";
    } else if (s.run.read_status == spectrum_not_found)
        s.run.msg_input_error = missing_file_message(spec.FName, s.session.path_exe);
    return s.run.read_status < spectrum_too_few_rows;
}

}  // namespace

bool build_wavelength_grid(State& s) {
    return build_grid(s) > 0;
}

bool read_model_spectrum(State& s, Attr_spec& spec) {
    int count = 0;
    return read_counted(s, spec, count);
}

void finish_input_spectrum(const State& s, Attr_spec& spec) {
    const auto multiply = [&s, &spec](double factor) {
        for (int c = 1; c <= s.run.N_channels; ++c) spec.y[c] *= factor;
    };
    if (&spec == s.spectra.spec_E0.get() && s.general.fl_E0) multiply(s.general.mult_E0);
    if (&spec == s.spectra.spec_Ed.get() && s.general.fl_Ed) multiply(s.general.mult_Ed);
    if ((&spec == s.spectra.spec_aY.get() && s.model_options.fl_norm_Y) ||
        (&spec == s.spectra.spec_aD.get() && s.model_options.fl_norm_D))
        normalise_at_wavelength(s, spec.y, s.model_options.Lambda_0);
}

std::vector<std::string> read_model_option_spectra(State& s) {
    std::vector<std::string> failed;
    const auto read = [&s, &failed](Attr_spec& spec) {
        if (read_model_spectrum(s, spec)) {
            finish_input_spectrum(s, spec);
            return;
        }
        failed.push_back(s.run.msg_input_error.empty() ? "ERROR reading file " + spec.FName : s.run.msg_input_error);
    };
    // A spectrum that could not be read is not finished.
    if (!s.model_options.fl_Y_exp) read(*s.spectra.spec_aY);
    read(*s.spectra.spec_aD);
    if (s.model_options.fl_bX_file) read(*s.spectra.spec_bX);
    if (s.fit_tuning.fl_use_Ed) read(*s.spectra.spec_Ed);
    if (s.model_options.fl_use_R) read(*s.spectra.spec_R);
    return failed;
}

bool read_input_spectra(State& s) {
    const int first_row = build_grid(s);
    if (first_row == 0) return false;
    Coverage coverage;
    const auto read_model_spectrum = [&](State& state, Attr_spec& spec) {
        int count = 0;
        if (!read_counted(state, spec, count)) return false;
        add_to_coverage(state, count, spec.FName, coverage);
        return true;
    };

    std::vector<Attr_spec*> first_group{
        s.spectra.spec_offset.get(), s.spectra.spec_scale.get(), s.spectra.spec_noise.get(),
        s.spectra.spec_E0.get(),     s.spectra.spec_a_O2.get(),  s.spectra.spec_a_O3.get(),
        s.spectra.spec_a_wv.get(),   s.spectra.spec_aW.get(),    s.spectra.spec_daW_dT.get()};
    for (SpecPtr& p : s.spectra.spec_aP) first_group.push_back(p.get());
    first_group.push_back(s.spectra.spec_aD.get());
    for (Attr_spec* spec : first_group)
        if (!read_model_spectrum(s, *spec)) return false;

    if (!s.model_options.fl_Y_exp) {
        if (!read_model_spectrum(s, *s.spectra.spec_aY)) return false;
        finish_input_spectrum(s, *s.spectra.spec_aY);
    }

    std::vector<Attr_spec*> second_group{s.spectra.spec_bX.get()};
    for (SpecPtr& p : s.spectra.spec_albedo) second_group.push_back(p.get());
    for (Attr_spec* spec : {s.spectra.spec_R_nw.get(), s.spectra.spec_Ed.get(), s.spectra.spec_Ls.get(),
                            s.spectra.spec_Kd.get(), s.spectra.spec_R.get(), s.spectra.spec_weight.get()})
        second_group.push_back(spec);
    for (Attr_spec* spec : second_group)
        if (!read_model_spectrum(s, *spec)) return false;
    if (!check_grid_coverage(s, coverage, first_row)) return false;

    // E0, Ed and aD are finished only after a complete load.
    finish_input_spectrum(s, *s.spectra.spec_E0);
    finish_input_spectrum(s, *s.spectra.spec_Ed);
    s.run.fit_first = nearest_channel(s, s.run.fit_lambda_min);
    s.run.fit_last = nearest_channel(s, s.run.fit_lambda_max);
    finish_input_spectrum(s, *s.spectra.spec_aD);
    return true;
}

void read_day_of_year(State& s, const std::string& file_name) {
    std::istringstream f;
    bool crlf = false;
    if (!open_at_line(s, file_name, s.data_format.Xday, f, crlf))
        throw std::runtime_error(missing_file_message(file_name, s.session.path_exe));
    double before = 0;
    double value = 0;
    read_xy_columns(f, crlf, s.data_format.Yday - 1, s.data_format.Yday, before, value);
    if (value > 0 && value <= 365) s.model_options.day = static_cast<int32_t>(std::nearbyint(value));
    s.run.sun_earth_dist_factor = sun_earth_distance_factor(s.model_options.day);
}

void read_sun_zenith(State& s, const std::string& file_name) {
    std::istringstream f;
    bool crlf = false;
    if (!open_at_line(s, file_name, s.data_format.Xsun, f, crlf)) return;
    double value = 0;
    double after = 0;
    read_xy_columns(f, crlf, s.data_format.Ysun, s.data_format.Ysun + 1, value, after);
    if (!s.data_format.fl_sun_unit) value = value * 180 / std::numbers::pi;
    // fmod rather than an integer conversion: a huge value must not overflow.
    if (value > 90) value = std::fmod(std::nearbyint(value), 90.0);
    s.params.sun.actual = value;
    s.params.sun.fw = value;
    s.params.sun.merk = value;
}

}  // namespace tavo
