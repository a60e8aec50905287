// The image inversion as the window drives it, without a screen: the main
// window and the image window on a toolkit that only counts what it is asked
// to paint, on the scene of the engine's image benchmark, the image opened
// through File > Load image as a user opens it. Against the engine's run of
// the same scene the difference is the window's own work per pixel; the
// counters say how often it painted and handled events.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench/file_hash.h"
#include "bench/image_scene.h"
#include "ui/image/image_form.h"
#include "ui/main/main_form.h"

namespace tavo {
namespace {

// The window's choosers: the image to open and the result file.
class WindowBenchServices : public bench::BenchServices {
  public:
    std::string image;
    std::optional<std::string> choose_open_file(const std::string&, const std::string&,
                                                const std::string&) override {
        return image;
    }
};

// The main window's toolkit: paints and event rounds counted, no dialogs.
class CountingWindowSystem : public WindowSystem, public vcl::DialogRunner {
  public:
    void paint(const PlotScene&) override { ++paints; }
    TextExtent measure_text(const std::string& text, bool bold) override {
        return {static_cast<int>(text.size()) * (bold ? 7 : 6), 13};
    }
    void process_events() override { ++event_rounds; }
    void set_busy_cursor(bool) override {}
    void close_window() override {}
    Services& services() override { return services_; }
    vcl::DialogRunner& dialogs() override { return *this; }
    vcl::ModalResult show_modal(vcl::DialogForm&) override { return vcl::ModalResult::cancel; }

    WindowBenchServices services_;
    int64_t paints = 0, event_rounds = 0;
};

// The image window's toolkit: repaints counted.
class CountingImageSystem : public ImageWindowSystem {
  public:
    void layout_changed() override {}
    void repaint() override { ++repaints; }
    void repaint_area(int, int, int, int) override { ++areas; }
    void move_cursor(int, int) override {}
    void pause_ms(int) override {}
    bool load_picture(const std::string&, Bitmap&) override { return false; }
    int64_t repaints = 0, areas = 0;
};

// "invert area" of the whole w x h scene from the window's Start, the image
// opened through File > Load image, on the threads that TAVO_THREADS gives.
class WindowImageRun {
  public:
    WindowImageRun(int w, int h) : w_(w), h_(h) {
        ws_.services_.image = bench::prepare_image_scene(s_, folder_.path(), w, h);
        ws_.services_.result = result();
        s_.image_options.flag_2D = true;
        form_ = std::make_unique<TForm1>(s_, ws_);
        form_->FormCreate(1920, 1080);
        form_->image_window().attach(&image_system_);
        form_->Load_imgClick();
        bench::choose_whole_area(s_, w, h);
    }
    void run() { form_->StartButtonClick(); }
    std::string result() const { return (folder_.path() / "window_3p.fit").string(); }
    int64_t pixels() const { return int64_t{w_} * h_; }

    CountingWindowSystem ws_;
    CountingImageSystem image_system_;

  private:
    bench::RunFolder folder_;
    int w_, h_;
    State s_;
    std::unique_ptr<TForm1> form_;
};

// The counters of n runs of the window.
void count_window(benchmark::State& state, const WindowImageRun& run, int64_t paints, int64_t rounds) {
    const auto per_run = [&](int64_t n) { return static_cast<double>(n) / static_cast<double>(state.iterations()); };
    state.SetItemsProcessed(state.iterations() * run.pixels());
    state.counters["plot_paints_per_run"] = per_run(run.ws_.paints - paints);
    state.counters["event_rounds_per_run"] = per_run(run.ws_.event_rounds - rounds);
    state.counters["mark_repaints_per_run"] = per_run(run.image_system_.areas);
    state.counters["image_repaints_per_run"] = per_run(run.image_system_.repaints);
}

// "invert area" of a 160 x 100 image from the window's Start, on the number
// of threads given as the argument, in wall-clock pixels per second.
void BM_WindowImageInversion_threads(benchmark::State& state) {
    setenv("TAVO_THREADS", std::to_string(state.range(0)).c_str(), 1);
    WindowImageRun run(160, 100);
    const int64_t paints = run.ws_.paints, rounds = run.ws_.event_rounds;
    run.image_system_.areas = run.image_system_.repaints = 0;
    for (auto _ : state) run.run();
    count_window(state, run, paints, rounds);
    state.counters["threads"] = static_cast<double>(state.range(0));
    unsetenv("TAVO_THREADS");
}
BENCHMARK(BM_WindowImageInversion_threads)->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

// The window's run of a w x h scene on one thread, against the engine's run
// of the same scene and settings without a window (BM_EngineImageInversion
// below): the CPU columns (the whole process) of the two say what the
// window's progress, marks, plot and panels cost. fit_hash is the hash of
// the result file, the same for both. Run them interleaved, e.g.
//   --benchmark_filter=ImageInversion_one_thread --benchmark_repetitions=3
//   --benchmark_enable_random_interleaving=true
void BM_WindowImageInversion_one_thread(benchmark::State& state) {
    setenv("TAVO_THREADS", "1", 1);
    WindowImageRun run(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const int64_t paints = run.ws_.paints, rounds = run.ws_.event_rounds;
    run.image_system_.areas = run.image_system_.repaints = 0;
    for (auto _ : state) run.run();
    count_window(state, run, paints, rounds);
    state.counters["fit_hash"] = bench::file_hash(run.result());
    unsetenv("TAVO_THREADS");
}
// The two scenes, timed once each, in real time and with the CPU time of
// the whole process: shared by the window's run and the engine's.
void one_thread_scenes(benchmark::internal::Benchmark* b) {
    b->Args({175, 200})
        ->Args({700, 400})
        ->Iterations(1)
        ->MeasureProcessCPUTime()
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_WindowImageInversion_one_thread)->Apply(one_thread_scenes);

// The engine's run of the scene of BM_WindowImageInversion_one_thread
// through its own Start, on a host without a screen, on one thread.
void BM_EngineImageInversion_one_thread(benchmark::State& state) {
    setenv("TAVO_THREADS", "1", 1);
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    bench::RunFolder folder;
    State s;
    bench::BenchHost host;
    host.services_.result = (folder.path() / "engine_3p.fit").string();
    const std::string image = bench::prepare_image_scene(s, folder.path(), w, h);
    s.image_options.flag_2D = true;
    RunEngine engine(s, host);
    engine.window_setup(true);
    engine.load_image(image);
    bench::choose_whole_area(s, w, h);
    for (auto _ : state) engine.StartButtonClick();
    state.SetItemsProcessed(state.iterations() * w * h);
    state.counters["fit_hash"] = bench::file_hash(host.services_.result);
    unsetenv("TAVO_THREADS");
}
BENCHMARK(BM_EngineImageInversion_one_thread)->Apply(one_thread_scenes);

}  // namespace
}  // namespace tavo
