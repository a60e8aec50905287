/*
 * Supplies the start values that an image inversion takes for a pixel from neighbours already
 * fitted, and averages measured pixels over a line segment or a rectangle. For the start values,
 * set_ranges_avg_2D picks the columns and average_fitparameters_2D takes the means over such
 * columns from the result cube. The averaging functions read spectra through a LineCache, skip
 * pixels that HSI_mask excludes, and share curves[1] and curves[2] as work space, so each
 * overwrites what the other left there. The rest turns a fitted value into a grey level and
 * settles the name of the result file.
 */
#include "image/pixel_helpers.h"

#include <algorithm>
#include <cmath>

#include "core/numbers.h"
#include "core/rounding.h"
#include "fit/estimates_shallow.h"
#include "fit/fit_ranges.h"
#include "image/envi_header.h"
#include "platform/paths.h"

namespace tavo {

namespace {

// The mask is indexed by column first, then by line. Its own sizes are the bounds, so with an
// empty mask no pixel is valid.
bool valid_pixel(const State& s, int x, int y) {
    return x >= 0 && y >= 0 && static_cast<std::size_t>(x) < s.image.HSI_mask.size() &&
           static_cast<std::size_t>(y) < s.image.HSI_mask[static_cast<std::size_t>(x)].size() &&
           s.image.HSI_mask[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)];
}

}  // namespace

void set_ranges_avg_2D(const State& s, int f, int x, int& pixmin, int& pixmax) {
    if (s.image_options.N_avg_2D < 2) {
        pixmin = pixmax = x - 1;
    } else {
        pixmin = x - 1 - (s.image_options.N_avg_2D - 3) / 3;
        pixmax = x + 1 + (s.image_options.N_avg_2D - 4) / 3;
    }
    // At the left edge the window is shifted, not cut: for x = 0 and N_avg_2D = 15 the columns
    // -5..4 become 0..9, provided area_x2 is at least 9.
    while (pixmin < 0) {
        ++pixmin;
        if (pixmax < s.image.area_x2) ++pixmax;
    }
    // The same shift at the right edge; the left end stops at 0, so a narrow area gives a shorter
    // window.
    while (pixmax > s.image.area_x2) {
        --pixmax;
        if (pixmin > 0) --pixmin;
    }
    int count = 0;
    if (f >= 2)
        for (int l = pixmin; l <= pixmax - 1; ++l) count += valid_pixel(s, l, f - 1) ? 1 : 0;
    for (int l = pixmin; l <= pixmax; ++l) count += valid_pixel(s, l, f) ? 1 : 0;
    if (f > 1) count /= 2;
    if (pixmax + count <= s.image.area_x2)
        pixmax += count;
    else
        pixmin -= count;
    // Widening to the left can pass column 0, so the ends are limited once more.
    pixmin = std::max(pixmin, 0);
    pixmax = std::min(pixmax, s.image.area_x2);
}

void average_fitparameters_2D(State& s, const FittedPixels& fitted, const std::vector<int>& layers, int f,
                              int x, int xmin, int xmax) {
    average_fitparameters_2D(s, s.image.fit_cube, fitted, layers, f, x, xmin, xmax);
}

void average_fitparameters_2D(State& s, const cube_single& cube, const FittedPixels& fitted,
                              const std::vector<int>& layers, int f, int x, int xmin, int xmax) {
    f = std::min(f, s.image_options.HSI_height - 1);
    xmax = std::min(xmax, s.image_options.HSI_width - 1);
    xmin = std::max(xmin, 0);
    for (std::size_t j = 0; j < layers.size(); ++j) {
        // Layer j of the cube holds the parameter whose number is layers[j]; the two must not be
        // mixed up.
        const int layer = static_cast<int>(j);
        double sum = 0;
        int n = 0;
        if (f >= 1)
            for (int l = xmin; l <= xmax; ++l)
                if (fitted.at(l, f - 1)) {
                    sum += cube.at(l, f - 1, layer);
                    ++n;
                }
        for (int m = xmin; m <= x - 1; ++m)
            if (fitted.at(m, f)) {
                sum += cube.at(m, f, layer);
                ++n;
            }
        if (n == 0) continue;
        const double mean = sum / n;
        const int number = layers[j];
        s.par.c[static_cast<std::size_t>(number)] = mean;
        // Every fit step starts from the actual values (all_fitpar_to_param).
        s.params.by_number(number)->actual = mean;
    }
}

void zB_analytical_2D(State& s, LineCache& cache, int f, int kzB1, int kzB2, int xmin, int xmax) {
    FitSetup{s}.all_fitpar_to_param();
    const int k1 = std::clamp(kzB1, 1, max_channels), k2 = std::clamp(kzB2, 1, max_channels);
    Attr_spec& sums = *s.curves[2];
    Attr_spec& mean = *s.curves[1];
    for (int k = k1; k <= k2; ++k) sums.y[static_cast<std::size_t>(k)] = 0;
    int count = 0;
    for (int x = std::max(xmin, 0); x <= std::min(xmax, s.image_options.HSI_width - 1); ++x) {
        if (!valid_pixel(s, x, f)) continue;
        // Each pixel overwrites curves[1], which is why the sums need a curve of their own; the
        // mean replaces the last pixel only after the loop.
        extract_spektrum(s, cache, mean, x, f);
        for (int k = k1; k <= k2; ++k) sums.y[static_cast<std::size_t>(k)] += mean.y[static_cast<std::size_t>(k)];
        ++count;
    }
    if (count > 0)
        for (int k = k1; k <= k2; ++k)
            mean.y[static_cast<std::size_t>(k)] = sums.y[static_cast<std::size_t>(k)] / count;
    ShallowEstimates{s}.estimate_zB(1, k1, k2);
}

bool average_spectrum(State& s, LineCache& cache) {
    // Only the starting corner can refuse the rectangle; the far corner is pulled back to the last
    // column and line below.
    if (!(s.image.rect_x1 >= 0 && s.image.rect_x1 < s.image_options.HSI_width && s.image.rect_y1 >= 0 &&
          s.image.rect_y1 < s.image_options.HSI_height))
        return false;
    if (s.image.rect_x2 >= s.image_options.HSI_width) s.image.rect_x2 = s.image_options.HSI_width - 1;
    if (s.image.rect_y2 >= s.image_options.HSI_height) s.image.rect_y2 = s.image_options.HSI_height - 1;
    s.image.area_y1 = s.image.rect_y1;
    s.image.area_y2 = s.image.rect_y2;
    s.image.area_x1 = s.image.rect_x1;
    s.image.area_x2 = s.image.rect_x2;
    const int bands = std::clamp(s.image_options.HSI_bands, 0, max_channels);
    // Channels count from 1, so element 0 stays unused and the size is one more than the bands.
    std::vector<double> sum(static_cast<std::size_t>(bands) + 1, 0.0), squares(sum);
    Attr_spec pixel;
    int n = 0;
    // Line by line: the cache reads each line of the rectangle once.
    for (int y = s.image.rect_y1; y <= s.image.rect_y2; ++y)
        for (int x = s.image.rect_x1; x <= s.image.rect_x2; ++x) {
            if (!valid_pixel(s, x, y)) continue;
            extract_spektrum(s, cache, pixel, x, y);
            for (int b = 1; b <= bands; ++b) {
                const double v = pixel.y[static_cast<std::size_t>(b)];
                sum[static_cast<std::size_t>(b)] += v;
                squares[static_cast<std::size_t>(b)] += v * v;
            }
            ++n;
        }
    s.run.flag_image_mode = true;  // the spectra come from the image, masked or not
    // Without a valid pixel the sums are zero, and dividing by 1 gives a zero mean and deviation
    // instead of NaN.
    if (n == 0) n = 1;
    for (int b = 1; b <= bands; ++b) {
        // The deviation is the root of the mean square less the squared mean: values 2 and 4 give
        // a mean of 3, then 20 / 2 - 9 = 1 and a deviation of 1.
        const double mean = sum[static_cast<std::size_t>(b)] / n;
        s.spectra.spec_image->y[static_cast<std::size_t>(b)] = mean;
        // Rounding can make the mean of squares fall below the squared mean.
        s.curves[2]->y[static_cast<std::size_t>(b)] =
            std::sqrt(std::max(0.0, squares[static_cast<std::size_t>(b)] / n - mean * mean));
    }
    *s.curves[1] = *s.spectra.spec_image;
    s.run.curve_index = 1;
    s.run.nr_curves = 2;
    s.run.curve_colors[2] = 0x000000FF;  // red
    s.curves[1]->ParText = "Mean";
    s.curves[2]->ParText = "Stddev";
    s.run.flag_area_avg = true;
    s.batch.fl_invert = false;
    s.batch.fl_batch = true;
    s.batch.fl_read_file = false;
    return true;
}

int grey_level(const State& s) {
    const double range = std::fabs(s.image_options.Prv_max - s.image_options.Prv_min);
    if (range <= 1e-12 || s.image_options.Prv_par < 1 || s.image_options.Prv_par > max_parameters) return 0;
    const double v = s.par.c[static_cast<std::size_t>(s.image_options.Prv_par)];
    const bool rising = s.image_options.Prv_max > s.image_options.Prv_min;
    // Measured from the smaller limit in both directions, and turned round at the end. A value of
    // 2.5 between 0 and 10 gives 63.75, so 64; with Prv_min 10 and Prv_max 0 it gives 255 - 64 =
    // 191.
    double q = ((rising ? v - s.image_options.Prv_min : v - s.image_options.Prv_max) * 255) / range;
    q = std::clamp(q, 0.0, 255.0);
    // clamp lets NaN through, and converting NaN to int is undefined, so it must be replaced
    // before the rounding result is cast.
    if (std::isnan(q)) q = 0;
    const int r = static_cast<int>(round_half_even(q));
    return rising ? r : 255 - r;
}

std::string proposed_result_name(const State& s, int n_fitpar) {
    return replace_extension(file_name_part(s.spectra.spec_image->FName), "_") + std::to_string(n_fitpar) + "p.fit";
}

bool Select_Filename_Output_HSI(State& s, Services& services, int n_fitpar) {
    // The initial path holds the proposed name, which the chooser preselects.
    const auto chosen = services.choose_save_file("Save image of fitparameters",
                                                  join_path(s.directories.dir_svFit, proposed_result_name(s, n_fitpar)),
                                                  "*.fit|*.fit|(*.*)|*.*|");
    bool confirmed = false;
    if (chosen && !chosen->empty()) {
        s.image.HSI_out_file = *chosen;
        std::string folder = directory_part(*chosen);
        // The trailing separator is dropped unless it is the whole path, so a root folder "/"
        // stays usable.
        if (folder.size() > 1 && is_path_separator(folder.back())) folder.pop_back();
        s.directories.dir_svFit = folder;
        confirmed = true;
    }
    // An unchanged name after replacing the extension with nothing means it had none. This also
    // runs after a cancelled choice, on the name kept from before.
    if (!s.image.HSI_out_file.empty() && replace_extension(s.image.HSI_out_file, "") == s.image.HSI_out_file)
        s.image.HSI_out_file += ".fit";
    return confirmed;
}

}  // namespace tavo
