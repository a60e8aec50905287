// Hyperspectral images: reading every pixel spectrum of a 500 x 400 x 80
// float image through the line cache (warm page cache after the first pass),
// and the image inversion of an 80-band deep-water remote sensing
// reflectance image with the default fit plan, in pixels per second, on one
// core and on a given number of threads.

#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <fstream>
#include <vector>

#include "core/numbers.h"
#include "core/parameters.h"
#include "fit/fit_ranges.h"
#include "image/raw_image.h"
#include "model/analytic.h"
#include "model/forward.h"
#include "run/run_engine.h"
#include "run/screenless_host.h"
#include "run/startup.h"
#include "bench/image_scene.h"

namespace tavo {
namespace {

using bench::BenchServices;
using bench::RunFolder;
using bench::BenchHost;
using bench::prepare_image_scene;

// A raw float image of the layout in a folder of its own, removed at exit.
class BenchImage {
public:
    explicit BenchImage(const RawImageLayout& layout) : layout_(layout) {
        path_ = (folder_.path() / ("image_" + std::to_string(layout.interleave) + ".raw")).string();
        std::vector<float> record(static_cast<std::size_t>(layout.samples));
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        for (int64_t r = 0; r < layout.lines * layout.bands; ++r) {
            for (std::size_t x = 0; x < record.size(); ++x) record[x] = static_cast<float>(r + x) * 1e-4f;
            out.write(reinterpret_cast<const char*>(record.data()),
                      static_cast<std::streamsize>(record.size() * sizeof(float)));
        }
    }
    const std::string& path() const { return path_; }
    const RawImageLayout& layout() const { return layout_; }

private:
    RunFolder folder_;
    RawImageLayout layout_;
    std::string path_;
};

void BM_ReadAllPixelSpectra(benchmark::State& state) {
    RawImageLayout l;
    l.samples = 500;
    l.lines = 400;
    l.bands = 80;
    l.datatype = 4;
    l.interleave = static_cast<uint8_t>(state.range(0));
    const BenchImage file(l);
    spektrum spectrum{};
    for (auto _ : state) {
        RawImage image(file.path(), l);
        LineCache cache(image, 1.0f);
        for (int64_t y = 0; y < l.lines; ++y)
            for (int64_t x = 0; x < l.samples; ++x) {
                cache.pixel_spectrum(x, y, spectrum);
                benchmark::DoNotOptimize(spectrum[80]);
            }
    }
    state.SetItemsProcessed(state.iterations() * l.samples * l.lines);
    state.SetLabel(l.interleave == interleave_bil ? "BIL" : "BSQ");
}
BENCHMARK(BM_ReadAllPixelSpectra)->Arg(interleave_bil)->Arg(interleave_bsq)->Unit(benchmark::kMillisecond);

// The shipped settings and data in a temporary program directory on a grid
// of 80 channels (400 to 795 nm in 5 nm), and an image of w x h pixels of
// deep water whose concentrations vary over the image, opened on an engine.
// area: "invert area" over the whole image (prepared once) instead of
// "invert image" (every pixel prepared and completed as a single inversion).
class ImageRun {
public:
    ImageRun(int w, int h, bool area) : w_(w), h_(h) {
        host_.services_.result = (dir_ / "image_3p.fit").string();
        const std::string image = prepare_image_scene(s, dir_, w, h);
        engine_ = std::make_unique<RunEngine>(s, host_);
        engine_->load_image(image);
        if (area) bench::choose_whole_area(s, w, h);
    }

    void run() { engine_->StartButtonClick(); }
    int pixels() const { return w_ * h_; }
    // Simplex passes per pixel of the last run.
    double passes_per_pixel() const {
        double passes = 0;
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) passes += s.image.fit_cube.at(x, y, s.image.fit_cube.layers - 1);
        return passes / (w_ * h_);
    }

    State s;

private:
    RunFolder folder_;
    const std::filesystem::path dir_ = folder_.path();
    int w_, h_;
    BenchHost host_;
    std::unique_ptr<RunEngine> engine_;
};

// Arguments w, h and 0 "invert image" or 1 "invert area", on one core.
void BM_ImageInversion_Rrs_deep(benchmark::State& state) {
    setenv("TAVO_THREADS", "1", 1);
    ImageRun image(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), state.range(2) == 1);
    state.SetLabel(state.range(2) == 1 ? "invert area" : "invert image");
    for (auto _ : state) image.run();
    state.SetItemsProcessed(state.iterations() * image.pixels());
    state.counters["simplex_passes_per_pixel"] = image.passes_per_pixel();
    unsetenv("TAVO_THREADS");
}
BENCHMARK(BM_ImageInversion_Rrs_deep)->Args({40, 25, 0})->Args({40, 25, 1})->Unit(benchmark::kMillisecond);

// "invert area" of a 160 x 100 image on the number of threads given as the
// argument (TAVO_THREADS), in wall-clock pixels per second: the efficiency
// per core at n threads is items_per_second(n) / (n x items_per_second(1)).
//
// A line starts about 14 columns behind the line above (the neighbours its
// start values average), so an image of 160 columns has room for about 11
// lines at once: at 8 threads its width, not the threads, limits the run.
// The wide image (a strip of a scene of 640 columns) shows the threads.
void image_inversion_threads(benchmark::State& state, int w, int h) {
    setenv("TAVO_THREADS", std::to_string(state.range(0)).c_str(), 1);
    ImageRun image(w, h, true);
    for (auto _ : state) image.run();
    state.SetItemsProcessed(state.iterations() * image.pixels());
    state.counters["threads"] = static_cast<double>(state.range(0));
    unsetenv("TAVO_THREADS");
}
void BM_ImageInversion_threads(benchmark::State& state) { image_inversion_threads(state, 160, 100); }
void BM_ImageInversion_threads_wide(benchmark::State& state) { image_inversion_threads(state, 640, 40); }
BENCHMARK(BM_ImageInversion_threads)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageInversion_threads_wide)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

// A field of /proc/self/status in MB ("VmRSS", "VmHWM"); -1 when it cannot be read.
double status_megabytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0) return std::strtod(line.c_str() + field.size() + 1, nullptr) / 1024.0;
    return -1;
}

// The memory of "invert area" of a 400 x 300 x 80 image on the number of
// threads given as the argument: peak_rss_MB is the process's peak resident
// memory during the run (its peak is reset to the resident memory just
// before it, /proc/self/clear_refs), run_growth_MB that peak less the
// resident memory before the run (the image, the result cube and the State
// are made before). Run one thread count per process (--benchmark_filter),
// so that no earlier run's freed memory hides the growth.
void BM_ImageInversion_memory(benchmark::State& state) {
    setenv("TAVO_THREADS", std::to_string(state.range(0)).c_str(), 1);
    ImageRun image(400, 300, true);
    double before = 0, peak = 0;
    for (auto _ : state) {
        std::ofstream("/proc/self/clear_refs") << "5";
        before = status_megabytes("VmRSS");
        image.run();
        peak = status_megabytes("VmHWM");
    }
    state.SetItemsProcessed(state.iterations() * image.pixels());
    state.counters["threads"] = static_cast<double>(state.range(0));
    state.counters["peak_rss_MB"] = peak;
    state.counters["run_growth_MB"] = peak - before;
    unsetenv("TAVO_THREADS");
}
BENCHMARK(BM_ImageInversion_memory)->Arg(1)->Arg(8)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavo
