#pragma once
// The image inversion on several threads with the results of one core
// (RunEngine::invert_pixels_wavefront).
//
// A line is inverted by a line context: its own copy of the State, made as
// the one-core loop's State is made, with its own engine, image reader and
// line cache. The result cube and the fitted-pixel record are shared. A pool
// of threads runs the pixels of whichever contexts the scheduler finds ready
// (image_scheduler.h: which pixel may run, and what is handed over between
// lines), so that no line waits on the pace of one core.
//
// Whatever a fit leaves behind for the next one: the reset of the start
// values (at the first column of a line) makes a pixel independent of the
// fit before it, apart from what every fit leaves alike (the fit flags, the
// plot slots in use), which a context takes from the State that the run's
// first fit left. A line whose first fit is not such a reset (a masked left
// margin, an area that starts right of the image's edge) waits for the end of
// the line above and takes its iteration count. Deep irradiance reflectance
// also leaves its weights, which a fit keeps when its start values have no
// sensitivity to weight by: they are handed over from the line above.
// Spectrum types whose fits leave more behind (the forward values of
// radiance, among others) keep to one core.
//
// The calling thread is the host's: it follows the pixels in the order of one
// core, shows progress, marks processed pixels, asks about the Pause and
// raises a worker's error when it reaches that pixel. On a stop it keeps the
// pixels up to where it stopped and drops the rest, so a paused run writes
// what one core paused at the same pixel writes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <latch>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "run/image_scheduler.h"
#include "run/run_engine.h"
#include "run/screenless_host.h"

namespace tavo {

// A context's questions get No and its choosers nothing; its messages are
// kept and shown by the calling thread after the run.
class WorkerServices : public UnansweredServices {
public:
    void message(const std::string& text) override { messages.push_back({0, text, ""}); }
    void warning(const std::string& text) override { messages.push_back({1, text, ""}); }
    void error(const std::string& text, const std::string& caption) override {
        messages.push_back({2, text, caption});
    }
    // Shows the messages through services, in the order they came.
    void forward_to(Services& services) const;

    struct Message {
        int kind;  // 0 message, 1 warning, 2 error
        std::string text, caption;
    };
    std::vector<Message> messages;
};
using WorkerHost = ScreenlessHost<WorkerServices>;

// A spectrum without its trailing zeros (+0 bit for bit), which putting it
// back fills in: what a fit writes of a spectrum ends with the bands in use.
class SpectrumHead {
public:
    explicit SpectrumHead(const spektrum& y);
    void put_into(spektrum& y) const;

private:
    std::vector<double> head_;
};

// A plot slot whose spectrum is kept as its head.
struct PlotSlot {
    explicit PlotSlot(const Attr_spec& a);
    void put_into(Attr_spec& a) const;

    std::string ParText, FName;
    int32_t Header;
    uint8_t XColumn, YColumn;
    SpectrumHead y;
    bool sim;
    double avg;
};

// A spectrum as a fit leaves it: its channels 0..channels (a fit writes none
// above the channels in use, which keep what the State holds) and the rest of
// its record.
struct ChannelSpectrum {
    ChannelSpectrum(const Attr_spec& a, int channels);
    // Whether a holds the same, bit for bit, in these channels and the record.
    bool same_as(const Attr_spec& a) const;
    void put_into(Attr_spec& a) const;

    std::string ParText, FName;
    int32_t Header;
    uint8_t XColumn, YColumn;
    std::vector<double> y;
    bool sim;
    double avg;
};

// The spectra besides the fit record that the model of a fit's values reads
// and that the fit itself writes: the parts of the measured irradiance
// (fl_use_Ed), which a fit computes when they do not add up to it, and the
// fluorescence of the reflectance (fl_fluo), which every fit computes from its
// own start. The host computes the model of the last fit after the run (the
// fit the plot shows then, and its y range) from them, as one core does. The
// first fit that is kept gives the reference; a later fit keeps those of its
// spectra that differ from it (the parts hardly ever do).
class ModelSpectra {
public:
    // Which spectra the settings of s make the model read, over its channels.
    explicit ModelSpectra(const State& s);
    ModelSpectra(const ModelSpectra&) = delete;
    ModelSpectra& operator=(const ModelSpectra&) = delete;

    // The first call (from any thread) takes the spectra of ws as the
    // reference; later calls wait for it and change nothing.
    void set_reference_once(const State& ws);
    const std::vector<SpecPtr NamedSpectra::*>& which() const { return which_; }
    int channels() const { return channels_; }
    // Entry i is the reference of which()[i]; empty before set_reference_once.
    const std::vector<ChannelSpectrum>& reference() const { return reference_; }

private:
    std::vector<SpecPtr NamedSpectra::*> which_;
    int channels_ = 0;
    std::once_flag once_;
    std::vector<ChannelSpectrum> reference_;
};

// The parameter records and the fit record's arrays of the State a run
// starts from: a fit's leftovers keep only the entries that differ from them.
struct FitRecordBase {
    explicit FitRecordBase(const State& s);

    ParameterRecords records;
    std::array<double, max_parameters + 1> c, step_c, cmin, cmax;
    std::array<uint8_t, max_parameters + 1> fit, map;
};

// What a pixel's fit left in a context's State that the State of the calling
// thread shows: after the run, that of the last fit; during it, the
// measurement and fit of a pixel the plot shows. They are kept from the
// pixel's fit until the host reaches it, for every line in flight (some
// thousand pixels at 8 threads), so only what a fit changes is kept, packed
// in one buffer: the words of the parameter records and the fit record's
// numbers that differ from the run's start (the names stay), the measured
// bands only where they are not the image's values of the pixel (which are
// read again when needed; kept, they are in single precision when that holds
// each of them exactly), the two spectra only for a pixel that the plot may
// show (the fit's spectrum after the run is computed again from the fitted
// values), and of the spectra that the model reads besides the fit record
// those that differ from the reference (ModelSpectra).
class FitLeftovers {
public:
    // What the fit on ws left (flag_aW_merk: its engine's); the first bands
    // measured bands unless they are image_bands (the pixel's values as the
    // image gives them), the weights with weights, the plot slots with plotted,
    // and the model's spectra with spectra (whose reference must be set).
    FitLeftovers(const State& ws, const FitRecordBase& base, bool flag_aW_merk, const double* image_bands,
                 int bands, bool weights, bool plotted, const ModelSpectra* spectra = nullptr);
    // Puts them into s as the last fit's; the measured bands only when
    // measured_is_image() is false (else the caller puts the image's); the
    // model's spectra, the reference's where the fit kept none, with the
    // spectra it was made with.
    void put_into(State& s, const FitRecordBase& base, bool& flag_aW_merk,
                  const ModelSpectra* spectra = nullptr) const;
    bool measured_is_image() const { return measured_is_image_; }

    // The measurement and the fit in the plot slots, or nullptr when not kept.
    const std::pair<PlotSlot, PlotSlot>* plotted() const { return plotted_.get(); }
    int32_t nr_curves() const { return nr_curves_; }

private:
    std::vector<std::byte> packed_;  // the changed entries and the measured bands
    int32_t fit_iterations_ = 0, nr_curves_ = 0;
    double fit_residuum_ = 0;
    uint8_t fit_step_ = 0;
    bool fl_aW_ = false, fl_bottom_BRDF_ = false, flag_aW_merk_ = false, measured_is_image_ = false;
    std::unique_ptr<SpectrumHead> weights_;  // those of deep irradiance reflectance
    std::unique_ptr<std::pair<PlotSlot, PlotSlot>> plotted_;  // measurement and fit
    // The model's spectra that differ from the reference: index into which(), spectrum.
    std::vector<std::pair<uint8_t, ChannelSpectrum>> model_spectra_;
};

class ImageWavefront {
public:
    using PixelArea = RunEngine::PixelArea;
    using PixelJob = RunEngine::PixelJob;
    using PixelOutcome = RunEngine::PixelOutcome;

    // The pixel loop of engine over area on threads threads; image_path opens
    // each context's own reader. The other arguments are invert_pixels'.
    ImageWavefront(RunEngine& engine, const std::string& image_path, const std::vector<int>& layers,
                   const PixelArea& area, int kzB1, int kzB2, FittedPixels& fitted, int threads);
    // Stops the workers and waits for them.
    ~ImageWavefront();
    ImageWavefront(const ImageWavefront&) = delete;
    ImageWavefront& operator=(const ImageWavefront&) = delete;

    // Runs it: the results of one core in the cube and the engine's State.
    // Returns the valid pixels left out because their spectrum or their
    // fitted values are not finite numbers.
    int64_t run();

private:
    // --- The per-thread contexts.
    // A line context inverts one line after the other on its own State (a
    // copy of the engine's, prepared for the run), engine, image reader and
    // line cache; what it runs next is its lane of the scheduler.
    struct LineContext {
        std::unique_ptr<State> state;
        std::unique_ptr<WorkerHost> host;
        std::unique_ptr<RunEngine> engine;
        std::unique_ptr<RawImage> image;
        std::unique_ptr<LineCache> cache;
    };
    // Starts the pool; returns when every context is made.
    void start_workers();
    // Thread w of the pool: makes its share of the contexts, then serves the scheduler.
    void work(int w);
    void make_context(int k);
    // The pixels of line y as context k's State sees them.
    void plan_line(int k, int y, std::vector<ImageScheduler::Pixel>& pixels) const;
    // Stops the workers and joins them.
    void stop_and_join();

    // --- A pixel of a context, run by the thread that holds its lane.
    void run_pixel(int k);
    void invert_next_pixel(LineContext& c, ImageScheduler::Lane& lane);
    // The start values that the lines above hand over to the lane's pixel.
    void take_start_values(State& ws, ImageScheduler::Lane& lane);
    // Keeps what the fit of pixel (x, y) left for the host, and the run's first fit's State.
    void keep_fit(LineContext& c, ImageScheduler::Lane& lane, int x, int y);
    // The weights a fit of context k chose or kept (kept), of one core.
    void hand_over_weights(int k, bool kept);

    // --- The hand-over of a pixel's results to the host.
    static bool is_fit(PixelOutcome result) {
        return result == PixelOutcome::fitted || result == PixelOutcome::result_not_finite;
    }
    std::size_t pixel_index(int x, int y) const {
        return static_cast<std::size_t>(y - area_.y1) * static_cast<std::size_t>(columns_) +
               static_cast<std::size_t>(x - area_.x1);
    }
    // Whether the plot may show pixel (x, y), just fitted.
    bool may_be_plotted(int x, int y) const;
    void keep_for_host(int y, FitLeftovers left);
    FitLeftovers take_for_host(int y);

    // --- The host's walk in the order of one core.
    struct StopPoint {
        int x, y;  // the last pixel that counts
    };
    StopPoint walk();
    // Puts the last fit the host reached into the engine's State.
    void put_last_fit();
    // Waits for pixel (x, y); raises its line's error when it failed.
    void wait_for_pixel(int x, int y);
    // Marks pixel (x, y) and shows its fit when one core's plot would.
    void show_pixel(int x, int y);
    void show_pixel_fit(const FitLeftovers& fit);
    // Counts the pixels up to stop and drops those after it; returns those not finite.
    int64_t keep_pixels_up_to(const StopPoint& stop);
    void drop_pixel(int x, int y);

    RunEngine& engine_;
    State& s_;
    RunHost& host_;
    const std::string image_path_;
    const PixelArea area_;
    const int columns_, lines_, threads_;
    const int bands_;     // of the measurement
    const bool deep_R_;   // deep irradiance reflectance: the weights are handed over
    const PixelJob job_;
    const std::vector<int>& layers_;
    FittedPixels& fitted_;
    const FitRecordBase record_base_;  // of the engine's State at the run's start
    ModelSpectra model_spectra_;       // that the model of the last fit reads

    std::vector<LineContext> contexts_;
    ImageScheduler scheduler_;
    // Guarded by the scheduler: the State of the run's first fit, written once and
    // freed when every lane has fitted.
    std::unique_ptr<State> first_fit_state_;
    // The weights of deep irradiance reflectance at the run's start and at the
    // end of each line with a fit (written before the line's last column is done).
    spektrum start_weights_{};
    std::vector<std::unique_ptr<spektrum>> line_weights_;

    // What the pixels handed to the host: outcome and grey (read once the
    // line's progress shows them), and, guarded by results_mutex_, the fits'
    // leftovers per line in pixel order.
    std::vector<PixelOutcome> outcome_;
    std::vector<uint8_t> grey_;
    std::mutex results_mutex_;
    std::vector<std::deque<FitLeftovers>> leftovers_;

    // The host's walk: the last fit it reached and whether the plot shows the next pixel.
    std::optional<FitLeftovers> last_;
    int last_x_ = 0, last_y_ = 0;  // its pixel
    bool show_next_ = false;

    std::latch contexts_made_;
    std::mutex setup_mutex_;
    std::exception_ptr setup_error_;  // guarded by setup_mutex_ until the latch
    std::vector<std::thread> pool_;
};

}  // namespace tavo
