#include "ui/main/main_form.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>

#include "core/ini_file.h"
#include "core/parameters.h"
#include "core/result_tables.h"
#include "core/rounding.h"
#include "image/image_error.h"
#include "core/scope_guard.h"
#include "image/image_session.h"
#include "model/spectrum_utils.h"
#include "platform/paths.h"
#include "run/activation.h"

namespace tavo {

namespace {

// The ten spectrum types, at the index of their number.
std::vector<std::string> spectrum_type_names() {
    return {"Downwelling irradiance",       "Upwelling radiance",
            "Remote sensing reflectance",   "Irradiance reflectance",
            "Specular reflectance",         "Absorption",
            "Attenuation",                  "Bottom reflectance",
            "Downwelling irradiance (old)", "Test"};
}

constexpr TColor clRedFont = 0x0000FF;

}  // namespace

WindowGeometry window_geometry(int screen_width, int screen_height) {
    WindowGeometry g;
    g.height = static_cast<int>(round_half_even(screen_height * 704.0 / 1024.0));
    g.width = static_cast<int>(round_half_even(screen_width * 992.0 / 1920.0));
    // A low screen: the window starts at the top and leaves room for a task bar.
    if (screen_height - 28 < 704) {
        g.align_top = true;
        g.height = screen_height - 28;
    }
    g.width = std::max(g.width, min_window_width);
    g.height = std::max(g.height, min_window_height);
    return g;
}

TForm1::TForm1(State& s, WindowSystem& ws)
    : vcl::Form("Form1", "TAVO - Lumenaro", 976, 670),
      Label_calc_Rbottom(this, "Label_calc_Rbottom", {19, 10, 289, 13},
                         "No fit! Calculation of bottom reflectance activated."),
      ComboBox(this, "ComboBox", {344, 472, 217, 21}, spectrum_type_names()),
      Frame_Batch1(this, "Frame_Batch1", {568, 464, 392, 124}, engine_),
      Counter(this, "Counter", {704, 72, 65, 21}),
      CheckAbove(this, "CheckAbove", {344, 576, 97, 17}, "above water", true),
      CheckSurface(this, "CheckSurface", {344, 592, 225, 17},
                   "wavelength dependent surface reflections"),
      CheckShallow(this, "CheckShallow", {344, 560, 97, 17}, "shallow water"),
      CheckBoxaW(this, "CheckBoxaW", {344, 560, 129, 17}, "include pure water"),
      StartButton(this, "StartButton", {344, 504, 217, 48}, "Start"),
      CheckFresnel(this, "CheckFresnel", {344, 608, 209, 17},
                   "calculate rho_L from viewing angle"),
      Frame_Res1(this, "Frame_Res1", {745, 516, 158, 59}, engine_),
      CheckBoxL(this, "CheckBoxL", {344, 576, 97, 17}, "radiance sensor"),
      Frame_r1(this, "Frame_r1", {0, 194, 321, 463}, engine_),
      ProgressBar1(this, "ProgressBar1", {8, 29, 321, 16}),
      Datei1(nullptr, "Datei1", "&File"),
      LoadSpec(&Datei1, "LoadSpec", "&Load"),
      Speichern2(&Datei1, "Speichern2", "&Save"),
      N1(&Datei1, "N1", vcl::MenuItem::separator_caption),
      LoadINIfile1(&Datei1, "LoadINIfile1", "Load INI-file"),
      SaveINIfile1(&Datei1, "SaveINIfile1", "Save INI-file"),
      N2(&Datei1, "N2", vcl::MenuItem::separator_caption),
      Load_img(&Datei1, "Load_img", "Load image"),
      Save_Img(&Datei1, "Save_Img", "Save image"),
      N3(&Datei1, "N3", vcl::MenuItem::separator_caption),
      Beenden1(&Datei1, "Beenden1", "E&xit"),
      Display(s, [this] { Zeichne(); }),
      options{s, ws.services(), ws.dialogs()},
      options_items(options),
      tools{s, ws.services()},
      tools_items(tools),
      s_(s),
      ws_(ws),
      host_(*this),
      engine_(s, host_),
      Format_2D(s, engine_.preview_maxima(), ws.services()) {
    min_width = min_window_width;
    min_height = min_window_height;
    Label_calc_Rbottom.bold = true;
    Label_calc_Rbottom.font_color = clRedFont;
    Counter.read_only = true;
    Counter.bevel = false;
    Counter.tab_stop = false;
    // "N = 10000000000" and "123/10000000000" show whole.
    Counter.fit_text = true;
    StartButton.bold = true;
    StartButton.font_height = 16;
    menu = {&Datei1, &Display.Display2, &options_items.Bearbeiten1, &tools_items.Tools1, &options_items.Help1};
    // A tool runs like a run: Start, the menus and the frames wait, the Pause
    // key reaches it, the window stays responsive.
    tools.busy_cursor = [this](bool on) { ws_.set_busy_cursor(on); };
    tools.progress = [this](int64_t, int64_t) { ws_.process_events(); };
    // The items that open the band exploration or a dialog are no long tools.
    for (const ToolsMenuRow& row : tools_menu_table()) {
        vcl::MenuItem* item = tools_items.item(row.name);
        if (row.hook != nullptr || item == nullptr) continue;
        item->OnClick = [this, handler = item->OnClick] {
            host_.connect_pause_request(s_.streams.pause_request);
            RunGuard guard(*this);
            handler();
        };
    }
    // What the dialogs' handlers leave to the window.
    options.rebuild_parameter_frame = [this] {
        engine_.parameters().updte();
        Frame_r1.FormCreate(s_);
    };
    options.update_GUI = [this] { update_GUI(); };
    options.redraw = [this] {
        if (!show_bkgrd_) Zeichne();
    };
    options.recolour_counter = [this] { Counter.set_color(s_.display.color_bk); };
    options.image_options_changed = [this](const ImageOptionsResult& r) { apply_image_options(r); };
    close_image_window = [this] { Format_2D.FormClose(); };
    image_preview_changed = [this] { Format_2D.PreviewHSI(s_.image_options.HSI_width, s_.image_options.HSI_height); };
    // The Tools items of the image window and of the bottom dialog.
    tools.explore_bands = [this] { Format_2D.explore_bands(); };
    tools.repaint_image = [this] { Format_2D.PreviewHSI(s_.image_options.HSI_width, s_.image_options.HSI_height); };
    tools.derive_bottom_reflectance = [this] { RbottomClick(options); };

    ComboBox.OnChange = [this] { ComboBoxChange(); };
    CheckAbove.OnClick = [this] { CheckAboveClick(); };
    CheckSurface.OnClick = [this] { CheckSurfaceClick(); };
    CheckShallow.OnClick = [this] { CheckShallowClick(); };
    CheckBoxaW.OnClick = [this] { CheckBoxaWClick(); };
    CheckFresnel.OnClick = [this] { CheckFresnelClick(); };
    CheckBoxL.OnClick = [this] { CheckBoxLClick(); };
    StartButton.OnClick = [this] { StartButtonClick(); };
    Beenden1.OnClick = [this] { Beenden1Click(); };
    LoadSpec.OnClick = [this] { LoadSpecClick(); };
    Speichern2.OnClick = [this] { Speichern2Click(); };
    LoadINIfile1.OnClick = [this] { LoadINIfile1Click(); };
    SaveINIfile1.OnClick = [this] { SaveINIfile1Click(); };
    Load_img.OnClick = [this] { Load_imgClick(); };
    Save_Img.OnClick = [this] { Save_ImgClick(); };
    // The image window reaches the run and the plot through the main window.
    Format_2D.run_in_progress = [this] { return busy_; };
    Format_2D.request_pause = [this] {
        if (host_.pause_request()) host_.pause_request()->press();
    };
    Format_2D.redraw_plot = [this] { Zeichne(); };
    Format_2D.modes_changed = [this] { update_GUI(); };
    Format_2D.closed = [this] {
        ProgressBar1.set_visible(false);
        update_GUI();
    };
    Frame_Batch1.OnCheckInvertClick = [this] { Frame_Batch1CheckInvertClick(); };
    Frame_Batch1.OnCheckBatchClick = [this] { Frame_Batch1CheckBatchClick(); };
    Frame_Batch1.OnCheckReadFileClick = [this] { Frame_Batch1CheckReadFileClick(); };
    Frame_r1.OnCL_fitClick = [this] { Frame_r1CL_fitClick(); };
    OnResize = [this] { FrameGroesse(); };
    OnKeyDown = [this](int key) { FormKeyDown(key); };
}

void TForm1::FormCreate(int screen_width, int screen_height) {
    // The file headers of a run name the parameters.
    set_parameter_names(s_);

    // Window size for this screen; the toolkit places the window. The
    // model options dialog takes its size from the same screen.
    geometry_ = window_geometry(screen_width, screen_height);
    screen_width_ = screen_width;
    screen_height_ = screen_height;
    options.screen_width = screen_width;
    options.screen_height = screen_height;
    set_bounds({left(), top(), geometry_.width - window_frame_width,
                geometry_.height - window_frame_height});
    ProgressBar1.set_visible(false);

    // The frames' captions, hints and parameter lists. The batch lists keep
    // "none", parameters 1..39 and, at position 40, f_nw.
    Frame_Batch1.FormCreate(s_);
    Frame_r1.FormCreate(s_);
    for (int k = 1; k <= 3; ++k)
        for (int i = 49; i >= 40; --i) Frame_Batch1.ComboPar[static_cast<std::size_t>(k)]->delete_item(i);
    show_image_menu_items();
    Display.update_Menu();

    for (vcl::CheckBox* box : {&CheckAbove, &CheckFresnel, &CheckBoxaW, &CheckBoxL, &CheckSurface})
        box->set_visible(false);
    show_bkgrd_ = true;
    Counter.set_visible(false);
    Counter.set_color(s_.display.color_bk);
    // The list offers types 0..7.
    ComboBox.delete_item(9);
    ComboBox.delete_item(8);

    // The frames' first update, the modes and fluorescence spectra, type 9
    // shown as type 3, update_GUI (which ends in show_state).
    settings_to_controls();
    engine_.window_setup(true);
}

void TForm1::settings_to_controls() {
    // Type 8 stays in force without a selection; type 9 is shown as type 3.
    ComboBox.set_item_index(s_.mode.spec_type == type_test ? type_R : s_.mode.spec_type);
    // The boxes take the settings; their handlers would only write the same
    // value back.
    CheckAbove.set_checked_silently(s_.mode.fl_above);
    CheckFresnel.set_checked_silently(s_.mode.fl_fresnel_view);
    CheckBoxaW.set_checked_silently(s_.model_options.fl_aW);
    CheckBoxL.set_checked_silently(s_.model_options.fl_bottom_BRDF);
}

void TForm1::show_image_menu_items() {
    Load_img.set_visible(s_.image_options.flag_2D);
    Save_Img.set_visible(s_.image_options.flag_2D && s_.run.flag_HSI_open);
    N2.set_visible(s_.image_options.flag_2D);
    options_items.Opt_2D.set_visible(s_.image_options.flag_2D);
    tools_items.update();
}

void TForm1::apply_image_options(const ImageOptionsResult& r) {
    if (!s_.run.flag_HSI_open) return;
    if (r.geometry_changed) {
        // The preview, the mask and the result arrays have the old size.
        const std::string name = s_.spectra.spec_image->FName;
        close_image_window();
        show_image_menu_items();
        update_GUI();
        ws_.services().message("The image size has changed: the image " + name +
                               " is closed. Load it again to see it with the new size.");
        return;
    }
    // A picture holds no bands to read again.
    if (s_.image.flag_picture || (!r.redraw && !r.mask_band_changed && !r.yscale_changed)) return;
    ws_.set_busy_cursor(true);
    try {
        if (r.mask_band_changed || r.yscale_changed) {
            reimport_preview(s_, image_maxima());
        } else {
            create_mask(s_);
            create_RGB(s_, image_maxima());
        }
    } catch (const ImageFormatError& e) {
        ws_.set_busy_cursor(false);
        close_image_window();
        show_image_menu_items();
        update_GUI();
        ws_.services().error(e.what(), "TAVO-2D");
        return;
    }
    ws_.set_busy_cursor(false);
    image_preview_changed();
}

void TForm1::FormKeyDown(int key) {
    if (busy_) {
        // A running series stops at its next poll after the question.
        if ((key == vcl::vk_pause || key == vcl::vk_escape) && host_.pause_request())
            host_.pause_request()->press();
        return;
    }
    if (key != vcl::vk_escape) return;
    if (ws_.services().ask_yes_no_cancel("Programm beenden?") == Services::Answer::yes)
        ws_.close_window();
}

void TForm1::Beenden1Click() { ws_.close_window(); }

bool TForm1::FormCloseQuery() {
    if (!busy_) {
        // The image window's restores come before the settings are saved.
        Format_2D.FormClose();
        return true;
    }
    if (abort_confirmed_) return false;  // closes when the run has ended
    if (ws_.services().ask_yes_no("Abort inversion?")) {
        abort_confirmed_ = true;
        close_after_run_ = true;
        if (host_.pause_request()) host_.pause_request()->press();
    }
    return false;
}

void TForm1::update_GUI() { engine_.update_GUI(); }

void TForm1::show_state() {
    Frame_Res1.set_visible(s_.batch.fl_invert && !s_.batch.fl_batch);
    Label_calc_Rbottom.set_visible(false);
    for (vcl::CheckBox* box :
         {&CheckAbove, &CheckShallow, &CheckSurface, &CheckBoxaW, &CheckFresnel, &CheckBoxL})
        box->set_visible(false);
    CheckSurface.set_checked_silently(s_.batch.fl_invert ? s_.model_options.fl_wv_Surf_inv : s_.forward.fl_wv_Surf);
    CheckShallow.set_checked_silently(s_.mode.fl_shallow);
    if (!s_.batch.fl_batch) Counter.set_visible(false);
    if (s_.run.flag_2D_window) Frame_Res1.set_visible(true);
    show_type_check_boxes();
    // With the image window open the run boxes choose image, area or spectrum;
    // area and spectrum once the image window has chosen one.
    const bool image = s_.run.flag_2D_window;
    Frame_Batch1.CheckInvert->set_caption(image ? "invert image" : "invert spectra");
    Frame_Batch1.CheckBatch->set_caption(image ? "invert area" : "batch mode");
    Frame_Batch1.CheckReadFile->set_caption(image ? "invert spectrum" : "read from file");
    Frame_Batch1.CheckBatch->set_enabled(!image || Format_2D.area_offered);
    Frame_Batch1.CheckReadFile->set_enabled(!image || Format_2D.spectrum_offered);
    Frame_Batch1.show();
    Frame_Res1.show();
    Frame_r1.show();
    show_image_menu_items();
    // An image run shows its panels after every pixel; its plot follows the
    // run's own refreshes (every HSI_updt columns), not every pixel.
    if (busy_ && s_.run.flag_2D_window)
        layout_controls();
    else
        FrameGroesse();
}

void TForm1::show_type_check_boxes() {
    const bool fresnel = s_.mode.fl_above && !s_.run.flag_2D_window;
    if (!known_spectrum_type(s_.mode.spec_type)) return;
    switch (spectrum_type(s_.mode.spec_type)) {
        case SpectrumType::Ed: CheckAbove.set_visible(true); break;
        case SpectrumType::Lu:
        case SpectrumType::Rrs:
            CheckAbove.set_visible(true);
            CheckShallow.set_visible(true);
            if (s_.mode.fl_above) CheckSurface.set_visible(true);
            if (fresnel) CheckFresnel.set_visible(true);
            break;
        case SpectrumType::R: CheckShallow.set_visible(true); break;
        case SpectrumType::Rsurf:
            CheckSurface.set_visible(true);
            if (fresnel) CheckFresnel.set_visible(true);
            break;
        case SpectrumType::a: CheckBoxaW.set_visible(true); break;
        case SpectrumType::R_bottom: CheckBoxL.set_visible(true); break;
        case SpectrumType::Ed_old: CheckAbove.set_visible(true); break;
        case SpectrumType::Kd:
        case SpectrumType::test: break;
    }
}

int TForm1::parameter_frame_height() const {
    return std::min(height(), s_.run.fl_private ? 618 : 512);
}

void TForm1::FrameGroesse() {
    layout_controls();
    if (!show_bkgrd_) Zeichne();
}

void TForm1::layout_controls() {
    const int H = height();
    const int W = width();
    Frame_r1.set_height_limit(H);
    Frame_r1.set_bounds({4, H - parameter_frame_height(), Frame_r1.width(), parameter_frame_height()});
    ComboBox.set_top(H - 160);
    StartButton.set_top(ComboBox.bottom() + 8);
    CheckShallow.set_top(StartButton.bottom() + 8);
    CheckBoxaW.set_top(CheckShallow.top());
    CheckAbove.set_top(CheckShallow.bottom() + 2);
    CheckBoxL.set_top(CheckAbove.top());
    CheckSurface.set_top(CheckAbove.bottom() + 2);
    CheckFresnel.set_top(CheckSurface.bottom() + 2);
    Frame_Batch1.set_bounds({W - 16 - Frame_Batch1.width(), H - Frame_Batch1.height(),
                             Frame_Batch1.width(), Frame_Batch1.height()});
    Frame_Res1.set_bounds({W - 16 - Frame_Res1.width(), H - Frame_Res1.height() - 8,
                           Frame_Res1.width(), Frame_Res1.height()});
    Counter.set_bounds({W - 16 - Counter.width() - 8, 64, Counter.width(), Counter.height()});
}

void TForm1::ComboBoxChange() {
    if (ComboBox.item_index() < 0) return;
    s_.mode.spec_type = static_cast<uint8_t>(ComboBox.item_index());
    update_GUI();
}

void TForm1::CheckAboveClick() {
    s_.mode.fl_above = CheckAbove.checked();
    if (!s_.mode.fl_above) CheckSurface.set_visible(false);
    update_GUI();
}

void TForm1::CheckShallowClick() {
    s_.mode.fl_shallow = CheckShallow.checked();
    update_GUI();
}

void TForm1::CheckSurfaceClick() {
    (s_.batch.fl_invert ? s_.model_options.fl_wv_Surf_inv : s_.forward.fl_wv_Surf) = CheckSurface.checked();
    update_GUI();
}

void TForm1::CheckBoxaWClick() {
    s_.model_options.fl_aW = CheckBoxaW.checked();
    activate_parameters(s_, type_a);
    engine_.parameters().updte();
    Frame_r1.show();
}

void TForm1::CheckFresnelClick() {
    s_.mode.fl_fresnel_view = CheckFresnel.checked();
    update_GUI();
}

void TForm1::CheckBoxLClick() {
    s_.model_options.fl_bottom_BRDF = CheckBoxL.checked();
}

void TForm1::Frame_Batch1CheckInvertClick() {
    engine_.batch().CheckInvertClick(Frame_Batch1.CheckInvert->checked());
    update_GUI();
}

void TForm1::Frame_Batch1CheckBatchClick() {
    engine_.batch().CheckBatchClick(Frame_Batch1.CheckBatch->checked());
    update_GUI();
}

void TForm1::Frame_Batch1CheckReadFileClick() {
    engine_.batch().CheckReadFileClick(Frame_Batch1.CheckReadFile->checked());
    update_GUI();
}

void TForm1::Frame_r1CL_fitClick() { Frame_r1.CL_fitClick(); }

void TForm1::LoadSpecClick() {
    if (busy_) return;
    Attr_spec& meas = *s_.spectra.spec_meas;
    const std::string previous = meas.FName;
    // The extension of the previous file, with its dot.
    const std::string name = to_native_separators(previous);
    const std::size_t slash = name.find_last_of('/');
    const std::size_t dot = name.find_last_of('.');
    const std::string ext = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                                ? name.substr(dot)
                                : std::string();
    const std::string filter =
        "Previous spectrum (*" + ext + ")|*" + ext + "|All files (*.*)|*.*|";
    const std::optional<std::string> chosen = ws_.services().choose_open_file_named(
        "Load spectrum", resolve_path(s_.session.path_exe, previous), filter);
    if (!chosen) return;
    meas.FName = *chosen;
    try {
        engine_.load_measured_spectrum();
    } catch (const std::exception& e) {
        // Nothing was loaded: the previous measurement and its name stay.
        meas.FName = previous;
        ws_.services().error(e.what(), "Error");
    }
}

void TForm1::Speichern2Click() {
    if (busy_) return;
    const std::optional<std::string> chosen =
        ws_.services().choose_save_file("Save spectrum", resolve_path(s_.session.path_exe, s_.directories.dir_svFwd),
                                        "Forward model (*.FWD)|*.FWD|Invers model (*.INV)|*.INV");
    if (chosen) write_spectra_table(s_, *chosen);
}

void TForm1::LoadINIfile1Click() {
    if (busy_) return;
    if (!ws_.services().ask_ok_cancel("Load parameters from INI file ?")) return;
    // The image's restores first, so that they do not overwrite the settings
    // read now (and no array of the old image size stays).
    Format_2D.FormClose();
    try {
        engine_.load_settings_file();
    } catch (const std::exception& e) {
        ws_.services().error(e.what(), "Error");
        return;
    }
    // What the creation handler took from the settings, taken again.
    settings_to_controls();
    if (s_.mode.spec_type == type_test) s_.mode.spec_type = type_R;
    update_GUI();
}

void TForm1::SaveINIfile1Click() {
    if (busy_) return;
    if (!ws_.services().ask_ok_cancel("Save actual parameters as default values?")) return;
    save_INI_file(s_);
}

std::string TForm1::image_filter() const {
    const std::string name = file_name_part(to_native_separators(s_.spectra.spec_image->FName));
    const std::size_t dot = name.find_last_of('.');
    std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
    return "Previous image type (*" + ext + ")|*" + ext + "|" + "HSI files (*.bil;*.bsq)|*.bil;*.bsq|" +
           "Fit results (*.fit)|*.fit|" +
           "Grafik files (*.jpg;*.bmp;*.ico;*.emf;*.wmf)|*.jpg;*.bmp;*.ico;*.emf;*.wmf|" + "All files (*.*)|*.*";
}

void TForm1::Load_imgClick() {
    if (busy_) return;  // the run reads the open image on every pixel
    const std::optional<std::string> chosen = ws_.services().choose_open_file_named(
        "Load image", resolve_path(s_.session.path_exe, s_.spectra.spec_image->FName), image_filter());
    if (!chosen || chosen->empty()) return;
    const std::string file = *chosen;
    // Chosen: the open image is closed now, with its restores.
    Format_2D.FormClose();
    std::string ext = file_name_part(to_native_separators(file));
    const std::size_t dot = ext.find_last_of('.');
    ext = dot == std::string::npos ? std::string() : ext.substr(dot, 4);
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const bool picture = ext == ".JPG" || ext == ".BMP" || ext == ".ICO" || ext == ".EMF" || ext == ".WMF";
    ws_.set_busy_cursor(true);
    ScopeGuard cursor([this] { ws_.set_busy_cursor(false); });
    Format_2D.set_caption(file_name_part(to_native_separators(file)));
    if (picture) {
        Bitmap bitmap;
        if (!Format_2D.system().load_picture(resolve_path(s_.session.path_exe, file), bitmap) || bitmap.width < 1 ||
            bitmap.height < 1) {
            ws_.services().error("The picture " + file + " cannot be read.", "Error");
            return;
        }
        open_picture(s_, file, bitmap.width, bitmap.height);
        Format_2D.FormCreate(bitmap.width, bitmap.height, screen_width_, screen_height_);
        Format_2D.show_picture(bitmap);
    } else {
        try {
            // While a large image is read the window answers only Pause.
            const RunGuard reading(*this);
            engine_.load_image(file);
        } catch (const std::exception& e) {
            ws_.services().error(e.what(), "Error");
            update_GUI();
            return;
        }
        Format_2D.FormCreate(s_.image_options.HSI_width, s_.image_options.HSI_height, screen_width_, screen_height_);
        Format_2D.PreviewHSI(s_.image_options.HSI_width, s_.image_options.HSI_height);
    }
    update_GUI();
}

void TForm1::Save_ImgClick() {
    if (!s_.run.flag_HSI_open || Format_2D.TheGraphic.width < 1) return;
    const std::optional<std::string> chosen = ws_.services().choose_save_file(
        "Save image", join_path(resolve_path(s_.session.path_exe, s_.directories.dir_svFit), proposed_preview_name(s_)),
        "Bitmap (*.bmp)|*.bmp|");
    if (!chosen || chosen->empty()) return;
    try {
        write_bitmap_file(Format_2D.TheGraphic, *chosen);
    } catch (const std::exception& e) {
        ws_.services().error(e.what(), "Error");
    }
}

void TForm1::StartButtonClick() {
    if (busy_) return;  // a click that reached the window during a run
    if (s_.image.flag_picture && s_.run.flag_2D_window) {
        ws_.services().message("The picture " + s_.spectra.spec_image->FName +
                               " is shown only: it holds no spectra to invert.");
        return;
    }
    abort_confirmed_ = false;
    close_after_run_ = false;
    // A Pause or Esc pressed after the last run's last poll is not for this run.
    if (host_.pause_request()) host_.pause_request()->pause_pressed();
    auto close_if_asked = [this] {
        if (!close_after_run_) return;
        close_after_run_ = false;
        ws_.close_window();
    };
    try {
        RunGuard guard(*this);
        // The fits of an image run never wait for the window's painting.
        if (engine_.start_inverts_image())
            host_.run_on_thread([this] { engine_.StartButtonClick(); });
        else
            engine_.StartButtonClick();
    } catch (...) {
        close_if_asked();
        throw;
    }
    close_if_asked();
}

void TForm1::Zeichne() { ws_.paint(plot_scene()); }

PlotScene TForm1::plot_scene() {
    PlotScene scene = tavo::Zeichne(s_, width(), height(), [this](const std::string& text, bool bold) {
        return ws_.measure_text(text, bold);
    });
    // The first full plot removes the start-up picture for good.
    if (scene.full_redraw && show_bkgrd_) show_bkgrd_ = false;
    return scene;
}

RunGuard::RunGuard(TForm1& form) : form_(form) {
    for (vcl::Control* c : std::initializer_list<vcl::Control*>{
             &form.StartButton, &form.ComboBox, &form.CheckAbove, &form.CheckSurface,
             &form.CheckShallow, &form.CheckBoxaW, &form.CheckFresnel, &form.CheckBoxL,
             &form.Frame_Batch1, &form.Frame_r1}) {
        controls_.push_back({c, c->enabled()});
        c->set_enabled(false);
    }
    for (vcl::MenuItem* m : form.menu) {
        menus_.push_back({m, m->enabled()});
        m->set_enabled(false);
    }
    form_.busy_ = true;
    form_.host_.begin_run();
}

RunGuard::~RunGuard() {
    // What the run left to show, shown as during the run. A repaint that
    // fails here leaves the picture as it was; the run's own outcome is
    // reported by the one who ran it.
    try {
        form_.host_.end_run();
    } catch (...) {
    }
    form_.busy_ = false;
    for (const Saved& c : controls_) c.control->set_enabled(c.enabled);
    for (const SavedMenu& m : menus_) m.item->set_enabled(m.enabled);
}

}  // namespace tavo
