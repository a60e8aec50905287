#include "ui/dialogs/bottom_reflectance.h"

namespace tavo {

namespace {

using vcl::FieldRef;
using vcl::Kind;
using Row = vcl::DialogRow<BottomReflectanceFields>;

constexpr int client_width = 352, client_height = 236;

BottomReflectanceFields fields_of(const State& s) {
    return {.dzEd = s.session.dz_Ed,
            .dzLu = s.session.dz_Lu,
            .dzEu = s.session.dz_Eu,
            .fl_Rbottom = s.session.fl_Rbottom_input};
}

std::vector<Row> rows_of() {
    auto label = [](const char* name, const char* caption, vcl::Bounds cell) {
        return Row{.kind = Kind::label, .name = name, .caption = caption, .cell = cell};
    };
    // A sensor's line: its caption, the depth difference (double precision, 3 digits) and "m".
    auto depth = [](const char* name, int top, FieldRef (*field)(BottomReflectanceFields&, int)) {
        return Row{.kind = Kind::real_edit, .name = name, .cell = {120, top, 70, 21}, .field = field, .digits = 3,
                   .double_precision = true};
    };
    return {
        {.kind = Kind::check, .name = "CheckBoxCalcRbottom", .caption = "Calculate bottom reflectance from input spectra",
         .cell = {12, 12, 328, 18},
         .field = [](BottomReflectanceFields& c, int) -> FieldRef { return &c.fl_Rbottom; }},
        label("Label_input", "Input spectra are specified in 'Options - Data format'", {30, 34, 310, 16}),
        label("Label_dz", "Depth difference between z sensor and", {12, 66, 328, 16}),
        label("Label_Ed", "Ed sensor", {40, 93, 76, 16}),
        depth("Edit_dz_Ed", 90, [](BottomReflectanceFields& c, int) -> FieldRef { return &c.dzEd; }),
        label("Label_Ed_m", "m", {196, 93, 20, 16}),
        label("Label_Eu", "Eu sensor", {40, 119, 76, 16}),
        depth("Edit_dz_Eu", 116, [](BottomReflectanceFields& c, int) -> FieldRef { return &c.dzEu; }),
        label("Label_Eu_m", "m", {196, 119, 20, 16}),
        label("Label_Lu", "Lu sensor", {40, 145, 76, 16}),
        depth("Edit_dz_Lu", 142, [](BottomReflectanceFields& c, int) -> FieldRef { return &c.dzLu; }),
        label("Label_Lu_m", "m", {196, 145, 20, 16}),
        label("Label_sign", "Positive sign: sensor is deeper than z sensor", {12, 172, 328, 16}),
        {.kind = Kind::button, .name = "ButtonOK", .caption = "OK", .cell = {client_width / 2 - 100, 200, 90, 26},
         .coupling = vcl::button_ok},
        {.kind = Kind::button, .name = "ButtonCancel", .caption = "Cancel",
         .cell = {client_width / 2 + 10, 200, 90, 26}, .coupling = vcl::button_cancel},
    };
}

}  // namespace

TFormRbottom::TFormRbottom(const State& s, Services& services)
    : TableDialog("FormRbottom", "Calculate bottom reflectance", client_width, client_height, services,
                  fields_of(s), rows_of()) {}

void TFormRbottom::FormCreate(const State& s) {
    copy() = fields_of(s);
    fill();
}

void TFormRbottom::copy_to(State& s) const {
    const BottomReflectanceFields& c = copy();
    s.session.dz_Ed = c.dzEd;
    s.session.dz_Eu = c.dzEu;
    s.session.dz_Lu = c.dzLu;
    s.session.fl_Rbottom_input = c.fl_Rbottom;
}

}  // namespace tavo
