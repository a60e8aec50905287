// The image inversion as the window drives it, without a screen: the main
// window and the image window on a toolkit that only counts what it is asked
// to paint, on the scene of the engine's image benchmark. Against
// BM_ImageInversion_threads the difference is the window's own work per
// pixel; the counters say how often it painted and handled events.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench/image_scene.h"
#include "ui/image/image_form.h"
#include "ui/main/main_form.h"

namespace tavo {
namespace {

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

    bench::BenchServices services_;
    int64_t paints = 0, event_rounds = 0;
};

// The image window's toolkit: repaints counted.
class CountingImageSystem : public ImageWindowSystem {
  public:
    void layout_changed() override {}
    void repaint() override { ++repaints; }
    void repaint_pixel(int, int) override { ++pixels; }
    void move_cursor(int, int) override {}
    void pause_ms(int) override {}
    bool load_picture(const std::string&, Bitmap&) override { return false; }
    int64_t repaints = 0, pixels = 0;
};

// "invert area" of a 160 x 100 image from the window's Start, on the number
// of threads given as the argument, in wall-clock pixels per second.
void BM_WindowImageInversion_threads(benchmark::State& state) {
    setenv("TAVO_THREADS", std::to_string(state.range(0)).c_str(), 1);
    const int w = 160, h = 100;
    bench::RunFolder folder;
    State s;
    const std::string image = bench::prepare_image_scene(s, folder.path(), w, h);
    s.image_options.flag_2D = true;
    CountingWindowSystem ws;
    ws.services_.result = (folder.path() / "window_3p.fit").string();
    TForm1 form(s, ws);
    form.FormCreate(1920, 1080);
    CountingImageSystem image_system;
    form.image_window().attach(&image_system);
    form.engine().load_image(image);
    bench::choose_whole_area(s, w, h);
    const int64_t paints = ws.paints, rounds = ws.event_rounds;
    for (auto _ : state) form.StartButtonClick();
    state.SetItemsProcessed(state.iterations() * w * h);
    const auto per_run = [&](int64_t n) { return static_cast<double>(n) / static_cast<double>(state.iterations()); };
    state.counters["threads"] = static_cast<double>(state.range(0));
    state.counters["plot_paints_per_run"] = per_run(ws.paints - paints);
    state.counters["event_rounds_per_run"] = per_run(ws.event_rounds - rounds);
    state.counters["pixel_marks_per_run"] = per_run(image_system.pixels);
    unsetenv("TAVO_THREADS");
}
BENCHMARK(BM_WindowImageInversion_threads)->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavo
