/*
 * Presents the image settings as a dialog built from a table of rows and writes the edited copy
 * back. rows_of ties controls to fields of a working copy; controls with a coupling id also lead
 * into couple, which refreshes the dialog, opens a picker or writes one setting at once.
 * FormCreate runs after construction and before the user edits, because it takes the two
 * snapshots, opened_ and shown_, that act_at_once compares with. After OK, set_temp_parameters
 * compares the copy with the settings, reports what differs and only then overwrites them.
 */
#include "ui/image/image_options.h"

#include "platform/paths.h"
#include "ui/dialogs/file_picker.h"
#include "ui/vcl/rows.h"

namespace tavo {

namespace {

using vcl::FieldRef;
using vcl::Kind;
using vcl::Rule;
using Row = vcl::DialogRow<ImageOptionsCopy>;
using Field = FieldRef (*)(ImageOptionsCopy&, int);

// The groups and buttons are laid out against this size: the right-hand groups end at 286 + 266 =
// 552 and the buttons at 402 + 26 = 428, which leaves a margin of 8 on both sides.
constexpr int client_width = 560, client_height = 436;

// Couplings; the last three are the user's changes that act at once.
constexpr int three_bands = 1, pick_LUT = 2, pick_colour = 3, prv_par = 4, prv_min = 5, prv_max = 6;

// The entries of the data type list and the ENVI type each stores.
const std::vector<std::string> datatype_items = {"1: 8-bit byte", "2: 16-bit signed integer",
                                                 "3: 32-bit signed long integer", "4: 32-bit floating point",
                                                 "12: 16-bit unsigned integer"};
// Runs parallel to datatype_items: position i here is the type stored for entry i there, so entry
// 4 stores 12. Insert or remove in both lists at the same position, and keep datatype_entry in
// step.
const std::vector<int> datatype_values = {1, 2, 3, 4, 12};
const std::vector<std::string> interleave_items = {"BIL", "BSQ"};
// Entry 0; the parameter names fill entries 1..50 when the dialog opens.
const std::vector<std::string> parameter_items = {"none"};

// The list entry that shows a stored data type: entry type - 1 up to type
// 5, the last entry above it (type 0 shows none).
int datatype_entry(int type) { return type > 5 ? 4 : type - 1; }

using Builder = vcl::RowBuilder<ImageOptionsCopy>;

// An integer edit: the whole text must be a decimal integer.
void integer(Builder& r, const std::string& name, const std::string& parent, vcl::Bounds cell, Field field) {
    r.whole(name, parent, cell, field).rule = Rule::integer_text;
}
// A number edit with a rule and its bound.
void real(Builder& r, const std::string& name, const std::string& parent, vcl::Bounds cell, Field field,
          uint8_t digits, Rule rule = Rule::store, double bound = 0) {
    // Taken by reference, so that the rule and bound land in the row the builder keeps; a copy
    // would lose them.
    Row& row = r.real(name, parent, cell, field, digits);
    row.rule = rule;
    row.bound = bound;
}
// The caption left of an edit on one line of a group, and its unit right of it.
void line(Builder& r, const std::string& parent, const std::string& name, const std::string& caption, int top,
          const char* unit = nullptr) {
    // The caption sits 3 below the given top to line up with the text of an edit placed at that
    // top: for "Width" the edit is at 46 and the caption at 49. Combo boxes get a top one larger
    // than their own, 151 for a box at 150.
    r.label(parent, caption, {10, top + 3, 96, 16}, "Label_" + name);
    if (unit) r.label(parent, unit, {184, top + 3, 60, 16}, "Label_" + name + "_unit");
}

// Positions inside a group count from the group's corner, which is why both upper groups start
// their first check box at {10, 20}. Each field function captures nothing and returns the address
// of a member in the copy it is handed, so the table holds no pointer to a particular dialog's
// copy and can be built before the dialog exists.
std::vector<Row> rows_of() {
    Builder r;
    const std::string hsi = "GroupBox_HSI";
    r.group(hsi, "", " Hyperspectral image ", {8, 8, 270, 270});
    r.check("CheckBox_ENVI", hsi, "Use settings from ENVI header", {10, 20, 250, 18},
            [](ImageOptionsCopy& c, int) -> FieldRef { return &c.flag_ENVI; });
    line(r, hsi, "Width", "Width", 46, "pixels");
    integer(r, "Edit_Width", hsi, {110, 46, 70, 21}, [](ImageOptionsCopy& c, int) -> FieldRef { return &c.HSI_width; });
    line(r, hsi, "Height", "Height", 72, "pixels");
    integer(r, "Edit_Height", hsi, {110, 72, 70, 21},
              [](ImageOptionsCopy& c, int) -> FieldRef { return &c.HSI_height; });
    line(r, hsi, "Channels", "Bands", 98);
    integer(r, "Edit_Channels", hsi, {110, 98, 70, 21},
              [](ImageOptionsCopy& c, int) -> FieldRef { return &c.HSI_bands; });
    line(r, hsi, "Header", "Header", 124, "bytes");
    integer(r, "Edit_Header", hsi, {110, 124, 70, 21},
              [](ImageOptionsCopy& c, int) -> FieldRef { return &c.HSI_header; });
    line(r, hsi, "DataType", "Data type", 151);
    // The value list is passed by address; it has namespace scope, so it outlives the rows that
    // point to it.
    r.combo("ComboBox_DataType", hsi, {110, 150, 150, 23},
            [](ImageOptionsCopy& c, int) -> FieldRef { return &c.HSI_datatype; }, datatype_items, &datatype_values);
    line(r, hsi, "interleave", "Interleave", 180);
    r.combo("ComboBox_interleave", hsi, {110, 179, 70, 23},
            [](ImageOptionsCopy& c, int) -> FieldRef { return &c.HSI_interleave; }, interleave_items);
    line(r, hsi, "xscale", "x scale", 210);
    real(r, "Edit_xscale", hsi, {110, 210, 70, 21},
         [](ImageOptionsCopy& c, int) -> FieldRef { return &c.HSI_xscale; }, 3, Rule::above_bound, 1e-12);
    line(r, hsi, "yscale", "y scale", 238);
    real(r, "Edit_yscale", hsi, {110, 238, 70, 21},
         [](ImageOptionsCopy& c, int) -> FieldRef { return &c.HSI_yscale; }, 3, Rule::above_bound, 1e-12);
    r["Edit_xscale"].hint = "(x units of image) / nm";
    r["Edit_yscale"].hint = "(y units of image) / (y units of spectrum type)";

    const std::string preview = "GroupBox_Preview";
    r.group(preview, "", " Preview image ", {286, 8, 266, 210});
    // The coupling makes a click reach couple, which calls update_parameters: the band numbers and
    // the enabled controls change with the box and don't wait for OK.
    r.check("CheckBox_3bands", preview, "3 bands", {10, 20, 90, 18},
            [](ImageOptionsCopy& c, int) -> FieldRef { return &c.flag_3bands; }, three_bands);
    r.check("CheckBox_JoinBands", preview, "Scale bands together", {104, 20, 156, 18},
            [](ImageOptionsCopy& c, int) -> FieldRef { return &c.flag_JoinBands; });
    line(r, preview, "R", "Red band", 46);
    integer(r, "Edit_R", preview, {110, 46, 60, 21}, [](ImageOptionsCopy& c, int) -> FieldRef { return &c.band_R; });
    line(r, preview, "G", "Green band", 72);
    integer(r, "Edit_G", preview, {110, 72, 60, 21}, [](ImageOptionsCopy& c, int) -> FieldRef { return &c.band_G; });
    line(r, preview, "B", "Blue band", 98);
    integer(r, "Edit_B", preview, {110, 98, 60, 21}, [](ImageOptionsCopy& c, int) -> FieldRef { return &c.band_B; });
    line(r, preview, "Contrast", "Contrast", 124);
    r.real("Edit_Contrast", preview, {110, 124, 60, 21},
           [](ImageOptionsCopy& c, int) -> FieldRef { return &c.HSI_contrast; }, 3);
    r.check("CheckBox_LUT", preview, "Use look-up table", {10, 152, 200, 18},
            [](ImageOptionsCopy& c, int) -> FieldRef { return &c.flag_LUT; });
    // The colour table's name is shown without its folder; only the picker changes it.
    r.text("Edit_LUT", preview, {10, 176, 188, 21});
    r.button("Button_LUT", preview, "set", {204, 175, 50, 23}, pick_LUT);

    const std::string mask = "GroupBox_Mask";
    r.group(mask, "", " Mask ", {286, 226, 266, 134});
    r.label(mask, "Mask band", {10, 27, 120, 16}, "Label_Land_channel");
    integer(r, "Edit_Land_channel", mask, {136, 24, 60, 21},
              [](ImageOptionsCopy& c, int) -> FieldRef { return &c.band_mask; });
    r.label(mask, "Mask values below", {10, 53, 120, 16}, "Label_Thresh_below");
    r.real("Edit_Thresh_below", mask, {136, 50, 60, 21},
           [](ImageOptionsCopy& c, int) -> FieldRef { return &c.mask_below; }, 2);
    r.label(mask, "Mask values above", {10, 79, 120, 16}, "Label_Thresh_above");
    r.real("Edit_Thresh_above", mask, {136, 76, 60, 21},
           [](ImageOptionsCopy& c, int) -> FieldRef { return &c.mask_above; }, 2);
    // The swatch has no field function, so filling from the table doesn't colour it: FormCreate
    // sets it at the start and couple after a new choice.
    r.swatch("ShapeMask", mask, {136, 104, 60, 22});
    r.button("Button_Color", mask, "set", {204, 103, 50, 24}, pick_colour);

    const std::string run = "GroupBox_Prv";
    r.group(run, "", " Preview during inverse modeling  ", {8, 286, 270, 106});
    r.label(run, "Parameter", {10, 25, 76, 16}, "Label_Prv");
    // This row and the two range edits get their coupling through the row the builder returns.
    // Their ids lead to act_at_once, so a change here reaches the settings before OK.
    r.combo("ComboPrv", run, {90, 22, 170, 23},
            [](ImageOptionsCopy& c, int) -> FieldRef { return &c.Prv_par; }, parameter_items)
        .coupling = prv_par;
    r.label(run, "Range:   from", {10, 54, 76, 16}, "Label_Prv_Min");
    r.real("Prv_Min", run, {90, 51, 64, 21}, [](ImageOptionsCopy& c, int) -> FieldRef { return &c.Prv_min; }, 3)
        .coupling = prv_min;
    r.label(run, "to", {162, 54, 20, 16}, "Label_Prv_Max");
    r.real("Prv_Max", run, {186, 51, 64, 21}, [](ImageOptionsCopy& c, int) -> FieldRef { return &c.Prv_max; }, 3)
        .coupling = prv_max;
    r.label(run, "Update spectrum after", {10, 81, 136, 16}, "Label_updt");
    integer(r, "Edit_updt", run, {150, 78, 50, 21}, [](ImageOptionsCopy& c, int) -> FieldRef { return &c.HSI_updt; });
    r.label(run, "pixels", {206, 81, 50, 16}, "Label_updt_unit");

    // With a width of 560, OK spans 180 to 270 and Cancel 290 to 380, so each stands 10 away from
    // the middle at 280.
    r.ok_cancel({client_width / 2 - 100, 402, 90, 26}, {client_width / 2 + 10, 402, 90, 26});
    return r.take();
}

// The image settings, with the green and red bands from the blue one in
// one-band mode.
ImageOptionsCopy image_copy(const State& s) {
    // Works on a value copy, so the settings keep their own green and red bands here. With bands
    // 50, 30, 10 for red, green, blue and "3 bands" off, the result has 10, 10, 10.
    ImageOptionsCopy c = s.image_options;
    if (!c.flag_3bands) c.band_G = c.band_R = c.band_B;
    return c;
}

}  // namespace

// The base class is constructed first and already holds image_copy(s), so copy() can be read for
// shown_ in the initializer list. FormCreate takes both snapshots again once the controls are
// filled.
TOptions_2D::TOptions_2D(State& s, Services& services)
    : TableDialog("Options_2D", "2D options", client_width, client_height, services, image_copy(s), rows_of()),
      s_(s),
      opened_(s.image_options),
      shown_(copy()) {
    auto& lut = get<vcl::Edit>("Edit_LUT");
    lut.read_only = true;
    lut.tab_stop = false;
    lut.set_enabled(false);
}

void TOptions_2D::FormCreate() {
    auto& list = get<vcl::ComboBox>("ComboPrv");
    // Entry i gets name[i], so list positions and parameter numbers agree; the loop starts at 1 to
    // leave "none" at entry 0.
    for (int i = 1; i <= max_parameters; ++i) list.set_item(i, s_.par.name[static_cast<std::size_t>(i)]);
    get<vcl::Swatch>("ShapeMask").set_colour(s_.image_options.mask_color);
    // Must precede any change by the user, since act_at_once puts these values back. shown_ is
    // taken last for a similar reason: it has to hold the copy after update_parameters has filled
    // the controls.
    opened_ = s_.image_options;
    define_temp_parameters();
    update_parameters();
    shown_ = copy();
}

// Replaces the whole copy, so edits that have not reached the settings are lost.
void TOptions_2D::define_temp_parameters() { copy() = image_copy(s_); }

void TOptions_2D::update_parameters() {
    // Filling "3 bands" runs its click rule, which refreshes again: the
    // refresh under way finishes the job.
    if (updating_.active()) return;
    // While this scope lives, couple finds updating_ active and does not write the colour-coded
    // parameter or its range to the settings when filling changes those controls.
    const vcl::Busy::Scope updating(updating_);
    ImageOptionsCopy& c = copy();
    // Reads the settings, not the copy, so a click on "3 bands" drops uncommitted green and red
    // numbers. With stored green 30 and blue 10, green becomes 30 when the box is on and 10 when
    // it is off. band_B is left as the copy has it.
    c.band_G = c.flag_3bands ? s_.image_options.band_G : s_.image_options.band_B;
    c.band_R = c.flag_3bands ? s_.image_options.band_R : s_.image_options.band_B;
    // The scales are shown from the settings, also when the refresh follows
    // a click on "3 bands".
    c.HSI_xscale = s_.image_options.HSI_xscale;
    c.HSI_yscale = s_.image_options.HSI_yscale;
    // The copy must be complete by now, because the controls are filled from it. The next two
    // lines come afterwards to set what needs its own conversion.
    fill();
    // List position and type number differ: type 4 selects entry 3, type 12 is above 5 and selects
    // entry 4, and type 0 gives -1, no selection.
    get<vcl::ComboBox>("ComboBox_DataType").set_item_index(datatype_entry(c.HSI_datatype));
    get<vcl::Edit>("Edit_LUT").set_text(file_name_part(c.LUT_file));
    enable_band_controls();
}

void TOptions_2D::enable_band_controls() {
    // Read from the copy, so the controls follow the check box before OK. The two groups of
    // controls exclude each other: the look-up table belongs to one-band mode, separate green and
    // red bands to three-band mode.
    const bool three = copy().flag_3bands;
    for (const char* name : {"CheckBox_LUT", "Button_LUT"}) get<vcl::Control>(name).set_enabled(!three);
    for (const char* name : {"Edit_G", "Edit_R", "CheckBox_JoinBands"})
        get<vcl::Control>(name).set_enabled(three);
}

void TOptions_2D::couple(int id) {
    ImageOptionsCopy& c = copy();
    switch (id) {
        case three_bands:
            update_parameters();
            break;
        case pick_LUT:
            // The stored path is resolved against path_exe for the picker, and the choice is
            // converted back with stored_path before it is kept. A cancelled picker or an empty
            // name leaves copy, edit and settings untouched.
            if (const auto chosen = services().choose_open_file_named(
                    "Load LUT", resolve_path(s_.session.path_exe, c.LUT_file), "*.lut|*.lut|all files (*.*)|*.*|");
                chosen && !chosen->empty()) {
                c.LUT_file = stored_path(s_.session.path_exe, *chosen);
                get<vcl::Edit>("Edit_LUT").set_text(file_name_part(*chosen));
                act_at_once(id);
            }
            break;
        case pick_colour:
            // The optional is tested, not the colour, so a chosen colour of 0 counts as a choice.
            // The copy is written before act_at_once, which reads the new value from there.
            if (const std::optional<uint32_t> colour = services().choose_colour(c.mask_color)) {
                c.mask_color = *colour;
                get<vcl::Swatch>("ShapeMask").set_colour(*colour);
                act_at_once(id);
            }
            break;
        case prv_par:
        case prv_min:
        case prv_max:
            // Filling shows the settings as they are: only a change of the
            // user's acts.
            if (!updating_.active()) act_at_once(id);
            break;
        default:
            break;
    }
}

// Translates a coupling id into the member it stands for; an id without a case writes nothing. A
// new control that acts at once needs a case here as well as in couple.
void TOptions_2D::act_at_once(int id) {
    switch (id) {
        case pick_LUT: act_at_once(&ImageSettings::LUT_file); break;
        case pick_colour: act_at_once(&ImageSettings::mask_color); break;
        case prv_par: act_at_once(&ImageSettings::Prv_par); break;
        case prv_min: act_at_once(&ImageSettings::Prv_min); break;
        case prv_max: act_at_once(&ImageSettings::Prv_max); break;
        default: break;
    }
}

template <class T>
void TOptions_2D::act_at_once(T ImageSettings::*setting) {
    // Compares with what the dialog showed, not with the setting, because filling may leave a
    // rounded value in the copy. If 0.12345 was shown as 0.123, a value of 0.123 puts 0.12345
    // back, while 0.5 is stored as 0.5. Typing 0.5 and then 0.123 again therefore restores the
    // exact opening value.
    const T& value = copy().*setting;
    s_.image_options.*setting = value == shown_.*setting ? opened_.*setting : value;
}

ImageOptionsResult TOptions_2D::set_temp_parameters(State& s) const {
    const ImageOptionsCopy& c = copy();
    ImageOptionsResult result;
    const bool geometry = s.image_options.HSI_width != c.HSI_width || s.image_options.HSI_height != c.HSI_height ||
                          s.image_options.HSI_bands != c.HSI_bands || s.image_options.HSI_header != c.HSI_header;
    // In one-band mode the copy's green and red were set from the blue band, so stored green or
    // red bands that differ from it count as a change even if the user edited nothing.
    const bool bands =
        s.image_options.band_R != c.band_R || s.image_options.band_G != c.band_G || s.image_options.band_B != c.band_B;
    s.run.flag_redraw_2D = s.run.flag_HSI_open;
    // The open preview no longer matches: the image must be loaded again.
    if (geometry || bands) s.run.flag_redraw_2D = false;
    // With an image open, a new mask band alone gives redraw and mask_band_changed together; a new
    // blue band alone gives neither redraw nor geometry_changed.
    result.redraw = s.run.flag_redraw_2D;
    result.geometry_changed = s.run.flag_HSI_open && geometry;
    result.mask_band_changed = s.run.flag_HSI_open && s.image_options.band_mask != c.band_mask;
    result.yscale_changed = s.run.flag_HSI_open && s.image_options.HSI_yscale != c.HSI_yscale;
    // A scale the user sets stays when the image closes.
    if (s.image_options.HSI_yscale != c.HSI_yscale) s.image.HSI_yscale_by_image = false;

    // Has to stay after the comparisons, which need the old settings. It copies the whole
    // structure, so in one-band mode the stored green and red bands are replaced too.
    s.image_options = c;
    return result;
}

}  // namespace tavo
