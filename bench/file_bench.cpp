// What a save costs on the disk it goes to: a settings file (22 kB) replaced
// through a ReplacementFile, and a spectrum table (651 lines, 13 kB) written
// as a ResultFile, both flushed to the disk before they take their names.
// They run in a folder beside the benchmark program, on the disk where a
// program directory lives (not in a memory file system).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "platform/paths.h"
#include "platform/result_file.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;

class SaveFolder {
public:
    SaveFolder() : dir_(fs::path(executable_directory()) / "bench_saves") { fs::create_directories(dir_); }
    ~SaveFolder() { fs::remove_all(dir_); }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

private:
    fs::path dir_;
};

void BM_Save_settings_file(benchmark::State& bench) {
    const SaveFolder folder;
    const std::string bytes(22360, 'x');
    std::string error;
    for (auto _ : bench)
        if (!replace_file_contents(folder.path("TAVO4.INI"), bytes, error)) bench.SkipWithError(error.c_str());
}
BENCHMARK(BM_Save_settings_file)->Unit(benchmark::kMicrosecond);

void BM_Save_spectrum_table(benchmark::State& bench) {
    const SaveFolder folder;
    const std::string line = "400.0\t0.0123456\r\n";
    for (auto _ : bench) {
        ResultFile f;
        f.open(folder.path("B001.fwd"));
        for (int i = 0; i < 651; ++i) f << line;
        if (!f.close()) bench.SkipWithError("the table could not be written");
    }
}
BENCHMARK(BM_Save_spectrum_table)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tavo
