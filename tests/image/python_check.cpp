/*
 * Writes a script into the test's temporary directory, runs it through a shell pipe and hands back
 * the merged output with a success flag. The module probe takes the same path with a one-line
 * import as its script.
 */
#include "tests/image/python_check.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace tavo::test {

namespace {

// The Debian interpreter has the Debian packages; another one on the path may not.
std::string python() { return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3"; }

}  // namespace

std::string run_python(const testing_support::TempDir& dir, const std::string& script, bool& ok) {
    const std::string path = dir.write("check.py", script);
    const std::string command = python() + " '" + path + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    if (pipe == nullptr) {
        ok = false;
        return out;
    }
    std::array<char, 256> buf{};
    while (fgets(buf.data(), static_cast<int>(buf.size()), pipe) != nullptr) out += buf.data();
    // pclose gives the child's wait status, so a non-zero exit and death by a signal both clear
    // ok.
    ok = pclose(pipe) == 0;
    return out;
}

bool python_module_present(const testing_support::TempDir& dir, const std::string& module) {
    bool ok = false;
    run_python(dir, "import " + module + "\n", ok);
    return ok;
}

}  // namespace tavo::test
