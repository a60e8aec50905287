#pragma once
// A fresh directory per test, removed afterwards, so that test processes
// running side by side never share a file.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace tavo::testing_support {

class TempDir {
  public:
    TempDir() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = "tavo_";
        if (info != nullptr) name += std::string(info->test_suite_name()) + "_" + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        path_ = std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The directory with a trailing "/", as path_exe is kept.
    std::string dir() const { return path_.string() + "/"; }
    std::string path(const std::string& name) const { return (path_ / name).string(); }

    // Writes content byte for byte and returns the full path.
    std::string write(const std::string& name, const std::string& content) const {
        const auto p = path_ / name;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
        return p.string();
    }

    std::string read(const std::string& name) const {
        std::ifstream f(path_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }

  private:
    std::filesystem::path path_;
};

// Replaces every "\n" of text by the line end le ("\r\n", "\n" or "\r").
inline std::string with_line_ends(const std::string& text, const std::string& le) {
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += le;
        else
            out.push_back(c);
    }
    return out;
}

}  // namespace tavo::testing_support
