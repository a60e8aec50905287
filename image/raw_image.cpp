/*
 * Reads raw image files record by record, a record being one band of one line, and can rewrite a
 * band sequential file as an interleaved one. The RawImage constructor checks the layout against
 * the file size once, and later reads compute their offsets from that layout through record_index
 * and read_at. Values leave either as stored bytes or through convert_values. LineCache builds on
 * whole-line reads to assemble pixel spectra, while lies_HSI_line delivers one scaled band of a
 * line. Lines count from 0 and bands from 1 throughout.
 */
#include "image/raw_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "core/ini_file.h"
#include "image/envi_header.h"
#include "image/header_info.h"
#include "image/image_error.h"
#include "platform/input_file.h"
#include "platform/paths.h"

namespace tavo {

namespace {

// a * b, or -1 when the product of two non-negative numbers overflows.
int64_t checked_product(int64_t a, int64_t b) {
    // Dividing the limit avoids performing the overflowing multiplication; the test for 0 guards
    // that division.
    if (a != 0 && b > std::numeric_limits<int64_t>::max() / a) return -1;
    return a * b;
}

std::string text_of(int64_t v) { return std::to_string(v); }

// Copied with memcpy because p points into a byte buffer at any offset, where a direct access
// through a T pointer could be misaligned.
template <typename T>
T load_little_endian(const char* p) {
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;  // the platform is little-endian, as the data are
}

// A scale of 0 or below leaves the values undivided, which also rules out a division by zero. With
// a scale of 10000 a stored 2500 becomes 0.25.
bool yscale_applies(float yscale) { return yscale != 1.0f && !(yscale <= 1e-12f); }

}  // namespace

// Decides which data types are accepted, since the RawImage constructor refuses those of width 0.
// A type added here needs a case in convert_values as well, whose default leaves the output
// untouched.
int bytes_per_value(int datatype) {
    switch (datatype) {
        case 1: return 1;
        case 2: return 2;
        case 3: return 4;
        case 4: return 4;
        case 12: return 2;
        default: return 0;
    }
}

RawImageLayout layout_of(const RawImageGeometry& g) {
    return RawImageLayout{.samples = g.HSI_width, .lines = g.HSI_height, .bands = g.HSI_bands,
                          .header = g.HSI_header, .datatype = g.HSI_datatype, .interleave = g.HSI_interleave};
}

RawImageLayout layout_from_settings(const State& s) { return layout_of(s.image_options); }

int64_t record_index(const RawImageLayout& layout, int64_t line, int64_t band) {
    if (layout.interleave == interleave_bsq) return (band - 1) * layout.lines + line;
    return line * layout.bands + (band - 1);
}

// Double holds every value of the accepted types exactly, 32-bit integers included, so precision
// is lost only where a caller narrows the result.
void convert_values(const char* bytes, int datatype, int64_t count, double* out) {
    switch (datatype) {
        case 1:
            // The cast matters where char is signed: a stored 200 would otherwise come out as -56.
            for (int64_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(bytes[i]);
            break;
        case 2:
            for (int64_t i = 0; i < count; ++i) out[i] = load_little_endian<int16_t>(bytes + 2 * i);
            break;
        case 3:
            for (int64_t i = 0; i < count; ++i) out[i] = load_little_endian<int32_t>(bytes + 4 * i);
            break;
        case 4:
            for (int64_t i = 0; i < count; ++i) out[i] = load_little_endian<float>(bytes + 4 * i);
            break;
        case 12:
            for (int64_t i = 0; i < count; ++i) out[i] = load_little_endian<uint16_t>(bytes + 2 * i);
            break;
        default: break;
    }
}

RawImage::RawImage(const std::string& path, const RawImageLayout& layout)
    : path_(path), layout_(layout) {
    const auto refuse = [&](const std::string& what) {
        throw ImageFormatError("Image file " + path + ": " + what);
    };
    // The sizes are checked first because checked_product expects non-negative factors.
    if (layout.samples < 1) refuse("samples = " + text_of(layout.samples) + " (must be at least 1)");
    if (layout.lines < 1) refuse("lines = " + text_of(layout.lines) + " (must be at least 1)");
    if (layout.bands < 1) refuse("bands = " + text_of(layout.bands) + " (must be at least 1)");
    if (layout.header < 0)
        refuse("header offset = " + text_of(layout.header) + " (must not be negative)");
    const int width = bytes_per_value(layout.datatype);
    if (width == 0) refuse("data type = " + text_of(layout.datatype) + " is not 1, 2, 3, 4 or 12");
    if (layout.interleave != interleave_bil && layout.interleave != interleave_bsq)
        refuse("interleave = " + text_of(layout.interleave) + " is neither BIL nor BSQ");
    record_bytes_ = checked_product(layout.samples, width);
    const int64_t records = checked_product(layout.lines, layout.bands);
    // A failed product is -1 and must not be multiplied further, so both are tested before they
    // are combined. The header offset is compared by subtraction so that the sum below cannot
    // overflow.
    const int64_t data = records < 0 || record_bytes_ < 0 ? -1 : checked_product(records, record_bytes_);
    if (data < 0 || data > std::numeric_limits<int64_t>::max() - layout.header)
        refuse("samples x lines x bands x value size is too large");
    const int64_t expected = layout.header + data;

    // The data may be of any size; its size is checked against the header's.
    InputFile file = open_input_file(path, unlimited_input_bytes);
    if (file.status() == InputStatus::missing) refuse("cannot be opened (No such file or directory)");
    if (!file.is_open()) throw ImageFormatError("Image file " + path + " " + file.reason());
    // The match must be exact; a longer file is refused like a shorter one. For example, 100
    // samples x 50 lines x 10 bands of type 4 without a header offset need 200,000 bytes.
    if (file.size() != expected) {
        const int64_t actual = file.size();
        refuse("file size " + text_of(actual) + " bytes does not match header offset + samples x " +
               "lines x bands x value size = " + text_of(expected) + " bytes");
    }
    // Taken over only after the last check: the destructor does not run for an object whose
    // constructor threw, so fd_ could not be closed from there.
    fd_ = file.release();
}

RawImage::~RawImage() {
    if (fd_ >= 0) ::close(fd_);
}

void RawImage::read_at(int64_t offset, int64_t count, char* buffer) {
    // Counts calls of this method, not system calls: a read that is resumed below still counts
    // once.
    ++reads_;
    int64_t done = 0;
    while (done < count) {
        // pread may deliver fewer bytes than asked for, so the loop continues behind those already
        // received. It takes an explicit offset and leaves the descriptor's file position alone.
        const ssize_t n = ::pread(fd_, buffer + done, static_cast<size_t>(count - done),
                                  static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        // An end of file (0) counts as an error too, since the size check at opening promised
        // these bytes.
        if (n <= 0) throw ImageFormatError("Cannot read image file " + path_);
        done += n;
    }
}

void RawImage::read_record(int64_t line, int64_t band, std::string& bytes) {
    if (line < 0 || line >= layout_.lines || band < 1 || band > layout_.bands)
        throw ImageFormatError("Image file " + path_ + ": no band " + text_of(band) + " in line " +
                               text_of(line));
    bytes.resize(static_cast<std::size_t>(record_bytes_));
    read_at(layout_.header + record_index(layout_, line, band) * record_bytes_, record_bytes_,
            bytes.data());
}

void RawImage::read_band_line(int64_t line, int64_t band, std::vector<float>& values) {
    read_record(line, band, raw_);
    std::vector<double> converted(static_cast<std::size_t>(layout_.samples));
    convert_values(raw_.data(), layout_.datatype, layout_.samples, converted.data());
    values.resize(converted.size());
    // Large 32-bit integers are rounded here: 16777217 becomes 16777216.
    for (std::size_t i = 0; i < converted.size(); ++i) values[i] = static_cast<float>(converted[i]);
}

// Both interleaves yield the same buffer, with band b starting at (b - 1) * record_bytes_.
// LineCache relies on this and need not know the interleave.
void RawImage::read_line_bytes(int64_t line, std::string& bytes) {
    if (line < 0 || line >= layout_.lines)
        throw ImageFormatError("Image file " + path_ + ": no line " + text_of(line));
    bytes.resize(static_cast<std::size_t>(record_bytes_ * layout_.bands));
    if (layout_.interleave == interleave_bil) {
        // The records of one line follow each other: one read for all bands.
        read_at(layout_.header + record_index(layout_, line, 1) * record_bytes_, record_bytes_ * layout_.bands,
                bytes.data());
        return;
    }
    for (int64_t b = 1; b <= layout_.bands; ++b)
        read_at(layout_.header + record_index(layout_, line, b) * record_bytes_, record_bytes_,
                bytes.data() + (b - 1) * record_bytes_);
}

void LineCache::pixel_spectrum(int64_t x, int64_t line, spektrum& spectrum) {
    const RawImageLayout& l = image_.layout();
    if (x < 0 || x >= l.samples)
        throw ImageFormatError("Image file " + image_.path() + ": no sample " + text_of(x));
    if (line != cached_line_) {
        // Cleared before the read because a failure may leave bytes_ partly overwritten; the old
        // line number would then vouch for wrong data at the next call.
        cached_line_ = -1;
        image_.read_line_bytes(line, bytes_);
        cached_line_ = line;
    }
    const bool scale = yscale_applies(yscale_);
    // Bands beyond max_channels are dropped. Entries of the spectrum above the last band written
    // keep their earlier values, as does entry 0.
    const int64_t bands = l.bands < max_channels ? l.bands : max_channels;
    const int64_t width = bytes_per_value(l.datatype);
    // Starts at sample x of band 1 and moves on by one record per band. With 100 samples of type 2
    // a record has 200 bytes, so sample 5 is read at 10, 210, 410 and so on.
    const char* value = bytes_.data() + x * width;
    for (int64_t b = 0; b < bands; ++b, value += image_.record_bytes()) {
        double v = 0;
        convert_values(value, l.datatype, 1, &v);
        spectrum[static_cast<std::size_t>(b + 1)] = scale ? v / yscale_ : v;
    }
}

void extract_spektrum(State& s, LineCache& cache, Attr_spec& spek, int h, int v) {
    cache.pixel_spectrum(h, v, spek.y);
    // Reached only when the spectrum was read, as a failed read throws before it.
    s.run.flag_image_mode = true;
}

// Takes the band before the line, the reverse of read_band_line.
void lies_HSI_line(const State& s, RawImage& image, int b, int z, std::vector<float>& HSI_4) {
    image.read_band_line(z, b, HSI_4);
    if (!yscale_applies(s.image_options.HSI_yscale)) return;
    for (float& v : HSI_4) v /= s.image_options.HSI_yscale;
}

std::string bil_copy_name(const std::string& File_BSQ) { return replace_extension(File_BSQ, "") + "_bil.bil"; }

void BSQtoBIL(const State& s, Services& services, const std::string& File_BSQ) {
    (void)services;
    const std::string input = resolve_path(s.session.path_exe, File_BSQ);
    const std::string output = bil_copy_name(input);
    // The header is read into a record of its own: the open image's settings
    // and the model grid stay as they are.
    const ImageHeaderInfo info =
        s.image_options.flag_ENVI ? read_image_header_info(s, input) : header_info_from_settings(s);
    if (info.layout.interleave != interleave_bsq)
        throw ImageFormatError("Image " + input + " is not band sequential (interleave = bil): only a BSQ image "
                               "can be copied to BIL");
    RawImage image(input, info.layout);
    const RawImageLayout& layout = image.layout();
    const std::string header = replace_extension(output, ".hdr");
    std::vector<RunFile> inputs = image_files(input, "the input image");
    inputs.push_back({resolve_path(s.session.path_exe, ini_file_name), "the settings file"});
    // Comes before any writing, and the settings file is listed among the inputs so that the copy
    // cannot replace it either.
    refuse_outputs_over_inputs("The BIL copy of " + input, {{output, "image"}, {header, "header"}}, inputs,
                               "Nothing was written.");
    std::string bytes;
    // The whole copy is gathered in memory and written in one go. The product cannot overflow,
    // because the constructor of image has checked it.
    bytes.reserve(static_cast<std::size_t>(image.record_bytes() * layout.bands * layout.lines));
    std::string record;
    // Band as the inner loop is what makes the output BIL. For 2 lines and 2 bands the input
    // records are taken in the order 0, 2, 1, 3. Bytes are copied unconverted, and those of the
    // input's header offset are left out, so the data of the copy starts at byte 0.
    for (int64_t line = 0; line < layout.lines; ++line)
        for (int64_t band = 1; band <= layout.bands; ++band) {
            image.read_record(line, band, record);
            bytes += record;
        }
    write_file_replacing(output, bytes);
    EnviHeaderFields fields;
    fields.description = {"This file was generated by the program TAVO-2D", s.session.version_text,
                          "BIL copy of " + input};
    fields.samples = layout.samples;
    fields.lines = layout.lines;
    fields.bands = layout.bands;
    fields.data_type = layout.datatype;
    fields.interleave = interleave_bil;
    fields.band_names = info.band_names;
    fields.wavelengths = info.wavelengths;
    fields.fwhm = info.fwhm;
    fields.wavelength_units = info.wavelength_units;
    fields.map_info = info.map_info;
    // Written after the data, so an exception while writing the image leaves no new header behind.
    write_envi_header(s, header, fields);
}

}  // namespace tavo
