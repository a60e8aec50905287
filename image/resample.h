#pragma once
// Resampling of the model spectra to sensor bands: every model spectrum file
// is convolved with a Gaussian band response per channel, written into the
// resample folder and read back as the channel values.

#include <string>

#include "core/state.h"
#include "platform/directory_lock.h"

namespace tavo {

// The resample folder "data/resample" below path_exe, as written in paths.
std::string resample_folder(const State& s);

// Creates the resample folder when missing and locks it for this run: two
// programs on one program directory then never read back each other's
// resampled spectra or wavelength list. Waits while another run holds the
// lock; throws ImageFormatError naming the folder when it cannot be created
// or opened, or when the lock is still held after two minutes.
DirectoryLock lock_resample_folder(const State& s);

// Reads the source file of spec (its FName, Header, XColumn, YColumn) and
// writes its resampled file, the same file name, into folder: three title
// lines, then per channel the wavelength and the band-integrated value.
// Returns false, writing nothing, when the source cannot be read; throws
// ImageFormatError naming the file when it cannot be written.
bool resample_spectrum_file(State& s, Attr_spec& spec, const std::string& folder);
// resample_spectrum_file for every model spectrum, in a fixed order.
void resample_model_spectra(State& s, const std::string& folder);
// Reads n values (second column) after header lines of spec's file in folder
// into spec.y[1..n]; a missing file leaves spec unchanged (returns false).
bool read_resampled_spectrum(const State& s, const std::string& folder, Attr_spec& spec, int header, int n);
// Reads every resampled model spectrum back, applies the E0 and Ed
// multipliers, sets fit_first and fit_last and recomputes the analytic spectra.
void read_resampled_spectra(State& s, const std::string& folder, int n);
// Creates the resample folder when missing, resamples every model spectrum
// and reads them back on N_channels channels. Throws ImageFormatError when
// the folder or a file cannot be written.
void resample_for_2D(State& s);

}  // namespace tavo
