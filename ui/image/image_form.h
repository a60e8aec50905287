#pragma once
// The image window "TAVO-2D" without a toolkit: the preview of the open
// image (three bands or one band through the colour table), the colour bar,
// the marks of an image inversion, band exploration with its animation,
// the click and drag spectra with the rubber band, the coordinate labels and
// the keys. Every position is in pixels of the window's scrolled content
// unless it says window coordinates (the client area as the user sees it).
// The toolkit shows it through an ImageWindowSystem (ui/qt/image_window.h).
// The form's code: image_form.cpp (opening, closing, mouse and keys),
// preview_painting.cpp (the preview and the colour bar), pixel_labels.cpp
// (the coordinate and statistics labels), band_exploration.cpp.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/state.h"
#include "image/preview.h"
#include "platform/services.h"
#include "ui/image/bitmap.h"
#include "ui/vcl/controls.h"

namespace tavo {

// What the image window needs from the toolkit that shows it.
class ImageWindowSystem {
  public:
    virtual ~ImageWindowSystem() = default;
    // The window's caption, size, scroll ranges, visibility or controls changed.
    virtual void layout_changed() = 0;
    // Repaints the whole client area.
    virtual void repaint() = 0;
    // Repaints columns x1..x2 and lines y1..y2 of the preview only (all
    // within the preview).
    virtual void repaint_area(int x1, int y1, int x2, int y2) = 0;
    // Moves the screen cursor by dx, dy screen pixels.
    virtual void move_cursor(int dx, int dy) = 0;
    // Shows the window as it is now and waits ms milliseconds (animation).
    virtual void pause_ms(int ms) = 0;
    // Decodes a picture file (jpg, bmp, ico, ...); false when it cannot.
    virtual bool load_picture(const std::string& path, Bitmap& picture) = 0;
};

// Key codes of the keys the image window handles besides Pause.
inline constexpr int vk_left = 37, vk_up = 38, vk_right = 39, vk_down = 40, vk_f1 = 112;

// A point in window coordinates.
struct WindowPoint {
    int x = 0;
    int y = 0;
};

class TForm2 : public vcl::Form {
  public:
    // The window works on s, reads preview maxima from maxima and reaches
    // the user through services; all must outlive it.
    TForm2(State& s, PreviewMaxima& maxima, Services& services);

    // The toolkit that shows the window; null for none (nothing is shown).
    void attach(ImageWindowSystem* system);
    ImageWindowSystem& system() { return *system_; }
    const State& state() const { return s_; }

    // What the window needs from the main window.
    std::function<bool()> run_in_progress;  // an image run is going on
    std::function<void()> request_pause;    // presses the run's Pause request
    std::function<void()> redraw_plot;      // Farben1 and Zeichne of the main window
    std::function<void()> modes_changed;    // the batch frame's modes changed: update_GUI
    std::function<void()> closed;           // the window has closed and released the image

    // Prepares the window for an image of w x h pixels on a screen of
    // screen_width x screen_height: area cleared, scroll ranges, client
    // size, label rows, flags, labels and exploration controls hidden, the
    // batch frame's modes ("invert image" checked, the others offered later).
    void FormCreate(int w, int h, int screen_width, int screen_height);
    // The user's request to close: during a run it presses Pause and the
    // window stays (false); otherwise FormClose (true).
    bool close_request();
    // Releases the image (the model's close_image with its restores: x-values
    // file, grid, modes, y scale, picture size), hides the window, and tells
    // the main window. Nothing to do when it is not open.
    void FormClose();
    // The toolkit repaints: the colour bar is drawn again in colour-table mode.
    void FormPaint();
    // TheGraphic from prv_R, prv_G, prv_B (wPrv x hPrv), its position, the
    // colour bar shown or hidden; repaints.
    void PreviewHSI(int wPrv, int hPrv);
    // A picture file in place of the preview (shown only).
    void show_picture(const Bitmap& picture);
    // Reads the preview bands again, stretches them and shows them (band
    // exploration; the image options of the main window do the same).
    void refresh_preview();
    // The colour bar with its three labels, or blanked.
    void show_scale();
    void hide_scale();

    // Pixel (x, line f) of the preview in grey farbe (0..255), shown by the
    // next show_marks; a pixel outside the preview is ignored.
    void mark_as_processed(int x, int f, int farbe);
    // Repaints the smallest area that holds the pixels marked since the last
    // call, once; nothing when none was marked.
    void show_marks();
    // The outline of columns xmin..xmax and lines ymin..ymax in colour farbe.
    void draw_rectangle(int xmin, int xmax, int ymin, int ymax, uint32_t farbe);

    // Band exploration (the Tools menu's "explore bands"): scroll bar, band
    // labels and ">" shown below the preview.
    void explore_bands();
    // The user scrolled the band bar to position.
    void ScrollBar_BandsScroll(int position);
    // ">": the bands animated from position 2 in steps of 2.
    void Button_ScrollBandsClick();

    // The user's scroll of the window's content.
    void user_scroll(int x, int y);
    // Mouse and keys, in window coordinates. All input but Pause and the
    // close request is ignored during a run.
    void show_spectrum();                // click at the cursor (mouseA)
    void FormMouseDown(int x, int y);
    void show_coordinates(int x, int y);  // mouse move
    // The widest captions the two coordinate labels can take in the current
    // mode (numbers at their longest), for the toolkit to make the window
    // wide enough to show them whole.
    std::vector<std::string> widest_label_captions() const;
    void FormMouseUp();
    void FormKeyDown(int key);

    // The pixel under window point p: true when it lies in the image.
    bool pixel_at(WindowPoint p, int& h, int& m) const;

    // Controls (captions "-1" until they are used).
    vcl::Label Label_xy, Label_RGB, Label_min, Label_max, Label_Band;
    vcl::ScrollBar ScrollBar_Bands;
    vcl::Button Button_ScrollBands;
    vcl::Label Label_Scroll_BB, Label_Scroll_BG, Label_Scroll_BR;
    vcl::Label Label_Scroll_wB, Label_Scroll_wG, Label_Scroll_wR;

    // The preview as drawn, and the colour bar while it is shown.
    Bitmap TheGraphic;
    Bitmap RGB_Scale;
    bool scale_shown = false;
    // Scroll ranges (content size) and positions; the largest client size.
    int horizontal_range = 0, vertical_range = 0;
    int scroll_x = 0, scroll_y = 0;
    int max_client_width = 1000, max_client_height = 1000;
    // The rubber band: cursor at mouse down and now, the frame drawn in
    // window coordinates (empty when none), the size of the dragged area.
    WindowPoint mouse0, mouseA;
    bool mouse_down = false;
    vcl::Bounds Rahmen;
    int temp_width = 1, temp_height = 1;
    TColor brush_color = 0x000000FF;  // red: the rubber band
    // Which of the batch frame's boxes the window offers besides "invert image".
    bool area_offered = false, spectrum_offered = false;
    int dband_G = 0, dband_R = 0;
    bool exploring = false;  // the band controls are shown
    bool animating = false;  // the ">" animation takes all input

  private:
    // Input reaches the window's handlers only outside a run and the animation.
    bool input_ignored() const;
    void set_band_labels();
    void place_scale();
    // Shows the plot of the slots just filled (title, autoscale, redraw).
    void plot_image_spectra();
    void notify_layout();

    // Columns x1..x2 and lines y1..y2 around the marks not yet shown; empty
    // while x2 < x1.
    struct MarkedArea {
        int x1 = 0, y1 = 0, x2 = -1, y2 = -1;
    } marked_;

    State& s_;
    PreviewMaxima& maxima_;
    Services& services_;
    ImageWindowSystem* system_;
    int screen_height_ = 1000;
};

}  // namespace tavo
