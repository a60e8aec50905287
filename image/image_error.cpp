#include "image/image_error.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/result_file.h"

namespace tavo {

namespace {

std::string reason() { return std::string(" (") + std::strerror(errno) + ")"; }

}  // namespace

std::string replacing_temporary_name(const std::string& path) {
    // The process id keeps two programs that write the same file (two runs on
    // one program directory) from writing into one temporary file.
    return temporary_name(path, "." + std::to_string(::getpid()) + ".tmp");
}

void write_file_replacing(const std::string& path, const std::string& bytes) {
    const std::string temporary = replacing_temporary_name(path);
    // Created anew, never opened through a link or as a pipe: a stale file of
    // the name (a run that was killed) is removed first, and whatever else
    // has the name is removed as a name, not followed.
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(temporary.c_str(), flags, 0666);
    if (fd < 0 && errno == EEXIST && ::unlink(temporary.c_str()) == 0)
        fd = ::open(temporary.c_str(), flags, 0666);
    if (fd < 0) throw ImageFormatError("Cannot create file " + temporary + reason());
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const std::string why = n < 0 ? reason() : " (nothing could be written)";
            ::close(fd);
            ::unlink(temporary.c_str());
            throw ImageFormatError("Cannot write file " + path + why);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) {
        const std::string why = reason();
        ::unlink(temporary.c_str());
        throw ImageFormatError("Cannot write file " + path + why);
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        const std::string why = reason();
        ::unlink(temporary.c_str());
        throw ImageFormatError("Cannot replace file " + path + why);
    }
}

}  // namespace tavo
