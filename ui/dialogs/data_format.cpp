#include "ui/dialogs/data_format.h"

#include "core/input_spectra.h"
#include "core/number_format.h"
#include <sstream>

#include "platform/paths.h"
#include "ui/dialogs/directories.h"
#include "ui/dialogs/manipulate_measurements.h"

namespace tavo {

namespace {

using vcl::FieldRef;
using vcl::Kind;
using vcl::Rule;
using Row = vcl::DialogRow<DataFormatCopy>;
using C = DataFormatCopy;

constexpr int client_width = 593, client_height = 645;

// Couplings.
constexpr int fwhm_rule = 1, x_file_clicked = 2, pick_x_file = 3, batch_clicked = 4, sun_clicked = 5,
              day_clicked = 6, pick_series = 7, pick_save_dir = 8, manipulate_clicked = 9, details = 10;

// A numeric row of a field of the copy.
#define FIELD(member) [](C& c, int) -> FieldRef { return &c.member; }

const char* const grid_edits[] = {"EditXmin", "EditXmax", "EditDx"};
const char* const x_file_edits[] = {"EditHeader", "EditXColumn", "EditFWHMcolumn"};

std::vector<Row> rows_of() {
    const std::string g1 = "GroupGrid", g2 = "GroupFormat", g3 = "GroupBatch";
    const std::string tab = "PanelTab", units = "PanelUnits";
    return {
        {.kind = Kind::group, .name = g1, .caption = " Wavelengths of calculated spectra ",
         .cell = {8, 6, 577, 192}},
        {.kind = Kind::label, .name = "LabelXmin", .caption = "xmin (nm)", .parent = g1, .cell = {12, 24, 62, 16}},
        {.kind = Kind::real_edit, .name = "EditXmin", .parent = g1, .cell = {76, 20, 64, 21}, .field = FIELD(xxu),
         .digits = 3, .rule = Rule::raise_to_other, .other = FIELD(xmin_lim)},
        {.kind = Kind::label, .name = "LabelXmax", .caption = "xmax (nm)", .parent = g1,
         .cell = {164, 24, 62, 16}},
        {.kind = Kind::real_edit, .name = "EditXmax", .parent = g1, .cell = {228, 20, 64, 21}, .field = FIELD(xxo),
         .digits = 3, .rule = Rule::lower_to_other, .other = FIELD(xmax_lim)},
        {.kind = Kind::label, .name = "LabelDx", .caption = "dx (nm)", .parent = g1, .cell = {316, 24, 50, 16}},
        {.kind = Kind::real_edit, .name = "EditDx", .parent = g1, .cell = {368, 20, 64, 21}, .field = FIELD(dxx),
         .digits = 3, .rule = Rule::raise_to_other, .other = FIELD(dx_lim)},
        {.kind = Kind::check, .name = "CheckBoxFWHM", .caption = "Resample input spectra using Gaussian function",
         .parent = g1, .cell = {12, 50, 320, 18}, .field = FIELD(fl_fwhm), .coupling = fwhm_rule},
        {.kind = Kind::label, .name = "LabelFWHM", .caption = "FWHM (nm)", .parent = g1, .cell = {340, 52, 66, 16}},
        {.kind = Kind::real_edit, .name = "EditFWHM", .parent = g1, .cell = {408, 48, 64, 21},
         .field = FIELD(t_fwhm0), .digits = 2, .rule = Rule::raise_to_other, .other = FIELD(fwhm_min),
         .coupling = fwhm_rule},
        {.kind = Kind::check, .name = "CheckBoxFile", .caption = "x-values from file", .parent = g1,
         .cell = {12, 78, 200, 18}, .field = FIELD(fl_x_file), .coupling = x_file_clicked},
        {.kind = Kind::text_edit, .name = "EditXfile", .parent = g1, .cell = {12, 100, 480, 21}},
        {.kind = Kind::button, .name = "ButtonXfile", .caption = "set", .parent = g1, .cell = {500, 99, 60, 23},
         .coupling = pick_x_file},
        {.kind = Kind::label, .name = "LabelHeader", .caption = "header lines =", .parent = g1,
         .cell = {12, 133, 84, 16}},
        {.kind = Kind::whole_edit, .name = "EditHeader", .parent = g1, .cell = {98, 130, 40, 21},
         .field = FIELD(lambda.header), .lo = 0, .hi = max_header_lines},
        {.kind = Kind::label, .name = "LabelXColumn", .caption = "column with x-values =", .parent = g1,
         .cell = {156, 133, 134, 16}},
        {.kind = Kind::whole_edit, .name = "EditXColumn", .parent = g1, .cell = {292, 130, 36, 21},
         .field = FIELD(lambda.x_column), .lo = 0, .hi = max_column},
        {.kind = Kind::label, .name = "LabelFWHMcolumn", .caption = "column with FWHM values =", .parent = g1,
         .cell = {346, 133, 156, 16}},
        {.kind = Kind::whole_edit, .name = "EditFWHMcolumn", .parent = g1, .cell = {504, 130, 36, 21},
         .field = FIELD(lambda.y_column), .lo = 0, .hi = max_column},
        {.kind = Kind::label, .name = "Label_dxs", .caption = "interval for saving data (channels)", .parent = g1,
         .cell = {12, 163, 210, 16}},
        {.kind = Kind::whole_edit, .name = "Edit_dxs", .parent = g1, .cell = {224, 160, 50, 21},
         .field = FIELD(t_dxs), .rule = Rule::raise_to_bound, .bound = 1},

        {.kind = Kind::group, .name = g2, .caption = " File format of measurements ", .cell = {8, 204, 577, 196}},
        {.kind = Kind::label, .name = "LabelHeaderRd", .caption = "header lines = ", .parent = g2,
         .cell = {12, 24, 84, 16}},
        {.kind = Kind::whole_edit, .name = "EditHeaderRd", .parent = g2, .cell = {98, 21, 40, 21},
         .field = FIELD(Header_m), .lo = 0, .hi = max_header_lines},
        {.kind = Kind::label, .name = "LabelXRd", .caption = "column with x-values =", .parent = g2,
         .cell = {156, 24, 134, 16}},
        {.kind = Kind::whole_edit, .name = "EditXRd", .parent = g2, .cell = {292, 21, 36, 21},
         .field = FIELD(XColumn_m), .lo = 0, .hi = max_column},
        {.kind = Kind::label, .name = "LabelYRd", .caption = "column with y-values =", .parent = g2,
         .cell = {346, 24, 134, 16}},
        {.kind = Kind::whole_edit, .name = "EditYRd", .parent = g2, .cell = {482, 21, 36, 21},
         .field = FIELD(YColumn_m), .lo = 0, .hi = max_column},
        {.kind = Kind::label, .name = "LabelSeparated", .caption = "columns separated by", .parent = g2,
         .cell = {12, 52, 130, 16}},
        {.kind = Kind::group, .name = tab, .parent = g2, .cell = {146, 48, 420, 24}},
        {.kind = Kind::radio, .name = "Radio_tab_yes", .caption = "TAB", .parent = tab, .cell = {2, 3, 60, 18},
         .field = FIELD(fl_tab), .value = 1},
        {.kind = Kind::radio, .name = "Radio_tab_no", .caption = "TAB or blanks (max. line length: 256 bytes)",
         .parent = tab, .cell = {70, 3, 300, 18}, .field = FIELD(fl_tab), .value = 0},
        {.kind = Kind::check, .name = "Check_read_sun", .caption = "sun zenith angle available", .parent = g2,
         .cell = {12, 80, 200, 18}, .field = FIELD(fl_read_sun), .coupling = sun_clicked},
        {.kind = Kind::label, .name = "Label_line_sun", .caption = "line =", .parent = g2,
         .cell = {230, 82, 40, 16}},
        {.kind = Kind::whole_edit, .name = "Edit_line_sun", .parent = g2, .cell = {272, 79, 36, 21},
         .field = FIELD(Xsun_b), .lo = 0, .hi = 255},
        {.kind = Kind::label, .name = "Label_column_sun", .caption = "column =", .parent = g2,
         .cell = {326, 82, 56, 16}},
        {.kind = Kind::whole_edit, .name = "Edit_column_sun", .parent = g2, .cell = {384, 79, 36, 21},
         .field = FIELD(Ysun_b), .lo = 0, .hi = 255},
        {.kind = Kind::group, .name = units, .parent = g2, .cell = {30, 104, 420, 24}},
        {.kind = Kind::label, .name = "Label_units", .caption = "units", .parent = units, .cell = {2, 5, 40, 16}},
        {.kind = Kind::radio, .name = "Radio_deg", .caption = "deg (0-90)", .parent = units,
         .cell = {50, 3, 110, 18}, .field = FIELD(fl_sun_unit), .value = 1},
        {.kind = Kind::radio, .name = "Radio_sr", .caption = "sr    (0-pi/2)", .parent = units,
         .cell = {170, 3, 130, 18}, .field = FIELD(fl_sun_unit), .value = 0},
        {.kind = Kind::check, .name = "Check_read_day", .caption = "day of year available", .parent = g2,
         .cell = {12, 136, 200, 18}, .field = FIELD(fl_read_day), .coupling = day_clicked},
        {.kind = Kind::label, .name = "Label_line_day", .caption = "line =", .parent = g2,
         .cell = {230, 138, 40, 16}},
        {.kind = Kind::whole_edit, .name = "Edit_line_day", .parent = g2, .cell = {272, 135, 36, 21},
         .field = FIELD(Xday_b), .lo = 0, .hi = 255},
        {.kind = Kind::label, .name = "Label_column_day", .caption = "column =", .parent = g2,
         .cell = {326, 138, 56, 16}},
        {.kind = Kind::whole_edit, .name = "Edit_column_day", .parent = g2, .cell = {384, 135, 36, 21},
         .field = FIELD(Yday_b), .lo = 0, .hi = 255},
        {.kind = Kind::label, .name = "Label_day", .caption = "day of year =", .parent = g2,
         .cell = {30, 166, 80, 16}},
        {.kind = Kind::whole_edit, .name = "Edit_day", .parent = g2, .cell = {112, 163, 50, 21},
         .field = FIELD(Day_b)},

        {.kind = Kind::group, .name = g3, .caption = " Batch processing ", .cell = {8, 406, 577, 164}},
        {.kind = Kind::check, .name = "CheckLoad", .caption = "import series of spectra from directory",
         .parent = g3, .cell = {12, 22, 290, 18}, .field = FIELD(fl_b_LoadAll), .coupling = batch_clicked},
        {.kind = Kind::label, .name = "LabelExtension", .caption = "Extension = ", .parent = g3,
         .cell = {330, 24, 72, 16}},
        {.kind = Kind::text_edit, .name = "EditFilesLoad", .parent = g3, .cell = {404, 21, 100, 21}},
        {.kind = Kind::text_edit, .name = "EditDirRead", .parent = g3, .cell = {12, 48, 480, 21}},
        {.kind = Kind::button, .name = "ButtonDirLoad", .caption = "set", .parent = g3, .cell = {500, 47, 60, 23},
         .coupling = pick_series},
        {.kind = Kind::check, .name = "Check_multi", .caption = "multiple columns per file", .parent = g3,
         .cell = {12, 78, 200, 18}, .field = FIELD(fl_multi), .coupling = batch_clicked},
        {.kind = Kind::label, .name = "Label_max_col", .caption = "max. columns =", .parent = g3,
         .cell = {230, 80, 90, 16}},
        {.kind = Kind::whole_edit, .name = "Edit_max_col", .parent = g3, .cell = {322, 77, 50, 21},
         .field = FIELD(YColMax_m)},
        {.kind = Kind::check, .name = "CheckSaveInv", .caption = "save analyzed spectra in directory", .parent = g3,
         .cell = {12, 108, 290, 18}, .field = FIELD(fl_b_SaveInv), .coupling = batch_clicked},
        {.kind = Kind::text_edit, .name = "EditDirSave", .parent = g3, .cell = {12, 132, 480, 21}},
        {.kind = Kind::button, .name = "ButtonDirSave", .caption = "set", .parent = g3,
         .cell = {500, 131, 60, 23}, .coupling = pick_save_dir},

        {.kind = Kind::check, .name = "CheckManipulate", .caption = "manipulate measurements during import",
         .cell = {20, 580, 290, 18}, .field = FIELD(fl_manipulate), .coupling = manipulate_clicked},
        {.kind = Kind::button, .name = "ButtonManipulate", .caption = "set details", .cell = {320, 577, 90, 25},
         .coupling = details},
        {.kind = Kind::button, .name = "ButtonOK", .caption = "OK", .cell = {client_width / 2 - 100, 611, 90, 26},
         .coupling = vcl::button_ok},
        {.kind = Kind::button, .name = "ButtonCancel", .caption = "Cancel",
         .cell = {client_width / 2 + 10, 611, 90, 26}, .coupling = vcl::button_cancel},
    };
}

#undef FIELD

DataFormatCopy data_format_copy(const State& s) {
    DataFormatCopy c;
    c.fl_b_SaveFwd = s.forward.fl_b_SaveFwd;
    c.fl_sv_table = s.forward.fl_sv_table;
    c.fl_b_Reset = s.fit_tuning.fl_b_Reset;
    c.dir_svFwd = s.directories.dir_svFwd;
    c.fl_b_SaveInv = s.data_format.fl_b_SaveInv;
    c.fl_b_LoadAll = s.batch.fl_read_file;
    c.fl_multi = s.data_format.fl_multi;
    c.fl_read_day = s.data_format.fl_read_day;
    c.fl_read_sun = s.data_format.fl_read_sun;
    c.fl_sun_unit = s.data_format.fl_sun_unit;
    c.fl_tab = s.data_format.fl_tab;
    c.dir_svInv = s.directories.dir_svInv;
    c.mask_ldBatch = s.directories.mask_ldBatch;
    c.Header_m = s.spectra.spec_meas->Header;
    c.XColumn_m = s.spectra.spec_meas->XColumn;
    c.YColumn_m = s.spectra.spec_meas->YColumn;
    c.YColMax_m = s.data_format.YColMax;
    c.Xsun_b = static_cast<uint8_t>(s.data_format.Xsun);
    c.Ysun_b = static_cast<uint8_t>(s.data_format.Ysun);
    c.Xday_b = static_cast<uint8_t>(s.data_format.Xday);
    c.Yday_b = static_cast<uint8_t>(s.data_format.Yday);
    c.Day_b = s.model_options.day;
    c.lambda = file_copy(*s.spectra.spec_lambda);
    c.fl_x_file = s.data_format.fl_x_file;
    c.fl_fwhm = s.data_format.fl_fwhm;
    c.fl_manipulate = s.forward.fl_offset || s.forward.fl_scale;
    c.xxu = static_cast<float>(s.data_format.xmin_grid);
    c.xxo = static_cast<float>(s.data_format.xmax_grid);
    c.dxx = static_cast<float>(s.data_format.dx_grid);
    c.t_fwhm0 = s.data_format.fwhm0;
    c.t_dxs = s.data_format.dxs;
    c.xmin_lim = s.limits.xmin_lim;
    c.xmax_lim = s.limits.xmax_lim;
    c.dx_lim = s.limits.dx_lim;
    c.fwhm_min = s.limits.fwhm_min;
    c.fwhm_max = s.limits.fwhm_max;
    return c;
}

// The series mask's name part, as the extension display shows it ("*.fwd").
std::string series_name(const std::string& mask) { return file_name_part(mask); }

// A number in a message, without trailing zeros.
std::string plain_number(float v) {
    std::ostringstream out;
    out << v;
    return out.str();
}

}  // namespace

TFormDataFormat::TFormDataFormat(State& s, Services& services, vcl::DialogRunner& dialogs)
    : TableDialog("FormDataFormat", "Data format", client_width, client_height, services, data_format_copy(s),
                  rows_of()),
      s_(s),
      dialogs_(dialogs) {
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
    get<vcl::Edit>("EditXfile").set_text(copy().lambda.name);
    get<vcl::Edit>("EditFilesLoad").set_text(series_name(copy().mask_ldBatch));
    get<vcl::Edit>("EditDirRead").set_text(mask_directory(copy().mask_ldBatch));
    get<vcl::Edit>("EditDirSave").set_text(copy().dir_svInv);
    couple(fwhm_rule);
    if (!copy().fl_x_file)
        for (const char* e : x_file_edits) get<vcl::Control>(e).set_enabled(false);
    enable_batch();
    enable_sun();
    enable_day();
}

void TFormDataFormat::wavelength_source() {
    DataFormatCopy& c = copy();
    const bool from_file = get<vcl::CheckBox>("CheckBoxFile").checked();
    for (const char* e : x_file_edits) get<vcl::Control>(e).set_enabled(from_file);
    for (const char* e : grid_edits) get<vcl::Control>(e).set_enabled(!from_file);
    get<vcl::Control>("EditFWHM").set_enabled(!from_file);
    if (from_file) {
        get<vcl::Edit>("EditXmin").set_text(format_significant(s_.run.x_file_min, 3));
        get<vcl::Edit>("EditXmax").set_text(format_significant(s_.run.x_file_max, 3));
        c.fl_x_file = true;
        c.xxu = s_.run.x_file_min;
        c.xxo = s_.run.x_file_max;
    } else {
        get<vcl::Edit>("EditXmin").set_text(format_significant(s_.data_format.xmin_grid, 3));
        get<vcl::Edit>("EditXmax").set_text(format_significant(s_.data_format.xmax_grid, 3));
        get<vcl::Edit>("EditDx").set_text(format_significant(s_.data_format.dx_grid, 3));
        c.fl_x_file = false;
        run_change_rule("EditXmin");
        run_change_rule("EditXmax");
    }
}

void TFormDataFormat::enable_batch() {
    const bool load = copy().fl_b_LoadAll;
    for (const char* e : {"LabelExtension", "EditFilesLoad", "Check_multi", "ButtonDirLoad"})
        get<vcl::Control>(e).set_enabled(load);
    for (const char* e : {"Label_max_col", "Edit_max_col"}) get<vcl::Control>(e).set_enabled(load && copy().fl_multi);
    get<vcl::Control>("ButtonDirSave").set_enabled(copy().fl_b_SaveInv);
}

void TFormDataFormat::enable_sun() {
    for (const char* e :
         {"Label_line_sun", "Edit_line_sun", "Label_column_sun", "Edit_column_sun", "Label_units", "Radio_deg", "Radio_sr"})
        get<vcl::Control>(e).set_enabled(copy().fl_read_sun);
}

void TFormDataFormat::enable_day() {
    for (const char* e : {"Label_line_day", "Edit_line_day", "Label_column_day", "Edit_column_day"})
        get<vcl::Control>(e).set_enabled(copy().fl_read_day);
    for (const char* e : {"Label_day", "Edit_day"}) get<vcl::Control>(e).set_enabled(!copy().fl_read_day);
}

void TFormDataFormat::set_details() {
    TFormDataFormatAdvanced inner(s_, services());
    inner.FormCreate(s_);
    const vcl::ModalResult result = dialogs_.show_modal(inner);
    if (result == vcl::ModalResult::ok) {
        manipulate_failures_ = inner.set_temp_parameters(s_);
        std::string text;
        for (const std::string& m : manipulate_failures_) text += (text.empty() ? "" : "\n") + m;
        if (!text.empty()) services().warning(text);
    }
    copy().fl_manipulate = s_.forward.fl_offset || s_.forward.fl_scale;
    get<vcl::CheckBox>("CheckManipulate").set_checked(copy().fl_manipulate);
    // Confirmed details close this dialog as its OK does; cancelled ones
    // leave it open.
    if (result == vcl::ModalResult::ok) ButtonOKClick();
}

void TFormDataFormat::couple(int id) {
    DataFormatCopy& c = copy();
    switch (id) {
        case fwhm_rule: {
            // After the raise to the minimum of the row's rule.
            if (c.t_fwhm0 > c.fwhm_max) c.t_fwhm0 = static_cast<float>(c.fwhm_max);
            for (const char* e : {"LabelFWHM", "EditFWHM"}) get<vcl::Control>(e).set_visible(c.fl_fwhm);
            break;
        }
        case x_file_clicked: wavelength_source(); break;
        case pick_x_file: {
            if (!get<vcl::CheckBox>("CheckBoxFile").checked()) break;
            if (const std::optional<std::string> chosen = pick_file(
                    services(), s_.session.path_exe, "Load file with x-values", s_.spectra.spec_lambda->FName))
                c.lambda.name = *chosen;
            get<vcl::Edit>("EditXfile").set_text(c.lambda.name);
            break;
        }
        case batch_clicked: enable_batch(); break;
        case sun_clicked: enable_sun(); break;
        case day_clicked: enable_day(); break;
        case pick_series: {
            const std::string name = series_name(c.mask_ldBatch);
            const std::size_t dot = name.rfind('.');
            const std::string ext = dot == std::string::npos ? "" : name.substr(dot);
            const std::string filter = "(*" + ext + ") |*" + ext + "|forward calculation (*." + s_.session.ext_fwd +
                                       ")|*." + s_.session.ext_fwd + "|all files (*.*)|*.*|";
            const std::optional<std::string> chosen = services().choose_open_file_named(
                "Invert files", resolve_path(s_.session.path_exe, c.mask_ldBatch), filter);
            if (!chosen || chosen->empty()) break;
            const std::string picked = file_name_part(*chosen);
            const std::size_t picked_dot = picked.rfind('.');
            const std::string picked_ext = picked_dot == std::string::npos ? "" : picked.substr(picked_dot);
            c.mask_ldBatch =
                mask_in_directory("*" + picked_ext, stored_path(s_.session.path_exe, mask_directory(*chosen)));
            get<vcl::Edit>("EditFilesLoad").set_text(series_name(c.mask_ldBatch));
            get<vcl::Edit>("EditDirRead").set_text(mask_directory(c.mask_ldBatch));
            break;
        }
        case pick_save_dir:
            if (const std::optional<std::string> dir = pick_directory(
                    services(), s_.session.path_exe, "Select directory to save calculated spectra", c.dir_svInv);
                dir && !dir->empty()) {
                c.dir_svInv = *dir;
                get<vcl::Edit>("EditDirSave").set_text(c.dir_svInv);
            }
            break;
        case manipulate_clicked:
            // The box only shows whether an offset or a scale is in use.
            c.fl_manipulate = s_.forward.fl_offset || s_.forward.fl_scale;
            get<vcl::CheckBox>("CheckManipulate").set_checked(c.fl_manipulate);
            break;
        case details: set_details(); break;
        default:
            break;
    }
}

std::optional<std::string> TFormDataFormat::refuse_ok() {
    const DataFormatCopy& c = copy();
    if (!(c.xxu < c.xxo))
        return "xmin (" + plain_number(c.xxu) + " nm) must lie below xmax (" + plain_number(c.xxo) + " nm).";
    if (get<vcl::Control>("Edit_day").enabled() && (c.Day_b < 1 || c.Day_b > 365))
        return "The day of year " + std::to_string(c.Day_b) + " does not lie in 1..365.";
    return std::nullopt;
}

void TFormDataFormat::set_temp_parameters(State& s) const {
    const DataFormatCopy& c = copy();
    s.spectra.spec_lambda->Header = c.lambda.header;
    s.spectra.spec_lambda->XColumn = static_cast<uint8_t>(c.lambda.x_column);
    s.spectra.spec_lambda->YColumn = static_cast<uint8_t>(c.lambda.y_column);
    s.forward.fl_b_SaveFwd = c.fl_b_SaveFwd;
    s.data_format.fl_b_SaveInv = c.fl_b_SaveInv;
    s.batch.fl_read_file = c.fl_b_LoadAll;
    s.fit_tuning.fl_b_Reset = c.fl_b_Reset;
    s.forward.fl_sv_table = c.fl_sv_table;
    s.data_format.fl_read_day = c.fl_read_day;
    s.data_format.fl_read_sun = c.fl_read_sun;
    s.data_format.fl_sun_unit = c.fl_sun_unit;
    s.data_format.fl_tab = c.fl_tab;
    s.data_format.fl_multi = c.fl_multi;
    s.directories.dir_svFwd = c.dir_svFwd;
    s.directories.dir_svInv = c.dir_svInv;
    s.spectra.spec_meas->Header = c.Header_m;
    s.spectra.spec_meas->XColumn = c.XColumn_m;
    s.spectra.spec_meas->YColumn = c.YColumn_m;
    s.data_format.YColMax = c.YColMax_m;
    s.data_format.Xsun = c.Xsun_b;
    s.data_format.Ysun = c.Ysun_b;
    s.data_format.Xday = c.Xday_b;
    s.data_format.Yday = c.Yday_b;
    if (c.Day_b >= 1 && c.Day_b <= 365) {
        s.model_options.day = c.Day_b;
        s.run.sun_earth_dist_factor = sun_earth_distance_factor(s.model_options.day);
    }
    s.directories.mask_ldBatch = c.mask_ldBatch;
    s.data_format.dxs = c.t_dxs;
}

bool TFormDataFormat::xmode_change(const State& s) const {
    const DataFormatCopy& c = copy();
    if (c.fl_x_file != s.data_format.fl_x_file || c.fl_fwhm != s.data_format.fl_fwhm ||
        c.t_fwhm0 != s.data_format.fwhm0)
        return true;
    // While the grid comes from a file, the bounds shown are the file's and
    // the file (its name or format) is what can change.
    if (c.fl_x_file) return c.lambda != file_copy(*s.spectra.spec_lambda);
    return static_cast<double>(c.xxu) != s.data_format.xmin_grid ||
           static_cast<double>(c.xxo) != s.data_format.xmax_grid || static_cast<double>(c.dxx) != s.data_format.dx_grid;
}

}  // namespace tavo
