#pragma once
// Objects that are not files, planted where a program expects to write one:
// a folder, a named pipe, a socket, a device, or a link to one of these,
// each with the words a refusal uses for it.

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace tavo::testing_support {

enum class Special { folder, pipe, socket, device };

struct SpecialCase {
    Special kind;
    bool through_link;  // a link to the object stands at the name
    const char* words;  // what the refusal says stands there
};

// Every kind, plain and behind a link.
inline const std::vector<SpecialCase>& special_cases() {
    static const std::vector<SpecialCase> cases{
        {Special::folder, false, "a folder"},          {Special::pipe, false, "a named pipe"},
        {Special::socket, false, "a socket"},          {Special::device, false, "a device"},
        {Special::folder, true, "a link to a folder"}, {Special::pipe, true, "a link to a named pipe"},
        {Special::socket, true, "a link to a socket"}, {Special::device, true, "a link to a device"},
    };
    return cases;
}

// Makes an object of kind at path (a socket stays bound, its descriptor is
// closed); false when it cannot be made. A device is a null device made
// with mknod, which only a privileged user may do.
inline bool make_special(Special kind, const std::string& path) {
    switch (kind) {
        case Special::folder:
            return ::mkdir(path.c_str(), 0755) == 0;
        case Special::pipe:
            return ::mkfifo(path.c_str(), 0600) == 0;
        case Special::socket: {
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            if (path.size() >= sizeof address.sun_path) return false;
            std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (fd < 0) return false;
            const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
            ::close(fd);
            return bound;
        }
        case Special::device:
            return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    }
    return false;
}

// Plants c at path: the object itself, or the object at path + ".target"
// (/dev/null for a device) and a link to it at path. False when it cannot
// be made.
inline bool plant_special(const SpecialCase& c, const std::string& path) {
    if (!c.through_link) return make_special(c.kind, path);
    const std::string target = c.kind == Special::device ? std::string("/dev/null") : path + ".target";
    if (c.kind != Special::device && !make_special(c.kind, target)) return false;
    std::error_code error;
    std::filesystem::create_symlink(target, path, error);
    return !error;
}

// Whether a case could not be planted only because devices cannot be made here.
inline bool device_not_allowed(const SpecialCase& c) { return c.kind == Special::device && !c.through_link; }

// Removes what plant_special made at path.
inline void remove_special(const std::string& path) {
    std::error_code error;
    std::filesystem::remove_all(path, error);
    std::filesystem::remove_all(path + ".target", error);
}

// The type of what stands at path, links not followed, and of what a link
// there points to: the same before and after a refused write.
inline std::pair<std::filesystem::file_type, std::filesystem::file_type> special_types(const std::string& path) {
    std::error_code error;
    return {std::filesystem::symlink_status(path, error).type(), std::filesystem::status(path, error).type()};
}

}  // namespace tavo::testing_support
