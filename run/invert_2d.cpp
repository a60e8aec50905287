// Image inversion: every valid pixel of the open image, or of the area, is
// inverted like a single spectrum, started from fitted neighbours, the start
// values or an analytic depth estimate; the results go into fit_cube, which
// is written as an ENVI image with its header and a copy of the settings.

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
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

namespace {

// Whether an image is open, with a mask of its size.
bool image_open(const State& s) {
    return s.run.flag_HSI_open && s.image.HSI_mask.size() == static_cast<std::size_t>(s.image_options.HSI_width) &&
           s.image_options.HSI_height >= 1 &&
           s.image.HSI_mask.front().size() == static_cast<std::size_t>(s.image_options.HSI_height);
}

// Throws unless an image is open whose bands the channels can take.
void check_open_image(const State& s, const std::string& image_path) {
    if (!image_open(s)) throw std::runtime_error("No image is open for the image inversion.");
    // Without the header's wavelengths only the band count ties the image to the channels.
    if (!s.image_options.flag_ENVI && s.image_options.HSI_bands != s.run.N_channels)
        throw ImageFormatError("Image " + image_path + ": bands = " + std::to_string(s.image_options.HSI_bands) +
                               " differs from the " + std::to_string(s.run.N_channels) +
                               " channels of the wavelength grid");
}

// The three files of a result: the image, its header and its settings copy.
struct ResultNames {
    std::string image, header, copy;
};
ResultNames result_names(const std::string& result_path) {
    return {result_path, replace_extension(result_path, ".hdr"),
            replace_extension(replace_extension(result_path, ".TAVO4.INI"), ".par")};
}

// A result name that would write one of the run's files over one of its
// inputs (the image, its header, the settings file) or over another of its
// own files is refused before anything is computed, naming both; so is a
// folder, pipe, socket or device (or a link to one) at any of its names.
void refuse_result_over_inputs(const State& s, const std::string& result_path) {
    const ResultNames out = result_names(result_path);
    std::vector<RunFile> inputs = image_files(resolve_path(s.session.path_exe, s.spectra.spec_image->FName), "the input image");
    inputs.push_back({resolve_path(s.session.path_exe, ini_file_name), "the settings file"});
    refuse_outputs_over_inputs("The result image " + result_path,
                               {{out.image, "image"},
                                {out.header, "header"},
                                {out.copy, "settings copy"},
                                {out.copy + ".bak", "backup of the settings copy"}},
                               inputs, "Nothing was computed.");
}

// The result's image, header and settings copy belong together: no other
// run writes under the same result name meanwhile.
void lock_result_name(NameLock& lock, const std::string& result_path) {
    if (lock.lock(result_path)) return;
    if (!lock.busy())
        throw std::runtime_error("Cannot create the lock file " + NameLock::lock_file_name(result_path) +
                                 " of the result image " + result_path + ". Nothing was computed.");
    const std::string who = lock.holder() > 0 ? "process " + std::to_string(lock.holder()) : "another process";
    throw std::runtime_error("The result image " + result_path + " is being written by another run (" + who +
                             "); two runs would mix its files. Nothing was computed.");
}

// The area of the run: given backwards it is swapped, outlined with "invert
// area", the whole image with "invert image", and kept inside the image.
void set_inversion_area(State& s, RunHost& host) {
    ImageState& image = s.image;
    if (image.area_y1 > image.area_y2) std::swap(image.area_y1, image.area_y2);
    if (image.area_x1 > image.area_x2) std::swap(image.area_x1, image.area_x2);
    if (s.batch.fl_batch)
        host.draw_rectangle(image.area_x1, image.area_x2 - 1, image.area_y1, image.area_y2 - 1, 0x000000FF);
    else if (s.batch.fl_invert)
        image.area_x1 = image.area_x2 = image.area_y1 = image.area_y2 = 0;
    if (image.area_y2 == 0 || image.area_y2 > s.image_options.HSI_height - 1)
        image.area_y2 = s.image_options.HSI_height - 1;
    if (image.area_x2 == 0 || image.area_x2 > s.image_options.HSI_width - 1)
        image.area_x2 = s.image_options.HSI_width - 1;
    image.area_x1 = std::clamp(image.area_x1, 0, image.area_x2);
    image.area_y1 = std::clamp(image.area_y1, 0, image.area_y2);
}

std::string area_text(const State& s) {
    return "samples " + std::to_string(s.image.area_x1) + "-" + std::to_string(s.image.area_x2) + ", lines " +
           std::to_string(s.image.area_y1) + "-" + std::to_string(s.image.area_y2);
}

// The valid pixels of the area.
int64_t valid_pixels(const State& s) {
    int64_t valid = 0;
    for (int x = s.image.area_x1; x <= s.image.area_x2; ++x)
        for (int y = s.image.area_y1; y <= s.image.area_y2; ++y)
            if (s.image.HSI_mask[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)]) ++valid;
    return valid;
}

// The last pixel of the area, in pixel order, that was fitted.
void find_last_fitted(const State& s, const FittedPixels& fitted, ImageInversionCount& count) {
    for (int y = s.image.area_y1; y <= s.image.area_y2; ++y)
        for (int x = s.image.area_x1; x <= s.image.area_x2; ++x)
            if (fitted.at(x, y)) count.last_x = x, count.last_y = y;
}

// A run that inverted no pixel writes nothing: it fails.
void check_some_pixel_inverted(const State& s, const ImageInversionCount& count, bool fitting,
                               const std::string& image_path) {
    if (count.stopped && count.inverted == 0)
        throw ImageFormatError("No pixel inverted: the inversion of " + image_path +
                               " was stopped before its first valid pixel; nothing was written");
    if (fitting && count.inverted == 0 && count.not_finite > 0)
        throw ImageFormatError("No pixel inverted: the " + std::to_string(count.not_finite) + " valid pixels of " +
                               image_path + " (" + area_text(s) +
                               ") have values or fit results that are not finite numbers; nothing was written");
}

// A header found beside a result image always describes it: the header and
// the settings copy of an earlier result go before the new image takes the
// name, and the new header is written last. A run stopped between the files
// leaves an image without a header, never one that the header beside it does
// not describe.
void write_result_files(State& s, const RunStartValues& start, const std::string& result_path,
                        const std::vector<int>& layers, const ImageInversionCount& count) {
    const ResultNames names = result_names(result_path);
    const std::string& header_path = names.header;
    const std::string& copy_path = names.copy;
    remove_name(header_path);
    // The settings copy may be a settings file in use: it is kept.
    keep_as_backup(copy_path);
    Write_Fitresult(s, s.image_options.HSI_height - 1);
    s.run.calc_time = elapsed_seconds(s.run.time_start);
    write_settings_copy(s, start, copy_path);
    Write_Envi_Header(s, s.image.HSI_out_file, layers, &count);
}

}  // namespace

void RunEngine::Invert_2D() {
    const std::string image_path = resolve_path(s_.session.path_exe, s_.spectra.spec_image->FName);
    check_open_image(s_, image_path);

    // Fits of these spectrum types leave nothing for the next pixel that a
    // reset of the start values does not set again, or what they leave is
    // handed over (image_wavefront.cpp): their lines can go to several
    // threads. Other types keep to one core.
    const bool lines_independent = spectrum_type_is(s_.mode.spec_type, &SpectrumTypeRow::lines_on_threads);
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
    const std::string result_path = resolve_path(s_.session.path_exe, s_.image.HSI_out_file);
    refuse_result_over_inputs(s_, result_path);
    NameLock result_lock;
    lock_result_name(result_lock, result_path);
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
    set_inversion_area(s_, host_);

    // An area whose every pixel is masked gives no result: nothing is written.
    ImageInversionCount count;
    count.valid = valid_pixels(s_);
    if (count.valid == 0)
        throw ImageFormatError("No pixel inverted: every pixel of " + image_path + " (" + area_text(s_) +
                               ") is masked");

    FittedPixels fitted(s_.image_options.HSI_width, s_.image_options.HSI_height);
    count.not_finite = invert_area(image_path, layers, kzB1, kzB2, fitted, threads);
    // Without a fitted parameter the pixels are only counted, not fitted.
    count.inverted = layers.empty() ? 0 : fitted.count();
    count.stopped = summary_.stopped_by_user;
    find_last_fitted(s_, fitted, count);
    check_some_pixel_inverted(s_, count, !layers.empty(), image_path);

    Finalize_Invers();
    write_result_files(s_, run_start_, result_path, layers, count);
}

int64_t RunEngine::invert_area(const std::string& image_path, const std::vector<int>& layers, int kzB1, int kzB2,
                               FittedPixels& fitted, int threads) {
    RawImage image(image_path, layout_from_settings(s_));
    LineCache cache(image, s_.image_options.HSI_yscale);
    const PixelArea pixels{s_.image.area_x1, s_.image.area_x2, s_.image.area_y1, s_.image.area_y2};
    image_reads_ = 0;
    if (threads > 1 && pixels.y2 > pixels.y1 && !layers.empty())
        return invert_pixels_wavefront(image_path, layers, pixels, kzB1, kzB2, fitted, threads);
    ScopeGuard count_reads([&] { image_reads_ = image.reads(); });
    const ScopedSetting<bool> complete_fits(s_.streams.fit_ends_on_pause, false);
    const ScopedSetting<PixelPanels> panels_at_display_pace(pixel_panels_, PixelPanels::display_pace);
    const ScopedSetting<std::optional<AverageChannels>> grid_averages(pixel_average_channels_,
                                                                     average_channels(s_));
    if (layers.empty()) return 0;
    return invert_pixels(cache, layers, pixels, kzB1, kzB2, fitted);
}

RunEngine::PixelOutcome RunEngine::read_pixel(LineCache& cache, int x, int y) {
    if (!s_.image.HSI_mask[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)]) return PixelOutcome::masked;
    extract_spektrum(s_, cache, *s_.curves[1], x, y);
    // A pixel with a value that is no number (no data, a damaged file)
    // is left out: its fit could give only residuals that are not finite.
    const int bands = std::clamp<int>(s_.image_options.HSI_bands, 0, max_channels);
    for (int b = 1; b <= bands; ++b)
        if (!std::isfinite(s_.curves[1]->y[static_cast<std::size_t>(b)])) return PixelOutcome::spectrum_not_finite;
    return PixelOutcome::fitted;
}

void RunEngine::start_from_neighbours(const PixelJob& job, int x, int y, int xa, int xb, int previous_iterations) {
    FitSetup setup{s_};
    Simplex simplex{s_};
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
}

bool RunEngine::set_pixel_start(const PixelJob& job, LineCache& cache, int x, int y, int xa, int xb,
                                int previous_iterations) {
    if (y > job.area.y1 && !s_.fit_tuning.fl_b_Reset) {
        start_from_neighbours(job, x, y, xa, xb, previous_iterations);
        return false;
    }
    const bool estimate_depth = s_.par.fit[p_zB] == 1 && s_.fit_tuning.fl_anzB;
    // The reset rule, and the first columns of the first line: the start
    // values the run began with; the rest of the first line: its neighbours'.
    if (y > job.area.y1 || x <= s_.image_options.N_avg_2D) {
        s_.run.fl_fit_init = true;
        restore_actual(s_);
        FitSetup{s_}.all_fitpar_to_param();
    } else {
        average_fitparameters_2D(s_, job.cube, job.fitted, job.layers, y, x, xa, xb);
    }
    if (estimate_depth) zB_analytical_2D(s_, cache, y, job.kzB1, job.kzB2, xa, xb);
    return estimate_depth;
}

RunEngine::PixelOutcome RunEngine::store_pixel_results(const PixelJob& job, int x, int y) {
    const auto n = static_cast<int32_t>(job.layers.size());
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
        return PixelOutcome::fitted;
    }
    for (int32_t j = 0; j < n + 2; ++j) job.cube.at(x, y, j) = 0;
    return PixelOutcome::result_not_finite;
}

RunEngine::PixelOutcome RunEngine::invert_pixel(const PixelJob& job, LineCache& cache, int x, int y,
                                                int& previous_iterations, int& grey) {
    int xa = 0, xb = 0;
    set_ranges_avg_2D(s_, y, x, xa, xb);
    PixelOutcome outcome = read_pixel(cache, x, y);
    if (outcome == PixelOutcome::fitted) {
        // The depth estimate left the segment's mean in slot 1.
        if (set_pixel_start(job, cache, x, y, xa, xb, previous_iterations))
            extract_spektrum(s_, cache, *s_.curves[1], x, y);
        Run_Invers();
        outcome = store_pixel_results(job, x, y);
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
