/*
 * Lets the user choose the directory of the input spectra and three output directories, and shows
 * the about box. The edits work on a DirectoryCopy; the settings get the paths only through
 * set_temp_parameters, whereas the width goes to them on every resize. The input directory has no
 * setting of its own: it is cut from the series mask on the way in and put back into it on the way
 * out. A "set" button leads to couple, which asks for a directory, offers to create a missing one
 * and updates the copy and the edit.
 */
#include "ui/dialogs/directories.h"

#include <algorithm>

#include "platform/paths.h"
#include "ui/dialogs/file_picker.h"
#include "ui/vcl/rows.h"

namespace tavo {

namespace {

using vcl::FieldRef;
using Row = vcl::DialogRow<DirectoryCopy>;

// Couplings: the four "set" buttons.
constexpr int pick_load = 1, pick_forward = 2, pick_inverse = 3, pick_image = 4;

// Below this client width layout stops shrinking the controls. At 500 an edit is 309 wide and ends
// at 439, still 13 before its button at 452.
constexpr int min_client_width = 500;
constexpr int design_width = 595, design_height = 245;
constexpr int group_left = 8;

// The pick number given to a button is the id that couple later receives. The line helper returns
// the edit's row so that a caller can add a rule to it, as the inversion line does.
std::vector<Row> directory_rows() {
    vcl::RowBuilder<DirectoryCopy> r;
    // A directory's line: its caption, the name and "set".
    const auto line = [&r](const std::string& group, const char* label, const char* caption, const char* edit,
                           const char* button, int top, FieldRef (*field)(DirectoryCopy&, int), int pick) {
        r.label(group, caption, {10, top + 3, 118, 16}, label);
        Row& e = r.text(edit, group, {130, top, 404, 21}, field);
        r.button(button, group, "set", {547, top - 1, 30, 23}, pick);
        return &e;
    };
    r.group("GroupBoxRead", "", "Read spectra", {group_left, 8, design_width - 2 * group_left, 58});
    // Typing changes nothing: the directory changes only through "set".
    line("GroupBoxRead", "LabelLoad", "Inversion:", "EditFilesLoad", "ButtonDirLoad", 24,
         [](DirectoryCopy& c, int) -> FieldRef { return &c.dir_ldBatch; }, pick_load)
        ->rule = vcl::Rule::ignore;
    r.group("GroupBoxSave", "", "Save results", {group_left, 74, design_width - 2 * group_left, 122});
    line("GroupBoxSave", "LabelFw", "Forward calculations:", "EditDirSaveFw", "ButtonDirSaveFw", 24,
         [](DirectoryCopy& c, int) -> FieldRef { return &c.dir_svFwd; }, pick_forward);
    line("GroupBoxSave", "LabelInv", "Spectra fit:", "EditDirSaveInv", "ButtonDirSaveInv", 56,
         [](DirectoryCopy& c, int) -> FieldRef { return &c.dir_svInv; }, pick_inverse);
    line("GroupBoxSave", "LabelFit", "Image fit:", "EditDirSaveFit", "ButtonDirSaveFit", 88,
         [](DirectoryCopy& c, int) -> FieldRef { return &c.dir_svFit; }, pick_image);
    r.ok_cancel({200, 208, 90, 26}, {305, 208, 90, 26});
    return r.take();
}

// The assignment through the base class fills just the settings part, so the directory has to be
// derived from the mask afterwards.
DirectoryCopy directory_copy(const Settings& s) {
    DirectoryCopy c;
    static_cast<DirectorySettings&>(c) = s.directories;
    c.dir_ldBatch = mask_directory(c.mask_ldBatch);
    return c;
}

}  // namespace

// directory_part keeps the separator at its end, so the last character is dropped: "data/abc*.txt"
// gives "data". A bare "abc*.txt" has no directory, and the check keeps pop_back away from an
// empty string, where it is undefined.
std::string mask_directory(const std::string& mask) {
    std::string dir = directory_part(mask);
    if (!dir.empty()) dir.pop_back();
    return dir;
}

std::string mask_in_directory(const std::string& mask, const std::string& directory) {
    const std::string name = file_name_part(mask);
    return directory.empty() ? name : join_path(directory, name);
}

TFormDir::TFormDir(State& s, Services& services)
    : TableDialog("FormDir", "Directories", design_width, design_height, services, directory_copy(s),
                  directory_rows()),
      s_(s) {
    resizable = true;
    // The minimum applies to the window with its frame, while layout reckons in client width,
    // hence the added frame width.
    min_width = min_client_width + vcl::dialog_frame_width;
    for (const char* name : {"EditDirSaveFw", "EditDirSaveInv", "EditDirSaveFit"}) {
        auto& e = get<vcl::Edit>(name);
        e.read_only = true;
        e.tab_stop = false;
    }
    // layout runs first because it may raise the width to the minimum; the width stored afterwards
    // is the raised one.
    OnResize = [this] {
        layout();
        // The width acts at once: it stays after Cancel too.
        copy().width_FormDir = s_.directories.width_FormDir = width();
    };
}

void TFormDir::FormCreate() {
    set_width(s_.directories.width_FormDir);
    copy() = directory_copy(s_);
    fill();
    layout();
}

// Keeps the right-hand margins of the design while the width changes. At the design width of 595
// the buttons stand at 595 - 48 = 547 and the edits are 595 - 191 = 404 wide, the numbers in
// directory_rows; a change to either place must be made in both.
void TFormDir::layout() {
    const int w = std::max(width(), min_client_width);
    set_width(w);
    for (const char* group : {"GroupBoxRead", "GroupBoxSave"})
        get<vcl::Control>(group).set_width(w - 2 * get<vcl::Control>("GroupBoxRead").left());
    for (const char* button : {"ButtonDirLoad", "ButtonDirSaveFw", "ButtonDirSaveInv", "ButtonDirSaveFit"})
        get<vcl::Control>(button).set_left(w - 48);
    for (const char* edit : {"EditFilesLoad", "EditDirSaveFw", "EditDirSaveInv", "EditDirSaveFit"})
        get<vcl::Control>(edit).set_width(w - 191);
    // OK and Cancel are 90 wide and 105 apart, 195 together, so starting 98 left of the middle
    // centres the pair. At width 500 they start at 152 and 257.
    const int buttons_left = w / 2 - 98;
    get<vcl::Control>("ButtonOK").set_left(buttons_left);
    get<vcl::Control>("ButtonCancel").set_left(buttons_left + 105);
}

void TFormDir::couple(int id) {
    struct Picker {
        int id;
        std::string DirectoryCopy::*dir;
        const char* edit;
    };
    // Ties a button's id to the directory it changes and the edit that shows it. A new "set"
    // button needs an entry here, as an id without one is ignored.
    static constexpr Picker pickers[] = {{pick_load, &DirectoryCopy::dir_ldBatch, "EditFilesLoad"},
                                         {pick_forward, &DirectoryCopy::dir_svFwd, "EditDirSaveFw"},
                                         {pick_inverse, &DirectoryCopy::dir_svInv, "EditDirSaveInv"},
                                         {pick_image, &DirectoryCopy::dir_svFit, "EditDirSaveFit"}};
    const Picker* picker = nullptr;
    for (const Picker& p : pickers)
        if (p.id == id) picker = &p;
    if (!picker) return;
    std::string* dir = &(copy().*(picker->dir));
    const char* edit = picker->edit;
    const std::optional<std::string> chosen = pick_directory(services(), s_.session.path_exe, "Select directory", *dir);
    if (chosen) {
        // The resolved path serves only the existence check and the creation; the copy keeps the
        // directory as the chooser returned it.
        const std::string path = resolve_path(s_.session.path_exe, *chosen);
        if (!directory_exists(path)) {
            // A typed directory that does not exist is created after confirmation.
            if (!services().ask_yes_no("The directory " + path + " does not exist. Create it?")) return;
            if (!create_last_directory_level(path)) {
                services().error("Cannot create directory " + path, caption());
                return;
            }
        }
        *dir = *chosen;
    }
    // Also reached when the chooser is cancelled: the edit then shows the unchanged directory
    // again, which discards text typed into the inversion edit. A declined or failed creation
    // returns earlier and leaves both the copy and the edit as they were.
    get<vcl::Edit>(edit).set_text_silently(*dir);
}

// Works on a separate settings object because the copy is const here, and leaves the extra
// directory field behind. With the mask "data/abc*.txt" and the directory changed to "new", the
// committed mask is "new/abc*.txt"; with "data" unchanged, the mask is passed on character for
// character.
void TFormDir::set_temp_parameters(DirectorySettings& d) const {
    const DirectoryCopy& c = copy();
    DirectorySettings committed = c;
    if (c.dir_ldBatch != mask_directory(c.mask_ldBatch))
        committed.mask_ldBatch = mask_in_directory(c.mask_ldBatch, c.dir_ldBatch);
    d = committed;
}

namespace {

using AboutRow = vcl::DialogRow<AboutCopy>;
constexpr int about_width = 464, about_height = 234;

// The version text comes from the session, so the rows are built from the state for each box
// instead of being constant.
std::vector<AboutRow> about_rows(const State& s) {
    vcl::RowBuilder<AboutCopy> r;
    r.group("Panel1", "", "", {8, 4, about_width - 16, 190});
    r.swatch("ProgramIcon", "Panel1", {6, 2, 169, 169});
    r.label("Panel1", "TAVO - Lumenaro", {190, 76, 250, 20}, "ProgramName").bold = true;
    // Below the picture: the version text with " (64bit)" is wider than the space beside it.
    r.label("Panel1", s.session.version_text, {6, 172, about_width - 28, 16}, "LabelVersion");
    r.button("OKButton", "", "OK", {about_width / 2 - 40, 200, 80, 28}, vcl::button_ok);
    return r.take();
}

}  // namespace

TAboutBox::TAboutBox(const State& s, Services& services)
    : TableDialog("AboutBox", "About TAVO", about_width, about_height, services, AboutCopy{}, about_rows(s)) {
    cancel_button = default_button;  // Esc and Enter both close the box
    get<vcl::Swatch>("ProgramIcon").set_colour(0x00B48246);  // the picture's water blue
}

// The box lives on the stack, so it must stay in scope until show_modal returns.
void show_AboutBox(const State& s, Services& services, vcl::DialogRunner& dialogs) {
    TAboutBox box(s, services);
    dialogs.show_modal(box);
}

}  // namespace tavo
