#pragma once
// The hash of a result file that the image benchmarks report, so that runs
// that wrote the same bytes show the same counter.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

namespace tavo::bench {

// An FNV-1a hash of a file's bytes, exact in a double.
inline double file_hash(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    uint32_t h = 2166136261u;
    for (auto it = std::istreambuf_iterator<char>(in); it != std::istreambuf_iterator<char>(); ++it)
        h = (h ^ static_cast<unsigned char>(*it)) * 16777619u;
    return static_cast<double>(h);
}

}  // namespace tavo::bench
