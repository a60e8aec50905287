/*
 * Turns chosen bands of an open raw image into a colour picture in two stages that share State.
 * First import_RGB reads the file line by line into the four-channel float cube cube_prv and ends
 * with create_mask, which derives HSI_mask from channel 3. Then create_RGB finds the stretch
 * maxima and fills prv_R, prv_G and prv_B from the cube and the mask, without going back to the
 * image file. New mask thresholds therefore need create_mask and then create_RGB, but no new
 * import. The mask must have the cube's size before the second stage, because it is indexed
 * without a check.
 */
#include "image/preview.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "core/number_format.h"
#include "core/rounding.h"
#include "image/image_error.h"
#include "platform/input_file.h"
#include "platform/paths.h"

namespace tavo {

namespace {

// Serves both as the floor of the stored stretch maxima and as the value a channel's largest
// sample must exceed to replace the stored one.
constexpr float smallest_maximum = 1e-12f;

}  // namespace

uint8_t clip_byte(double v) {
    const double a = std::fabs(v);
    // Tested before the cast, because converting NaN or a value beyond the range of uint8_t is
    // undefined.
    if (std::isnan(a) || a >= 255) return 255;
    return static_cast<uint8_t>(std::min(255.0, round_half_even(a)));
}

void check_bands_preview(ImageSettings& o) {
    if (o.HSI_bands == 1) o.flag_3bands = false;
    // With 100 bands and band_R = 120 the three become 100, 50 and 2. With a single band the
    // halving yields band_G = 0, which the lower bound further down lifts to 1, so that step has
    // to come last.
    if (o.band_R > o.HSI_bands) {
        o.band_R = o.HSI_bands;
        o.band_G = o.HSI_bands / 2;
        o.band_B = o.HSI_bands < 2 ? 1 : 2;
    }
    if (o.band_mask > o.HSI_bands) o.band_mask = o.band_G;
    for (int32_t* band : {&o.band_R, &o.band_G, &o.band_B})
        if (*band <= 0) *band = 1;
    // The mask band is read like the preview bands, so it is kept inside the image too.
    if (o.band_mask <= 0) o.band_mask = 1;
}

int64_t available_memory_bytes() {
    int64_t available = std::numeric_limits<int64_t>::max();
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    int64_t kilobytes = 0;
    bool found = false;
    // Each entry is a key, a number and usually a unit. The rest of the line must be skipped, or
    // the unit would be taken as the next key and the following number would fail to parse, ending
    // the loop early.
    while (meminfo >> key >> kilobytes) {
        if (key == "MemAvailable:") {
            available = kilobytes * 1024;
            found = true;
            break;
        }
        meminfo.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    // Without a MemAvailable entry the count of free physical pages stands in. If that is unknown
    // too, the value stays at the largest int64_t and only the process limits below can lower it.
    if (!found) {
        const long pages = ::sysconf(_SC_AVPHYS_PAGES), page_size = ::sysconf(_SC_PAGESIZE);
        if (pages > 0 && page_size > 0) available = int64_t{pages} * page_size;
    }
    // A limit on the process's memory counts as well.
    for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        rlimit limit{};
        if (::getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
            limit.rlim_cur < static_cast<rlim_t>(available))
            available = static_cast<int64_t>(limit.rlim_cur);
    }
    return available;
}

int64_t preview_memory_bytes(int64_t samples, int64_t lines) {
    // Four channels of floats, three colour bytes and a mask flag per pixel.
    constexpr int64_t bytes_per_pixel = 4 * 4 + 3 + 1;
    if (samples <= 0 || lines <= 0) return 0;
    // Dividing the maximum instead of multiplying the sizes keeps the test itself from
    // overflowing. A saturated result exceeds any smaller budget, so import_RGB refuses such an
    // image. For 1000 x 1000 pixels the result is 20,000,000 bytes.
    if (samples > std::numeric_limits<int64_t>::max() / bytes_per_pixel / lines)
        return std::numeric_limits<int64_t>::max();
    return samples * lines * bytes_per_pixel;
}

int64_t preview_memory_budget(int64_t available_bytes) { return available_bytes / 2; }

void import_RGB(State& s, RawImage& image, const LoadProgress& progress) {
    import_RGB(s, image, preview_memory_budget(available_memory_bytes()), progress);
}

void import_RGB(State& s, RawImage& image, int64_t budget_bytes, const LoadProgress& progress) {
    const RawImageLayout& l = image.layout();
    const int64_t needed = preview_memory_bytes(l.samples, l.lines);
    // The preview of an image is held whole: an image that would crowd the
    // memory is refused before anything is allocated.
    if (needed > budget_bytes || l.samples > std::numeric_limits<int32_t>::max() ||
        l.lines > std::numeric_limits<int32_t>::max()) {
        const auto gigabytes = [](int64_t bytes) {
            return format_significant(static_cast<double>(bytes) / (1024.0 * 1024.0 * 1024.0), 2) + " GB";
        };
        throw ImageFormatError("Image file " + image.path() + ": the preview of " + std::to_string(l.samples) +
                               " x " + std::to_string(l.lines) + " pixels needs " + gigabytes(needed) +
                               " of memory, more than the " + gigabytes(budget_bytes) +
                               " an image preview may take (half of the memory available)");
    }
    // Has to run before the first read, since the band numbers are passed on to the image reader,
    // which throws for a band outside the file.
    check_bands_preview(s.image_options);
    // Both sizes were checked against the int32_t maximum above, so the narrowing loses nothing.
    const auto w = static_cast<int32_t>(l.samples), h = static_cast<int32_t>(l.lines);
    s.image.HSI_recsize = image.record_bytes();
    s.image.cube_prv.assign_zero(w, h, 4);
    std::vector<float> HSI_4;
    // Copies whatever HSI_4 holds at the moment, so each put must follow its own read and come
    // before the next one. One-band mode relies on this: the blue line is still in the buffer when
    // it is put into green and red.
    const auto put = [&](int32_t line, int channel) {
        for (int32_t x = 0; x < w; ++x) s.image.cube_prv.at(x, line, channel) = HSI_4[static_cast<std::size_t>(x)];
    };
    const int32_t report_every = std::max(1, h / 100);
    for (int32_t i = 0; i < h; ++i) {
        // Asked before line i is read, so i is the number of lines already done, and a refusal at
        // 0 stops before any data is read.
        if (progress && i % report_every == 0 && !progress(i, h)) {
            s.image.cube_prv.clear();
            throw ImageLoadStopped("Loading of image " + image.path() + " was stopped after " + std::to_string(i) +
                                   " of its " + std::to_string(h) + " lines; no image is open");
        }
        lies_HSI_line(s, image, s.image_options.band_B, i, HSI_4);
        put(i, 2);
        if (s.image_options.flag_3bands) {
            lies_HSI_line(s, image, s.image_options.band_G, i, HSI_4);
            put(i, 1);
            lies_HSI_line(s, image, s.image_options.band_R, i, HSI_4);
            put(i, 0);
        } else {
            put(i, 1);
            put(i, 0);
        }
        lies_HSI_line(s, image, s.image_options.band_mask, i, HSI_4);
        put(i, 3);
    }
    // The answer to this last report is ignored: all lines are in the cube by now.
    if (progress) progress(h, h);
    create_mask(s);
}

// Needs only cube_prv, so it can be repeated whenever a threshold changes. The lower threshold is
// exclusive and the upper one inclusive: with mask_below = 0 a pixel of exactly 0 is masked.
void create_mask(State& s) {
    check_bands_preview(s.image_options);
    const int32_t w = s.image.cube_prv.samples, h = s.image.cube_prv.lines;
    s.image.HSI_mask.assign(static_cast<std::size_t>(w), line_bool(static_cast<std::size_t>(h), false));
    s.image.n_masked = 0;
    for (int32_t x = 0; x < w; ++x)
        for (int32_t y = 0; y < h; ++y) {
            const float v = s.image.cube_prv.at(x, y, 3);
            const bool valid = s.image_options.mask_below < v && v <= s.image_options.mask_above;  // false for NaN
            s.image.HSI_mask[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] = valid;
            if (!valid) ++s.image.n_masked;
        }
}

void determine_range_RGB(const State& s, PreviewMaxima& maxima) {
    const cube_single& c = s.image.cube_prv;
    int32_t x1 = 0, x2 = c.samples - 1, y1 = 0, y2 = c.lines - 1;
    // Four zeros mean that no area is set. Otherwise both corners are inclusive and clamped to the
    // cube; an area wholly outside it leaves the loops empty, and the stored maxima are kept.
    if (s.image.area_x1 != 0 || s.image.area_x2 != 0 || s.image.area_y1 != 0 || s.image.area_y2 != 0) {
        x1 = std::max(0, s.image.area_x1);
        x2 = std::min(c.samples - 1, s.image.area_x2);
        y1 = std::max(0, s.image.area_y1);
        y2 = std::min(c.lines - 1, s.image.area_y2);
    }
    std::array<float, 3> found{0, 0, 0};
    for (int32_t x = x1; x <= x2; ++x)
        for (int32_t y = y1; y <= y2; ++y) {
            if (!s.image.HSI_mask[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)]) continue;
            // Starting from 0 keeps negative values out, and the argument order makes std::max
            // keep found[ch] when the sample is NaN.
            for (int ch = 0; ch < 3; ++ch) found[ch] = std::max(found[ch], c.at(x, y, ch));
        }
    float* stored[3] = {&maxima.max_R, &maxima.max_G, &maxima.max_B};
    for (int ch = 0; ch < 3; ++ch) {
        if (found[ch] > smallest_maximum) *stored[ch] = found[ch];
        // Written as a negated comparison so that a stored NaN is replaced as well.
        if (!(*stored[ch] >= smallest_maximum)) *stored[ch] = smallest_maximum;
    }
}

void read_LUT_file(State& s, const std::string& file_name) {
    const std::string path = resolve_path(s.session.path_exe, file_name);
    constexpr int64_t table_bytes = 3 * 256;
    const auto refuse = [&](const std::string& why) { throw ImageFormatError("Colour table " + path + " " + why); };
    // A pipe of the name is refused, not waited on; the size is checked before a byte is read.
    InputFile file = open_input_file(path, unlimited_input_bytes);
    if (!file.is_open()) refuse(file.reason() + " (a colour table is a file of 768 bytes)");
    if (file.size() != table_bytes)
        refuse("has " + std::to_string(file.size()) +
               " bytes; a colour table has exactly 768 (256 red, 256 green, 256 blue values)");
    std::array<uint8_t, table_bytes> bytes{};
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(file.descriptor(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A return of 0 means the file ended before 768 bytes, although its size was right when it
        // was opened. refuse throws, so done never grows by a negative count.
        if (n <= 0) refuse("cannot be read whole");
        done += static_cast<std::size_t>(n);
    }
    // The tables change only when the whole file was read.
    std::copy_n(bytes.begin(), 256, s.image.LUT_R.begin());
    std::copy_n(bytes.begin() + 256, 256, s.image.LUT_G.begin());
    std::copy_n(bytes.begin() + 512, 256, s.image.LUT_B.begin());
}

// Changes more than the picture: in one-band mode band_R and band_G are overwritten with band_B,
// and the maxima found here are handed back through the caller's record for the next preview.
void create_RGB(State& s, PreviewMaxima& maxima) {
    if (!s.image_options.flag_3bands) {
        s.image_options.band_R = s.image_options.band_B;
        s.image_options.band_G = s.image_options.band_B;
    }
    const int32_t w = s.image.cube_prv.samples, h = s.image.cube_prv.lines;
    for (frame_byte* f : {&s.image.prv_R, &s.image.prv_G, &s.image.prv_B})
        f->assign(static_cast<std::size_t>(w), line_byte(static_cast<std::size_t>(h), 0));
    determine_range_RGB(s, maxima);
    // One common maximum scales the three channels alike, which preserves the ratios between them
    // when mask_below is 0. It also overwrites the separate maxima.
    if (s.image_options.flag_JoinBands) {
        const float m = std::max({maxima.max_R, maxima.max_G, maxima.max_B});
        maxima.max_R = maxima.max_G = maxima.max_B = m;
    }
    const bool use_lut = !s.image_options.flag_3bands && s.image_options.flag_LUT;
    if (use_lut) {
        read_LUT_file(s, s.image_options.LUT_file);
    } else {
        // Without a colour table the tables become a grey ramp, so no values of an earlier table
        // stay in State.
        for (int i = 0; i < 256; ++i) s.image.LUT_R[i] = s.image.LUT_G[i] = s.image.LUT_B[i] = static_cast<uint8_t>(i);
    }
    const float maxima_of[3] = {maxima.max_R, maxima.max_G, maxima.max_B};
    frame_byte* out[3] = {&s.image.prv_R, &s.image.prv_G, &s.image.prv_B};
    // Red sits in the lowest byte of mask_color: 0xFF8040 gives red 0x40, green 0x80 and blue
    // 0xFF.
    const uint8_t mask_bytes[3] = {static_cast<uint8_t>(s.image_options.mask_color & 0xFF),
                                   static_cast<uint8_t>((s.image_options.mask_color >> 8) & 0xFF),
                                   static_cast<uint8_t>((s.image_options.mask_color >> 16) & 0xFF)};
    for (int32_t x = 0; x < w; ++x)
        for (int32_t y = 0; y < h; ++y) {
            const auto xi = static_cast<std::size_t>(x), yi = static_cast<std::size_t>(y);
            if (!s.image.HSI_mask[xi][yi]) {
                for (int ch = 0; ch < 3; ++ch) (*out[ch])[xi][yi] = mask_bytes[ch];
                continue;
            }
            for (int ch = 0; ch < 3; ++ch)
                (*out[ch])[xi][yi] = clip_byte(s.image_options.HSI_contrast * 255.0 *
                                               (s.image.cube_prv.at(x, y, ch) - s.image_options.mask_below) /
                                               (maxima_of[ch] - s.image_options.mask_below));
            // The stretched byte is itself the index into the table, so the lookup must follow the
            // stretch and replaces the byte in place.
            if (use_lut) {
                s.image.prv_R[xi][yi] = s.image.LUT_R[s.image.prv_R[xi][yi]];
                s.image.prv_G[xi][yi] = s.image.LUT_G[s.image.prv_G[xi][yi]];
                s.image.prv_B[xi][yi] = s.image.LUT_B[s.image.prv_B[xi][yi]];
            }
        }
}

}  // namespace tavo
