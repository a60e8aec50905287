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
// The temporary name of a file that two programs may write at once (a
// settings file, an image result): the final name followed by
// ".tavo-<process id>-<random part of the process>.tmp", cut to fit a file
// name, so that no two writers share it and no file of the user's is taken
// for one.
std::string process_temporary_name(const std::string& final_path);

// Every change of a name that the writers of output files make (a rename into
// place, the removal of what stood at a name) goes through these two, so that
// a test can stop the process just before any one of them.
using NameChangeHook = void (*)(const char* from, const char* to);
// Installs the function called before each name change (to is empty for a
// removal); nullptr removes it. Only for tests.
void set_name_change_hook(NameChangeHook hook);
// rename(2) after the hook: 0, or -1 with errno set.
int rename_name(const std::string& from, const std::string& to);
// unlink(2) after the hook: removes the name only (never what a link points
// to); 0, or -1 with errno set.
int remove_name(const std::string& path);

// Creates path anew for writing and returns its descriptor (-1 with errno set
// on failure): whatever had the name before (a stale file, a link, a pipe) is
// removed as a name, never followed or opened, and the file is made with
// O_CREAT | O_EXCL | O_NOFOLLOW, so that it is this program's own.
int create_new_file(const std::string& path);

// Removes the temporary files "<name>.tavo-<pid>-<random>.tmp" in folder
// (named by process_temporary_name) that a process which no longer runs left
// behind (a save or an image run that was killed): only regular files of
// this user, never one of a live process nor any other name.
void remove_stale_temporaries(const std::string& folder);

// What stands at path that no file may replace: "a folder", "a named pipe",
// "a socket", "a device" or "a link to" one of these; empty when path may be
// replaced by a file (absent, a file, or a link to a file or to nothing,
// which is replaced as a name).
std::string non_file_at(const std::string& path);

// Empty when path may be replaced by a file (non_file_at); else the message
// that refuses it: "Cannot write file <path>: <what> has that name, not a file".
std::string refusal_of_non_file(const std::string& path);

// A file that replaces path in two steps: write() puts all its bytes into a
// new file under process_temporary_name(path) (create_new_file) and flushes
// them to the disk, commit() renames that file to path and flushes the
// folder, so that path holds either what it held before or all of the bytes,
// after a kill or a power loss alike. write() first removes stale
// temporaries in the folder and refuses a path that is a folder, pipe or
// device. A temporary file not committed is removed by the destructor.
class ReplacementFile {
  public:
    ReplacementFile() = default;
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    ~ReplacementFile();
    // False on failure, with error naming the file and the reason ("Cannot
    // write file ... (No space left on device)"); nothing is left behind then.
    bool write(const std::string& path, const std::string& bytes, std::string& error);
    // False on failure, with error naming the file and the reason; the
    // temporary file is then removed.
    bool commit(std::string& error);

  private:
    std::string path_, temporary_;
};

// write() and commit() of a ReplacementFile in one.
bool replace_file_contents(const std::string& path, const std::string& bytes, std::string& error);

class ResultFile : public std::ofstream {
  public:
    ResultFile() = default;
    ResultFile(const ResultFile&) = delete;
    ResultFile& operator=(const ResultFile&) = delete;

    // Removes an earlier file of the final name (as truncating it would) and
    // creates the temporary file anew for writing, binary: whatever had the
    // temporary name before (a stale file, a link, a pipe) is removed, never
    // followed or opened. Check the stream state for success: it fails when
    // something other than a file (non_file_at) has the final name, which is
    // never replaced, or the temporary file cannot be made; error() says why.
    void open(const std::string& final_path);
    // Closes the file and, when every write and the close succeeded, flushes
    // it to the disk and renames it to its final name (then flushes the
    // folder). Returns false when it could not be completed; what was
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
    // Why the last open failed, naming the file or its temporary file and
    // what stands there; empty after an open that succeeded.
    const std::string& error() const { return error_; }
    // The final name of a file opened and not completed since (closed through
    // std::ofstream, failed, or still open); empty otherwise.
    std::string incomplete() const { return completed_ ? std::string() : final_path_; }

  private:
    std::string final_path_, error_;
    bool completed_ = true;
    bool closed_ = false;
    bool made_temporary_ = false;  // the temporary file is this open's own
};

}  // namespace tavo
