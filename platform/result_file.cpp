#include "platform/result_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace tavo {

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
    ::unlink(final_path.c_str());
    // The temporary file is made here and by this run: a link of that name
    // would make the run write into its target, a pipe would block it.
    const std::string temporary = temporary_name(final_path);
    ::unlink(temporary.c_str());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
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
    if (std::rename(temporary.c_str(), final_path_.c_str()) != 0) return false;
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
