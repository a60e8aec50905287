/*
 * Turns the model spectrum files into band values on the sensor channels. Each source spectrum is
 * weighted with a Gaussian around every channel wavelength, written as a text file into the
 * resample folder, and later read back into the y array of the same spectrum. resample_for_2D runs
 * this under a directory lock: one pass writes, a second pass reads, and both walk the same list.
 * The channel centres in spec_lambda and widths in spec_FWHM must be set beforehand. After
 * reading, the fit limits are mapped to channels again and the formula-based spectra are
 * recomputed on the grid.
 */
#include "image/resample.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "core/channels.h"
#include "core/number_format.h"
#include "core/spectrum_file.h"
#include "core/text_file.h"
#include "image/image_error.h"
#include "model/analytic.h"
#include "model/spectrum_utils.h"
#include "platform/input_file.h"
#include "platform/paths.h"

namespace tavo {

namespace {

// Half-width of the band response taken into account, in units of the FWHM:
// 3 sigma with sigma = FWHM / 2.35.
constexpr double reach_per_fwhm = 1.276595744680851;
// For a Gaussian the ratio is 2 sqrt(2 ln 2), about 2.355. reach_per_fwhm is 3 / 2.35, so the two
// constants have to change together.
constexpr double fwhm_per_sigma = 2.35;
// Compensates the part of the Gaussian outside +-3 sigma.
constexpr double outside_reach_factor = 1.0025;

// The model spectra in the order they are resampled and read back.
std::vector<Attr_spec*> model_spectra(State& s) {
    // The pointers are borrowed from the owners in s.spectra; the list is usable only while none
    // of those is replaced.
    std::vector<Attr_spec*> list{s.spectra.spec_E0.get(), s.spectra.spec_a_O2.get(), s.spectra.spec_a_O3.get(),
                                 s.spectra.spec_a_wv.get(), s.spectra.spec_aW.get(), s.spectra.spec_daW_dT.get()};
    for (auto& p : s.spectra.spec_aP) list.push_back(p.get());
    list.push_back(s.spectra.spec_aD.get());
    list.push_back(s.spectra.spec_aY.get());
    list.push_back(s.spectra.spec_bX.get());
    for (auto& p : s.spectra.spec_albedo) list.push_back(p.get());
    for (auto* p :
         {&s.spectra.spec_R_nw, &s.spectra.spec_Ed, &s.spectra.spec_Ls, &s.spectra.spec_Kd, &s.spectra.spec_R})
        list.push_back(p->get());
    return list;
}

// Only the file name part of FName is used, so the directory of the source has no influence on
// where the result goes.
std::string resampled_path(const State& s, const std::string& folder, const Attr_spec& spec) {
    return resolve_path(s.session.path_exe, join_path(folder, file_name_part(spec.FName)));
}

}  // namespace

std::string resample_folder(const State& s) { return join_path(s.session.path_exe, "data/resample"); }

// Polls for the lock instead of blocking, which allows the time limit. The caller has to keep the
// returned object for as long as it works in the folder.
DirectoryLock lock_resample_folder(const State& s) {
    const std::string native = resolve_path(s.session.path_exe, resample_folder(s));
    if (!directory_exists(native) && !create_last_directory_level(native))
        throw ImageFormatError("Directory " + native + " cannot be created.");
    // Another run holds the folder only while it writes and reads back its
    // spectra, a few seconds at most.
    constexpr auto longest_wait = std::chrono::minutes(2);
    // The steady clock is monotonic, so setting the system time cannot shorten or lengthen the
    // wait.
    const auto start = std::chrono::steady_clock::now();
    DirectoryLock lock;
    while (!lock.lock(native)) {
        // Waiting only helps when somebody else holds the lock; other failures end the loop at
        // once.
        if (!lock.busy()) throw ImageFormatError("Directory " + native + " cannot be opened.");
        // The limit is tested after a failed attempt, so a folder that is free at the last try is
        // still taken.
        if (std::chrono::steady_clock::now() - start > longest_wait)
            throw ImageFormatError("Directory " + native + " is still in use by another run (process " +
                                   std::to_string(lock.holder()) + ")");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return lock;
}

bool resample_spectrum_file(State& s, Attr_spec& spec, const std::string& folder) {
    // A spectrum without a file name has no resampled file: its "file" in the
    // folder would be the folder itself.
    if (file_name_part(spec.FName).empty()) return false;
    const std::string target = resampled_path(s, folder, spec);
    // The source goes into a local spectrum, so the values in spec stay untouched until the
    // resampled file is read back.
    Attr_spec source;
    int m = 0;
    const uint8_t status =
        read_spectrum_file(s, source, spec.FName, spec.XColumn, spec.YColumn, spec.Header, m, false);
    if (status == spectrum_not_found || m < 1) {
        // A resampled file of an earlier grid must not be read back as if it were current.
        ::unlink(target.c_str());  // a file only: unlike remove, never a folder
        return false;
    }
    m = std::min(m, max_channels);
    // Index 0 stays unused: the arrays count from 1 like the channels.
    std::vector<double> x(static_cast<std::size_t>(m) + 1), y(static_cast<std::size_t>(m) + 1);
    for (int j = 1; j <= m; ++j) {
        x[static_cast<std::size_t>(j)] = s.spectra.spec_x_read->y[static_cast<std::size_t>(j)];
        y[static_cast<std::size_t>(j)] = source.y[static_cast<std::size_t>(j)];
    }
    // These are three title lines, matching the header count of 3 that read_resampled_spectra
    // passes. Changing their number here shifts the channels there.
    std::string text = "This file was created by TAVO.2D\r\n" + s.session.version_text + "\r\nInput spectrum: " +
                       spec.FName + "\r\n";
    const int n = std::clamp(s.run.N_channels, 0, max_channels);
    for (int i = 1; i <= n; ++i) {
        const double lambda = s.spectra.spec_lambda->y[static_cast<std::size_t>(i)];
        const double F = s.spectra.spec_FWHM->y[static_cast<std::size_t>(i)];
        double sum = 0;
        for (int j = 1; j <= m; ++j) {
            const double d = x[static_cast<std::size_t>(j)] - lambda;
            // With F = 10 nm, points closer than 12.77 nm count. The negated comparison also skips
            // a point whose distance is NaN, and a width of 0 lets no point through.
            if (!(std::fabs(d) < reach_per_fwhm * F)) continue;
            // Integration weight of the point: the distance to its lower neighbour, or to the
            // second point for the first one. Wavelengths 400, 401, 403 get 1, 1, 2. A single
            // point keeps 0 and so ends in the nearest-point case below.
            double spacing = 0;
            if (j > 1)
                spacing = std::fabs(x[static_cast<std::size_t>(j)] - x[static_cast<std::size_t>(j) - 1]);
            else if (m > 1)
                spacing = std::fabs(x[2] - x[1]);
            sum = sum + y[static_cast<std::size_t>(j)] * gauss(d, F / fwhm_per_sigma, outside_reach_factor) *
                            spacing;
        }
        // No source point lies within reach, or the contributions add up to zero: the value of the
        // closest source point is taken instead. The strict comparison keeps the lower index when
        // two are equally close.
        if (sum == 0) {
            int nearest = 1;
            for (int j = 2; j <= m; ++j)
                if (std::fabs(x[static_cast<std::size_t>(j)] - lambda) <
                    std::fabs(x[static_cast<std::size_t>(nearest)] - lambda))
                    nearest = j;
            sum = y[static_cast<std::size_t>(nearest)];
        }
        text += format_significant(lambda, 4) + "\t" + format_significant(sum, 4) + "\r\n";
    }
    write_file_replacing(target, text);
    return true;
}

void resample_model_spectra(State& s, const std::string& folder) {
    // The result is ignored on purpose of the loop: a spectrum without a readable source does not
    // stop the others.
    for (Attr_spec* spec : model_spectra(s)) resample_spectrum_file(s, *spec, folder);
}

bool read_resampled_spectrum(const State& s, const std::string& folder, Attr_spec& spec, int header, int n) {
    if (file_name_part(spec.FName).empty()) return false;
    const std::string path = resampled_path(s, folder, spec);
    std::string content, reason;
    if (read_input_file(path, max_spectrum_file_bytes, content, reason) != InputStatus::opened) return false;
    // The line ending has to be determined before the text is moved into the stream.
    const bool crlf = test_CRLF_text(content);
    std::istringstream f(std::move(content));
    std::string line;
    for (int i = 0; i < header; ++i) read_text_line(f, line, crlf);
    n = std::clamp(n, 0, max_channels);
    for (int i = 1; i <= n; ++i) {
        double wavelength = 0, value = 0;
        // The wavelength is read but not compared with the grid; the position of the line alone
        // decides the channel.
        read_xy_columns(f, crlf, 1, 2, wavelength, value);
        spec.y[static_cast<std::size_t>(i)] = value;
    }
    return true;
}

void read_resampled_spectra(State& s, const std::string& folder, int n) {
    const int channels = std::clamp(n, 0, max_channels);
    for (Attr_spec* spec : model_spectra(s)) {
        read_resampled_spectrum(s, folder, *spec, 3, n);
        // The multiplier acts on the values in memory only, so the resampled file keeps the
        // unscaled spectrum.
        if (spec == s.spectra.spec_E0.get() && s.general.fl_E0)
            for (int i = 1; i <= channels; ++i) s.spectra.spec_E0->y[static_cast<std::size_t>(i)] *= s.general.mult_E0;
        if (spec == s.spectra.spec_Ed.get() && s.general.fl_Ed)
            for (int i = 1; i <= channels; ++i) s.spectra.spec_Ed->y[static_cast<std::size_t>(i)] *= s.general.mult_Ed;
    }
    // Channel numbers of the fit limits depend on the grid and are therefore looked up anew.
    s.run.fit_first = nearest_channel(s, s.run.fit_lambda_min);
    s.run.fit_last = nearest_channel(s, s.run.fit_lambda_max);
    AnalyticSpectra analytic(s);
    // With fl_Y_exp the exponential replaces the aY values just read; otherwise those from the
    // file stay.
    if (s.model_options.fl_Y_exp) analytic.calc_aY(s.params.S.actual);
    analytic.calc_bbW();
    analytic.calc_b_Mie();
    analytic.calc_bb_Mie();
}

void resample_for_2D(State& s) {
    const std::string folder = resample_folder(s);
    // Held until the function returns, so that writing and reading back fall under one lock.
    const DirectoryLock lock = lock_resample_folder(s);
    resample_model_spectra(s, folder);
    read_resampled_spectra(s, folder, s.run.N_channels);
}

}  // namespace tavo
