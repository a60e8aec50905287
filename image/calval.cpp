/*
 * Loads ground reference points and x/y tables from text files and sets them against an image,
 * either as coloured squares in the preview or as a table of fit results. The readers fill the
 * arrays of a CalVal_data from index 0 and set N last, so a file that cannot be opened leaves the
 * old points in place. Drawing and comparing both turn map coordinates into a zero-based column
 * and line by one shared conversion, which divides by the pixel size; both therefore test for a
 * positive size first. Each then checks the result against the image limits before it touches a
 * pixel.
 */
#include "image/calval.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>

#include "core/number_format.h"
#include "core/rounding.h"
#include "core/spectrum_file.h"
#include "core/text_file.h"
#include "image/envi_header.h"
#include "image/image_error.h"
#include "image/raw_image.h"
#include "platform/input_file.h"
#include "platform/paths.h"

namespace tavo {

namespace {

bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A point file read token by token in free format, counting its lines
// (CR LF, a single CR or a single LF end one).
class PointScanner {
  public:
    // The stream is held by reference and must outlive the scanner.
    explicit PointScanner(std::istream& f) : f_(f) {}

    // The next token after blanks, tabs and line ends; empty at the end of
    // the file. The blank after it is left for the next read.
    std::string next_token() {
        while (is_blank(f_.peek())) take();
        // Taken after the blanks are skipped and before the token is read, so it names the token's
        // own line even when line ends came before it.
        token_line_ = line_;
        std::string token;
        while (f_.peek() != EOF && !is_blank(f_.peek())) token.push_back(static_cast<char>(take()));
        return token;
    }
    // Skips to the start of the next line.
    void skip_rest_of_line() {
        // A token leaves its line end unread, so this stays on the row of the last token. At the
        // end of the file it returns at once, which lets a header count beyond the file's length
        // do no harm.
        const int64_t line = line_;
        while (f_.peek() != EOF && line_ == line) take();
    }
    // The line of the last token (from 1).
    int64_t token_line() const { return token_line_; }

  private:
    int take() {
        const int c = f_.get();
        // For CR LF the CR is passed over and the LF counts, so the pair adds one line, not two.
        if (c == '\n' || (c == '\r' && f_.peek() != '\n')) ++line_;
        return c;
    }
    std::istream& f_;
    int64_t line_ = 1;
    int64_t token_line_ = 1;
};

// A token as a number of a point file; nothing for a text that is no finite number.
std::optional<double> point_number(const std::string& token) {
    if (token.empty()) return std::nullopt;
    const char* first = token.data();
    // from_chars accepts a minus sign but no leading plus.
    if (*first == '+') ++first;
    double value = 0;
    const auto r = std::from_chars(first, token.data() + token.size(), value);
    // The whole token has to be used up, so "12m" or "1,5" is refused instead of being read as 12
    // or 1. from_chars also accepts "inf" and "nan", hence the test for a finite value.
    if (r.ec != std::errc{} || r.ptr != token.data() + token.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// A whole number of a double already rounded, kept inside the int64 range.
int64_t to_pixel(double v) {
    // INT64_MIN marks a coordinate that is no number. The clamp below cannot produce it, so
    // callers can tell it from a point that is merely far away.
    if (!std::isfinite(v)) return INT64_MIN;
    // Casting a double beyond the int64 range is undefined. The limit stays about 2e17 short of
    // that range, which leaves room to add or subtract half a square.
    return static_cast<int64_t>(std::clamp(v, -9.0e18, 9.0e18));
}

// Pads with blanks on the left; a text already as wide as the column is returned whole, never cut.
std::string right_aligned(const std::string& text, int width) {
    return static_cast<int>(text.size()) >= width ? text : std::string(static_cast<std::size_t>(width) - text.size(), ' ') + text;
}

uint8_t digits_of(int32_t digits) { return static_cast<uint8_t>(std::clamp(digits, 0, 20)); }

}  // namespace

// Returns nothing when the file cannot be opened, else one message for each problem met, so an
// empty list means that no row was refused. Line ends count as blanks between tokens, so the four
// numbers of a point may run over several lines.
std::optional<std::vector<std::string>> read_CalVal_points(const State& s, CalVal_data& points) {
    std::string content, reason;
    if (read_input_file(resolve_path(s.session.path_exe, points.FName), max_table_bytes, content, reason) !=
        InputStatus::opened)
        return std::nullopt;
    std::istringstream f(std::move(content));
    PointScanner scan(f);
    for (int32_t h = 0; h < points.Header; ++h) scan.skip_rest_of_line();
    std::vector<std::string> skipped;
    auto report = [&](int64_t line, const std::string& what) {
        skipped.push_back(points.FName + ", line " + std::to_string(line) + ": " + what);
    };
    int32_t n = 0;
    while (true) {
        std::string token = scan.next_token();
        if (token.empty()) break;
        // Tested only once another token is found, so a file with exactly the permitted number of
        // points ends without a message.
        if (n == max_calval_points - 1) {
            report(scan.token_line(), "only the first " + std::to_string(n) +
                                          " points are read; this line and the lines after it are not.");
            break;
        }
        // Kept because later tokens can move the scanner on: an incomplete last point is reported
        // where it began, a bad token where it stands.
        const int64_t row_line = scan.token_line();
        // Easting, northing, an unused number, the value.
        double numbers[4] = {};
        int k = 0;
        for (; k < 4; ++k) {
            if (k > 0) token = scan.next_token();
            if (token.empty()) break;
            const std::optional<double> v = point_number(token);
            if (!v) break;
            numbers[k] = *v;
        }
        // The loop leaves k below 4 for two reasons, told apart by the token: empty means the file
        // ended, otherwise it is the text that failed. For "10 20 x 5" k is 2 and the token is
        // "x".
        if (k < 4 && token.empty()) {
            report(row_line, "the file ends after " + std::to_string(k) +
                                 " of the 4 numbers of a point; the point is not read.");
            break;
        }
        if (k < 4) {
            report(scan.token_line(), "\"" + token + "\" is not a number; the row is skipped.");
            scan.skip_rest_of_line();
            continue;
        }
        // Stored only when all four numbers are good, so a refused row leaves no half-written
        // point and n does not advance.
        points.map_E[static_cast<std::size_t>(n)] = numbers[0];
        points.map_N[static_cast<std::size_t>(n)] = numbers[1];
        points.map_p[static_cast<std::size_t>(n)] = numbers[3];
        ++n;
        // Further columns, such as a remark after the value, are ignored.
        scan.skip_rest_of_line();
    }
    points.N = n;
    return skipped;
}

// Puts the chosen x and y columns into map_E and map_N and leaves map_p alone. Unlike the point
// reader it stops at the first row that yields no pair, keeps the rows before it and still returns
// true.
bool read_heatmap_table(const State& s, CalVal_data& table) {
    const std::string path = resolve_path(s.session.path_exe, table.FName);
    std::string content, reason;
    if (read_input_file(path, max_table_bytes, content, reason) != InputStatus::opened) return false;
    // Has to come before the text is moved into the stream.
    const bool crlf = test_CRLF_text(content);
    std::istringstream f(std::move(content));
    std::string line;
    for (int32_t h = 0; h < table.Header && f; ++h) read_text_line(f, line, crlf);
    int32_t n = 0;
    while (n < max_calval_points - 1 && f && f.peek() != EOF) {
        read_text_line(f, line, crlf);
        // Columns are separated by tabs or runs of blanks, as in a spectrum
        // file read without the tab setting: each run becomes one tab. The
        // column reader reports a complete row only when more text follows
        // it; the "x" after the line end stands for that text.
        std::string fields;
        for (const char c : line) {
            const bool separator = c == ' ' || c == '\t';
            // Blanks at the start of a line add no tab, so they do not shift the column numbers: "
            // 1.5   2.0" becomes 1.5, one tab, 2.0.
            if (!separator) fields.push_back(c);
            else if (!fields.empty() && fields.back() != '\t') fields.push_back('\t');
        }
        std::istringstream row(fields + "\r\nx");
        double x = 0, y = 0;
        if (!read_xy_columns(row, true, table.XColumn, table.YColumn, x, y)) break;
        table.map_E[static_cast<std::size_t>(n)] = x;
        table.map_N[static_cast<std::size_t>(n)] = y;
        ++n;
    }
    table.N = n;
    return true;
}

PointPixel calval_pixel(const State& s, double easting, double northing) {
    return {to_pixel(round_half_even((easting - s.run.map_E0) / s.run.map_dx)),
            to_pixel(round_half_even((s.run.map_N0 - northing) / s.run.map_dy))};
}

// Maps the absolute value to a palette index from 0 to 255. With limits 0 and 10 the value 4 gives
// 4 * 255 / 10 = 102; with the limits swapped the ramp runs backwards and gives 255 - 102 = 153.
// Values beyond the limits take the end colours.
int calval_colour_index(double value, double Prv_min, double Prv_max) {
    const float h = static_cast<float>(std::fabs(Prv_max - Prv_min));
    // Equal limits would divide by zero; every value then gets the first colour.
    if (h < 1e-12f) return 0;
    const double a = std::fabs(value);
    double index = 0;
    if (Prv_max > Prv_min)
        index = std::min(255.0, round_half_even((a - Prv_min) * 255 / h));
    else
        index = std::max(0.0, 255 - round_half_even((a - Prv_max) * 255 / h));
    if (std::isnan(index)) return 0;
    return static_cast<int>(std::clamp(index, 0.0, 255.0));
}

bool georeferenced(const State& s) { return s.run.map_dx > 0 && s.run.map_dy > 0; }

// Returns how many points have their centre inside the bitmap. A point just outside is not
// counted, but the part of its square that reaches in is still painted.
int plot_CalVal_data(State& s) {
    if (!georeferenced(s)) return 0;
    const CalVal_data& points = *s.image.CalVal_points;
    // The smaller of the image setting and the bitmap's real size, so the loops stay inside the
    // arrays when the two differ.
    const int64_t width = std::min<int64_t>(s.image_options.HSI_width, static_cast<int64_t>(s.image.prv_R.size()));
    const int64_t height = s.image.prv_R.empty() ? 0
                                                 : std::min<int64_t>(s.image_options.HSI_height,
                                                                     static_cast<int64_t>(s.image.prv_R[0].size()));
    const int64_t half = s.tools.CalVal_size;
    int inside = 0;
    for (int32_t i = 0; i < std::clamp(points.N, 0, max_calval_points); ++i) {
        const PointPixel p = calval_pixel(s, points.map_E[static_cast<std::size_t>(i)], points.map_N[static_cast<std::size_t>(i)]);
        if (p.column >= 0 && p.column < width && p.line >= 0 && p.line < height) ++inside;
        const auto k = static_cast<std::size_t>(calval_colour_index(points.map_p[static_cast<std::size_t>(i)],
                                                                    s.image_options.Prv_min, s.image_options.Prv_max));
        // Only the part of the square inside the bitmap is painted.
        if (p.column == INT64_MIN || p.line == INT64_MIN) continue;
        // The square has 2 * half + 1 pixels a side. With half = 2 and column 1 it covers columns
        // 0 to 3; a square wholly outside leaves x1 above x2 and the loop does nothing.
        const int64_t x1 = std::max<int64_t>(0, p.column - half), x2 = std::min<int64_t>(width - 1, p.column + half);
        const int64_t y1 = std::max<int64_t>(0, p.line - half), y2 = std::min<int64_t>(height - 1, p.line + half);
        for (int64_t x = x1; x <= x2; ++x)
            for (int64_t y = y1; y <= y2; ++y) {
                const auto xi = static_cast<std::size_t>(x), yi = static_cast<std::size_t>(y);
                s.image.prv_R[xi][yi] = s.image.LUT_R[k];
                s.image.prv_G[xi][yi] = s.image.LUT_G[k];
                s.image.prv_B[xi][yi] = s.image.LUT_B[k];
            }
    }
    return inside;
}

// Writes one row for each point with a fit result and counts the others, so rows, outside and
// unprocessed add up to the number of points gone through. Returns nothing when the image name
// does not end in .fit, in either case, or the map scale is missing.
std::optional<CalValComparison> compare_CalVal_data(State& s) {
    const std::string& image_name = s.spectra.spec_image->FName;
    std::string ext = image_name.substr(replace_extension(image_name, "").size());
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (ext != ".FIT" || !georeferenced(s)) return std::nullopt;
    const CalVal_data& points = *s.image.CalVal_points;
    CalValComparison result;
    const std::string point_file = resolve_path(s.session.path_exe, points.FName);
    result.file = directory_part(point_file) + "cmp_" + file_name_part(point_file);
    if (result.file == point_file) throw ImageFormatError("The comparison table would replace " + point_file);

    RawImage image(resolve_path(s.session.path_exe, s.spectra.spec_image->FName), layout_from_settings(s));
    LineCache cache(image, s.image_options.HSI_yscale);
    // The band number indexes the channel values from 1, so it is held below max_channels.
    const int32_t bands = std::clamp(s.image_options.HSI_bands, 1, max_channels - 1);
    const int digits = std::max(0, s.run.map_digits);
    std::ostringstream out;
    out << "This file was generated by the program TAVO\r\n" << s.session.version_text << "\r\n\r\n";
    out << "CalVal file:       " << point_file << "\r\n";
    out << "Fitparameter file: " << s.spectra.spec_image->FName << "\r\n\r\n";
    out << right_aligned("East", digits + 1) << '\t' << right_aligned("North", digits + 1) << '\t' << "CalVal" << '\t';
    for (int32_t b = 1; b <= bands; ++b) out << right_aligned(std::to_string(b), 5) << '\t';
    out << "\r\n";
    // Plot slot 1 serves as the buffer for each pixel, so its former spectrum is lost.
    Attr_spec& pixel = *s.curves[1];
    for (int32_t i = 0; i < std::clamp(points.N, 0, max_calval_points); ++i) {
        const auto pi = static_cast<std::size_t>(i);
        const PointPixel p = calval_pixel(s, points.map_E[pi], points.map_N[pi]);
        // A pixel outside the image would be read from another place of the file.
        if (p.column < 0 || p.column >= s.image_options.HSI_width || p.line < 0 ||
            p.line >= s.image_options.HSI_height) {
            ++result.outside;
            continue;
        }
        extract_spektrum(s, cache, pixel, static_cast<int>(p.column), static_cast<int>(p.line));
        // The last band of a result image is the iteration count: 0 marks a
        // masked pixel or one the run did not reach, whose layers are no result.
        if (!(pixel.y[static_cast<std::size_t>(bands)] > 0)) {
            ++result.unprocessed;
            continue;
        }
        out << format_significant(points.map_E[pi], digits_of(s.run.map_digits)) << '\t'
            << format_significant(points.map_N[pi], digits_of(s.run.map_digits)) << '\t'
            << format_significant(points.map_p[pi], 4) << '\t';
        for (int32_t b = 1; b < bands; ++b)
            out << format_significant(pixel.y[static_cast<std::size_t>(b)] * s.image_options.HSI_yscale, 4) << '\t';
        out << format_significant(pixel.y[static_cast<std::size_t>(bands)] * s.image_options.HSI_yscale, 2) << "\r\n";
        ++result.rows;
    }
    // The table is built in memory first, so an error while reading the image leaves an earlier
    // comparison file untouched.
    write_file_replacing(result.file, out.str());
    return result;
}

}  // namespace tavo
