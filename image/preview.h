#pragma once
// The image preview without a screen: preview bands, mask, stretch maxima,
// colour bytes and look-up tables. The window draws what these compute.

#include <cstdint>
#include <functional>
#include <string>

#include "core/state.h"
#include "image/image_error.h"
#include "image/raw_image.h"

namespace tavo {

// Stretch maxima of the red, green and blue preview channels; they persist
// from one preview to the next (a channel without a positive maximum keeps
// the previous one).
struct PreviewMaxima {
    float max_R = 1e-12f, max_G = 1e-12f, max_B = 1e-12f;
};

// |v| rounded to the nearest integer (an exact half to the even one); 255
// when |v| >= 255 or v is not a number.
uint8_t clip_byte(double v);

// Keeps the preview bands inside the image: one band switches the three-band
// preview off; band_R beyond the bands resets band_R, band_G, band_B;
// band_mask beyond the bands becomes band_G; bands and mask band below 1
// become 1.
void check_bands_preview(ImageSettings& o);

// Told how many of the lines of an image have been read (lines_done of
// lines) while its preview is read; false stops the reading.
using LoadProgress = std::function<bool(int64_t lines_done, int64_t lines)>;

// The reading of a preview was stopped through its LoadProgress.
class ImageLoadStopped : public ImageFormatError {
  public:
    using ImageFormatError::ImageFormatError;
};

// Reads the preview bands of every line of image into cube_prv (channels red
// band_R, green band_G, blue band_B, mask band_mask; one-band mode copies
// blue into red and green), one read per band and line, then create_mask.
// Refuses (ImageFormatError naming the file, the image size and the memory)
// an image whose preview needs more than preview_memory_budget() of the
// memory available. progress,
// when given, is told about every hundredth of the lines and at the end;
// when it answers false, throws ImageLoadStopped naming the file and the
// lines read (cube_prv is then emptied).
void import_RGB(State& s, RawImage& image, const LoadProgress& progress = {});
// The same with the memory the preview may take given (bytes).
void import_RGB(State& s, RawImage& image, int64_t budget_bytes, const LoadProgress& progress = {});

// The memory the system has available for this process now: what the kernel
// counts as available, or less when the process's own limits are lower.
int64_t available_memory_bytes();
// The memory an image preview may take when available_bytes are available:
// half of them, so that the program, the window's picture and an inversion's
// result cube keep room.
int64_t preview_memory_budget(int64_t available_bytes);
// Bytes the preview of an image of samples x lines pixels takes.
int64_t preview_memory_bytes(int64_t samples, int64_t lines);

// HSI_mask from channel 3 of cube_prv: valid when mask_below < v <= mask_above
// (a value that is not a number is masked); n_masked counts the others.
void create_mask(State& s);

// The largest value of each channel over the valid pixels (of the area when
// one is set) replaces the stored maximum when it exceeds 1e-12; a stored
// maximum below 1e-12 becomes 1e-12.
void determine_range_RGB(const State& s, PreviewMaxima& maxima);

// Reads a colour table of 768 bytes (256 red, 256 green, 256 blue) into
// LUT_R, LUT_G, LUT_B. Throws ImageFormatError naming the file when it cannot
// be opened, is not a regular file or is not exactly 768 bytes long (naming
// its size); the tables are then as they were.
void read_LUT_file(State& s, const std::string& file_name);

// prv_R, prv_G, prv_B from cube_prv: each valid channel value stretched from
// mask_below to its maximum (times HSI_contrast), through the colour table in
// one-band mode with flag_LUT; masked pixels in mask_color.
void create_RGB(State& s, PreviewMaxima& maxima);

}  // namespace tavo
