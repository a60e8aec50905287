#include "ui/image/image_form.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "core/number_format.h"
#include "core/plot.h"
#include "core/rounding.h"
#include "image/envi_header.h"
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
    void repaint_pixel(int, int) override {}
    void move_cursor(int, int) override {}
    void pause_ms(int) override {}
    bool load_picture(const std::string&, Bitmap&) override { return false; }
};

NoImageWindowSystem no_system;

std::string significant(double v, int digits) {
    return format_significant(v, static_cast<uint8_t>(std::clamp(digits, 1, 17)));
}

void put_le(std::string& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

void Bitmap::resize(int w, int h, uint32_t fill) {
    width = std::max(w, 0);
    height = std::max(h, 0);
    pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill);
}

void write_bitmap_file(const Bitmap& bitmap, const std::string& path) {
    // Rows of 3 bytes (blue, green, red) per pixel padded to 4 bytes, bottom row first.
    const uint32_t row = (static_cast<uint32_t>(bitmap.width) * 3 + 3) / 4 * 4;
    const uint32_t data = row * static_cast<uint32_t>(bitmap.height);
    std::string out;
    out.reserve(54 + data);
    out += "BM";
    put_le(out, 54 + data, 4);
    put_le(out, 0, 4);
    put_le(out, 54, 4);
    put_le(out, 40, 4);
    put_le(out, static_cast<uint32_t>(bitmap.width), 4);
    put_le(out, static_cast<uint32_t>(bitmap.height), 4);
    put_le(out, 1, 2);
    put_le(out, 24, 2);
    put_le(out, 0, 4);
    put_le(out, data, 4);
    put_le(out, 2835, 4);  // 72 dots per inch
    put_le(out, 2835, 4);
    put_le(out, 0, 4);
    put_le(out, 0, 4);
    for (int y = bitmap.height - 1; y >= 0; --y) {
        for (int x = 0; x < bitmap.width; ++x) {
            const uint32_t c = bitmap.at(x, y);
            out.push_back(static_cast<char>((c >> 16) & 0xFF));
            out.push_back(static_cast<char>((c >> 8) & 0xFF));
            out.push_back(static_cast<char>(c & 0xFF));
        }
        out.append(row - static_cast<uint32_t>(bitmap.width) * 3, '\0');
    }
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f || !f.write(out.data(), static_cast<std::streamsize>(out.size())) || !f.flush())
        throw std::runtime_error("The image " + path + " cannot be written.");
}

std::string proposed_preview_name(const State& s) {
    std::string name = replace_extension(file_name_part(s.spectra.spec_image->FName), "_");
    if (s.image_options.flag_3bands)
        name += "ch_" + std::to_string(s.image_options.band_B) + "-" + std::to_string(s.image_options.band_G) + "-" +
                std::to_string(s.image_options.band_R);
    else
        name += "_par" + std::to_string(s.image_options.band_B);
    return name + ".bmp";
}

BandScrollBar::BandScrollBar(vcl::Control* parent, std::string name, vcl::Bounds design)
    : vcl::Control(parent, std::move(name), design) {}

void BandScrollBar::user_scroll(int new_position) {
    if (!accepts_input()) return;
    position = std::clamp(new_position, min, max);
    changed();
    if (OnScroll) OnScroll(position);
}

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
        if (input_ignored()) return;
        ScrollBar_BandsScroll(position);
    };
    Button_ScrollBands.OnClick = [this] {
        if (input_ignored()) return;
        Button_ScrollBandsClick();
    };
}

void TForm2::attach(ImageWindowSystem* system) { system_ = system ? system : &no_system; }

bool TForm2::input_ignored() const { return animating || (run_in_progress && run_in_progress()); }

void TForm2::notify_layout() { system_->layout_changed(); }

std::vector<std::string> TForm2::widest_label_captions() const {
    // Two significant digits at their longest, and a map coordinate of map_digits digits.
    const std::string number = "-8.8E-888";
    const std::string coordinate =
        "-" + std::string(static_cast<std::size_t>(std::clamp(s_.run.map_digits, 1, 17)) + 1, '8') + "E-888";
    const auto three = [&](const std::string& head) {
        return head + std::to_string(s_.image_options.band_R) + "=" + number + ", " +
               std::to_string(s_.image_options.band_G) + "=" + number + ", " + std::to_string(s_.image_options.band_B) +
               "=" + number;
    };
    std::vector<std::string> out;
    if (s_.image_options.flag_3bands) {
        out = {three("Mean "), three("Sigma "), three("")};
    } else {
        out = {
            "Mean = " + number, "Sigma = " + number,
            (s_.session.band_name.empty() ? "Band " + std::to_string(s_.image_options.band_B) : s_.session.band_name) +
                "=" + number};
    }
    out.push_back(s_.run.flag_mapinfo ? coordinate + " N, " + coordinate + " E"
                                  : "x=" + std::to_string(std::max(s_.image_options.HSI_width, 0)) + ", y=" +
                                        std::to_string(std::max(s_.image_options.HSI_height, 0)));
    return out;
}

void TForm2::FormCreate(int w, int h, int screen_width, int screen_height) {
    s_.image.area_x1 = s_.image.area_x2 = s_.image.area_y1 = s_.image.area_y2 = 0;
    screen_height_ = screen_height;
    max_client_height = 1000;
    max_client_width = screen_width;
    horizontal_range = w;
    s_.run.Img_top = s_.image_options.flag_LUT && !s_.image_options.flag_3bands ? 45 : 0;
    s_.run.Img_left = 0;
    vertical_range = h + s_.run.Img_top + 2 * s_.run.Scale_height;
    set_bounds({left(), top(), std::min(w, 600), std::min(vertical_range, screen_height - 100)});
    scroll_x = scroll_y = 0;
    Label_xy.set_bounds({0, vertical_range - 2 * s_.run.Scale_height, std::max(w, 200), 13});
    Label_RGB.set_bounds({0, vertical_range - s_.run.Scale_height, std::max(w, 200), 13});
    s_.run.flag_2D_window = true;
    mouse_down = false;
    Rahmen = {};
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
    if (!s_.run.unread_input.empty())
        services_.error(s_.run.unread_input + "\nStart is refused until the spectra are read again.", "Error");
}

void TForm2::FormPaint() {
    if (s_.image_options.flag_LUT && !s_.image_options.flag_3bands && !s_.image.flag_picture) show_scale();
    system_->repaint();
}

void TForm2::PreviewHSI(int wPrv, int hPrv) {
    TheGraphic.resize(wPrv, hPrv);
    const auto in = [](const frame_byte& f, int j, int i) {
        return static_cast<std::size_t>(j) < f.size() && static_cast<std::size_t>(i) < f[static_cast<std::size_t>(j)].size();
    };
    for (int i = 0; i < hPrv; ++i)
        for (int j = 0; j < wPrv; ++j) {
            if (!in(s_.image.prv_R, j, i) || !in(s_.image.prv_G, j, i) || !in(s_.image.prv_B, j, i)) continue;
            const auto J = static_cast<std::size_t>(j), I = static_cast<std::size_t>(i);
            TheGraphic.at(j, i) =
                uint32_t{s_.image.prv_R[J][I]} + 256u * s_.image.prv_G[J][I] + 65536u * s_.image.prv_B[J][I];
        }
    place_scale();
    if (s_.image_options.flag_LUT && !s_.image_options.flag_3bands)
        show_scale();
    else if (s_.run.Img_top == 45)
        hide_scale();
    notify_layout();
    system_->repaint();
}

void TForm2::place_scale() {
    const int wPrv = TheGraphic.width;
    if (wPrv < 2 * s_.run.Scale_width) {
        // While the band controls are shown the window keeps the width they need.
        set_width(exploring ? std::max(width(), 2 * s_.run.Scale_width) : 2 * s_.run.Scale_width);
        s_.run.Img_left = std::max((width() - wPrv) / 2, 0);
    } else {
        s_.run.Img_left = 0;
    }
    horizontal_range = std::max(horizontal_range, s_.run.Img_left + wPrv);
    s_.run.Scale_left = (width() - s_.run.Scale_width) / 2;
    Label_Band.set_left(s_.run.Scale_left);
}

void TForm2::show_picture(const Bitmap& picture) {
    TheGraphic = picture;
    place_scale();
    hide_scale();
    notify_layout();
    system_->repaint();
}

void TForm2::refresh_preview() {
    reimport_preview(s_, maxima_);
    PreviewHSI(s_.image_options.HSI_width, s_.image_options.HSI_height);
}

void TForm2::show_scale() {
    RGB_Scale.resize(s_.run.Scale_width, s_.run.Scale_height);
    for (int i = 0; i < s_.run.Scale_width; ++i) {
        const std::size_t c = clip_byte(i * 255.0 * s_.image_options.HSI_contrast / s_.run.Scale_width);
        const uint32_t colour = uint32_t{s_.image.LUT_R[c]} + 256u * s_.image.LUT_G[c] + 65536u * s_.image.LUT_B[c];
        for (int y = 0; y < s_.run.Scale_height; ++y) RGB_Scale.at(i, y) = colour;
    }
    scale_shown = true;
    // Right-aligned: the text ends a little left of the bar.
    Label_min.set_bounds({s_.run.Scale_left - 15 - 30, s_.run.Scale_top + 4, 42, 13});
    Label_min.set_caption(significant(s_.image_options.mask_below, 2));
    Label_max.set_bounds({s_.run.Scale_left + s_.run.Scale_width + 5, s_.run.Scale_top + 4, 60, 13});
    Label_max.set_caption(significant(maxima_.max_B, 2));
    Label_Band.set_bounds({s_.run.Scale_left, s_.run.Scale_top + 22, s_.run.Scale_width, 13});
    if (!s_.session.band_name.empty())
        Label_Band.set_caption(s_.session.band_name);
    else if (s_.image_options.HSI_bands == 1)
        Label_Band.set_caption("");
    else
        Label_Band.set_caption("Band " + std::to_string(s_.image_options.band_B));
    for (vcl::Label* l : {&Label_min, &Label_max, &Label_Band}) l->set_visible(true);
}

void TForm2::hide_scale() {
    for (vcl::Label* l : {&Label_min, &Label_max, &Label_Band}) l->set_visible(false);
    scale_shown = false;
}

void TForm2::mark_as_processed(int x, int f, int farbe) {
    if (!TheGraphic.contains(x, f)) return;
    TheGraphic.at(x, f) = static_cast<uint32_t>(std::clamp(farbe, 0, 255)) * 65793u;
    system_->repaint_pixel(x, f);
}

void TForm2::draw_rectangle(int xmin, int xmax, int ymin, int ymax, uint32_t farbe) {
    const auto put = [this, farbe](int x, int y) {
        if (TheGraphic.contains(x, y)) TheGraphic.at(x, y) = farbe;
    };
    for (int x = xmin; x <= xmax; ++x) {
        put(x, ymin);
        put(x, ymax);
    }
    for (int y = ymin; y <= ymax; ++y) {
        put(xmin, y);
        put(xmax, y);
    }
    system_->repaint();
}

void TForm2::explore_bands() {
    if (!s_.run.flag_HSI_open || s_.image.flag_picture || input_ignored()) return;
    exploring = true;
    const int sh = s_.run.Scale_height;
    set_height(std::min(vertical_range, screen_height_ - 100) + 3 * sh);
    vertical_range = std::max(vertical_range, height());
    for (vcl::Control* c : std::initializer_list<vcl::Control*>{
             &ScrollBar_Bands, &Button_ScrollBands, &Label_Scroll_BB, &Label_Scroll_BG, &Label_Scroll_BR,
             &Label_Scroll_wB, &Label_Scroll_wG, &Label_Scroll_wR})
        c->set_visible(true);
    for (vcl::Label* l : {&Label_xy, &Label_RGB, &Label_min, &Label_max}) l->set_visible(false);
    const int bar_width = s_.image_options.HSI_bands > 40 ? s_.image_options.HSI_bands : 100;
    // A narrow window grows so that the labels and ">" beside the centred
    // bar fit into it (100 pixels on either side); the preview stays centred.
    if (width() < bar_width + 200) {
        set_width(bar_width + 200);
        horizontal_range = std::max(horizontal_range, width());
        place_scale();
        if (scale_shown) show_scale();
    }
    const int bar_left = (width() - bar_width) / 2;
    const int bottom = height();
    ScrollBar_Bands.set_bounds({bar_left, bottom - 2 * sh, bar_width, 17});
    // The band numbers are right-aligned and end 5 pixels left of the bar.
    const int number_left = bar_left - 35, nm_left = bar_left + bar_width + 10;
    Label_Scroll_BB.set_bounds({number_left, bottom - (3 * sh - 4), 30, 13});
    Label_Scroll_BG.set_bounds({number_left - 30, bottom - 2 * sh, 60, 13});
    Label_Scroll_BR.set_bounds({number_left, bottom - (sh + 4), 30, 13});
    Label_Scroll_wB.set_bounds({nm_left, bottom - (3 * sh - 4), 50, 13});
    Label_Scroll_wG.set_bounds({nm_left, bottom - 2 * sh, 50, 13});
    Label_Scroll_wR.set_bounds({nm_left, bottom - (sh + 4), 50, 13});
    Button_ScrollBands.set_bounds({nm_left + 60, bottom - 2 * sh, 25, 17});
    ScrollBar_Bands.min = 1;
    ScrollBar_Bands.max = std::max(s_.image_options.HSI_bands, 1);
    ScrollBar_Bands.position = std::clamp(s_.image_options.band_B, 1, ScrollBar_Bands.max);
    dband_G = s_.image_options.band_G - s_.image_options.band_B;
    dband_R = s_.image_options.band_R - s_.image_options.band_B;
    set_band_labels();
    exploring = true;
    notify_layout();
}

void TForm2::set_band_labels() {
    const auto nm = [this](int band) {
        const int k = std::clamp(band, 1, max_channels);
        return std::to_string(
                   static_cast<long long>(round_half_even(s_.spectra.spec_lambda->y[static_cast<std::size_t>(k)]))) +
               " nm";
    };
    Label_Scroll_BB.set_caption(std::to_string(s_.image_options.band_B));
    Label_Scroll_BG.set_caption("Bands   " + std::to_string(s_.image_options.band_G));
    Label_Scroll_BR.set_caption(std::to_string(s_.image_options.band_R));
    Label_Scroll_wB.set_caption(nm(s_.image_options.band_B));
    Label_Scroll_wG.set_caption(nm(s_.image_options.band_G));
    Label_Scroll_wR.set_caption(nm(s_.image_options.band_R));
}

void TForm2::ScrollBar_BandsScroll(int position) {
    const int bands = std::max(s_.image_options.HSI_bands, 1);
    s_.image_options.band_B = position;
    if (s_.image_options.flag_3bands) {
        s_.image_options.band_G = s_.image_options.band_B + dband_G;
        s_.image_options.band_R = s_.image_options.band_B + dband_R;
    } else {
        s_.image_options.band_G = s_.image_options.band_R = s_.image_options.band_B;
    }
    s_.image_options.band_B = std::clamp(s_.image_options.band_B, 1, bands);
    s_.image_options.band_G = std::clamp(s_.image_options.band_G, 1, bands);
    s_.image_options.band_R = std::clamp(s_.image_options.band_R, 1, bands);
    set_band_labels();
    try {
        refresh_preview();
    } catch (const std::exception& e) {
        services_.error(e.what(), "Error");
    }
    ScrollBar_Bands.position = std::clamp(position, 1, bands);
    ScrollBar_Bands.repaint();
}

void TForm2::Button_ScrollBandsClick() {
    const int offset = s_.image_options.flag_3bands ? dband_R : 0;
    animating = true;
    int position = 2;
    do {
        ScrollBar_BandsScroll(position);
        position += 2;
        system_->pause_ms(100);
    } while (position + offset <= s_.image_options.HSI_bands);
    animating = false;
}

void TForm2::user_scroll(int x, int y) {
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

void TForm2::plot_image_spectra() {
    s_.session.plot_title = legend_file_name(s_, s_.spectra.spec_image->FName);
    if (s_.display.fl_autoscale) autoscale_y(s_);
    Farben1(s_);
    if (redraw_plot) redraw_plot();
}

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
        s_.image.area_x1 = h;
        s_.image.area_y1 = m;
        extract_spektrum(s_, cache, *s_.spectra.spec_image, h, m);
    } catch (const std::exception& e) {
        services_.error(e.what(), "Error");
        return;
    }
    spectrum_offered = true;
    s_.batch.fl_invert = false;
    s_.batch.fl_batch = false;
    s_.batch.fl_read_file = true;
    if (modes_changed) modes_changed();
    s_.run.curve_index = 1;
    s_.run.nr_curves = 1;
    *s_.curves[1] = *s_.spectra.spec_image;
    plot_image_spectra();
}

void TForm2::FormMouseDown(int x, int y) {
    if (input_ignored()) return;
    mouse0 = mouseA = {x, y};
    mouse_down = true;
    temp_width = temp_height = 1;
    Rahmen = {};
}

void TForm2::show_coordinates(int x, int y) {
    if (input_ignored()) return;
    mouseA = {x, y};
    int h = 0, m = 0;
    const bool inside = pixel_at(mouseA, h, m);
    if (inside && !s_.image.flag_picture && s_.image.cube_prv.samples == s_.image_options.HSI_width &&
        s_.image.cube_prv.lines == s_.image_options.HSI_height) {
        Label_xy.set_visible(!exploring);
        Label_RGB.set_visible(!exploring);
        const auto sig = [](double v) { return significant(v, 2); };
        const auto band = [this](int b) {
            return static_cast<std::size_t>(std::clamp(b, 1, max_channels));
        };
        if (s_.run.flag_area_avg) {
            const auto& mean = s_.spectra.spec_image->y;
            const auto& sigma = s_.curves[2]->y;
            if (s_.image_options.flag_3bands) {
                const auto three = [&](const std::string& head, const auto& v) {
                    return head + std::to_string(s_.image_options.band_R) + "=" +
                           sig(v[band(s_.image_options.band_R)]) + ", " + std::to_string(s_.image_options.band_G) +
                           "=" + sig(v[band(s_.image_options.band_G)]) + ", " +
                           std::to_string(s_.image_options.band_B) + "=" + sig(v[band(s_.image_options.band_B)]);
                };
                Label_xy.set_caption(three("Mean ", mean));
                Label_RGB.set_caption(three("Sigma ", sigma));
            } else {
                Label_xy.set_caption("Mean = " + sig(mean[band(s_.image_options.band_B)]));
                Label_RGB.set_caption("Sigma = " + sig(sigma[band(s_.image_options.band_B)]));
            }
        } else {
            if (s_.run.flag_mapinfo)
                Label_xy.set_caption(significant(s_.run.map_N0 - m * s_.run.map_dy, s_.run.map_digits) + " N, " +
                                     significant(s_.run.map_E0 + h * s_.run.map_dx, s_.run.map_digits) + " E");
            else
                Label_xy.set_caption("x=" + std::to_string(h) + ", y=" + std::to_string(m));
            const auto value = [&](int channel) { return sig(s_.image.cube_prv.at(h, m, channel)); };
            if (s_.image_options.flag_3bands)
                Label_RGB.set_caption(std::to_string(s_.image_options.band_R) + "=" + value(0) + ", " +
                                      std::to_string(s_.image_options.band_G) + "=" + value(1) + ", " +
                                      std::to_string(s_.image_options.band_B) + "=" + value(2));
            else if (!s_.session.band_name.empty())
                Label_RGB.set_caption(s_.session.band_name + "=" + value(2));
            else
                Label_RGB.set_caption("Band " + std::to_string(s_.image_options.band_B) + "=" + value(2));
        }
    } else {
        Label_xy.set_visible(false);
        Label_RGB.set_visible(false);
    }
    if (mouse_down) {
        s_.image.rect_x1 = std::min(mouseA.x, mouse0.x) - s_.run.Img_left + scroll_x;
        s_.image.rect_y1 = std::min(mouseA.y, mouse0.y) - s_.run.Img_top + scroll_y;
        temp_width = std::abs(mouseA.x - mouse0.x) + 1;
        temp_height = std::abs(mouseA.y - mouse0.y) + 1;
        s_.image.rect_x2 = s_.image.rect_x1 + temp_width;
        s_.image.rect_y2 = s_.image.rect_y1 + temp_height;
        Rahmen = {std::min(mouseA.x, mouse0.x), std::min(mouseA.y, mouse0.y), temp_width, temp_height};
        system_->repaint();
    }
}

void TForm2::FormMouseUp() {
    if (input_ignored()) return;
    const bool dragged = mouse_down && (temp_width > 1 || temp_height > 1);
    mouse_down = false;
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
    if (!averaged) return;
    area_offered = true;
    // The plot shows mean and deviation as two curves, not as a series.
    const bool batch = s_.batch.fl_batch;
    s_.batch.fl_batch = false;
    plot_image_spectra();
    s_.batch.fl_batch = batch;
    if (modes_changed) modes_changed();
}

void TForm2::FormKeyDown(int key) {
    if (run_in_progress && run_in_progress()) {
        if ((key == vcl::vk_pause || key == vcl::vk_escape) && request_pause) request_pause();
        return;
    }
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
        mouseA.x += dx;
        mouseA.y += dy;
    }
    show_spectrum();
}

}  // namespace tavo
