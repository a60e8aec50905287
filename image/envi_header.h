#pragma once
// ENVI header files: the reader with its per-keyword parser, the check of the
// header wavelengths, the wavelength list file, and the header and data
// writers of result images.

#include <array>
#include <istream>
#include <string>
#include <vector>

#include "core/state.h"
#include "image/envi_header_check.h"
#include "platform/services.h"

namespace tavo {

// path with its extension (the text from the last "." of the file name on)
// replaced by ext; ext is appended when the name has none.
std::string replace_extension(const std::string& path, const std::string& ext);

// Takes the next number (a run of "." and "0".."9") off the front of text:
// everything before it is removed, the run is parsed and removed, the
// character that ended it stays. Without a number: error := true, -1.
float cut_next_number(std::string& text, bool& error);

// Reads the next number from f: characters up to a number character or the
// line end, then the number characters and the one character that ends
// them; at a line end the line end is consumed. Without a number before the
// line end: error := true, -1.
float read_next_number(std::istream& f, bool& error, bool crlf);

// The reader of ENVI headers, working on the image settings of s. Warnings
// about the wavelengths go to services.
class EnviHeader {
public:
    EnviHeader(State& s, Services& services) : s_(s), services_(services) {}

    // Reads FileName with the extension ".hdr" and applies it to the image
    // settings; with usable wavelengths, writes the wavelength list, makes it
    // the x-values file and moves the model onto the image bands. A missing
    // header changes nothing. Throws ImageFormatError (nothing changed) for a
    // header the program refuses: more than 1299 bands, an interleave other
    // than BIL or BSQ, big-endian data.
    void Read_Envi_Header(const std::string& FileName);
    // Parses Zeile for keyword number key (1..12); true when a value was taken.
    // The list and band-name keywords read on from the open header.
    bool set_par(int key, bool crlf);
    // Scales the header wavelengths and band widths by HSI_xscale, checks the
    // first wavelength against xmin_lim..xmax_lim and sets flag_lambda.
    void adjust_x_scales();
    // Writes the wavelength list file lambda_file in data/resample/ below
    // path_exe for the image FileName. Throws ImageFormatError on failure.
    void save_wavelengths(const std::string& FileName);

    // The header line being parsed (lower case).
    std::string Zeile;
    // Per keyword 1..12: whether set_par took a value from it.
    std::array<bool, 13> ENVI_info{};
    // The header wavelengths are usable.
    bool flag_lambda = false;
    // The header text set_par reads list lines from; set by Read_Envi_Header.
    std::istream* header_file = nullptr;

private:
    // Sets Zeile to each line of the header text in turn and lets set_par
    // parse it for every keyword it holds.
    void scan_keywords(const std::string& text, bool crlf);
    // Writes the wavelength list of the image FileName, makes it the x-values
    // file and moves the model onto the image bands.
    void use_header_wavelengths(const std::string& FileName);
    bool take_list(bool crlf, spektrum& values);
    bool take_band_name(bool crlf);

    State& s_;
    Services& services_;
};

// The parameter numbers of the layers of a result image: every parameter
// with its fit flag set in par.fit, in number order. The image has these
// layers, then the residual and the iteration count.
std::vector<int> result_layer_parameters(const State& s);

// What an image inversion did: the valid pixels of its area, those it
// inverted, and whether it was stopped (then after which pixel, the last one
// inverted).
struct ImageInversionCount {
    int64_t valid = 0;
    int64_t inverted = 0;
    int64_t not_finite = 0;  // valid pixels left out: a value or a fit result not finite
    bool stopped = false;
    int32_t last_x = -1, last_y = -1;
};

// What an ENVI header written by this program says. Every image the program
// writes gets its header from write_envi_header, so that every one carries
// the byte order and the keywords other readers need.
struct EnviHeaderFields {
    // The lines of the description (without the braces), each written after
    // two blanks.
    std::vector<std::string> description;
    int64_t samples = 0, lines = 0, bands = 0;
    int32_t data_type = 4;      // ENVI data type 1, 2, 3, 4 or 12
    uint8_t interleave = 0;     // interleave_bil or interleave_bsq
    int32_t default_bands = 0;  // written when above 0
    // One name per band on one line, or none; band_names_line, when set, is
    // written as the names' line as it stands.
    std::vector<std::string> band_names;
    std::string band_names_line;
    // One wavelength per band (with its units), or none.
    std::vector<double> wavelengths, fwhm;
    std::string wavelength_units;
    // The "map info" line as read from an image header, or empty.
    std::string map_info;
};

// Writes fields as the ENVI header path (a file-system path): "ENVI", the
// description, samples, lines, bands, header offset 0, data type,
// interleave, "byte order = 0", default bands, band names, wavelengths and
// map info. Throws ImageFormatError naming the file for an interleave other
// than BIL or BSQ, a band-name or wavelength count other than bands, or a
// write failure.
void write_envi_header(const State& s, const std::string& path, const EnviHeaderFields& fields);

// Writes the header of a result image (FileName with extension ".hdr"):
// float data, HSI_bands_out bands named after layers ("Resid" and "NIter"
// last), little-endian. Throws ImageFormatError when HSI_bands_out is not
// layers.size() + 2, for an output interleave other than BIL or BSQ, or when
// the file cannot be written. With count, the description also says how many
// pixels were inverted, how many were left out for values that are not
// finite, and, for a stopped run, that the valid pixels after the last
// inverted one were not inverted (their layers, NIter too, are 0).
void Write_Envi_Header(State& s, const std::string& FileName, const std::vector<int>& layers,
                       const ImageInversionCount* count = nullptr);

// Writes lines 0..lines - 1 of cube to path (a file-system path) as 32-bit
// little-endian floats, BIL or BSQ. Throws ImageFormatError naming the file
// for another interleave, more lines than the cube has, or a write failure.
void write_float_cube(const std::string& path, const cube_single& cube, int32_t lines, uint8_t interleave);

// Writes lines 0..Frames of fit_cube to HSI_out_file as 32-bit floats in the
// output interleave. Throws ImageFormatError for an interleave other than BIL
// or BSQ, a cube that does not match the image size, or a write failure.
void Write_Fitresult(const State& s, int Frames);

}  // namespace tavo
