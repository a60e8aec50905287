/*
 * Opens, scrolls and closes the image window and turns clicks, drags and keys into plotted
 * spectra. FormCreate sets the sizes and offsets with which pixel_at later converts window points
 * to image pixels. A click or key reads the spectrum of one pixel at mouseA, a drag averages an
 * area, and both end in plot_image_spectra. The spectrum handlers do nothing during a run or the
 * band animation, which input_ignored tells them. FormClose releases the image and resets what the
 * handlers share.
 */
#include "ui/image/image_form.h"

#include <algorithm>
#include <exception>

#include "core/plot.h"
#include "image/image_session.h"
#include "image/pixel_helpers.h"
#include "image/raw_image.h"
#include "platform/paths.h"

namespace tavo {

namespace {

// The window without a toolkit shows nothing.
class NoImageWindowSystem : public ImageWindowSystem {
  public:
    void layout_changed() override {}
    void repaint() override {}
    void repaint_area(int, int, int, int) override {}
    void move_cursor(int, int) override {}
    void pause_ms(int) override {}
    bool load_picture(const std::string&, Bitmap&) override { return false; }
};

// Stands in whenever no toolkit is attached, so system_ is never null and is used without a test.
NoImageWindowSystem no_system;

}  // namespace

TForm2::TForm2(State& s, PreviewMaxima& maxima, Services& services)
    : vcl::Form("Format_2D", "TAVO-2D", 600, 400),
      Label_xy(this, "Label_xy", {0, 0, 600, 13}, "-1"),
      Label_RGB(this, "Label_RGB", {0, 0, 600, 13}, "-1"),
      Label_min(this, "Label_min", {0, 0, 42, 13}, "-1"),
      Label_max(this, "Label_max", {0, 0, 60, 13}, "-1"),
      Label_Band(this, "Label_Band", {0, 0, 100, 13}, "-1"),
      ScrollBar_Bands(this, "ScrollBar_Bands", {0, 0, 100, 17}),
      Button_ScrollBands(this, "Button_ScrollBands", {0, 0, 25, 20}, ">"),
      Label_Scroll_BB(this, "Label_Scroll_BB", {0, 0, 30, 13}, "Band"),
      Label_Scroll_BG(this, "Label_Scroll_BG", {0, 0, 60, 13}, "Band"),
      Label_Scroll_BR(this, "Label_Scroll_BR", {0, 0, 30, 13}, "Band"),
      Label_Scroll_wB(this, "Label_Scroll_wB", {0, 0, 50, 13}, "nm"),
      Label_Scroll_wG(this, "Label_Scroll_wG", {0, 0, 50, 13}, "nm"),
      Label_Scroll_wR(this, "Label_Scroll_wR", {0, 0, 50, 13}, "nm"),
      s_(s),
      maxima_(maxima),
      services_(services),
      system_(&no_system) {
    set_visible(false);
    ScrollBar_Bands.OnScroll = [this](int position) {
        // The test sits here and not in ScrollBar_BandsScroll, because the animation calls that
        // method while input is ignored.
        if (input_ignored()) return;
        ScrollBar_BandsScroll(position);
    };
    Button_ScrollBands.OnClick = [this] {
        if (input_ignored()) return;
        Button_ScrollBandsClick();
    };
}

void TForm2::attach(ImageWindowSystem* system) { system_ = system ? system : &no_system; }

// run_in_progress may be unset, and calling an empty std::function would throw.
bool TForm2::input_ignored() const { return animating || (run_in_progress && run_in_progress()); }

void TForm2::notify_layout() { system_->layout_changed(); }

void TForm2::FormCreate(int w, int h, int screen_width, int screen_height) {
    s_.image.area_x1 = s_.image.area_x2 = s_.image.area_y1 = s_.image.area_y2 = 0;
    screen_height_ = screen_height;
    max_client_height = 1000;
    max_client_width = screen_width;
    horizontal_range = w;
    // Only a one-band preview through the colour table is moved down, by 45 pixels; pixel_at
    // subtracts the same offset.
    s_.run.Img_top = s_.image_options.flag_LUT && !s_.image_options.flag_3bands ? 45 : 0;
    s_.run.Img_left = 0;
    // Two label rows follow the image: h = 500 with an offset of 45 and rows of 15 gives 575.
    vertical_range = h + s_.run.Img_top + 2 * s_.run.Scale_height;
    // What exceeds 600 pixels in width or the screen height less 100 is reached by scrolling.
    set_bounds({left(), top(), std::min(w, 600), std::min(vertical_range, screen_height - 100)});
    scroll_x = scroll_y = 0;
    Label_xy.set_bounds({0, vertical_range - 2 * s_.run.Scale_height, std::max(w, 200), 13});
    Label_RGB.set_bounds({0, vertical_range - s_.run.Scale_height, std::max(w, 200), 13});
    s_.run.flag_2D_window = true;
    mouse_down = false;
    Rahmen = {};
    // A size of 1 x 1 means that nothing has been dragged.
    temp_width = temp_height = 1;
    s_.run.flag_area_avg = false;
    s_.run.flag_image_mode = false;
    for (vcl::Control* c : std::initializer_list<vcl::Control*>{
             &Label_xy, &Label_RGB, &Label_min, &Label_max, &Label_Band, &ScrollBar_Bands, &Button_ScrollBands,
             &Label_Scroll_BB, &Label_Scroll_BG, &Label_Scroll_BR, &Label_Scroll_wB, &Label_Scroll_wG,
             &Label_Scroll_wR})
        c->set_visible(false);
    exploring = false;
    scale_shown = false;
    // The batch frame offers "invert image"; area and spectrum once chosen here.
    area_offered = spectrum_offered = false;
    s_.batch.fl_invert = true;
    s_.batch.fl_batch = false;
    s_.batch.fl_read_file = false;
    TheGraphic.resize(w, h);
    set_visible(true);
    // Called once all flags are set, since the main window updates itself from them.
    if (modes_changed) modes_changed();
    notify_layout();
}

bool TForm2::close_request() {
    if (run_in_progress && run_in_progress()) {
        // The run reads the image's arrays on every pixel: it must end first.
        if (request_pause) request_pause();
        return false;
    }
    FormClose();
    return true;
}

void TForm2::FormClose() {
    // A second call finds the image closed and the window hidden, and so neither releases nor
    // reports anything again.
    if (!s_.run.flag_HSI_open && !visible()) return;
    close_image(s_);
    TheGraphic.resize(0, 0);
    RGB_Scale.resize(0, 0);
    scale_shown = false;
    exploring = false;
    mouse_down = false;
    Rahmen = {};
    area_offered = spectrum_offered = false;
    set_visible(false);
    notify_layout();
    if (closed) closed();
    // Reported last, when the window is hidden and the main window has been told.
    if (!s_.run.unread_input.empty())
        services_.error(s_.run.unread_input + "\nStart is refused until the spectra are read again.", "Error");
}

void TForm2::user_scroll(int x, int y) {
    // Content 800 wide in a client area of 600 scrolls 0..200; content that fits stays at 0, which
    // also keeps the clamp's bounds in order.
    scroll_x = std::clamp(x, 0, std::max(horizontal_range - width(), 0));
    scroll_y = std::clamp(y, 0, std::max(vertical_range - height(), 0));
}

bool TForm2::pixel_at(WindowPoint p, int& h, int& m) const {
    // The pixel includes the scroll position: the bounds are those of the image.
    h = p.x + scroll_x - s_.run.Img_left;
    m = p.y + scroll_y - s_.run.Img_top;
    return h >= 0 && h < s_.image_options.HSI_width && m >= 0 && m < s_.image_options.HSI_height &&
           s_.run.flag_HSI_open;
}

// Expects the curve slots to be filled and spec_image to carry the file name for the title; the y
// range is settled before the redraw.
void TForm2::plot_image_spectra() {
    s_.session.plot_title = legend_file_name(s_, s_.spectra.spec_image->FName);
    if (s_.display.fl_autoscale) autoscale_y(s_);
    Farben1(s_);
    if (redraw_plot) redraw_plot();
}

// Reads the spectrum under mouseA into spec_image, copies it to curve 1 and plots it. The batch
// modes change only after a successful read, so an error leaves them as they were.
void TForm2::show_spectrum() {
    if (input_ignored()) return;
    int h = 0, m = 0;
    if (!pixel_at(mouseA, h, m)) return;
    if (s_.image.flag_picture) {
        services_.message("The picture " + s_.spectra.spec_image->FName +
                          " is shown only: it holds no spectra to plot or invert.");
        return;
    }
    try {
        RawImage image(resolve_path(s_.session.path_exe, s_.spectra.spec_image->FName), layout_from_settings(s_));
        LineCache cache(image, s_.image_options.HSI_yscale);
        // Set only after the image and its cache have been constructed, so a failure there keeps
        // the previous area.
        s_.image.area_x1 = h;
        s_.image.area_y1 = m;
        extract_spektrum(s_, cache, *s_.spectra.spec_image, h, m);
    } catch (const std::exception& e) {
        services_.error(e.what(), "Error");
        return;
    }
    spectrum_offered = true;
    // The three modes are switched together: reading from file replaces "invert image" and the
    // batch series.
    s_.batch.fl_invert = false;
    s_.batch.fl_batch = false;
    s_.batch.fl_read_file = true;
    if (modes_changed) modes_changed();
    // Curve slots are used from 1; a single curve replaces what was plotted before.
    s_.run.curve_index = 1;
    s_.run.nr_curves = 1;
    *s_.curves[1] = *s_.spectra.spec_image;
    plot_image_spectra();
}

void TForm2::FormMouseDown(int x, int y) {
    if (input_ignored()) return;
    mouse0 = mouseA = {x, y};
    mouse_down = true;
    // Forgets the last drag, so that a press without movement does not count as one in
    // FormMouseUp.
    temp_width = temp_height = 1;
    Rahmen = {};
}

void TForm2::FormMouseUp() {
    if (input_ignored()) return;
    // Taken before mouse_down is cleared. More than one pixel in either direction is enough, so a
    // thin line counts as an area.
    const bool dragged = mouse_down && (temp_width > 1 || temp_height > 1);
    mouse_down = false;
    // The frame is wiped before any message or reading, so it disappears whatever the outcome.
    if (Rahmen.width > 0) {
        Rahmen = {};
        system_->repaint();
    }
    if (!dragged) return;
    if (s_.image.flag_picture) {
        services_.message("The picture " + s_.spectra.spec_image->FName +
                          " is shown only: it holds no spectra to plot or invert.");
        return;
    }
    bool averaged = false;
    try {
        RawImage image(resolve_path(s_.session.path_exe, s_.spectra.spec_image->FName), layout_from_settings(s_));
        LineCache cache(image, s_.image_options.HSI_yscale);
        averaged = average_spectrum(s_, cache);
    } catch (const std::exception& e) {
        services_.error(e.what(), "Error");
        return;
    }
    // Without an average there is nothing new to plot, and the offered modes stay as they are.
    if (!averaged) return;
    area_offered = true;
    // The plot shows mean and deviation as two curves, not as a series.
    const bool batch = s_.batch.fl_batch;
    s_.batch.fl_batch = false;
    plot_image_spectra();
    // Restored before modes_changed, so the main window sees the user's setting and not the one
    // used for plotting.
    s_.batch.fl_batch = batch;
    if (modes_changed) modes_changed();
}

// During a run only Pause and Escape act, and they merely request the pause. Otherwise an arrow
// key moves the cursor by one pixel and the spectrum there is shown; other keys show the spectrum
// at the unchanged position.
void TForm2::FormKeyDown(int key) {
    if (run_in_progress && run_in_progress()) {
        if ((key == vcl::vk_pause || key == vcl::vk_escape) && request_pause) request_pause();
        return;
    }
    // The animation swallows every key, Pause and Escape included.
    if (animating) return;
    s_.run.flag_area_avg = false;
    int dx = 0, dy = 0;
    switch (key) {
        case vk_left: dx = -1; break;
        case vk_up: dy = -1; break;
        case vk_right: dx = 1; break;
        case vk_down: dy = 1; break;
        default: break;  // F1 (a bottom reflectance of the area) does nothing
    }
    if (dx != 0 || dy != 0) {
        system_->move_cursor(dx, dy);
        // mouseA is moved along with the screen cursor, because show_spectrum reads it right
        // below.
        mouseA.x += dx;
        mouseA.y += dy;
    }
    show_spectrum();
}

}  // namespace tavo
