#include "ui/dialogs/forward_settings.h"

namespace tavo {

namespace {

using vcl::FieldRef;
using vcl::Kind;
using vcl::Rule;
using Row = vcl::DialogRow<ForwardCopy>;

constexpr int client_width = 545, client_height = 577;
constexpr int group_height = 114, group_width = 505;

// Couplings.
constexpr int radiom_clicked = 1, noise_rule = 2, offset_rule = 3, scale_rule = 4;
constexpr int pick_noise = 5, pick_offset = 6, pick_scale = 7;

// One error group: names of its controls and the fields it edits.
struct ErrorGroup {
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
    int top;
    int rule;
    int pick;
    FieldRef (*flag)(ForwardCopy&, int);
    FieldRef (*constant_flag)(ForwardCopy&, int);
    FieldRef (*constant)(ForwardCopy&, int);
    SpectrumFileCopy ForwardCopy::*file;
};

const ErrorGroup groups[] = {
    {"noise", "Check_Noise", "include Gaussian distributed noise", "Group_noise",
     " include Gaussian distributed noise ", "Radio_noise_constant", "StdDev =", "EditNoise",
     "Radio_noise_from_file", "Edit_noise_file", "Button_set_noisefile", "Edit_Header_noisefile",
     "Edit_X_noisefile", "Edit_Y_noisefile", "Load noise file", 44, noise_rule, pick_noise,
     [](ForwardCopy& c, int) -> FieldRef { return &c.settings.fl_noise; },
     [](ForwardCopy& c, int) -> FieldRef { return &c.settings.fl_noise_c; },
     [](ForwardCopy& c, int) -> FieldRef { return &c.settings.noise_const; }, &ForwardCopy::noise},
    {"offset", "Check_offset", "add offset", "Group_offset", " add offset", "Radio_offset_constant", "Offset =",
     "Edit_offset", "Radio_offset_from_file", "Edit_offset_file", "Button_set_offsetfile",
     "Edit_Header_offsetfile", "Edit_X_offsetfile", "Edit_Y_offsetfile", "Load offset file", 184, offset_rule,
     pick_offset, [](ForwardCopy& c, int) -> FieldRef { return &c.settings.fl_offset; },
     [](ForwardCopy& c, int) -> FieldRef { return &c.settings.fl_offset_c; },
     [](ForwardCopy& c, int) -> FieldRef { return &c.settings.offset_const; }, &ForwardCopy::offset},
    {"scale", "Check_scale", "multiply scale factor", "Group_scale", "multiply scale factor ",
     "Radio_scale_constant", "Scale =", "Edit_scale", "Radio_scale_from_file", "Edit_scale_file",
     "Button_set_scalefile", "Edit_Header_scalefile", "Edit_X_scalefile", "Edit_Y_scalefile", "Load scale file",
     324, scale_rule, pick_scale, [](ForwardCopy& c, int) -> FieldRef { return &c.settings.fl_scale; },
     [](ForwardCopy& c, int) -> FieldRef { return &c.settings.fl_scale_c; },
     [](ForwardCopy& c, int) -> FieldRef { return &c.settings.scale_const; }, &ForwardCopy::scale},
};

// The file of group g of a copy (0 noise, 1 offset, 2 scale).
SpectrumFileCopy& file_of(ForwardCopy& c, int g) { return c.*(groups[g].file); }

std::vector<Row> rows_of() {
    std::vector<Row> rows = {
        {.kind = Kind::group, .name = "GroupErrors", .caption = " Add errors ", .cell = {8, 8, 529, 462}},
        {.kind = Kind::check, .name = "Check_Radiom", .caption = "reduce radiometric resolution",
         .parent = "GroupErrors", .cell = {12, 20, 220, 18},
         .field = [](ForwardCopy& c, int) -> FieldRef { return &c.settings.fl_radiom; },
         .coupling = radiom_clicked},
        {.kind = Kind::real_edit, .name = "EditRadiom", .parent = "GroupErrors", .cell = {250, 18, 80, 21},
         .field = [](ForwardCopy& c, int) -> FieldRef { return &c.settings.dynamics; }, .digits = 2,
         .rule = Rule::raise_to_bound, .bound = 1e-12},
    };
    int g = 0;
    for (const ErrorGroup& e : groups) {
        const std::string group = e.group;
        rows.push_back({.kind = Kind::check, .name = e.check, .caption = e.check_caption, .parent = "GroupErrors",
                        .cell = {12, e.top, 260, 18}, .field = e.flag, .coupling = e.rule});
        rows.push_back({.kind = Kind::group, .name = group, .caption = e.group_caption, .parent = "GroupErrors",
                        .cell = {12, e.top + 20, group_width, group_height}});
        rows.push_back({.kind = Kind::radio, .name = e.radio_constant, .caption = "constant", .parent = group,
                        .cell = {10, 18, 100, 18}, .field = e.constant_flag, .value = 1, .coupling = e.rule});
        rows.push_back({.kind = Kind::label, .name = std::string("Label_const_") + e.key,
                        .caption = e.constant_label, .parent = group, .cell = {130, 20, 60, 16}});
        rows.push_back({.kind = Kind::real_edit, .name = e.constant_edit, .parent = group,
                        .cell = {196, 16, 80, 21}, .field = e.constant, .digits = 2});
        rows.push_back({.kind = Kind::radio, .name = e.radio_file, .caption = "wavelength dependent, from file",
                        .parent = group, .cell = {10, 42, 240, 18}, .field = e.constant_flag, .value = 0,
                        .coupling = e.rule});
        rows.push_back({.kind = Kind::text_edit, .name = e.file_edit, .parent = group, .cell = {10, 62, 420, 21},
                        .field = nullptr});
        rows.push_back({.kind = Kind::button, .name = e.button, .caption = "set", .parent = group,
                        .cell = {440, 61, 50, 23}, .coupling = e.pick});
        const std::string key = e.key;
        // The legend of the three edits, one label before each.
        rows.push_back({.kind = Kind::label, .name = "Label_header_" + key, .caption = "header lines =",
                        .parent = group, .cell = {10, 90, 84, 16}});
        rows.push_back({.kind = Kind::whole_edit, .name = e.header_edit, .parent = group, .cell = {96, 87, 36, 21},
                        .field = [](ForwardCopy& c, int k) -> FieldRef { return &file_of(c, k).header; }, .index = g,
                        .lo = 0, .hi = max_header_lines});
        rows.push_back({.kind = Kind::label, .name = "Label_x_" + key, .caption = "column with x-values =",
                        .parent = group, .cell = {140, 90, 134, 16}});
        rows.push_back({.kind = Kind::whole_edit, .name = e.x_edit, .parent = group, .cell = {278, 87, 32, 21},
                        .field = [](ForwardCopy& c, int k) -> FieldRef { return &file_of(c, k).x_column; }, .index = g,
                        .lo = 0, .hi = max_column});
        rows.push_back({.kind = Kind::label, .name = "Label_y_" + key, .caption = "column with noise values =",
                        .parent = group, .cell = {316, 90, 150, 16}});
        rows.push_back({.kind = Kind::whole_edit, .name = e.y_edit, .parent = group, .cell = {468, 87, 32, 21},
                        .field = [](ForwardCopy& c, int k) -> FieldRef { return &file_of(c, k).y_column; }, .index = g,
                        .lo = 0, .hi = max_column});
        ++g;
    }
    rows.push_back({.kind = Kind::group, .name = "GroupSave", .caption = " Save spectra ",
                    .cell = {8, 474, 529, 64}});
    rows.push_back({.kind = Kind::check, .name = "CheckSvFw", .caption = "save all spectra", .parent = "GroupSave",
                    .cell = {12, 17, 200, 18},
                    .field = [](ForwardCopy& c, int) -> FieldRef { return &c.settings.fl_b_SaveFwd; }});
    rows.push_back({.kind = Kind::check, .name = "CheckSvTable",
                    .caption = "if N <       , save all spectra in a single table", .parent = "GroupSave",
                    .cell = {12, 39, 300, 18},
                    .field = [](ForwardCopy& c, int) -> FieldRef { return &c.settings.fl_sv_table; }});
    // In the gap of the caption above.
    rows.push_back({.kind = Kind::label, .name = "NMax", .caption = "131", .parent = "GroupSave",
                    .cell = {64, 40, 22, 16}});
    rows.push_back({.kind = Kind::button, .name = "ButtonOK", .caption = "OK",
                    .cell = {client_width / 2 - 100, 546, 90, 26}, .coupling = vcl::button_ok});
    rows.push_back({.kind = Kind::button, .name = "ButtonCancel", .caption = "Cancel",
                    .cell = {client_width / 2 + 10, 546, 90, 26}, .coupling = vcl::button_cancel});
    return rows;
}

ForwardCopy forward_copy(const State& s) {
    return {s.forward, file_copy(*s.spectra.spec_noise), file_copy(*s.spectra.spec_offset),
            file_copy(*s.spectra.spec_scale)};
}

}  // namespace

TFormData::TFormData(const State& s, Services& services)
    : TableDialog("FormData", "Forward calculation settings", client_width, client_height, services,
                  forward_copy(s), rows_of()),
      path_exe_(s.session.path_exe) {
    for (const ErrorGroup& e : groups) {
        auto& edit = get<vcl::Edit>(e.file_edit);
        edit.read_only = true;
        edit.tab_stop = false;
    }
    get<vcl::Label>("NMax").in_caption_gap = &get<vcl::CheckBox>("CheckSvTable");
}

void TFormData::FormCreate(const State& s) {
    copy() = forward_copy(s);
    fill();
    for (int g = 0; g < 3; ++g) get<vcl::Edit>(groups[g].file_edit).set_text(file_of(copy(), g).name);
    get<vcl::Label>("NMax").set_caption("131");
    get<vcl::Control>("EditRadiom").set_enabled(copy().settings.fl_radiom);
    Update_NoiseDialog();
    Update_OffsetDialog();
    Update_ScaleDialog();
}

void TFormData::update_group(const char* name, bool flag, bool constant) {
    for (const ErrorGroup& e : groups) {
        if (std::string(e.group) != name) continue;
        const std::string key = e.key;
        get<vcl::Control>(e.radio_constant).set_enabled(flag);
        get<vcl::Control>(e.radio_file).set_enabled(flag);
        for (const std::string& c : {std::string("Label_const_") + key, std::string(e.constant_edit)})
            get<vcl::Control>(c).set_enabled(flag && constant);
        for (const std::string& c :
             {std::string(e.file_edit), std::string(e.button), "Label_header_" + key, std::string(e.header_edit),
              "Label_x_" + key, std::string(e.x_edit), "Label_y_" + key, std::string(e.y_edit)})
            get<vcl::Control>(c).set_enabled(flag && !constant);
    }
}

void TFormData::Update_NoiseDialog() {
    update_group("Group_noise", copy().settings.fl_noise, copy().settings.fl_noise_c);
}
void TFormData::Update_OffsetDialog() {
    update_group("Group_offset", copy().settings.fl_offset, copy().settings.fl_offset_c);
}
void TFormData::Update_ScaleDialog() {
    update_group("Group_scale", copy().settings.fl_scale, copy().settings.fl_scale_c);
}

void TFormData::couple(int id) {
    switch (id) {
        case radiom_clicked:
            get<vcl::Control>("EditRadiom").set_enabled(copy().settings.fl_radiom);
            break;
        case noise_rule: Update_NoiseDialog(); break;
        case offset_rule: Update_OffsetDialog(); break;
        case scale_rule: Update_ScaleDialog(); break;
        case pick_noise:
        case pick_offset:
        case pick_scale: {
            const int g = id - pick_noise;
            SpectrumFileCopy& f = file_of(copy(), g);
            if (const std::optional<std::string> chosen = pick_file(services(), path_exe_, groups[g].title, f.name))
                f.name = *chosen;
            get<vcl::Edit>(groups[g].file_edit).set_text(f.name);
            break;
        }
        default:
            break;
    }
}

std::vector<std::string> TFormData::set_temp_parameters(State& s) const {
    s.forward = copy().settings;
    std::vector<std::string> failed;
    const SpectrumFileCopy* files[] = {&copy().noise, &copy().offset, &copy().scale};
    Attr_spec* specs[] = {s.spectra.spec_noise.get(), s.spectra.spec_offset.get(), s.spectra.spec_scale.get()};
    for (int g = 0; g < 3; ++g)
        if (const std::optional<std::string> error = commit_file(s, *specs[g], *files[g]))
            failed.push_back(*error);
    return failed;
}

}  // namespace tavo
