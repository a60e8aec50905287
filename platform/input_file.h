#pragma once
// Opening of every file the program reads. A named pipe would block the
// open or the first read for ever, a device such as /dev/zero never ends, and
// a folder or socket holds no data: only regular files are opened, without
// waiting, and a text file too large for its kind is refused by its size
// before a byte of it is read.

#include <cstdint>
#include <string>

namespace tavo {

// The largest files of each kind that are read whole. A real one stays far
// below: an ENVI header is a few kilobytes, a spectrum file or a table at
// most some thousand rows, a settings file 477 short lines.
inline constexpr int64_t max_header_bytes = int64_t{16} << 20;
inline constexpr int64_t max_spectrum_file_bytes = int64_t{16} << 20;
inline constexpr int64_t max_table_bytes = int64_t{16} << 20;
inline constexpr int64_t max_settings_file_bytes = int64_t{16} << 20;
// For files that may be of any size (raw image data, checked against the size its header implies).
inline constexpr int64_t unlimited_input_bytes = -1;

// How an attempt to open a file for reading ended.
enum class InputStatus { opened, missing, refused };

// A file opened for reading by open_input_file; closes its descriptor.
class InputFile {
  public:
    InputFile() = default;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&& other) noexcept;
    ~InputFile();

    InputStatus status() const { return status_; }
    bool is_open() const { return status_ == InputStatus::opened; }
    // Why the file was not opened, to follow its name: "is a named pipe, not
    // a file", "is a link to a folder, not a file", "has 20000000 bytes, more
    // than the 16777216 such a file may have", "cannot be opened (Permission
    // denied)"; "not found" when nothing stands at the name.
    const std::string& reason() const { return reason_; }
    // The descriptor, blocking again, -1 unless opened.
    int descriptor() const { return fd_; }
    // Size in bytes when it was opened.
    int64_t size() const { return size_; }
    // Hands the descriptor over to the caller, who closes it.
    int release();

  private:
    friend InputFile open_input_file(const std::string& path, int64_t max_bytes);
    int fd_ = -1;
    int64_t size_ = 0;
    InputStatus status_ = InputStatus::missing;
    std::string reason_ = "not found";
};

// Opens path for reading without waiting on it: anything but a regular file
// (after links) is refused without a read, and so is a regular file larger
// than max_bytes (unlimited_input_bytes for no limit). The kind is checked
// on the opened descriptor, so that nothing put at the name in between is read.
InputFile open_input_file(const std::string& path, int64_t max_bytes);

// Reads the whole of the file at path, as open_input_file opens it, into
// text; never more than max_bytes, even when the file grows while it is read.
// On failure text is empty and reason says why, as InputFile::reason.
InputStatus read_input_file(const std::string& path, int64_t max_bytes, std::string& text,
                            std::string& reason);

// Why the file at path would be refused as an input of at most max_bytes, as
// InputFile::reason ("not found" when nothing is there); empty when it is a
// regular file within the limit.
std::string input_refusal(const std::string& path, int64_t max_bytes);

}  // namespace tavo
