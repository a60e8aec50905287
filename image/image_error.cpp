#include "image/image_error.h"

#include <cstdio>
#include <fstream>

namespace tavo {

void write_file_replacing(const std::string& path, const std::string& bytes) {
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) throw ImageFormatError("Cannot create file " + temporary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::remove(temporary.c_str());
            throw ImageFormatError("Cannot write file " + temporary);
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        throw ImageFormatError("Cannot replace file " + path);
    }
}

}  // namespace tavo
