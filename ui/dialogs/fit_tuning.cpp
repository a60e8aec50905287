/*
 * Lays out the fit tuning dialog and moves its values between the state and a working copy.
 * rows_of ties most controls to fields of a FitTuningCopy, which tuning_copy fills from the
 * settings, two spectrum records and the grid limits. What the rows cannot express, namely file
 * names, captions and visibility that depend on the fit flags, is set in update_parameterlist and
 * rebuild_captions. couple handles the file buttons and the pair of boxes for one flag. Nothing
 * reaches the state before set_temp_parameters, which also reads the Ed spectrum when it is in
 * use.
 */
#include "ui/dialogs/fit_tuning.h"

#include "core/input_spectra.h"
#include "core/numbers.h"
#include "ui/vcl/rows.h"

namespace tavo {

namespace {

using vcl::FieldRef;
using vcl::Kind;
using vcl::Rule;
using Builder = vcl::RowBuilder<FitTuningCopy>;
using Row = Builder::Row;
using Field = Builder::Field;

constexpr int client_width = 485 - vcl::dialog_frame_width, client_height = 663 - vcl::dialog_frame_height;

// Couplings.
constexpr int use_Ed = 1, pick_weights = 2, pick_Ed = 3;

// The tabs the two page controls open on.
constexpr int tab_residual = 2, tab_Rrs = 3;

// The accessors up to MaxItersh pick entry k of a settings array. A row passes its own index, so
// the limit it is held against comes from the same interval: fit_min[2] goes with fit_max[2].
FieldRef fit_min(FitTuningCopy& c, int k) { return &c.settings.fit_min[static_cast<std::size_t>(k)]; }
FieldRef fit_max(FitTuningCopy& c, int k) { return &c.settings.fit_max[static_cast<std::size_t>(k)]; }
FieldRef fit_dL(FitTuningCopy& c, int k) { return &c.settings.fit_dL[static_cast<std::size_t>(k)]; }
FieldRef MaxIter(FitTuningCopy& c, int k) { return &c.settings.MaxIter[static_cast<std::size_t>(k)]; }
FieldRef fitsh_min(FitTuningCopy& c, int k) { return &c.settings.fitsh_min[static_cast<std::size_t>(k)]; }
FieldRef fitsh_max(FitTuningCopy& c, int k) { return &c.settings.fitsh_max[static_cast<std::size_t>(k)]; }
FieldRef fitsh_dL(FitTuningCopy& c, int k) { return &c.settings.fitsh_dL[static_cast<std::size_t>(k)]; }
FieldRef MaxItersh(FitTuningCopy& c, int k) { return &c.settings.MaxItersh[static_cast<std::size_t>(k)]; }
// The grid limits are in the copy just to bound the wavelength edits; no control changes them and
// set_temp_parameters does not write them back, hence the ignored index.
FieldRef grid_min(FitTuningCopy& c, int) { return &c.xmin_grid; }
FieldRef grid_max(FitTuningCopy& c, int) { return &c.xmax_grid; }

bool use_Ed_on(const FitTuningCopy& c) { return c.settings.fl_use_Ed; }

// An edit of a wavelength range's end, kept on its side of the other end.
void range_end(Builder& r, const std::string& name, const std::string& parent, vcl::Bounds cell, Field field, int k,
               Rule rule, Field other) {
    // Callers pair the rule with the opposite end: lower_to_other with the upper end for a "from"
    // edit, raise_to_other with the lower end for a "to" edit.
    Row& e = r.real(name, parent, cell, field, 3, k);
    e.rule = rule;
    e.other = other;
}
// An edit of a whole number with its rule.
void whole_edit(Builder& r, const std::string& name, const std::string& parent, vcl::Bounds cell, Field field,
                int k, int64_t lo, int64_t hi, Rule rule = Rule::store, double bound = 0) {
    // lo and hi limit what the edit takes, matching the width of the field behind it; the rule
    // applies on top and uses bound where it needs one.
    Row& e = r.whole(name, parent, cell, field, lo, hi, k);
    e.rule = rule;
    e.bound = bound;
}

// An interval row: a group with from, to, step and iteration edits of
// interval k (deep or shallow water).
void interval(Builder& r, const std::string& group, const std::string& parent, const std::string& caption, int top,
              const std::array<const char*, 4>& names, int k, bool shallow) {
    // names holds the controls for from, to, step and iterations, in this order. The flag shallow
    // selects the fitsh arrays, so the same k means different settings for deep and shallow water.
    // Groups with the same k and flag edit the same entries: GroupPreZ, GroupPreXY and GroupPreIR
    // all show interval 2 of the deep arrays, so changing one changes the setting of the others.
    r.group(group, parent, caption, {8, top, 425, 46});
    r.label(group, "from", {8, 21, 28, 16});
    range_end(r, names[0], group, {38, 18, 46, 21}, shallow ? fitsh_min : fit_min, k, Rule::lower_to_other,
              shallow ? fitsh_max : fit_max);
    r.label(group, "to", {90, 21, 14, 16});
    range_end(r, names[1], group, {106, 18, 46, 21}, shallow ? fitsh_max : fit_max, k, Rule::raise_to_other,
              shallow ? fitsh_min : fit_min);
    r.label(group, "nm", {156, 21, 20, 16});
    r.label(group, "steps", {182, 21, 32, 16});
    // On whole numbers, above 0.9 means at least 1, so a step of 0 does not pass.
    whole_edit(r, names[2], group, {216, 18, 30, 21}, shallow ? fitsh_dL : fit_dL, k, 0, 255,
               Rule::above_bound, 0.9);
    r.label(group, "nm", {250, 21, 20, 16});
    r.label(group, "max. Iterations", {276, 21, 86, 16});
    // The edit takes the whole int32_t range, and the rule then raises a negative count to 0: -5
    // becomes 0.
    whole_edit(r, names[3], group, {364, 18, 50, 21}, shallow ? MaxItersh : MaxIter, k,
               std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
               Rule::raise_to_bound, 0);
}
// One line of an estimate: "at" (or "and") a wavelength "+/-" a half width
// "nm", enabled while its estimate is ticked.
void wavelength_line(Builder& r, const std::string& label_name, const std::string& parent, const char* first, int top,
                     const std::string& lambda, Field lambda_field, int lambda_index, const std::string& half,
                     Field half_field, int half_index, uint8_t half_digits, Builder::Predicate enabled) {
    // Remembers where the line starts, so that enable_from at the end can give its condition to
    // the labels and edits added in between. A control added after that call would not follow the
    // tick box.
    const std::size_t line = r.size();
    r.label(parent, first, {28, top + 3, 24, 16}, label_name);
    Row& l = r.real(lambda, parent, {56, top, 50, 21}, lambda_field, 3, lambda_index);
    // The centre wavelength is held between the two grid limits of the copy. The half width below
    // takes the absolute value instead, so -5 becomes 5.
    l.rule = Rule::within_others;
    l.other = grid_min;
    l.other2 = grid_max;
    r.label(parent, "+/-", {112, top + 3, 22, 16}, label_name + "_pm");
    r.real(half, parent, {136, top, 44, 21}, half_field, half_digits, half_index).rule = Rule::absolute;
    r.label(parent, "nm", {184, top + 3, 20, 16}, label_name + "_nm");
    r.enable_from(line, enabled);
}
// The Ed file: "File:", the name, "...", and the header and column edits,
// enabled while the measurement is used.
void Ed_file(Builder& r, const std::string& parent, int top, const std::string& suffix) {
    // Called for two tabs with different suffixes, which keep the control names apart. Both sets
    // edit the one copy().Ed, and both buttons raise pick_Ed.
    const std::size_t first = r.size();
    r.label(parent, "File:", {8, top + 3, 28, 16}, "LabelEdFile" + suffix);
    // This edit has no field behind it, so fill() does not supply its text; update_parameterlist
    // and couple write the name into it.
    r.text("EditEdFile" + suffix, parent, {40, top, 340, 21});
    r.button("ButtonEdFile" + suffix, parent, "...", {386, top - 1, 30, 23}, pick_Ed);
    const int line = top + 30;
    r.label(parent, "header lines", {8, line + 3, 70, 16}, "LabelEdHeader" + suffix);
    // The upper limit of 65535 is the most the uint16_t header field holds. Columns stop at 255,
    // because the record stores them in one byte.
    whole_edit(
        r, "EditHeaderEd" + suffix, parent, {80, line, 40, 21},
        [](FitTuningCopy& c, int) -> FieldRef { return &c.Ed.header; }, 0, 0, max_header_lines);
    r.label(parent, "X-Column", {134, line + 3, 56, 16}, "LabelEdX" + suffix);
    whole_edit(
        r, "EditXColEd" + suffix, parent, {192, line, 36, 21},
        [](FitTuningCopy& c, int) -> FieldRef { return &c.Ed.x_column; }, 0, 0, max_column);
    r.label(parent, "Y-Column", {242, line + 3, 56, 16}, "LabelEdY" + suffix);
    whole_edit(
        r, "EditYColEd" + suffix, parent, {300, line, 36, 21},
        [](FitTuningCopy& c, int) -> FieldRef { return &c.Ed.y_column; }, 0, 0, max_column);
    r.enable_from(first, use_Ed_on);
}

std::vector<Row> rows_of() {
    Builder r;
    r.label("", "Settings for all spectrum types", {8, 4, 300, 16}).bold = true;
    r.pages("PageControlAll", "", {8, 22, client_width - 16, 150});
    // The captions double as parent names further down, blanks included ("Tab_Final Fit"), so both
    // must change together. The order counts too: tab_residual is the index 2 of "Residual".
    for (const char* tab : {"Initial values", "Final Fit", "Residual", "Weights"})
        r.tab(std::string("Tab_") + tab, "PageControlAll", tab);
    r.check("CheckINI", "Tab_Initial values", "identical for all spectra", {12, 16, 200, 18},
            [](FitTuningCopy& c, int) -> FieldRef { return &c.settings.fl_b_Reset; });

    const std::string final_fit = "Tab_Final Fit";
    r.label(final_fit, "wavelength range from", {12, 19, 130, 16});
    // The final fit uses entry 4 of the deep arrays, which none of the interval groups touches.
    range_end(r, "fmin_4", final_fit, {146, 16, 50, 21}, fit_min, 4, Rule::lower_to_other, fit_max);
    r.label(final_fit, "to", {202, 19, 14, 16});
    range_end(r, "fmax_4", final_fit, {220, 16, 50, 21}, fit_max, 4, Rule::raise_to_other, fit_min);
    r.label(final_fit, "nm", {276, 19, 20, 16});
    r.label(final_fit, "data interval", {12, 49, 130, 16});
    whole_edit(r, "dk_4", final_fit, {146, 46, 50, 21}, fit_dL, 4, 0, 255, Rule::above_bound, 0.9);
    r.label(final_fit, "nm", {202, 49, 20, 16});
    r.label(final_fit, "Maximum number of iterations", {12, 79, 180, 16});
    whole_edit(r, "Iter_all", final_fit, {196, 76, 60, 21}, MaxIter, 4,
               std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
               Rule::raise_to_bound, 0);

    const std::string residual = "Tab_Residual";
    r.group("Residuum", residual, "Minimize", {8, 4, 230, 82});
    const char* items[] = {"Least squares             |m-f|^2", "Absolute differences   |m-f|",
                           "Relative differences    |1-f/m|"};
    for (int i = 0; i < 3; ++i)
        r.radio("Residuum_" + std::to_string(i), "Residuum", items[i], {10, 18 + 20 * i, 210, 18},
                [](FitTuningCopy& c, int) -> FieldRef { return &c.settings.res_mode; }, i);
    r.label(residual, "m = measurement, f = fit    ", {12, 92, 200, 16});
    r.check("CheckLn", residual, "y-values logarithmic", {256, 12, 180, 18},
            [](FitTuningCopy& c, int) -> FieldRef { return &c.settings.fl_Res_log; });
    r.label(residual, "Residual <", {256, 47, 64, 16});
    // An empty text is 0, "no check"; another text that does not parse leaves the value.
    r.real("Edit_res_max", residual, {322, 44, 70, 21},
           [](FitTuningCopy& c, int) -> FieldRef { return &c.settings.res_max; }, 2).rule = Rule::empty_is_zero;
    r.label(residual, "0: no check", {322, 70, 80, 16});

    const std::string weights = "Tab_Weights";
    r.label(weights, "File:", {12, 19, 28, 16}, "LabelWeightFile");
    r.text("EditWeight", weights, {44, 16, 340, 21});
    r.button("ButtonGewFile", weights, "...", {390, 15, 30, 23}, pick_weights);
    r.label(weights, "Header lines", {12, 49, 130, 16});
    whole_edit(
        r, "EditHeaderGew", weights, {146, 46, 44, 21},
        [](FitTuningCopy& c, int) -> FieldRef { return &c.weights.header; }, 0, 0,
        max_header_lines);
    r.label(weights, "Column with x-values", {12, 75, 130, 16});
    whole_edit(
        r, "EditXColGew", weights, {146, 72, 44, 21},
        [](FitTuningCopy& c, int) -> FieldRef { return &c.weights.x_column; }, 0, 0, max_column);
    r.label(weights, "Column with y-values", {12, 101, 130, 16});
    whole_edit(
        r, "EditYColGew", weights, {146, 98, 44, 21},
        [](FitTuningCopy& c, int) -> FieldRef { return &c.weights.y_column; }, 0, 0, max_column);

    r.label("", "Settings for individual spectrum types", {8, 180, 300, 16}).bold = true;
    r.pages("RegTuning", "", {8, 198, client_width - 16, 382});
    for (const char* tab : {"TabEd", "TabR_deep", "TabR_shallow", "TabRrs"}) {
        const std::string name = tab;
        // The deep and the shallow tab may share a caption, since FormCreate shows just one of
        // them.
        const char* caption = name == "TabEd"    ? "Irradiance"
                              : name == "TabRrs" ? "Remote sensing reflectance"
                                                 : "Irradiance reflectance";
        r.tab(name, "RegTuning", caption);
    }
    // One flag has a box on two tabs. Both boxes raise the coupling use_Ed, through which
    // show_use_Ed brings the other one into line.
    auto use_Ed_field = [](FitTuningCopy& c, int) -> FieldRef { return &c.settings.fl_use_Ed; };

    r.group("GroupEd", "TabEd", "Subsurface downwelling irradiance", {8, 6, 425, 104});
    r.check("CheckEdUseEd", "GroupEd", "use Ed measurement (no fit of Ed, only of R)", {8, 18, 380, 18},
            use_Ed_field, use_Ed);
    Ed_file(r, "GroupEd", 44, "2");
    interval(r, "GroupPreZ", "TabEd", "Pre-Fit z", 118, {"Editz_Lmin", "Editz_Lmax", "Editz_dL", "Editz_Iter"}, 2,
             false);

    const std::string deep = "TabR_deep";
    r.label(deep, "deep water", {8, 6, 120, 16}).bold = true;
    r.check("CheckAnX", deep, "Analytic estimate of C_X and C_Mie", {8, 26, 380, 18},
            [](FitTuningCopy& c, int) -> FieldRef { return &c.settings.fl_anX_R; });
    const Builder::Predicate anX = [](const FitTuningCopy& c) { return c.settings.fl_anX_R; };
    const Builder::Predicate anCY = [](const FitTuningCopy& c) { return c.settings.fl_anCY_R; };
    auto Lf = [](FitTuningCopy& c, int k) -> FieldRef { return &c.settings.LambdaLf[static_cast<std::size_t>(k)]; };
    auto dLf = [](FitTuningCopy& c, int k) -> FieldRef { return &c.settings.dLambdaLf[static_cast<std::size_t>(k)]; };
    auto PY = [](FitTuningCopy& c, int k) -> FieldRef { return &c.settings.LambdaPY[static_cast<std::size_t>(k)]; };
    auto dPY = [](FitTuningCopy& c, int k) -> FieldRef { return &c.settings.dLambdaPY[static_cast<std::size_t>(k)]; };
    wavelength_line(r, "LabelIR", deep, "at", 48, "LambdaIR", Lf, 1, "dLambdaIR", dLf, 1, 2, anX);
    wavelength_line(r, "LabelIR2", deep, "and", 72, "LambdaIR2", Lf, 2, "dLambdaIR2", dLf, 2, 2, anX);
    r.check("CheckAnCY", deep, "Analytic estimate of C[0] and C_Y", {8, 102, 380, 18},
            [](FitTuningCopy& c, int) -> FieldRef { return &c.settings.fl_anCY_R; });
    wavelength_line(r, "LabelCY_1", deep, "at", 124, "LambdaCY_1", PY, 1, "dLambdaCY_1", dPY, 1, 2, anCY);
    wavelength_line(r, "LabelCY_2", deep, "and", 148, "LambdaCY_2", PY, 2, "dLambdaCY_2", dPY, 2, 2, anCY);
    interval(r, "GroupPreXY", deep, "Pre-Fit of C_X, C_Mie and C_Y", 180, {"fmin_XY", "fmax_XY", "df_XY", "Iter_XY"},
             2, false);
    interval(r, "GroupPreCYS", deep, "Pre-Fit of C[0], C_Y and S", 234,
             {"fmin_CYS", "fmax_CYS", "df_CYS", "Iter_CYS"}, 3, false);

    const std::string shallow = "TabR_shallow";
    r.label(shallow, "shallow water", {8, 6, 120, 16}).bold = true;
    r.check("CheckAnzB", shallow, "Analytic estimate of zB", {8, 26, 380, 18},
            [](FitTuningCopy& c, int) -> FieldRef { return &c.settings.fl_anzB; });
    wavelength_line(r, "LabelzB", shallow, "at", 48, "Edit_LambdazB",
                    [](FitTuningCopy& c, int) -> FieldRef { return &c.settings.LambdazB; }, 0, "Edit_dLambdazB",
                    [](FitTuningCopy& c, int) -> FieldRef { return &c.settings.dLambdazB; }, 0, 2,
                    [](const FitTuningCopy& c) { return c.settings.fl_anzB; });
    interval(r, "GroupNest", shallow, " C[0] and C_Y by nested intervals and fit of absorption spectrum ", 78,
             {"nest_minSh", "nest_maxSh", "dnest_sh", "Iter_nest"}, 1, true);
    r.check("CheckAnXsh", shallow, "Analytic estimate of C_L and C_S", {8, 132, 380, 18},
            [](FitTuningCopy& c, int) -> FieldRef { return &c.settings.fl_anX_Rsh; });
    wavelength_line(r, "LabelIRsh", shallow, "at", 154, "LambdaIRsh",
                    [](FitTuningCopy& c, int) -> FieldRef { return &c.settings.LambdaLfsh; }, 0, "dLambdaIRsh",
                    [](FitTuningCopy& c, int) -> FieldRef { return &c.settings.dLambdaLfsh; }, 0, 3,
                    [](const FitTuningCopy& c) { return c.settings.fl_anX_Rsh; });
    interval(r, "GroupPreXYsh", shallow, " Pre-Fit of C_L, C_S and C_Y ", 186,
             {"fmin_XYsh", "fmax_XYsh", "df_XYsh", "Iter_XYsh"}, 2, true);
    interval(r, "GroupPreCYSsh", shallow, " Pre-Fit of C[0], C_Y and S ", 240,
             {"fmin_CYSsh", "fmax_CYSsh", "df_CYSsh", "Iter_CYSsh"}, 3, true);

    const std::string rrs = "TabRrs";
    r.label(rrs, "deep water", {8, 6, 120, 16}).bold = true;
    r.check("CheckRrsUseEd", rrs, "use Ed measurement (for wavelength-dependent surface reflections)",
            {8, 26, 420, 18}, use_Ed_field, use_Ed);
    Ed_file(r, rrs, 50, "");
    interval(r, "GroupPreEd", rrs, "Pre-Fit Ed measurement", 112, {"fmin_1", "fmax_1", "dk_1", "Iter_1"}, 1, false);
    // interval takes no condition, so it is set on the finished group: a prefit of the Ed
    // measurement needs the measurement in use.
    r["GroupPreEd"].enabled_when = use_Ed_on;
    interval(r, "GroupPreIR", rrs, "Pre-Fit Infrared", 166, {"fmin_2", "fmax_2", "dk_2", "Iter_2"}, 2, false);
    interval(r, "GroupPreBlue", rrs, "Pre-Fit Blue", 220, {"fmin_3", "fmax_3", "dk_3", "Iter_3"}, 3, false);

    r.ok_cancel({client_width / 2 - 100, 590, 90, 26}, {client_width / 2 + 10, 590, 90, 26});
    return r.take();
}

// Used by the constructor and by define_temp_parameters, so both start from the same fields.
// spec_weight and spec_Ed must point to records at that time.
FitTuningCopy tuning_copy(const State& s) {
    return {s.fit_tuning, file_copy(*s.spectra.spec_weight), file_copy(*s.spectra.spec_Ed), s.data_format.xmin_grid,
            s.data_format.xmax_grid};
}

bool marked(const Fitparameters& p) { return p.fit == 1; }

// The caption of an analytic estimate of two concentrations a and b, either
// or both; empty for neither.
std::string estimate_caption(bool a, bool b, const char* a_only, const char* both, const char* b_only) {
    // With a and b both set the text ends in both, with one of them in that one's name. The empty
    // result for neither tells the caller not to use it as a caption.
    const char* names = a ? (b ? both : a_only) : (b ? b_only : nullptr);
    return names ? std::string("Analytic estimate of ") + names : std::string();
}

// The names that are on, separated by commas.
std::string joined(std::initializer_list<std::pair<bool, const char*>> names) {
    // The separator is added before a name once the list has one: C_X and C_Y without C_Mie give
    // "C_X, C_Y".
    std::string list;
    for (const auto& [on, name] : names)
        if (on) list += (list.empty() ? "" : ", ") + std::string(name);
    return list;
}

}  // namespace

TPopup_FitTuning::TPopup_FitTuning(const State& s, Services& services)
    : TableDialog("Popup_FitTuning", "Fit tuning", client_width, client_height, services, tuning_copy(s),
                  rows_of()),
      s_(s) {
    // The file names come from the picker alone: typing would change the text but not the copy, as
    // these edits have no field. They are left out of the tab order for the same reason.
    for (const char* name : {"EditWeight", "EditEdFile", "EditEdFile2"}) {
        auto& e = get<vcl::Edit>(name);
        e.read_only = true;
        e.tab_stop = false;
    }
    get<vcl::Control>("EditWeight").set_enabled(false);
}

void TPopup_FitTuning::FormCreate() {
    define_temp_parameters();
    update_parameterlist();
    // Deep and shallow water exclude each other, so one of the two tabs is shown, according to the
    // mode at the time the dialog opens.
    get<vcl::TabSheet>("TabR_deep").set_tab_visible(!s_.mode.fl_shallow);
    get<vcl::TabSheet>("TabR_shallow").set_tab_visible(s_.mode.fl_shallow);
    get<vcl::PageControl>("PageControlAll").set_active_page(tab_residual);
    // The index counts from 0 and includes the hidden tab: TabEd 0, TabR_deep 1, TabR_shallow 2,
    // TabRrs 3.
    get<vcl::PageControl>("RegTuning").set_active_page(tab_Rrs);
}

void TPopup_FitTuning::define_temp_parameters() { copy() = tuning_copy(s_); }

void TPopup_FitTuning::update_parameterlist() {
    // Everything below builds on the copy, so define_temp_parameters must have run. The row
    // conditions come last, when the values they depend on are in place.
    fill();
    get<vcl::Edit>("EditWeight").set_text(copy().weights.name);
    get<vcl::Edit>("EditEdFile").set_text(copy().Ed.name);
    get<vcl::Edit>("EditEdFile2").set_text(copy().Ed.name);
    rebuild_captions();
    show_use_Ed();
    apply_row_rules();
}

// Adapts captions and visible controls to the parameters marked for fitting. It reads the flags
// from the state, not from the copy, so it reflects what the fit parameters were when the dialog
// was filled.
void TPopup_FitTuning::rebuild_captions() {
    const State& s = s_;
    bool any_C = false;
    // One marked record in C is enough, whichever it is; the captions then name the group "C[0]".
    for (const Fitparameters& c : s.params.C) any_C = any_C || marked(c);
    const bool X = marked(s.params.C_X), Mie = marked(s.params.C_Mie), Y = marked(s.params.C_Y), S = marked(s.params.S);

    std::string anX = estimate_caption(X, Mie, "C_X ", "C_X and C_Mie", "C_Mie");
    // The shallow box gets its text before " and f" is added below, as that addition concerns the
    // deep estimate alone.
    if (!anX.empty()) get<vcl::CheckBox>("CheckAnXsh").set_caption(anX);
    const bool with_f = marked(s.params.f) && s.model_options.Model_f == 0;
    // Starting again from the design caption removes what an earlier call may have left in the
    // box. With C_X, C_Mie and f marked and Model_f at 0, the result is "Analytic estimate of C_X
    // and C_Mie and f".
    if (anX.empty()) anX = row("CheckAnX")->caption;  // the design caption
    if (with_f) anX += " and f";
    get<vcl::CheckBox>("CheckAnX").set_caption(anX);
    // The second wavelength line appears only when f is estimated too. The names ending in _pm and
    // _nm are those wavelength_line forms from the label name.
    for (const char* c : {"LabelIR2", "LambdaIR2", "LabelIR2_pm", "dLambdaIR2", "LabelIR2_nm"})
        get<vcl::Control>(c).set_visible(with_f);

    const std::string anCY = estimate_caption(any_C, Y, "C[0] ", "C[0] and C_Y", "C_Y");
    if (!anCY.empty()) get<vcl::CheckBox>("CheckAnCY").set_caption(anCY);

    const std::string xy = joined({{X, "C_X"}, {Mie, "C_Mie"}, {Y, "C_Y"}});
    get<vcl::Panel>("GroupPreXY").set_caption("Pre-fit of " + xy);
    // The shortest name in this list has three characters, so the test hides the group exactly
    // when nothing is marked.
    get<vcl::Control>("GroupPreXY").set_visible(xy.size() > 1);
    const std::string cys = joined({{any_C, "C[0]"}, {Y, "C_Y"}, {S, "S"}});
    get<vcl::Panel>("GroupPreCYS").set_caption("Pre-fit of " + cys);
    // Here the same test also hides the group when S alone is marked, since "S" is one character
    // long; "C_Y, S" shows it.
    get<vcl::Control>("GroupPreCYS").set_visible(cys.size() > 1);
}

// Sets both boxes from the copy, whichever of them was clicked, so the two tabs agree.
void TPopup_FitTuning::show_use_Ed() {
    const bool on = copy().settings.fl_use_Ed;
    get<vcl::CheckBox>("CheckRrsUseEd").set_checked(on);
    get<vcl::CheckBox>("CheckEdUseEd").set_checked(on);
}

void TPopup_FitTuning::couple(int id) {
    switch (id) {
        case use_Ed:
            show_use_Ed();
            break;
        case pick_weights:
            // The picker starts at the name in the record, not at one picked since the dialog
            // opened. When it is cancelled the copy keeps its name, and the edit is written with
            // the same text again.
            if (const auto chosen = pick_file(services(), s_.session.path_exe, "Load file with weighting factors",
                                              s_.spectra.spec_weight->FName, 255))
                copy().weights.name = *chosen;
            get<vcl::Edit>("EditWeight").set_text(copy().weights.name);
            break;
        case pick_Ed:
            if (const auto chosen = pick_file(services(), s_.session.path_exe, "Load downwelling irradiance spectrum",
                                              s_.spectra.spec_Ed->FName, 255))
                copy().Ed.name = *chosen;
            // Both tabs show the file, so both edits need the new name.
            get<vcl::Edit>("EditEdFile").set_text(copy().Ed.name);
            get<vcl::Edit>("EditEdFile2").set_text(copy().Ed.name);
            break;
        default:
            break;
    }
}

std::optional<std::string> TPopup_FitTuning::set_temp_parameters(State& s) const {
    // Stored first, because the test of fl_use_Ed below reads the flag from s.
    s.fit_tuning = copy().settings;
    // Unlike commit_file, this does not compare old and new values: with the Ed measurement in
    // use, its file is read at each call. The weights file has its name and format stored here but
    // is not read.
    const auto store = [](Attr_spec& spec, const SpectrumFileCopy& c) {
        spec.FName = c.name;
        spec.Header = c.header;
        // The cast to one byte loses nothing, as the column edits stop at max_column, 255.
        spec.XColumn = static_cast<uint8_t>(c.x_column);
        spec.YColumn = static_cast<uint8_t>(c.y_column);
    };
    store(*s.spectra.spec_weight, copy().weights);
    store(*s.spectra.spec_Ed, copy().Ed);
    // Without the Ed measurement nothing is read and no error can arise; the file names are stored
    // all the same.
    if (!s.fit_tuning.fl_use_Ed) return std::nullopt;
    // When the read fails, the settings and file formats written above stay in s, and the message
    // goes to the caller. finish_input_spectrum is reached after a successful read only.
    if (!read_model_spectrum(s, *s.spectra.spec_Ed))
        return s.run.msg_input_error.empty() ? "ERROR reading file " + s.spectra.spec_Ed->FName : s.run.msg_input_error;
    finish_input_spectrum(s, *s.spectra.spec_Ed);  // as a load of the input spectra does
    return std::nullopt;
}

}  // namespace tavo
