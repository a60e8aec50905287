#include "platform/result_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tavo {

namespace {

NameChangeHook name_change_hook = nullptr;

std::string reason() { return std::string(" (") + std::strerror(errno) + ")"; }

}  // namespace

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
    return temporary_name(final_path, "." + std::to_string(::getpid()) + ".tmp");
}

ReplacementFile::~ReplacementFile() {
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

bool ReplacementFile::write(const std::string& path, const std::string& bytes, std::string& error) {
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    path_ = path;
    temporary_.clear();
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
    if (rename_name(temporary, final_path_) != 0) return false;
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
