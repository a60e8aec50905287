/*
 * Edits the offset and scale switches of the forward settings together with the spectrum file
 * behind each. Two table entries describe the blocks, block() turns an entry into rows, and the
 * index of an entry also picks its file. FormCreate loads a working copy, couple handles the file
 * buttons and the offset box, and set_temp_parameters writes the copy back. The format edits of
 * the two blocks are enabled differently: the scale's by a row rule, the offset's by couple when
 * its box is clicked.
 */
#include "ui/dialogs/manipulate_measurements.h"

#include "ui/vcl/rows.h"

namespace tavo {

namespace {

using vcl::FieldRef;
using Builder = vcl::RowBuilder<ManipulateCopy>;
using Row = Builder::Row;

constexpr int client_width = 593, client_height = 251;

// Couplings: the offset box clicked, a block's "set" button.
constexpr int offset_clicked = 1, pick_offset = 2, pick_scale = 3;

bool offset_on(const ManipulateCopy& c) { return c.forward.fl_offset; }
bool scale_on(const ManipulateCopy& c) { return c.forward.fl_scale; }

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
    // The format edits end 74 below this value: at 90 for the first block and at 184 for the
    // second, inside a group box 202 high.
    int top;
    // Coupling id of the check box. The scale has 0, which is none of the ids couple handles, so
    // its box needs no click step.
    int clicked;
    // Has to be pick_offset plus the index of the entry, because couple subtracts pick_offset to
    // find the block.
    int pick;
    FieldRef (*flag)(ManipulateCopy&, int);
    SpectrumFileCopy ManipulateCopy::*file;
    // The enabling rule of the "set" button.
    Builder::Predicate on;
};

const Block blocks[] = {
    {"offset", "CheckBoxAdd", "Subtract from each measurement the following spectrum", "EditOffsetFile",
     "ButtonOffsetFile", "EditOffsetHeader", "EditOffsetX", "EditOffsetY", "Load offset spectrum", 16,
     offset_clicked, pick_offset, [](ManipulateCopy& c, int) -> FieldRef { return &c.forward.fl_offset; },
     &ManipulateCopy::offset, offset_on},
    {"scale", "CheckBoxMultiply", "Multiply each measurement with the following spectrum", "EditScaleFile",
     "ButtonScaleFile", "EditScaleHeader", "EditScaleX", "EditScaleY", "Load scaling spectrum", 110,
     0, pick_scale, [](ManipulateCopy& c, int) -> FieldRef { return &c.forward.fl_scale; }, &ManipulateCopy::scale,
     scale_on},
};

// Gives c.offset for 0 and c.scale for 1; the index is not checked, so callers have to stay within
// the two blocks.
SpectrumFileCopy& file_of(ManipulateCopy& c, int b) { return c.*(blocks[b].file); }

// The rows of block b: its box, the file with its "set" button and the format.
void block(Builder& r, const Block& k, int b) {
    const std::string key = k.key, g = "GroupBox1";
    const int t = k.top;
    r.check(k.check, g, k.caption, {12, t, 420, 18}, k.flag, k.clicked);
    r.text(k.file_edit, g, {12, t + 24, 480, 21});
    // The button alone gets the rule k.on here. The format edits are added without one, which
    // leaves rows_of free to treat the two blocks differently.
    r.button(k.button, g, "set", {500, t + 23, 60, 23}, k.pick).enabled_when = k.on;
    r.label(g, "header lines =", {12, t + 56, 84, 16}, "Label_header_" + key);
    r.whole(k.header_edit, g, {98, t + 53, 40, 21},
            [](ManipulateCopy& c, int i) -> FieldRef { return &file_of(c, i).header; }, 0, max_header_lines, b);
    r.label(g, "column with x-values =", {160, t + 56, 134, 16}, "Label_x_" + key);
    r.whole(k.x_edit, g, {296, t + 53, 36, 21},
            [](ManipulateCopy& c, int i) -> FieldRef { return &file_of(c, i).x_column; }, 0, max_column, b);
    r.label(g, "column with y-values =", {354, t + 56, 134, 16}, "Label_y_" + key);
    r.whole(k.y_edit, g, {490, t + 53, 36, 21},
            [](ManipulateCopy& c, int i) -> FieldRef { return &file_of(c, i).y_column; }, 0, max_column, b);
}

std::vector<Row> rows_of() {
    Builder r;
    r.group("GroupBox1", "", "", {8, 4, client_width - 16, 202});
    block(r, blocks[0], 0);
    block(r, blocks[1], 1);
    // The scale's format edits follow its box. The offset's have no rule:
    // they stand as they are when the dialog opens and follow the box once it
    // has been clicked (offset_clicked).
    for (const char* name : {"EditScaleHeader", "EditScaleX", "EditScaleY"}) r[name].enabled_when = scale_on;
    r.ok_cancel({client_width / 2 - 100, 216, 90, 26}, {client_width / 2 + 10, 216, 90, 26});
    return r.take();
}

ManipulateCopy manipulate_copy(const State& s) {
    // The forward settings are taken whole because the commit writes them back whole; fields this
    // dialog does not edit, such as the noise constant, pass through the copy unchanged.
    return {s.forward, file_copy(*s.spectra.spec_offset), file_copy(*s.spectra.spec_scale)};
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

// The copy has to be replaced before fill() shows its fields. The file edits have no bound field,
// so their names are set by hand afterwards.
void TFormDataFormatAdvanced::FormCreate(const State& s) {
    copy() = manipulate_copy(s);
    fill();
    for (int b = 0; b < 2; ++b) get<vcl::Edit>(blocks[b].file_edit).set_text(file_of(copy(), b).name);
}

void TFormDataFormatAdvanced::couple(int id) {
    switch (id) {
        case offset_clicked:
            // The edits take the state of the switch in the copy, not of the box, so the copy has
            // to hold the new value before this coupling runs.
            for (const char* e : {blocks[0].header_edit, blocks[0].x_edit, blocks[0].y_edit})
                get<vcl::Control>(e).set_enabled(copy().forward.fl_offset);
            break;
        case pick_offset:
        case pick_scale: {
            // pick_offset is 2 and pick_scale is 3, so b becomes 0 or 1, the index of the block.
            const int b = id - pick_offset;
            // Asks the box itself, so no file can be picked for an unchecked block, even if the
            // coupling is called in some way other than through the button.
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

// Commits the files first and the settings last, so s.forward still holds the previous switches
// while commit_file runs. Since s.forward is then replaced whole, a change made to it elsewhere
// after the copy was taken is overwritten. A failed file neither stops the other one nor keeps the
// switches from being stored.
std::vector<std::string> TFormDataFormatAdvanced::set_temp_parameters(State& s) const {
    std::vector<std::string> failed;
    for (const auto& [spec, file] : {std::pair{s.spectra.spec_offset.get(), &copy().offset},
                                     std::pair{s.spectra.spec_scale.get(), &copy().scale}})
        if (const std::optional<std::string> error = commit_file(s, *spec, *file)) failed.push_back(*error);
    s.forward = copy().forward;
    return failed;
}

}  // namespace tavo
