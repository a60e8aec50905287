#pragma once
// Texts made of pieces, for where a text begins with a literal. GCC 12 at -O3
// takes `"literal" + std::string` (the piece inserted in front of the
// temporary) for a possibly overlapping copy and raises a false -Wrestrict;
// appending the pieces in order to one text gives the same characters
// without that misreading.

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tavo {

// The pieces one after the other, in the order given.
inline std::string concatenate(std::initializer_list<std::string_view> pieces) {
    std::size_t size = 0;
    for (const std::string_view piece : pieces) size += piece.size();
    std::string text;
    text.reserve(size);
    for (const std::string_view piece : pieces) text += piece;
    return text;
}

}  // namespace tavo
