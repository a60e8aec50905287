/*
 * Lets the user edit the wavelength grid, the layout of measurement files and the batch
 * directories on a copy of the settings. data_format_copy gathers that copy from several parts of
 * the state, the row tables bind controls to its members, and numbered couplings lead from clicks
 * and edits into couple. On the way out, refuse_ok checks the copy, set_temp_parameters stores
 * everything but the edited grid, its two mode flags and the wavelength file's name, and
 * xmode_change tells whether the grid differs from the state. The nested details dialog is the
 * exception, as its OK writes into the state at once.
 */
#include "ui/dialogs/data_format.h"

#include "core/input_spectra.h"
#include "core/number_format.h"
#include <sstream>

#include "platform/paths.h"
#include "ui/dialogs/directories.h"
#include "ui/dialogs/manipulate_measurements.h"
#include "ui/vcl/rows.h"

namespace tavo {

namespace {

using vcl::FieldRef;
using vcl::Rule;
using C = DataFormatCopy;
using Builder = vcl::RowBuilder<C>;
using Row = Builder::Row;

constexpr int client_width = 593, client_height = 645;

// Couplings.
constexpr int fwhm_rule = 1, x_file_clicked = 2, pick_x_file = 3, pick_series = 4, pick_save_dir = 5,
              manipulate_clicked = 6, details = 7;

// A numeric row of a field of the copy.
#define FIELD(member) [](C& c, int) -> FieldRef { return &c.member; }

// The enabling and visibility rules.
bool from_file(const C& c) { return c.fl_x_file; }
// The exact inverse of from_file, so either the grid edits or the file's layout edits are enabled,
// not both.
bool from_grid(const C& c) { return !c.fl_x_file; }
bool resampled(const C& c) { return c.fl_fwhm; }
bool series(const C& c) { return c.batch.fl_read_file; }
// Needs both flags: switching the import off disables the column limit even while fl_multi stays
// set.
bool series_columns(const C& c) { return c.batch.fl_read_file && c.fl_multi; }
bool saving(const C& c) { return c.fl_b_SaveInv; }
bool sun_read(const C& c) { return c.fl_read_sun; }
bool day_read(const C& c) { return c.fl_read_day; }
bool day_fixed(const C& c) { return !c.fl_read_day; }

// A whole-number edit with its label before it.
void labelled_whole(Builder& r, const std::string& parent, const std::string& label, const std::string& caption,
                    vcl::Bounds label_cell, const std::string& name, vcl::Bounds cell, Builder::Field field,
                    int64_t lo, int64_t hi) {
    r.label(parent, caption, label_cell, label);
    r.whole(name, parent, cell, field, lo, hi);
}

// The wavelengths of calculated spectra: the grid or the wavelength file, the
// resampling and the saving interval.
void grid_rows(Builder& r) {
    const std::string g = "GroupGrid";
    r.group(g, "", " Wavelengths of calculated spectra ", {8, 6, 577, 192});
    r.label(g, "xmin (nm)", {12, 24, 62, 16}, "LabelXmin");
    // The row reference is used up before the next row is added; later changes go through r[name].
    // Keep to this order when adding rows.
    Row& xmin = r.real("EditXmin", g, {76, 20, 64, 21}, FIELD(xxu), 3);
    xmin.rule = Rule::raise_to_other;
    // The limit is itself a field of the copy, not a constant, so the rule follows the limits that
    // data_format_copy took from the state.
    xmin.other = FIELD(limits.xmin_lim);
    r.label(g, "xmax (nm)", {164, 24, 62, 16}, "LabelXmax");
    Row& xmax = r.real("EditXmax", g, {228, 20, 64, 21}, FIELD(xxo), 3);
    xmax.rule = Rule::lower_to_other;
    xmax.other = FIELD(limits.xmax_lim);
    r.label(g, "dx (nm)", {316, 24, 50, 16}, "LabelDx");
    Row& dx = r.real("EditDx", g, {368, 20, 64, 21}, FIELD(dxx), 3);
    dx.rule = Rule::raise_to_other;
    dx.other = FIELD(limits.dx_lim);
    // The box shares its coupling with the FWHM edit, so a click on it also applies the upper
    // limit of the width.
    r.check("CheckBoxFWHM", g, "Resample input spectra using Gaussian function", {12, 50, 320, 18}, FIELD(fl_fwhm),
            fwhm_rule);
    r.label(g, "FWHM (nm)", {340, 52, 66, 16}, "LabelFWHM");
    Row& fwhm = r.real("EditFWHM", g, {408, 48, 64, 21}, FIELD(t_fwhm0), 2);
    fwhm.rule = Rule::raise_to_other;
    fwhm.other = FIELD(limits.fwhm_min);
    // The row's rule can only raise the width to fwhm_min; the coupling adds the other end, the
    // cut to fwhm_max in couple.
    fwhm.coupling = fwhm_rule;
    r.check("CheckBoxFile", g, "x-values from file", {12, 78, 200, 18}, FIELD(fl_x_file), x_file_clicked);
    r.text("EditXfile", g, {12, 100, 480, 21});
    // This button has no enabling rule; couple ignores the click while the "x-values from file"
    // box is clear.
    r.button("ButtonXfile", g, "set", {500, 99, 60, 23}, pick_x_file);
    labelled_whole(r, g, "LabelHeader", "header lines =", {12, 133, 84, 16}, "EditHeader", {98, 130, 40, 21},
                   FIELD(lambda.header), 0, max_header_lines);
    labelled_whole(r, g, "LabelXColumn", "column with x-values =", {156, 133, 134, 16}, "EditXColumn",
                   {292, 130, 36, 21}, FIELD(lambda.x_column), 0, max_column);
    labelled_whole(r, g, "LabelFWHMcolumn", "column with FWHM values =", {346, 133, 156, 16}, "EditFWHMcolumn",
                   {504, 130, 36, 21}, FIELD(lambda.y_column), 0, max_column);
    r.label(g, "interval for saving data (channels)", {12, 163, 210, 16}, "Label_dxs");
    Row& dxs = r.whole("Edit_dxs", g, {224, 160, 50, 21}, FIELD(t_dxs));
    dxs.rule = Rule::raise_to_bound;
    // An interval counts channels, so a typed 0 becomes 1.
    dxs.bound = 1;

    for (const char* name : {"EditXmin", "EditXmax", "EditDx", "EditFWHM"}) r[name].enabled_when = from_grid;
    for (const char* name : {"EditHeader", "EditXColumn", "EditFWHMcolumn"}) r[name].enabled_when = from_file;
    // Visibility and enabling are separate rules: with resampling on and x-values from a file, the
    // FWHM edit is shown but disabled.
    for (const char* name : {"LabelFWHM", "EditFWHM"}) r[name].visible_when = resampled;
}

// The file format of measurements, with the sun zenith angle and the day of
// year read from the files or, for the day, typed.
void format_rows(Builder& r) {
    const std::string g = "GroupFormat", tab = "PanelTab", units = "PanelUnits";
    r.group(g, "", " File format of measurements ", {8, 204, 577, 196});
    labelled_whole(r, g, "LabelHeaderRd", "header lines = ", {12, 24, 84, 16}, "EditHeaderRd", {98, 21, 40, 21},
                   FIELD(Header_m), 0, max_header_lines);
    labelled_whole(r, g, "LabelXRd", "column with x-values =", {156, 24, 134, 16}, "EditXRd", {292, 21, 36, 21},
                   FIELD(XColumn_m), 0, max_column);
    labelled_whole(r, g, "LabelYRd", "column with y-values =", {346, 24, 134, 16}, "EditYRd", {482, 21, 36, 21},
                   FIELD(YColumn_m), 0, max_column);
    r.label(g, "columns separated by", {12, 52, 130, 16}, "LabelSeparated");
    // Each pair of radio buttons has a captionless panel as its parent, which keeps the separator
    // choice apart from the choice of units. Both buttons of a pair share one field and differ in
    // the value they stand for, 1 or 0.
    r.group(tab, g, "", {146, 48, 420, 24});
    r.radio("Radio_tab_yes", tab, "TAB", {2, 3, 60, 18}, FIELD(fl_tab), 1);
    r.radio("Radio_tab_no", tab, "TAB or blanks (max. line length: 256 bytes)", {70, 3, 300, 18}, FIELD(fl_tab), 0);

    r.check("Check_read_sun", g, "sun zenith angle available", {12, 80, 200, 18}, FIELD(fl_read_sun));
    // Remembers where the dependent rows begin, so that the check box itself, added just before,
    // stays outside the rule and can be switched on again.
    const std::size_t sun_place = r.size();
    // The range 0 to 255 matches the single byte to which data_format_copy reduces these
    // positions.
    labelled_whole(r, g, "Label_line_sun", "line =", {230, 82, 40, 16}, "Edit_line_sun", {272, 79, 36, 21},
                   FIELD(Xsun), 0, 255);
    labelled_whole(r, g, "Label_column_sun", "column =", {326, 82, 56, 16}, "Edit_column_sun", {384, 79, 36, 21},
                   FIELD(Ysun), 0, 255);
    // Covers the rows from sun_place to the current end, here the two labels and their edits. It
    // has to run before rows with another condition are added; the unit rows below therefore set
    // theirs one by one.
    r.enable_from(sun_place, sun_read);
    r.group(units, g, "", {30, 104, 420, 24});
    r.label(units, "units", {2, 5, 40, 16}, "Label_units").enabled_when = sun_read;
    r.radio("Radio_deg", units, "deg (0-90)", {50, 3, 110, 18}, FIELD(fl_sun_unit), 1).enabled_when = sun_read;
    r.radio("Radio_sr", units, "sr    (0-pi/2)", {170, 3, 130, 18}, FIELD(fl_sun_unit), 0).enabled_when = sun_read;

    r.check("Check_read_day", g, "day of year available", {12, 136, 200, 18}, FIELD(fl_read_day));
    const std::size_t day_place = r.size();
    labelled_whole(r, g, "Label_line_day", "line =", {230, 138, 40, 16}, "Edit_line_day", {272, 135, 36, 21},
                   FIELD(Xday), 0, 255);
    labelled_whole(r, g, "Label_column_day", "column =", {326, 138, 56, 16}, "Edit_column_day", {384, 135, 36, 21},
                   FIELD(Yday), 0, 255);
    r.enable_from(day_place, day_read);
    // A new start index is needed here, because the typed day follows the opposite condition of
    // the line and column rows above: it is enabled only while the day is not read from the files.
    const std::size_t fixed_day = r.size();
    r.label(g, "day of year =", {30, 166, 80, 16}, "Label_day");
    r.whole("Edit_day", g, {112, 163, 50, 21}, FIELD(Day_b), 1, 365);
    r.enable_from(fixed_day, day_fixed);
}

// Batch processing: the series of measurements and where analysed spectra go.
void batch_rows(Builder& r) {
    const std::string g = "GroupBatch";
    r.group(g, "", " Batch processing ", {8, 406, 577, 164});
    r.check("CheckLoad", g, "import series of spectra from directory", {12, 22, 290, 18}, FIELD(batch.fl_read_file));
    r.label(g, "Extension = ", {330, 24, 72, 16}, "LabelExtension").enabled_when = series;
    // The row has no field, as its text is derived from the series mask; FormCreate and
    // choose_series write it.
    r.text("EditFilesLoad", g, {404, 21, 100, 21}).enabled_when = series;
    r.text("EditDirRead", g, {12, 48, 480, 21});
    r.button("ButtonDirLoad", g, "set", {500, 47, 60, 23}, pick_series).enabled_when = series;
    r.check("Check_multi", g, "multiple columns per file", {12, 78, 200, 18}, FIELD(fl_multi)).enabled_when = series;
    r.label(g, "max. columns =", {230, 80, 90, 16}, "Label_max_col").enabled_when = series_columns;
    r.whole("Edit_max_col", g, {322, 77, 50, 21}, FIELD(YColMax)).enabled_when = series_columns;
    r.check("CheckSaveInv", g, "save analyzed spectra in directory", {12, 108, 290, 18}, FIELD(fl_b_SaveInv));
    r.text("EditDirSave", g, {12, 132, 480, 21});
    r.button("ButtonDirSave", g, "set", {500, 131, 60, 23}, pick_save_dir).enabled_when = saving;
}

std::vector<Row> rows_of() {
    Builder r;
    grid_rows(r);
    format_rows(r);
    batch_rows(r);
    r.check("CheckManipulate", "", "manipulate measurements during import", {20, 580, 290, 18},
            FIELD(fl_manipulate), manipulate_clicked);
    r.button("ButtonManipulate", "", "set details", {320, 577, 90, 25}, details);
    // Integer division puts the middle of 593 at 296, so the buttons span 196 to 286 and 306 to
    // 396.
    r.ok_cancel({client_width / 2 - 100, 611, 90, 26}, {client_width / 2 + 10, 611, 90, 26});
    return r.take();
}

#undef FIELD

DataFormatCopy data_format_copy(const State& s) {
    DataFormatCopy c;
    // The cast selects the assignment of the base part alone; the members that DataFormatCopy adds
    // are set one by one below.
    static_cast<DataFormatSettings&>(c) = s.data_format;
    c.directories = s.directories;
    c.batch = s.batch;
    c.limits = s.limits;
    // The positions in a measurement file are edited in one byte each.
    for (int32_t* position : {&c.Xsun, &c.Ysun, &c.Xday, &c.Yday}) *position = static_cast<uint8_t>(*position);
    // The edits work on separate float members, so xmin_grid, xmax_grid and dx_grid in the copy
    // keep the stored grid, and xmode_change can compare the edited values with the state.
    c.xxu = static_cast<float>(s.data_format.xmin_grid);
    c.xxo = static_cast<float>(s.data_format.xmax_grid);
    c.dxx = static_cast<float>(s.data_format.dx_grid);
    c.t_fwhm0 = s.data_format.fwhm0;
    c.lambda = file_copy(*s.spectra.spec_lambda);
    c.t_dxs = s.data_format.dxs;
    c.Header_m = s.spectra.spec_meas->Header;
    c.XColumn_m = s.spectra.spec_meas->XColumn;
    c.YColumn_m = s.spectra.spec_meas->YColumn;
    c.Day_b = s.model_options.day;
    // Derived, not stored: the box is set when an offset, a scale or both are in use.
    c.fl_manipulate = s.forward.fl_offset || s.forward.fl_scale;
    return c;
}

// The series mask's name part, as the extension display shows it ("*.fwd").
std::string series_name(const std::string& mask) { return file_name_part(mask); }

// A number in a message, without trailing zeros.
std::string plain_number(float v) {
    // Default stream output keeps up to six significant digits, so 400 gives "400" and 400.5 gives
    // "400.5", where std::to_string would add a row of zeros.
    std::ostringstream out;
    out << v;
    return out.str();
}

}  // namespace

// The dialog keeps references to the state and the dialog runner, so both must outlive it. The
// state is not const here because set_details stores into it.
TFormDataFormat::TFormDataFormat(State& s, Services& services, vcl::DialogRunner& dialogs)
    : TableDialog("FormDataFormat", "Data format", client_width, client_height, services, data_format_copy(s),
                  rows_of()),
      s_(s),
      dialogs_(dialogs) {
    // These texts change only through the "set" buttons or from code, hence no typing and no stop
    // for the Tab key.
    for (const char* name : {"EditXfile", "EditFilesLoad", "EditDirRead", "EditDirSave"}) {
        auto& edit = get<vcl::Edit>(name);
        edit.read_only = true;
        edit.tab_stop = false;
    }
    // The texts the grid edits hold before filling: filling runs a grid
    // edit's rule only where the shown value differs from them.
    get<vcl::Edit>("EditXmin").set_text("400");
    get<vcl::Edit>("EditXmax").set_text("800");
    get<vcl::Edit>("EditDx").set_text("1");
    get<vcl::Edit>("EditFWHM").set_text("1");
}

void TFormDataFormat::FormCreate() {
    copy() = data_format_copy(s_);
    fill();
    // The four path texts are not bound to fields, so they are written by hand from the fresh
    // copy. The mask is split for display: its name part goes to EditFilesLoad, its directory to
    // EditDirRead.
    get<vcl::Edit>("EditXfile").set_text(copy().lambda.name);
    get<vcl::Edit>("EditFilesLoad").set_text(series_name(copy().directories.mask_ldBatch));
    get<vcl::Edit>("EditDirRead").set_text(mask_directory(copy().directories.mask_ldBatch));
    get<vcl::Edit>("EditDirSave").set_text(copy().directories.dir_svInv);
    // Filling may skip the rule of an edit whose text did not change; this call applies the upper
    // limit to the loaded width in any case.
    couple(fwhm_rule);
}

// Switches the shown bounds between the file's and the grid's, going by the state of the box. The
// file's bounds come from the run data, so a file name picked in this dialog but not yet applied
// does not affect them.
void TFormDataFormat::wavelength_source() {
    DataFormatCopy& c = copy();
    if (get<vcl::CheckBox>("CheckBoxFile").checked()) {
        get<vcl::Edit>("EditXmin").set_text(format_significant(s_.run.x_file_min, 3));
        get<vcl::Edit>("EditXmax").set_text(format_significant(s_.run.x_file_max, 3));
        c.fl_x_file = true;
        // Assigned after the texts are set, so the copy ends with the exact bounds and not the
        // three digits shown: 399.7 reads "400" in the edit but stays 399.7 here.
        c.xxu = s_.run.x_file_min;
        c.xxo = s_.run.x_file_max;
    } else {
        get<vcl::Edit>("EditXmin").set_text(format_significant(s_.data_format.xmin_grid, 3));
        get<vcl::Edit>("EditXmax").set_text(format_significant(s_.data_format.xmax_grid, 3));
        get<vcl::Edit>("EditDx").set_text(format_significant(s_.data_format.dx_grid, 3));
        c.fl_x_file = false;
        // Back on the grid, the rules for xmin and xmax run once both texts and the flag are in
        // place, which holds the bounds within the limits again.
        run_change_rule("EditXmin");
        run_change_rule("EditXmax");
    }
}

// Lets the user pick one file and turns it into a mask for the whole series: picking "run7.asc"
// gives the mask "*.asc" in that file's directory.
void TFormDataFormat::choose_series() {
    DataFormatCopy& c = copy();
    const std::string name = series_name(c.directories.mask_ldBatch);
    const std::size_t dot = name.rfind('.');
    // The extension keeps its dot: "*.txt" gives ".txt". Without a dot it is empty and the first
    // filter becomes "*".
    const std::string ext = dot == std::string::npos ? "" : name.substr(dot);
    // The filter alternates captions and patterns between bars. For ".txt" and an ext_fwd of "fwd"
    // it reads "(*.txt) |*.txt|forward calculation (*.fwd)|*.fwd|all files (*.*)|*.*|"; ext_fwd is
    // thus expected without a dot.
    const std::string filter = "(*" + ext + ") |*" + ext + "|forward calculation (*." + s_.session.ext_fwd +
                               ")|*." + s_.session.ext_fwd + "|all files (*.*)|*.*|";
    const std::optional<std::string> chosen = services().choose_open_file_named(
        "Invert files", resolve_path(s_.session.path_exe, c.directories.mask_ldBatch), filter);
    // A cancelled or empty choice leaves the mask and both texts as they were.
    if (!chosen || chosen->empty()) return;
    const std::string picked = file_name_part(*chosen);
    const std::size_t picked_dot = picked.rfind('.');
    const std::string picked_ext = picked_dot == std::string::npos ? "" : picked.substr(picked_dot);
    c.directories.mask_ldBatch =
        mask_in_directory("*" + picked_ext, stored_path(s_.session.path_exe, mask_directory(*chosen)));
    get<vcl::Edit>("EditFilesLoad").set_text(series_name(c.directories.mask_ldBatch));
    get<vcl::Edit>("EditDirRead").set_text(mask_directory(c.directories.mask_ldBatch));
}

// Runs the nested dialog for offset and scale. Its OK stores into the state directly, so
// cancelling this dialog afterwards does not take those values back.
void TFormDataFormat::set_details() {
    TFormDataFormatAdvanced inner(s_, services());
    inner.FormCreate(s_);
    const vcl::ModalResult result = dialogs_.show_modal(inner);
    if (result == vcl::ModalResult::ok) {
        // The messages are kept in the member as well as shown, and each run confirmed with OK
        // replaces the earlier ones.
        manipulate_failures_ = inner.set_temp_parameters(s_);
        std::string text;
        // The line break goes before each message but the first, so "a" and "b" become one warning
        // of two lines.
        for (const std::string& m : manipulate_failures_) text += (text.empty() ? "" : "\n") + m;
        if (!text.empty()) services().warning(text);
    }
    // Read from the state again once the nested dialog is done, and before this one closes, so
    // that copy and box agree with what was just stored.
    copy().fl_manipulate = s_.forward.fl_offset || s_.forward.fl_scale;
    get<vcl::CheckBox>("CheckManipulate").set_checked(copy().fl_manipulate);
    // Confirmed details close this dialog as its OK does; cancelled ones
    // leave it open.
    if (result == vcl::ModalResult::ok) ButtonOKClick();
}

// Receives the coupling number given to a row in the tables above; a number without a case does
// nothing. Handlers change the copy and the controls, and only the details case can alter the
// state.
void TFormDataFormat::couple(int id) {
    DataFormatCopy& c = copy();
    switch (id) {
        case fwhm_rule:
            // After the raise to the minimum of the row's rule.
            if (c.t_fwhm0 > c.limits.fwhm_max) c.t_fwhm0 = c.limits.fwhm_max;
            break;
        case x_file_clicked: wavelength_source(); break;
        case pick_x_file: {
            if (!get<vcl::CheckBox>("CheckBoxFile").checked()) break;
            // The picker starts from the file in use in the state, not from a name picked earlier
            // in this dialog. Without a choice the name stays, and the text is simply written
            // again.
            if (const std::optional<std::string> chosen = pick_file(
                    services(), s_.session.path_exe, "Load file with x-values", s_.spectra.spec_lambda->FName))
                c.lambda.name = *chosen;
            get<vcl::Edit>("EditXfile").set_text(c.lambda.name);
            break;
        }
        case pick_series: choose_series(); break;
        case pick_save_dir:
            // The directory and its text change only for a non-empty choice, so a cancelled pick
            // keeps the former one.
            if (const std::optional<std::string> dir = pick_directory(
                    services(), s_.session.path_exe, "Select directory to save calculated spectra",
                    c.directories.dir_svInv);
                dir && !dir->empty()) {
                c.directories.dir_svInv = *dir;
                get<vcl::Edit>("EditDirSave").set_text(c.directories.dir_svInv);
            }
            break;
        case manipulate_clicked:
            // The box only shows whether an offset or a scale is in use.
            c.fl_manipulate = s_.forward.fl_offset || s_.forward.fl_scale;
            // Undoes the user's click: the mark goes back to what the state says, and only the
            // details dialog can change that.
            get<vcl::CheckBox>("CheckManipulate").set_checked(c.fl_manipulate);
            break;
        case details: set_details(); break;
        default:
            break;
    }
}

// Returns the message that explains why OK is refused, or nullopt when the copy may be accepted.
std::optional<std::string> TFormDataFormat::refuse_ok() {
    const DataFormatCopy& c = copy();
    // Written as a negated "less than" so that equal bounds are refused too, as with 400 and 400,
    // and so is a NaN, for which every ordering comparison is false.
    if (!(c.xxu < c.xxo))
        return "xmin (" + plain_number(c.xxu) + " nm) must lie below xmax (" + plain_number(c.xxo) + " nm).";
    // The day is checked only while its edit is enabled; when the day is read from the files, the
    // typed number does not block OK.
    if (get<vcl::Control>("Edit_day").enabled() && (c.Day_b < 1 || c.Day_b > 365))
        return "The day of year " + std::to_string(c.Day_b) + " does not lie in 1..365.";
    return std::nullopt;
}

// Stores the copy into the given state, except for the edited grid values and the name of the
// wavelength file. Call xmode_change first if it is to notice a changed header or column of that
// file, since afterwards state and copy agree on them.
void TFormDataFormat::set_temp_parameters(State& s) const {
    const DataFormatCopy& c = copy();
    s.spectra.spec_lambda->Header = c.lambda.header;
    s.spectra.spec_lambda->XColumn = static_cast<uint8_t>(c.lambda.x_column);
    s.spectra.spec_lambda->YColumn = static_cast<uint8_t>(c.lambda.y_column);
    s.spectra.spec_meas->Header = c.Header_m;
    s.spectra.spec_meas->XColumn = c.XColumn_m;
    s.spectra.spec_meas->YColumn = c.YColumn_m;
    // Takes only the DataFormatSettings part of the copy. The interval was edited in t_dxs and has
    // to be moved into dxs by hand.
    DataFormatSettings format = c;
    format.dxs = c.t_dxs;
    // The grid is the menu handler's to apply.
    format.fl_x_file = s.data_format.fl_x_file;
    // Both mode flags keep the state's values, so xmode_change can still see that the user
    // switched them.
    format.fl_fwhm = s.data_format.fl_fwhm;
    s.data_format = format;
    s.directories = c.directories;
    s.batch = c.batch;
    set_day_of_year(s, c.Day_b);
}

// Tells whether the wavelengths need to be set up anew. Flags and width are compared first, in
// either mode; after that only the source in use counts, so edited grid bounds do not matter while
// a file supplies the x-values.
bool TFormDataFormat::xmode_change(const State& s) const {
    const DataFormatCopy& c = copy();
    if (c.fl_x_file != s.data_format.fl_x_file || c.fl_fwhm != s.data_format.fl_fwhm ||
        c.t_fwhm0 != s.data_format.fwhm0)
        return true;
    // While the grid comes from a file, the bounds shown are the file's and
    // the file (its name or format) is what can change.
    if (c.fl_x_file) return c.lambda != file_copy(*s.spectra.spec_lambda);
    // The edited floats are widened to double and compared exactly, with no tolerance; one
    // differing value of the three is enough.
    return static_cast<double>(c.xxu) != s.data_format.xmin_grid ||
           static_cast<double>(c.xxo) != s.data_format.xmax_grid || static_cast<double>(c.dxx) != s.data_format.dx_grid;
}

}  // namespace tavo
