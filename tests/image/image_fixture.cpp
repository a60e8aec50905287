/*
 * Builds a raw image in memory: zeroed header bytes, then values from a callback appended in file
 * order, so the loop nesting alone sets the interleave.
 */
#include "tests/image/image_fixture.h"

#include <cstring>

namespace tavo::test {

namespace {

template <typename T>
void append(std::string& out, double v) {
    // For integer types the cast drops the fraction, so 2.9 becomes 2; the truncated value must
    // fit T.
    const T t = static_cast<T>(v);
    char bytes[sizeof(T)];
    std::memcpy(bytes, &t, sizeof(T));
    out.append(bytes, sizeof(T));
}

void append_value(std::string& out, int datatype, double v) {
    switch (datatype) {
        case 1: append<uint8_t>(out, v); break;
        case 2: append<int16_t>(out, v); break;
        case 3: append<int32_t>(out, v); break;
        case 4: append<float>(out, v); break;
        case 12: append<uint16_t>(out, v); break;
        // An unlisted type appends nothing, which leaves only the header.
        default: break;
    }
}

}  // namespace

std::string encode_cube(const RawImageLayout& l, const std::function<double(int64_t, int64_t, int64_t)>& value) {
    std::string out(static_cast<std::size_t>(l.header), '\0');
    if (l.interleave == interleave_bsq) {
        for (int64_t b = 1; b <= l.bands; ++b)
            for (int64_t y = 0; y < l.lines; ++y)
                for (int64_t x = 0; x < l.samples; ++x) append_value(out, l.datatype, value(x, y, b));
    } else {
        // Every interleave but BSQ comes here: each line holds one run of samples per band.
        for (int64_t y = 0; y < l.lines; ++y)
            for (int64_t b = 1; b <= l.bands; ++b)
                for (int64_t x = 0; x < l.samples; ++x) append_value(out, l.datatype, value(x, y, b));
    }
    return out;
}

}  // namespace tavo::test
