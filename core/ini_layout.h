#pragma once
// The line layout of the settings file, shared by the reader and the writer
// so that both walk the 477 lines in step: for each line what the reader
// takes from it, into which variable, and how the writer puts it back.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "core/ini_file.h"
#include "core/state.h"

namespace tavo {

// What the reader takes from a line.
enum class IniKind : uint8_t {
    skipped,        // caption or comment
    string,         // the whole line
    integer,        // first token, 32-bit
    byte_integer,   // first token, low 8 bits kept
    short_integer,  // first token, low 16 bits kept as signed
    word_integer,   // first token, low 16 bits kept as unsigned
    flag,           // first token; 1 is true, every other value false
    real,           // first token as double
    single,         // first token as double, stored in single precision
    colour,         // first 9 characters as a colour string
    parameter,      // one Fitparameters record
    fit_step,       // fit_min, fit_max, fit_dL, MaxIter of one step (or their shallow twins)
    reals,          // `count` reals into consecutive entries
};

// How the writer fills a line.
enum class IniWrite : uint8_t {
    copy,       // template line copied (through write_INI_value with an empty value)
    version,    // "TAVO4.EXE " followed by the version text
    raw,        // the string as it is, commas kept
    line,       // write_INI_line: the string, commas as points
    integer,    // decimal integer
    sig,        // format_significant with `digits`
    fixed,      // format_fixed_precision with `digits` and `decimals`
    flag,       // "1" or "0"
    spec_type,  // sig(t, 0) with t limited to 9
    colour,     // colour string right-aligned in 9 characters
    fit_step,   // the four values of a fit step
    nearest,    // `count` values as nearest integers, ties to even
    parameter,  // write_Fitparameters_line with `column` and `digits`
};

using IniField = std::variant<std::monostate, std::string*, int32_t*, uint8_t*, int16_t*, uint16_t*, bool*,
                              double*, float*, TColor*, Fitparameters*>;

struct IniLineSpec {
    IniKind kind = IniKind::skipped;
    IniField field;  // the variable (first entry for `reals`)
    IniWrite write = IniWrite::copy;
    int digits = 0;        // significant digits or precision
    int decimals = 0;      // decimals of the fixed form
    int column = 0;        // blanking column, or description column of parameter lines
    int count = 0;         // fit step 1..4, or number of reals
    bool shallow = false;  // fit step of the shallow-water set
    // A real that the model takes in single precision (a batch loop value):
    // the reader refuses a magnitude beyond the largest single.
    bool single_range = false;
    // A line added after the ini_line_count lines that every settings file
    // has: the whole line (its default value and description) as it stands
    // in a file written before it was added. Such a file reads the line's
    // default from it, and a save from it as template gets the line.
    const char* added_line = nullptr;
};

// Layout of lines 1..477 (index 0 unused), with fields pointing into s; lines
// added later follow with their added_line.
std::vector<IniLineSpec> ini_layout(State& s);

// text with the added lines of layout that it ends before appended (each
// ended by CR LF), so that a file written before a line was added reads and
// rewrites as if it had the line's default. The number of the first line of
// layout that text lacks and that was not added later (0 when none): the
// file is cut short.
int complete_ini_text(std::string& text, const std::vector<IniLineSpec>& layout);

// Reads the settings text (complete_ini_text first) along layout into the
// fields it points at, as read_INI_file does. Throws IniTruncatedError when
// a line that every file has is missing, and what read_INI_file throws for
// a line's value.
void read_INI_text(State& s, std::string text, const std::string& path, const std::vector<IniLineSpec>& layout);

// The settings file text for the current values of the fields of layout,
// from the template text, as compose_INI_file makes it.
std::string compose_INI_text(const State& s, std::string template_text, const std::string& template_name,
                             const std::vector<IniLineSpec>& layout);

// One number of a line, pointing into the State, in the type in which the
// reader stores it: the writer's text for it must read back equal in that
// type (a colour as the 32-bit value of its colour string).
using IniNumber =
    std::variant<int32_t*, uint8_t*, int16_t*, uint16_t*, bool*, double*, float*, TColor*>;

// The numbers of line l in the order in which the reader takes them (a fit
// step's four, a parameter line's seven); empty for captions and strings.
std::vector<IniNumber> ini_numbers(State& s, const IniLineSpec& l);

// Reads the next token of in into the number n as the settings reader does:
// double or single, or a 32-bit integer keeping the bits n holds (a flag is
// true for 1 only); a malformed token leaves n and marks in as failed. (A
// colour line is read from its 9-character field instead.)
void read_ini_number(IniTextReader& in, const IniNumber& n);

}  // namespace tavo
