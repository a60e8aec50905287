#pragma once
// Start-up and shutdown of the program without its window: the shared state
// is built in a fixed order, and the settings are saved at the end when asked.

#include <stdexcept>
#include <string>
#include <vector>

#include "core/state.h"
#include "platform/services.h"

namespace tavo {

// A failure that ends the program during start-up; caption and text are
// what the message shows.
class StartupError : public std::runtime_error {
public:
    StartupError(const std::string& text, std::string caption)
        : std::runtime_error(text), caption_(std::move(caption)) {}
    const std::string& caption() const { return caption_; }

private:
    std::string caption_;
};

// The initialisation, in its order: version mark, settings file (args: the
// settings file named on the command line, or none for "TAVO4.INI" in
// path_exe), captions of computed spectra cleared, model function, input
// spectra, fit ranges and fit record. s.session.path_exe must be set. Throws
// StartupError with caption "ERROR: FILE NOT FOUND" and the path when the
// settings file is missing, and with the loader's message when an input
// spectrum cannot be read; other errors of the settings reader propagate.
// Returns false when the settings file was read but not closed cleanly.
bool initialise_program(State& s, const std::vector<std::string>& args);

// The finalisation: with fl_ini set, the settings file in path_exe is saved
// (the old one kept with ".bak" appended). Throws when it cannot be written.
void finalise_program(const State& s);

}  // namespace tavo
