#pragma once
// Errors of the image layer and the one way its files are written.

#include <stdexcept>
#include <string>

namespace tavo {

// A header, image file or result file that the program refuses or cannot
// write; what() names the file, the key and the value (or the sizes).
class ImageFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes bytes to path + ".tmp" and renames it to path, so that an existing
// file is replaced only by complete content. Throws ImageFormatError naming
// the path when the file cannot be written or renamed.
void write_file_replacing(const std::string& path, const std::string& bytes);

}  // namespace tavo
