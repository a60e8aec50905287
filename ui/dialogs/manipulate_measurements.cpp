#include "ui/dialogs/manipulate_measurements.h"

namespace tavo {

namespace {

using vcl::FieldRef;
using vcl::Kind;
using Row = vcl::DialogRow<ManipulateCopy>;

constexpr int client_width = 593, client_height = 251;

// Couplings: a block's box clicked, a block's "set" button.
constexpr int offset_clicked = 1, scale_clicked = 2, pick_offset = 3, pick_scale = 4;

// One block: the names of its controls.
struct Block {
    const char* key;
    const char* check;
    const char* caption;
    const char* file_edit;
    const char* button;
    const char* header_edit;
    const char* x_edit;
    const char* y_edit;
    const char* title;
    int top;
    int clicked;
    int pick;
    FieldRef (*flag)(ManipulateCopy&, int);
    SpectrumFileCopy ManipulateCopy::*file;
};

const Block blocks[] = {
    {"offset", "CheckBoxAdd", "Subtract from each measurement the following spectrum", "EditOffsetFile",
     "ButtonOffsetFile", "EditOffsetHeader", "EditOffsetX", "EditOffsetY", "Load offset spectrum", 16,
     offset_clicked, pick_offset, [](ManipulateCopy& c, int) -> FieldRef { return &c.fl_ofs; },
     &ManipulateCopy::offset},
    {"scale", "CheckBoxMultiply", "Multiply each measurement with the following spectrum", "EditScaleFile",
     "ButtonScaleFile", "EditScaleHeader", "EditScaleX", "EditScaleY", "Load scaling spectrum", 110,
     scale_clicked, pick_scale, [](ManipulateCopy& c, int) -> FieldRef { return &c.fl_scale; },
     &ManipulateCopy::scale},
};

SpectrumFileCopy& file_of(ManipulateCopy& c, int b) { return c.*(blocks[b].file); }

std::vector<Row> rows_of() {
    std::vector<Row> rows = {
        {.kind = Kind::group, .name = "GroupBox1", .cell = {8, 4, client_width - 16, 202}},
    };
    int b = 0;
    for (const Block& k : blocks) {
        const std::string key = k.key;
        const int t = k.top;
        rows.push_back({.kind = Kind::check, .name = k.check, .caption = k.caption, .parent = "GroupBox1",
                        .cell = {12, t, 420, 18}, .field = k.flag, .coupling = k.clicked});
        rows.push_back({.kind = Kind::text_edit, .name = k.file_edit, .parent = "GroupBox1",
                        .cell = {12, t + 24, 480, 21}});
        rows.push_back({.kind = Kind::button, .name = k.button, .caption = "set", .parent = "GroupBox1",
                        .cell = {500, t + 23, 60, 23}, .coupling = k.pick});
        rows.push_back({.kind = Kind::label, .name = "Label_header_" + key, .caption = "header lines =",
                        .parent = "GroupBox1", .cell = {12, t + 56, 84, 16}});
        rows.push_back({.kind = Kind::whole_edit, .name = k.header_edit, .parent = "GroupBox1",
                        .cell = {98, t + 53, 40, 21},
                        .field = [](ManipulateCopy& c, int i) -> FieldRef { return &file_of(c, i).header; },
                        .index = b, .lo = 0, .hi = max_header_lines});
        rows.push_back({.kind = Kind::label, .name = "Label_x_" + key, .caption = "column with x-values =",
                        .parent = "GroupBox1", .cell = {160, t + 56, 134, 16}});
        rows.push_back({.kind = Kind::whole_edit, .name = k.x_edit, .parent = "GroupBox1",
                        .cell = {296, t + 53, 36, 21},
                        .field = [](ManipulateCopy& c, int i) -> FieldRef { return &file_of(c, i).x_column; },
                        .index = b, .lo = 0, .hi = max_column});
        rows.push_back({.kind = Kind::label, .name = "Label_y_" + key, .caption = "column with y-values =",
                        .parent = "GroupBox1", .cell = {354, t + 56, 134, 16}});
        rows.push_back({.kind = Kind::whole_edit, .name = k.y_edit, .parent = "GroupBox1",
                        .cell = {490, t + 53, 36, 21},
                        .field = [](ManipulateCopy& c, int i) -> FieldRef { return &file_of(c, i).y_column; },
                        .index = b, .lo = 0, .hi = max_column});
        ++b;
    }
    rows.push_back({.kind = Kind::button, .name = "ButtonOK", .caption = "OK",
                    .cell = {client_width / 2 - 100, 216, 90, 26}, .coupling = vcl::button_ok});
    rows.push_back({.kind = Kind::button, .name = "ButtonCancel", .caption = "Cancel",
                    .cell = {client_width / 2 + 10, 216, 90, 26}, .coupling = vcl::button_cancel});
    return rows;
}

ManipulateCopy manipulate_copy(const State& s) {
    return {s.forward.fl_offset, s.forward.fl_scale, file_copy(*s.spectra.spec_offset),
            file_copy(*s.spectra.spec_scale)};
}

}  // namespace

TFormDataFormatAdvanced::TFormDataFormatAdvanced(const State& s, Services& services)
    : TableDialog("FormDataFormatAdvanced", "Manipulate measurements", client_width, client_height, services,
                  manipulate_copy(s), rows_of()),
      path_exe_(s.session.path_exe) {
    for (const Block& k : blocks) {
        auto& edit = get<vcl::Edit>(k.file_edit);
        edit.read_only = true;
        edit.tab_stop = false;
    }
}

void TFormDataFormatAdvanced::FormCreate(const State& s) {
    copy() = manipulate_copy(s);
    fill();
    for (int b = 0; b < 2; ++b) get<vcl::Edit>(blocks[b].file_edit).set_text(file_of(copy(), b).name);
    get<vcl::Control>(blocks[0].button).set_enabled(copy().fl_ofs);
    // The offset format edits stay as they are until the offset box is
    // clicked; the scale block is disabled while the scale is off.
    enable_block(1, copy().fl_scale);
}

void TFormDataFormatAdvanced::enable_block(int b, bool on) {
    const Block& k = blocks[b];
    for (const std::string& c : {std::string(k.button), std::string(k.header_edit), std::string(k.x_edit),
                                 std::string(k.y_edit)})
        get<vcl::Control>(c).set_enabled(on);
}

void TFormDataFormatAdvanced::couple(int id) {
    switch (id) {
        case offset_clicked: enable_block(0, copy().fl_ofs); break;
        case scale_clicked: enable_block(1, copy().fl_scale); break;
        case pick_offset:
        case pick_scale: {
            const int b = id - pick_offset;
            if (!get<vcl::CheckBox>(blocks[b].check).checked()) break;
            SpectrumFileCopy& f = file_of(copy(), b);
            if (const std::optional<std::string> chosen = pick_file(services(), path_exe_, blocks[b].title, f.name))
                f.name = *chosen;
            get<vcl::Edit>(blocks[b].file_edit).set_text(f.name);
            break;
        }
        default:
            break;
    }
}

std::vector<std::string> TFormDataFormatAdvanced::set_temp_parameters(State& s) const {
    std::vector<std::string> failed;
    for (const auto& [spec, file] : {std::pair{s.spectra.spec_offset.get(), &copy().offset},
                                     std::pair{s.spectra.spec_scale.get(), &copy().scale}})
        if (const std::optional<std::string> error = commit_file(s, *spec, *file)) failed.push_back(*error);
    s.forward.fl_scale = copy().fl_scale;
    s.forward.fl_offset = copy().fl_ofs;
    return failed;
}

}  // namespace tavo
