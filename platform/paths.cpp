/*
 * Splits, joins and resolves path strings, and asks the file system what stands at a path. The
 * string functions work on the text alone, so a path need not exist. The existence checks pass
 * their argument to stat as it is, so a path with "\" separators must go through resolve_path or
 * to_native_separators first.
 */
#include "platform/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

namespace tavo {

bool is_path_separator(char c) { return c == '/' || c == '\\'; }

std::string file_name_part(const std::string& path) {
    // i is one past the character tested, so the unsigned counter ends at 0 without wrapping;
    // "dir/" gives an empty name.
    for (std::size_t i = path.size(); i > 0; --i)
        if (is_path_separator(path[i - 1])) return path.substr(i);
    return path;
}

std::string directory_part(const std::string& path) {
    for (std::size_t i = path.size(); i > 0; --i)
        if (is_path_separator(path[i - 1])) return path.substr(0, i);
    return {};
}

std::string to_native_separators(const std::string& path) {
    std::string out = path;
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

std::string join_path(const std::string& directory, const std::string& name) {
    if (directory.empty()) return name;
    std::string out = to_native_separators(directory);
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    std::string tail = to_native_separators(name);
    std::size_t start = 0;
    while (start < tail.size() && tail[start] == '/') ++start;
    // Only the root still ends in "/" here: "/" and "\a" give "/a", not "//a".
    if (out != "/") out += '/';
    return out + tail.substr(start);
}

std::string resolve_path(const std::string& base_dir, const std::string& path) {
    std::string native = to_native_separators(path);
    // An empty path stays empty instead of becoming base_dir.
    if (native.empty() || native.front() == '/') return native;
    return join_path(base_dir, native);
}

bool directory_exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool path_exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool file_exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool create_last_directory_level(const std::string& path) {
    std::string native = to_native_separators(path);
    while (native.size() > 1 && native.back() == '/') native.pop_back();
    // Another process may create the directory after this check, so EEXIST below counts as success
    // only if a directory stands there.
    if (native.empty() || directory_exists(native)) return true;
    // mkdir creates one level only: a missing parent makes it fail, as intended.
    return ::mkdir(native.c_str(), 0777) == 0 || (errno == EEXIST && directory_exists(native));
}

std::string executable_directory() {
    std::vector<char> buffer(PATH_MAX + 1);
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), PATH_MAX);
    if (n <= 0) return "./";
    // readlink adds no terminating null, so n sets the length.
    return directory_part(std::string(buffer.data(), static_cast<std::size_t>(n)));
}

}  // namespace tavo
