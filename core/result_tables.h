#pragma once
// Tab-separated result tables (simulated, fitted and image spectra), the
// change list "CHANGES.TXT" of a forward series, and the user break.

#include <string>

#include "core/state.h"
#include "platform/services.h"

namespace tavo {

// Writes the curves 1..nr_curves side by side, one row per dxs-th channel,
// under the header of calculated spectra, or of an image pixel or area when
// flag_image_mode is set. CR LF line ends; a relative name is taken relative
// to path_exe. Throws std::runtime_error naming the file when it cannot be
// written.
void write_spectra_table(const State& s, const std::string& file_name);

// Writes the spectrum of plot slot 1 ("Meas." or "fwd") and the fit of plot
// slot 2, one row per channel 1..N_channels. Throws std::runtime_error naming
// the file when it cannot be written.
void write_fit_spectrum(const State& s, const std::string& file_name);

// Creates the directory (last level only) when missing and opens
// "CHANGES.TXT" in it as file_changes with its header and column line.
// Throws std::runtime_error "Directory <directory> cannot be created." when
// the directory cannot be made, and an error naming the file when it cannot
// be written.
void write_CHANGES_header(State& s, const std::string& directory);

// Appends one row to file_changes: the spectrum name and the values of the
// batch loops that are in use, each right-aligned in 10 characters. Throws
// std::runtime_error when the row cannot be written.
void write_CHANGES_line(State& s, const std::string& name, double value1, double value2,
                        double value3);

// True when the Pause key is down or was pressed since the last query; clears
// the pressed-since information.
bool pause_pressed(State& s);

// True when the Pause key was pressed and the user answers Yes to message.
// Clears the pending press in any case, so one press asks once.
bool user_break(State& s, Services& services, const std::string& message);

}  // namespace tavo
