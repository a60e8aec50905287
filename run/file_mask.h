#pragma once
// The files that a mask such as "results\*.fwd" selects: a directory and a
// file name with the wildcards "*" and "?".

#include <string>
#include <vector>

namespace tavo {

// True when name matches the pattern; "*" stands for any run of characters,
// "?" for one character. Letters compare without regard to case, as the file
// names of the settings files' home system do.
bool wildcard_match(const std::string& pattern, const std::string& name);

// The names (without directory) of the regular files in directory that match
// pattern, sorted by byte value: a snapshot, so that files written later are
// not seen and the order does not depend on the file system. A missing
// directory gives an empty list; one that cannot be read (not a directory,
// no permission) throws std::runtime_error naming it and the reason.
std::vector<std::string> matching_files(const std::string& directory, const std::string& pattern);

}  // namespace tavo
