#include "platform/result_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/concatenate.h"

namespace tavo {

namespace {

NameChangeHook name_change_hook = nullptr;

std::string reason() { return std::string(" (") + std::strerror(errno) + ")"; }

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The process id in a name "<anything>.<pid>.tmp"; 0 when the name is not one.
pid_t temporary_owner(const std::string& name) {
    constexpr std::string_view ending = ".tmp";
    if (name.size() <= ending.size() || name.compare(name.size() - ending.size(), ending.size(), ending) != 0) return 0;
    const std::size_t digits_end = name.size() - ending.size();
    std::size_t digits_start = digits_end;
    while (digits_start > 0 && name[digits_start - 1] >= '0' && name[digits_start - 1] <= '9') --digits_start;
    if (digits_start == digits_end || digits_end - digits_start > 9 || digits_start < 2 || name[digits_start - 1] != '.')
        return 0;
    return static_cast<pid_t>(std::stol(name.substr(digits_start, digits_end - digits_start)));
}

// A descriptor's data on the disk, so that a rename after it never makes a
// name hold a file whose bytes a power loss would take away.
bool flush_to_disk(int fd) {
    while (::fsync(fd) != 0)
        if (errno != EINTR) return errno == EINVAL || errno == EROFS;  // a file system without flushing
    return true;
}

// The folder's entry of a renamed file on the disk. A folder that cannot be
// opened or flushed leaves the rename as the kernel keeps it: the file's
// bytes are safe in any case, only the name may revert.
void flush_folder(const std::string& path) {
    const int fd = ::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    flush_to_disk(fd);
    ::close(fd);
}

}  // namespace

void remove_stale_temporaries(const std::string& folder) {
    DIR* d = ::opendir(folder.c_str());
    if (d == nullptr) return;
    const pid_t self = ::getpid();
    const uid_t user = ::getuid();
    while (const dirent* entry = ::readdir(d)) {
        const std::string name = entry->d_name;
        const pid_t owner = temporary_owner(name);
        if (owner <= 0 || owner == self) continue;
        // Only a process that no longer runs: kill(0) of a live one succeeds,
        // or fails with EPERM when it belongs to someone else.
        if (::kill(owner, 0) == 0 || errno != ESRCH) continue;
        const std::string path = folder == "/" ? "/" + name : folder + "/" + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != user) continue;
        remove_name(path);
    }
    ::closedir(d);
}

std::string refusal_of_non_file(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) return {};
    const char* kind = S_ISDIR(st.st_mode)    ? "a folder"
                       : S_ISFIFO(st.st_mode) ? "a named pipe"
                       : S_ISSOCK(st.st_mode) ? "a socket"
                                              : "a device";
    return "Cannot write file " + path + ": " + kind + " has that name, not a file";
}

void set_name_change_hook(NameChangeHook hook) { name_change_hook = hook; }

int rename_name(const std::string& from, const std::string& to) {
    if (name_change_hook != nullptr) name_change_hook(from.c_str(), to.c_str());
    return std::rename(from.c_str(), to.c_str());
}

int remove_name(const std::string& path) {
    if (name_change_hook != nullptr) name_change_hook(path.c_str(), "");
    return ::unlink(path.c_str());
}

int create_new_file(const std::string& path) {
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0 && errno == EEXIST) {
        if (remove_name(path) != 0 && errno != ENOENT) return -1;  // a directory of the name stays
        fd = ::open(path.c_str(), flags, 0666);
    }
    return fd;
}

std::string temporary_name(const std::string& final_path, const std::string& suffix) {
    constexpr std::size_t longest_name = 255;  // NAME_MAX of the usual file systems
    const std::size_t slash = final_path.find_last_of('/');
    const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t name_length = final_path.size() - name_start;
    if (name_length + suffix.size() <= longest_name) return final_path + suffix;
    std::size_t keep = suffix.size() < longest_name ? longest_name - suffix.size() : 0;
    // A UTF-8 character is not cut in two: continuation bytes are 10xxxxxx.
    while (keep > 0 && (static_cast<unsigned char>(final_path[name_start + keep]) & 0xC0) == 0x80) --keep;
    return final_path.substr(0, name_start + keep) + suffix;
}

std::string process_temporary_name(const std::string& final_path) {
    return temporary_name(final_path, concatenate({".", std::to_string(::getpid()), ".tmp"}));
}

ReplacementFile::~ReplacementFile() {
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

bool ReplacementFile::write(const std::string& path, const std::string& bytes, std::string& error) {
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    path_ = path;
    temporary_.clear();
    // A folder, pipe or device under the name is never replaced: opening a
    // pipe would block the program, renaming over it would lose what it is.
    error = refusal_of_non_file(path);
    if (!error.empty()) return false;
    remove_stale_temporaries(folder_of(path));
    const std::string temporary = process_temporary_name(path);
    const int fd = create_new_file(temporary);
    if (fd < 0) {
        error = "Cannot create file " + temporary + reason();
        return false;
    }
    const auto fail = [&](const std::string& what) {
        error = what;
        ::unlink(temporary.c_str());
        return false;
    };
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const std::string why = n < 0 ? reason() : " (nothing could be written)";
            ::close(fd);
            return fail("Cannot write file " + path + why);
        }
        done += static_cast<std::size_t>(n);
    }
    if (!flush_to_disk(fd)) {
        const std::string why = reason();
        ::close(fd);
        return fail("Cannot write file " + path + why);
    }
    if (::close(fd) != 0) return fail("Cannot write file " + path + reason());
    temporary_ = temporary;
    return true;
}

bool ReplacementFile::commit(std::string& error) {
    if (temporary_.empty()) {
        error = "Cannot replace file " + path_ + " (nothing was written)";
        return false;
    }
    if (rename_name(temporary_, path_) != 0) {
        error = "Cannot replace file " + path_ + reason();
        ::unlink(temporary_.c_str());
        temporary_.clear();
        return false;
    }
    temporary_.clear();
    flush_folder(path_);
    return true;
}

bool replace_file_contents(const std::string& path, const std::string& bytes, std::string& error) {
    ReplacementFile file;
    return file.write(path, bytes, error) && file.commit(error);
}

void ResultFile::open(const std::string& final_path) {
    if (is_open()) std::ofstream::close();
    clear();
    final_path_ = final_path;
    completed_ = false;
    closed_ = false;
    // Something other than a file under the final name (a directory, a
    // device) is never replaced: the file cannot be written there.
    struct stat st {};
    if (::stat(final_path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        setstate(std::ios::failbit);
        return;
    }
    // The old content goes at once, as a truncated file's would: a run that
    // ends early must not leave a report of an earlier run under the name.
    remove_name(final_path);
    // The temporary file is made here and by this run: a link of that name
    // would make the run write into its target, a pipe would block it.
    const std::string temporary = temporary_name(final_path);
    const int fd = create_new_file(temporary);
    if (fd < 0) {
        setstate(std::ios::failbit);
        return;
    }
    ::close(fd);
    std::ofstream::open(temporary, std::ios::binary | std::ios::trunc);
}

bool ResultFile::close() {
    // A file is completed or given up once; a later close has nothing to do.
    if (completed_ || closed_) return true;
    closed_ = true;
    if (is_open()) {
        flush();
        std::ofstream::close();
    }
    if (fail()) return false;
    const std::string temporary = temporary_name(final_path_);
    // The stream has closed its descriptor: the file is opened once more to
    // put its bytes on the disk before it takes the final name.
    const int fd = ::open(temporary.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const bool flushed = flush_to_disk(fd);
    ::close(fd);
    if (!flushed || rename_name(temporary, final_path_) != 0) return false;
    flush_folder(final_path_);
    completed_ = true;
    return true;
}

void ResultFile::abandon() {
    if (is_open()) std::ofstream::close();
    closed_ = true;
}

void ResultFile::discard() {
    if (is_open()) std::ofstream::close();
    if (!completed_) std::remove(temporary_name(final_path_).c_str());
    // A discarded file was never meant to exist: nothing is incomplete.
    completed_ = true;
}

}  // namespace tavo
