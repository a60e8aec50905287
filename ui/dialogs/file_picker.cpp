/*
 * Turns paths picked in a dialog into the names the settings keep, and moves an edited file name
 * and format back into its spectrum record. pick_file and pick_directory ask the services for a
 * path and hand the answer to stored_path, which compares it with the program directory in the
 * form comparable_path gives. The record stays untouched until commit_file, which reads the
 * spectrum again if something differs.
 */
#include "ui/dialogs/file_picker.h"

#include <filesystem>

#include "core/input_spectra.h"
#include "platform/paths.h"

namespace tavo {

SpectrumFileCopy file_copy(const Attr_spec& spec) {
    return {spec.FName, static_cast<uint16_t>(spec.Header), spec.XColumn, spec.YColumn};
}

std::string picker_filter(const std::string& file_name) {
    const std::string name = file_name_part(file_name);
    // The dot is sought in the file name part alone, so one in a directory name does not count:
    // "a.b/noise.txt" gives "*.txt|*.txt|*.* |*.*|".
    const std::size_t dot = name.rfind('.');
    const std::string ext = dot == std::string::npos ? "" : name.substr(dot);
    return "*" + ext + "|*" + ext + "|*.* |*.*|";
}

namespace {

// An absolute path with "." and ".." resolved and symbolic links followed:
// all of them for a directory taken whole, those of its directory for a
// picked name (a link picked keeps its own name). The path itself when that fails.
std::filesystem::path comparable_path(const std::string& path, bool whole) {
    namespace fs = std::filesystem;
    std::string text = to_native_separators(path);
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    std::error_code ec;
    fs::path p = fs::absolute(fs::path(text), ec);
    if (ec) return fs::path(text);
    p = p.lexically_normal();
    // Normalizing "/opt/x/." leaves "/opt/x/", whose last part is empty; dropping it lets the
    // directory compare equal to "/opt/x". The default "./" takes this way.
    if (!p.has_filename()) p = p.parent_path();
    if (whole) {
        const fs::path all = fs::weakly_canonical(p, ec);
        return ec ? p : all;
    }
    const fs::path dir = fs::weakly_canonical(p.parent_path(), ec);
    return ec ? p : dir / p.filename();
}

}  // namespace

std::string stored_path(const std::string& path_exe, const std::string& chosen) {
    // A relative name is already taken below the program directory.
    if (chosen.empty() || !is_path_separator(chosen.front())) return chosen;
    const std::filesystem::path file = comparable_path(chosen, false);
    const std::filesystem::path base = comparable_path(path_exe.empty() ? "./" : path_exe, true);
    if (file == base) return ".";
    const std::filesystem::path relative = file.lexically_relative(base);
    // For the base "/opt/x", the file "/opt/y/a.txt" comes out as "../y/a.txt"; the leading ".."
    // marks it as outside, and the path is returned as chosen.
    if (relative.empty() || *relative.begin() == "..") return chosen;
    return relative.generic_string();
}

std::optional<std::string> pick_file(Services& services, const std::string& path_exe, const std::string& title,
                                     const std::string& current, std::size_t max_length) {
    std::optional<std::string> chosen = services.choose_open_file_named(
        title, current.empty() ? current : resolve_path(path_exe, current), picker_filter(current));
    if (!chosen || chosen->empty()) return std::nullopt;
    std::string stored = stored_path(path_exe, *chosen);
    if (stored.size() > max_length) stored.resize(max_length);
    return stored;
}

std::optional<std::string> pick_directory(Services& services, const std::string& path_exe, const std::string& title,
                                          const std::string& current) {
    const std::optional<std::string> chosen = services.choose_directory(title, resolve_path(path_exe, current));
    if (!chosen || chosen->empty()) return std::nullopt;
    return stored_path(path_exe, *chosen);
}

std::optional<std::string> commit_file(State& s, Attr_spec& spec, const SpectrumFileCopy& c) {
    // Compared before the assignments below, which would make both sides equal.
    const bool changed = c.name != spec.FName || c.header != spec.Header || c.x_column != spec.XColumn ||
                         c.y_column != spec.YColumn;
    spec.FName = c.name;
    spec.Header = c.header;
    spec.XColumn = static_cast<uint8_t>(c.x_column);
    spec.YColumn = static_cast<uint8_t>(c.y_column);
    if (!changed || read_model_spectrum(s, spec)) return std::nullopt;
    // The record keeps the new name and format even though the read failed.
    return s.run.msg_input_error.empty() ? "ERROR reading file " + spec.FName : s.run.msg_input_error;
}

}  // namespace tavo
