#include "image/image_error.h"

#include "platform/result_file.h"

namespace tavo {

std::string replacing_temporary_name(const std::string& path) {
    // The process id keeps two programs that write the same file (two runs on
    // one program directory) from writing into one temporary file.
    return process_temporary_name(path);
}

void write_file_replacing(const std::string& path, const std::string& bytes) {
    std::string error;
    if (!replace_file_contents(path, bytes, error)) throw ImageFormatError(error);
}

}  // namespace tavo
