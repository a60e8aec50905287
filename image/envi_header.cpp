#include "image/envi_header.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

#include "core/input_spectra.h"
#include "core/number_format.h"
#include "core/parameters.h"
#include "core/rounding.h"
#include "core/spectrum_file.h"
#include "core/text_file.h"
#include "fit/fit_ranges.h"
#include "image/image_error.h"
#include "image/preview.h"
#include "image/raw_image.h"
#include "image/resample.h"
#include "model/analytic.h"
#include "platform/input_file.h"
#include "platform/paths.h"

namespace tavo {

namespace {

constexpr const char* crlf_end = "\r\n";

bool is_number_char(char c) { return c == '.' || (c >= '0' && c <= '9'); }

// The end of the number that starts at text[from]: an optional minus sign,
// the digits and points, and an exponent ("e", an optional sign, digits)
// that follows them directly.
std::size_t number_run_end(const std::string& text, std::size_t from) {
    std::size_t end = from;
    if (end < text.size() && text[end] == '-') ++end;
    const std::size_t digits = end;
    while (end < text.size() && is_number_char(text[end])) ++end;
    if (end == digits) return from;
    if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
        std::size_t e = end + 1;
        if (e < text.size() && (text[e] == '+' || text[e] == '-')) ++e;
        if (e < text.size() && text[e] >= '0' && text[e] <= '9') {
            while (e < text.size() && text[e] >= '0' && text[e] <= '9') ++e;
            end = e;
        }
    }
    return end;
}

// A keyword line as the keyword texts are written: TABs become blanks and
// the blanks before the first "=" are one, so that "wavelength\t=" and
// "wavelength  =" are found as "wavelength =".
std::string normalised_keyword_line(std::string line) {
    for (char& c : line)
        if (c == '\t') c = ' ';
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) return line;
    std::size_t first_blank = eq;
    while (first_blank > 0 && line[first_blank - 1] == ' ') --first_blank;
    // The first blank stays and the others go (an erase, not a replace by " ":
    // GCC 12 at -O3 takes that replace for an overlapping copy, a false -Wrestrict).
    if (first_blank > 0 && first_blank < eq) line.erase(first_blank + 1, eq - first_blank - 1);
    return line;
}

// A float from the characters of text; false when nothing parses.
bool parse_float(const std::string& text, float& value) {
    if (text.empty()) return false;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    return r.ec == std::errc{};
}

// The value text of a keyword line: everything after the first "=" at
// character position 2 or later; false when there is none.
bool value_text(const std::string& line, std::string& value) {
    const std::size_t eq = line.find('=', 1);
    if (eq == std::string::npos) return false;
    value = line.substr(eq + 1);
    return true;
}

std::string line_text(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + crlf_end;
    return out;
}

}  // namespace

std::string replace_extension(const std::string& path, const std::string& ext) {
    std::size_t name_start = 0;
    for (std::size_t i = 0; i < path.size(); ++i)
        if (is_path_separator(path[i])) name_start = i + 1;
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < name_start) return path + ext;
    return path.substr(0, dot) + ext;
}

float cut_next_number(std::string& text, bool& error) {
    std::size_t start = 0;
    while (start < text.size() && !is_number_char(text[start])) ++start;
    // A minus sign directly before the number belongs to it.
    if (start > 0 && start < text.size() && text[start - 1] == '-') --start;
    text.erase(0, start);
    const std::size_t end = number_run_end(text, 0);
    float value = -1;
    if (end < 1 || !parse_float(text.substr(0, end), value)) {
        error = true;
        text.erase(0, end);
        return -1;
    }
    text.erase(0, end);
    return value;
}

namespace {

// A line end is LF, CR LF, or (in a file without CR LF) a bare CR.
bool is_line_end(int c) { return c == '\r' || c == '\n'; }

// The LF of a CR LF after the line end c.
void consume_line_end(std::istream& f, int c) {
    if (c == '\r' && f.peek() == '\n') f.get();
}

// Reads up to the first number character or the line end and returns the
// character reached. A minus sign directly before the number belongs to it
// and is put in digits.
int skip_to_number(std::istream& f, std::string& digits) {
    int c = f.get();
    while (c != EOF && !is_line_end(c) && !is_number_char(static_cast<char>(c))) {
        if (c == '-' && is_number_char(static_cast<char>(f.peek()))) digits = "-";
        c = f.get();
    }
    return c;
}

// After the "e" c that follows the digits of a number: an optional sign and
// digits, appended to digits with the "e"; returns the character after them.
// Without digits it is not an exponent: what was taken after the "e" is left
// unread, and c is returned.
int take_exponent(std::istream& f, int c, std::string& digits) {
    std::string exponent(1, static_cast<char>(c));
    int d = f.peek();
    if (d == '+' || d == '-') {
        exponent.push_back(static_cast<char>(f.get()));
        d = f.peek();
    }
    if (!(d >= '0' && d <= '9')) {
        for (std::size_t k = exponent.size(); k > 1; --k) f.unget();
        return c;
    }
    while (f.peek() >= '0' && f.peek() <= '9') exponent.push_back(static_cast<char>(f.get()));
    digits += exponent;
    return f.get();
}

// The digits and points from c on, then an exponent ("e", an optional sign,
// digits) when one follows them directly; returns the character that ended
// them.
int take_number_run(std::istream& f, int c, std::string& digits) {
    if (c == EOF || !is_number_char(static_cast<char>(c))) return c;
    while (c != EOF && is_number_char(static_cast<char>(c))) {
        digits.push_back(static_cast<char>(c));
        c = f.get();
    }
    if (c != 'e' && c != 'E') return c;
    return take_exponent(f, c, digits);
}

}  // namespace

float read_next_number(std::istream& f, bool& error, bool crlf) {
    (void)crlf;
    std::string digits;
    const int c = take_number_run(f, skip_to_number(f, digits), digits);
    // The character that ended the number is consumed with it; when the line
    // ends there, its line end is consumed too, so that the next number is
    // looked for on the next line.
    if (is_line_end(c)) {
        consume_line_end(f, c);
    } else if (c != EOF && is_line_end(f.peek())) {
        consume_line_end(f, f.get());
    }
    float value = -1;
    if (digits.empty() || digits == "-" || !parse_float(digits, value)) {
        error = true;
        return -1;
    }
    return value;
}

namespace {

// The whole header at path; false when there is none. Anything else than a
// regular file of a header's size is refused with what stands there.
bool read_header_file(const std::string& path, std::string& text) {
    std::string reason;
    const InputStatus status = read_input_file(path, max_header_bytes, text, reason);
    if (status == InputStatus::refused) throw ImageFormatError("ENVI header " + path + " " + reason);
    return status == InputStatus::opened;
}

// The size of the regular file at path in bytes, -1 for anything else.
int64_t regular_file_size(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? info.st_size : -1;
}

// values into channels 1.. of target.
void put_channels(const std::vector<double>& values, spektrum& target) {
    for (std::size_t k = 0; k < values.size(); ++k) target[k + 1] = values[k];
}

// The grid becomes the bands of the wavelength list just written, with
// their band widths, and the model spectra are resampled onto it.
void take_band_grid(State& s) {
    Attr_spec list;
    int n = 0;
    read_spectrum_file(s, list, s.spectra.spec_lambda->FName, 2, 3, 5, n, false);
    n = std::clamp(n, 0, max_channels);
    if (n >= 1) {
        s.run.x_file_min = static_cast<float>(s.spectra.spec_x_read->y[1]);
        s.run.x_file_max = static_cast<float>(s.spectra.spec_x_read->y[static_cast<std::size_t>(n)]);
    }
    if (n >= 2) s.run.x_file_dx = static_cast<float>(s.spectra.spec_x_read->y[2] - s.spectra.spec_x_read->y[1]);
    for (int i = 1; i <= n; ++i)
        s.spectra.spec_FWHM->y[static_cast<std::size_t>(i)] = list.y[static_cast<std::size_t>(i)];
    for (int i = 1; i <= n; ++i)
        s.spectra.spec_lambda->y[static_cast<std::size_t>(i)] = s.spectra.spec_x_read->y[static_cast<std::size_t>(i)];
    // The grid before the image may have had more channels: its
    // wavelengths above the bands would still be found as the nearest
    // channels of wavelengths within the image's range. A 0 is never
    // nearer to a wavelength of the bands than the bands themselves.
    for (int i = n + 1; i <= max_channels; ++i) s.spectra.spec_lambda->y[static_cast<std::size_t>(i)] = 0;
    const std::string folder = resample_folder(s);
    resample_model_spectra(s, folder);
    read_resampled_spectra(s, folder, s.image_options.HSI_bands);
}

}  // namespace

void EnviHeader::Read_Envi_Header(const std::string& FileName) {
    const std::string path = resolve_path(s_.session.path_exe, replace_extension(FileName, ".hdr"));
    std::string text;
    if (!read_header_file(path, text)) return;  // a missing header leaves the settings as they are
    const std::string image_path = resolve_path(s_.session.path_exe, FileName);
    const EnviHeaderCheck checked =
        validate_envi_header_text(text, path, s_, image_path, regular_file_size(image_path));

    flag_lambda = false;
    s_.data_format.fl_fwhm = false;
    s_.session.band_name.clear();
    const std::string ext = header_lower_case(FileName.substr(replace_extension(FileName, "").size()));
    const bool is_fit_image = ext == ".fit";
    ENVI_info.fill(false);
    scan_keywords(text, test_CRLF_text(text));
    // The lists hold the values the check read, entry by entry: the scanners
    // only decide which lines the lists take.
    if (!checked.wavelengths.empty()) put_channels(checked.wavelengths, s_.spectra.spec_x_read->y);
    if (!checked.fwhm.empty()) put_channels(checked.fwhm, s_.spectra.spec_FWHM->y);
    if (!is_fit_image) adjust_x_scales();
    if (flag_lambda) use_header_wavelengths(FileName);
}

void EnviHeader::scan_keywords(const std::string& text, bool crlf) {
    std::istringstream file(text);
    header_file = &file;
    while (file.peek() != EOF) {
        read_text_line(file, Zeile, crlf);
        Zeile = normalised_keyword_line(header_lower_case(Zeile));
        for (int key = 1; key <= 12; ++key)
            if (Zeile.find(s_.session.ENVI_keywords[static_cast<std::size_t>(key)]) != std::string::npos)
                ENVI_info[static_cast<std::size_t>(key)] = set_par(key, crlf);
    }
    header_file = nullptr;
}

void EnviHeader::use_header_wavelengths(const std::string& FileName) {
    // The wavelength list and the resampled spectra are written and read back
    // under the lock of the resample folder, which other runs share.
    const DirectoryLock lock = lock_resample_folder(s_);
    save_wavelengths(FileName);
    s_.data_format.fl_x_file = true;
    s_.spectra.spec_lambda->FName = join_path(join_path(s_.session.path_exe, "data/resample"), s_.session.lambda_file);
    s_.spectra.spec_lambda->Header = 5;
    s_.spectra.spec_lambda->XColumn = 2;
    s_.spectra.spec_lambda->YColumn = 3;
    if (s_.data_format.fl_fwhm)
        take_band_grid(s_);
    else
        load_model_spectra(s_);
    AnalyticSpectra analytic(s_);
    if (s_.model_options.fl_Y_exp) analytic.calc_aY(s_.params.S.actual);
    analytic.calc_bb_Mie();
    FitSetup(s_).set_fit_ranges();
    s_.run.nr_curves = 0;
    s_.data_format.fl_x_file = true;
}

namespace {

// A whole number of the value text in lowest..highest; false when there is none.
bool header_number_within(const std::string& value, int64_t lowest, int64_t highest, int64_t& number) {
    return parse_header_integer(value, number) && number >= lowest && number <= highest;
}

bool take_samples(State& s, const std::string& value, const std::string&) {
    int64_t number = 0;
    if (!header_number_within(value, 2, INT32_MAX, number)) return false;
    s.image_options.HSI_width = static_cast<int32_t>(number);
    return true;
}

bool take_lines(State& s, const std::string& value, const std::string&) {
    int64_t number = 0;
    if (!header_number_within(value, 2, INT32_MAX, number)) return false;
    s.image_options.HSI_height = static_cast<int32_t>(number);
    return true;
}

bool take_bands(State& s, const std::string& value, const std::string&) {
    int64_t number = 0;
    if (!parse_header_integer(value, number) || number < 1) return false;
    if (number > max_header_bands)
        throw ImageFormatError("ENVI header: bands = " + std::to_string(number) + " (at most 1299 bands can be read)");
    s.image_options.HSI_bands = static_cast<int32_t>(number);
    s.run.N_channels = s.image_options.HSI_bands;
    check_bands_preview(s.image_options);
    return true;
}

bool take_header_offset(State& s, const std::string& value, const std::string&) {
    int64_t number = 0;
    if (!header_number_within(value, INT32_MIN, INT32_MAX, number)) return false;
    s.image_options.HSI_header = static_cast<int32_t>(number);
    return true;
}

bool take_data_type(State& s, const std::string& value, const std::string&) {
    int64_t number = 0;
    if (!parse_header_integer(value, number) || bytes_per_value(static_cast<int>(number)) == 0 || number > 12)
        return false;
    s.image_options.HSI_datatype = static_cast<uint8_t>(number);
    return true;
}

bool take_interleave(State& s, const std::string& value, const std::string&) {
    const std::string v = header_lower_case(value);
    bool taken = false;
    if (v.find("bil") != std::string::npos) s.image_options.HSI_interleave = interleave_bil, taken = true;
    if (v.find("bsq") != std::string::npos) s.image_options.HSI_interleave = interleave_bsq, taken = true;
    return taken;
}

bool take_wavelength_units(State& s, const std::string&, const std::string& line) {
    bool taken = false;
    if (line.find("nanometers") != std::string::npos) s.image_options.HSI_xscale = 1, taken = true;
    if (line.find("micrometers") != std::string::npos) s.image_options.HSI_xscale = 1000, taken = true;
    return taken;
}

// The red, green and blue bands of the preview: the first three runs of
// digits, each taken when it is a band below the last one.
bool take_default_bands(State& s, const std::string& value, const std::string&) {
    int32_t* targets[3] = {&s.image_options.band_R, &s.image_options.band_G, &s.image_options.band_B};
    bool taken = false;
    std::size_t pos = 0;
    for (int k = 0; k < 3; ++k) {
        while (pos < value.size() && !(value[pos] >= '0' && value[pos] <= '9')) ++pos;
        if (pos >= value.size()) break;
        std::size_t end = pos;
        while (end < value.size() && value[end] >= '0' && value[end] <= '9') ++end;
        int64_t band = 0;
        const bool parsed = parse_header_integer(value.substr(pos, end - pos), band);
        pos = end;
        if (parsed && band >= 1 && band <= s.image_options.HSI_bands - 1) {
            *targets[k] = static_cast<int32_t>(band);
            taken = true;
        }
    }
    return taken;
}

// The map info: the line as it stands, and the easting, northing and pixel
// size of its third to sixth numbers.
bool take_map_info(State& s, const std::string& value, const std::string& line) {
    s.run.flag_mapinfo = true;
    s.session.map_info = line;
    double numbers[6] = {0, 0, 0, 0, 0, 0};
    std::size_t pos = 0;
    for (double& number : numbers) {
        while (pos < value.size() && !(value[pos] >= '0' && value[pos] <= '9')) ++pos;
        std::size_t end = pos;
        while (end < value.size() && (std::string_view("+-.0123456789Ee").find(value[end]) != std::string_view::npos))
            ++end;
        const std::string run = value.substr(pos, end - pos);
        double parsed = 0;
        if (!run.empty()) std::from_chars(run.data(), run.data() + run.size(), parsed);
        number = parsed;
        pos = end < value.size() ? end + 1 : end;
    }
    s.run.map_E0 = numbers[2];
    s.run.map_N0 = numbers[3];
    s.run.map_dx = numbers[4];
    s.run.map_dy = numbers[5];
    if (std::fabs(s.run.map_dx) < 1e-12) {
        s.run.map_dx = 1;
        s.run.flag_mapinfo = false;
    }
    if (std::fabs(s.run.map_dy) < 1e-12) {
        s.run.map_dy = 1;
        s.run.flag_mapinfo = false;
    }
    // A term whose logarithm is not finite (a zero or negative coordinate)
    // would make the conversion to an integer undefined: it is left out.
    bool any = false;
    double digits = 0;
    for (const double t : {std::log10(s.run.map_N0 / s.run.map_dy), std::log10(s.run.map_E0 / s.run.map_dx)}) {
        if (!std::isfinite(t)) continue;
        const double r = round_half_even(t);
        digits = any ? std::max(digits, r) : r;
        any = true;
    }
    if (any) s.run.map_digits = static_cast<int32_t>(std::clamp(digits, -1000.0, 1000.0)) + 1;
    return true;
}

// What a keyword whose value stands on its own line sets: the keyword's
// number (1..12, as in ENVI_keywords) and the setter, which gets the value
// text and the whole line and returns whether it took a value.
struct KeywordRule {
    int key;
    bool (*take)(State& s, const std::string& value, const std::string& line);
};

const KeywordRule keyword_rules[] = {
    {1, take_samples},
    {2, take_lines},
    {3, take_bands},
    {4, take_header_offset},
    {5, take_data_type},
    {6, take_interleave},
    {7, take_wavelength_units},
    {10, take_default_bands},
    {11, take_map_info},
};

}  // namespace

bool EnviHeader::set_par(int key, bool crlf) {
    std::string value;
    if (!value_text(Zeile, value)) return false;
    for (const KeywordRule& rule : keyword_rules)
        if (rule.key == key) return rule.take(s_, value, Zeile);
    // The lists and the band names read on from the open header.
    switch (key) {
        case 8:
            Zeile = header_lower_case(value);
            return take_list(crlf, s_.spectra.spec_x_read->y);
        case 9:
            Zeile = header_lower_case(value);
            s_.data_format.fl_fwhm = true;
            return take_list(crlf, s_.spectra.spec_FWHM->y);
        case 12: return !s_.image_options.flag_3bands && take_band_name(crlf);
        default: return false;
    }
}

bool EnviHeader::take_list(bool crlf, spektrum& values) {
    int j = 1;
    const auto store = [&](float v) {
        if (j >= 1 && j <= max_channels) values[static_cast<std::size_t>(j)] = static_cast<double>(v);
        ++j;
    };
    // A list that closes on the keyword line ends with "}"; blanks before the
    // brace (as other programs write it) do not make it open. The keyword line
    // is scanned whether its numbers have points or not.
    {
        while (std::any_of(Zeile.begin(), Zeile.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            bool error = false;
            const float v = cut_next_number(Zeile, error);
            if (error) break;
            store(v);
            if (j > s_.image_options.HSI_bands) break;
        }
    }
    if (header_trim(Zeile) != "}" && header_file != nullptr) {
        do {
            bool error = false;
            store(read_next_number(*header_file, error, crlf));
        } while (j <= s_.image_options.HSI_bands && header_file->peek() != EOF);
    }
    s_.run.N_channels = s_.image_options.HSI_bands;
    return true;
}

bool EnviHeader::take_band_name(bool crlf) {
    if (header_file == nullptr || header_file->peek() == EOF) return true;
    std::string line;
    read_text_line(*header_file, line, crlf);
    std::size_t first = line.empty() ? 0 : 1;
    while (first < line.size() && line[first] == ' ') ++first;
    std::string names = first < line.size() ? line.substr(first) : std::string();
    if (!names.empty()) names.pop_back();
    // The name of band band_B: after comma band_B - 1, up to comma band_B.
    std::size_t start = 0;
    for (int k = 1; k < s_.image_options.band_B; ++k) {
        const std::size_t comma = names.find(',', start);
        if (comma == std::string::npos) {
            start = std::string::npos;
            break;
        }
        start = comma + 1;
    }
    if (start == std::string::npos || s_.image_options.band_B < 1) {
        s_.session.band_name.clear();
        return true;
    }
    const std::size_t comma = names.find(',', start);
    if (comma == std::string::npos) {
        s_.session.band_name = names.substr(start);
        if (!s_.session.band_name.empty()) s_.session.band_name.pop_back();
    } else {
        s_.session.band_name = names.substr(start, comma - start);
    }
    return true;
}

void EnviHeader::adjust_x_scales() {
    const bool new_image = s_.spectra.spec_image->FName != s_.session.HSI_name_last;
    const auto warn = [&](const std::string& text) {
        if (new_image) services_.warning(text);
    };
    const int n = std::clamp(s_.run.N_channels, 0, max_channels);
    for (int i = 1; i <= n; ++i) {
        s_.spectra.spec_x_read->y[static_cast<std::size_t>(i)] *= s_.image_options.HSI_xscale;
        s_.spectra.spec_FWHM->y[static_cast<std::size_t>(i)] *= s_.image_options.HSI_xscale;
    }
    const double first = s_.spectra.spec_x_read->y[1];
    const auto inside = [&](double w) { return w > s_.limits.xmin_lim && w < s_.limits.xmax_lim; };
    if (inside(first)) {
        flag_lambda = true;
    } else if (inside(first / s_.image_options.HSI_xscale)) {
        const int bands = std::clamp(s_.image_options.HSI_bands, 0, max_channels);
        for (int i = 1; i <= bands; ++i) {
            s_.spectra.spec_x_read->y[static_cast<std::size_t>(i)] /= s_.image_options.HSI_xscale;
            s_.spectra.spec_FWHM->y[static_cast<std::size_t>(i)] /= s_.image_options.HSI_xscale;
        }
        s_.image_options.HSI_xscale = 1;
        flag_lambda = true;
        warn("Wrong x scale was corrected. Check x scale and y scale in \"Options - 2D\".");
    } else {
        flag_lambda = false;
        warn("Wavelengths of ENVI header are outside valid range, thus wavelengths are taken from file " +
             s_.session.lambda_file + ". Check \"Options - 2D - x scale\".");
    }
    if (!ENVI_info[8])
        warn("Could not read wavelengths from ENVI header, thus wavelengths are taken from "
             "\"Options - Data format\"");
    if (!ENVI_info[9])
        warn("Could not read bandwidths from ENVI header, thus bandwidths are taken from "
             "\"Options - Data format\"");
}

void EnviHeader::save_wavelengths(const std::string& FileName) {
    const std::string folder = resample_folder(s_);
    const std::string native = resolve_path(s_.session.path_exe, folder);
    if (!directory_exists(native) && !create_last_directory_level(native))
        throw ImageFormatError("Directory " + native + " cannot be created.");
    std::vector<std::string> lines{"This file was created by TAVO-2D", s_.session.version_text, "",
                                   "Input image: " + FileName,
                                   s_.data_format.fl_fwhm ? "band\twavel.\tFWHM" : "band\twavelength"};
    const int n = std::clamp(s_.run.N_channels, 0, max_channels);
    for (int i = 1; i <= n; ++i) {
        const double width =
            s_.data_format.fl_fwhm ? s_.spectra.spec_FWHM->y[static_cast<std::size_t>(i)] : s_.data_format.fwhm0;
        lines.push_back(std::to_string(i) + "\t" +
                        format_significant(s_.spectra.spec_x_read->y[static_cast<std::size_t>(i)], 4) + "\t" +
                        format_significant(width, 3));
    }
    lines.emplace_back();
    write_file_replacing(join_path(native, s_.session.lambda_file), line_text(lines));
}

std::vector<int> result_layer_parameters(const State& s) {
    std::vector<int> layers;
    for (int i = 1; i <= max_parameters; ++i)
        if (s.par.fit[static_cast<std::size_t>(i)] == 1) layers.push_back(i);
    return layers;
}

namespace {

// A list of numbers in braces, each the shortest text of its single-precision
// value: the header lists are kept in single precision, and 443.1 read from a
// header is written back as 443.1.
std::string number_list(const std::string& key, const std::vector<double>& values) {
    std::string list = key + " = {";
    for (std::size_t i = 0; i < values.size(); ++i) {
        char text[32];
        const auto r = std::to_chars(text, text + sizeof text, static_cast<float>(values[i]));
        list += std::string(text, r.ptr) + (i + 1 == values.size() ? "}" : ", ");
    }
    return list;
}

}  // namespace

namespace {

// The interleave line's value; throws for an interleave other than BIL or BSQ.
const char* interleave_value(const std::string& path, const EnviHeaderFields& fields) {
    if (fields.interleave == interleave_bil) return " = bil";
    if (fields.interleave == interleave_bsq) return " = bsq";
    throw ImageFormatError("ENVI header " + path + ": interleave = " + std::to_string(fields.interleave) +
                           " is neither BIL (0) nor BSQ (1)");
}

// A list of the header has one entry per band, or none.
void check_band_count(const std::string& path, const EnviHeaderFields& fields, std::size_t count, const char* what) {
    if (count != 0 && count != static_cast<std::size_t>(fields.bands))
        throw ImageFormatError("ENVI header " + path + ": " + std::to_string(count) + " " + what +
                               " for bands = " + std::to_string(fields.bands));
}

// "ENVI" and the description in braces, each of its lines after two blanks.
std::vector<std::string> header_start(const EnviHeaderFields& fields) {
    std::vector<std::string> lines{"ENVI", "description = {"};
    for (std::size_t i = 0; i < fields.description.size(); ++i)
        lines.push_back("  " + fields.description[i] + (i + 1 == fields.description.size() ? " }" : ""));
    if (fields.description.empty()) lines.back() += " }";
    return lines;
}

// The line of the band names: the given line as it stands, or the names
// after two blanks, separated by commas and closed by the brace.
std::string band_names_text(const EnviHeaderFields& fields) {
    if (!fields.band_names_line.empty()) return fields.band_names_line;
    std::string names = "  ";
    for (std::size_t i = 0; i < fields.band_names.size(); ++i)
        names += fields.band_names[i] + (i + 1 == fields.band_names.size() ? " }" : ", ");
    return names;
}

// The optional lines after the layout: default bands, band names,
// wavelengths with their units, band widths and map info.
void add_optional_lines(const State& s, const EnviHeaderFields& fields, std::vector<std::string>& lines) {
    const auto& key = s.session.ENVI_keywords;
    if (fields.default_bands > 0) lines.push_back(key[10] + " = " + std::to_string(fields.default_bands));
    if (!fields.band_names_line.empty() || !fields.band_names.empty()) {
        lines.push_back(key[12] + " = {");
        lines.push_back(band_names_text(fields));
    }
    if (!fields.wavelengths.empty()) {
        if (!fields.wavelength_units.empty()) lines.push_back("wavelength units = " + fields.wavelength_units);
        lines.push_back(number_list("wavelength", fields.wavelengths));
    }
    if (!fields.fwhm.empty()) lines.push_back(number_list("fwhm", fields.fwhm));
    if (fields.map_info.size() > 1) lines.push_back(fields.map_info);
}

}  // namespace

void write_envi_header(const State& s, const std::string& path, const EnviHeaderFields& fields) {
    const char* interleave = interleave_value(path, fields);
    check_band_count(path, fields, fields.band_names.size(), "band names");
    check_band_count(path, fields, fields.wavelengths.size(), "wavelengths");
    check_band_count(path, fields, fields.fwhm.size(), "band widths");
    const auto& key = s.session.ENVI_keywords;
    std::vector<std::string> lines = header_start(fields);
    lines.insert(lines.end(), {
        key[1] + " = " + std::to_string(fields.samples),
        key[2] + " = " + std::to_string(fields.lines),
        key[3] + " = " + std::to_string(fields.bands),
        key[4] + " = 0",
        key[5] + " = " + std::to_string(fields.data_type),
        key[6] + interleave,
        // The data are little-endian; readers that need the byte order find it here.
        "byte order = 0"});
    add_optional_lines(s, fields, lines);
    write_file_replacing(path, line_text(lines));
}

void Write_Envi_Header(State& s, const std::string& FileName, const std::vector<int>& layers,
                       const ImageInversionCount* count) {
    set_parameter_names(s);
    const std::string path = resolve_path(s.session.path_exe, replace_extension(FileName, ".hdr"));
    if (static_cast<std::size_t>(s.image_options.HSI_bands_out) != layers.size() + 2)
        throw ImageFormatError("Result header " + path + ": bands = " + std::to_string(s.image_options.HSI_bands_out) +
                               " but " + std::to_string(layers.size() + 2) + " layers are named");
    if (s.image_options.HSI_interleave_out != interleave_bil && s.image_options.HSI_interleave_out != interleave_bsq)
        throw ImageFormatError("Result header " + path + ": output interleave = " +
                               std::to_string(s.image_options.HSI_interleave_out) + " is neither BIL (0) nor BSQ (1)");
    EnviHeaderFields fields;
    fields.description = {"This file was generated by the program TAVO-2D", s.session.version_text,
                          "Input file: " + s.spectra.spec_image->FName,
                          "Pixels: " + std::to_string(int64_t{s.image_options.HSI_width} * s.image_options.HSI_height) +
                              ", masked: " + std::to_string(s.image.n_masked)};
    if (count != nullptr) {
        fields.description.push_back("Inverted: " + std::to_string(count->inverted) + " of the " +
                                     std::to_string(count->valid) + " valid pixels of the area");
        if (count->not_finite > 0)
            fields.description.push_back(
                "Not inverted: " + std::to_string(count->not_finite) +
                " valid pixels whose values or fit results are not finite numbers (all layers 0, NIter 0)");
        if (count->stopped)
            fields.description.push_back("Stopped by the user after sample " + std::to_string(count->last_x) +
                                         " of line " + std::to_string(count->last_y) +
                                         ": the valid pixels after it were not inverted (all layers 0, NIter 0)");
    }
    fields.description.push_back("CPU time:   " + format_significant(s.run.calc_time, 3) + " sec = " +
                                 format_significant(s.run.calc_time / 60, 2) + " min");
    fields.samples = s.image_options.HSI_width;
    fields.lines = s.image_options.HSI_height;
    fields.bands = s.image_options.HSI_bands_out;
    fields.data_type = 4;
    fields.interleave = s.image_options.HSI_interleave_out;
    for (const int p : layers) fields.band_names.push_back(s.par.name[static_cast<std::size_t>(p)]);
    fields.band_names.push_back("Resid");
    fields.band_names.push_back("NIter");
    fields.map_info = s.session.map_info;
    write_envi_header(s, path, fields);
}

void write_float_cube(const std::string& path, const cube_single& cube, int32_t lines, uint8_t interleave) {
    if (interleave != interleave_bil && interleave != interleave_bsq)
        throw ImageFormatError("Image " + path + ": output interleave = " + std::to_string(interleave) +
                               " is neither BIL (0) nor BSQ (1)");
    if (lines < 0 || lines > cube.lines)
        throw ImageFormatError("Image " + path + ": " + std::to_string(lines) + " lines of a cube of " +
                               std::to_string(cube.lines));
    std::string bytes;
    bytes.resize(static_cast<std::size_t>(cube.samples) * static_cast<std::size_t>(lines) *
                 static_cast<std::size_t>(cube.layers) * sizeof(float));
    char* out = bytes.data();
    const auto put = [&](int32_t x, int32_t y, int32_t k) {
        const float v = cube.at(x, y, k);
        std::memcpy(out, &v, sizeof v);  // little-endian, as the header says
        out += sizeof v;
    };
    if (interleave == interleave_bil) {
        for (int32_t y = 0; y < lines; ++y)
            for (int32_t k = 0; k < cube.layers; ++k)
                for (int32_t x = 0; x < cube.samples; ++x) put(x, y, k);
    } else {
        for (int32_t k = 0; k < cube.layers; ++k)
            for (int32_t y = 0; y < lines; ++y)
                for (int32_t x = 0; x < cube.samples; ++x) put(x, y, k);
    }
    write_file_replacing(path, bytes);
}

void Write_Fitresult(const State& s, int Frames) {
    const std::string path = resolve_path(s.session.path_exe, s.image.HSI_out_file);
    const cube_single& cube = s.image.fit_cube;
    if (s.image_options.HSI_interleave_out != interleave_bil && s.image_options.HSI_interleave_out != interleave_bsq)
        throw ImageFormatError("Result image " + path + ": output interleave = " +
                               std::to_string(s.image_options.HSI_interleave_out) + " is neither BIL (0) nor BSQ (1)");
    const int32_t lines = Frames + 1;
    if (cube.samples != s.image_options.HSI_width || lines < 0 || lines > cube.lines ||
        cube.layers != s.image_options.HSI_bands_out)
        throw ImageFormatError("Result image " + path + ": the result cube (" + std::to_string(cube.samples) +
                               " x " + std::to_string(cube.lines) + " x " + std::to_string(cube.layers) +
                               ") does not match the image");
    write_float_cube(path, cube, lines, s.image_options.HSI_interleave_out);
}

}  // namespace tavo
