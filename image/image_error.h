#pragma once
// Errors of the image layer and the one way its files are written.

#include <stdexcept>
#include <string>
#include <vector>

namespace tavo {

// A header, image file or result file that the program refuses or cannot
// write; what() names the file, the key and the value (or the sizes).
class ImageFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The temporary name write_file_replacing writes path under: path followed
// by the process id and ".tmp", cut to fit a file name.
std::string replacing_temporary_name(const std::string& path);

// Writes bytes to a new temporary file beside path (replacing_temporary_name,
// created exclusively: a stale file, link or pipe of that name is removed,
// never followed) and renames it to path, so that an existing file is
// replaced only by complete content. Throws ImageFormatError naming the path
// and the reason when the file cannot be written or renamed.
void write_file_replacing(const std::string& path, const std::string& bytes);

// A file that a run reads or writes, with what it is to the run ("the input
// image", "header").
struct RunFile {
    std::string path;
    std::string what;
};

// The input image at path and the two names its header may have ("x.hdr",
// "x.bil.hdr"), each described as what or "the header of " + what.
std::vector<RunFile> image_files(const std::string& path, const std::string& what);

// Two names of one file: the same path, or (both existing) the same file
// reached another way (a link, "./", a hard link).
bool same_file(const std::string& a, const std::string& b);

// Refuses, before a run writes anything, an output that is one of its inputs
// or another of its outputs: throws ImageFormatError "<subject> would write
// its <what> <output> over <input's what> <input>." (or "... its <what> and
// its <what> under one name, <output>.") followed by " " + ending; then
// refuse_non_file_outputs.
void refuse_outputs_over_inputs(const std::string& subject, const std::vector<RunFile>& outputs,
                                const std::vector<RunFile>& inputs, const std::string& ending);

// Refuses, before a run writes anything, an output name where a folder, a
// named pipe, a socket, a device or a link to one stands: throws
// ImageFormatError with refusal_of_non_file's message, ". " and ending.
void refuse_non_file_outputs(const std::vector<RunFile>& outputs, const std::string& ending);

}  // namespace tavo
