#pragma once
// Text and binary output shared by the parts of the demonstration data
// generator: numbers with "." as decimal point, CR LF text files, and
// little-endian 32-bit floats as ENVI raw data stores them.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace demo {

// Shortest text of at most `digits` significant digits, "." as decimal point.
// Values below 1e-9 in magnitude (the far tails of Gaussian bands) are written as 0.
inline std::string number_text(double x, int digits = 6) {
    if (std::fabs(x) < 1e-9) return "0";
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::general, digits);
    return std::string(buffer, result.ptr);
}

// x with exactly `decimals` decimals, "." as decimal point.
inline std::string fixed_text(double x, int decimals) {
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed, decimals);
    return std::string(buffer, result.ptr);
}

// Writes the lines with the given line end, creating the directory; throws
// std::runtime_error naming the file when it cannot be written.
inline void write_lines(const std::filesystem::path& file, const std::vector<std::string>& lines,
                        const char* line_end = "\r\n") {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    for (const std::string& l : lines) out << l << line_end;
    out.close();
    if (!out) throw std::runtime_error("Cannot write " + file.string());
}

// Appends v as 4 bytes of an IEEE float in little-endian order.
inline void append_float_le(std::vector<char>& bytes, float v) {
    uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<char>((bits >> shift) & 0xFF));
}

inline void write_bytes(const std::filesystem::path& file, const std::vector<char>& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) throw std::runtime_error("Cannot write " + file.string());
}

}  // namespace demo
