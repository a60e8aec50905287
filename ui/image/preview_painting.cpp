// The preview as drawn: the picture from the preview bands, its position
// in the window, the colour bar with its labels, and the marks of an image
// inversion.

#include "ui/image/image_form.h"

#include <algorithm>

#include "core/number_format.h"
#include "image/image_session.h"

namespace tavo {

// Rebuilds the bar from the current settings before repainting. For three bands, without the
// look-up table or with a picture shown, the bar is left as it is.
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
            // The preview arrays are indexed column first, then row, and may be smaller than the
            // requested size; a pixel missing from one of the three is skipped instead of read out
            // of range.
            if (!in(s_.image.prv_R, j, i) || !in(s_.image.prv_G, j, i) || !in(s_.image.prv_B, j, i)) continue;
            const auto J = static_cast<std::size_t>(j), I = static_cast<std::size_t>(i);
            // Red takes the lowest byte, green the next and blue the third: 10, 20, 30 give 10 +
            // 5120 + 1966080 = 1971210.
            TheGraphic.at(j, i) =
                uint32_t{s_.image.prv_R[J][I]} + 256u * s_.image.prv_G[J][I] + 65536u * s_.image.prv_B[J][I];
        }
    // Goes before show_scale, which places the bar's labels by the Scale_left computed here.
    place_scale();
    if (s_.image_options.flag_LUT && !s_.image_options.flag_3bands)
        show_scale();
    else if (s_.run.Img_top == 45)
        hide_scale();
    notify_layout();
    system_->repaint();
}

// Keeps the window at least twice as wide as the bar when the preview is narrower than that. With
// a bar of 100, a preview of 120 and no band controls shown, the window becomes 200 wide, the
// preview starts at 40 and the bar at 50.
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
    // Assigned first because place_scale takes the width from TheGraphic.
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
        // The contrast compresses the table along the bar: with a width of 200 and contrast 2,
        // column 100 already reaches 255, and clip_byte holds the columns after it at the end of
        // the table.
        const std::size_t c = clip_byte(i * 255.0 * s_.image_options.HSI_contrast / s_.run.Scale_width);
        const uint32_t colour = uint32_t{s_.image.LUT_R[c]} + 256u * s_.image.LUT_G[c] + 65536u * s_.image.LUT_B[c];
        for (int y = 0; y < s_.run.Scale_height; ++y) RGB_Scale.at(i, y) = colour;
    }
    scale_shown = true;
    // Right-aligned: the text ends a little left of the bar.
    Label_min.set_bounds({s_.run.Scale_left - 15 - 30, s_.run.Scale_top + 4, 42, 13});
    Label_min.set_caption(format_significant(s_.image_options.mask_below, 2));
    Label_max.set_bounds({s_.run.Scale_left + s_.run.Scale_width + 5, s_.run.Scale_top + 4, 60, 13});
    Label_max.set_caption(format_significant(maxima_.max_B, 2));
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
    // A point outside the preview neither draws nor widens the marked area.
    if (!TheGraphic.contains(x, f)) return;
    // 65793 is 1 + 256 + 65536, so the clamped value lands in all three colour bytes and gives a
    // grey.
    TheGraphic.at(x, f) = static_cast<uint32_t>(std::clamp(farbe, 0, 255)) * 65793u;
    // x2 below x1 means that nothing is marked yet; the first point then starts the area, and
    // later points extend it.
    if (marked_.x2 < marked_.x1) {
        marked_ = {x, f, x, f};
        return;
    }
    marked_ = {std::min(marked_.x1, x), std::min(marked_.y1, f), std::max(marked_.x2, x), std::max(marked_.y2, f)};
}

void TForm2::show_marks() {
    // A preview made smaller since the marks keeps only what lies in it.
    const MarkedArea a{marked_.x1, marked_.y1, std::min(marked_.x2, TheGraphic.width - 1),
                       std::min(marked_.y2, TheGraphic.height - 1)};
    // Reset before the early return, so the next marks start a new area even when nothing is left
    // to repaint.
    marked_ = {};
    if (a.x2 < a.x1 || a.y2 < a.y1) return;
    system_->repaint_area(a.x1, a.y1, a.x2, a.y2);
}

// Both ends are inclusive, and points outside the preview are skipped one by one, so a rectangle
// that reaches over the edge is drawn in part.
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

}  // namespace tavo
