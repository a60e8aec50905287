#include "platform/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <utility>

namespace tavo {

namespace {

// What stands at a name that is not a regular file, in the user's words.
const char* kind_name(mode_t mode) {
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISDIR(mode)) return "a folder";
    return "a special file";
}

bool is_symbolic_link(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

std::string kind_refusal(const std::string& path, mode_t mode) {
    return std::string("is ") + (is_symbolic_link(path) ? "a link to " : "") + kind_name(mode) + ", not a file";
}

std::string size_refusal(int64_t size, int64_t max_bytes) {
    return "has " + std::to_string(size) + " bytes, more than the " + std::to_string(max_bytes) +
           " such a file may have";
}

bool too_large(int64_t size, int64_t max_bytes) { return max_bytes >= 0 && size > max_bytes; }

// The reason of a failed stat or open.
std::string failure_reason(int error) {
    if (error == ENOENT || error == ENOTDIR) return "not found";
    if (error == ELOOP) return "is a loop of links, not a file";
    return std::string("cannot be opened (") + std::strerror(error) + ")";
}

InputStatus status_of_failure(int error) {
    return error == ENOENT || error == ENOTDIR ? InputStatus::missing : InputStatus::refused;
}

// The refusal of what stat finds at path, empty for a regular file within
// the limit; status tells missing from refused.
std::string refusal_by_name(const std::string& path, int64_t max_bytes, InputStatus& status) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        const int error = errno;
        status = status_of_failure(error);
        return failure_reason(error);
    }
    status = InputStatus::refused;
    if (!S_ISREG(info.st_mode)) return kind_refusal(path, info.st_mode);
    if (too_large(info.st_size, max_bytes)) return size_refusal(info.st_size, max_bytes);
    status = InputStatus::opened;
    return {};
}

}  // namespace

InputFile::InputFile(InputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      size_(other.size_),
      status_(std::exchange(other.status_, InputStatus::missing)),
      reason_(std::exchange(other.reason_, "not found")) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        size_ = other.size_;
        status_ = std::exchange(other.status_, InputStatus::missing);
        reason_ = std::exchange(other.reason_, "not found");
    }
    return *this;
}

InputFile::~InputFile() {
    if (fd_ >= 0) ::close(fd_);
}

int InputFile::release() { return std::exchange(fd_, -1); }

InputFile open_input_file(const std::string& path, int64_t max_bytes) {
    InputFile file;
    // A look at the name first, so that a device is not even opened (opening
    // some devices has effects of its own).
    file.reason_ = refusal_by_name(path, max_bytes, file.status_);
    if (file.status_ != InputStatus::opened) return file;
    // O_NONBLOCK: should a pipe have taken the name since, the open returns
    // at once instead of waiting for a writer; the descriptor's own kind then
    // refuses it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        // A socket cannot be opened at all (ENXIO): say what it is.
        InputStatus status = InputStatus::refused;
        const std::string by_name = refusal_by_name(path, max_bytes, status);
        file.status_ = status == InputStatus::opened ? status_of_failure(error) : status;
        file.reason_ = status == InputStatus::opened ? failure_reason(error) : by_name;
        return file;
    }
    struct stat info {};
    file.status_ = InputStatus::refused;
    if (::fstat(fd, &info) != 0) {
        file.reason_ = failure_reason(errno);
    } else if (!S_ISREG(info.st_mode)) {
        file.reason_ = kind_refusal(path, info.st_mode);
    } else if (too_large(info.st_size, max_bytes)) {
        file.reason_ = size_refusal(info.st_size, max_bytes);
    } else {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        file.fd_ = fd;
        file.size_ = info.st_size;
        file.status_ = InputStatus::opened;
        file.reason_.clear();
        return file;
    }
    ::close(fd);
    return file;
}

InputStatus read_input_file(const std::string& path, int64_t max_bytes, std::string& text, std::string& reason) {
    text.clear();
    InputFile file = open_input_file(path, max_bytes);
    reason = file.reason();
    if (!file.is_open()) return file.status();
    // One byte beyond the size (and the limit) is asked for, so that a file
    // that grew since it was opened is seen to grow: beyond the limit it is
    // refused rather than read without end or cut short.
    const auto cap = [max_bytes](int64_t bytes) { return max_bytes >= 0 ? std::min(bytes, max_bytes + 1) : bytes; };
    std::string content(static_cast<std::size_t>(cap(file.size() + 1)), '\0');
    std::size_t done = 0;
    for (;;) {
        if (done == content.size()) {
            if (max_bytes >= 0 && static_cast<int64_t>(done) > max_bytes) {
                reason = "has more than the " + std::to_string(max_bytes) + " bytes such a file may have";
                return InputStatus::refused;
            }
            content.resize(static_cast<std::size_t>(cap(2 * static_cast<int64_t>(content.size()) + 1)));
        }
        const ssize_t n = ::read(file.descriptor(), content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            reason = std::string("cannot be read (") + std::strerror(errno) + ")";
            return InputStatus::refused;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    content.resize(done);
    text = std::move(content);
    return InputStatus::opened;
}

std::string input_refusal(const std::string& path, int64_t max_bytes) {
    InputStatus status = InputStatus::opened;
    return refusal_by_name(path, max_bytes, status);
}

}  // namespace tavo
