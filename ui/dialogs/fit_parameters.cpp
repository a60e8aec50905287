/*
 * Builds and runs the dialog from one table. tabs() lists the parameters tab by tab; rows_of turns
 * them into controls, couple finds in it the records a default button resets, and row_numbers
 * derives from it what is written back. Edits act on the dialog's copy of the records, and s
 * changes in set_temp_parameters alone. FormCreate has to run first, since it fills the copy and
 * then the controls.
 */
#include "ui/dialogs/fit_parameters.h"

#include <string>

#include "core/numbers.h"
#include "ui/vcl/rows.h"

namespace tavo {

namespace {

using Builder = vcl::RowBuilder<ParameterRecords>;
using Row = Builder::Row;
using vcl::FieldRef;
using vcl::Kind;
using vcl::Rule;

// One parameter row: description and unit, and the names of its check box
// and of its start, minimum and maximum edits.
struct ParameterRow {
    // The key that ties a row together: it finds the record through by_number, the caption in
    // s.par.name and the names of the two labels.
    int number;
    const char* description;
    const char* unit;
    std::string fit, start, min, max;
};

// Derives the control names from the stem: "sun" gives "sun_fit", "sun_0", "sun_min" and
// "sun_max". Rows that do not follow this pattern, such as "Cp_fit" with "CP_0", are spelled out
// in tabs().
ParameterRow regular(int number, const char* description, const char* unit, const std::string& stem) {
    return {number, description, unit, stem + "_fit", stem + "_0", stem + "_min", stem + "_max"};
}

struct Tab {
    const char* name;
    const char* caption;
    const char* default_button;
    std::vector<ParameterRow> rows;
};

// Built at the first call and shared from then on. The order of the tabs carries meaning: the
// position gives the id of the default button, and FormCreate opens a page by its index, so a tab
// inserted in front shifts both.
const std::vector<Tab>& tabs() {
    static const std::vector<Tab> t = {
        {"Geometry", "Geometry", "Button_Default_Geometry",
         {regular(p_sun, "Sun zenith angle", "\u00b0", "sun"),
          regular(p_view, "Viewing angle", "\u00b0", "view"), regular(p_z, "Sensor depth", "m", "z"),
          regular(p_zB, "Bottom depth", "m", "zB"), regular(p_f, "f-factor", "1", "f"),
          regular(p_Q, "Q-factor (Eu/Lu)", "1/sr", "Q")}},
        {"Illumination", "Illumination", "Button_Default_Illumination",
         {regular(p_f_dd, "Fraction of direct irradiance", "1", "f_dd"),
          regular(p_f_ds, "Fraction of diffuse irradiance", "1", "f_ds"),
          regular(p_H_oz, "Ozone scale height", "cm", "H_oz"),
          regular(p_WV, "Water vapor scale height", "cm", "WV"), regular(p_beta, "Turbidity", "1", "beta"),
          regular(p_alpha, "Angstroem exponent of aerosols", "1", "alpha")}},
        {"Surface", "Surface", "Button_Default_Surface",
         {regular(p_rho_dd, "Reflection factor of Edd ", "1", "rho_dd"),
          regular(p_rho_ds, "Reflection factor of Eds ", "1", "rho_ds"),
          regular(p_rho_L, "Reflection factor of Ls ", "1", "rho_L"),
          regular(p_g_dd, "Fraction of Ls due to Edd", "1", "g_dd"),
          regular(p_g_dsr, "Fraction of Ls due to Edsr", "1", "g_dsr"),
          regular(p_g_dsa, "Fraction of Ls due to Edsa", "1", "g_dsa")}},
        {"Reflectance", "Water constituents", "Button_Default_WC",
         {{p_C0, "Chlorophyll a + Phaeo a", "ug/l", "Cp_fit", "CP_0", "CP_min", "CP_max"},
          regular(p_fluo, "Fluorescence quantum yield", "1", "fluo"),
          regular(p_C_X, "Suspended matter Type I", "mg/l", "CL"),
          regular(p_C_Mie, "Suspended matter Type II", "mg/l", "CMie"),
          regular(p_C_D, "Detritus absorption", "1/m", "C_D"),
          regular(p_C_Y, "Gelbstoff absorption", "1/m", "CY"),
          regular(p_S, "Gelbstoff exponent", "1/nm", "S"),
          regular(p_n, "Angstr\u00f6m exponent susp. matter", "1", "n")}},
        {"Algae", "Algae classes", "Button_Default_Algae",
         {{p_C1, "Cryptophyta \"low\"", "ug/l", "Ccl_fit", "CCl_0", "Ccl_min", "Ccl_max"},
          {p_C2, "Cryptophyta \"high\"", "ug/l", "CCh_fit", "Cch_0", "Cch_min", "CCh_max"},
          regular(p_C3, "Diatoms", "ug/l", "CD"), regular(p_C4, "Dinoflagellates", "ug/l", "CDF"),
          regular(p_C5, "Green algae", "ug/l", "CG")}},
        {"Shallow", "Ground cover", "Button_Default_Ground",
         {regular(p_fA0, "Fraction bottom albedo type 0", "1", "fA0"),
          regular(p_fA1, "Fraction bottom albedo type 1", "1", "fA1"),
          regular(p_fA2, "Fraction bottom albedo type 2", "1", "fA2"),
          regular(p_fA3, "Fraction bottom albedo type 3", "1", "fA3"),
          regular(p_fA4, "Fraction bottom albedo type 4", "1", "fA4"),
          regular(p_fA5, "Fraction bottom albedo type 5", "1", "fA5")}},
        {"Miscellaneous", "Miscellaneous", "Button_Default_Misc",
         {regular(p_T_W, "Water temperature", "\u00b0C", "TW"), regular(p_test, "test", "1", "test")}},
        {"Par_private", "Private", "Button_Default_Ed_old",
         {regular(p_alpha_d, "Weight factor Sun ", "1", "alpha_d"),
          {p_beta_d, "Weight factor Sky", "1", "beta_d_fit", "beta_d0", "beta_dmin", "beta_dmax"},
          {p_gamma_d, "Weight factor Dust ", "1", "gamma_d_fit", "gamma_0", "gamma_min", "gamma_max"},
          {p_delta_d, "Weight factor Clouds ", "1", "delta_d_fit", "delta_0", "delta_min", "delta_max"},
          regular(p_alpha_r, "Reflection factor Sun ", "1/sr", "alpha_r"),
          regular(p_beta_r, "Reflection factor Sky", "1/sr", "beta_r"),
          regular(p_gamma_r, "Reflection factor Dust ", "1/sr", "gamma_r"),
          regular(p_delta_r, "Reflection factor Clouds ", "1/sr", "delta_r")}},
    };
    return t;
}

// These accessors refer into the record of parameter n, so a row and the limit it is held against
// both work on the dialog's copy. n must be a number for which by_number finds a record.
FieldRef actual(ParameterRecords& c, int n) { return &c.by_number(n)->actual; }
FieldRef min(ParameterRecords& c, int n) { return &c.by_number(n)->min; }
FieldRef max(ParameterRecords& c, int n) { return &c.by_number(n)->max; }
FieldRef fit(ParameterRecords& c, int n) { return &c.by_number(n)->fit; }

constexpr int client_width = 603 - vcl::dialog_frame_width;
constexpr int client_height = 419 - vcl::dialog_frame_height;
constexpr int row_top = 30, row_height = 24;
constexpr int edit_width = 60;
constexpr int col_unit = 196, col_fit = 228, col_start = 320, col_min = 384, col_max = 448;
// Default buttons of the tabs have the ids 1..8.
constexpr int default_button_id = 1;

// Never true: the rows of `test` are never shown.
bool never(const ParameterRecords&) { return false; }

// The bold heading of a tab, its words over their columns; one label padded
// with blanks would drift from them in a proportional font.
void heading(Builder& r, const std::string& tab) {
    struct Heading {
        const char* suffix;
        const char* caption;
        int left, width;
    };
    // The tab's name goes into the control names because the same words stand on each tab:
    // "Geometry_header_fit" and "Algae_header_fit" stay distinct.
    for (const Heading h :
         {Heading{"parameter", "Parameter", 8, 180}, Heading{"units", "Units", col_unit, 32},
          Heading{"symbol", "Symbol", col_fit, 60}, Heading{"fit", "Fit", col_fit + 66, 26},
          Heading{"start", "Start", col_start, edit_width}, Heading{"min", "Min", col_min, edit_width},
          Heading{"max", "Max", col_max, edit_width}})
        r.label(tab, h.caption, {h.left, 6, h.width, 16}, tab + "_header_" + h.suffix).bold = true;
}

// One parameter's row: description, unit, fit box, start, minimum and maximum.
void parameter_row(Builder& r, const State& s, const std::string& tab, const ParameterRow& p, int top) {
    const std::string n = std::to_string(p.number);
    r.label(tab, p.description, {8, top + 3, 186, 16}, "Label_desc_" + n);
    r.label(tab, p.unit, {col_unit, top + 3, 28, 16}, "Label_unit_" + n);
    // The box shows the symbol from the parameter table. Its index is set separately below, since
    // fit looks up the record by it.
    Row& box = r.check(p.fit, tab, s.par.name[static_cast<std::size_t>(p.number)], {col_fit, top + 2, 86, 18}, fit);
    box.index = p.number;
    box.caption_left = true;
    // A start value below the minimum is raised to the minimum.
    Row& start = r.real(p.start, tab, {col_start, top, edit_width, 21}, actual, 3, p.number);
    start.rule = Rule::raise_to_other;
    start.other = min;
    // The two bounds keep each other in order: with a maximum of 5, a minimum typed as 7 becomes
    // 5; with a minimum of 2, a maximum typed as 1 becomes 2.
    Row& lo = r.real(p.min, tab, {col_min, top, edit_width, 21}, min, 3, p.number);
    lo.rule = Rule::lower_to_other;
    lo.other = max;
    Row& hi = r.real(p.max, tab, {col_max, top, edit_width, 21}, max, 3, p.number);
    hi.rule = Rule::raise_to_other;
    hi.other = min;
    // The row of p_test is built although it stays hidden, so its record still takes part in the
    // default button of its tab and in the write back.
    if (p.number == p_test)
        for (const std::string& name : {"Label_desc_" + n, "Label_unit_" + n, p.fit, p.start, p.min, p.max})
            r[name].visible_when = never;
}

std::vector<Row> rows_of(const State& s) {
    Builder r;
    r.pages("Model_parameters", "", {8, 8, client_width - 16, 330});
    int tab_index = 0;
    for (const Tab& tab : tabs()) {
        r.tab(tab.name, "Model_parameters", tab.caption);
        heading(r, tab.name);
        int top = row_top;
        for (const ParameterRow& p : tab.rows) {
            parameter_row(r, s, tab.name, p, top);
            top += row_height;
        }
        // The top is 8 * 24 + 30 + 8 = 230, below an eighth row, which ends at 30 + 7 * 24 + 21 =
        // 219. No tab has more than eight rows, so the button has the same place on all of them.
        r.button(tab.default_button, tab.name, "Default values", {8, 8 * row_height + row_top + 8, 100, 25},
                 default_button_id + tab_index);
        ++tab_index;
    }
    r.ok_cancel({client_width / 2 - 110, 346, 90, 26}, {client_width / 2 + 20, 346, 90, 26});
    return r.take();
}

}  // namespace

// Derived from tabs(), so a row added to the table is written back without a second list to
// maintain.
const std::vector<int>& TPopup_Fitparameters::row_numbers() {
    static const std::vector<int> numbers = [] {
        std::vector<int> v;
        for (const Tab& tab : tabs())
            for (const ParameterRow& p : tab.rows) v.push_back(p.number);
        return v;
    }();
    return numbers;
}

// rows_of reads s.par.name, so the parameter names must be in place before the dialog is built.
TPopup_Fitparameters::TPopup_Fitparameters(const State& s, Services& services)
    : TableDialog("Popup_Fitparameters", "Fit parameters", client_width, client_height, services,
                  s.params, rows_of(s)) {}

void TPopup_Fitparameters::FormCreate(const State& s) {
    define_temp_parameters(s);
    update_parameterlist();
    get<vcl::PageControl>("Model_parameters").set_active_page(2);  // "Surface"
}

// Takes over the whole set of records but fills the check boxes alone. The edits follow in
// update_parameterlist, which couple can then repeat without touching the boxes.
void TPopup_Fitparameters::define_temp_parameters(const State& s) {
    copy() = s.params;
    for (const Row& r : rows())
        if (r.kind == Kind::check) fill_row(r);
}

void TPopup_Fitparameters::update_parameterlist() {
    for (const Row& r : rows())
        if (r.kind == Kind::real_edit) fill_row(r);
    Hide_par();
}

void TPopup_Fitparameters::Hide_par() {
    get<vcl::TabSheet>("Par_private").set_tab_visible(false);
    // Evaluates the visibility conditions of the rows, which is what takes p_test off its tab.
    apply_row_rules();
}

// Copies by number instead of assigning the whole set, so parameters without a row keep what s
// holds now, not what it held when the dialog was filled.
void TPopup_Fitparameters::set_temp_parameters(State& s) const {
    for (int n : row_numbers()) *s.params.by_number(n) = *copy().by_number(n);
}

void TPopup_Fitparameters::couple(int id) {
    // An id of 3 gives tab 2, "Surface". An id below 1 turns into a huge unsigned number, so the
    // one test below rejects it along with ids past the last tab.
    const std::size_t tab = static_cast<std::size_t>(id - default_button_id);
    if (tab >= tabs().size()) return;
    for (const ParameterRow& p : tabs()[tab].rows) {
        Fitparameters& r = *copy().by_number(p.number);
        // The start value alone is reset; bounds and fit flag stay as edited.
        r.actual = r.default_;
    }
    update_parameterlist();
}

}  // namespace tavo
