// The window's image run on a real display against the engine's run of the
// same image: the main window and the image window shown on an X server,
// the demonstration image tiled to 240 x 160 pixels opened through File >
// Load image, "invert image" from the Start button, in wall-clock time, on
// 1, 2 and 8 threads (TAVO_THREADS); and how soon a Pause key pressed during
// the window's run is answered by the question "Abort inversion?". The
// window paints here (unlike the headless window benchmark), so run it on a
// display, e.g. the virtual one of xvfb-run:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build-rel/bench/tavo_window_screen_bench
//   --benchmark_filter=ImageInversion --benchmark_repetitions=3
// fit_hash is the hash of the result file, the same for the window's run
// and the engine's on every thread count. window_thread_cpu_s is the CPU
// time of the window's thread during the run.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWindow>

#include <time.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/file_hash.h"
#include "bench/image_scene.h"
#include "run/run_engine.h"
#include "run/startup.h"
#include "tests/ui/run_support.h"
#include "ui/qt/main_window.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;

// The demonstration image (60 x 40 pixels, 80 bands, BIL) repeated tiles_x
// times across and tiles_y times down, with its header, in dir. Returns the
// image's path.
std::string write_tiled_demo(const fs::path& dir, int tiles_x, int tiles_y) {
    constexpr int w = 60, h = 40, bands = 80;
    const fs::path source = fs::path(TAVO_SOURCE_DIR) / "data" / "image";
    std::ifstream in(source / "demo.bil", std::ios::binary);
    std::vector<float> cube(static_cast<std::size_t>(w) * h * bands);
    in.read(reinterpret_cast<char*>(cube.data()), static_cast<std::streamsize>(cube.size() * sizeof(float)));
    if (!in) throw std::runtime_error("Cannot read " + (source / "demo.bil").string());
    const int W = w * tiles_x, H = h * tiles_y;
    std::vector<float> line(static_cast<std::size_t>(W) * bands);
    std::ofstream out(dir / "tiled.bil", std::ios::binary);
    for (int y = 0; y < H; ++y) {
        for (int b = 0; b < bands; ++b)
            for (int x = 0; x < W; ++x)
                line[static_cast<std::size_t>(b * W + x)] =
                    cube[static_cast<std::size_t>(((y % h) * bands + b) * w + x % w)];
        out.write(reinterpret_cast<const char*>(line.data()), static_cast<std::streamsize>(line.size() * 4));
    }
    std::ifstream header_in(source / "demo.hdr");
    std::ofstream header(dir / "tiled.hdr");
    for (std::string row; std::getline(header_in, row);) {
        if (row.rfind("samples", 0) == 0) row = "samples = " + std::to_string(W);
        if (row.rfind("lines", 0) == 0) row = "lines = " + std::to_string(H);
        header << row << "\n";
    }
    return (dir / "tiled.bil").string();
}

// The shipped settings and data in dir, read as the program starts, with
// the image functions on and a near-infrared mask band (873.6 nm) that takes
// every pixel of the demonstration image's water.
void prepare_settings(State& s, const fs::path& dir) {
    if (!fs::exists(dir / "TAVO4.INI")) {
        fs::copy_file(fs::path(TAVO_SOURCE_DIR) / "TAVO4.INI", dir / "TAVO4.INI");
        fs::copy(fs::path(TAVO_SOURCE_DIR) / "data", dir / "data", fs::copy_options::recursive);
    }
    s.session.path_exe = dir.string() + "/";
    if (!initialise_program(s, {})) throw std::runtime_error("the settings were not read to their end");
    s.image_options.flag_2D = true;
    s.image_options.flag_ENVI = true;
    s.image_options.band_mask = 75;
    s.image_options.mask_below = -0.01f;
    s.image_options.mask_above = 0.01f;
    s.directories.dir_svFit = dir.string();
}

using Clock = std::chrono::steady_clock;

// The window's dialogs answered without a screen: the image to load, the
// result file, Yes to "Abort inversion?" (and when it was asked).
class ScreenServices : public UnansweredServices {
  public:
    std::string image, result;
    std::vector<std::string> errors;
    std::optional<Clock::time_point> abort_asked;
    std::optional<std::string> choose_open_file(const std::string&, const std::string&,
                                                const std::string&) override {
        return image;
    }
    std::optional<std::string> choose_save_file(const std::string&, const std::string&,
                                                const std::string&) override {
        return result;
    }
    bool ask_yes_no(const std::string& question) override {
        if (question != "Abort inversion?") return false;
        abort_asked = Clock::now();
        return true;
    }
    void error(const std::string& text, const std::string&) override { errors.push_back(text); }
};

// Counts the paint events of the widgets it watches.
class PaintCounter : public QObject {
  public:
    int64_t paints = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// Handles events until ready() or 10 s have passed; false on the time-out.
bool wait_until(const std::function<bool()>& ready) {
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (!ready()) {
        if (Clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

bool exposed(QWidget& w) { return w.windowHandle() && w.windowHandle()->isExposed(); }

// The CPU time of the calling thread in seconds.
double thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The main window on the program folder, shown, with the tiled image
// loaded through File > Load image in the image window, shown too.
class ScreenWindow {
  public:
    ScreenWindow() {
        services_.image = write_tiled_demo(folder_.path(), 4, 4);
        services_.result = (folder_.path() / "window_3p.fit").string();
        prepare_settings(s_, folder_.path());
        window_ = std::make_unique<MainWindow>(s_, services_);
        window_->show();
        if (!wait_until([this] { return exposed(*window_); }))
            throw std::runtime_error("the main window was not shown");
        window_->form().Load_imgClick();
        if (!s_.run.flag_HSI_open) throw std::runtime_error("the image was not loaded");
        if (!wait_until([this] { return exposed(window_->image_window()); }))
            throw std::runtime_error("the image window was not shown");
        window_->canvas().installEventFilter(&plot_paints_);
        window_->image_window().viewport()->installEventFilter(&image_paints_);
    }
    ~ScreenWindow() {
        window_->canvas().removeEventFilter(&plot_paints_);
        window_->image_window().viewport()->removeEventFilter(&image_paints_);
    }
    ScreenWindow(const ScreenWindow&) = delete;
    ScreenWindow& operator=(const ScreenWindow&) = delete;

    TForm1& form() { return window_->form(); }
    MainWindow& window() { return *window_; }
    ScreenServices& services() { return services_; }
    const fs::path& folder() const { return folder_.path(); }
    int64_t pixels() const { return int64_t{s_.image_options.HSI_width} * s_.image_options.HSI_height; }
    PaintCounter plot_paints_, image_paints_;

  private:
    bench::RunFolder folder_;
    ScreenServices services_;
    State s_;
    std::unique_ptr<MainWindow> window_;
};

// "invert image" of the tiled image from the window's Start button, on the
// number of threads given as the argument.
void BM_ScreenWindowImageInversion(benchmark::State& state) {
    const testing_support::ImageThreads threads(static_cast<int>(state.range(0)));
    ScreenWindow w;
    double window_cpu = 0;
    for (auto _ : state) {
        const double cpu = thread_cpu_seconds();
        w.form().StartButtonClick();
        window_cpu += thread_cpu_seconds() - cpu;
    }
    if (!w.services().errors.empty()) state.SkipWithError(w.services().errors.front().c_str());
    const auto per_run = [&](double n) { return n / static_cast<double>(state.iterations()); };
    state.SetItemsProcessed(state.iterations() * w.pixels());
    state.counters["fit_hash"] = bench::file_hash(w.services().result);
    state.counters["window_thread_cpu_s"] = per_run(window_cpu);
    state.counters["plot_paints_per_run"] = per_run(static_cast<double>(w.plot_paints_.paints));
    state.counters["image_paints_per_run"] = per_run(static_cast<double>(w.image_paints_.paints));
}

// The engine's run of the same image and settings through its own Start,
// on a host without a screen (the command line's way), on the number of
// threads given as the argument.
void BM_ScreenEngineImageInversion(benchmark::State& state) {
    const testing_support::ImageThreads threads(static_cast<int>(state.range(0)));
    bench::RunFolder folder;
    State s;
    const std::string image = write_tiled_demo(folder.path(), 4, 4);
    prepare_settings(s, folder.path());
    bench::BenchHost host;
    host.services_.result = (folder.path() / "engine_3p.fit").string();
    RunEngine engine(s, host);
    engine.window_setup(true);
    engine.load_image(image);
    // What the image window's creation chooses: "invert image".
    s.batch.fl_invert = true;
    s.batch.fl_batch = false;
    s.batch.fl_read_file = false;
    for (auto _ : state) engine.StartButtonClick();
    state.SetItemsProcessed(state.iterations() * int64_t{s.image_options.HSI_width} * s.image_options.HSI_height);
    state.counters["fit_hash"] = bench::file_hash(host.services_.result);
}

void thread_counts(benchmark::internal::Benchmark* b) {
    b->ArgName("threads")->Arg(1)->Arg(2)->Arg(8)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
}
BENCHMARK(BM_ScreenWindowImageInversion)->Apply(thread_counts);
BENCHMARK(BM_ScreenEngineImageInversion)->Apply(thread_counts);

// The time from a Pause key pressed on the main window, 0.5 s into the
// window's run, to the question "Abort inversion?" (answered Yes: the run
// stops there and writes what it did), on the number of threads given.
void BM_ScreenWindowPauseAnswered(benchmark::State& state) {
    const testing_support::ImageThreads threads(static_cast<int>(state.range(0)));
    ScreenWindow w;
    for (auto _ : state) {
        w.services().abort_asked.reset();
        // The key comes as a user's does, into the window's event queue,
        // whatever the window's thread is doing then.
        Clock::time_point pressed{};
        std::thread user([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            pressed = Clock::now();
            QCoreApplication::postEvent(&w.window().canvas(),
                                        new QKeyEvent(QEvent::KeyPress, Qt::Key_Pause, Qt::NoModifier));
        });
        w.form().StartButtonClick();
        user.join();
        if (!w.services().abort_asked) {
            state.SkipWithError("the run ended without asking \"Abort inversion?\"");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(*w.services().abort_asked - pressed).count());
    }
}
BENCHMARK(BM_ScreenWindowPauseAnswered)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Arg(8)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavo

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    tavo::set_up_application();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
