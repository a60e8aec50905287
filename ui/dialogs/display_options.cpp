/*
 * Runs two option dialogs, one for the plot's axes, grid, dots and background colour, the other
 * for general switches and the factors of three spectra. Both are built from row tables whose
 * small functions tie a control to a field of a working copy, so edits reach the settings only
 * when the copy is written back. The background colour is the exception: it is no part of the copy
 * and changes the settings as soon as it is chosen. In the display dialog FormCreate reloads the
 * copy and fills the controls, couple reacts to clicks, refuse_ok checks the axis ranges, and
 * copy_to hands the values over.
 */
#include "ui/dialogs/display_options.h"

#include "ui/vcl/rows.h"

namespace tavo {

namespace {

using vcl::FieldRef;
using vcl::Kind;
using vcl::Rule;
using DisplayBuilder = vcl::RowBuilder<DisplayOptions>;
using DisplayRow = DisplayBuilder::Row;
using GeneralRow = vcl::DialogRow<GeneralSettings>;

// Couplings of "Display options".
constexpr int grid_clicked = 1, choose_background = 2;

constexpr int display_width = 324, display_height = 304;

// The eight custom colours the colour chooser offers.
constexpr Services::CustomColours custom_colours{0xE1FFFF, 0xC4FFFF, 0xF3E8FF, 0xF2F2F2,
                                                 0xC1FFC1, 0xB9DCFF, 0x5FAFAF, 0xF3F4CC};

// The y range is set by hand unless autoscaled; the dot settings count while dots are shown.
bool y_by_hand(const DisplayOptions& c) { return !c.fl_autoscale; }
bool dots_shown(const DisplayOptions& c) { return c.fl_dots; }

// An edit of an axis end, kept within its limit by rule.
void axis_end(DisplayBuilder& r, const char* name, vcl::Bounds cell, vcl::RowBuilder<DisplayOptions>::Field field,
              Rule rule, vcl::RowBuilder<DisplayOptions>::Field limit) {
    // The limit is given as a field of the working copy, not as a number, so it follows the limits
    // loaded by display_copy. With xmin_lim at 300, an entry of 250 for xmin is raised to 300.
    DisplayRow& e = r.real(name, "", cell, field, 3);
    e.rule = rule;
    e.other = limit;
}

// Builds the rows in Tab order. The names given here are looked up again as strings in FormCreate
// and couple, so a renamed control must be renamed there too.
std::vector<DisplayRow> display_rows() {
    DisplayBuilder r;
    r.label("", "xmin =", {12, 12, 44, 16}, "Label_xmin").bold = true;
    axis_end(r, "Edit_xmin", {60, 9, 80, 21}, [](DisplayOptions& c, int) -> FieldRef { return &c.xxu; },
             Rule::raise_to_other, [](DisplayOptions& c, int) -> FieldRef { return &c.xmin_lim; });
    r.label("", "xmax =", {172, 12, 44, 16}, "Label_xmax").bold = true;
    axis_end(r, "Edit_xmax", {222, 9, 80, 21}, [](DisplayOptions& c, int) -> FieldRef { return &c.xxo; },
             Rule::lower_to_other, [](DisplayOptions& c, int) -> FieldRef { return &c.xmax_lim; });
    r.label("", "ymin =", {12, 42, 44, 16}, "Label_ymin").bold = true;
    axis_end(r, "Edit_ymin", {60, 39, 80, 21}, [](DisplayOptions& c, int) -> FieldRef { return &c.yyu; },
             Rule::raise_to_other, [](DisplayOptions& c, int) -> FieldRef { return &c.ymin_lim; });
    r.label("", "ymax =", {172, 42, 44, 16}, "Label_ymax").bold = true;
    axis_end(r, "Edit_ymax", {222, 39, 80, 21}, [](DisplayOptions& c, int) -> FieldRef { return &c.yyo; },
             Rule::lower_to_other, [](DisplayOptions& c, int) -> FieldRef { return &c.ymax_lim; });
    // The labels are switched together with their edits, so the whole y range greys out while
    // autoscale is on.
    for (const char* name : {"Label_ymin", "Edit_ymin", "Label_ymax", "Edit_ymax"}) r[name].enabled_when = y_by_hand;
    // The controls are made, and so reached with Tab, as they stand on
    // screen: the left column top down with the dot settings below it,
    // then the right column. They are filled in another order (FormCreate).
    r.check("CheckBoxAutoscale", "", "autoscale", {12, 74, 140, 18},
            [](DisplayOptions& c, int) -> FieldRef { return &c.fl_autoscale; });
    // The only box here with a coupling: switching the grid off must also clear the subgrid flag,
    // which couple does.
    r.check("CheckBoxGrid", "", "display grid", {12, 98, 140, 18},
            [](DisplayOptions& c, int) -> FieldRef { return &c.fl_grid; }, grid_clicked)
        .initially = true;
    r.check("CheckBoxSubgrid", "", "display subgrid", {12, 122, 140, 18},
            [](DisplayOptions& c, int) -> FieldRef { return &c.fl_subgrid; });
    r.check("CheckBoxDots", "", "show dots", {12, 146, 140, 18},
            [](DisplayOptions& c, int) -> FieldRef { return &c.fl_dots; });
    // Remembers where the dot settings begin, so that one call can give the rows from here on
    // their common enabling rule.
    const std::size_t dots = r.size();
    r.label("", "if number of data points <", {32, 174, 160, 16}, "Label_Nmax");
    // 0..65535, the range of the 16-bit setting.
    r.whole("EditNmax", "", {200, 171, 60, 21}, [](DisplayOptions& c, int) -> FieldRef { return &c.tdotMaxN; }, 0,
            65535);
    r.label("", "dot size =", {32, 200, 160, 16}, "Label_dotsize");
    // Two limits act on this edit: it accepts whole numbers from 0 to 65535, and the rule then
    // lowers the value to 100 at most, so 250 becomes 100.
    DisplayRow& size = r.whole("EditDotSize", "", {200, 197, 60, 21},
                               [](DisplayOptions& c, int) -> FieldRef { return &c.tdotsize; }, 0, 65535);
    size.rule = Rule::lower_to_bound;
    size.bound = 100;
    // Must stand before the filename and path boxes are added, or these would be enabled only
    // while dots are shown as well.
    r.enable_from(dots, dots_shown);
    r.check("CheckBoxFileName", "", "display filename", {172, 74, 140, 18},
            [](DisplayOptions& c, int) -> FieldRef { return &c.fl_ShowFilename; });
    r.check("CheckBoxPath", "", "display path", {172, 98, 140, 18},
            [](DisplayOptions& c, int) -> FieldRef { return &c.fl_path; });
    r.label("", "Background Color", {12, 234, 110, 16}, "Label_bk");
    // The swatch has no field in the working copy; FormCreate and couple set its colour by hand.
    r.swatch("ShapeBk", "", {130, 230, 50, 22});
    r.button("ButtonBk", "", "set", {192, 229, 50, 24}, choose_background);
    r.ok_cancel({62, 268, 90, 26}, {172, 268, 90, 26});
    return r.take();
}

// Takes the axis ends over in single precision, the form in which the edits hold them. The limits
// are copied along only for the edits' rules and are not written back. Designated initialisers
// must follow the order in which DisplayOptions declares its fields, so a new field has to be
// inserted at its declared place.
DisplayOptions display_copy(const Settings& s) {
    return {.xxu = static_cast<float>(s.display.xmin),
            .xxo = static_cast<float>(s.display.xmax),
            .tdotsize = static_cast<uint16_t>(s.display.dotsize),
            .tdotMaxN = s.display.dotMaxN,
            .yyu = static_cast<float>(s.display.ymin),
            .yyo = static_cast<float>(s.display.ymax),
            .fl_grid = s.display.fl_grid,
            .fl_dots = s.display.fl_dots,
            .fl_subgrid = s.display.fl_subgrid,
            .fl_autoscale = s.display.fl_autoscale,
            .fl_ShowFilename = s.display.fl_ShowFilename,
            .fl_path = s.display.fl_path,
            .xmin_lim = static_cast<double>(s.limits.xmin_lim),
            .xmax_lim = static_cast<double>(s.limits.xmax_lim),
            .ymin_lim = s.limits.ymin_lim,
            .ymax_lim = s.limits.ymax_lim};
}

// 320 by 206 is the size of the whole window; the dialog is built from its client size, so the
// frame is taken off.
constexpr int general_width = 320 - vcl::dialog_frame_width, general_height = 206 - vcl::dialog_frame_height;

// The factor edits carry no enabling rule, so a factor can be typed while its box is clear; flag
// and value are kept independently of each other.
std::vector<GeneralRow> general_rows() {
    vcl::RowBuilder<GeneralSettings> r;
    // A spectrum's line: the box that multiplies it and the factor.
    const auto factor = [&r](const char* check, const char* caption, const char* edit, int top,
                             vcl::RowBuilder<GeneralSettings>::Field flag,
                             vcl::RowBuilder<GeneralSettings>::Field value) {
        r.check(check, "", caption, {12, top, 200, 18}, flag);
        r.real(edit, "", {224, top - 2, 70, 21}, value, 5);
    };
    r.check("CheckBoxSaveINI", "", "save INI file automatically", {12, 12, 200, 18},
            [](GeneralSettings& c, int) -> FieldRef { return &c.fl_ini; });
    factor("CheckBox_E_factor", "multiply spectrum Ed with factor", "Edit_Ed_factor", 50,
           [](GeneralSettings& c, int) -> FieldRef { return &c.fl_Ed; },
           [](GeneralSettings& c, int) -> FieldRef { return &c.mult_Ed; });
    factor("CheckBox_E0_factor", "multiply spectrum E0 with factor", "Edit_E0_factor", 78,
           [](GeneralSettings& c, int) -> FieldRef { return &c.fl_E0; },
           [](GeneralSettings& c, int) -> FieldRef { return &c.mult_E0; });
    factor("CheckBox_Rrs", "multiply spectrum Rrs with factor", "Edit_Rrs_factor", 106,
           [](GeneralSettings& c, int) -> FieldRef { return &c.fl_Rrs; },
           [](GeneralSettings& c, int) -> FieldRef { return &c.mult_Rrs; });
    r.ok_cancel({52, 134, 90, 26}, {162, 134, 90, 26});
    return r.take();
}

}  // namespace

TFormDisplay::TFormDisplay(State& s, Services& services)
    : TableDialog("FormDisplay", "Display options", display_width, display_height, services, display_copy(s),
                  display_rows()),
      s_(s) {}

// Reads the settings anew, so the dialog shows their present state even if they changed after
// construction.
void TFormDisplay::FormCreate() {
    copy() = display_copy(s_);
    // The edits, then the boxes in the order grid, dots, subgrid, autoscale,
    // filename, path: the grid's click rule clears the subgrid before the
    // subgrid box is set, so that box keeps its look.
    for (const char* name : {"Edit_xmin", "Edit_xmax", "Edit_ymin", "Edit_ymax", "EditDotSize", "EditNmax",
                             "CheckBoxGrid", "CheckBoxDots", "CheckBoxSubgrid", "CheckBoxAutoscale",
                             "CheckBoxFileName", "CheckBoxPath"})
        fill_row(*row(name));
    get<vcl::Swatch>("ShapeBk").set_colour(s_.display.color_bk);
    // The rows were filled one at a time, so the enabling rules are applied once at the end, when
    // the autoscale and dots flags they depend on are in place.
    apply_row_rules();
}

// Receives the coupling numbers set in display_rows; other ids need no action.
void TFormDisplay::couple(int id) {
    switch (id) {
        case grid_clicked:
            // Without the grid there is no subgrid; the subgrid box keeps its look.
            if (!copy().fl_grid) copy().fl_subgrid = false;
            break;
        case choose_background: {
            // The chooser gets a fresh copy of the eight colours, so a change made to them there
            // is not carried over to the next opening. If no colour is returned, the setting and
            // the swatch both stay as they are.
            Services::CustomColours custom = custom_colours;
            if (const std::optional<uint32_t> c = services().choose_colour_with_custom(s_.display.color_bk, custom)) {
                s_.display.color_bk = *c;  // at once: Cancel keeps the new colour
                get<vcl::Swatch>("ShapeBk").set_colour(*c);
            }
            break;
        }
        default:
            break;
    }
}

// A returned text refuses OK and gives the reason; nullopt lets it pass. The tests are written as
// "not below" so that equal ends are refused too, for example xmin = xmax = 400, and likewise a
// value that is not a number, for which a plain >= would be false. The y range is not tested while
// autoscale is on, since its edits are then disabled and the user could not correct it.
std::optional<std::string> TFormDisplay::refuse_ok() {
    const DisplayOptions& c = copy();
    if (!(c.xxu < c.xxo))
        return "The x axis needs xmin below xmax (xmin = " + format_significant(c.xxu, 6) +
               ", xmax = " + format_significant(c.xxo, 6) + ").";
    if (!c.fl_autoscale && !(c.yyu < c.yyo))
        return "The y axis needs ymin below ymax (ymin = " + format_significant(c.yyu, 6) +
               ", ymax = " + format_significant(c.yyo, 6) + ").";
    return std::nullopt;
}

// Writes the y range even while autoscale is on, so the bounds set by hand are there again when
// autoscale is switched off. The background colour is absent because couple has already stored it.
void TFormDisplay::copy_to(Settings& s) const {
    const DisplayOptions& c = copy();
    s.display.xmin = c.xxu;
    s.display.xmax = c.xxo;
    s.display.ymin = c.yyu;
    s.display.ymax = c.yyo;
    // The copy holds the size unsigned and the cast makes it signed again; sizes up to the edit's
    // bound of 100 pass through unchanged.
    s.display.dotsize = static_cast<int16_t>(c.tdotsize);
    s.display.dotMaxN = c.tdotMaxN;
    s.display.fl_grid = c.fl_grid;
    s.display.fl_dots = c.fl_dots;
    s.display.fl_subgrid = c.fl_subgrid;
    s.display.fl_autoscale = c.fl_autoscale;
    s.display.fl_ShowFilename = c.fl_ShowFilename;
    s.display.fl_path = c.fl_path;
}

// Needs no coupling and no check on OK, so the working copy is the general settings themselves and
// the state is not kept.
TFormGeneral::TFormGeneral(const State& s, Services& services)
    : TableDialog("FormGeneral", "General options", general_width, general_height, services,
                  s.general, general_rows()) {}

// The state is passed in again because the dialog holds no reference to it. The copy must be
// replaced before fill, which takes the values of the controls from it.
void TFormGeneral::FormCreate(const State& s) {
    copy() = s.general;
    fill();
}

}  // namespace tavo
