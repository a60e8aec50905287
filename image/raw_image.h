#pragma once
// Raw ENVI image data: the record layout of band interleaved by line (BIL)
// and band sequential (BSQ) files, a reader that checks the file size before
// reading and reads whole records with one positioned read each, and a cache
// of one image line for pixel spectra.

#include <cstdint>
#include <string>
#include <vector>

#include "core/state.h"
#include "platform/services.h"

namespace tavo {

// ENVI interleave codes used by the settings.
inline constexpr uint8_t interleave_bil = 0;
inline constexpr uint8_t interleave_bsq = 1;

// Bytes of one value of ENVI data type 1, 2, 3, 4 or 12; 0 for any other type.
int bytes_per_value(int datatype);

// Dimensions and coding of a raw image file.
struct RawImageLayout {
    int64_t samples = 0;  // values per record (image width)
    int64_t lines = 0;
    int64_t bands = 0;
    int64_t header = 0;   // bytes skipped at the start of the file
    int datatype = 4;
    uint8_t interleave = interleave_bil;
};

// The layout of a raw image of geometry g.
RawImageLayout layout_of(const RawImageGeometry& g);
// The layout the image settings describe: layout_of their geometry.
RawImageLayout layout_from_settings(const State& s);

// Record index of band b (1-based) of line z (from 0): z * bands + (b - 1)
// for BIL, (b - 1) * lines + z for BSQ.
int64_t record_index(const RawImageLayout& layout, int64_t line, int64_t band);

// An open raw image file whose size matches its layout exactly.
class RawImage {
public:
    // Opens path and checks samples, lines, bands >= 1, header >= 0, a known
    // data type and interleave, and the file size against header + samples x
    // lines x bands x value size. Throws ImageFormatError naming the file,
    // the key and both sizes.
    RawImage(const std::string& path, const RawImageLayout& layout);
    ~RawImage();
    RawImage(const RawImage&) = delete;
    RawImage& operator=(const RawImage&) = delete;

    const RawImageLayout& layout() const { return layout_; }
    const std::string& path() const { return path_; }
    // Bytes of one record (one band of one line).
    int64_t record_bytes() const { return record_bytes_; }

    // The raw bytes of band b (1-based) of line z, one positioned read.
    void read_record(int64_t line, int64_t band, std::string& bytes);
    // Band b of line z converted to single precision: one value per sample.
    void read_band_line(int64_t line, int64_t band, std::vector<float>& values);
    // All bands of line z as stored, record after record (band 1 first):
    // one read for BIL, one per band for BSQ.
    void read_line_bytes(int64_t line, std::string& bytes);
    // Positioned reads made so far.
    int64_t reads() const { return reads_; }

private:
    // Reads count bytes at offset into buffer; throws naming the file on failure.
    void read_at(int64_t offset, int64_t count, char* buffer);

    std::string path_;
    RawImageLayout layout_;
    int64_t record_bytes_ = 0;
    int fd_ = -1;
    int64_t reads_ = 0;
    std::string raw_;  // bytes of the last read
};

// Converts count little-endian values of the data type at bytes to double.
void convert_values(const char* bytes, int datatype, int64_t count, double* out);

// The spectra of the pixels of one image line, read once per line: the
// image inversion and the depth estimate take many pixels of the same line.
// The line is kept as stored and a pixel's values converted when asked for,
// so a cache holds the file's bytes of one line and no more (every thread of
// an image run has one).
class LineCache {
public:
    // yscale: image value units per unit of the spectrum type; values are
    // divided by it unless it is 1 or at most 1e-12.
    LineCache(RawImage& image, float yscale) : image_(image), yscale_(yscale) {}

    // The spectrum of sample x in line z into spectrum[1..bands]; reads the
    // line when it is not the cached one.
    void pixel_spectrum(int64_t x, int64_t line, spektrum& spectrum);
    RawImage& image() { return image_; }
    // The line held, or -1.
    int64_t cached_line() const { return cached_line_; }

private:
    RawImage& image_;
    float yscale_;
    int64_t cached_line_ = -1;
    std::string bytes_;
};

// The spectrum of sample h, line v (both from 0) of the image into
// spek.y[1..HSI_bands] (the image's pixel reader); flag_image_mode := true.
void extract_spektrum(State& s, LineCache& cache, Attr_spec& spek, int h, int v);

// Band b (1-based) of line z into HSI_4 (single precision, one value per
// sample), divided by HSI_yscale unless it is 1 or at most 1e-12.
void lies_HSI_line(const State& s, RawImage& image, int b, int z, std::vector<float>& HSI_4);

// The name of the BIL copy of File_BSQ: its name without extension, then
// "_bil.bil" (scene.bsq -> scene_bil.bil). The copy's header, scene_bil.hdr,
// is then not the header scene.hdr of the image itself.
std::string bil_copy_name(const std::string& File_BSQ);

// Writes a BIL copy of the BSQ image File_BSQ under bil_copy_name and its
// header (interleave = bil, the lists of the input's header). The size
// comes from the image's header read into a record of its own when
// flag_ENVI (no setting changes), else from the image settings. Throws
// ImageFormatError when the image is not BSQ, when the copy or its header
// would replace the input or its header, or when a file cannot be read or
// written.
void BSQtoBIL(const State& s, Services& services, const std::string& File_BSQ);

}  // namespace tavo
