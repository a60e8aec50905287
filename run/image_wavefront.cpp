// The image inversion on several threads with the results of one core: the
// contexts, their pixels, the hand-over to the host and the host's walk
// (image_wavefront.h); which pixel runs when is the scheduler's
// (image_scheduler.h).

#include "run/image_wavefront.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <type_traits>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "fit/fit_ranges.h"
#include "run/engine_deps.h"

namespace tavo {

namespace {

// Thrown by a fit that needs the weights of the line above before that line has ended.
struct WeightsOfTheLineAbove {};

// The pixels the host waits for at once when it has to wait.
constexpr int32_t host_wait_pixels = 4;

}  // namespace

int64_t RunEngine::invert_pixels_wavefront(const std::string& image_path, const std::vector<int>& layers,
                                           const PixelArea& area, int kzB1, int kzB2, FittedPixels& fitted,
                                           int threads) {
    return ImageWavefront(*this, image_path, layers, area, kzB1, kzB2, fitted, threads).run();
}

void WorkerServices::forward_to(Services& services) const {
    for (const Message& m : messages) {
        if (m.kind == 0) services.message(m.text);
        if (m.kind == 1) services.warning(m.text);
        if (m.kind == 2) services.error(m.text, m.caption);
    }
}

namespace {

template <typename T>
bool same_bytes(const T& a, const T& b) {
    static_assert(std::is_trivially_copyable_v<T>);
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Values written one after the other into a byte buffer, and read back in the
// same order by Unpacker.
class Packer {
public:
    explicit Packer(std::vector<std::byte>& scratch) : bytes_(scratch) { bytes_.clear(); }
    template <typename T>
    void put(const T& v) {
        static_assert(std::is_trivially_copyable_v<T>);
        const auto* p = reinterpret_cast<const std::byte*>(&v);
        bytes_.insert(bytes_.end(), p, p + sizeof(T));
    }
    // Room for the count of the entries that follow; count() fills it in.
    std::size_t count_here() {
        bytes_.push_back(std::byte{0});
        return bytes_.size() - 1;
    }
    void count(std::size_t at, uint8_t n) { bytes_[at] = static_cast<std::byte>(n); }
    // The entries of values that differ from base's: their count, then number and value of each.
    template <typename T, std::size_t N>
    void put_changes(const std::array<T, N>& base, const std::array<T, N>& values) {
        static_assert(N <= 256, "a number must fit its byte");
        const std::size_t at = count_here();
        uint8_t n = 0;
        for (std::size_t i = 0; i < N; ++i)
            if (!same_bytes(values[i], base[i])) {
                put(static_cast<uint8_t>(i));
                put(values[i]);
                ++n;
            }
        count(at, n);
    }
    // A record's 8-byte words that differ from base's: a mask of them, then the words.
    template <typename T>
    void put_words(const T& base, const T& value) {
        static_assert(sizeof(T) % 8 == 0 && sizeof(T) / 8 <= 16, "a record of at most 16 words");
        uint16_t mask = 0;
        for (std::size_t w = 0; w < sizeof(T) / 8; ++w)
            if (std::memcmp(word(base, w), word(value, w), 8) != 0) mask = static_cast<uint16_t>(mask | 1u << w);
        put(mask);
        for (std::size_t w = 0; w < sizeof(T) / 8; ++w)
            if (mask & 1u << w) bytes_.insert(bytes_.end(), word(value, w), word(value, w) + 8);
    }
    // A copy of what was written, of its exact size.
    std::vector<std::byte> packed() const { return {bytes_.begin(), bytes_.end()}; }

private:
    template <typename T>
    static const std::byte* word(const T& record, std::size_t w) {
        return reinterpret_cast<const std::byte*>(&record) + 8 * w;
    }
    std::vector<std::byte>& bytes_;
};

class Unpacker {
public:
    explicit Unpacker(const std::vector<std::byte>& bytes) : p_(bytes.data()), end_(bytes.data() + bytes.size()) {}
    template <typename T>
    T get() {
        static_assert(std::is_trivially_copyable_v<T>);
        if (end_ - p_ < static_cast<std::ptrdiff_t>(sizeof(T)))
            throw std::logic_error("image inversion: a fit's leftovers end early");
        T v;
        std::memcpy(&v, p_, sizeof(T));
        p_ += sizeof(T);
        return v;
    }
    // The words put_words wrote, into record.
    template <typename T>
    void get_words(T& record) {
        const auto mask = get<uint16_t>();
        for (std::size_t w = 0; w < sizeof(T) / 8; ++w)
            if (mask & 1u << w) {
                const auto v = get<uint64_t>();
                std::memcpy(reinterpret_cast<std::byte*>(&record) + 8 * w, &v, 8);
            }
    }
    // base with the changes put_changes wrote.
    template <typename T, std::size_t N>
    void get_changes(std::array<T, N>& values, const std::array<T, N>& base) {
        values = base;
        for (int n = get<uint8_t>(); n > 0; --n) {
            const auto i = get<uint8_t>();
            values.at(i) = get<T>();
        }
    }

private:
    const std::byte* p_;
    const std::byte* end_;
};

// Whether every value is a float exactly (and so kept in half the bytes).
bool all_single_precision(const double* v, int n) {
    for (int i = 0; i < n; ++i) {
        if (std::isfinite(v[i]) && std::fabs(v[i]) > std::numeric_limits<float>::max()) return false;
        if (std::bit_cast<uint64_t>(static_cast<double>(static_cast<float>(v[i]))) != std::bit_cast<uint64_t>(v[i]))
            return false;
    }
    return true;
}

// The records are the parameters 1..max_parameters and nothing else.
static_assert(sizeof(ParameterRecords) == max_parameters * sizeof(Fitparameters));

}  // namespace

SpectrumHead::SpectrumHead(const spektrum& y) {
    std::size_t n = y.size();
    while (n > 0 && std::bit_cast<uint64_t>(y[n - 1]) == 0) --n;
    head_.assign(y.begin(), y.begin() + static_cast<std::ptrdiff_t>(n));
}

void SpectrumHead::put_into(spektrum& y) const {
    std::copy(head_.begin(), head_.end(), y.begin());
    std::fill(y.begin() + static_cast<std::ptrdiff_t>(head_.size()), y.end(), 0.0);
}

PlotSlot::PlotSlot(const Attr_spec& a)
    : ParText(a.ParText), FName(a.FName), Header(a.Header), XColumn(a.XColumn), YColumn(a.YColumn), y(a.y),
      sim(a.sim), avg(a.avg) {}

void PlotSlot::put_into(Attr_spec& a) const {
    a.ParText = ParText;
    a.FName = FName;
    a.Header = Header;
    a.XColumn = XColumn;
    a.YColumn = YColumn;
    y.put_into(a.y);
    a.sim = sim;
    a.avg = avg;
}

ChannelSpectrum::ChannelSpectrum(const Attr_spec& a, int channels)
    : ParText(a.ParText), FName(a.FName), Header(a.Header), XColumn(a.XColumn), YColumn(a.YColumn),
      y(a.y.begin(), a.y.begin() + channels + 1), sim(a.sim), avg(a.avg) {}

bool ChannelSpectrum::same_as(const Attr_spec& a) const {
    return a.ParText == ParText && a.FName == FName && a.Header == Header && a.XColumn == XColumn &&
           a.YColumn == YColumn && std::memcmp(a.y.data(), y.data(), sizeof(double) * y.size()) == 0 &&
           a.sim == sim && same_bytes(a.avg, avg);
}

void ChannelSpectrum::put_into(Attr_spec& a) const {
    a.ParText = ParText;
    a.FName = FName;
    a.Header = Header;
    a.XColumn = XColumn;
    a.YColumn = YColumn;
    std::copy(y.begin(), y.end(), a.y.begin());
    a.sim = sim;
    a.avg = avg;
}

ModelSpectra::ModelSpectra(const State& s) : channels_(std::clamp<int>(s.run.N_channels, 0, max_channels)) {
    using N = NamedSpectra;
    // With the measured irradiance the model reads its parts (the sky
    // radiance of the surface reflection) instead of computing them.
    if (s.fit_tuning.fl_use_Ed)
        which_ = {&N::spec_Ed, &N::spec_Edd, &N::spec_Eds, &N::spec_Edsr, &N::spec_Edsa, &N::spec_r_d};
    if (s.model_options.fl_fluo) which_.push_back(&N::spec_Rrs_fluo);
}

void ModelSpectra::set_reference_once(const State& ws) {
    std::call_once(once_, [&] {
        reference_.reserve(which_.size());
        for (const auto spectrum : which_) reference_.emplace_back(*(ws.spectra.*spectrum), channels_);
    });
}

FitRecordBase::FitRecordBase(const State& s)
    : records(s.params), c(s.par.c), step_c(s.par.step_c), cmin(s.par.cmin), cmax(s.par.cmax), fit(s.par.fit),
      map(s.par.map) {}

FitLeftovers::FitLeftovers(const State& ws, const FitRecordBase& base, bool flag_aW_merk,
                           const double* image_bands, int bands, bool weights, bool plotted,
                           const ModelSpectra* spectra)
    : fit_iterations_(ws.run.fit_iterations),
      nr_curves_(ws.run.nr_curves),
      fit_residuum_(ws.run.fit_residuum),
      fit_step_(ws.run.fit_step),
      fl_aW_(ws.model_options.fl_aW),
      fl_bottom_BRDF_(ws.model_options.fl_bottom_BRDF),
      flag_aW_merk_(flag_aW_merk) {
    // Each thread packs into a buffer of its own, copied at its exact size.
    thread_local std::vector<std::byte> scratch;
    Packer pack(scratch);
    static_assert(max_parameters < 256, "a number must fit its byte");
    const std::size_t at = pack.count_here();
    uint8_t changed = 0;
    for (int i = 1; i <= max_parameters; ++i) {
        const Fitparameters& from = *base.records.by_number(i);
        const Fitparameters& to = *ws.params.by_number(i);
        if (same_bytes(to, from)) continue;
        pack.put(static_cast<uint8_t>(i));
        pack.put_words(from, to);
        ++changed;
    }
    pack.count(at, changed);
    pack.put_changes(base.c, ws.par.c);
    pack.put_changes(base.step_c, ws.par.step_c);
    pack.put_changes(base.cmin, ws.par.cmin);
    pack.put_changes(base.cmax, ws.par.cmax);
    pack.put_changes(base.fit, ws.par.fit);
    pack.put_changes(base.map, ws.par.map);
    // The measurement is kept only where the fit left other values than the image's.
    const double* measured = ws.curves[1]->y.data() + 1;
    measured_is_image_ = std::memcmp(measured, image_bands, sizeof(double) * static_cast<std::size_t>(bands)) == 0;
    if (!measured_is_image_) {
        const bool single = all_single_precision(measured, bands);
        pack.put(bands);
        pack.put(single);
        for (int b = 0; b < bands; ++b) {
            if (single) pack.put(static_cast<float>(measured[b]));
            else pack.put(measured[b]);
        }
    }
    packed_ = pack.packed();
    if (weights) weights_ = std::make_unique<SpectrumHead>(ws.spectra.spec_weight->y);
    if (plotted) plotted_ = std::make_unique<std::pair<PlotSlot, PlotSlot>>(*ws.curves[1], *ws.curves[2]);
    if (spectra)
        for (std::size_t i = 0; i < spectra->which().size(); ++i) {
            const Attr_spec& own = *(ws.spectra.*(spectra->which()[i]));
            if (!spectra->reference().at(i).same_as(own))
                model_spectra_.emplace_back(static_cast<uint8_t>(i), ChannelSpectrum(own, spectra->channels()));
        }
}

void FitLeftovers::put_into(State& s, const FitRecordBase& base, bool& flag_aW_merk_of_s,
                            const ModelSpectra* spectra) const {
    Unpacker unpack(packed_);
    s.params = base.records;
    for (int n = unpack.get<uint8_t>(); n > 0; --n) {
        Fitparameters* record = s.params.by_number(unpack.get<uint8_t>());
        if (!record) throw std::logic_error("image inversion: a fit's leftovers name no parameter");
        unpack.get_words(*record);
    }
    unpack.get_changes(s.par.c, base.c);
    unpack.get_changes(s.par.step_c, base.step_c);
    unpack.get_changes(s.par.cmin, base.cmin);
    unpack.get_changes(s.par.cmax, base.cmax);
    unpack.get_changes(s.par.fit, base.fit);
    unpack.get_changes(s.par.map, base.map);
    if (plotted_) plotted_->first.put_into(*s.curves[1]);
    if (!measured_is_image_) {
        const int bands = unpack.get<int>();
        const bool single = unpack.get<bool>();
        double* measured = s.curves[1]->y.data() + 1;
        for (int b = 0; b < bands; ++b) measured[b] = single ? unpack.get<float>() : unpack.get<double>();
    }
    s.run.fit_iterations = fit_iterations_;
    s.run.nr_curves = nr_curves_;
    s.run.fit_residuum = fit_residuum_;
    s.run.fit_step = fit_step_;
    s.model_options.fl_aW = fl_aW_;
    s.model_options.fl_bottom_BRDF = fl_bottom_BRDF_;
    flag_aW_merk_of_s = flag_aW_merk_;
    if (weights_) weights_->put_into(s.spectra.spec_weight->y);
    if (spectra) {
        for (std::size_t i = 0; i < spectra->which().size(); ++i)
            spectra->reference().at(i).put_into(*(s.spectra.*(spectra->which()[i])));
        for (const auto& [i, spectrum] : model_spectra_) spectrum.put_into(*(s.spectra.*(spectra->which().at(i))));
    }
}

ImageWavefront::ImageWavefront(RunEngine& engine, const std::string& image_path, const std::vector<int>& layers,
                               const PixelArea& area, int kzB1, int kzB2, FittedPixels& fitted, int threads)
    : engine_(engine),
      s_(engine.s_),
      host_(engine.host_),
      image_path_(image_path),
      area_(area),
      columns_(area.x2 - area.x1 + 1),
      lines_(area.y2 - area.y1 + 1),
      threads_(std::clamp(threads, 1, lines_)),
      bands_(std::clamp<int>(s_.image_options.HSI_bands, 0, max_channels)),
      deep_R_(s_.mode.spec_type == type_R && !s_.mode.fl_shallow),
      job_{layers, area, kzB1, kzB2, fitted, s_.image.fit_cube},
      layers_(layers),
      fitted_(fitted),
      record_base_(s_),
      model_spectra_(s_),
      contexts_(static_cast<std::size_t>(ImageScheduler::lanes_for(threads, lines_))),
      scheduler_({area.x1, area.x2, area.y1, area.y2}, static_cast<int>(contexts_.size()),
                 s_.fit_tuning.fl_b_Reset,
                 [this](int k, int y, std::vector<ImageScheduler::Pixel>& pixels) { plan_line(k, y, pixels); }),
      line_weights_(static_cast<std::size_t>(lines_)),
      outcome_(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(lines_), PixelOutcome::none),
      grey_(outcome_.size(), 0),
      leftovers_(static_cast<std::size_t>(lines_)),
      contexts_made_(threads_) {
    if (deep_R_) start_weights_ = s_.spectra.spec_weight->y;
}

ImageWavefront::~ImageWavefront() { stop_and_join(); }

int64_t ImageWavefront::run() {
    start_workers();
    const StopPoint stop = walk();
    stop_and_join();
    s_.run.flag_updt_spec = show_next_;
    // Only the pixels up to where the host stopped count; later ones are dropped.
    const int64_t not_finite = keep_pixels_up_to(stop);
    if (last_) put_last_fit();
    for (const LineContext& c : contexts_)
        if (c.image) engine_.image_reads_ += c.image->reads();
    for (const LineContext& c : contexts_) c.host->services_.forward_to(host_.services());
    return not_finite;
}

void ImageWavefront::put_last_fit() {
    last_->put_into(s_, record_base_, engine_.flag_aW_merk_, &model_spectra_);
    if (!last_->measured_is_image()) return;
    // The measurement is the image's: read by a context whose cache still
    // holds the pixel's line, when one does.
    LineCache* reader = contexts_.front().cache.get();
    for (const LineContext& c : contexts_)
        if (c.cache->cached_line() == last_y_) reader = c.cache.get();
    auto values = std::make_unique<spektrum>();
    reader->pixel_spectrum(last_x_, last_y_, *values);
    std::copy(values->begin() + 1, values->begin() + 1 + bands_, s_.curves[1]->y.begin() + 1);
}

// --- The per-thread contexts.

void ImageWavefront::start_workers() {
    // Each thread first makes its share of the contexts; the host's walk,
    // which changes the engine's State, begins when all are made.
    for (int w = 0; w < threads_; ++w) pool_.emplace_back(&ImageWavefront::work, this, w);
    contexts_made_.wait();
    if (setup_error_) std::rethrow_exception(setup_error_);
}

void ImageWavefront::work(int w) {
    try {
        for (int k = w; k < static_cast<int>(contexts_.size()); k += threads_) make_context(k);
    } catch (...) {
        std::lock_guard lock(setup_mutex_);
        if (!setup_error_) setup_error_ = std::current_exception();
        scheduler_.stop();
    }
    contexts_made_.arrive_and_wait();
    scheduler_.serve([this](int k) { run_pixel(k); });
}

void ImageWavefront::make_context(int k) {
    LineContext& c = contexts_[static_cast<std::size_t>(k)];
    // A pixel's fit reads and writes plot slot 1 (the measurement: the fit
    // sets curve_index to 1) and 2 (the fit), and shows nr_curves 2; the host
    // takes back only those two. The calibration points belong to the
    // analysis tools. So a context's State, like the first fit's, is made
    // without the other slots and the points (about 1.8 MB less).
    c.state = std::make_unique<State>(StateExtent::pixel_fits);
    copy_state(s_, *c.state);
    FitSetup{*c.state}.set_model_function();
    c.host = std::make_unique<WorkerHost>();
    c.engine = std::make_unique<RunEngine>(*c.state, *c.host);
    c.engine->create_frames();
    c.engine->flag_aW_merk_ = engine_.flag_aW_merk_;
    // A worker's panels are never shown: the host shows the fits it hands over.
    c.engine->pixel_panels_ = RunEngine::PixelPanels::never;
    c.engine->pixel_average_channels_ = average_channels(*c.state);
    // A pixel's fit runs to its end, as on one core: the host asks about the
    // Pause between pixels (and a context's own request is never pressed).
    c.state->streams.fit_ends_on_pause = false;
    if (deep_R_) c.state->streams.weights_chosen = [this, k](bool kept) { hand_over_weights(k, kept); };
    c.image = std::make_unique<RawImage>(image_path_, layout_from_settings(*c.state));
    c.cache = std::make_unique<LineCache>(*c.image, c.state->image_options.HSI_yscale);
}

void ImageWavefront::plan_line(int k, int y, std::vector<ImageScheduler::Pixel>& pixels) const {
    const State& ws = *contexts_[static_cast<std::size_t>(k)].state;
    for (int x = area_.x1; x <= area_.x2; ++x) {
        ImageScheduler::Pixel& p = pixels[static_cast<std::size_t>(x - area_.x1)];
        p.valid = ws.image.HSI_mask[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)];
        set_ranges_avg_2D(ws, y, x, p.xa, p.xb);
    }
}

void ImageWavefront::stop_and_join() {
    scheduler_.stop();
    for (std::thread& t : pool_)
        if (t.joinable()) t.join();
}

// --- A pixel of a context.

void ImageWavefront::run_pixel(int k) {
    ImageScheduler::Lane& lane = scheduler_.lane(k);
    try {
        invert_next_pixel(contexts_[static_cast<std::size_t>(k)], lane);
    } catch (const WeightsOfTheLineAbove&) {
        // The pixel runs again from its start when the line above has ended.
        scheduler_.after_line_above(lane);
    } catch (...) {
        // The error belongs to this pixel: the host raises it there.
        scheduler_.fail(lane, std::current_exception());
    }
}

void ImageWavefront::invert_next_pixel(LineContext& c, ImageScheduler::Lane& lane) {
    State& ws = *c.state;
    const int x = lane.x, y = lane.y;
    take_start_values(ws, lane);
    int pixel_grey = 0;
    const PixelOutcome result = c.engine->invert_pixel(job_, *c.cache, x, y, lane.previous_iterations, pixel_grey);
    outcome_[pixel_index(x, y)] = result;
    grey_[pixel_index(x, y)] = static_cast<uint8_t>(pixel_grey);
    if (is_fit(result)) keep_fit(c, lane, x, y);
    if (x == area_.x2 && lane.line_fit && ws.streams.weights_chosen)
        line_weights_[scheduler_.line_index(y)] = std::make_unique<spektrum>(ws.spectra.spec_weight->y);
    scheduler_.pixel_done(lane, ws.run.fit_step);
}

void ImageWavefront::take_start_values(State& ws, ImageScheduler::Lane& lane) {
    const ImageScheduler::StartHandOver start = scheduler_.start_values(lane);
    // The first fit's State was kept before the scheduler let the lane's
    // first fit run, and it does not change after.
    if (start.takes_first_fit_state) {
        copy_state(*first_fit_state_, ws);
        FitSetup{ws}.set_model_function();
    }
    if (start.fit_before) ws.run.fit_step = start.fit_before->fit_step;
}

void ImageWavefront::keep_fit(LineContext& c, ImageScheduler::Lane& lane, int x, int y) {
    const State& ws = *c.state;
    // The pixel's values as the image gives them, from the line the fit read.
    thread_local spektrum image_values{};
    c.cache->pixel_spectrum(x, y, image_values);
    model_spectra_.set_reference_once(ws);
    keep_for_host(y, FitLeftovers(ws, record_base_, c.engine->flag_aW_merk_, image_values.data() + 1, bands_,
                                  deep_R_, may_be_plotted(x, y), &model_spectra_));
    const bool every_lane_fitted = scheduler_.fitted(lane, [&] {
        first_fit_state_ = std::make_unique<State>(StateExtent::pixel_fits);
        copy_state(ws, *first_fit_state_);
    });
    // No lane copies it any more. Its memory lies amid the memory a thread's
    // fits keep in use, where the allocator would keep it to itself: its
    // pages go back to the system.
    if (every_lane_fitted) {
        first_fit_state_.reset();
#if defined(__GLIBC__)
        malloc_trim(0);
#endif
    }
}

void ImageWavefront::hand_over_weights(int k, bool kept) {
    const ImageScheduler::WeightsHandOver from = scheduler_.weights(scheduler_.lane(k), kept);
    spektrum& weights = contexts_[static_cast<std::size_t>(k)].state->spectra.spec_weight->y;
    switch (from.from) {
        case ImageScheduler::Weights::own: return;
        case ImageScheduler::Weights::wait: throw WeightsOfTheLineAbove{};
        case ImageScheduler::Weights::of_run_start: weights = start_weights_; return;
        case ImageScheduler::Weights::of_line:
            weights = *line_weights_[static_cast<std::size_t>(from.weights_line - area_.y1)];
            return;
    }
}

// --- The hand-over of a pixel's results to the host.

bool ImageWavefront::may_be_plotted(int x, int y) const {
    // The plot shows a fit whose pixel follows, in the order of one core, a
    // fitted pixel in a column that is a multiple of HSI_updt (or every fit):
    // known here but for the first column, whose pixel before is the end of
    // the line above.
    if (x == area_.x1) return true;
    const int32_t updt = s_.image_options.HSI_updt;
    return is_fit(outcome_[pixel_index(x - 1, y)]) && (updt == 0 || (x - 1) % updt == 0);
}

void ImageWavefront::keep_for_host(int y, FitLeftovers left) {
    std::lock_guard lock(results_mutex_);
    leftovers_[scheduler_.line_index(y)].push_back(std::move(left));
}

FitLeftovers ImageWavefront::take_for_host(int y) {
    std::lock_guard lock(results_mutex_);
    auto& line = leftovers_[scheduler_.line_index(y)];
    FitLeftovers left = std::move(line.front());
    line.pop_front();
    return left;
}

// --- The host's walk.

ImageWavefront::StopPoint ImageWavefront::walk() {
    const int64_t row_steps = area_.x2 - area_.x1;
    const int64_t maximum = int64_t{area_.y2 - area_.y1} * row_steps;
    show_next_ = s_.run.flag_updt_spec;
    for (int y = area_.y1; y <= area_.y2; ++y) {
        scheduler_.host_reached(y);
        for (int x = area_.x1; x <= area_.x2; ++x) {
            host_.show_progress(int64_t{y - area_.y1} * row_steps, maximum);
            wait_for_pixel(x, y);
            show_pixel(x, y);
            if (engine_.user_wants_to_stop()) return {x, y};
        }
    }
    return {area_.x2, area_.y2};
}

void ImageWavefront::wait_for_pixel(int x, int y) {
    const int32_t need = x - area_.x1 + 1;
    if (scheduler_.done(y) >= need) return;
    // Woken for each pixel, the host would take a core from the workers a
    // few microseconds a pixel: it waits for a few at once. The line it waits
    // on is the oldest in flight, which no line holds up.
    const int32_t some = std::min<int32_t>(columns_, need + host_wait_pixels - 1);
    if (scheduler_.wait_for(y, some) >= need) return;
    stop_and_join();
    if (const std::exception_ptr error = scheduler_.line_error(y)) std::rethrow_exception(error);
    throw std::logic_error("image inversion: a worker stopped without a result");
}

void ImageWavefront::show_pixel(int x, int y) {
    const bool fit = is_fit(outcome_[pixel_index(x, y)]);
    if (fit) {
        last_ = take_for_host(y);
        last_x_ = x;
        last_y_ = y;
        // The plot shows this pixel's measurement and fit when one core's
        // would: after a fitted pixel in a column that is a multiple of HSI_updt.
        if (show_next_) show_pixel_fit(*last_);
        host_.mark_as_processed(x, y, grey_[pixel_index(x, y)]);
        host_.process_messages();
    }
    const int32_t updt = s_.image_options.HSI_updt;
    show_next_ = fit && (updt == 0 || x % updt == 0);
}

void ImageWavefront::show_pixel_fit(const FitLeftovers& fit) {
    const auto* plotted = fit.plotted();
    if (!plotted) throw std::logic_error("image inversion: the fit of a plotted pixel was not kept");
    plotted->first.put_into(*s_.curves[1]);
    plotted->second.put_into(*s_.curves[2]);
    s_.run.nr_curves = fit.nr_curves();
    if (s_.display.fl_autoscale) autoscale_y(s_);
    Farben2(s_);
    host_.refresh_plot();
}

int64_t ImageWavefront::keep_pixels_up_to(const StopPoint& stop) {
    int64_t not_finite = 0;
    for (int y = area_.y1; y <= area_.y2; ++y)
        for (int x = area_.x1; x <= area_.x2; ++x) {
            const PixelOutcome result = outcome_[pixel_index(x, y)];
            const bool kept = y < stop.y || (y == stop.y && x <= stop.x);
            if (!kept) {
                if (result == PixelOutcome::fitted) drop_pixel(x, y);
                continue;
            }
            if (result == PixelOutcome::spectrum_not_finite || result == PixelOutcome::result_not_finite)
                ++not_finite;
            if (is_fit(result)) ++engine_.summary_.spectra_inverted;
        }
    return not_finite;
}

void ImageWavefront::drop_pixel(int x, int y) {
    const auto n = static_cast<int32_t>(layers_.size());
    for (int32_t j = 0; j < n + 2; ++j) s_.image.fit_cube.at(x, y, j) = 0;
    fitted_.clear(x, y);
}

}  // namespace tavo
