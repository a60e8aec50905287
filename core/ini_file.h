#pragma once
// The positional settings file "TAVO4.INI": 477 lines, each value at a fixed
// line, a free description after it. Reader, writer, save with a ".bak" copy,
// the colour strings of the plot colours and the version mark.

#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/state.h"

namespace tavo {

// Name of the settings file in the program directory.
inline constexpr const char* ini_file_name = "TAVO4.INI";
// Number of lines the reader and the writer walk through.
inline constexpr int ini_line_count = 477;
// Longest settings-file path taken from the command line; longer ones are cut.
inline constexpr std::size_t ini_path_limit = 200;
// Caption of the message shown when the settings file is missing.
inline constexpr const char* ini_not_found_caption = "ERROR: FILE NOT FOUND";

// The settings file cannot be opened. what() is the file's path, which the
// caller shows with caption() and then ends the program.
class IniFileNotFound : public std::runtime_error {
  public:
    explicit IniFileNotFound(const std::string& path) : std::runtime_error(path) {}
    const char* caption() const { return ini_not_found_caption; }
};

// Something other than a readable settings file stands at the name (a
// folder, a pipe, a device, a file too large to be one): there is no settings
// file, as when it is missing, but what() names the path and what stands there.
class IniFileRefused : public IniFileNotFound {
  public:
    IniFileRefused(const std::string& path, const std::string& reason)
        : IniFileNotFound("Settings file " + path + " " + reason) {}
};

// A value of the settings file cannot be converted; names the file, the line and the text.
class IniFormatError : public std::runtime_error {
  public:
    IniFormatError(const std::string& file, int line, const std::string& value,
                   const std::string& what_kind);
    int line() const { return line_; }

  private:
    int line_;
};

// The settings file ends before its last line (line 477); what() names the
// file and the last line it holds. Nothing has been read from it.
class IniTruncatedError : public std::runtime_error {
  public:
    IniTruncatedError(const std::string& file, int last_line);
    int last_line() const { return last_line_; }

  private:
    int last_line_;
};

// The settings file holds bytes that no text holds (a control character
// other than tab and the line ends): it is no settings file, or a damaged
// one. what() names the file, the byte and its line.
class IniNotTextError : public std::runtime_error {
  public:
    IniNotTextError(const std::string& file, int line, unsigned char byte);
    int line() const { return line_; }

  private:
    int line_;
};

// A value of the settings file lies outside the range it must keep (a model
// parameter outside its own minimum and maximum, a batch value beyond single
// precision); what() names the file, the line and the value.
class IniRangeError : public std::runtime_error {
  public:
    IniRangeError(const std::string& file, int line, const std::string& what_value);
    int line() const { return line_; }

  private:
    int line_;
};

// Number of lines of a text as the settings reader counts them: every LF ends
// a line, and text after the last LF is one more line.
int count_ini_lines(const std::string& text);

// An output directory named by the settings file is missing and cannot be
// created; what() is "Cannot create directory " followed by the path.
class IniDirectoryError : public std::runtime_error {
  public:
    explicit IniDirectoryError(const std::string& path)
        : std::runtime_error("Cannot create directory " + path) {}
};

// The settings file cannot be written completely (or its template cannot be
// read); what() names the file. An existing settings file is left as it was.
class IniWriteError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Reads a settings file as the settings reader sees it: lines end at LF (a CR
// just before it is dropped, a bare CR belongs to the line); a number is the
// first token after blanks and line breaks. Past the end every line is empty
// and every number 0.
class IniTextReader {
  public:
    IniTextReader(std::string text, std::string file_name);

    // The rest of the current line without its line end; moves to the next line.
    std::string read_line();
    // Discards the rest of the current line.
    void skip_line() { (void)read_line(); }
    // Next token as a 32-bit integer; 0 at the end of the text. A malformed
    // token leaves value unchanged and marks the reader as failed.
    void read_integer(int32_t& value);
    // Next token as a double with "." as decimal point, exponent allowed;
    // malformed tokens are handled as in read_integer.
    void read_real(double& value);
    // As read_real, stored in single precision; a value beyond its range is malformed.
    void read_single(float& value);
    // Physical line (from 1) at the reading position.
    int line_number() const { return line_; }
    const std::string& file_name() const { return file_name_; }
    // Throws IniFormatError for the first malformed number, if there was one.
    void raise_if_failed() const;

  private:
    std::string next_token(std::size_t max_length);
    void mark_failed(const std::string& token, const char* what_kind);

    std::string text_;
    std::string file_name_;
    std::size_t pos_ = 0;
    int line_ = 1;
    bool failed_ = false;
    int failed_line_ = 0;
    std::string failed_token_;
    const char* failed_kind_ = "";
};

// Reads a settings file (at most max_settings_file_bytes) into text; false
// when it is not a readable regular file within that size, nothing read.
// read_ok is true whenever the function returns true (a read error is a false return).
bool read_settings_text(const std::string& path, std::string& text, bool& read_ok);
// The same; reason says why the file was not read ("is a folder, not a file", "not found").
bool read_settings_text(const std::string& path, std::string& text, bool& read_ok, std::string& reason);
// Resolves the settings file (first argument, cut to 200 characters, or
// "TAVO4.INI" in path_exe, whatever the length of path_exe), sets flag_cmdline_INI and reads all
// 477 lines into s. Returns true when read and closed without error (INI_status 0), false on a read
// error at the end (INI_status 2). Throws IniFileNotFound (INI_status 1; IniFileRefused
// when something else than a readable settings file stands at the name), IniTruncatedError (a file
// of fewer than 477 lines; nothing is read), IniFormatError, IniRangeError or IniDirectoryError;
// values read before a throw keep their new values.
bool read_INI_file(State& s, const std::vector<std::string>& args);
// Reads one parameter line (fw, default, actual, min, max, fit, sv) into p and
// moves to the next line; fit and sv keep their low 8 bits.
void read_Fitparameters_line(IniTextReader& in, Fitparameters& p);

// A colour identifier ("clWhite", case-insensitive) or a number (decimal, or
// hexadecimal after "$" or "0x") as a colour; false when the text is neither.
bool string_to_colour(std::string_view text, TColor& colour);
// The identifier of a standard colour, else "$" and eight hexadecimal digits.
std::string colour_to_string(TColor colour);

// Template line operations: each consumes one line of the template and writes
// one line, ended by CR LF, to out.
// value (commas as points) over the start of the line, blanks after it up
// to column n and over the rest of the old value; a value longer than the
// 7-character field, a template line shorter than it, or a value that would
// run into a description starting within the field, makes the line the whole
// value followed by the template's description (at its column, or one blank
// after the value); an empty value copies.
void write_INI_value(IniTextReader& tmpl, std::ostream& out, const std::string& value, int n);
// text (commas as points) over the start of the template line; the rest stays.
void write_INI_string(IniTextReader& tmpl, std::ostream& out, const std::string& text);
// text (commas as points) as the whole new line; the template line is skipped.
void write_INI_line(IniTextReader& tmpl, std::ostream& out, const std::string& text);
// The seven fields of p in fixed columns, then the template's text from column on;
// each real with `digits` significant digits where that text reads back as
// the value exactly, else with the shortest text that does (a longer value
// pushes the rest of the line to the right).
void write_Fitparameters_line(IniTextReader& tmpl, std::ostream& out, const Fitparameters& p,
                              int column, uint8_t digits);

// x rounded to `precision` significant digits and shown with `decimals`
// decimals ("." as point); exponent form when the integer part has more than
// `precision` digits.
std::string format_fixed_precision(double x, int precision, int decimals);

// The settings file text for the current values of s, from the template text.
// Every number is written in its line's format where the reader reads that
// text back as exactly the value held (in the type the reader stores it in),
// else as the shortest text that it does; every value stays one blank or more
// before the description that follows it.
std::string compose_INI_file(const State& s, const std::string& template_text,
                             const std::string& template_name);
// Writes a settings file at new_path from the template at template_path (both
// relative to path_exe unless absolute). The new file replaces new_path only
// when written completely; throws IniWriteError otherwise.
void write_INI_file(const State& s, const std::string& template_path, const std::string& new_path);
// Saves the settings to "TAVO4.INI" in path_exe, keeping the previous file as
// "TAVO4.INI.bak". A "TAVO4.INI" that is a symbolic link stays one: the file
// it names is replaced, in that file's folder. Throws IniWriteError when the
// new file cannot be written; the previous settings file then stays in place.
void save_INI_file(const State& s);
// Writes content as the settings file path, keeping old_text (the file's
// present content, when there is one) as path + ".bak"; the old file stays
// under its name until the new one is complete. The new content replaces
// target, which is path unless the caller follows a link at path. Throws
// IniWriteError with the path on failure.
void replace_settings_file(const std::string& path, const std::string& content, const std::string* old_text,
                           const std::string& target = {});
// The file that a save of the settings file at path replaces: path, or, when
// path is a symbolic link, the file the link finally names. Throws
// IniWriteError naming both when the link leads nowhere.
std::string settings_file_target(const std::string& path);
// Marks the version text as 64-bit: every " - " becomes " (64bit) - ".
void mark_version_64bit(State& s);

}  // namespace tavo
