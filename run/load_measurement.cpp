// File > Load without its dialog: the measured spectrum named in the
// settings becomes the measurement of the spectrum type and of plot slot 1.
// A command-line single inversion loads it the same way, since no one loads
// a spectrum there. And File > Load INI-file without its question.

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

#include "run/engine_deps.h"
#include "run/run_engine.h"

namespace tavo {

void set_measurement_of_type(State& s, const Attr_spec& m) {
    // A bottom reflectance goes to spec_R_bottom, where the model computes
    // it: copied into the albedo of bottom type 0 it would replace an input
    // spectrum of the bottom model that the fit then mixes.
    Attr_spec* target = spectrum_of_type(s, s.mode.spec_type);
    if (!target) return;
    *target = m;
    target->ParText = s.session.ylabel;
    if ((s.mode.spec_type == type_Ed || s.mode.spec_type == type_Ed_old) && s.general.fl_Ed)
        for (int k = 1; k <= s.run.N_channels; ++k) target->y[k] = s.general.mult_Ed * target->y[k];
}

namespace {

// The wavelengths (nm) of the fit's range: from the lowest start to the
// highest end of the ranges of the fit steps that run (more than one
// iteration); step 1's when none does.
std::pair<double, double> fit_wavelength_range(const State& s) {
    double lo = s.fit_tuning.fit_min[1];
    double hi = s.fit_tuning.fit_max[1];
    bool any = false;
    for (std::size_t i = 1; i <= 4; ++i) {
        if (s.fit_tuning.MaxIter[i] <= 1) continue;
        lo = any ? std::min(lo, s.fit_tuning.fit_min[i]) : s.fit_tuning.fit_min[i];
        hi = any ? std::max(hi, s.fit_tuning.fit_max[i]) : s.fit_tuning.fit_max[i];
        any = true;
    }
    return {lo, hi};
}

// The channel nearest to w among the channels in use.
int channel_in_use(const State& s, double w) {
    return std::clamp(nearest_channel(s, w), 1, std::max(1, s.run.N_channels));
}

// A measurement that stops short of the fit's range would be fitted on
// values that the regridding carried outward from its last wavelength:
// refused, naming both ranges. Compared by channels, so that a measurement
// at band centres near the range's ends covers it.
void check_fit_range_covered(const State& s, const std::string& file_name, int rows) {
    const spektrum& x = s.spectra.spec_x_read->y;
    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    for (int k = 1; k <= std::min(rows, max_channels); ++k) {
        lo = std::min(lo, x[static_cast<std::size_t>(k)]);
        hi = std::max(hi, x[static_cast<std::size_t>(k)]);
    }
    const auto [fit_lo, fit_hi] = fit_wavelength_range(s);
    if (channel_in_use(s, lo) <= channel_in_use(s, fit_lo) && channel_in_use(s, hi) >= channel_in_use(s, fit_hi))
        return;
    throw std::runtime_error("ERROR reading file " + file_name + ": the measurement covers " + shortest_number(lo) +
                             " to " + shortest_number(hi) + " nm, the fit " + shortest_number(fit_lo) + " to " +
                             shortest_number(fit_hi) + " nm");
}

}  // namespace

uint8_t read_measurement_column(State& s, Attr_spec& spec, const std::string& file_name, int y_column,
                                SpectrumProblem& row_problem) {
    const Attr_spec& meas = *s.spectra.spec_meas;
    int rows = 0;
    const uint8_t status = read_spectrum_file(s, spec, file_name, meas.XColumn, y_column, meas.Header, rows,
                                              s.data_format.fl_tab, row_problem);
    if (row_problem.damaged) throw std::runtime_error(spectrum_read_error(file_name, row_problem));
    if (status != spectrum_read) return status;
    check_fit_range_covered(s, file_name, rows);
    regrid_spectrum(s, spec.y, rows);
    return status;
}

void RunEngine::load_measured_spectrum() {
    // The file is read into a scratch record: a file that cannot be read
    // leaves the previous measurement and the modes as they were.
    Attr_spec meas = *s_.spectra.spec_meas;
    const std::string file_name = meas.FName;
    SpectrumProblem problem;
    const uint8_t status = read_measurement_column(s_, meas, file_name, meas.YColumn, problem);
    if (status == spectrum_not_found) throw std::runtime_error(missing_file_message(file_name, s_.session.path_exe));
    if (status != spectrum_read) throw std::runtime_error(spectrum_read_error(file_name, problem));
    if (all_channels_empty(s_, meas.y))
        throw std::runtime_error("ERROR reading file " + file_name +
                                 ": every value is -9999, the mark of an empty channel");
    meas.FName = file_name;
    *s_.spectra.spec_meas = meas;
    Attr_spec& m = *s_.spectra.spec_meas;
    // The band count of an open image stays that of the image.
    if (!s_.run.flag_HSI_open) s_.image_options.HSI_bands = s_.run.N_channels + 1;
    if (s_.forward.fl_offset)
        for (int k = 1; k <= s_.run.N_channels; ++k) m.y[k] = m.y[k] - s_.spectra.spec_offset->y[k];
    if (s_.forward.fl_scale)
        for (int k = 1; k <= s_.run.N_channels; ++k) m.y[k] = s_.spectra.spec_scale->y[k] * m.y[k];
    s_.session.plot_title = legend_file_name(s_, m.FName);
    if (s_.data_format.fl_read_day) read_day_of_year(s_, m.FName);
    if (s_.data_format.fl_read_sun) read_sun_zenith(s_, m.FName);
    s_.run.curve_index = 1;
    s_.run.nr_curves = 1;
    s_.batch.fl_batch = false;
    s_.batch.fl_invert = true;
    s_.run.flag_spec_loaded = true;
    s_.batch.fl_read_file = false;
    s_.session.fl_fw = false;
    set_y_axis_caption(s_);

    if (s_.mode.spec_type == type_Rrs && s_.general.fl_Rrs)
        for (int k = 1; k <= s_.run.N_channels; ++k) m.y[k] = s_.general.mult_Rrs * m.y[k];
    set_measurement_of_type(s_, m);
    *s_.curves[1] = m;
    // Start without batch mode fits this measurement, whatever slot 1 shows then.
    measurement_ = m;
    measurement_loaded_ = true;
    if (s_.display.fl_autoscale) autoscale_y(s_);
    Farben1(s_);
    host_.refresh_plot();
    update_GUI();
}

}  // namespace tavo
