#pragma once
// Runs small Python scripts of the interoperability tests with the system's
// interpreter, which has the Debian packages python3-gdal and python3-spectral.

#include <string>

#include "tests/core/temp_dir.h"

namespace tavo::test {

// Runs script (written to check.py in dir) and returns its output with
// stderr; ok is false when the interpreter exits non-zero.
std::string run_python(const testing_support::TempDir& dir, const std::string& script, bool& ok);
// True when the interpreter can import module.
bool python_module_present(const testing_support::TempDir& dir, const std::string& module);

}  // namespace tavo::test
