#pragma once
// Paths on Linux: "\" and "/" both separate names, and a relative path is
// taken relative to the program directory.

#include <string>

namespace tavo {

// True for "/" and "\", the two separators accepted in settings and dialogs.
bool is_path_separator(char c);
// The name after the last separator ("dir\a.txt" -> "a.txt").
std::string file_name_part(const std::string& path);
// The directory part including its trailing separator ("dir/a.txt" -> "dir/"); empty if none.
std::string directory_part(const std::string& path);
// The path with every "\" turned into "/".
std::string to_native_separators(const std::string& path);
// Joins a directory and a name with exactly one "/" between them.
std::string join_path(const std::string& directory, const std::string& name);
// A path as the file system needs it: native separators, and relative paths
// taken relative to base_dir (normally path_exe).
std::string resolve_path(const std::string& base_dir, const std::string& path);
// True when the path names an existing directory.
bool directory_exists(const std::string& path);
// True when something of any kind (file, directory, device, pipe) exists at the path.
bool path_exists(const std::string& path);
// True when the path names an existing regular file (after symbolic links).
bool file_exists(const std::string& path);
// Creates the last level of a directory path when it is missing; the parent
// must exist. Returns true when the directory exists afterwards.
bool create_last_directory_level(const std::string& path);
// Directory of the running executable with a trailing "/"; "./" when unknown.
std::string executable_directory();

}  // namespace tavo
