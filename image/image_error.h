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

// The temporary name write_file_replacing writes path under: path followed
// by the process id and ".tmp", cut to fit a file name.
std::string replacing_temporary_name(const std::string& path);

// Writes bytes to a new temporary file beside path (replacing_temporary_name,
// created exclusively: a stale file, link or pipe of that name is removed,
// never followed) and renames it to path, so that an existing file is
// replaced only by complete content. Throws ImageFormatError naming the path
// and the reason when the file cannot be written or renamed.
void write_file_replacing(const std::string& path, const std::string& bytes);

}  // namespace tavo
