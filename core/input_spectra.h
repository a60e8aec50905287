#pragma once
// The wavelength grid and the loading of every input spectrum named in the
// settings file, and two numbers read at fixed places of measurement files.

#include <cstdint>
#include <string>
#include <vector>

#include "core/state.h"

namespace tavo {

// Reads the wavelength file (the file described by spec_lambda) and builds
// the grid: N_channels, the channel wavelengths in spec_lambda (nm) and, with
// fl_fwhm, the band widths in spec_FWHM (nm) - from the file with fl_x_file,
// else equidistant from xmin_grid, xmax_grid, dx_grid. Returns false, with
// the grid unchanged and msg_input_error naming the file, when the file is
// missing or unusable.
bool build_wavelength_grid(State& s);

// Builds the grid, then reads every input spectrum in the fixed order and
// stops at the first that fails; msg_input_error is then its message, else
// empty. After a complete load applies the E0 and Ed multipliers, sets
// fit_first and fit_last and normalises aD (with fl_norm_D), and returns
// true. The analytic spectra that follow from the loaded ones are the
// model's (load_model_spectra in model/analytic.h).
bool read_input_spectra(State& s);

// Reads the spectrum's own file (FName, Header, XColumn, YColumn; blanks also
// separate columns) and regrids it onto the channels. Sets read_status and
// msg_input_error ("ERROR: File <name> not found", "ERROR reading file
// <name>", or empty). Returns true when the spectrum was read and regridded.
bool read_model_spectrum(State& s, Attr_spec& spec);

// What a load does to an input spectrum read from its file before the model
// uses it: E0 multiplied by mult_E0 with fl_E0, Ed by mult_Ed with fl_Ed, aY
// normalised at Lambda_0 with fl_norm_Y, aD with fl_norm_D; every other
// spectrum stays as read.
void finish_input_spectrum(const State& s, Attr_spec& spec);

// Reads again the input spectra that the model options name, each read as
// read_model_spectrum reads it and finished as finish_input_spectrum says, in
// this order: aY unless fl_Y_exp, aD, bX with fl_bX_file, Ed with the fit's
// fl_use_Ed, R with fl_use_R. Unlike a load it goes on after a failure.
// Returns the message of every failed read (each names its file).
std::vector<std::string> read_model_option_spectra(State& s);

// The message of a spectrum file that cannot be opened: "ERROR: File <name>
// not found", or what stands there instead of a file, which is never read (a
// pipe could block, a device never end): "ERROR: File <name> is a named pipe,
// not a file" (a folder, a socket, a device, a link to one), or its size and
// the limit for a file too large to be a spectrum file.
std::string missing_file_message(const std::string& file_name, const std::string& path_exe);

// (1 + 0.0167 cos(2 pi (day - 3) / 365))^2, the correction of the
// extraterrestrial irradiance for the earth-sun distance on a day of the year;
// defined for every 32-bit day.
double sun_earth_distance_factor(int32_t day);

// A day in 1..365 becomes the day of year, and sun_earth_dist_factor follows
// it; any other day changes nothing.
void set_day_of_year(State& s, int32_t day);

// Reads the day of year from line Xday, column Yday of a measurement file and
// sets day when the value is in (0, 365]; sun_earth_dist_factor follows from
// day in every case. Throws std::runtime_error naming the file when it cannot
// be opened.
void read_day_of_year(State& s, const std::string& file_name);

// Reads the sun zenith angle from line Xsun, column Ysun of a measurement
// file (radians unless fl_sun_unit, then degrees) into sun.actual, sun.fw and
// sun.merk, in degrees; a value above 90 becomes its rounded value mod 90.
// Does nothing when the file cannot be opened.
void read_sun_zenith(State& s, const std::string& file_name);

}  // namespace tavo
