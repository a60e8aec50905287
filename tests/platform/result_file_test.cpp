#include "platform/result_file.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/directory_lock.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;

class ResultFiles : public ::testing::Test {
  protected:
    ResultFiles() : dir_(fs::temp_directory_path() / ("tavo_result_file_" + std::to_string(::getpid()))) {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    ~ResultFiles() override { fs::remove_all(dir_); }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    static std::string content(const std::string& p) {
        std::ifstream f(p, std::ios::binary);
        std::stringstream b;
        b << f.rdbuf();
        return b.str();
    }
    fs::path dir_;
};

TEST_F(ResultFiles, ContentReachesTheFinalNameOnlyWhenClosed) {
    const std::string final_path = path("FITPARS.TXT");
    std::ofstream(final_path) << "report of an earlier run";
    ResultFile f;
    f.open(final_path);
    ASSERT_TRUE(f.good());
    // The earlier report is gone at once; the rows go to the temporary file.
    EXPECT_FALSE(fs::exists(final_path));
    f << "row 1\r\n";
    f.flush();
    EXPECT_EQ(content(temporary_name(final_path)), "row 1\r\n");
    EXPECT_EQ(f.incomplete(), final_path);
    ASSERT_TRUE(f.close());
    EXPECT_EQ(content(final_path), "row 1\r\n");
    EXPECT_FALSE(fs::exists(temporary_name(final_path)));
    EXPECT_EQ(f.incomplete(), "");
    EXPECT_TRUE(f.close());  // a second close changes nothing
}

TEST_F(ResultFiles, FileClosedAsAPlainStreamStaysUnderItsTemporaryName) {
    // A run that fails closes its open files as plain streams: what they hold
    // is kept, but never under the final name.
    const std::string final_path = path("CHANGES.TXT");
    ResultFile f;
    f.open(final_path);
    f << "header\r\n";
    static_cast<std::ofstream&>(f).close();
    EXPECT_FALSE(fs::exists(final_path));
    EXPECT_EQ(content(temporary_name(final_path)), "header\r\n");
    EXPECT_EQ(f.incomplete(), final_path);
}

TEST_F(ResultFiles, FailedWritesAndDiscardLeaveNothingUnderTheFinalName) {
    ResultFile f;
    f.open(path("missing/B1.fwd"));  // the directory does not exist
    EXPECT_FALSE(f.good());
    EXPECT_FALSE(f.close());
    EXPECT_FALSE(fs::exists(path("missing/B1.fwd")));

    ResultFile g;
    g.open(path("B2.fwd"));
    g << "half a table";
    g.discard();
    EXPECT_FALSE(fs::exists(path("B2.fwd")));
    EXPECT_FALSE(fs::exists(temporary_name(path("B2.fwd"))));
    EXPECT_EQ(g.incomplete(), "");

    // A disk that is full: /dev/full takes no byte.
    if (fs::exists("/dev/full")) {
        fs::create_symlink("/dev/full", temporary_name(path("full.fwd")));
        ResultFile h;
        h.open(path("full.fwd"));
        h << std::string(100000, 'x');
        EXPECT_FALSE(h.close());
        EXPECT_FALSE(fs::exists(path("full.fwd")));
        EXPECT_EQ(h.incomplete(), path("full.fwd"));
    }
}

TEST_F(ResultFiles, DirectoryLockRefusesASecondProcessAndNamesIt) {
    DirectoryLock lock;
    ASSERT_TRUE(lock.lock(dir_.string()));
    EXPECT_TRUE(lock.same_directory(dir_.string()));
    EXPECT_FALSE(lock.same_directory(fs::temp_directory_path().string()));
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        DirectoryLock other;
        const bool got = other.lock(dir_.string());
        const long who = other.holder();
        const long answer = got || !other.busy() ? -1 : who;
        (void)!::write(pipe_fds[1], &answer, sizeof answer);
        ::_exit(0);
    }
    long answer = 0;
    ASSERT_EQ(::read(pipe_fds[0], &answer, sizeof answer), static_cast<ssize_t>(sizeof answer));
    ::waitpid(child, nullptr, 0);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    EXPECT_EQ(answer, static_cast<long>(::getpid())) << "the child must be refused and find the holder";

    // Released, the directory can be locked again; a missing one cannot.
    lock.unlock();
    DirectoryLock again;
    EXPECT_TRUE(again.lock(dir_.string()));
    DirectoryLock missing;
    EXPECT_FALSE(missing.lock(path("nowhere")));
    EXPECT_FALSE(missing.busy());
    EXPECT_EQ(missing.holder(), 0);
}

}  // namespace
}  // namespace tavo
