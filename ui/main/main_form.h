#pragma once
// The main window "TAVO - Lumenaro" without a toolkit: its controls with their
// design geometry, the creation handler, the size rules, the keys that end
// the program, the spectrum-type list and the six check boxes, the three
// frames (views of the engine's panels), the menus (File, Display, Options,
// Help), the layout on resize, the plot, and the Start button with its run
// guard. The toolkit
// shows it through a WindowSystem (ui/qt/main_window.h).

#include "core/state.h"
#include "image/preview.h"
#include "run/run_engine.h"
#include "ui/main/display_menu.h"
#include "ui/main/frames.h"
#include "ui/main/gui_host.h"
#include "ui/main/options_menu.h"
#include "ui/main/tools_menu.h"
#include "ui/image/image_form.h"
#include "ui/main/window_system.h"
#include "ui/vcl/controls.h"

namespace tavo {

// Outer size of the main window on a screen and whether it sits at the top.
struct WindowGeometry {
    int width = 0;
    int height = 0;
    bool align_top = false;  // aligned to the top of the screen, else centred
    bool operator==(const WindowGeometry&) const = default;
};

// The window's outer size for a screen of the given size in pixels: 992/1920
// of the screen width and 704/1024 of its height (ties to even), at the top
// and 28 pixels shorter than the screen when the screen is lower than 732,
// never below 992 x 512.
WindowGeometry window_geometry(int screen_width, int screen_height);

// Pixels of the outer window that are not client area: the borders, and
// below the caption the menu bar.
inline constexpr int window_frame_width = 16;
inline constexpr int window_frame_height = 58;
inline constexpr int min_window_width = 992;
inline constexpr int min_window_height = 512;

class TForm1 : public vcl::Form {
  public:
    // The window works on s and reaches the toolkit through ws; both must
    // outlive it. Nothing is set up before FormCreate.
    TForm1(State& s, WindowSystem& ws);

    // The creation handler for a screen of the given size: parameter names,
    // window size, type list, check boxes, frames' first update, update_GUI.
    void FormCreate(int screen_width, int screen_height);
    // The outer size chosen by FormCreate.
    const WindowGeometry& geometry() const { return geometry_; }

    // Esc asks "Programm beenden?" (Yes closes the window); during a run
    // Pause and Esc set the Pause request instead. Other keys do nothing.
    void FormKeyDown(int key);
    // File > Exit: closes the window without asking.
    void Beenden1Click();
    // The window is about to close: true when it may. During a run the
    // question "Abort inversion?" is asked; on Yes the run stops at its next
    // poll and the window closes when the run has ended.
    bool FormCloseQuery();

    // Shows the check boxes of the spectrum type and mode and refreshes the
    // frames: the engine's update_GUI, which ends in show_state.
    void update_GUI();
    // Shows what the settings and the engine's panels hold: the result
    // frame, the check boxes of the type and mode, the layout, the frames.
    // Runs no handler.
    void show_state();
    // The layout on resize (client height and width), then the plot.
    void FrameGroesse();
    void ComboBoxChange();
    void CheckAboveClick();
    void CheckShallowClick();
    void CheckSurfaceClick();
    void CheckBoxaWClick();
    void CheckFresnelClick();
    void CheckBoxLClick();
    // The run boxes of the batch frame: the frame's rule, then update_GUI.
    void Frame_Batch1CheckInvertClick();
    void Frame_Batch1CheckBatchClick();
    void Frame_Batch1CheckReadFileClick();
    // The C_X fit box of the parameter frame: the frame's rule.
    void Frame_r1CL_fitClick();

    // File > "&Load": a measured spectrum of the current type, chosen in
    // "Load spectrum"; a file that cannot be read is reported by name and
    // changes nothing.
    void LoadSpecClick();
    // File > "&Save": the plotted spectra as one table, chosen in "Save spectrum".
    void Speichern2Click();
    // File > "Load INI-file" and "Save INI-file", each after OK/Cancel. A
    // settings file that cannot be read is reported and the settings stay.
    void LoadINIfile1Click();
    void SaveINIfile1Click();
    // File > "Load image": an ENVI image (or a picture, shown only) chosen in
    // "Load image" opens in the image window; the open image is closed only
    // once a file was chosen. A file that cannot be read is reported by name.
    void Load_imgClick();
    // File > "Save image": the image window's preview as a bitmap, under the
    // proposed name in dir_svFit.
    void Save_ImgClick();
    // The filter of the "Load image" chooser for the previous image's file.
    std::string image_filter() const;

    // After OK in Options > "2D", for an open image: a changed size closes
    // it with a message; a changed mask band reads the preview bands again;
    // otherwise, when the result asks for it, the mask and colours are
    // rebuilt. A read that fails closes the image and shows the error. The
    // image window then shows the new preview (image_preview_changed).
    void apply_image_options(const ImageOptionsResult& result);
    // Stretch maxima of the image preview, kept from one preview to the next.
    PreviewMaxima& image_maxima() { return engine_.preview_maxima(); }
    // Closes the open image: the image window's close with its restores.
    std::function<void()> close_image_window;
    // The image window shows the rebuilt preview.
    std::function<void()> image_preview_changed;

    // The Start button: the run of the current settings, guarded so that no
    // second run, menu action or load can start while it is going on; an
    // image run goes on a thread of its own while the window handles its
    // events, and the call returns when it has ended. Errors of the run
    // propagate (the toolkit's catch point shows them).
    void StartButtonClick();
    // True while a run is going on.
    bool busy() const { return busy_; }

    // The plot: drawing commands of the paint routine for the client area,
    // executed on the canvas. The first full plot ends the start-up picture.
    void Zeichne();
    // The drawing commands of Zeichne, not yet executed.
    PlotScene plot_scene();
    // The start-up picture is still shown (no full plot yet).
    bool show_bkgrd() const { return show_bkgrd_; }

    State& state() { return s_; }
    // The image window "TAVO-2D" (shown while an image is open).
    TForm2& image_window() { return Format_2D; }
    RunEngine& engine() { return engine_; }
    WindowSystem& window_system() { return ws_; }
    // True once the user has confirmed to abort the running series by
    // closing the window.
    const bool& abort_confirmed() const { return abort_confirmed_; }

    // Controls, in the order of the design.
    vcl::Label Label_calc_Rbottom;
    vcl::ComboBox ComboBox;
    TFrameBatch Frame_Batch1;
    vcl::Edit Counter;
    vcl::CheckBox CheckAbove;
    vcl::CheckBox CheckSurface;
    vcl::CheckBox CheckShallow;
    vcl::CheckBox CheckBoxaW;
    vcl::Button StartButton;
    vcl::CheckBox CheckFresnel;
    TFrame_Res Frame_Res1;
    vcl::CheckBox CheckBoxL;
    TFrame_p Frame_r1;
    vcl::ProgressBar ProgressBar1;

    // Menus. The File menu's order: spectra, settings, images, exit.
    vcl::MenuItem Datei1;
    vcl::MenuItem LoadSpec, Speichern2, N1, LoadINIfile1, SaveINIfile1, N2, Load_img, Save_Img, N3;
    vcl::MenuItem Beenden1;
    // The Display menu of stored spectra.
    DisplayMenu Display;
    // The Options menu and Help, whose handlers show the settings dialogs
    // through the window system's dialog runner.
    OptionsMenu options;
    OptionsMenuItems options_items;
    // The Tools menu, shown with flag_2D. Its tools run under the run guard;
    // the image window sets the hooks for the band exploration, its repaint
    // and the bottom reflectance dialog.
    ToolsMenu tools;
    ToolsMenuItems tools_items;

  private:
    friend class RunGuard;
    // Makes the window's controls follow a check box's click handler and
    // update_GUI's check boxes without running twice into each other.
    void show_type_check_boxes();
    // The frame heights of FrameGroesse for the parameter frame.
    int parameter_frame_height() const;
    // The type list and the check boxes that take their states from the
    // settings (at creation and after Load INI-file); no handler runs.
    void settings_to_controls();
    // The positions of FrameGroesse, without the plot.
    void layout_controls();
    // The image items of the File menu follow the image switches.
    void show_image_menu_items();

    State& s_;
    WindowSystem& ws_;
    GuiHost host_;
    RunEngine engine_;
    WindowGeometry geometry_;
    bool show_bkgrd_ = true;
    bool busy_ = false;
    bool abort_confirmed_ = false;
    bool close_after_run_ = false;
    int screen_width_ = 1920, screen_height_ = 1080;
    TForm2 Format_2D;  // after the engine, whose preview maxima it shows
};

// Disables Start, the type list, the check boxes, the frames and the menus
// for the time of a run and marks the window busy; restores them after it,
// also when the run fails.
class RunGuard {
  public:
    explicit RunGuard(TForm1& form);
    ~RunGuard();
    RunGuard(const RunGuard&) = delete;
    RunGuard& operator=(const RunGuard&) = delete;

  private:
    struct Saved {
        vcl::Control* control;
        bool enabled;
    };
    struct SavedMenu {
        vcl::MenuItem* item;
        bool enabled;
    };
    TForm1& form_;
    std::vector<Saved> controls_;
    std::vector<SavedMenu> menus_;
};

}  // namespace tavo
