#pragma once
// The run engine: what the Start button does. It chooses the run mode from
// the mode flags, runs forward series (optionally inverting each simulated
// spectrum), single inversions and inversions of files, and reaches a screen
// only through a RunHost. The window's TForm1 forwards to these routines; a
// command-line run calls StartButtonClick once.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/channels.h"
#include "core/state.h"
#include "image/pixel_helpers.h"
#include "image/preview.h"
#include "image/raw_image.h"
#include "platform/directory_lock.h"
#include "platform/random.h"
#include "run/engine_support.h"
#include "run/panels.h"
#include "run/run_host.h"

namespace tavo {

struct LoopPlan;
struct LoopPoint;

// What one press of Start did.
struct RunSummary {
    int64_t spectra_computed = 0;  // points of a forward series
    int64_t spectra_inverted = 0;  // inversions run (single, of a series, of files)
    bool stopped_by_user = false;  // ended early by a confirmed "Abort inversion?"
    // Files of the orderly stop not begun because a second stop signal came.
    std::vector<std::string> skipped_files;
    double seconds = 0;            // duration of the run (calc_time)
    // The values a single inversion fitted, by parameter number (index 0
    // unused): the start values of the depths return after the run, these
    // stay what the fit gave.
    std::array<double, max_parameters + 1> fitted_values{};
};

class RunEngine {
public:
    // The engine works on s and reaches the user through host; it connects the
    // host's interrupt (Pause key or SIGINT) to s.streams.pause_request.
    RunEngine(State& s, RunHost& host);

    // The Start button: protects the depths, chooses the run mode and runs it,
    // and returns what it did. Errors of the run (an output directory that
    // cannot be created, ...) propagate as exceptions after the depths have
    // been put back.
    RunSummary StartButtonClick();
    // True when StartButtonClick inverts the open image (the image window's
    // "invert image" or "invert area").
    bool start_inverts_image() const;
    // A series with the fit flags and forward values restored afterwards.
    void Run_Batch();
    // The forward series over up to three nested parameter loops.
    void Forward_Mode();
    // Prepares one inversion: stores fw, clears fit flags the type cannot use,
    // selects the model function.
    void Prepare_Invers();
    // One inversion of the spectrum in plot slot 1 by the fit plan of spec_type.
    void Run_Invers();
    // Puts the fitted model into slot 2, restores fw and fl_aW, updates the display.
    void Finalize_Invers();
    // Inverts every file and column that mask_ldBatch selects, writing FITPARS.TXT.
    void Invert_Files();
    // Inverts every valid pixel of the open image ("invert image", fl_invert)
    // or of the area ("invert area", fl_batch) into fit_cube and writes the
    // result image chosen by the user into its folder, with its header and
    // the settings copy <name>.TAVO4.par. Reports progress and processed
    // pixels to the host; a confirmed Pause ends the loops after the current
    // pixel and the files are still written. Throws when no image is open,
    // when the image's bands differ from the channels without the ENVI
    // header, or when a file cannot be read or written.
    void Invert_2D();

    // File > Load image without its dialog: opens the raw image file_name in
    // the image window's state (header, preview, mask, "invert image").
    void load_image(const std::string& file_name);
    // Closing the image window: the x-values file and the mode flags return.
    void close_image();

    // File > Load without its dialog: reads the measured spectrum spec_meas.FName
    // in the format of spec_meas into a scratch record; only when it reads,
    // it becomes spec_meas, the measurement of the spectrum type and of plot
    // slot 1, and the window switches to a single inversion. Throws
    // std::runtime_error naming the file when it cannot be read; the previous
    // measurement and the modes then stay as they were.
    void load_measured_spectrum();
    // True once a measurement was loaded: Start without batch mode fits it.
    bool measurement_loaded() const { return measurement_loaded_; }

    // File > Load INI-file without its question: reads the settings file
    // again and redoes what start-up does after reading it (captions, model
    // function, input spectra, band resampling, fit ranges and fit record),
    // then update_GUI. All or nothing: when the file is missing or damaged
    // or an input spectrum it names cannot be read, the settings, parameter
    // records and input spectra are put back as they were and the error
    // (naming the file) propagates.
    void load_settings_file();

    // The panels of the window's three frames.
    ParameterPanel& parameters() { return parameters_; }
    BatchPanel& batch() { return batch_; }
    ResultPanel& result() { return result_; }
    // The frames' creation handlers on the panels: batch frame, result
    // frame, parameter frame.
    void create_frames();
    // The model side of the window's update_GUI: the batch frame's gray
    // panel, the result frame, the active flags of the spectrum type (type 8
    // sets fl_private), the batch frame's and the parameter frame's refresh;
    // a run box that changes runs it once more. Tells the host afterwards.
    void update_GUI();
    // The window's creation handler on the panels (frames, fl_private off,
    // fl_fw from fl_invert, fluorescence spectra cleared when fluorescence is
    // off, type 9 shown as type 3 when type_9_as_3, update_GUI). The window
    // runs it before its first Start; a command-line run runs it before the
    // run (type 9 kept) so that both start from the same values, and after
    // the run as the hidden window does.
    void window_setup(bool type_9_as_3);
    // The window set up after a command-line run: window_setup(true).
    void finish_window_setup() { window_setup(true); }

    // True when the last run was stopped by a confirmed "Abort inversion?".
    bool stopped_by_user() const { return summary_.stopped_by_user; }
    // What the last inversion of files found: the files the mask matched, the
    // spectra inverted, and the matched files that gave no spectrum (unreadable,
    // fewer than three rows).
    struct FileInversionCount {
        int files_matched = 0;
        int spectra_inverted = 0;
        std::vector<std::string> unusable_files;
    };
    const FileInversionCount& file_inversion_count() const { return file_count_; }
    // Checks before a series what it will need and fails before any work:
    // creates its output directories (last level), checks the template of its
    // settings copy, and locks the output directories against a second run.
    // The locks last as long as the returned object. Throws std::runtime_error
    // naming the directory or file.
    std::vector<DirectoryLock> prepare_series_outputs();
    // The stretch maxima of the image preview (kept from one preview to the next).
    PreviewMaxima& preview_maxima() { return preview_maxima_; }
    // Positioned reads of the image file made by the last image inversion.
    int64_t image_reads() const { return image_reads_; }

private:
    // The multi-threaded pixel loop (image_wavefront.h) runs this engine's
    // pixels on engines of its own and reports to this one's host.
    friend class ImageWavefront;
    // The run mode that the mode flags choose, under the depths' guard.
    void run_mode();
    // The fitted values of a single inversion into the summary, before the
    // depths are put back.
    void keep_fitted_values();
    // The steps of one point of a forward series: its batch parameters, its
    // simulated spectrum in the next plot slot, the spectrum file and change
    // list line, and its inversion with the report line.
    void set_loop_parameters(const LoopPlan& plan, const LoopPoint& point);
    void simulate_point();
    void save_simulated_point(const std::string& name, const LoopPoint& point, int64_t count,
                              bool table_mode);
    void invert_simulated_point(const std::string& name, const LoopPoint& point);
    // After the last point: calculation time, settings copy, report statistics, SPEC table.
    void finish_forward_series(bool inverting, bool table_mode, int64_t count);
    // Columns x1..x2 and lines y1..y2 of an image, bounds included.
    struct PixelArea {
        int32_t x1, x2, y1, y2;
    };
    // What the pixel loop hands to the inversion of one pixel.
    struct PixelJob {
        const std::vector<int>& layers;
        PixelArea area;
        int kzB1, kzB2;  // first and last channel of the depth estimate's band (LambdazB +/- dLambdazB)
        FittedPixels& fitted;
        cube_single& cube;  // the run's result cube
    };
    // What became of one pixel.
    enum class PixelOutcome : uint8_t {
        none = 0,             // not reached
        masked,               // not valid: nothing done
        spectrum_not_finite,  // left out before its fit
        fitted,               // fitted, results stored and marked
        result_not_finite,    // fitted, results not finite: left at zeros
    };
    // Pixel (x, line y) of the pixel loop on this engine's State and its line
    // cache: start values, fit, results into job.cube; previous_iterations
    // is the iteration count of the last fit before it in this loop and
    // becomes this one's. Sets grey to its grey level when it is fitted.
    PixelOutcome invert_pixel(const PixelJob& job, LineCache& cache, int x, int y, int& previous_iterations,
                              int& grey);
    // The steps of invert_pixel. Reads pixel (x, y) into plot slot 1 when it
    // is valid: masked, spectrum_not_finite, or fitted for one to fit.
    PixelOutcome read_pixel(LineCache& cache, int x, int y);
    // Its start values (xa..xb: its neighbour columns, set_ranges_avg_2D);
    // true when they include the analytic depth estimate, which left the
    // segment's mean in slot 1.
    bool set_pixel_start(const PixelJob& job, LineCache& cache, int x, int y, int xa, int xb,
                         int previous_iterations);
    // Without the reset rule below the first line: the mean of its fitted
    // neighbours, or the run's start values where they are not trusted.
    void start_from_neighbours(const PixelJob& job, int x, int y, int xa, int xb, int previous_iterations);
    // The fit's results into job.cube, and the pixel marked fitted when they are finite numbers.
    PixelOutcome store_pixel_results(const PixelJob& job, int x, int y);
    // The pixel loops of Invert_2D over the area (s.image.area_*) of the
    // image at image_path into fitted and fit_cube: on threads threads, or
    // on one core. Returns invert_pixels'.
    int64_t invert_area(const std::string& image_path, const std::vector<int>& layers, int kzB1, int kzB2,
                        FittedPixels& fitted, int threads);
    // The pixel loop of Invert_2D over area on one core. Returns the valid
    // pixels it left out because their spectrum or their fitted values are
    // not finite numbers.
    int64_t invert_pixels(LineCache& cache, const std::vector<int>& layers, const PixelArea& area, int kzB1,
                          int kzB2, FittedPixels& fitted);
    // The same pixel loop on threads workers, with results identical to
    // invert_pixels: the lines go to the workers in turn, and a pixel waits
    // until the line above has passed the last column its start values read.
    // This thread stays the host's: progress, marks, the Pause and errors
    // reach it in the pixel order of one core. image_path opens each
    // worker's own reader.
    int64_t invert_pixels_wavefront(const std::string& image_path, const std::vector<int>& layers,
                                    const PixelArea& area, int kzB1, int kzB2, FittedPixels& fitted,
                                    int threads);
    // The spectra of file_name in directory dir (every y column with multiple
    // columns) fitted and reported, count of the run's spectra before them;
    // returns how many.
    int invert_file(const std::string& dir, const std::string& file_name, int count);
    // Asks "Abort inversion?" when the Pause request is set; true on Yes.
    bool user_wants_to_stop();
    // False once a second stop signal has come: the file at path is then not
    // begun, and the run's summary names it.
    bool may_begin_final_file(const std::string& path);
    // The settings copy in directory, unless a second stop signal has come.
    void write_final_settings_copy(const std::string& directory);

    State& s_;
    RunHost& host_;
    ParameterPanel parameters_;
    BatchPanel batch_;
    ResultPanel result_;
    Attr_spec measurement_;  // the measurement loaded last
    bool measurement_loaded_ = false;
    bool flag_aW_merk_ = false;  // fl_aW as it was before the running fit
    FileInversionCount file_count_;
    RunSummary summary_;    // of the run in progress
    // The values the run in progress began with, which its settings copy holds.
    RunStartValues run_start_;
    RandomNumbers random_;  // noise of simulated spectra; the same seed in every run
    PreviewMaxima preview_maxima_;  // stretch maxima of the image preview
    int64_t image_reads_ = 0;
    // How the panels follow the fits of an image run's pixels: after every
    // fit outside a pixel loop; within one at the plot's pace
    // (flag_updt_spec), or never on an engine without a screen of its own
    // (the image threads'). A fit whose panels are not shown still runs
    // their update where it would change a value of the model (PanelInputs).
    enum class PixelPanels { every_fit, display_pace, never };
    PixelPanels pixel_panels_ = PixelPanels::every_fit;
    // What the parameter panel's update reads and may write (the angles,
    // the reflection factors derived from them, the fit flags), as the last
    // update left it: an update from the same values changes nothing.
    struct PanelInputs {
        std::array<uint64_t, 8> angles_and_factors{};  // bit patterns
        std::array<uint8_t, max_parameters + 1> fit{};
        bool operator==(const PanelInputs&) const = default;
    };
    static PanelInputs panel_inputs(const State& s);
    std::optional<PanelInputs> panels_updated_from_;
    // The channels a pixel loop's fits are averaged over, found once for
    // its grid; none outside one.
    std::optional<AverageChannels> pixel_average_channels_;
};

// The name of point i of a series of n points: "B" and i padded with zeros to
// the number of digits of n (n = 130 gives "B001" .. "B130", n = 1 gives "B1").
std::string batch_spectrum_name(int i, int n);
// The suffix of column col (1-based file column) of a multi-column file:
// "_0" + col for 1..9, "_" + col from 10 on; empty without multiple columns.
std::string column_suffix(bool multi, int column);

}  // namespace tavo
