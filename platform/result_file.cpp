#include "platform/result_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace tavo {

std::string temporary_name(const std::string& final_path) {
    return final_path + ".tmp";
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
    std::ofstream::open(temporary_name(final_path), std::ios::binary | std::ios::trunc);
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
