// Every reader of the program against what may stand at an input's name
// instead of a file: a named pipe, a socket, a device, a folder, a link to
// each, a link to /dev/zero, and a file larger than its kind can sensibly be.
// Each must give up at once, saying what it found. Each reader runs in a
// child process that is killed after a second, so that a reader that waits
// on a pipe or reads /dev/zero without end fails its case and cannot hang
// the suite.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/ini_file.h"
#include "core/input_spectra.h"
#include "core/spectrum_file.h"
#include "image/calval.h"
#include "image/envi_header.h"
#include "image/header_info.h"
#include "image/image_error.h"
#include "image/preview.h"
#include "image/raw_image.h"
#include "image/resample.h"
#include "platform/input_file.h"
#include "tests/support/scripted_services.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;

// What the reader says: its exception's text, or the text it reports.
using Reader = std::function<std::string(State&, const std::string& path)>;

// Runs read in a child process; its message, or nothing when the child has
// not ended within a second (it is killed then).
std::optional<std::string> message_within_a_second(const std::function<std::string()>& read) {
    int channel[2];
    if (::pipe(channel) != 0) return std::string("pipe() failed");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        std::string text;
        try {
            text = read();
        } catch (const std::exception& e) {
            text = e.what();
        }
        const char* p = text.data();
        std::size_t left = text.size();
        while (left > 0) {
            const ssize_t n = ::write(channel[1], p, left);
            if (n <= 0) break;
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string text;
    bool ended = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (!ended) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd wait{channel[0], POLLIN, 0};
        if (::poll(&wait, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[4096];
        const ssize_t n = ::read(channel[0], buffer, sizeof buffer);
        if (n <= 0) ended = true;
        else text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(channel[0]);
    if (!ended) ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!ended) return std::nullopt;
    return text;
}

// The kinds of things planted at an input's name, and what the reader must say of each.
struct Kind {
    const char* name;
    const char* reason;
    bool oversized;  // a regular file one byte larger than the reader's limit
};

const Kind kinds[] = {
    {"pipe", "is a named pipe, not a file", false},
    {"socket", "is a socket, not a file", false},
    {"folder", "is a folder, not a file", false},
    {"link to pipe", "is a link to a named pipe, not a file", false},
    {"link to socket", "is a link to a socket, not a file", false},
    {"link to folder", "is a link to a folder, not a file", false},
    {"link to /dev/null", "is a link to a device, not a file", false},
    {"link to /dev/zero", "is a link to a device, not a file", false},
    {"oversized", "", true},
};

// Plants the kind at path; the targets of the links stand beside it.
void plant(const Kind& kind, const std::string& path, int64_t limit) {
    const std::string name = kind.name;
    const std::string target = name.rfind("link to /", 0) == 0 ? name.substr(8) : path + ".target";
    const std::string kind_of_target = name.rfind("link to ", 0) == 0 ? name.substr(8) : name;
    const std::string at = name.rfind("link to ", 0) == 0 ? target : path;
    if (kind_of_target == "pipe") {
        ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0) << at;
    }
    if (kind_of_target == "folder") fs::create_directory(at);
    if (kind_of_target == "socket") {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(at.size(), sizeof address.sun_path) << at;
        at.copy(address.sun_path, at.size());
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << at;
        ::close(fd);
    }
    if (kind.oversized) {
        // A sparse file: its size, not its bytes, is what is refused.
        { std::ofstream(path, std::ios::binary) << "x"; }
        fs::resize_file(path, static_cast<uintmax_t>(limit + 1));
    }
    if (name.rfind("link to ", 0) == 0) fs::create_symlink(target, path);
}

struct ReaderCase {
    const char* reader;
    std::string input;  // the name planted, in the test folder
    int64_t limit;      // its size limit; unlimited_input_bytes: no oversized case
    std::string prefix; // the message names the file so: prefix + path + " " + reason
    Reader read;
};

// A short name: a socket's path must fit into 108 characters.
class InputKinds : public ::testing::Test {
  protected:
    InputKinds() : dir_("/tmp/tavo_kinds_" + std::to_string(::getpid())) {
        fs::remove_all(dir_);
        fs::create_directories(dir_ + "/data/resample");
    }
    ~InputKinds() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    std::string dir_;
};

std::string spectrum_message(State& s, const std::string& path, bool tab_flag) {
    Attr_spec spec;
    int rows = 0;
    if (read_spectrum_file(s, spec, path, 1, 2, 1, rows, tab_flag) != spectrum_not_found) return "read";
    return missing_file_message(path, s.session.path_exe);
}

TEST_F(InputKinds, EveryReaderRefusesAtOnceWhatIsNoFileSayingWhatItIs) {
    const RawImageLayout layout{2, 2, 2, 0, 4, interleave_bil};
    const std::vector<ReaderCase> readers = {
        {"raw image", "image.bil", unlimited_input_bytes, "Image file ",
         [&](State&, const std::string& path) {
             RawImage image(path, layout);
             return std::string("opened");
         }},
        {"header of an image", "image.hdr", max_header_bytes, "ENVI header ",
         [](State& s, const std::string& path) {
             read_image_header_info(s, path.substr(0, path.size() - 4) + ".bil");
             return std::string("read");
         }},
        {"header read into the settings", "image.hdr", max_header_bytes, "ENVI header ",
         [](State& s, const std::string& path) {
             testing_support::ScriptedServices services;
             EnviHeader(s, services).Read_Envi_Header(path.substr(0, path.size() - 4) + ".bil");
             return std::string("read");
         }},
        {"spectrum file with tabs", "aW.txt", max_spectrum_file_bytes, "ERROR: File ",
         [](State& s, const std::string& path) { return spectrum_message(s, path, true); }},
        {"spectrum file with blanks", "aW.txt", max_spectrum_file_bytes, "ERROR: File ",
         [](State& s, const std::string& path) { return spectrum_message(s, path, false); }},
        {"measurement for the day of year", "meas.txt", max_spectrum_file_bytes, "ERROR: File ",
         [](State& s, const std::string& path) {
             read_day_of_year(s, path);
             return std::string("read");
         }},
        {"settings file", "TAVO4.INI", max_settings_file_bytes, "Settings file ",
         [](State& s, const std::string& path) {
             read_INI_file(s, {path});
             return std::string("read");
         }},
        {"colour table", "colours.lut", unlimited_input_bytes, "Colour table ",
         [](State& s, const std::string& path) {
             read_LUT_file(s, path);
             return std::string("read");
         }},
        // The tables report only that they were not read; the window names the reason.
        {"calibration points", "points.txt", max_table_bytes, "",
         [](State& s, const std::string& path) {
             s.image.CalVal_points->FName = path;
             return std::string(read_CalVal_points(s, *s.image.CalVal_points) ? "read" : "refused");
         }},
        {"heat-map table", "table.txt", max_table_bytes, "",
         [](State& s, const std::string& path) {
             s.image.CalVal_table->FName = path;
             return std::string(read_heatmap_table(s, *s.image.CalVal_table) ? "read" : "refused");
         }},
        {"resampled spectrum", "data/resample/aW.txt", max_spectrum_file_bytes, "",
         [](State& s, const std::string& path) {
             Attr_spec spec;
             spec.FName = "aW.txt";
             return std::string(read_resampled_spectrum(s, fs::path(path).parent_path().string(), spec, 1, 10)
                                    ? "read"
                                    : "refused");
         }},
    };
    for (const ReaderCase& reader : readers) {
        for (const Kind& kind : kinds) {
            if (kind.oversized && reader.limit == unlimited_input_bytes) continue;
            const std::string path = dir_ + "/" + reader.input;
            plant(kind, path, reader.limit);
            const std::string reason =
                kind.oversized ? "has " + std::to_string(reader.limit + 1) + " bytes, more than the " +
                                     std::to_string(reader.limit) + " such a file may have"
                               : std::string(kind.reason);
            const std::optional<std::string> message = message_within_a_second([&] {
                State s;
                s.session.path_exe = dir_ + "/";
                return reader.read(s, path);
            });
            if (!message) {
                ADD_FAILURE() << reader.reader << ", " << kind.name << ": still reading after a second";
            } else if (reader.prefix.empty()) {
                EXPECT_EQ(*message, "refused") << reader.reader << ", " << kind.name;
            } else {
                EXPECT_NE(message->find(reader.prefix + path + " " + reason), std::string::npos)
                    << reader.reader << ", " << kind.name << ": " << *message;
            }
            std::error_code ignored;
            fs::remove_all(path, ignored);
            fs::remove_all(path + ".target", ignored);
        }
    }
}

// A device given by its own name is refused like a link to one.
TEST_F(InputKinds, ADeviceByItsOwnNameIsRefused) {
    const std::optional<std::string> spectrum = message_within_a_second([&] {
        State s;
        s.session.path_exe = dir_ + "/";
        return spectrum_message(s, "/dev/null", true);
    });
    ASSERT_TRUE(spectrum);
    EXPECT_EQ(*spectrum, "ERROR: File /dev/null is a device, not a file");
    const std::optional<std::string> settings = message_within_a_second([&] {
        State s;
        read_INI_file(s, {"/dev/zero"});
        return std::string("read");
    });
    ASSERT_TRUE(settings);
    EXPECT_EQ(*settings, "Settings file /dev/zero is a device, not a file");
    const std::optional<std::string> image = message_within_a_second([&] {
        RawImage raw("/dev/zero", RawImageLayout{2, 2, 2, 0, 4, interleave_bil});
        return std::string("opened");
    });
    ASSERT_TRUE(image);
    EXPECT_EQ(*image, "Image file /dev/zero is a device, not a file");
}

// A file within the limit is read by the same readers: the refusals above come from the kind, not the name.
TEST_F(InputKinds, ARegularFileAtTheLimitIsRead) {
    const std::string path = dir_ + "/aW.txt";
    { std::ofstream(path, std::ios::binary) << "aW\n400\t1\n500\t2\n600\t3\n"; }
    fs::resize_file(path, static_cast<uintmax_t>(max_spectrum_file_bytes));
    State s;
    s.session.path_exe = dir_ + "/";
    EXPECT_EQ(spectrum_message(s, path, true), "read");
}

}  // namespace
}  // namespace tavo
