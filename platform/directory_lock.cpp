#include "platform/directory_lock.h"

#include "platform/result_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <utility>

namespace tavo {

namespace {

// The process that holds a flock on the file with this device and inode,
// from the kernel's list of locks (/proc/locks): "1: FLOCK ADVISORY WRITE
// <pid> <major>:<minor>:<inode> 0 EOF". 0 when it is not listed.
long flock_holder(dev_t device, ino_t inode) {
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream in(line);
        std::string number, kind, mode, access, where;
        long pid = 0;
        if (!(in >> number >> kind)) continue;
        if (kind == "->") in >> kind;  // a waiting lock
        if (!(in >> mode >> access >> pid >> where) || kind != "FLOCK") continue;
        unsigned major_number = 0, minor_number = 0;
        unsigned long long inode_number = 0;
        // Device numbers are hexadecimal, the inode decimal.
        if (std::sscanf(where.c_str(), "%x:%x:%llu", &major_number, &minor_number, &inode_number) != 3)
            continue;
        if (major_number == major(device) && minor_number == minor(device) &&
            inode_number == static_cast<unsigned long long>(inode))
            return pid;
    }
    return 0;
}

}  // namespace

DirectoryLock::DirectoryLock(DirectoryLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), holder_(other.holder_), busy_(other.busy_) {}

DirectoryLock& DirectoryLock::operator=(DirectoryLock&& other) noexcept {
    if (this != &other) {
        unlock();
        fd_ = std::exchange(other.fd_, -1);
        holder_ = other.holder_;
        busy_ = other.busy_;
    }
    return *this;
}

DirectoryLock::~DirectoryLock() { unlock(); }

bool DirectoryLock::lock(const std::string& directory) {
    unlock();
    holder_ = 0;
    busy_ = false;
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        busy_ = errno == EWOULDBLOCK;
        struct stat st {};
        if (::fstat(fd, &st) == 0) holder_ = flock_holder(st.st_dev, st.st_ino);
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void DirectoryLock::unlock() {
    if (fd_ < 0) return;
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
}

bool DirectoryLock::same_directory(const std::string& directory) const {
    struct stat mine {}, other {};
    return fd_ >= 0 && ::fstat(fd_, &mine) == 0 && ::stat(directory.c_str(), &other) == 0 &&
           mine.st_dev == other.st_dev && mine.st_ino == other.st_ino;
}

NameLock::~NameLock() { unlock(); }

std::string NameLock::lock_file_name(const std::string& path) { return temporary_name(path, ".lock"); }

bool NameLock::lock(const std::string& path) {
    unlock();
    holder_ = 0;
    busy_ = false;
    const std::string lock_path = lock_file_name(path);
    // A holder that releases the lock removes the file: a lock taken on the
    // removed file would lock nothing, so the file is opened again then.
    for (int attempt = 0; attempt < 8; ++attempt) {
        // O_NONBLOCK: a pipe planted at the name is not waited on.
        const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
        if (fd < 0) return false;
        struct stat mine {};
        if (::fstat(fd, &mine) != 0 || !S_ISREG(mine.st_mode)) {
            ::close(fd);
            return false;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            busy_ = errno == EWOULDBLOCK;
            holder_ = flock_holder(mine.st_dev, mine.st_ino);
            ::close(fd);
            return false;
        }
        struct stat named {};
        if (::stat(lock_path.c_str(), &named) == 0 && named.st_dev == mine.st_dev && named.st_ino == mine.st_ino) {
            fd_ = fd;
            lock_path_ = lock_path;
            return true;
        }
        ::close(fd);
    }
    return false;
}

void NameLock::unlock() {
    if (fd_ < 0) return;
    // Removed while still held, so that no other run locks the old file.
    ::unlink(lock_path_.c_str());
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
    lock_path_.clear();
}

}  // namespace tavo
