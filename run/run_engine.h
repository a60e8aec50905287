#pragma once
// The run engine: what the Start button does. It chooses the run mode from
// the mode flags, runs forward series (optionally inverting each simulated
// spectrum), single inversions and inversions of files, and reaches a screen
// only through a RunHost. The window's TForm1 forwards to these routines; a
// command-line run calls StartButtonClick once.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/state.h"
#include "image/pixel_helpers.h"
#include "image/preview.h"
#include "image/raw_image.h"
#include "platform/directory_lock.h"
#include "platform/random.h"
#include "run/run_host.h"

namespace tavo {

// The check boxes and edits of the window whose click and change handlers
// change the model. Code that sets a box runs its handler only when the box's
// state changes, so the engine has to know what the boxes show to give the
// same results as the window. A fresh mirror shows every box unticked, as the
// window does before its frames are first updated.
struct DisplayedControls {
    std::array<bool, max_parameters + 1> fit_box{};  // fit boxes of the parameter frame
    std::array<bool, 4> log_box{};                   // Log1..Log3 (index 0 unused)
    // Texts of the batch edits Start1..3, End1..3, Steps1..3 (index 0 unused).
    std::array<std::string, 4> start_text, end_text, steps_text;
    bool invert_box = false, batch_box = false, read_file_box = false;
};

struct LoopPlan;
struct LoopPoint;

// What one press of Start did.
struct RunSummary {
    int64_t spectra_computed = 0;  // points of a forward series
    int64_t spectra_inverted = 0;  // inversions run (single, of a series, of files)
    bool stopped_by_user = false;  // ended early by a confirmed "Abort inversion?"
    double seconds = 0;            // duration of the run (calc_time)
};

class RunEngine {
public:
    // The engine works on s and reaches the user through host; it connects the
    // host's interrupt (Pause key or SIGINT) to s.pause_request.
    RunEngine(State& s, RunHost& host);

    // The Start button: protects the depths, chooses the run mode and runs it,
    // and returns what it did. Errors of the run (an output directory that
    // cannot be created, ...) propagate as exceptions after the depths have
    // been put back.
    RunSummary StartButtonClick();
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
    // in the format of spec_meas, makes it the measurement of the spectrum type
    // and of plot slot 1, and switches to a single inversion. Throws
    // std::runtime_error naming the file when it cannot be read.
    void load_measured_spectrum();

    // Model side effects of the parameter frame's update_fw: the reflection
    // factors that follow from the forward angles.
    void update_fw();
    // Model side effects of the parameter frame's update_actual: the reflection
    // factors that follow from the fitted angles, and the fit flags that follow
    // the fit boxes (f_dd and f_ds lose theirs unless Model_Ed is 1).
    void update_actual();
    // Model side effects of the batch frame's update_parameterlist: batch start,
    // end and step values stored back as the edits show them, the log boxes'
    // lower limits, and the run flags as the run boxes' handlers set them.
    void update_batch_parameterlist();
    // Model side effects of the window's update_GUI (batch frame, then parameter frame).
    void update_GUI();
    // Model side effects of the window's creation handler after a command-line
    // run: fl_fw from fl_invert, the fluorescence spectra cleared when
    // fluorescence is off, type 9 shown as type 3, and the frames' first update.
    void finish_window_setup();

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
    // Positioned reads of the image file made by the last image inversion.
    int64_t image_reads() const { return image_reads_; }
    // What the window's fit boxes, log boxes and run boxes show now.
    const DisplayedControls& displayed() const { return shown_; }

private:
    // The run mode that the mode flags choose, under the depths' guard.
    void run_mode();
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
    // The pixel loop of Invert_2D over area: its inputs are passed in, and it
    // works only on the engine's State, so that each core could run one.
    // Returns the valid pixels it left out because their spectrum or their
    // fitted values are not finite numbers.
    int64_t invert_pixels(LineCache& cache, const std::vector<int>& layers, const PixelArea& area, int kzB1,
                          int kzB2, FittedPixels& fitted);
    // Asks "Abort inversion?" when the Pause request is set; true on Yes.
    bool user_wants_to_stop();
    // Sets the fit box of parameter number; a change runs the box's handler.
    void set_fit_box(int number, bool ticked);
    // Shows text in a batch edit; when the text changes, the edit's change
    // handler stores the number it shows (single precision) into value.
    static void show_batch_value(std::string& edit_text, const std::string& text, double& value);
    static void show_batch_steps(std::string& edit_text, const std::string& text, int32_t& value);
    // The log box k: ticked when its setting is 1; a change runs its handler.
    void show_log_box(int k, bool& batch_log, double& start, double& end);
    int update_GUI_depth_ = 0;  // update_GUI runs again from a run box's handler

    State& s_;
    RunHost& host_;
    DisplayedControls shown_;
    bool flag_aW_merk_ = false;  // fl_aW as it was before the running fit
    FileInversionCount file_count_;
    RunSummary summary_;    // of the run in progress
    RandomNumbers random_;  // noise of simulated spectra; the same seed in every run
    PreviewMaxima preview_maxima_;  // stretch maxima of the image preview
    int64_t image_reads_ = 0;
};

// The name of point i of a series of n points: "B" and i padded with zeros to
// the number of digits of n (n = 130 gives "B001" .. "B130", n = 1 gives "B1").
std::string batch_spectrum_name(int i, int n);
// The suffix of column col (1-based file column) of a multi-column file:
// "_0" + col for 1..9, "_" + col from 10 on; empty without multiple columns.
std::string column_suffix(bool multi, int column);

}  // namespace tavo
