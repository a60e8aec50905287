#pragma once
// What opening and closing an image does to the model: the x-values file and
// the mode flags are remembered and restored, the header is applied, the
// image area reset, and the preview bands and the mask read.

#include <string>

#include "core/state.h"
#include "image/preview.h"
#include "platform/services.h"

namespace tavo {

// Opens the raw image file (BIL or BSQ; a result image ".fit" is read with
// y scale 1) as the image of the image window: closes an open one first,
// remembers the x-values file settings and the three mode flags, reads the
// ENVI header when flag_ENVI, clears the area, selects "invert image", reads
// the preview and the mask (maxima updated), fl_fw := false, flag_HSI_open.
// Throws ImageFormatError naming the file when it cannot be read; the mode
// flags and the x-values file are then restored as on closing.
// progress, when given, follows the reading of the preview and can stop it
// (import_RGB); a stopped load is closed like a failed one.
void load_image(State& s, Services& services, const std::string& file_name, PreviewMaxima& maxima,
                const LoadProgress& progress = {});

// Reads the preview and mask bands of the open image again with the image
// settings as they are now (after the mask band changed), rebuilds the mask
// and the colours. Throws ImageFormatError naming the file when it cannot be
// read; the preview is then not to be used (the caller closes the image).
void reimport_preview(State& s, PreviewMaxima& maxima);

// The y scale the values of image file_name are divided by: 1 for a result
// image (extension ".fit" in any case), which holds fitted values, else HSI_yscale.
float image_yscale(const State& s, const std::string& file_name);

// Opens a picture file (shown only, never read as spectra) of width x height
// pixels as the image of the image window: closes an open one first,
// remembers what close_image restores, sets HSI_width and HSI_height to the
// picture's size, an empty cube_prv and no mask, "invert image",
// flag_picture, flag_HSI_open.
void open_picture(State& s, const std::string& file_name, int32_t width, int32_t height);

// Closes the image: remembers its name in HSI_name_last, empties the preview
// arrays, the mask and fit_cube, restores the x-values file settings, the
// three mode flags and the y scale that a result image set (not one the
// user set while it was open), clears flag_image_mode and flag_area_avg;
// flag_2D_window and flag_HSI_open := false. A picture gets its width and
// height back; after an image the wavelength grid and input spectra of the
// restored settings are loaded again (a spectrum that cannot be read goes
// into unread_input, which refuses Start).
void close_image(State& s);

}  // namespace tavo
