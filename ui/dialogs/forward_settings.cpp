/*
 * Builds a dialog from a table of rows and moves the settings of the forward calculation between
 * the program state and a working copy. Noise, offset and scale are handled alike, so one array
 * describes their controls and fields, and one function turns an entry into rows. The index of an
 * entry also selects its file, its coupling and its spectrum record, which is why the array, the
 * pick constants and the lists in the commit share one order. FormCreate loads the copy and fills
 * the controls, couple changes file names in the copy, and set_temp_parameters writes the copy to
 * the state.
 */
#include "ui/dialogs/forward_settings.h"

#include "ui/vcl/rows.h"

namespace tavo {

namespace {

using vcl::FieldRef;
using vcl::Rule;
using Builder = vcl::RowBuilder<ForwardCopy>;
using Row = Builder::Row;
using Flag = bool ForwardErrorSettings::*;

// The boxes are placed by hand: the error box spans 8 to 470, the save box 474 to 538 and the
// buttons 546 to 572, within a height of 577. A taller box means moving what lies below it.
constexpr int client_width = 545, client_height = 577;
constexpr int group_height = 114, group_width = 505;

// Couplings: the "set" buttons of the three files.
constexpr int pick_noise = 1, pick_offset = 2, pick_scale = 3;

// The enabling rules of an error group: its radio buttons while the error is
// on, the constant while it is on and constant, the file while it is on and
// read from the file.
template <Flag on>
bool error_on(const ForwardCopy& c) {
    // The member pointers are template arguments, so an instance needs nothing but the copy and
    // can serve as a row's predicate.
    return c.settings.*on;
}
template <Flag on, Flag constant>
bool constant_on(const ForwardCopy& c) {
    return c.settings.*on && c.settings.*constant;
}
template <Flag on, Flag constant>
bool file_on(const ForwardCopy& c) {
    // Not the plain opposite of constant_on: with the error switched off both are false, so the
    // constant and the file controls are disabled together.
    return c.settings.*on && !(c.settings.*constant);
}

// One error group: names of its controls and the fields it edits.
struct ErrorGroup {
    // Ending of the label names, such as Label_const_noise, which keeps the labels of the three
    // groups apart.
    const char* key;      // "noise", "offset", "scale"
    const char* check;    // the box that switches the error on
    const char* check_caption;
    const char* group;
    const char* group_caption;
    const char* radio_constant;
    const char* constant_label;
    const char* constant_edit;
    const char* radio_file;
    const char* file_edit;
    const char* button;
    const char* header_edit;
    const char* x_edit;
    const char* y_edit;
    const char* title;
    // Top of the check box; the group box starts 20 lower and is 114 high. The noise group at 44
    // thus ends at 178, just above the offset's check box at 184.
    int top;
    // Has to be pick_noise plus the index of the entry, because couple subtracts pick_noise to
    // find the group.
    int pick;
    // Plain function pointers, so the lambdas behind them cannot capture anything. The int can
    // carry an index; these three accessors ignore it.
    FieldRef (*flag)(ForwardCopy&, int);
    FieldRef (*constant_flag)(ForwardCopy&, int);
    FieldRef (*constant)(ForwardCopy&, int);
    SpectrumFileCopy ForwardCopy::*file;
    Builder::Predicate on, constant_on, file_on;
};

// The three predicates of the error switched by flag, constant while constant.
#define RULES(flag, constant)                                                                   \
    error_on<&ForwardErrorSettings::flag>,                                                      \
        constant_on<&ForwardErrorSettings::flag, &ForwardErrorSettings::constant>,              \
        file_on<&ForwardErrorSettings::flag, &ForwardErrorSettings::constant>

// file_of, couple and set_temp_parameters rely on the order noise, offset, scale. RULES fills the
// last three members, so its expansion has to keep the order on, constant_on, file_on.
const ErrorGroup groups[] = {
    {"noise", "Check_Noise", "include Gaussian distributed noise", "Group_noise",
     " include Gaussian distributed noise ", "Radio_noise_constant", "StdDev =", "EditNoise",
     "Radio_noise_from_file", "Edit_noise_file", "Button_set_noisefile", "Edit_Header_noisefile",
     "Edit_X_noisefile", "Edit_Y_noisefile", "Load noise file", 44, pick_noise,
     [](ForwardCopy& c, int) -> FieldRef { return &c.settings.fl_noise; },
     [](ForwardCopy& c, int) -> FieldRef { return &c.settings.fl_noise_c; },
     [](ForwardCopy& c, int) -> FieldRef { return &c.settings.noise_const; }, &ForwardCopy::noise,
     RULES(fl_noise, fl_noise_c)},
    {"offset", "Check_offset", "add offset", "Group_offset", " add offset", "Radio_offset_constant", "Offset =",
     "Edit_offset", "Radio_offset_from_file", "Edit_offset_file", "Button_set_offsetfile",
     "Edit_Header_offsetfile", "Edit_X_offsetfile", "Edit_Y_offsetfile", "Load offset file", 184, pick_offset, [](ForwardCopy& c, int) -> FieldRef { return &c.settings.fl_offset; },
     [](ForwardCopy& c, int) -> FieldRef { return &c.settings.fl_offset_c; },
     [](ForwardCopy& c, int) -> FieldRef { return &c.settings.offset_const; }, &ForwardCopy::offset,
     RULES(fl_offset, fl_offset_c)},
    {"scale", "Check_scale", "multiply scale factor", "Group_scale", "multiply scale factor ",
     "Radio_scale_constant", "Scale =", "Edit_scale", "Radio_scale_from_file", "Edit_scale_file",
     "Button_set_scalefile", "Edit_Header_scalefile", "Edit_X_scalefile", "Edit_Y_scalefile", "Load scale file",
     324, pick_scale, [](ForwardCopy& c, int) -> FieldRef { return &c.settings.fl_scale; },
     [](ForwardCopy& c, int) -> FieldRef { return &c.settings.fl_scale_c; },
     [](ForwardCopy& c, int) -> FieldRef { return &c.settings.scale_const; }, &ForwardCopy::scale,
     RULES(fl_scale, fl_scale_c)},
};

#undef RULES

// The file of group g of a copy (0 noise, 1 offset, 2 scale).
SpectrumFileCopy& file_of(ForwardCopy& c, int g) { return c.*(groups[g].file); }

// The rows of error group g: the box that switches it on, and in its group
// box the constant and the file with its format.
void error_group(Builder& r, const ErrorGroup& e, int g) {
    const std::string group = e.group, key = e.key;
    r.check(e.check, "GroupErrors", e.check_caption, {12, e.top, 260, 18}, e.flag);
    r.group(group, "GroupErrors", e.group_caption, {12, e.top + 20, group_width, group_height});
    // Both radio buttons edit the same flag, this one with the value 1 and the file's with 0. They
    // depend on the error switch alone; if this one followed constant_on, the constant could not
    // be chosen again once the file was selected.
    r.radio(e.radio_constant, group, "constant", {10, 18, 100, 18}, e.constant_flag, 1).enabled_when = e.on;
    // Marks where the constant's rows begin. enable_from gives its rule to the rows added since,
    // so it has to run before the file's radio button is added, which has a different rule.
    const std::size_t constant = r.size();
    r.label(group, e.constant_label, {130, 20, 60, 16}, "Label_const_" + key);
    r.real(e.constant_edit, group, {196, 16, 80, 21}, e.constant, 2);
    r.enable_from(constant, e.constant_on);
    r.radio(e.radio_file, group, "wavelength dependent, from file", {10, 42, 240, 18}, e.constant_flag, 0)
        .enabled_when = e.on;
    const std::size_t file = r.size();
    r.text(e.file_edit, group, {10, 62, 420, 21});
    r.button(e.button, group, "set", {440, 61, 50, 23}, e.pick);
    // The legend of the three edits, one label before each.
    r.label(group, "header lines =", {10, 90, 84, 16}, "Label_header_" + key);
    // The lambda cannot capture g, so g is handed over as the last argument and comes back as k:
    // for the offset k is 1 and file_of yields c.offset.
    r.whole(e.header_edit, group, {96, 87, 36, 21},
            [](ForwardCopy& c, int k) -> FieldRef { return &file_of(c, k).header; }, 0, max_header_lines, g);
    r.label(group, "column with x-values =", {140, 90, 134, 16}, "Label_x_" + key);
    r.whole(e.x_edit, group, {278, 87, 32, 21},
            [](ForwardCopy& c, int k) -> FieldRef { return &file_of(c, k).x_column; }, 0, max_column, g);
    r.label(group, "column with noise values =", {316, 90, 150, 16}, "Label_y_" + key);
    r.whole(e.y_edit, group, {468, 87, 32, 21},
            [](ForwardCopy& c, int k) -> FieldRef { return &file_of(c, k).y_column; }, 0, max_column, g);
    r.enable_from(file, e.file_on);
}

std::vector<Row> rows_of() {
    Builder r;
    r.group("GroupErrors", "", " Add errors ", {8, 8, 529, 462});
    r.check("Check_Radiom", "GroupErrors", "reduce radiometric resolution", {12, 20, 220, 18},
            [](ForwardCopy& c, int) -> FieldRef { return &c.settings.fl_radiom; });
    Row& radiom = r.real("EditRadiom", "GroupErrors", {250, 18, 80, 21},
                         [](ForwardCopy& c, int) -> FieldRef { return &c.settings.dynamics; }, 2);
    // Keeps the resolution above zero: an entry of 0 is raised to 1e-12.
    radiom.rule = Rule::raise_to_bound;
    radiom.bound = 1e-12;
    radiom.enabled_when = [](const ForwardCopy& c) { return c.settings.fl_radiom; };
    // Entry and index have to belong together: error_group takes names and predicates from the
    // entry but reaches the file format through the index.
    for (int g = 0; g < 3; ++g) error_group(r, groups[g], g);
    r.group("GroupSave", "", " Save spectra ", {8, 474, 529, 64});
    r.check("CheckSvFw", "GroupSave", "save all spectra", {12, 17, 200, 18},
            [](ForwardCopy& c, int) -> FieldRef { return &c.settings.fl_b_SaveFwd; });
    r.check("CheckSvTable", "GroupSave", "if N <       , save all spectra in a single table", {12, 39, 300, 18},
            [](ForwardCopy& c, int) -> FieldRef { return &c.settings.fl_sv_table; });
    // In the gap of the caption above.
    r.label("GroupSave", "131", {64, 40, 22, 16}, "NMax");
    r.ok_cancel({client_width / 2 - 100, 546, 90, 26}, {client_width / 2 + 10, 546, 90, 26});
    return r.take();
}

ForwardCopy forward_copy(const State& s) {
    // Initialised by position, so the files have to follow the member order noise, offset, scale.
    // The settings are copied by value, and edits leave s untouched until the commit.
    return {s.forward, file_copy(*s.spectra.spec_noise), file_copy(*s.spectra.spec_offset),
            file_copy(*s.spectra.spec_scale)};
}

}  // namespace

TFormData::TFormData(const State& s, Services& services)
    : TableDialog("FormData", "Forward calculation settings", client_width, client_height, services,
                  forward_copy(s), rows_of()),
      path_exe_(s.session.path_exe) {
    // The file edits are read only and out of the tab order, so a name changes through the "set"
    // button, which keeps the edit and the copy in step.
    for (const ErrorGroup& e : groups) {
        auto& edit = get<vcl::Edit>(e.file_edit);
        edit.read_only = true;
        edit.tab_stop = false;
    }
    get<vcl::Label>("NMax").in_caption_gap = &get<vcl::CheckBox>("CheckSvTable");
}

// Loads the copy anew, which drops edits left from an earlier opening. fill() shows the fields
// bound to rows; the file edits are bound to none, so their names are set separately, after the
// copy has been replaced.
void TFormData::FormCreate(const State& s) {
    copy() = forward_copy(s);
    fill();
    for (int g = 0; g < 3; ++g) get<vcl::Edit>(groups[g].file_edit).set_text(file_of(copy(), g).name);
    get<vcl::Label>("NMax").set_caption("131");
}

void TFormData::couple(int id) {
    // The couplings are the "set" buttons of the files.
    const int g = id - pick_noise;
    // Guards the array access below: an id of 0 would give -1 and an id of 4 would give 3. The
    // valid ids 1 to 3 give 0 to 2, so pick_scale reaches the scale file.
    if (g < 0 || g > 2) return;
    SpectrumFileCopy& f = file_of(copy(), g);
    // When nothing is chosen the name stays as it was. A new name goes into the copy alone; the
    // spectrum record gets it at the commit.
    if (const std::optional<std::string> chosen = pick_file(services(), path_exe_, groups[g].title, f.name))
        f.name = *chosen;
    get<vcl::Edit>(groups[g].file_edit).set_text(f.name);
}

// Stores the settings first, so commit_file is handed a state that already holds the new switches.
// A file that fails adds its message and the loop goes on, so it does not keep the others from
// being committed. An empty result means that no file failed.
std::vector<std::string> TFormData::set_temp_parameters(State& s) const {
    s.forward = copy().settings;
    std::vector<std::string> failed;
    const SpectrumFileCopy* files[] = {&copy().noise, &copy().offset, &copy().scale};
    // Same order as files, since one index pairs a record with its working copy.
    Attr_spec* specs[] = {s.spectra.spec_noise.get(), s.spectra.spec_offset.get(), s.spectra.spec_scale.get()};
    for (int g = 0; g < 3; ++g)
        if (const std::optional<std::string> error = commit_file(s, *specs[g], *files[g]))
            failed.push_back(*error);
    return failed;
}

}  // namespace tavo
