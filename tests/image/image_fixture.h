#pragma once
// Small raw images made by the tests themselves.

#include <cstdint>
#include <functional>
#include <string>

#include "image/raw_image.h"

namespace tavo::test {

// The bytes of a raw image of the layout (header bytes zero) whose value at
// sample x, line y and band b (1-based) is value(x, y, b), in the layout's
// data type (little-endian) and interleave.
std::string encode_cube(const RawImageLayout& layout,
                        const std::function<double(int64_t, int64_t, int64_t)>& value);

}  // namespace tavo::test
