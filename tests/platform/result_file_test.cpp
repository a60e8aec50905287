#include "platform/result_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/concatenate.h"
#include "platform/directory_lock.h"
#include "tests/support/special_files.h"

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

    // A file that cannot grow (a file-size limit, as a full disk): in a child
    // process, so that the limit stays there.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1000, 1000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ResultFile h;
        h.open(path("full.fwd"));
        h << std::string(100000, 'x');
        const bool failed = !h.close() && !fs::exists(path("full.fwd")) && h.incomplete() == path("full.fwd");
        ::_exit(failed ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

// Whatever has the temporary name before a run (a link to another file, a
// pipe, a stale file) is removed and never written through or opened.
TEST_F(ResultFiles, TemporaryNameIsCreatedAnewNeverThroughALinkOrAPipe) {
    std::ofstream(path("victim.txt")) << "must stay";
    fs::create_symlink(path("victim.txt"), temporary_name(path("CHANGES.TXT")));
    ::mkfifo(temporary_name(path("B3.fwd")).c_str(), 0600);
    std::ofstream(temporary_name(path("B4.fwd"))) << "stale rows of a killed run";
    for (const std::string name : {"CHANGES.TXT", "B3.fwd", "B4.fwd"}) {
        ResultFile f;
        f.open(path(name));  // a pipe opened for writing would block here
        ASSERT_TRUE(f.good()) << name;
        f << "new";
        ASSERT_TRUE(f.close()) << name;
        EXPECT_EQ(content(path(name)), "new") << name;
        EXPECT_FALSE(fs::is_symlink(path(name))) << name;
    }
    EXPECT_EQ(content(path("victim.txt")), "must stay");
}

// A final name of 254 bytes is legal; its temporary name is cut to 255 bytes.
TEST_F(ResultFiles, TemporaryNameOfALongFinalNameFitsAFileName) {
    const std::string long_name = std::string(250, 'a') + ".fwd";
    const std::string temporary = temporary_name(path(long_name));
    EXPECT_EQ(fs::path(temporary).filename().string().size(), 255u);
    EXPECT_EQ(temporary.substr(temporary.size() - 4), ".tmp");
    ResultFile f;
    f.open(path(long_name));
    ASSERT_TRUE(f.good());
    f << "rows";
    ASSERT_TRUE(f.close());
    EXPECT_EQ(content(path(long_name)), "rows");
    // A name of multi-byte characters is cut between two of them.
    const std::string umlauts = path(std::string(8, 'x') + [] {
        std::string u;
        for (int i = 0; i < 123; ++i) u += "\xc3\xa4";
        return u;
    }());
    const std::string cut = fs::path(temporary_name(umlauts)).filename().string();
    EXPECT_LE(cut.size(), 255u);
    EXPECT_EQ((cut.size() - 4 - 8) % 2, 0u) << "a character is cut in two";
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

// A file replaced whole: a link, a pipe or a stale file at its temporary
// name is removed, never written through or opened; the old content stays
// when the new one cannot be written, and an uncommitted file leaves nothing.
TEST_F(ResultFiles, ReplacedFilesAreWrittenUnderANewTemporaryFileOfTheProcess) {
    std::ofstream(path("victim.txt")) << "must stay";
    struct Planted {
        const char* name;
        int kind;  // 0 link, 1 pipe, 2 stale file
    };
    for (const Planted& p : {Planted{"a.ini", 0}, Planted{"b.ini", 1}, Planted{"c.ini", 2}}) {
        const std::string temporary = process_temporary_name(path(p.name));
        EXPECT_NE(temporary.find(concatenate({".tavo-", std::to_string(::getpid()), "-"})), std::string::npos);
        if (p.kind == 0) fs::create_symlink(path("victim.txt"), temporary);
        if (p.kind == 1) {
            ASSERT_EQ(::mkfifo(temporary.c_str(), 0600), 0);
        }
        if (p.kind == 2) std::ofstream(temporary) << "stale";
        std::string error;
        ASSERT_TRUE(replace_file_contents(path(p.name), "new", error)) << p.name << ": " << error;
        EXPECT_EQ(content(path(p.name)), "new") << p.name;
        EXPECT_FALSE(fs::exists(fs::symlink_status(temporary))) << p.name;
    }
    EXPECT_EQ(content(path("victim.txt")), "must stay");
    // A directory at the temporary name: the old content stays, the error names the file.
    std::ofstream(path("d.ini")) << "old";
    fs::create_directory(process_temporary_name(path("d.ini")));
    std::string error;
    EXPECT_FALSE(replace_file_contents(path("d.ini"), "new", error));
    EXPECT_NE(error.find(process_temporary_name(path("d.ini"))), std::string::npos) << error;
    EXPECT_EQ(content(path("d.ini")), "old");
    // Written and never committed: nothing is left, the old content stays.
    {
        ReplacementFile f;
        ASSERT_TRUE(f.write(path("e.ini"), "new", error)) << error;
        EXPECT_EQ(content(process_temporary_name(path("e.ini"))), "new");
    }
    EXPECT_FALSE(fs::exists(path("e.ini")));
    EXPECT_FALSE(fs::exists(process_temporary_name(path("e.ini"))));
}

// The temporary name of a replaced file carries the program's mark, the
// process id and a random part that stays the same within the process.
TEST_F(ResultFiles, ProcessTemporaryNamesCarryTheMarkTheProcessIdAndARandomPart) {
    const std::string temporary = process_temporary_name(path("B3.inv"));
    const std::string prefix = path("B3.inv") + ".tavo-" + std::to_string(::getpid()) + "-";
    ASSERT_EQ(temporary.substr(0, prefix.size()), prefix) << temporary;
    const std::string random = temporary.substr(prefix.size());
    ASSERT_EQ(random.size(), 12u) << temporary;
    EXPECT_EQ(random.substr(8), ".tmp");
    EXPECT_EQ(random.find_first_not_of("0123456789abcdef"), 8u) << temporary;
    EXPECT_EQ(process_temporary_name(path("B3.inv")), temporary);
    // A long name is cut before the mark, within a file name's 255 bytes.
    const std::string long_temporary = process_temporary_name(path(std::string(250, 'a') + ".fit"));
    EXPECT_EQ(fs::path(long_temporary).filename().string().size(), 255u);
    EXPECT_EQ(long_temporary.substr(long_temporary.size() - random.size()), random);
}

// The temporary file of a process that no longer runs is removed by the next
// replacement written into its folder; those of live processes, of this
// process, files of the user's that merely end in ".<digits>.tmp", the
// temporaries of the older scheme, and what is not a regular file stay.
TEST_F(ResultFiles, StaleTemporariesOfEndedProcessesAreRemovedByTheNextWrite) {
    const pid_t ended = ::fork();
    if (ended == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    int wake[2];
    ASSERT_EQ(::pipe(wake), 0);
    const pid_t live = ::fork();
    if (live == 0) {
        char c;
        (void)::read(wake[0], &c, 1);
        ::_exit(0);
    }
    const std::string dead_id = std::to_string(ended), live_id = std::to_string(live);
    const std::string own = fs::path(process_temporary_name(path("own.bmp"))).filename().string();
    const struct {
        std::string name;
        bool removed;
    } planted[] = {
        {"TAVO4.INI.tavo-" + dead_id + "-0123abcd.tmp", true},
        {"result.fit.tavo-" + dead_id + "-ffffffff.tmp", true},
        {"result.fit.tavo-" + live_id + "-0123abcd.tmp", false},
        {own, false},
        {"CHANGES.TXT.tmp", false},  // a series' table, kept on purpose
        // Files of the user's named like temporaries by chance.
        {"survey.20240105.tmp", false},
        {"x.123.tmp", false},
        {"lake.99999.tmp", false},
        {"lake." + dead_id + ".tmp", false},
        {"TAVO4.INI." + dead_id + ".tmp", false},  // of the older scheme: may stay
        {"notes." + dead_id + "x.tmp", false},
        {dead_id + ".tmp", false},
        {".tavo-" + dead_id + "-0123abcd.tmp", false},
        {"a.tavo-" + dead_id + "-0123ABCD.tmp", false},
        {"a.tavo-" + dead_id + "-0123abc.tmp", false},
        {"a.tavo-" + dead_id + "-0123abcde.tmp", false},
        {"a.tavo-" + dead_id + "x-0123abcd.tmp", false},
        {"a.tavo--0123abcd.tmp", false},
        {"a.tavo-" + dead_id + "-0123abcd.tmp.txt", false},
    };
    for (const auto& p : planted) std::ofstream(path(p.name)) << "partial";
    std::ofstream(path("victim.txt")) << "must stay";
    fs::create_symlink(path("victim.txt"), path("link.tavo-" + dead_id + "-0123abcd.tmp"));
    fs::create_directory(path("folder.tavo-" + dead_id + "-0123abcd.tmp"));
    ASSERT_EQ(::mkfifo(path("pipe.tavo-" + dead_id + "-0123abcd.tmp").c_str(), 0600), 0);
    std::string error;
    ASSERT_TRUE(replace_file_contents(path("new.txt"), "new", error)) << error;
    for (const auto& p : planted) EXPECT_EQ(fs::exists(path(p.name)), !p.removed) << p.name;
    EXPECT_TRUE(fs::is_symlink(path("link.tavo-" + dead_id + "-0123abcd.tmp")));
    EXPECT_TRUE(fs::is_directory(path("folder.tavo-" + dead_id + "-0123abcd.tmp")));
    EXPECT_TRUE(fs::is_fifo(path("pipe.tavo-" + dead_id + "-0123abcd.tmp")));
    EXPECT_EQ(content(path("victim.txt")), "must stay");
    ASSERT_EQ(::write(wake[1], "x", 1), 1);
    ::waitpid(live, nullptr, 0);
    ::close(wake[0]);
    ::close(wake[1]);
}

// What stands at the final name of a table (a ResultFile) or of a replaced
// file (a ReplacementFile) and is not a file, or a link to such a thing, is
// refused with a message that names the file and what stands there; it stays
// what it was, and nothing is left beside it.
TEST_F(ResultFiles, NoFolderPipeSocketDeviceOrLinkToOneIsReplacedAndTheRefusalSaysWhatStandsThere) {
    int number = 0;
    for (const auto& c : testing_support::special_cases()) {
        ++number;
        for (const bool table : {true, false}) {
            const std::string name = path("out" + std::to_string(number) + (table ? ".inv" : ".ini"));
            testing_support::remove_special(name);
            if (!testing_support::plant_special(c, name)) {
                ASSERT_TRUE(testing_support::device_not_allowed(c)) << name;
                continue;  // devices cannot be made without privilege
            }
            const auto before = testing_support::special_types(name);
            std::string error;
            if (table) {
                ResultFile f;
                f.open(name);
                EXPECT_FALSE(f.good()) << name;
                error = f.error();
                f.discard();
                EXPECT_EQ(error, "Cannot create file " + name + ": " + c.words + " has that name, not a file");
                EXPECT_FALSE(fs::exists(fs::symlink_status(temporary_name(name)))) << name;
            } else {
                EXPECT_FALSE(replace_file_contents(name, "new", error)) << name;
                EXPECT_EQ(error, "Cannot write file " + name + ": " + c.words + " has that name, not a file");
                EXPECT_FALSE(fs::exists(fs::symlink_status(process_temporary_name(name)))) << name;
            }
            EXPECT_EQ(testing_support::special_types(name), before) << name;
            testing_support::remove_special(name);
        }
    }
}

// When the temporary name is the obstacle, the refusal names the temporary
// file and what stands there; the final name keeps what it held.
TEST_F(ResultFiles, AFolderAtTheTemporaryNameIsNamedInTheRefusal) {
    std::ofstream(path("B3.inv")) << "old";
    fs::create_directory(temporary_name(path("B3.inv")));
    ResultFile f;
    f.open(path("B3.inv"));
    EXPECT_FALSE(f.good());
    EXPECT_EQ(f.error(), "Cannot create file " + temporary_name(path("B3.inv")) + " (the temporary file of " +
                             path("B3.inv") + "): a folder has that name, not a file");
    f.discard();
    EXPECT_TRUE(fs::is_directory(temporary_name(path("B3.inv"))));

    std::ofstream(path("TAVO4.INI")) << "old";
    fs::create_directory(process_temporary_name(path("TAVO4.INI")));
    std::string error;
    EXPECT_FALSE(replace_file_contents(path("TAVO4.INI"), "new", error));
    EXPECT_EQ(error, "Cannot create file " + process_temporary_name(path("TAVO4.INI")) + " (the temporary file of " +
                         path("TAVO4.INI") + "): a folder has that name, not a file");
    EXPECT_EQ(content(path("TAVO4.INI")), "old");
    EXPECT_TRUE(fs::is_directory(process_temporary_name(path("TAVO4.INI"))));
}

// A folder, a pipe or a device under the name is refused with a message that
// names it, and stays what it is; nothing is left beside it.
TEST_F(ResultFiles, AFolderPipeOrDeviceIsNeverReplaced) {
    fs::create_directory(path("folder.ini"));
    ASSERT_EQ(::mkfifo(path("pipe.ini").c_str(), 0600), 0);
    const struct {
        std::string path, refusal;
        fs::file_type type;
    } cases[] = {
        {path("folder.ini"), "a folder has that name", fs::file_type::directory},
        {path("pipe.ini"), "a named pipe has that name", fs::file_type::fifo},
        {"/dev/null", "a device has that name", fs::file_type::character},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(replace_file_contents(c.path, "new", error)) << c.path;
        EXPECT_EQ(error, "Cannot write file " + c.path + ": " + c.refusal + ", not a file");
        EXPECT_EQ(fs::status(c.path).type(), c.type) << c.path;
        EXPECT_FALSE(fs::exists(process_temporary_name(c.path))) << c.path;
    }
}

// The lock on a result name: a second lock is refused and names the holder;
// released, the lock file is gone; a lock file left by a killed run is taken
// over; a link, pipe or directory at the lock file's name is never followed
// or waited on, and the lock is refused as not made (not as busy).
TEST_F(ResultFiles, NameLockRefusesASecondHolderAndNeverFollowsWhatHasItsName) {
    const std::string result = path("lake_3p.fit");
    const std::string lock_file = NameLock::lock_file_name(result);
    EXPECT_EQ(lock_file, result + ".lock");
    NameLock first;
    ASSERT_TRUE(first.lock(result));
    EXPECT_TRUE(fs::exists(lock_file));
    NameLock second;
    EXPECT_FALSE(second.lock(result));
    EXPECT_TRUE(second.busy());
    EXPECT_EQ(second.holder(), static_cast<long>(::getpid()));
    first.unlock();
    EXPECT_FALSE(fs::exists(lock_file));
    std::ofstream(lock_file) << "";  // left by a run that was killed
    EXPECT_TRUE(second.lock(result));
    second.unlock();

    std::ofstream(path("victim.txt")) << "must stay";
    for (int kind = 0; kind < 3; ++kind) {
        fs::remove_all(lock_file);
        if (kind == 0) fs::create_symlink(path("victim.txt"), lock_file);
        if (kind == 1) {
            ASSERT_EQ(::mkfifo(lock_file.c_str(), 0600), 0);
        }
        if (kind == 2) fs::create_directory(lock_file);
        NameLock planted;
        EXPECT_FALSE(planted.lock(result)) << kind;
        EXPECT_FALSE(planted.busy()) << kind;
    }
    fs::remove_all(lock_file);
    EXPECT_EQ(content(path("victim.txt")), "must stay");
}

}  // namespace
}  // namespace tavo
