// Band exploration: the scroll bar under the preview walks the preview's
// bands (three at their distances, or one), the labels beside it name the
// bands and their wavelengths, and ">" animates the walk.

#include "ui/image/image_form.h"

#include <algorithm>
#include <exception>

#include "core/rounding.h"

namespace tavo {

void TForm2::explore_bands() {
    // A picture has no bands to walk, and a run or the animation must not have the window changed
    // under it.
    if (!s_.run.flag_HSI_open || s_.image.flag_picture || input_ignored()) return;
    exploring = true;
    const int sh = s_.run.Scale_height;
    // The client area takes the content, at most the screen height less 100, plus three label
    // rows: content 500 on a screen of 1000 with rows of 15 gives 545.
    set_height(std::min(vertical_range, screen_height_ - 100) + 3 * sh);
    vertical_range = std::max(vertical_range, height());
    for (vcl::Control* c : std::initializer_list<vcl::Control*>{
             &ScrollBar_Bands, &Button_ScrollBands, &Label_Scroll_BB, &Label_Scroll_BG, &Label_Scroll_BR,
             &Label_Scroll_wB, &Label_Scroll_wG, &Label_Scroll_wR})
        c->set_visible(true);
    for (vcl::Label* l : {&Label_xy, &Label_RGB, &Label_min, &Label_max}) l->set_visible(false);
    // One pixel per band above 40 bands, otherwise 100 pixels: 41 bands give a bar of 41, 40 bands
    // one of 100.
    const int bar_width = s_.image_options.HSI_bands > 40 ? s_.image_options.HSI_bands : 100;
    // A narrow window grows so that the labels and ">" beside the centred
    // bar fit into it (100 pixels on either side); the preview stays centred.
    if (width() < bar_width + 200) {
        set_width(bar_width + 200);
        horizontal_range = std::max(horizontal_range, width());
        // The colour bar's place is worked out again for the new width, and it is redrawn only if
        // it was showing.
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
    // At least 1 even without bands, because std::clamp needs a lower bound not above the upper
    // one.
    ScrollBar_Bands.max = std::max(s_.image_options.HSI_bands, 1);
    ScrollBar_Bands.position = std::clamp(s_.image_options.band_B, 1, ScrollBar_Bands.max);
    ScrollBar_Bands.repaint();
    // The distances of green and red from blue are fixed here for the whole walk: bands 2, 7, 11
    // give 5 and 9.
    dband_G = s_.image_options.band_G - s_.image_options.band_B;
    dband_R = s_.image_options.band_R - s_.image_options.band_B;
    set_band_labels();
    exploring = true;
    notify_layout();
}

void TForm2::set_band_labels() {
    const auto nm = [this](int band) {
        // The band number is an index into the wavelength array, so it is held within
        // 1..max_channels.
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

// Green and red follow from the stored distances, not from their last values, so the spacing cut
// off at the end of the range returns on scrolling back. With 10 bands and distances 5 and 9,
// position 4 gives 4, 9 and 13, the last held at 10.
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
    // A failed read is reported, but the new bands, their labels and the bar position stay.
    try {
        refresh_preview();
    } catch (const std::exception& e) {
        services_.error(e.what(), "Error");
    }
    // The animation calls this method directly, so the bar has to be moved here as well.
    ScrollBar_Bands.position = std::clamp(position, 1, bands);
    ScrollBar_Bands.repaint();
}

void TForm2::Button_ScrollBandsClick() {
    // The walk ends before red would pass the last band: with 20 bands and a distance of 9 the
    // last position is 10, as 12 + 9 exceeds 20. The loop body runs at least once.
    const int offset = s_.image_options.flag_3bands ? dband_R : 0;
    // Makes input_ignored turn away the user's input during the pauses; ScrollBar_BandsScroll does
    // not test it and so still works for the loop.
    animating = true;
    int position = 2;
    do {
        ScrollBar_BandsScroll(position);
        position += 2;
        system_->pause_ms(100);
    } while (position + offset <= s_.image_options.HSI_bands);
    animating = false;
}

}  // namespace tavo
