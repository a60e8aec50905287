#pragma once
// Spectrum text files: a caption line, header lines and columns of numbers
// (x = wavelength in nm, y = value), and the mapping of values given at
// arbitrary wavelengths onto the wavelength channels.

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "core/state.h"

namespace tavo {

// Status codes of read_spectrum_file.
inline constexpr uint8_t spectrum_read = 1;          // read
inline constexpr uint8_t spectrum_too_few_rows = 3;  // fewer than 3 rows (unusable)
inline constexpr uint8_t spectrum_not_found = 4;     // file cannot be opened
// Marker of a channel that no value has reached yet while regridding; a
// value of exactly -9999 in a file cannot be told from it.
inline constexpr double empty_channel = -9999;

// Why a spectrum file read with status spectrum_too_few_rows cannot be used.
struct SpectrumProblem {
    // What is wrong, for a message after the file's name: "line 12 "450\tnan":
    // not a finite number in column 2", "comma as decimal point", "fewer rows
    // than header lines (...)", "fewer than three rows of numbers in columns
    // 1 and 2". Empty when the file was read.
    std::string reason;
    // The file holds something other than what its description promises (a
    // damaged row, more header lines than lines), rather than just too few
    // rows in the columns asked for: nothing of it may be used.
    bool damaged = false;
};

// Reads a spectrum file into spec: line 1 becomes ParText, Header - 1 more
// lines are skipped, then rows of the x and y columns (1-based) go into
// spec_x_read and spec.y, channels 1..1299 at most. The name is trimmed and
// taken relative to path_exe when relative. With tab_flag false runs of
// blanks also separate columns (the file is normalised in memory first).
// row_count receives the row count unless the file cannot be opened.
// Reading ends at the first row that fails after the data began; a file
// whose reading ends at a row that is not data while the file goes on with
// data, or at a row that begins with a number but whose value is not a
// finite number (or is missing), or that holds numbers with a comma as
// decimal point, or has no line after its header lines, is damaged.
// Returns spectrum_read, spectrum_too_few_rows (fewer than 3 rows, or
// damaged) or spectrum_not_found.
uint8_t read_spectrum_file(State& s, Attr_spec& spec, const std::string& file_name, int x_column,
                           int y_column, int header, int& row_count, bool tab_flag);

// read_spectrum_file that also says, in problem, why a file read with status
// spectrum_too_few_rows cannot be used.
uint8_t read_spectrum_file(State& s, Attr_spec& spec, const std::string& file_name, int x_column,
                           int y_column, int header, int& row_count, bool tab_flag, SpectrumProblem& problem);

// "ERROR reading file <name>: <reason>", the message of a file that cannot be used.
std::string spectrum_read_error(const std::string& file_name, const SpectrumProblem& problem);

// The normalised text of a spectrum file read from in: the first `header`
// lines unchanged, every further line (up to 10001 lines in all) with leading
// blanks removed, blank runs turned into single tabs, lines of at most one
// character dropped; every line ends with CR LF. source_lines, when given,
// receives the line number in `in` (from 1) of every line written.
std::string normalise_separators_text(std::istream& in, bool crlf, int header,
                                      std::vector<int>* source_lines = nullptr);

// Writes the normalised copy of the file source to the file target (both
// file-system paths). Writes nothing when source cannot be opened; returns
// false then, or when target cannot be written.
bool normalise_separators(const std::string& source, const std::string& target, int header);

// The text with every run of blanks reduced to one blank.
std::string collapse_blanks(const std::string& text);

// Reads columns column_a and column_b (counted from 1) of the current line of
// f into value_a and value_b (0 for a value that was not read) and moves to
// the next line. crlf tells whether lines end with CR LF (else a bare CR or LF
// ends a line). Returns true when the row was read completely and the file
// goes on; false for an incomplete row or at the end of the file.
bool read_xy_columns(std::istream& f, bool crlf, int column_a, int column_b, double& value_a,
                     double& value_b);

// Maps count values (count above 1300 taken as 1300), given at the
// wavelengths in spec_x_read, onto channels 1..N_channels in place: each
// channel takes the value nearest to it, gaps are filled from their
// neighbours. Returns false when all values fall on one channel (or there are
// no values), leaving values unchanged in the latter case.
bool regrid_spectrum(const State& s, spektrum& values, int count);

// True when channels 1..N_channels all hold the empty-channel marker -9999:
// a spectrum without a single value (a file of empty-channel marks).
bool all_channels_empty(const State& s, const spektrum& values);

}  // namespace tavo
