/*
 * Builds a small dialog from a table of rows bound to four values: three sensor depths and a
 * switch. The values travel from the session settings through fields_of into the dialog's own
 * copy, where the rows edit them through field references. They reach the settings again only
 * through copy_to, so until that call the settings keep their old values.
 */
#include "ui/dialogs/bottom_reflectance.h"

#include "ui/vcl/rows.h"

namespace tavo {

namespace {

using vcl::FieldRef;
using Row = vcl::DialogRow<BottomReflectanceFields>;

constexpr int client_width = 352, client_height = 236;

BottomReflectanceFields fields_of(const State& s) {
    return {.dzEd = s.session.dz_Ed,
            .dzLu = s.session.dz_Lu,
            .dzEu = s.session.dz_Eu,
            .fl_Rbottom = s.session.fl_Rbottom_input};
}

std::vector<Row> rows_of() {
    vcl::RowBuilder<BottomReflectanceFields> r;
    // A sensor's line: its caption, the depth difference (double precision, 3 digits) and "m".
    const auto depth = [&r](const char* sensor, const char* caption, int top,
                            FieldRef (*field)(BottomReflectanceFields&, int)) {
        // The sensor name becomes part of the control names: "Ed" gives "Label_Ed", "Edit_dz_Ed"
        // and "Label_Ed_m". Labels start 3 below the edit's top to line up with its text, so top
        // 90 puts them at 93.
        r.label("", caption, {40, top + 3, 76, 16}, std::string("Label_") + sensor);
        r.real(std::string("Edit_dz_") + sensor, "", {120, top, 70, 21}, field, 3).double_precision = true;
        r.label("", "m", {196, top + 3, 20, 16}, std::string("Label_") + sensor + "_m");
    };
    r.check("CheckBoxCalcRbottom", "", "Calculate bottom reflectance from input spectra", {12, 12, 328, 18},
            [](BottomReflectanceFields& c, int) -> FieldRef { return &c.fl_Rbottom; });
    r.label("", "Input spectra are specified in 'Options - Data format'", {30, 34, 310, 16}, "Label_input");
    r.label("", "Depth difference between z sensor and", {12, 66, 328, 16}, "Label_dz");
    depth("Ed", "Ed sensor", 90, [](BottomReflectanceFields& c, int) -> FieldRef { return &c.dzEd; });
    depth("Eu", "Eu sensor", 116, [](BottomReflectanceFields& c, int) -> FieldRef { return &c.dzEu; });
    depth("Lu", "Lu sensor", 142, [](BottomReflectanceFields& c, int) -> FieldRef { return &c.dzLu; });
    r.label("", "Positive sign: sensor is deeper than z sensor", {12, 172, 328, 16}, "Label_sign");
    // The buttons lie 10 to each side of the middle: with a width of 352 they span 76 to 166 and
    // 186 to 276.
    r.ok_cancel({client_width / 2 - 100, 200, 90, 26}, {client_width / 2 + 10, 200, 90, 26});
    return r.take();
}

}  // namespace

TFormRbottom::TFormRbottom(const State& s, Services& services)
    : TableDialog("FormRbottom", "Calculate bottom reflectance", client_width, client_height, services,
                  fields_of(s), rows_of()) {}

void TFormRbottom::FormCreate(const State& s) {
    // The copy is replaced before fill shows it, which also drops edits that were not copied out.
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
