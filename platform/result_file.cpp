#include "platform/result_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <random>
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

// The mark of the temporary files that process_temporary_name makes: the
// final name, then ".tavo-<pid>-<random>.tmp". No file of the user's own is
// named like that by chance, so the sweep can tell the program's own leftovers.
constexpr std::string_view temporary_mark = ".tavo-";
constexpr std::string_view temporary_ending = ".tmp";
constexpr std::size_t random_digits = 8;

// The random part of this process's temporary names: chosen once, so that a
// process finds its own temporary again, and different from that of an
// earlier process that had the same id.
const std::string& process_random_part() {
    static const std::string part = [] {
        std::random_device device;
        std::uniform_int_distribution<uint32_t> digit(0, 15);
        std::string hex;
        for (std::size_t i = 0; i < random_digits; ++i) hex += "0123456789abcdef"[digit(device)];
        return hex;
    }();
    return part;
}

bool all_of_range(std::string_view text, bool (*pred)(char)) {
    for (const char c : text)
        if (!pred(c)) return false;
    return !text.empty();
}

// The process id in a name "<anything>.tavo-<pid>-<random>.tmp"; 0 when the
// name is not one.
pid_t temporary_owner(std::string_view name) {
    if (name.size() <= temporary_ending.size() || !name.ends_with(temporary_ending)) return 0;
    name.remove_suffix(temporary_ending.size());
    if (name.size() <= random_digits + 1 || name[name.size() - random_digits - 1] != '-') return 0;
    const std::string_view random = name.substr(name.size() - random_digits);
    if (!all_of_range(random, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); })) return 0;
    name.remove_suffix(random_digits + 1);
    const std::size_t mark = name.rfind(temporary_mark);
    if (mark == std::string_view::npos || mark == 0) return 0;
    const std::string_view digits = name.substr(mark + temporary_mark.size());
    if (digits.size() > 9 || !all_of_range(digits, [](char c) { return c >= '0' && c <= '9'; })) return 0;
    return static_cast<pid_t>(std::stol(std::string(digits)));
}

// The name of what st describes, which is neither a file nor a link.
std::string kind_of(const struct stat& st) {
    return S_ISDIR(st.st_mode)    ? "a folder"
           : S_ISFIFO(st.st_mode) ? "a named pipe"
           : S_ISSOCK(st.st_mode) ? "a socket"
                                  : "a device";
}

// Why a file could not be created at path (errno as the failed open left
// it): what stands at the name, a read-only folder, a full disk, or the
// system's reason.
std::string creation_failure(const std::string& path) {
    const int error = errno;
    const std::string standing = non_file_at(path);
    if (!standing.empty()) return ": " + standing + " has that name, not a file";
    if (error == EACCES || error == EPERM || error == EROFS)
        return ": the folder " + folder_of(path) + " is read-only (" + std::strerror(error) + ")";
    if (error == ENOSPC || error == EDQUOT) return ": the disk is full (" + std::string(std::strerror(error)) + ")";
    return " (" + std::string(std::strerror(error)) + ")";
}

// The refusal when the temporary file of final_path cannot be made: it
// names the temporary, since that is where the obstacle stands.
std::string temporary_failure(const std::string& temporary, const std::string& final_path) {
    return "Cannot create file " + temporary + " (the temporary file of " + final_path + ")" +
           creation_failure(temporary);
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
        // Only names of the program's own mark: a file of the user's named
        // like "survey.20240105.tmp" is never touched.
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

std::string non_file_at(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return {};
    if (!S_ISLNK(st.st_mode)) return kind_of(st);
    // A link is replaced as a name, but a link to a folder, pipe or device
    // is refused as what it points to: the user meant the object behind it.
    if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return {};
    return "a link to " + kind_of(st);
}

std::string refusal_of_non_file(const std::string& path) {
    const std::string kind = non_file_at(path);
    if (kind.empty()) return {};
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
    return temporary_name(final_path, concatenate({std::string(temporary_mark), std::to_string(::getpid()), "-",
                                                   process_random_part(), std::string(temporary_ending)}));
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
        error = temporary_failure(temporary, path);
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
    made_temporary_ = false;
    error_.clear();
    // Something other than a file under the final name (a folder, a pipe, a
    // device, a link to one) is never replaced: the file cannot be written there.
    const std::string standing = non_file_at(final_path);
    if (!standing.empty()) {
        error_ = "Cannot create file " + final_path + ": " + standing + " has that name, not a file";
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
        error_ = temporary_failure(temporary, final_path);
        setstate(std::ios::failbit);
        return;
    }
    ::close(fd);
    made_temporary_ = true;
    std::ofstream::open(temporary, std::ios::binary | std::ios::trunc);
    if (fail()) error_ = temporary_failure(temporary, final_path);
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
    // Only the file this open made: what had the temporary name before and
    // could not be replaced (a folder) is not the program's to remove.
    if (!completed_ && made_temporary_) ::unlink(temporary_name(final_path_).c_str());
    // A discarded file was never meant to exist: nothing is incomplete.
    completed_ = true;
}

}  // namespace tavo
