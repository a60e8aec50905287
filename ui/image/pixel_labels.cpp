// The two labels under the preview: the pixel under the cursor (its
// coordinates and the preview bands' values) or, after an area was dragged,
// the area's mean and deviation in the preview bands.

#include "ui/image/image_form.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/number_format.h"
#include "platform/concatenate.h"

namespace tavo {

namespace {

std::string significant(double v, int digits) {
    return format_significant(v, static_cast<uint8_t>(std::clamp(digits, 1, 17)));
}

std::string two_digits(double v) { return significant(v, 2); }

std::size_t band_index(int band) { return static_cast<std::size_t>(std::clamp(band, 1, max_channels)); }

// What Label_xy and Label_RGB show.
struct LabelCaptions {
    std::string xy, rgb;
};

// The dragged area's mean (the image spectrum) and deviation (curve 2) in
// the preview bands: red, green and blue, or the one band.
LabelCaptions area_captions(const State& s) {
    const auto& mean = s.spectra.spec_image->y;
    const auto& sigma = s.curves[2]->y;
    const ImageSettings& o = s.image_options;
    if (!o.flag_3bands)
        return {"Mean = " + two_digits(mean[band_index(o.band_B)]),
                "Sigma = " + two_digits(sigma[band_index(o.band_B)])};
    const auto three = [&](const std::string& head, const auto& v) {
        return head + std::to_string(o.band_R) + "=" + two_digits(v[band_index(o.band_R)]) + ", " +
               std::to_string(o.band_G) + "=" + two_digits(v[band_index(o.band_G)]) + ", " +
               std::to_string(o.band_B) + "=" + two_digits(v[band_index(o.band_B)]);
    };
    return {three("Mean ", mean), three("Sigma ", sigma)};
}

// Pixel (h, line m): its map or pixel coordinates, and its values in the
// preview bands (red, green, blue, or the one band by its name or number).
LabelCaptions pixel_captions(const State& s, int h, int m) {
    const ImageSettings& o = s.image_options;
    LabelCaptions c;
    if (s.run.flag_mapinfo)
        c.xy = significant(s.run.map_N0 - m * s.run.map_dy, s.run.map_digits) + " N, " +
               significant(s.run.map_E0 + h * s.run.map_dx, s.run.map_digits) + " E";
    else
        c.xy = "x=" + std::to_string(h) + ", y=" + std::to_string(m);
    const auto value = [&](int channel) { return two_digits(s.image.cube_prv.at(h, m, channel)); };
    if (o.flag_3bands)
        c.rgb = std::to_string(o.band_R) + "=" + value(0) + ", " + std::to_string(o.band_G) + "=" + value(1) + ", " +
                std::to_string(o.band_B) + "=" + value(2);
    else if (!s.session.band_name.empty())
        c.rgb = s.session.band_name + "=" + value(2);
    else
        c.rgb = "Band " + std::to_string(o.band_B) + "=" + value(2);
    return c;
}

}  // namespace

std::vector<std::string> TForm2::widest_label_captions() const {
    // Two significant digits at their longest, and a map coordinate of map_digits digits.
    const std::string number = "-8.8E-888";
    const std::string coordinate = concatenate(
        {"-", std::string(static_cast<std::size_t>(std::clamp(s_.run.map_digits, 1, 17)) + 1, '8'), "E-888"});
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

void TForm2::show_coordinates(int x, int y) {
    if (input_ignored()) return;
    mouseA = {x, y};
    int h = 0, m = 0;
    const bool inside = pixel_at(mouseA, h, m);
    if (inside && !s_.image.flag_picture && s_.image.cube_prv.samples == s_.image_options.HSI_width &&
        s_.image.cube_prv.lines == s_.image_options.HSI_height) {
        Label_xy.set_visible(!exploring);
        Label_RGB.set_visible(!exploring);
        const LabelCaptions c = s_.run.flag_area_avg ? area_captions(s_) : pixel_captions(s_, h, m);
        Label_xy.set_caption(c.xy);
        Label_RGB.set_caption(c.rgb);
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

}  // namespace tavo
