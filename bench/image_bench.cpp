// Reading hyperspectral images: every pixel spectrum of a 500 x 400 x 80
// float image through the line cache (warm page cache after the first pass).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "image/raw_image.h"

namespace tavo {
namespace {

// A raw float image of the layout in the temporary directory, removed at exit.
class BenchImage {
public:
    explicit BenchImage(const RawImageLayout& layout) : layout_(layout) {
        path_ = (std::filesystem::temp_directory_path() /
                 ("tavo_image_bench_" + std::to_string(layout.interleave) + ".raw"))
                    .string();
        std::vector<float> record(static_cast<std::size_t>(layout.samples));
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        for (int64_t r = 0; r < layout.lines * layout.bands; ++r) {
            for (std::size_t x = 0; x < record.size(); ++x) record[x] = static_cast<float>(r + x) * 1e-4f;
            out.write(reinterpret_cast<const char*>(record.data()),
                      static_cast<std::streamsize>(record.size() * sizeof(float)));
        }
    }
    ~BenchImage() { std::filesystem::remove(path_); }
    const std::string& path() const { return path_; }
    const RawImageLayout& layout() const { return layout_; }

private:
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

}  // namespace
}  // namespace tavo
