#include "ui/dialogs/file_picker.h"

#include "core/input_spectra.h"
#include "platform/paths.h"

namespace tavo {

SpectrumFileCopy file_copy(const Attr_spec& spec) {
    return {spec.FName, static_cast<uint16_t>(spec.Header), spec.XColumn, spec.YColumn};
}

std::string picker_filter(const std::string& file_name) {
    const std::string name = file_name_part(file_name);
    const std::size_t dot = name.rfind('.');
    const std::string ext = dot == std::string::npos ? "" : name.substr(dot);
    return "*" + ext + "|*" + ext + "|*.* |*.*|";
}

std::optional<std::string> pick_file(Services& services, const std::string& title, const std::string& current,
                                     std::size_t max_length) {
    std::optional<std::string> chosen = services.choose_open_file_named(title, current, picker_filter(current));
    if (!chosen || chosen->empty()) return std::nullopt;
    if (chosen->size() > max_length) chosen->resize(max_length);
    return chosen;
}

std::optional<std::string> commit_file(State& s, Attr_spec& spec, const SpectrumFileCopy& c) {
    const bool changed = c.name != spec.FName || c.header != spec.Header || c.x_column != spec.XColumn ||
                         c.y_column != spec.YColumn;
    spec.FName = c.name;
    spec.Header = c.header;
    spec.XColumn = static_cast<uint8_t>(c.x_column);
    spec.YColumn = static_cast<uint8_t>(c.y_column);
    if (!changed || read_model_spectrum(s, spec)) return std::nullopt;
    return s.msg_input_error.empty() ? "ERROR reading file " + spec.FName : s.msg_input_error;
}

}  // namespace tavo
