// The image inversion on several threads with the results of one core.
//
// A pixel's start values are the mean of the results of fitted pixels in the
// line above (up to the right end of its neighbour window) and to its left,
// and the reset rule reads the iteration count of the fit before it. So the
// pixels of a line are inverted in order, and pixel x of line y starts only
// when line y - 1 has passed the last column of its window. A line is
// inverted by a line context: its own copy of the State, made as the
// one-core loop's State is made, with its own image reader and line cache.
// The result cube and the fitted-pixel record are shared, and each line
// publishes how many of its columns are done. A pool of threads runs the
// pixels of whichever contexts are ready, so that no line waits on the pace
// of one core.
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

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <latch>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "fit/fit_ranges.h"
#include "run/engine_deps.h"
#include "run/run_engine.h"
#include "run/screenless_host.h"

namespace tavo {

namespace {

// Columns done of a line, with flags in the high bits.
constexpr int32_t count_mask = 0x0FFFFFFF;
constexpr int32_t failed_bit = 0x10000000;  // the line's next pixel failed
constexpr int32_t wake_bit = 0x20000000;    // the run stops: waiting ends

// Waits until line progress shows count columns done, or a flag; returns it.
int32_t wait_for(const std::atomic<int32_t>& progress, int32_t count) {
    int32_t v = progress.load(std::memory_order_acquire);
    while ((v & count_mask) < count && (v & (failed_bit | wake_bit)) == 0) {
        progress.wait(v, std::memory_order_acquire);
        v = progress.load(std::memory_order_acquire);
    }
    return v;
}

// Thrown by a fit that needs the weights of the line above before that line has ended.
struct WeightsOfTheLineAbove {};

// A context's questions get No and its choosers nothing; its messages are
// kept and shown by the calling thread after the run.
class WorkerServices : public UnansweredServices {
  public:
    void message(const std::string& text) override { messages.push_back({0, text, ""}); }
    void warning(const std::string& text) override { messages.push_back({1, text, ""}); }
    void error(const std::string& text, const std::string& caption) override {
        messages.push_back({2, text, caption});
    }

    struct Message {
        int kind;  // 0 message, 1 warning, 2 error
        std::string text, caption;
    };
    std::vector<Message> messages;
};
using WorkerHost = ScreenlessHost<WorkerServices>;

}  // namespace

int64_t RunEngine::invert_pixels_wavefront(const std::string& image_path,
                                           const std::vector<int>& layers, const PixelArea& area,
                                           int kzB1, int kzB2, FittedPixels& fitted, int threads) {
    const int columns = area.x2 - area.x1 + 1;
    const int lines = area.y2 - area.y1 + 1;
    const int T = std::clamp(threads, 1, lines);
    const auto pixel_index = [&](int x, int y) {
        return static_cast<std::size_t>(y - area.y1) * static_cast<std::size_t>(columns) +
               static_cast<std::size_t>(x - area.x1);
    };

    // What a pixel's fit left in a context's State that the State of the
    // calling thread shows: after the run, that of the last fit; during it,
    // the measurement and fit of a pixel the plot shows. They are kept from
    // the pixel's fit until the host reaches it, for every line in flight,
    // so only what a fit changes is kept: the numbers of the fit record
    // (its names stay), the measured bands, and the two spectra only for a
    // pixel that the plot may show (the fit's spectrum after the run is
    // computed again from the fitted values).
    struct Leftovers {
        ParameterRecords records;
        std::array<double, max_parameters + 1> c, step_c, cmin, cmax;
        std::array<uint8_t, max_parameters + 1> fit, map;
        std::vector<double> measured;  // bands 1..HSI_bands of the measurement
        int32_t fit_iterations = 0, nr_curves = 0;
        double fit_residuum = 0;
        uint8_t fit_step = 0;
        bool fl_aW = false, fl_bottom_BRDF = false, flag_aW_merk = false;
        std::unique_ptr<spektrum> weights;  // those of deep irradiance reflectance
        std::unique_ptr<std::pair<Attr_spec, Attr_spec>> plotted;  // measurement and fit
    };
    const int bands = std::clamp<int>(s_.image_options.HSI_bands, 0, max_channels);
    struct LineEnd {
        bool had_fit = false;
        int iterations = 0;
        uint8_t fit_step = 0;
    };

    std::unique_ptr<std::atomic<int32_t>[]> progress(
        new std::atomic<int32_t>[static_cast<std::size_t>(lines)]);
    for (int i = 0; i < lines; ++i) progress[static_cast<std::size_t>(i)].store(0);
    std::vector<PixelOutcome> outcome(
        static_cast<std::size_t>(columns) * static_cast<std::size_t>(lines), PixelOutcome::none);
    std::vector<uint8_t> grey(outcome.size(), 0);
    std::vector<LineEnd> line_end(static_cast<std::size_t>(lines));
    std::atomic<bool> stop{false};
    std::atomic<int32_t> host_line{area.y1};

    // Guarded by mutex: the State of the run's first fit, the first line
    // whose first fit is the run's first, errors, and the fits' leftovers.
    std::mutex mutex;
    std::condition_variable changed;
    std::unique_ptr<State> first_fit_state;
    int fit_floor = area.y1;
    std::vector<bool> complete_without_fit(static_cast<std::size_t>(lines), false);
    std::vector<std::exception_ptr> line_error(static_cast<std::size_t>(lines));
    std::vector<std::deque<std::unique_ptr<Leftovers>>> leftovers(static_cast<std::size_t>(lines));

    // A line context inverts one line after the other on its own State (a
    // copy of this one, prepared for the run), engine, image reader and
    // line cache. There are a few more contexts than threads, and a thread
    // runs one pixel of whichever ready context has waited longest, so that
    // a line is not held up by the pace of one core: a slow core (a busy
    // virtual processor, an efficiency core) delays the line of the pixel
    // it runs by that pixel only. Guarded by mutex, but for the members a
    // thread uses while it holds the context.
    struct Context {
        std::unique_ptr<State> state;
        std::unique_ptr<WorkerHost> host;
        std::unique_ptr<RunEngine> engine;
        std::unique_ptr<RawImage> image;
        std::unique_ptr<LineCache> cache;
        int y = -1, x = 0;           // the next pixel; y -1: no line yet
        bool line_fit = false;       // a pixel of line y was fitted
        bool fitted_before = false;  // state is a State that a fit left
        bool held = false;           // a thread runs its pixel
        bool failed = false;         // its line failed: it runs no more
        bool weights_valid = false;  // the weights are those of one core in this line
        bool after_line_above = false;  // its next pixel waits for the line above to end
        int previous_iterations = 0;
        uint64_t turn = 0;  // when it last ran
    };
    const int K = std::min(T + 2, lines);
    std::vector<Context> contexts(static_cast<std::size_t>(K));
    int next_line = area.y1;
    int idle = 0;
    uint64_t turns = 0;
    const PixelJob job{layers, area, kzB1, kzB2, fitted, s_.image.fit_cube};
    // The weights of deep irradiance reflectance at the end of each line with a fit.
    const bool deep_R = s_.mode.spec_type == type_R && !s_.mode.fl_shallow;
    std::vector<std::unique_ptr<spektrum>> line_weights(static_cast<std::size_t>(lines));
    // The line the host has reached: a context starts line y only from line
    // y - lead on, so that the lines stay near the pixels the host shows.
    const int lead = 2 * K;
    const auto line_progress = [&](int y) {
        return progress[static_cast<std::size_t>(y - area.y1)].load(std::memory_order_acquire);
    };

    // Whether context c can run its next pixel now; gives it the next line
    // when it has none. Called under mutex.
    const auto ready = [&](Context& c) {
        if (c.held || c.failed || stop.load(std::memory_order_relaxed)) return false;
        if (c.y < area.y1 || c.x > area.x2) {
            if (next_line > area.y2 || next_line >= host_line.load(std::memory_order_acquire) + lead)
                return false;
            c.y = next_line++;
            c.x = area.x1;
            c.line_fit = false;
            c.weights_valid = false;
        }
        const State& ws = *c.state;
        // The line's first fit: it starts from the State the run's first fit left.
        const bool first_fit =
            ws.image.HSI_mask[static_cast<std::size_t>(c.x)][static_cast<std::size_t>(c.y)] && !c.line_fit;
        if (first_fit && !c.fitted_before && !first_fit_state && fit_floor != c.y) return false;
        if (c.y == area.y1) return true;
        int xa = 0, xb = 0;
        set_ranges_avg_2D(ws, c.y, c.x, xa, xb);
        const int32_t above = line_progress(c.y - 1);
        const int32_t done_above = above & count_mask;
        if (above & failed_bit) return false;
        if (done_above < std::clamp(std::max(xb, c.x) - area.x1 + 1, 0, columns)) return false;
        if (c.after_line_above && done_above < columns) return false;
        // No reset: the start depends on the fit before, at the end of the lines above.
        return !(first_fit && !ws.fit_tuning.fl_b_Reset && c.x != xa && done_above < columns);
    };

    // Runs the next pixel of context c, which the calling thread holds.
    const auto run_pixel = [&](Context& c) {
        State& ws = *c.state;
        RunEngine& engine = *c.engine;
        const int x = c.x, y = c.y;
        const std::size_t line = static_cast<std::size_t>(y - area.y1);
        try {
            int xa = 0, xb = 0;
            set_ranges_avg_2D(ws, y, x, xa, xb);
            if (ws.image.HSI_mask[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] && !c.line_fit) {
                if (!c.fitted_before) {
                    // Before its first fit a context takes the State the run's
                    // first fit left, unless this is that fit.
                    std::lock_guard lock(mutex);
                    if (fit_floor != y) {
                        copy_state(*first_fit_state, ws);
                        FitSetup{ws}.set_model_function();
                    }
                }
                if (y > area.y1 && !ws.fit_tuning.fl_b_Reset && x != xa) {
                    // The iteration count and fit step of the last fit before.
                    c.previous_iterations = 0;
                    for (int k = y - 1; k >= area.y1; --k) {
                        const LineEnd& e = line_end[static_cast<std::size_t>(k - area.y1)];
                        if (!e.had_fit) continue;
                        c.previous_iterations = e.iterations;
                        ws.run.fit_step = e.fit_step;
                        break;
                    }
                }
            }
            int pixel_grey = 0;
            const PixelOutcome result = engine.invert_pixel(job, *c.cache, x, y, c.previous_iterations, pixel_grey);
            const std::size_t i = pixel_index(x, y);
            outcome[i] = result;
            grey[i] = static_cast<uint8_t>(pixel_grey);
            if (result == PixelOutcome::fitted || result == PixelOutcome::result_not_finite) {
                c.line_fit = true;
                // The plot shows a fit whose pixel follows, in the order of one
                // core, a fitted pixel in a column that is a multiple of HSI_updt
                // (or every fit): known here but for the first column, whose
                // pixel before is the end of the line above.
                const bool before_valid = x > area.x1 && (outcome[i - 1] == PixelOutcome::fitted ||
                                                          outcome[i - 1] == PixelOutcome::result_not_finite);
                const bool may_be_plotted =
                    x == area.x1 ||
                    (before_valid && (s_.image_options.HSI_updt == 0 || (x - 1) % s_.image_options.HSI_updt == 0));
                auto left = std::unique_ptr<Leftovers>(new Leftovers{
                    ws.params, ws.par.c, ws.par.step_c, ws.par.cmin, ws.par.cmax, ws.par.fit, ws.par.map,
                    std::vector<double>(ws.curves[1]->y.begin() + 1, ws.curves[1]->y.begin() + 1 + bands),
                    ws.run.fit_iterations, ws.run.nr_curves, ws.run.fit_residuum, ws.run.fit_step,
                    ws.model_options.fl_aW, ws.model_options.fl_bottom_BRDF, engine.flag_aW_merk_,
                    deep_R ? std::make_unique<spektrum>(ws.spectra.spec_weight->y) : nullptr,
                    may_be_plotted ? std::make_unique<std::pair<Attr_spec, Attr_spec>>(*ws.curves[1], *ws.curves[2])
                                   : nullptr});
                std::lock_guard lock(mutex);
                leftovers[line].push_back(std::move(left));
                if (!c.fitted_before && !first_fit_state) {
                    first_fit_state = std::make_unique<State>();
                    copy_state(ws, *first_fit_state);
                }
                c.fitted_before = true;
            }
            if (x == area.x2) {
                line_end[line] = {c.line_fit, c.previous_iterations, ws.run.fit_step};
                if (c.line_fit && ws.streams.weights_chosen)
                    line_weights[line] = std::make_unique<spektrum>(ws.spectra.spec_weight->y);
            }
            c.x = x + 1;
            c.after_line_above = false;
            if (c.x > area.x2 && !c.line_fit) {
                // The first fit of the run may come in the next line.
                std::lock_guard lock(mutex);
                complete_without_fit[line] = true;
                while (fit_floor <= area.y2 && complete_without_fit[static_cast<std::size_t>(fit_floor - area.y1)])
                    ++fit_floor;
            }
            // An increment keeps the flags that a stop may have set meanwhile.
            progress[line].fetch_add(1, std::memory_order_release);
            progress[line].notify_all();
        } catch (const WeightsOfTheLineAbove&) {
            // The pixel runs again from its start when the line above has ended.
            c.after_line_above = true;
        } catch (...) {
            // The error belongs to pixel x of line y: the host raises it there.
            {
                std::lock_guard lock(mutex);
                line_error[line] = std::current_exception();
                c.failed = true;
            }
            progress[line].fetch_or(failed_bit, std::memory_order_release);
            progress[line].notify_all();
        }
    };

    const auto stop_workers = [&] {
        stop.store(true);
        for (int i = 0; i < lines; ++i) {
            progress[static_cast<std::size_t>(i)].fetch_or(wake_bit, std::memory_order_release);
            progress[static_cast<std::size_t>(i)].notify_all();
        }
        std::lock_guard lock(mutex);
        changed.notify_all();
    };

    // A fit of deep irradiance reflectance whose start values have no
    // sensitivity keeps the weights of the fit before: in the order of one
    // core the last fit of the lines above. Until the line has chosen weights
    // of its own, those come from the end of the nearest line above with a
    // fit (or from the run's start); the pixel waits for the line above to
    // end, and runs again from its start (its reset makes it independent of
    // the fit it broke off).
    const auto hand_over_weights = [&](Context& c, bool kept) {
        if (!kept || c.y == area.y1) c.weights_valid = true;
        if (c.weights_valid) return;
        if ((line_progress(c.y - 1) & count_mask) < columns) throw WeightsOfTheLineAbove{};
        const spektrum* weights = &s_.spectra.spec_weight->y;
        for (int k = c.y - 1; k >= area.y1; --k)
            if (line_end[static_cast<std::size_t>(k - area.y1)].had_fit) {
                weights = line_weights[static_cast<std::size_t>(k - area.y1)].get();
                break;
            }
        c.state->spectra.spec_weight->y = *weights;
        c.weights_valid = true;
    };

    // Each thread first makes its share of the contexts; the host's walk,
    // which changes this State, begins when all are made.
    std::latch contexts_made(T);
    std::exception_ptr setup_error;  // guarded by mutex until the latch
    const auto worker = [&](int w) {
        try {
            for (int k = w; k < K; k += T) {
                Context& c = contexts[static_cast<std::size_t>(k)];
                c.state = std::make_unique<State>();
                copy_state(s_, *c.state);
                FitSetup{*c.state}.set_model_function();
                c.host = std::make_unique<WorkerHost>();
                c.engine = std::make_unique<RunEngine>(*c.state, *c.host);
                c.engine->create_frames();
                c.engine->flag_aW_merk_ = flag_aW_merk_;
                if (deep_R)
                    c.state->streams.weights_chosen = [&c, &hand_over_weights](bool kept) {
                        hand_over_weights(c, kept);
                    };
                c.image = std::make_unique<RawImage>(image_path, layout_from_settings(*c.state));
                c.cache = std::make_unique<LineCache>(*c.image, c.state->image_options.HSI_yscale);
            }
        } catch (...) {
            std::lock_guard lock(mutex);
            if (!setup_error) setup_error = std::current_exception();
            stop.store(true);
        }
        contexts_made.arrive_and_wait();
        std::unique_lock lock(mutex);
        while (!stop.load(std::memory_order_relaxed)) {
            Context* next = nullptr;
            int waiting = 0;  // further ready contexts
            for (Context& c : contexts) {
                if (!ready(c)) continue;
                if (next) ++waiting;
                if (!next || c.turn < next->turn) next = &c;
            }
            if (!next) {
                ++idle;
                changed.wait(lock);
                --idle;
                continue;
            }
            // Another idle thread takes the next ready context.
            if (waiting > 0 && idle > 0) changed.notify_one();
            next->held = true;
            next->turn = ++turns;
            lock.unlock();
            run_pixel(*next);
            lock.lock();
            next->held = false;
            if (idle > 0) changed.notify_one();
        }
    };

    std::vector<std::thread> pool;
    const auto join = [&] {
        for (std::thread& t : pool)
            if (t.joinable()) t.join();
    };
    struct JoinGuard {
        const std::function<void()> stop_and_join;
        ~JoinGuard() { stop_and_join(); }
    } join_guard{[&] {
        stop_workers();
        join();
    }};
    for (int w = 0; w < T; ++w) pool.emplace_back(worker, w);
    contexts_made.wait();
    if (setup_error) std::rethrow_exception(setup_error);

    // The host's walk in the order of one core.
    const int64_t row_steps = area.x2 - area.x1;
    const int64_t maximum = int64_t{area.y2 - area.y1} * row_steps;
    std::unique_ptr<Leftovers> last;
    const auto show_pixel_fit = [&](const Leftovers& fit) {
        if (!fit.plotted) throw std::logic_error("image inversion: the fit of a plotted pixel was not kept");
        *s_.curves[1] = fit.plotted->first;
        *s_.curves[2] = fit.plotted->second;
        s_.run.nr_curves = fit.nr_curves;
        if (s_.display.fl_autoscale) autoscale_y(s_);
        Farben2(s_);
        host_.refresh_plot();
    };
    bool show_next = s_.run.flag_updt_spec;
    int stop_x = area.x2, stop_y = area.y2;
    bool stopped = false;
    for (int y = area.y1; y <= area.y2 && !stopped; ++y) {
        const std::size_t line = static_cast<std::size_t>(y - area.y1);
        host_line.store(y, std::memory_order_release);
        {
            std::lock_guard lock(mutex);
            changed.notify_all();
        }
        for (int x = area.x1; x <= area.x2 && !stopped; ++x) {
            host_.show_progress(int64_t{y - area.y1} * row_steps, maximum);
            const int32_t need = x - area.x1 + 1;
            if ((wait_for(progress[line], need) & count_mask) < need) {
                stop_workers();
                join();
                std::exception_ptr error;
                {
                    std::lock_guard lock(mutex);
                    error = line_error[line];
                }
                if (error) std::rethrow_exception(error);
                throw std::logic_error("image inversion: a worker stopped without a result");
            }
            const PixelOutcome result = outcome[pixel_index(x, y)];
            if (result == PixelOutcome::fitted || result == PixelOutcome::result_not_finite) {
                {
                    std::lock_guard lock(mutex);
                    last = std::move(leftovers[line].front());
                    leftovers[line].pop_front();
                }
                // The plot shows this pixel's measurement and fit when one core's
                // would: after a fitted pixel in a column that is a multiple of
                // HSI_updt.
                if (show_next) show_pixel_fit(*last);
                host_.mark_as_processed(x, y, grey[pixel_index(x, y)]);
                host_.process_messages();
            }
            show_next = (result == PixelOutcome::fitted || result == PixelOutcome::result_not_finite) &&
                        (s_.image_options.HSI_updt == 0 || x % s_.image_options.HSI_updt == 0);
            if (user_wants_to_stop()) {
                stopped = true;
                stop_x = x;
                stop_y = y;
            }
        }
    }
    stop_workers();
    join();
    for (const Context& c : contexts)
        if (c.image) image_reads_ += c.image->reads();
    s_.run.flag_updt_spec = show_next;

    // Only the pixels up to where the host stopped count; later ones are dropped.
    const auto n = static_cast<int32_t>(layers.size());
    int64_t not_finite = 0;
    for (int y = area.y1; y <= area.y2; ++y)
        for (int x = area.x1; x <= area.x2; ++x) {
            const PixelOutcome result = outcome[pixel_index(x, y)];
            const bool kept = y < stop_y || (y == stop_y && x <= stop_x);
            if (kept) {
                if (result == PixelOutcome::spectrum_not_finite ||
                    result == PixelOutcome::result_not_finite)
                    ++not_finite;
                if (result == PixelOutcome::fitted || result == PixelOutcome::result_not_finite)
                    ++summary_.spectra_inverted;
            } else if (result == PixelOutcome::fitted) {
                for (int32_t j = 0; j < n + 2; ++j) s_.image.fit_cube.at(x, y, j) = 0;
                fitted.clear(x, y);
            }
        }
    if (last) {
        s_.params = last->records;
        s_.par.c = last->c;
        s_.par.step_c = last->step_c;
        s_.par.cmin = last->cmin;
        s_.par.cmax = last->cmax;
        s_.par.fit = last->fit;
        s_.par.map = last->map;
        if (last->plotted) *s_.curves[1] = last->plotted->first;
        std::copy(last->measured.begin(), last->measured.end(), s_.curves[1]->y.begin() + 1);
        s_.run.fit_iterations = last->fit_iterations;
        s_.run.nr_curves = last->nr_curves;
        s_.run.fit_residuum = last->fit_residuum;
        s_.run.fit_step = last->fit_step;
        s_.model_options.fl_aW = last->fl_aW;
        s_.model_options.fl_bottom_BRDF = last->fl_bottom_BRDF;
        flag_aW_merk_ = last->flag_aW_merk;
        if (last->weights) s_.spectra.spec_weight->y = *last->weights;
    }
    for (const Context& c : contexts)
        for (const WorkerServices::Message& m : c.host->services_.messages) {
            if (m.kind == 0) host_.services().message(m.text);
            if (m.kind == 1) host_.services().warning(m.text);
            if (m.kind == 2) host_.services().error(m.text, m.caption);
        }
    return not_finite;
}

}  // namespace tavo
