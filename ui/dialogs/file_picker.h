#pragma once
// What the dialogs share about a spectrum file they edit: its name and
// format as working copies, the file picker, and the commit that reads the
// file again when its name or format changed.

#include <cstdint>
#include <optional>
#include <string>

#include "core/state.h"
#include "platform/services.h"

namespace tavo {

// Name and format of a spectrum file as a dialog edits them.
struct SpectrumFileCopy {
    std::string name;
    uint16_t header = 0, x_column = 0, y_column = 0;
    bool operator==(const SpectrumFileCopy&) const = default;
};

// The working copy of a spectrum record's file.
SpectrumFileCopy file_copy(const Attr_spec& spec);

// Columns are stored in one byte: a dialog takes columns up to this.
inline constexpr int64_t max_column = 255;
inline constexpr int64_t max_header_lines = 65535;

// The picker's filter for a file name: "*.ext|*.ext|*.* |*.*|" with the
// name's extension (empty when it has none).
std::string picker_filter(const std::string& file_name);

// The name a picker stores for a chosen path: a path inside the program
// directory path_exe relative to it, with "/" separators ("data/noise.txt";
// "." for path_exe itself), so that the settings keep working when the
// program's folder moves; any other path unchanged.
std::string stored_path(const std::string& path_exe, const std::string& chosen);

// The file picker: a file-open dialog with the title, starting at the
// current name (relative names below path_exe) and the filter of its
// extension; the chosen path as stored_path gives it (cut to max_length
// characters), or nothing.
std::optional<std::string> pick_file(Services& services, const std::string& path_exe, const std::string& title,
                                     const std::string& current, std::size_t max_length = std::string::npos);

// The directory picker: the directory chooser with the title, starting at
// current (relative below path_exe); the chosen directory as stored_path
// gives it, or nothing.
std::optional<std::string> pick_directory(Services& services, const std::string& path_exe, const std::string& title,
                                          const std::string& current);

// Stores the copy into the record; when the name or the format changed, the
// spectrum is read again from its file and regridded. Returns the error
// message of a failed read (it names the file), else nothing.
std::optional<std::string> commit_file(State& s, Attr_spec& spec, const SpectrumFileCopy& copy);

}  // namespace tavo
