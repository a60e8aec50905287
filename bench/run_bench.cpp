// Runs as a user starts them: the whole command-line run of the shipped
// single inversion (settings, input spectra, the measurement, the fit), and
// a forward series of the shipped default settings with a third loop, 11 x
// 11 x 11 = 1,331 spectra of remote sensing reflectance with fluorescence,
// nothing saved. Both work on copies of the shipped settings and data in a
// temporary program directory.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "core/numbers.h"
#include "core/parameters.h"
#include "platform/paths.h"
#include "run/command_line.h"
#include "run/run_engine.h"
#include "run/screenless_host.h"
#include "run/startup.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;

// The shipped settings file and data beside the benchmark program, where a
// command-line run looks for them (its program directory); removed at exit.
class ProgramFiles {
public:
    explicit ProgramFiles(const std::string& settings) {
        const fs::path dir = executable_directory();
        settings_ = dir / settings;
        data_ = dir / "data";
        fs::copy_file(fs::path(TAVO_SOURCE_DIR) / settings, settings_,
                      fs::copy_options::overwrite_existing);
        fs::remove_all(data_);
        fs::copy(fs::path(TAVO_SOURCE_DIR) / "data", data_, fs::copy_options::recursive);
    }
    ~ProgramFiles() {
        fs::remove(settings_);
        fs::remove_all(data_);
    }
    std::string settings() const { return settings_.string(); }

private:
    fs::path settings_, data_;
};

void BM_CommandLine_single_inversion(benchmark::State& bench) {
    const ProgramFiles files("TAVO4_single.INI");
    for (auto _ : bench) {
        std::ostringstream out, err;
        const int status = run_settings_file(files.settings(), out, err);
        if (status != exit_ok) {
            bench.SkipWithError(("the run failed: " + err.str()).c_str());
            break;
        }
        benchmark::DoNotOptimize(out.str().size());
    }
}
BENCHMARK(BM_CommandLine_single_inversion)->Unit(benchmark::kMillisecond);

void BM_ForwardSeries_1331_spectra(benchmark::State& bench) {
    const ProgramFiles files("TAVO4.INI");
    ScreenlessHost<UnansweredServices> host;
    auto owned = std::make_unique<State>();
    State& s = *owned;
    s.session.path_exe = executable_directory();
    initialise_program(s, {files.settings()});
    set_parameter_names(s);
    // The third loop over the Gelbstoff absorption; nothing is written.
    s.batch.batch_par3 = p_C_Y;
    s.batch.batch_start3 = 0.1;
    s.batch.batch_end3 = 1;
    s.batch.batch_steps3 = 11;
    s.forward.fl_b_SaveFwd = false;
    s.batch.fl_sv_time = false;
    RunEngine engine(s, host);
    engine.window_setup(false);
    int64_t spectra = 0;
    for (auto _ : bench) spectra = engine.StartButtonClick().spectra_computed;
    bench.counters["spectra"] = static_cast<double>(spectra);
    bench.SetItemsProcessed(bench.iterations() * spectra);
}
BENCHMARK(BM_ForwardSeries_1331_spectra)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavo
