// What the window's display routines do to the model. Showing the parameter
// frame recomputes reflection factors and makes the fit flags follow the fit
// boxes; showing the batch frame stores the batch values as its edits show
// them. A command-line run calls these at the points where the window would
// show its frames, so that both give the same results.

#include <charconv>
#include <cmath>
#include <string>

#include "run/engine_deps.h"
#include "run/run_engine.h"

namespace tavo {

namespace {

// Parameter numbers of the parameter frame's rows: every parameter except
// alpha_r, beta_r and gamma_r, which have no row.
bool has_row(int number) {
    return number >= 1 && number <= max_parameters && (number < p_alpha_r || number > p_gamma_r);
}

// The edit's parse: the whole text one decimal number (decimal point,
// optional exponent, leading blanks skipped) in single precision; false for
// anything else.
bool parse_single(const std::string& text, float& out) {
    float v = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    while (first != last && *first == ' ') ++first;
    if (first == last) return false;
    if (*first == '+') ++first;
    auto [ptr, ec] = std::from_chars(first, last, v, std::chars_format::general);
    if (ec != std::errc() || ptr != last || !std::isfinite(v)) return false;
    out = v;
    return true;
}

}  // namespace

void RunEngine::update_fw() {
    AnalyticSpectra analytic{s_};
    if (s_.fl_fresnel_view) s_.rho_L.fw = analytic.calc_Fresnel(s_.view.fw);
    if (s_.fl_fresnel_sun) s_.rho_dd.fw = analytic.calc_Fresnel(s_.sun.fw);
}

void RunEngine::set_fit_box(int number, bool ticked) {
    if (shown_.fit_box[number] == ticked) return;
    shown_.fit_box[number] = ticked;
    // The box's click handler: the record's fit flag follows the box.
    s_.by_number(number)->fit = ticked ? 1 : 0;
}

void RunEngine::update_actual() {
    AnalyticSpectra analytic{s_};
    if (s_.fl_fresnel_view) s_.rho_L.actual = analytic.calc_Fresnel(s_.view.actual);
    if (s_.fl_fresnel_sun) s_.rho_dd.actual = analytic.calc_Fresnel(s_.sun.actual);
    for (int number = 1; number <= max_parameters; ++number) {
        if (!has_row(number)) continue;
        bool ticked = s_.by_number(number)->fit == 1;
        // The split of irradiance into direct and diffuse fractions is fitted
        // only with the model that has them.
        if (number == p_f_dd || number == p_f_ds) ticked = ticked && s_.Model_Ed == 1;
        set_fit_box(number, ticked);
    }
}

void RunEngine::show_batch_value(std::string& edit_text, const std::string& text, double& value) {
    if (edit_text == text) return;
    edit_text = text;
    float parsed = 0;
    if (parse_single(text, parsed)) value = parsed;
}

void RunEngine::show_batch_steps(std::string& edit_text, const std::string& text, int32_t& value) {
    if (edit_text == text) return;
    edit_text = text;
    float parsed = 0;
    // Whole numbers round halves to the even neighbour.
    if (parse_single(text, parsed) && std::fabs(parsed) < 2.1e9f)
        value = static_cast<int32_t>(std::nearbyint(parsed));
}

void RunEngine::show_log_box(int k, bool& batch_log, double& start, double& end) {
    const bool ticked = batch_log;
    if (shown_.log_box[k] == ticked) return;
    shown_.log_box[k] = ticked;
    batch_log = ticked;
    if (!ticked) return;
    // A logarithmic range needs positive ends.
    if (start < 1e-12) {
        start = 1e-12;
        show_batch_value(shown_.start_text[k], format_significant(start, 3), start);
    }
    if (end < 1e-12) {
        end = 2e-12;
        show_batch_value(shown_.end_text[k], format_significant(end, 3), end);
    }
}

void RunEngine::update_batch_parameterlist() {
    std::array<double*, 4> start{nullptr, &s_.batch_start1, &s_.batch_start2, &s_.batch_start3};
    std::array<double*, 4> end{nullptr, &s_.batch_end1, &s_.batch_end2, &s_.batch_end3};
    std::array<int32_t*, 4> steps{nullptr, &s_.batch_steps1, &s_.batch_steps2, &s_.batch_steps3};
    std::array<bool*, 4> log{nullptr, &s_.batch_log1, &s_.batch_log2, &s_.batch_log3};
    for (int k = 1; k <= 3; ++k) {
        show_batch_value(shown_.start_text[k], format_significant(*start[k], 3), *start[k]);
        show_batch_value(shown_.end_text[k], format_significant(*end[k], 3), *end[k]);
        show_batch_steps(shown_.steps_text[k], format_significant(*steps[k], 0), *steps[k]);
    }
    for (int k = 1; k <= 3; ++k) show_log_box(k, *log[k], *start[k], *end[k]);

    // The run boxes; a box whose state changes runs its handler and then, on
    // the window, update_GUI once more.
    bool changed = false;
    if (!s_.flag_2D_window) {
        if (shown_.invert_box != s_.fl_invert) {
            shown_.invert_box = s_.fl_invert;
            s_.fl_fw = !s_.fl_invert;
            if (!s_.fl_invert) s_.fl_batch = true;
            changed = true;
        }
        const bool read_file = s_.fl_read_file || s_.flag_spec_loaded;
        if (shown_.read_file_box != read_file) {
            shown_.read_file_box = read_file;
            s_.fl_read_file = read_file;
            changed = true;
        }
        if (shown_.batch_box != s_.fl_batch) {
            shown_.batch_box = s_.fl_batch;
            changed = true;
        }
    } else {
        // In image mode the three boxes choose one of image, area and
        // spectrum: each handler clears the other two settings.
        if (shown_.invert_box != s_.fl_invert) {
            shown_.invert_box = s_.fl_invert;
            s_.fl_batch = false;
            s_.fl_read_file = false;
            changed = true;
        }
        if (shown_.batch_box != s_.fl_batch) {
            shown_.batch_box = s_.fl_batch;
            s_.fl_invert = false;
            s_.fl_read_file = false;
            changed = true;
        }
        if (shown_.read_file_box != s_.fl_read_file) {
            shown_.read_file_box = s_.fl_read_file;
            s_.fl_invert = false;
            s_.fl_batch = false;
            changed = true;
        }
    }
    // The states converge after one more pass; the depth bound only guards
    // against a pair of handlers that would undo each other.
    if (changed && update_GUI_depth_ < 4) update_GUI();
}

void RunEngine::update_GUI() {
    ++update_GUI_depth_;
    update_batch_parameterlist();
    if (s_.fl_fw)
        update_fw();
    else
        update_actual();
    --update_GUI_depth_;
}

void RunEngine::finish_window_setup() {
    // The frames' creation handlers: batch frame, then parameter frame.
    update_batch_parameterlist();
    if (s_.fl_fw)
        update_fw();
    else
        update_actual();
    s_.fl_fw = !s_.fl_invert;
    if (!s_.fl_fluo) {
        SpectrumUtils{s_}.clear_spectrum(*s_.spec_Lf);
        SpectrumUtils{s_}.clear_spectrum(*s_.spec_Rrs_fluo);
    }
    // The type list offers types 0..7; type 9 is shown as irradiance reflectance.
    if (s_.spec_type == type_test) s_.spec_type = type_R;
    update_GUI();
}

}  // namespace tavo
