/*
 * Checks how input files are opened and read under a size limit. The fixture gives each test a
 * scratch folder, in which the tests plant files, pipes, folders and links. The same names then go
 * through open_input_file, read_input_file and input_refusal, which must agree on status and
 * reason.
 */
#include "platform/input_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace tavo {
namespace {

namespace fs = std::filesystem;

class InputFileTest : public ::testing::Test {
  protected:
    // The process id keeps test programs running at the same time apart; the removal clears what
    // an earlier process with the same id left.
    InputFileTest() : dir_(fs::temp_directory_path() / ("tavo_input_file_" + std::to_string(::getpid()))) {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    ~InputFileTest() override {
        // The overload with an error code does not throw on a failed removal, which in a
        // destructor would end the program.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    std::string write(const std::string& name, const std::string& content) const {
        // The unnamed stream is closed at the end of this statement, so the content is in the file
        // before the path is returned.
        std::ofstream(path(name), std::ios::binary) << content;
        return path(name);
    }
    fs::path dir_;
};

// The status and the reason for what stands at a name; a pipe opened
// without O_NONBLOCK would block this test for ever, so it must not hang.
TEST_F(InputFileTest, RefusesWhatIsNoRegularFileAndSaysWhatItIs) {
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
    fs::create_directory(path("folder"));
    fs::create_symlink(path("pipe"), path("link_pipe"));
    fs::create_symlink("/dev/zero", path("link_zero"));
    fs::create_symlink(path("nowhere"), path("dangling"));
    // A link to itself can never be resolved, which must be told apart from a link whose target is
    // absent.
    fs::create_symlink(path("loop"), path("loop"));
    write("small", "12345");
    struct Case {
        std::string name;
        int64_t limit;
        InputStatus status;
        std::string reason;
    } cases[] = {
        {path("pipe"), 100, InputStatus::refused, "is a named pipe, not a file"},
        {path("folder"), 100, InputStatus::refused, "is a folder, not a file"},
        {path("link_pipe"), 100, InputStatus::refused, "is a link to a named pipe, not a file"},
        {path("link_zero"), unlimited_input_bytes, InputStatus::refused, "is a link to a device, not a file"},
        {"/dev/null", unlimited_input_bytes, InputStatus::refused, "is a device, not a file"},
        {path("missing"), 100, InputStatus::missing, "not found"},
        {path("dangling"), 100, InputStatus::missing, "not found"},
        {path("loop"), 100, InputStatus::refused, "is a loop of links, not a file"},
        {path("small"), 4, InputStatus::refused, "has 5 bytes, more than the 4 such a file may have"},
        {path("small"), 5, InputStatus::opened, ""},
        {path("small"), unlimited_input_bytes, InputStatus::opened, ""},
    };
    for (const Case& c : cases) {
        const InputFile file = open_input_file(c.name, c.limit);
        EXPECT_EQ(file.status(), c.status) << c.name;
        EXPECT_EQ(file.reason(), c.reason) << c.name;
        // A descriptor is handed out only with the status opened.
        EXPECT_EQ(file.descriptor() >= 0, c.status == InputStatus::opened) << c.name;
        // Old text planted here shows that a refused or missing file empties the result instead of
        // leaving the previous content.
        std::string text = "old";
        std::string reason;
        EXPECT_EQ(read_input_file(c.name, c.limit, text, reason), c.status) << c.name;
        EXPECT_EQ(reason, c.reason) << c.name;
        EXPECT_EQ(text, c.status == InputStatus::opened ? "12345" : "") << c.name;
        if (c.status != InputStatus::missing) {
            EXPECT_EQ(input_refusal(c.name, c.limit), c.reason) << c.name;
        }
    }
}

// The descriptor reads blocking again, and a file read whole keeps every byte.
TEST_F(InputFileTest, ReadsTheWholeFileAndHandsOverABlockingDescriptor) {
    std::string content(100000, '\0');
    // Since 7 is odd, the pattern runs through all 256 byte values, so stopping at a NUL or
    // converting line ends would show.
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
    write("data", content);
    InputFile file = open_input_file(path("data"), unlimited_input_bytes);
    ASSERT_TRUE(file.is_open());
    EXPECT_EQ(file.size(), 100000);
    EXPECT_EQ(::fcntl(file.descriptor(), F_GETFL) & O_NONBLOCK, 0);
    // After release the object holds -1 and the caller owns the descriptor, hence the close below.
    const int fd = file.release();
    EXPECT_EQ(file.descriptor(), -1);
    ::close(fd);
    std::string text, reason;
    // The limit is inclusive: 100000 bytes pass a limit of 100000 and are refused at 99999.
    ASSERT_EQ(read_input_file(path("data"), 100000, text, reason), InputStatus::opened);
    EXPECT_EQ(text, content);
    ASSERT_EQ(read_input_file(path("data"), 99999, text, reason), InputStatus::refused);
    EXPECT_EQ(reason, "has 100000 bytes, more than the 99999 such a file may have");
}

}  // namespace
}  // namespace tavo
