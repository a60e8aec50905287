#pragma once
// An output file that never shows a partial content under its final name: it
// is written under a temporary name beside it and renamed into place once it
// is complete. A run that is killed, or a disk that fills, leaves at most the
// temporary file.

#include <fstream>
#include <string>

namespace tavo {

// The temporary name of a result file while it is written: the final name
// followed by suffix. When that is longer than a file name may be (255
// bytes), the final name is cut before the suffix, at a character boundary.
std::string temporary_name(const std::string& final_path, const std::string& suffix = ".tmp");

class ResultFile : public std::ofstream {
  public:
    ResultFile() = default;
    ResultFile(const ResultFile&) = delete;
    ResultFile& operator=(const ResultFile&) = delete;

    // Removes an earlier file of the final name (as truncating it would) and
    // creates the temporary file anew for writing, binary: whatever had the
    // temporary name before (a stale file, a link, a pipe) is removed, never
    // followed or opened. Check the stream
    // state for success: it fails when something other than a regular file (a
    // directory, a device) has the final name, which is never replaced.
    void open(const std::string& final_path);
    // Closes the file and, when every write and the close succeeded, renames it
    // to its final name. Returns false when it could not be completed; what was
    // written then stays under the temporary name. Only the first close after
    // open reports; later ones return true.
    [[nodiscard]] bool close();
    // Closes without renaming: what was written stays under the temporary name
    // and the file counts as incomplete (a run that failed or was replaced).
    void abandon();
    // Closes without renaming and removes the temporary file (a table that
    // could not be written completely is not kept at all).
    void discard();

    const std::string& final_path() const { return final_path_; }
    // The final name of a file opened and not completed since (closed through
    // std::ofstream, failed, or still open); empty otherwise.
    std::string incomplete() const { return completed_ ? std::string() : final_path_; }

  private:
    std::string final_path_;
    bool completed_ = true;
    bool closed_ = false;
};

}  // namespace tavo
