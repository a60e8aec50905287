#include "ui/dialogs/display_options.h"

namespace tavo {

namespace {

using vcl::FieldRef;
using vcl::Kind;
using vcl::Rule;
using DisplayRow = vcl::DialogRow<DisplayOptions>;
using GeneralRow = vcl::DialogRow<GeneralSettings>;

// Couplings of "Display options".
constexpr int grid_clicked = 1, y_gray = 2, choose_background = 3;

constexpr int display_width = 324, display_height = 304;

// The eight custom colours the colour chooser offers.
constexpr Services::CustomColours custom_colours{0xE1FFFF, 0xC4FFFF, 0xF3E8FF, 0xF2F2F2,
                                                 0xC1FFC1, 0xB9DCFF, 0x5FAFAF, 0xF3F4CC};

std::vector<DisplayRow> display_rows() {
    auto label = [](const char* name, const char* caption, vcl::Bounds cell, bool bold = false) {
        return DisplayRow{.kind = Kind::label, .name = name, .caption = caption, .cell = cell, .bold = bold};
    };
    auto check = [](const char* name, const char* caption, vcl::Bounds cell, FieldRef (*field)(DisplayOptions&, int),
                    int coupling = 0, bool initially = false) {
        return DisplayRow{.kind = Kind::check, .name = name, .caption = caption, .cell = cell, .field = field,
                          .initially = initially, .coupling = coupling};
    };
    return {
        label("Label_xmin", "xmin =", {12, 12, 44, 16}, true),
        {.kind = Kind::real_edit, .name = "Edit_xmin", .cell = {60, 9, 80, 21},
         .field = [](DisplayOptions& c, int) -> FieldRef { return &c.xxu; }, .digits = 3,
         .rule = Rule::raise_to_other, .other = [](DisplayOptions& c, int) -> FieldRef { return &c.xmin_lim; }},
        label("Label_xmax", "xmax =", {172, 12, 44, 16}, true),
        {.kind = Kind::real_edit, .name = "Edit_xmax", .cell = {222, 9, 80, 21},
         .field = [](DisplayOptions& c, int) -> FieldRef { return &c.xxo; }, .digits = 3,
         .rule = Rule::lower_to_other, .other = [](DisplayOptions& c, int) -> FieldRef { return &c.xmax_lim; }},
        label("Label_ymin", "ymin =", {12, 42, 44, 16}, true),
        {.kind = Kind::real_edit, .name = "Edit_ymin", .cell = {60, 39, 80, 21},
         .field = [](DisplayOptions& c, int) -> FieldRef { return &c.yyu; }, .digits = 3,
         .rule = Rule::raise_to_other, .other = [](DisplayOptions& c, int) -> FieldRef { return &c.ymin_lim; }},
        label("Label_ymax", "ymax =", {172, 42, 44, 16}, true),
        {.kind = Kind::real_edit, .name = "Edit_ymax", .cell = {222, 39, 80, 21},
         .field = [](DisplayOptions& c, int) -> FieldRef { return &c.yyo; }, .digits = 3,
         .rule = Rule::lower_to_other, .other = [](DisplayOptions& c, int) -> FieldRef { return &c.ymax_lim; }},
        // The controls are made, and so reached with Tab, as they stand on
        // screen: the left column top down with the dot settings below it,
        // then the right column. They are filled in another order (FormCreate).
        check("CheckBoxAutoscale", "autoscale", {12, 74, 140, 18},
              [](DisplayOptions& c, int) -> FieldRef { return &c.fl_autoscale; }, y_gray),
        check("CheckBoxGrid", "display grid", {12, 98, 140, 18},
              [](DisplayOptions& c, int) -> FieldRef { return &c.fl_grid; }, grid_clicked, true),
        check("CheckBoxSubgrid", "display subgrid", {12, 122, 140, 18},
              [](DisplayOptions& c, int) -> FieldRef { return &c.fl_subgrid; }),
        check("CheckBoxDots", "show dots", {12, 146, 140, 18},
              [](DisplayOptions& c, int) -> FieldRef { return &c.fl_dots; }, y_gray),
        label("Label_Nmax", "if number of data points <", {32, 174, 160, 16}),
        // 0..65535, the range of the 16-bit setting.
        {.kind = Kind::whole_edit, .name = "EditNmax", .cell = {200, 171, 60, 21},
         .field = [](DisplayOptions& c, int) -> FieldRef { return &c.tdotMaxN; }, .lo = 0, .hi = 65535},
        label("Label_dotsize", "dot size =", {32, 200, 160, 16}),
        {.kind = Kind::whole_edit, .name = "EditDotSize", .cell = {200, 197, 60, 21},
         .field = [](DisplayOptions& c, int) -> FieldRef { return &c.tdotsize; }, .lo = 0, .hi = 65535,
         .rule = Rule::lower_to_bound, .bound = 100},
        check("CheckBoxFileName", "display filename", {172, 74, 140, 18},
              [](DisplayOptions& c, int) -> FieldRef { return &c.fl_ShowFilename; }),
        check("CheckBoxPath", "display path", {172, 98, 140, 18},
              [](DisplayOptions& c, int) -> FieldRef { return &c.fl_path; }),
        label("Label_bk", "Background Color", {12, 234, 110, 16}),
        {.kind = Kind::swatch, .name = "ShapeBk", .cell = {130, 230, 50, 22}},
        {.kind = Kind::button, .name = "ButtonBk", .caption = "set", .cell = {192, 229, 50, 24},
         .coupling = choose_background},
        {.kind = Kind::button, .name = "ButtonOK", .caption = "OK", .cell = {62, 268, 90, 26},
         .coupling = vcl::button_ok},
        {.kind = Kind::button, .name = "ButtonCancel", .caption = "Cancel", .cell = {172, 268, 90, 26},
         .coupling = vcl::button_cancel},
    };
}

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

constexpr int general_width = 320 - vcl::dialog_frame_width, general_height = 206 - vcl::dialog_frame_height;

std::vector<GeneralRow> general_rows() {
    auto check = [](const char* name, const char* caption, int top, FieldRef (*field)(GeneralSettings&, int)) {
        return GeneralRow{.kind = Kind::check, .name = name, .caption = caption, .cell = {12, top, 200, 18},
                          .field = field};
    };
    auto factor = [](const char* name, int top, FieldRef (*field)(GeneralSettings&, int)) {
        return GeneralRow{.kind = Kind::real_edit, .name = name, .cell = {224, top - 2, 70, 21}, .field = field,
                          .digits = 5};
    };
    return {
        check("CheckBoxSaveINI", "save INI file automatically", 12,
              [](GeneralSettings& c, int) -> FieldRef { return &c.fl_ini; }),
        check("CheckBox_E_factor", "multiply spectrum Ed with factor", 50,
              [](GeneralSettings& c, int) -> FieldRef { return &c.fl_Ed; }),
        factor("Edit_Ed_factor", 50, [](GeneralSettings& c, int) -> FieldRef { return &c.mult_Ed; }),
        check("CheckBox_E0_factor", "multiply spectrum E0 with factor", 78,
              [](GeneralSettings& c, int) -> FieldRef { return &c.fl_E0; }),
        factor("Edit_E0_factor", 78, [](GeneralSettings& c, int) -> FieldRef { return &c.mult_E0; }),
        check("CheckBox_Rrs", "multiply spectrum Rrs with factor", 106,
              [](GeneralSettings& c, int) -> FieldRef { return &c.fl_Rrs; }),
        factor("Edit_Rrs_factor", 106, [](GeneralSettings& c, int) -> FieldRef { return &c.mult_Rrs; }),
        {.kind = Kind::button, .name = "ButtonOK", .caption = "OK", .cell = {52, 134, 90, 26},
         .coupling = vcl::button_ok},
        {.kind = Kind::button, .name = "ButtonCancel", .caption = "Cancel", .cell = {162, 134, 90, 26},
         .coupling = vcl::button_cancel},
    };
}

}  // namespace

TFormDisplay::TFormDisplay(State& s, Services& services)
    : TableDialog("FormDisplay", "Display options", display_width, display_height, services, display_copy(s),
                  display_rows()),
      s_(s) {}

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
    YGray();
}

void TFormDisplay::YGray() {
    const bool y = !get<vcl::CheckBox>("CheckBoxAutoscale").checked();
    for (const char* name : {"Label_ymin", "Edit_ymin", "Label_ymax", "Edit_ymax"})
        get<vcl::Control>(name).set_enabled(y);
    const bool dots = get<vcl::CheckBox>("CheckBoxDots").checked();
    for (const char* name : {"Label_Nmax", "EditNmax", "Label_dotsize", "EditDotSize"})
        get<vcl::Control>(name).set_enabled(dots);
}

void TFormDisplay::couple(int id) {
    switch (id) {
        case grid_clicked:
            // Without the grid there is no subgrid; the subgrid box keeps its look.
            if (!copy().fl_grid) copy().fl_subgrid = false;
            break;
        case y_gray:
            YGray();
            break;
        case choose_background: {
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

void TFormDisplay::copy_to(Settings& s) const {
    const DisplayOptions& c = copy();
    s.display.xmin = c.xxu;
    s.display.xmax = c.xxo;
    s.display.ymin = c.yyu;
    s.display.ymax = c.yyo;
    s.display.dotsize = static_cast<int16_t>(c.tdotsize);
    s.display.dotMaxN = c.tdotMaxN;
    s.display.fl_grid = c.fl_grid;
    s.display.fl_dots = c.fl_dots;
    s.display.fl_subgrid = c.fl_subgrid;
    s.display.fl_autoscale = c.fl_autoscale;
    s.display.fl_ShowFilename = c.fl_ShowFilename;
    s.display.fl_path = c.fl_path;
}

TFormGeneral::TFormGeneral(const State& s, Services& services)
    : TableDialog("FormGeneral", "General options", general_width, general_height, services,
                  s.general, general_rows()) {}

void TFormGeneral::FormCreate(const State& s) {
    copy() = s.general;
    fill();
}

}  // namespace tavo
