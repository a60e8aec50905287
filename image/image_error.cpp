#include "image/image_error.h"

#include <filesystem>

#include "image/envi_header.h"
#include "platform/result_file.h"

namespace tavo {

std::string replacing_temporary_name(const std::string& path) {
    // The process id keeps two programs that write the same file (two runs on
    // one program directory) from writing into one temporary file.
    return process_temporary_name(path);
}

void write_file_replacing(const std::string& path, const std::string& bytes) {
    std::string error;
    if (!replace_file_contents(path, bytes, error)) throw ImageFormatError(error);
}

std::vector<RunFile> image_files(const std::string& path, const std::string& what) {
    return {{path, what},
            {replace_extension(path, ".hdr"), "the header of " + what},
            {path + ".hdr", "the header of " + what}};
}

bool same_file(const std::string& a, const std::string& b) {
    if (a == b) return true;
    std::error_code error;
    return std::filesystem::equivalent(a, b, error) && !error;
}

void refuse_outputs_over_inputs(const std::string& subject, const std::vector<RunFile>& outputs,
                                const std::vector<RunFile>& inputs, const std::string& ending) {
    for (const RunFile& out : outputs)
        for (const RunFile& in : inputs)
            if (same_file(out.path, in.path))
                throw ImageFormatError(subject + " would write its " + out.what + " " + out.path + " over " + in.what +
                                       " " + in.path + ". " + ending);
    for (std::size_t i = 0; i < outputs.size(); ++i)
        for (std::size_t k = i + 1; k < outputs.size(); ++k)
            if (same_file(outputs[i].path, outputs[k].path))
                throw ImageFormatError(subject + " would write its " + outputs[i].what + " and its " +
                                       outputs[k].what + " under one name, " + outputs[i].path + ". " + ending);
    refuse_non_file_outputs(outputs, ending);
}

void refuse_non_file_outputs(const std::vector<RunFile>& outputs, const std::string& ending) {
    // Checked before the first file is written: a run must not leave half
    // of its files and then find a pipe or a folder where the rest belongs.
    for (const RunFile& out : outputs) {
        const std::string refusal = refusal_of_non_file(out.path);
        if (!refusal.empty()) throw ImageFormatError(refusal + ". " + ending);
    }
}

}  // namespace tavo
