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
void load_image(State& s, Services& services, const std::string& file_name, PreviewMaxima& maxima);

// Reads the preview and mask bands of the open image again with the image
// settings as they are now (after the mask band changed), rebuilds the mask
// and the colours. Throws ImageFormatError naming the file when it cannot be
// read; the preview is then not to be used (the caller closes the image).
void reimport_preview(State& s, PreviewMaxima& maxima);

// Closes the image: remembers its name in HSI_name_last, empties the preview
// arrays, the mask and fit_cube, restores the x-values file settings and the
// three mode flags; flag_2D_window and flag_HSI_open := false.
void close_image(State& s);

}  // namespace tavo
