#pragma once
// What the image benchmarks share: a folder of each run's own, services that
// answer the result file's question, and the image scene they invert.

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/numbers.h"
#include "core/parameters.h"
#include "fit/fit_ranges.h"
#include "image/raw_image.h"
#include "model/analytic.h"
#include "model/forward.h"
#include "run/screenless_host.h"
#include "run/startup.h"

namespace tavo::bench {

// A folder of this run's own under the temporary directory (made by
// mkdtemp), removed with what it holds at exit: two benchmark runs at once
// never write into each other's files.
class RunFolder {
public:
    RunFolder() {
        std::string name = (std::filesystem::temp_directory_path() / "tavo_image_bench_XXXXXX").string();
        if (::mkdtemp(name.data()) == nullptr)
            throw std::runtime_error("Cannot create a folder " + name + ": " + std::strerror(errno));
        path_ = name;
    }
    ~RunFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Answers the image inversion's questions without a screen: the result file
// is the one given, every other chooser is cancelled.
class BenchServices : public UnansweredServices {
public:
    std::string result;
    std::optional<std::string> choose_save_file(const std::string&, const std::string&,
                                                const std::string&) override {
        return result;
    }
};
using BenchHost = ScreenlessHost<BenchServices>;

// The shipped settings and data copied into the program directory dir, on a
// grid of 80 channels (400 to 795 nm in 5 nm), and an image of w x h pixels
// of deep water whose concentrations vary over the image, written there and
// set up in s (not yet opened). Returns the image's path.
inline std::string prepare_image_scene(State& s, const std::filesystem::path& dir, int w, int h) {
    namespace fs = std::filesystem;
    fs::copy_file(fs::path(TAVO_SOURCE_DIR) / "TAVO4.INI", dir / "TAVO4.INI");
    fs::copy(fs::path(TAVO_SOURCE_DIR) / "data", dir / "data", fs::copy_options::recursive);
    s.session.path_exe = dir.string() + "/";
    initialise_program(s, {});
    set_parameter_names(s);
    s.data_format.xmin_grid = 400;
    s.data_format.xmax_grid = 795;
    s.data_format.dx_grid = 5;
    s.data_format.fl_x_file = s.data_format.fl_fwhm = false;
    load_model_spectra(s);
    FitSetup{s}.set_fit_ranges();
    s.mode.spec_type = type_Rrs;
    s.mode.fl_shallow = false;
    s.model_options.fl_fluo = false;
    s.directories.dir_svFit = dir.string();
    for (int i = 1; i <= max_parameters; ++i) s.params.by_number(i)->fit = 0;
    for (const int p : {p_C0, p_C_X, p_C_Y}) s.params.by_number(p)->fit = 1;

    std::vector<float> cube(static_cast<std::size_t>(w * h * s.run.N_channels));
    s.session.fl_fw = true;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            s.params.C[0].fw = 0.5 + 4.0 * x / w;
            s.params.C_X.fw = 0.5 + 3.0 * y / h;
            s.params.C_Y.fw = 0.1 + 0.5 * x / w;
            ForwardModel{s}.calc_spectrum();
            const Attr_spec* r = ForwardModel{s}.result_spectrum(s.mode.spec_type);
            for (int b = 0; b < s.run.N_channels; ++b)
                cube[static_cast<std::size_t>((y * s.run.N_channels + b) * w + x)] = static_cast<float>(r->y[b + 1]);
        }
    {
        std::ofstream out(dir / "image.bil", std::ios::binary);
        out.write(reinterpret_cast<const char*>(cube.data()), static_cast<std::streamsize>(cube.size() * 4));
    }
    s.image_options.flag_ENVI = false;
    s.image_options.HSI_width = w;
    s.image_options.HSI_height = h;
    s.image_options.HSI_bands = s.run.N_channels;
    s.image_options.HSI_datatype = 4;
    s.image_options.HSI_interleave = interleave_bil;
    s.image_options.HSI_header = 0;
    s.image_options.band_mask = s.run.N_channels;
    s.image_options.mask_below = 0;
    s.image_options.mask_above = 1;
    s.params.C[0].actual = 1;
    s.params.C_X.actual = 1;
    s.params.C_Y.actual = 0.3;
    return (dir / "image.bil").string();
}

// "invert area" over the whole w x h image, prepared once for the run,
// instead of "invert image".
inline void choose_whole_area(State& s, int w, int h) {
    s.batch.fl_invert = false;
    s.batch.fl_batch = true;
    s.image.area_x1 = 0;
    s.image.area_x2 = w - 1;
    s.image.area_y1 = 0;
    s.image.area_y2 = h - 1;
}

}  // namespace tavo::bench
