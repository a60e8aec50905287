#include "run/panels.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

#include "core/number_format.h"
#include "core/parameters.h"
#include "core/typed_number.h"
#include "model/analytic.h"
#include "model/atmosphere.h"
#include "run/engine_support.h"

namespace tavo {

// ---- parameter panel ----

bool ParameterPanel::has_row(int number) {
    return number >= 1 && number <= max_parameters && (number < p_alpha_r || number > p_gamma_r);
}

bool ParameterPanel::private_row(int number) {
    return number == p_dphi || number == p_delta_r || (number >= p_alpha_d && number <= p_test);
}

const ParameterRow& ParameterPanel::row(int number) const {
    const auto n = static_cast<std::size_t>(number);
    if (std::optional<Unformatted>& u = unformatted_[n]) {
        rows_[n].text = format_significant(u->value, static_cast<uint8_t>(u->digits));
        u.reset();
    }
    return rows_[n];
}

void ParameterPanel::show_value(int number, double value, int digits) {
    // What the user is typing stays until the user leaves the edit.
    if (before_edit_[static_cast<std::size_t>(number)]) return;
    unformatted_[static_cast<std::size_t>(number)] = Unformatted{value, digits};
}

void ParameterPanel::show_text(int number, std::string text) {
    unformatted_[static_cast<std::size_t>(number)].reset();
    rows_[static_cast<std::size_t>(number)].text = std::move(text);
}

void ParameterPanel::set_fit_box(int number, bool ticked) {
    ParameterRow& row = rows_[static_cast<std::size_t>(number)];
    if (row.fit_box == ticked) return;
    // A box set from code runs its click rule when its state changes.
    fit_box_clicked(number, ticked);
}

void ParameterPanel::show_texts(const char* cl_text) {
    if (!s_.model_options.fl_fluo) show_text(p_fluo, "0");
    if (s_.model_options.fl_CLisCP) show_text(p_C_X, cl_text);
    if (!s_.model_options.fl_Y_exp) show_text(p_S, "aY* = file");
    if (s_.mode.fl_above) show_text(p_z, "0+");
}

void ParameterPanel::enable_angles() {
    rows_[p_view].enabled = s_.mode.fl_fresnel_view || s_.model_options.Model_f_rs == 0;
    rows_[p_rho_dd].enabled = !s_.mode.fl_fresnel_view;
}

void ParameterPanel::derive_reflection_factors() {
    // The forward values simulate and the actual values fit: a factor derived
    // from an angle follows the angle on both sides, so that a series fits
    // the model it simulated.
    AnalyticSpectra analytic{s_};
    if (s_.mode.fl_fresnel_view) {
        s_.params.rho_L.fw = analytic.calc_Fresnel(s_.params.view.fw);
        s_.params.rho_L.actual = analytic.calc_Fresnel(s_.params.view.actual);
    }
    if (s_.session.fl_fresnel_sun) {
        s_.params.rho_dd.fw = analytic.calc_Fresnel(s_.params.sun.fw);
        s_.params.rho_dd.actual = analytic.calc_Fresnel(s_.params.sun.actual);
    }
}

void ParameterPanel::updte() {
    height_ = s_.run.fl_private ? 618 : 512;
    gray_ = s_.session.fl_fw;
    gray_private_ = s_.run.fl_private && s_.session.fl_fw;
    if (s_.session.fl_fw)
        update_fw();
    else
        update_actual();
    Parameter_enable();
}

int ParameterPanel::digits(int number, bool forward) {
    if (forward) return number == p_test ? 5 : 4;
    if (number == p_rho_L || number == p_test) return 5;
    if ((number >= p_fA0 && number <= p_fA5) || number == p_f_dd || number == p_f_ds) return 3;
    return 4;
}

void ParameterPanel::update_fw() {
    derive_reflection_factors();
    for (int number = 1; number <= max_parameters; ++number)
        if (has_row(number)) show_value(number, s_.params.by_number(number)->fw, digits(number, true));
    show_texts("= C_P");
    enable_angles();
}

void ParameterPanel::update_actual() {
    derive_reflection_factors();
    for (int number = 1; number <= max_parameters; ++number)
        if (has_row(number)) show_value(number, s_.params.by_number(number)->actual, digits(number, false));
    show_texts("= C[0]");
    for (int number = 1; number <= max_parameters; ++number) {
        if (!has_row(number)) continue;
        bool ticked = s_.params.by_number(number)->fit == 1;
        // The split of irradiance into direct and diffuse fractions is fitted
        // only with the model that has them.
        if (number == p_f_dd || number == p_f_ds) ticked = ticked && s_.model_options.Model_Ed == 1;
        set_fit_box(number, ticked);
    }
    enable_angles();
}

void ParameterPanel::Parameter_enable() {
    for (int number = 1; number <= max_parameters; ++number)
        if (has_row(number)) rows_[static_cast<std::size_t>(number)].enabled = s_.params.by_number(number)->active;
}

void ParameterPanel::edit_changed(int number, const std::string& text) {
    if (!has_row(number)) return;
    show_text(number, text);
    ParameterRow& row = rows_[static_cast<std::size_t>(number)];
    // The depth of a sensor above the water and the quantum yield without
    // fluorescence show a text in place of a value and take nothing.
    if (number == p_z && s_.mode.fl_above) return;
    if (number == p_fluo && !s_.model_options.fl_fluo) return;
    Fitparameters& p = *s_.params.by_number(number);
    auto value = [this](Fitparameters& r) -> double& { return s_.session.fl_fw ? r.fw : r.actual; };
    // The edit stores every text the user has typed so far that is a number;
    // a text that is none leaves what stood when the typing began: the value,
    // and the reflection factors that an angle sets (not those of its last
    // readable beginning, "1e3" of "1e39").
    std::optional<double>& before = before_edit_[static_cast<std::size_t>(number)];
    Fitparameters* const factors[] = {&s_.params.rho_dd, &s_.params.rho_ds, &s_.params.rho_L};
    if (!before) {
        before = value(p);
        for (std::size_t i = 0; i < factors_before_edit_.size(); ++i) factors_before_edit_[i] = value(*factors[i]);
    }
    value(p) = *before;
    const bool taken = parse_typed_number(text).parsed();
    row.refusal = taken ? std::string() : refused_number_reason(text);
    store_typed_value(s_, text, p);
    follow_typed_value(number, taken);
}

void ParameterPanel::follow_typed_value(int number, bool taken) {
    auto value = [this](Fitparameters& r) -> double& { return s_.session.fl_fw ? r.fw : r.actual; };
    AnalyticSpectra analytic{s_};
    switch (number) {
        case p_S:
            if (s_.model_options.fl_Y_exp) analytic.calc_aY(value(s_.params.S));
            break;
        case p_alpha:
        case p_beta: {
            analytic.calc_aerosol_shape();
            // The irradiance follows the aerosol; a measured one in use stays.
            const KeepMeasuredIrradiance keep_measured_Ed(s_);
            Atmosphere{s_}.calc_Ed();
            break;
        }
        case p_sun:
        case p_view: follow_typed_angle(number, taken); break;
        default: break;
    }
}

void ParameterPanel::follow_typed_angle(int number, bool taken) {
    auto value = [this](Fitparameters& r) -> double& { return s_.session.fl_fw ? r.fw : r.actual; };
    Fitparameters* const factors[] = {&s_.params.rho_dd, &s_.params.rho_ds, &s_.params.rho_L};
    if (!taken) {
        for (std::size_t i = 0; i < factors_before_edit_.size(); ++i) value(*factors[i]) = factors_before_edit_[i];
        for (int n : {p_rho_dd, p_rho_ds, p_rho_L}) show_value(n, value(*s_.params.by_number(n)), 3);
        return;
    }
    AnalyticSpectra analytic{s_};
    if (number == p_sun && s_.session.fl_fresnel_sun) {
        value(s_.params.rho_dd) = analytic.calc_Fresnel(value(s_.params.sun));
        show_value(p_rho_dd, value(s_.params.rho_dd), 3);
    }
    if (number == p_sun && s_.session.fl_calc_rho_ds) {
        value(s_.params.rho_ds) = analytic.calc_rho_ds(value(s_.params.sun) * std::numbers::pi / 180);
        show_value(p_rho_ds, value(s_.params.rho_ds), 3);
    }
    if (number == p_view && s_.mode.fl_fresnel_view) {
        value(s_.params.rho_L) = analytic.calc_Fresnel(value(s_.params.view));
        show_value(p_rho_L, value(s_.params.rho_L), 3);
    }
}

void ParameterPanel::edit_left(int number) {
    if (!has_row(number)) return;
    if (!before_edit_[static_cast<std::size_t>(number)]) return;
    before_edit_[static_cast<std::size_t>(number)].reset();
    // The edit shows what the run uses: a refused text gives way to the value
    // it left, a clamped one to the bound.
    const Fitparameters& p = *s_.params.by_number(number);
    const double shown = s_.session.fl_fw ? p.fw : p.actual;
    show_value(number, shown, digits(number, s_.session.fl_fw));
    show_texts(s_.session.fl_fw ? "= C_P" : "= C[0]");
    ParameterRow& row = rows_[static_cast<std::size_t>(number)];
    if (row.refusal.empty()) return;
    const std::string why = row.refusal;
    row.refusal.clear();
    unsaid_ = s_.par.name[static_cast<std::size_t>(number)] + ": " + why + " The value stays " +
              ParameterPanel::row(number).text + ".";
}

void ParameterPanel::say_refusal() {
    if (unsaid_.empty()) return;
    const std::string text = std::move(unsaid_);
    unsaid_.clear();
    services_.error(text, "Value not taken");
}

void ParameterPanel::fit_box_clicked(int number, bool ticked) {
    if (!has_row(number)) return;
    rows_[static_cast<std::size_t>(number)].fit_box = ticked;
    s_.params.by_number(number)->fit = ticked ? 1 : 0;
}

void ParameterPanel::FrameEnter() { clear_spectrum_captions(s_); }

// ---- batch panel ----

BatchPanel::Loop BatchPanel::settings(int k) const {
    switch (k) {
        case 1:
            return {&s_.batch.batch_par1, &s_.batch.batch_start1, &s_.batch.batch_end1, &s_.batch.batch_steps1,
                    &s_.batch.batch_log1};
        case 2:
            return {&s_.batch.batch_par2, &s_.batch.batch_start2, &s_.batch.batch_end2, &s_.batch.batch_steps2,
                    &s_.batch.batch_log2};
        default:
            return {&s_.batch.batch_par3, &s_.batch.batch_start3, &s_.batch.batch_end3, &s_.batch.batch_steps3,
                    &s_.batch.batch_log3};
    }
}

void BatchPanel::show_text(std::string& shown, const std::string& text) {
    // Showing a value never changes it: the edit shows it with the frame's
    // digits, the setting keeps every digit it has. Only a user's edit stores.
    shown = text;
}

void BatchPanel::show_log(int k, bool ticked) {
    if (loops_[static_cast<std::size_t>(k)].log == ticked) return;
    log_clicked(k, ticked);
}

bool BatchPanel::show_run_box(RunBox& box, bool ticked, void (BatchPanel::*rule)(bool)) {
    if (box.checked == ticked) return false;
    (this->*rule)(ticked);
    return true;
}

bool BatchPanel::update_parameterlist() {
    for (int k = 1; k <= 3; ++k) {
        const Loop l = settings(k);
        // A number beyond the list (read from a settings file) selects nothing.
        loops_[static_cast<std::size_t>(k)].item = *l.par >= 0 && *l.par < list_size ? *l.par : -1;
    }
    for (int k = 1; k <= 3; ++k) {
        // What the user is typing stays until the user leaves the edit.
        if (typing_[static_cast<std::size_t>(k)].active) continue;
        show_loop(k);
    }
    for (int k = 1; k <= 3; ++k) show_log(k, *settings(k).log);

    bool changed = false;
    if (!s_.run.flag_2D_window) {
        changed |= show_run_box(invert_, s_.batch.fl_invert, &BatchPanel::CheckInvertClick);
        changed |= show_run_box(read_file_, s_.batch.fl_read_file || s_.run.flag_spec_loaded,
                                &BatchPanel::CheckReadFileClick);
        changed |= show_run_box(batch_, s_.batch.fl_batch, &BatchPanel::CheckBatchClick);
        batch_.visible = s_.batch.fl_invert;
        read_file_.visible = s_.batch.fl_invert;
    } else {
        invert_.visible = batch_.visible = read_file_.visible = true;
        changed |= show_run_box(invert_, s_.batch.fl_invert, &BatchPanel::CheckInvertClick);
        changed |= show_run_box(batch_, s_.batch.fl_batch, &BatchPanel::CheckBatchClick);
        changed |= show_run_box(read_file_, s_.batch.fl_read_file, &BatchPanel::CheckReadFileClick);
    }
    return changed;
}

void BatchPanel::combo_changed(int k, int item) {
    // The list offers "none" and 40 parameters; nothing else can be stored.
    if (k < 1 || k > 3 || item < 0 || item >= list_size) return;
    loops_[static_cast<std::size_t>(k)].item = item;
    *settings(k).par = item;
}

BatchPanel::Typing& BatchPanel::typing(int k) {
    Typing& t = typing_[static_cast<std::size_t>(k)];
    if (!t.active) {
        const Loop l = settings(k);
        t = {true, *l.start, *l.end, *l.steps};
    }
    return t;
}

// Each edit stores every text typed so far that is a number; a text that is
// none leaves the value the edit began with, not that of its last readable
// beginning ("1e3" of "1e39").
void BatchPanel::start_changed(int k, const std::string& text) {
    const double before = typing(k).start;
    BatchLoopView& v = loops_[static_cast<std::size_t>(k)];
    v.start = text;
    const TypedNumber typed = parse_typed_number(text);
    *settings(k).start = typed.parsed() ? typed.value : before;
    v.start_refusal = typed.parsed() ? std::string() : refused_number_reason(text);
}

void BatchPanel::end_changed(int k, const std::string& text) {
    const double before = typing(k).end;
    BatchLoopView& v = loops_[static_cast<std::size_t>(k)];
    v.end = text;
    const TypedNumber typed = parse_typed_number(text);
    *settings(k).end = typed.parsed() ? typed.value : before;
    v.end_refusal = typed.parsed() ? std::string() : refused_number_reason(text);
}

// A count of steps is read exactly, whatever its number of digits.
void BatchPanel::steps_changed(int k, const std::string& text) {
    const int32_t before = typing(k).steps;
    BatchLoopView& v = loops_[static_cast<std::size_t>(k)];
    v.steps = text;
    constexpr int64_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
    const std::optional<int64_t> whole = parse_typed_whole(text, lo, hi);
    *settings(k).steps = whole ? static_cast<int32_t>(*whole) : before;
    v.steps_refusal = whole ? std::string() : refused_whole_number_reason(text, lo, hi);
}

void BatchPanel::show_loop(int k) {
    const Loop l = settings(k);
    BatchLoopView& v = loops_[static_cast<std::size_t>(k)];
    show_text(v.start, format_significant(*l.start, 3));
    show_text(v.end, format_significant(*l.end, 3));
    show_text(v.steps, std::to_string(*l.steps));
}

void BatchPanel::edits_left(int k) {
    if (k < 1 || k > 3 || !typing_[static_cast<std::size_t>(k)].active) return;
    typing_[static_cast<std::size_t>(k)].active = false;
    show_loop(k);
    BatchLoopView& v = loops_[static_cast<std::size_t>(k)];
    const std::string n = std::to_string(k);
    auto say = [this](std::string& refusal, const std::string& edit, const std::string& stays) {
        if (refusal.empty()) return;
        unsaid_.push_back(edit + ": " + refusal + " " + stays);
        refusal.clear();
    };
    say(v.start_refusal, "Start" + n, "The value stays " + v.start + ".");
    say(v.end_refusal, "End" + n, "The value stays " + v.end + ".");
    say(v.steps_refusal, "Steps" + n, "The number of steps stays " + v.steps + ".");
}

void BatchPanel::say_refusals() {
    std::vector<std::string> texts;
    texts.swap(unsaid_);
    for (const std::string& text : texts) services_.error(text, "Value not taken");
}

void BatchPanel::log_clicked(int k, bool ticked) {
    BatchLoopView& v = loops_[static_cast<std::size_t>(k)];
    const Loop l = settings(k);
    v.log = ticked;
    *l.log = ticked;
    if (!ticked) return;
    // A logarithmic range needs positive ends.
    if (*l.start < 1e-12) {
        *l.start = 1e-12;
        show_text(v.start, format_significant(*l.start, 3));
    }
    if (*l.end < 1e-12) {
        *l.end = 2e-12;
        show_text(v.end, format_significant(*l.end, 3));
    }
}

void BatchPanel::CheckInvertClick(bool ticked) {
    invert_.checked = ticked;
    s_.batch.fl_invert = ticked;
    if (!s_.run.flag_2D_window) {
        s_.session.fl_fw = !ticked;
        if (!ticked) s_.batch.fl_batch = true;
    } else if (ticked) {
        // In image mode the three boxes choose one of image, area and
        // spectrum: a ticked box clears the other two. (Clearing them also
        // when a box is unticked would let the refresh that follows a
        // user's choice untick the box left and clear the choice as well.)
        s_.batch.fl_batch = false;
        s_.batch.fl_read_file = false;
    }
}

void BatchPanel::CheckBatchClick(bool ticked) {
    batch_.checked = ticked;
    s_.batch.fl_batch = ticked;
    if (s_.run.flag_2D_window && ticked) {
        s_.batch.fl_invert = false;
        s_.batch.fl_read_file = false;
    }
}

void BatchPanel::CheckReadFileClick(bool ticked) {
    read_file_.checked = ticked;
    s_.batch.fl_read_file = ticked;
    if (s_.run.flag_2D_window && ticked) {
        s_.batch.fl_invert = false;
        s_.batch.fl_batch = false;
    }
}

// ---- result panel ----

void ResultPanel::update_parameterlist() {
    iterations_ = format_significant(static_cast<double>(s_.run.fit_iterations), 1);
    residuum_ = format_significant(s_.run.fit_residuum, 3);
}

}  // namespace tavo
