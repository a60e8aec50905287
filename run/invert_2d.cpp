// Image inversion: every valid pixel of the open image, or of the area, is
// inverted like a single spectrum, started from fitted neighbours, the start
// values or an analytic depth estimate; the results go into fit_cube, which
// is written as an ENVI image with its header and a copy of the settings.

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "core/numbers.h"
#include "core/scope_guard.h"
#include "fit/simplex.h"
#include "image/envi_header.h"
#include "image/image_error.h"
#include "image/image_session.h"
#include "image/pixel_helpers.h"
#include "platform/directory_lock.h"
#include "platform/result_file.h"
#include "run/engine_deps.h"
#include "run/image_threads.h"
#include "run/run_engine.h"

namespace tavo {

void RunEngine::load_image(const std::string& file_name) {
    // A large image takes a while: the progress bar follows its lines, the
    // window stays responsive, and Pause answered Yes stops the load.
    pause_pressed(s_);  // a Pause pressed before the load does not stop it
    const LoadProgress progress = [this](int64_t done, int64_t lines) {
        host_.show_progress(done, lines);
        host_.process_messages();
        host_.poll_input();
        return !user_break(s_, host_.services(), "Stop loading the image?");
    };
    tavo::load_image(s_, host_.services(), file_name, preview_maxima_, progress);
    update_GUI();
}

void RunEngine::close_image() {
    tavo::close_image(s_);
    update_GUI();
}

void RunEngine::Invert_2D() {
    const std::string image_path = resolve_path(s_.session.path_exe, s_.spectra.spec_image->FName);
    if (!s_.run.flag_HSI_open || s_.image.HSI_mask.size() != static_cast<std::size_t>(s_.image_options.HSI_width) ||
        s_.image_options.HSI_height < 1 ||
        s_.image.HSI_mask.front().size() != static_cast<std::size_t>(s_.image_options.HSI_height))
        throw std::runtime_error("No image is open for the image inversion.");
    // Without the header's wavelengths only the band count ties the image to the channels.
    if (!s_.image_options.flag_ENVI && s_.image_options.HSI_bands != s_.run.N_channels)
        throw ImageFormatError("Image " + image_path + ": bands = " + std::to_string(s_.image_options.HSI_bands) +
                               " differs from the " + std::to_string(s_.run.N_channels) +
                               " channels of the wavelength grid");

    // Fits of these spectrum types leave nothing for the next pixel that a
    // reset of the start values does not set again, or what they leave is
    // handed over (image_wavefront.cpp): their lines can go to several
    // threads. Other types keep to one core.
    const bool lines_independent = s_.mode.spec_type == type_Rrs || s_.mode.spec_type == type_R;
    const int threads = lines_independent ? image_threads() : 1;

    const std::array<int32_t, 3> batch_par{s_.batch.batch_par1, s_.batch.batch_par2, s_.batch.batch_par3};
    s_.batch.batch_par1 = s_.batch.batch_par2 = s_.batch.batch_par3 = 0;
    s_.run.fit_step = 1;
    const bool fit_init = s_.run.fl_fit_init;
    store_actual(s_);
    ScopeGuard restore_start([&] {
        s_.batch.batch_par1 = batch_par[0];
        s_.batch.batch_par2 = batch_par[1];
        s_.batch.batch_par3 = batch_par[2];
        restore_actual(s_);
        host_.set_busy_cursor(false);
    });

    Prepare_Invers();
    FitSetup{s_}.all_fitpar_to_param();
    Simplex{s_}.load_simplex_vertex(1);
    // The layers are fixed once for the run: fit steps change n_fitpar.
    const std::vector<int> layers = result_layer_parameters(s_);
    s_.image_options.HSI_bands_out = static_cast<int32_t>(layers.size()) + 2;
    const int kzB1 = nearest_channel(s_, s_.fit_tuning.LambdazB - s_.fit_tuning.dLambdazB);
    const int kzB2 = nearest_channel(s_, s_.fit_tuning.LambdazB + s_.fit_tuning.dLambdazB);
    s_.image.fit_cube.assign_zero(s_.image_options.HSI_width, s_.image_options.HSI_height,
                                  s_.image_options.HSI_bands_out);
    if (!Select_Filename_Output_HSI(s_, host_.services(), static_cast<int>(layers.size()))) return;
    // The result's image, header and settings copy belong together: no other
    // run writes under the same result name meanwhile.
    const std::string result_path = resolve_path(s_.session.path_exe, s_.image.HSI_out_file);
    NameLock result_lock;
    if (!result_lock.lock(result_path)) {
        if (!result_lock.busy())
            throw std::runtime_error("Cannot create the lock file " + NameLock::lock_file_name(result_path) +
                                     " of the result image " + result_path + ". Nothing was computed.");
        const std::string who =
            result_lock.holder() > 0 ? "process " + std::to_string(result_lock.holder()) : "another process";
        throw std::runtime_error("The result image " + result_path + " is being written by another run (" + who +
                                 "); two runs would mix its files. Nothing was computed.");
    }
    s_.curves[1]->FName = s_.spectra.spec_image->FName;
    pause_pressed(s_);  // a Pause pressed before the run does not stop it

    const std::array<int32_t, 4> area{s_.image.area_x1, s_.image.area_x2, s_.image.area_y1, s_.image.area_y2};
    ScopeGuard restore_run([&] {
        s_.image.area_x1 = area[0];
        s_.image.area_x2 = area[1];
        s_.image.area_y1 = area[2];
        s_.image.area_y2 = area[3];
        s_.model_options.fl_aW = flag_aW_merk_;
        s_.run.flag_updt_spec = true;
        s_.run.fl_fit_init = fit_init;
    });
    if (s_.image.area_y1 > s_.image.area_y2) std::swap(s_.image.area_y1, s_.image.area_y2);
    if (s_.image.area_x1 > s_.image.area_x2) std::swap(s_.image.area_x1, s_.image.area_x2);
    if (s_.batch.fl_batch)
        host_.draw_rectangle(s_.image.area_x1, s_.image.area_x2 - 1, s_.image.area_y1, s_.image.area_y2 - 1,
                             0x000000FF);
    else if (s_.batch.fl_invert)
        s_.image.area_x1 = s_.image.area_x2 = s_.image.area_y1 = s_.image.area_y2 = 0;
    if (s_.image.area_y2 == 0 || s_.image.area_y2 > s_.image_options.HSI_height - 1)
        s_.image.area_y2 = s_.image_options.HSI_height - 1;
    if (s_.image.area_x2 == 0 || s_.image.area_x2 > s_.image_options.HSI_width - 1)
        s_.image.area_x2 = s_.image_options.HSI_width - 1;
    s_.image.area_x1 = std::clamp(s_.image.area_x1, 0, s_.image.area_x2);
    s_.image.area_y1 = std::clamp(s_.image.area_y1, 0, s_.image.area_y2);

    // An area whose every pixel is masked gives no result: nothing is written.
    ImageInversionCount count;
    for (int x = s_.image.area_x1; x <= s_.image.area_x2; ++x)
        for (int y = s_.image.area_y1; y <= s_.image.area_y2; ++y)
            if (s_.image.HSI_mask[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)]) ++count.valid;
    const std::string area_text = "samples " + std::to_string(s_.image.area_x1) + "-" +
                                  std::to_string(s_.image.area_x2) + ", lines " + std::to_string(s_.image.area_y1) +
                                  "-" + std::to_string(s_.image.area_y2);
    if (count.valid == 0)
        throw ImageFormatError("No pixel inverted: every pixel of " + image_path + " (" + area_text +
                               ") is masked");

    RawImage image(image_path, layout_from_settings(s_));
    LineCache cache(image, s_.image_options.HSI_yscale);
    FittedPixels fitted(s_.image_options.HSI_width, s_.image_options.HSI_height);
    const PixelArea pixels{s_.image.area_x1, s_.image.area_x2, s_.image.area_y1, s_.image.area_y2};
    image_reads_ = 0;
    if (threads > 1 && pixels.y2 > pixels.y1 && !layers.empty()) {
        count.not_finite = invert_pixels_wavefront(image_path, layers, pixels, kzB1, kzB2, fitted, threads);
    } else {
        ScopeGuard count_reads([&] { image_reads_ = image.reads(); });
        const ScopedSetting<bool> complete_fits(s_.streams.fit_ends_on_pause, false);
        if (!layers.empty()) count.not_finite = invert_pixels(cache, layers, pixels, kzB1, kzB2, fitted);
    }
    // Without a fitted parameter the pixels are only counted, not fitted.
    count.inverted = layers.empty() ? 0 : fitted.count();
    count.stopped = summary_.stopped_by_user;
    for (int y = s_.image.area_y1; y <= s_.image.area_y2; ++y)
        for (int x = s_.image.area_x1; x <= s_.image.area_x2; ++x)
            if (fitted.at(x, y)) count.last_x = x, count.last_y = y;
    if (count.stopped && count.inverted == 0)
        throw ImageFormatError("No pixel inverted: the inversion of " + image_path +
                               " was stopped before its first valid pixel; nothing was written");
    if (!layers.empty() && count.inverted == 0 && count.not_finite > 0)
        throw ImageFormatError("No pixel inverted: the " + std::to_string(count.not_finite) + " valid pixels of " +
                               image_path + " (" + area_text +
                               ") have values or fit results that are not finite numbers; nothing was written");

    Finalize_Invers();
    // A header found beside a result image always describes it: the header
    // and the settings copy of an earlier result go before the new image
    // takes the name, and the new header is written last. A run stopped
    // between the files leaves an image without a header, never one that
    // the header beside it does not describe.
    const std::string header_path = replace_extension(result_path, ".hdr");
    const std::string copy_path = replace_extension(replace_extension(result_path, ".TAVO4.INI"), ".par");
    remove_name(header_path);
    remove_name(copy_path);
    Write_Fitresult(s_, s_.image_options.HSI_height - 1);
    s_.run.calc_time = elapsed_seconds(s_.run.time_start);
    write_INI_file(s_, join_path(s_.session.path_exe, ini_file_name), copy_path);
    Write_Envi_Header(s_, s_.image.HSI_out_file, layers, &count);
}

RunEngine::PixelOutcome RunEngine::invert_pixel(const PixelJob& job, LineCache& cache, int x, int y,
                                                int& previous_iterations, int& grey) {
    const PixelArea& area = job.area;
    const auto n = static_cast<int32_t>(job.layers.size());
    int xa = 0, xb = 0;
    set_ranges_avg_2D(s_, y, x, xa, xb);
    PixelOutcome outcome = PixelOutcome::masked;
    if (s_.image.HSI_mask[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)]) {
        extract_spektrum(s_, cache, *s_.curves[1], x, y);
        // A pixel with a value that is no number (no data, a damaged file)
        // is left out: its fit could give only residuals that are not finite.
        const int bands = std::clamp<int>(s_.image_options.HSI_bands, 0, max_channels);
        outcome = PixelOutcome::fitted;
        for (int b = 1; b <= bands; ++b)
            if (!std::isfinite(s_.curves[1]->y[static_cast<std::size_t>(b)])) outcome = PixelOutcome::spectrum_not_finite;
    }
    if (outcome == PixelOutcome::fitted) {
        FitSetup setup{s_};
        Simplex simplex{s_};
        // Starts the fit from the start values the run began with.
        const auto start_values = [&] {
            s_.run.fl_fit_init = true;
            restore_actual(s_);
            setup.all_fitpar_to_param();
        };
        const bool estimate_depth = s_.par.fit[p_zB] == 1 && s_.fit_tuning.fl_anzB;
        bool depth_estimated = false;
        if (y > area.y1 && !s_.fit_tuning.fl_b_Reset) {
            average_fitparameters_2D(s_, job.cube, job.fitted, job.layers, y, x, xa, xb);
            simplex.load_simplex_vertex(1);
            const int step = std::clamp<int>(s_.run.fit_step, 1, 4);
            // Neighbours of a pixel whose fit used up its budget are not trusted.
            if (x == xa || previous_iterations > 0.9 * s_.fit_tuning.MaxIter[static_cast<std::size_t>(step)]) {
                restore_actual(s_);
                if (s_.mode.fl_above) s_.params.z.actual = 0;
                setup.fitpar_to_param(p_z, s_.params.z);
                setup.all_fitpar_to_param();
                simplex.load_simplex_vertex(2);
            }
        } else if (y > area.y1) {
            start_values();
            if (estimate_depth) {
                zB_analytical_2D(s_, cache, y, job.kzB1, job.kzB2, xa, xb);
                depth_estimated = true;
            }
        } else {
            if (x <= s_.image_options.N_avg_2D)
                start_values();
            else
                average_fitparameters_2D(s_, job.cube, job.fitted, job.layers, y, x, xa, xb);
            if (estimate_depth) {
                zB_analytical_2D(s_, cache, y, job.kzB1, job.kzB2, xa, xb);
                depth_estimated = true;
            }
        }
        // The depth estimate left the segment's mean in slot 1.
        if (depth_estimated) extract_spektrum(s_, cache, *s_.curves[1], x, y);
        Run_Invers();
        for (int32_t j = 0; j < n; ++j)
            job.cube.at(x, y, j) =
                static_cast<float>(s_.par.c[static_cast<std::size_t>(job.layers[static_cast<std::size_t>(j)])]);
        job.cube.at(x, y, n) = static_cast<float>(s_.run.fit_residuum);
        job.cube.at(x, y, n + 1) = static_cast<float>(s_.run.fit_iterations);
        // Results beyond single precision (a spectrum of values near its
        // largest number) are left out like the pixel's spectrum.
        bool finite_result = true;
        for (int32_t j = 0; j < n + 2; ++j) finite_result = finite_result && std::isfinite(job.cube.at(x, y, j));
        if (finite_result) {
            job.fitted.mark(x, y);
        } else {
            outcome = PixelOutcome::result_not_finite;
            for (int32_t j = 0; j < n + 2; ++j) job.cube.at(x, y, j) = 0;
        }
        grey = grey_level(s_);
        previous_iterations = s_.run.fit_iterations;
    }
    // With HSI_updt 0 (or 1) the plot follows every column.
    const bool valid = outcome == PixelOutcome::fitted || outcome == PixelOutcome::result_not_finite;
    s_.run.flag_updt_spec = valid && (s_.image_options.HSI_updt == 0 || x % s_.image_options.HSI_updt == 0);
    return outcome;
}

int64_t RunEngine::invert_pixels(LineCache& cache, const std::vector<int>& layers, const PixelArea& area,
                                 int kzB1, int kzB2, FittedPixels& fitted) {
    const PixelJob job{layers, area, kzB1, kzB2, fitted, s_.image.fit_cube};
    int64_t not_finite = 0;
    const int64_t row_steps = area.x2 - area.x1;
    const int64_t maximum = int64_t{area.y2 - area.y1} * row_steps;
    int previous_iterations = 0;
    bool stop = false;
    for (int y = area.y1; y <= area.y2 && !stop; ++y) {
        for (int x = area.x1; x <= area.x2 && !stop; ++x) {
            host_.show_progress(int64_t{y - area.y1} * row_steps, maximum);
            int grey = 0;
            const PixelOutcome outcome = invert_pixel(job, cache, x, y, previous_iterations, grey);
            if (outcome == PixelOutcome::spectrum_not_finite || outcome == PixelOutcome::result_not_finite)
                ++not_finite;
            if (outcome == PixelOutcome::fitted || outcome == PixelOutcome::result_not_finite) {
                host_.mark_as_processed(x, y, grey);
                host_.process_messages();
            }
            if (user_wants_to_stop()) stop = true;
        }
    }
    return not_finite;
}

}  // namespace tavo
