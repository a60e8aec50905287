#include "core/input_spectra.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "core/channels.h"
#include "core/spectrum_file.h"
#include "core/text_file.h"
#include "model/analytic.h"
#include "platform/paths.h"

namespace tavo {

namespace {

// Limits a band width to fwhm_min..fwhm_max.
float limit_fwhm(const State& s, float fwhm) {
    if (fwhm < s.fwhm_min) return s.fwhm_min;
    if (fwhm > s.fwhm_max) return s.fwhm_max;
    return fwhm;
}

// Number of channels of the equidistant grid, 1..1300. A step of zero, a
// negative span or a non-finite quotient gives a single channel rather than
// an undefined conversion.
int32_t equidistant_channel_count(const State& s) {
    const double steps = (s.xmax_grid - s.xmin_grid) / s.dx_grid;
    if (!std::isfinite(steps) || steps < 0) return 1;
    // The default rounding mode rounds halves to the even neighbour.
    const double count = std::nearbyint(steps) + 1;
    return count >= max_channels ? max_channels : static_cast<int32_t>(count);
}

// Opens a measurement file and positions it at the start of line `line`.
bool open_at_line(const State& s, const std::string& file_name, int line, std::ifstream& f,
                  bool& crlf) {
    const std::string path = resolve_path(s.path_exe, file_name);
    crlf = test_CRLF(path);
    f.open(path, std::ios::binary);
    if (!f) return false;
    std::string skipped;
    for (int i = 1; i < line && f.peek() != EOF; ++i) read_text_line(f, skipped, crlf);
    return true;
}

}  // namespace

bool build_wavelength_grid(State& s) {
    Attr_spec& lambda = *s.spec_lambda;
    int n = 0;
    s.read_status = read_spectrum_file(s, lambda, lambda.FName, lambda.XColumn, lambda.YColumn,
                                       lambda.Header, n, false);
    const spektrum& x = s.spec_x_read->y;
    // Trailing rows without a wavelength are dropped, at least 2 rows stay.
    while (n > 2 && x[n] < 1e-12) --n;

    int i = max_channels;
    if (s.read_status < spectrum_not_found) {
        i = 1;
        while (i < max_channels && x[i] < s.xmin_lim) ++i;
        if (i == max_channels) s.read_status = spectrum_too_few_rows;
    }
    int j = n;
    if (s.read_status < spectrum_too_few_rows) {
        while (x[j] > s.xmax_lim && j > 2) --j;
        // No wavelength between xmin_lim and xmax_lim: no usable grid.
        if (j < i) s.read_status = spectrum_too_few_rows;
    }
    if (s.read_status == spectrum_not_found) {
        s.msg_input_error = "ERROR: File " + lambda.FName + " not found";
        return false;
    }
    if (s.read_status == spectrum_too_few_rows) {
        s.msg_input_error = "Error reading file " + lambda.FName;
        return false;
    }

    s.x_file_min = static_cast<float>(x[i]);
    s.x_file_max = static_cast<float>(x[j]);
    if (s.fl_x_file) {
        s.N_channels = j - i + 1;
        if (s.fl_fwhm)
            for (int c = 1; c <= s.N_channels; ++c)
                s.spec_FWHM->y[c] = limit_fwhm(s, static_cast<float>(lambda.y[c + i - 1]));
        for (int c = 1; c <= s.N_channels; ++c) lambda.y[c] = x[c + i - 1];
    } else {
        s.N_channels = equidistant_channel_count(s);
        for (int c = 1; c <= s.N_channels; ++c) lambda.y[c] = s.xmin_grid + (c - 1) * s.dx_grid;
        s.fwhm0 = limit_fwhm(s, s.fwhm0);
        if (s.fl_fwhm)
            for (int c = 1; c <= s.N_channels; ++c) s.spec_FWHM->y[c] = s.fwhm0;
    }
    // Entries above N_channels keep what reading the file left (band widths of
    // a few nm, or 0): never nearer to a wavelength of the grid than its channels.
    return true;
}

bool read_model_spectrum(State& s, Attr_spec& spec) {
    int count = 0;
    s.read_status = read_spectrum_file(s, spec, spec.FName, spec.XColumn, spec.YColumn, spec.Header,
                                       count, false);
    if (s.read_status < spectrum_too_few_rows) {
        s.msg_input_error.clear();
        if (!regrid_spectrum(s, spec.y, count)) s.read_status = spectrum_too_few_rows;
    }
    if (s.read_status == spectrum_too_few_rows)
        s.msg_input_error = "ERROR reading file " + spec.FName;
    else if (s.read_status == spectrum_not_found)
        s.msg_input_error = "ERROR: File " + spec.FName + " not found";
    return s.read_status < spectrum_too_few_rows;
}

void load_model_spectra(State& s) {
    if (!build_wavelength_grid(s)) return;

    std::vector<Attr_spec*> first_group{
        s.spec_offset.get(), s.spec_scale.get(), s.spec_noise.get(),
        s.spec_E0.get(),     s.spec_a_O2.get(),  s.spec_a_O3.get(),
        s.spec_a_wv.get(),   s.spec_aW.get(),    s.spec_daW_dT.get()};
    for (SpecPtr& p : s.spec_aP) first_group.push_back(p.get());
    first_group.push_back(s.spec_aD.get());
    for (Attr_spec* spec : first_group)
        if (!read_model_spectrum(s, *spec)) return;

    AnalyticSpectra analytic{s};
    if (!s.fl_Y_exp) {
        if (!read_model_spectrum(s, *s.spec_aY)) return;
        if (s.fl_norm_Y) analytic.normalise_at_wavelength(s.spec_aY->y, s.Lambda_0);
    }

    std::vector<Attr_spec*> second_group{s.spec_bX.get()};
    for (SpecPtr& p : s.spec_albedo) second_group.push_back(p.get());
    for (Attr_spec* spec : {s.spec_R_nw.get(), s.spec_Ed.get(), s.spec_Ls.get(), s.spec_Kd.get(),
                            s.spec_R.get(), s.spec_weight.get()})
        second_group.push_back(spec);
    for (Attr_spec* spec : second_group)
        if (!read_model_spectrum(s, *spec)) return;

    if (s.fl_E0)
        for (int c = 1; c <= s.N_channels; ++c) s.spec_E0->y[c] *= s.mult_E0;
    if (s.fl_Ed)
        for (int c = 1; c <= s.N_channels; ++c) s.spec_Ed->y[c] *= s.mult_Ed;
    s.fit_first = nearest_channel(s, s.fit_lambda_min);
    s.fit_last = nearest_channel(s, s.fit_lambda_max);
    if (s.fl_Y_exp) analytic.calc_aY(s.fl_fw ? s.S.fw : s.S.actual);
    if (s.fl_norm_D) analytic.normalise_at_wavelength(s.spec_aD->y, s.Lambda_0);
    analytic.calc_bX();
    analytic.calc_bbW();
    analytic.calc_b_Mie();
    analytic.calc_bb_Mie();
}

void read_day_of_year(State& s, const std::string& file_name) {
    std::ifstream f;
    bool crlf = false;
    if (!open_at_line(s, file_name, s.Xday, f, crlf))
        throw std::runtime_error("ERROR: File " + file_name + " not found");
    double before = 0;
    double value = 0;
    read_xy_columns(f, crlf, s.Yday - 1, s.Yday, before, value);
    if (value > 0 && value <= 365) s.day = static_cast<int32_t>(std::nearbyint(value));
    const double factor = 1 + 0.0167 * std::cos(2 * std::numbers::pi * (s.day - 3) / 365);
    s.sun_earth_dist_factor = factor * factor;
}

void read_sun_zenith(State& s, const std::string& file_name) {
    std::ifstream f;
    bool crlf = false;
    if (!open_at_line(s, file_name, s.Xsun, f, crlf)) return;
    double value = 0;
    double after = 0;
    read_xy_columns(f, crlf, s.Ysun, s.Ysun + 1, value, after);
    if (!s.fl_sun_unit) value = value * 180 / std::numbers::pi;
    // fmod rather than an integer conversion: a huge value must not overflow.
    if (value > 90) value = std::fmod(std::nearbyint(value), 90.0);
    s.sun.actual = value;
    s.sun.fw = value;
    s.sun.merk = value;
}

}  // namespace tavo
