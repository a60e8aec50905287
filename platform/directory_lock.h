#pragma once
// An advisory lock (flock) on an output directory for the duration of a run,
// so that two runs never write into the same results directory at once.

#include <string>

namespace tavo {

class DirectoryLock {
  public:
    DirectoryLock() = default;
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;
    DirectoryLock(DirectoryLock&& other) noexcept;
    DirectoryLock& operator=(DirectoryLock&& other) noexcept;
    ~DirectoryLock();

    // Takes the lock on the directory without waiting. Returns false when
    // another process holds it (holder() then gives its process id, or 0 when
    // it cannot be found out) or when the directory cannot be opened.
    bool lock(const std::string& directory);
    // Releases the lock (also done by the destructor).
    void unlock();
    bool locked() const { return fd_ >= 0; }
    // True when the last lock() failed because another process holds the lock.
    bool busy() const { return busy_; }
    // Process that held the lock when lock() failed; 0 when unknown.
    long holder() const { return holder_; }
    // True when the directory is the one locked here (the same file-system object).
    bool same_directory(const std::string& directory) const;

  private:
    int fd_ = -1;
    long holder_ = 0;
    bool busy_ = false;
};

// An advisory lock (flock) on the name of a result for the duration of a run,
// so that two runs (from one program directory or from two) never write the
// files of one result at once. The lock is held on a file beside the result,
// its name followed by ".lock", which is removed when the lock is released (a
// run that was killed leaves it; the next run takes it over).
class NameLock {
  public:
    NameLock() = default;
    NameLock(const NameLock&) = delete;
    NameLock& operator=(const NameLock&) = delete;
    ~NameLock();

    // Takes the lock on the result path without waiting. Returns false when
    // another process (or another lock of this one) holds it (busy() then
    // true, holder() its process id or 0) or when the lock file cannot be
    // made: its directory is missing, or something other than a regular file
    // (a link, a pipe, a directory) has its name.
    bool lock(const std::string& path);
    void unlock();
    bool locked() const { return fd_ >= 0; }
    bool busy() const { return busy_; }
    long holder() const { return holder_; }
    // The lock file of a result path.
    static std::string lock_file_name(const std::string& path);

  private:
    int fd_ = -1;
    long holder_ = 0;
    bool busy_ = false;
    std::string lock_path_;
};

}  // namespace tavo
