#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <sstream>
#include <type_traits>
#include <variant>

#include "core/ini_file.h"
#include "core/ini_layout.h"
#include "ini_test_support.h"
#include "platform/paths.h"
#include "platform/result_file.h"
#include "tests/support/kill_points.h"

namespace tavo {
namespace {

using test::read_file;
using test::split_lines;
using test::TempProgramDir;

class IniWriter : public TempProgramDir {
  protected:
    // Reads the installed TAVO4.INI, as start-up does after marking the version.
    void read_installed() {
        mark_version_64bit(*s_);
        ASSERT_TRUE(read_INI_file(*s_, {}));
    }
    // Writes the settings with the installed file as template and returns the lines.
    std::vector<std::string> written_lines() {
        write_INI_file(*s_, "TAVO4.INI", "out.ini");
        return split_lines(read_file(path("out.ini")));
    }
};

TEST_F(IniWriter, ShippedFileIsReproducedByteForByte) {
    install_ini();
    read_installed();
    write_INI_file(*s_, path("TAVO4.INI"), path("copy.ini"));
    const auto copy = split_lines(read_file(path("copy.ini")));
    const auto shipped = split_lines(read_file(test::shipped_ini_path()));
    ASSERT_EQ(copy.size(), shipped.size());
    for (std::size_t i = 1; i < copy.size(); ++i) EXPECT_EQ(copy[i], shipped[i]) << "line " << i;
    EXPECT_TRUE(read_file(path("copy.ini")) == read_file(test::shipped_ini_path()));
}

TEST_F(IniWriter, EveryChangedValueReadsBack) {
    install_ini();
    read_installed();
    State original;
    original.session.path_exe = s_->session.path_exe;
    read_INI_file(original, {});
    const auto cases = test::rewritten_line_cases();
    for (const auto& c : cases) c.change(*s_);
    // A constituent file chosen for the session is not saved (lines 29-156).
    s_->spectra.spec_aD->FName = "data/session_only.txt";
    s_->spectra.spec_E0->Header = 9;
    s_->spectra.spec_albedo[5]->YColumn = 7;
    write_INI_file(*s_, "TAVO4.INI", "changed.ini");

    State back;
    back.session.path_exe = s_->session.path_exe;
    ASSERT_TRUE(read_INI_file(back, {path("changed.ini")}));
    for (const auto& c : cases) {
        EXPECT_EQ(c.get(back), c.get(*s_)) << "line " << c.line;
        EXPECT_NE(c.get(back), c.get(original)) << "line " << c.line << " did not change";
    }
    EXPECT_EQ(back.spectra.spec_aD->FName, "data/aD.txt");
    EXPECT_EQ(back.spectra.spec_E0->Header, 1);
    EXPECT_EQ(back.spectra.spec_albedo[5]->YColumn, 2);
    // Descriptions survive a rewrite of every value.
    const auto shipped = split_lines(read_file(test::shipped_ini_path()));
    const auto changed = split_lines(read_file(path("changed.ini")));
    ASSERT_EQ(changed.size(), shipped.size());
    EXPECT_EQ(changed[225].substr(9), shipped[225].substr(9));
    EXPECT_EQ(changed[460].substr(54), shipped[460].substr(54));
    EXPECT_EQ(changed[333].substr(26), shipped[333].substr(26));
}

// Every numeric setting of a value line, at the limits of its type and at
// values that need more than the 7 characters of the value field, is saved
// and read back exactly; saving the read settings again gives the same file.
TEST_F(IniWriter, EveryNumericSettingReadsBackAtItsLimitsAndWithLongValues) {
    constexpr double dmax = std::numeric_limits<double>::max();
    constexpr double fmax = std::numeric_limits<float>::max();
    struct Profile {
        const char* what;
        double int32, byte, int16, word, real, single;
    };
    const Profile profiles[] = {
        {"largest", 2147483647, 255, 32767, 65535, dmax, fmax},
        {"lowest", -2147483648.0, 0, -32768, 0, -dmax, -fmax},
        {"eight digits and more", 123456789, 12, 12345, 40000, 1e308, 123456789},
        {"negative, eight characters", -12345678, 200, -12345, 32768, -12345678.9, -1.5e-30},
        {"tiny", 1, 1, 1, 1, 1e-12, 1e-30},
    };
    install_ini();
    read_installed();
    for (const Profile& p : profiles) {
        State& s = *s_;
        std::vector<IniLineSpec> layout = ini_layout(s);
        std::vector<std::pair<int, double>> set;
        for (int line = 1; line <= ini_line_count; ++line) {
            const IniLineSpec& l = layout[static_cast<std::size_t>(line)];
            if (l.write == IniWrite::copy || line == 240) continue;  // spectrum types above 9 are saved as 9
            double v = 0;
            switch (l.kind) {
                case IniKind::integer: v = p.int32; *std::get<int32_t*>(l.field) = static_cast<int32_t>(v); break;
                case IniKind::byte_integer: v = p.byte; *std::get<uint8_t*>(l.field) = static_cast<uint8_t>(v); break;
                case IniKind::short_integer: v = p.int16; *std::get<int16_t*>(l.field) = static_cast<int16_t>(v); break;
                case IniKind::word_integer: v = p.word; *std::get<uint16_t*>(l.field) = static_cast<uint16_t>(v); break;
                case IniKind::real:
                    // Batch values must stay within single precision.
                    v = line >= 320 && line <= 325 ? std::clamp(p.real, -fmax, fmax) : p.real;
                    *std::get<double*>(l.field) = v;
                    break;
                case IniKind::single: v = p.single; *std::get<float*>(l.field) = static_cast<float>(v); break;
                default: continue;
            }
            set.emplace_back(line, v);
        }
        ASSERT_GT(set.size(), 150u);
        write_INI_file(s, path("TAVO4.INI"), path("saved.ini"));
        State back;
        back.session.path_exe = s.session.path_exe;
        mark_version_64bit(back);
        try {
            ASSERT_TRUE(read_INI_file(back, {path("saved.ini")})) << p.what;
        } catch (const std::exception& e) {
            FAIL() << p.what << ": " << e.what();
        }
        const std::vector<IniLineSpec> read_layout = ini_layout(back);
        const std::vector<std::string> saved = split_lines(read_file(path("saved.ini")));
        for (const auto& [line, v] : set) {
            const IniLineSpec& l = read_layout[static_cast<std::size_t>(line)];
            double got = 0;
            switch (l.kind) {
                case IniKind::integer: got = *std::get<int32_t*>(l.field); break;
                case IniKind::byte_integer: got = *std::get<uint8_t*>(l.field); break;
                case IniKind::short_integer: got = *std::get<int16_t*>(l.field); break;
                case IniKind::word_integer: got = *std::get<uint16_t*>(l.field); break;
                case IniKind::real: got = *std::get<double*>(l.field); break;
                default: got = *std::get<float*>(l.field); break;
            }
            const std::string where = std::string(p.what) + ", line " + std::to_string(line) + " \"" +
                                      saved[static_cast<std::size_t>(line)] + "\"";
            const double x = l.kind == IniKind::single ? static_cast<double>(static_cast<float>(v)) : v;
            EXPECT_EQ(got, x) << where;
        }
        // The description of a line stays after a long value.
        EXPECT_NE(saved[237].find("multiplier of irradiance spectra"), std::string::npos) << saved[237];
        write_INI_file(back, path("saved.ini"), path("again.ini"));
        const auto again = split_lines(read_file(path("again.ini")));
        ASSERT_EQ(again.size(), saved.size());
        for (std::size_t i = 1; i < again.size(); ++i) EXPECT_EQ(again[i], saved[i]) << p.what << ", line " << i;
    }
}

// The value a number of the settings holds, in its own type.
using HeldNumber = std::variant<int32_t, uint8_t, int16_t, uint16_t, bool, double, float, TColor>;

HeldNumber held(const IniNumber& n) {
    return std::visit([](auto* p) -> HeldNumber { return *p; }, n);
}

std::string text_of_held(const HeldNumber& v) {
    return std::visit([](auto x) { return test::text_of(x); }, v);
}

// The template's description of a line: what follows its values (the first
// `tokens` tokens, or the 9-character colour field) and the blanks after them.
std::string description_of(const std::string& line, IniKind kind, std::size_t tokens) {
    std::size_t pos = 0;
    const auto blank = [&](std::size_t i) { return static_cast<unsigned char>(line[i]) <= ' '; };
    if (kind == IniKind::colour) {
        pos = std::min<std::size_t>(9, line.size());
    } else {
        for (std::size_t t = 0; t < tokens; ++t) {
            while (pos < line.size() && blank(pos)) ++pos;
            while (pos < line.size() && !blank(pos)) ++pos;
        }
    }
    while (pos < line.size() && blank(pos)) ++pos;
    return line.substr(pos);
}

// Every number of every line that the writer rewrites, set to the extremes of
// its type (nine-digit whole numbers where the type holds them, the type's
// limits where it does not, 1e-300 and -1.23e300 in double lines, the single
// extremes in single lines, 4405 in three-digit fields, the loop values
// 1.61803 and 2.71828), is written and read back equal in the type the reader
// stores it in; the file reads without error and every description stays, one
// blank or more after the values. The table is the layout itself, so a line
// added to it is covered here without a change.
TEST_F(IniWriter, EveryNumberOfEveryLineReadsBackExactly) {
    constexpr double dmax = std::numeric_limits<double>::max();
    constexpr double dmin = std::numeric_limits<double>::denorm_min();
    constexpr float fmax = std::numeric_limits<float>::max();
    struct Extremes {
        const char* what;
        int32_t int32;
        uint8_t byte;
        int16_t int16;
        uint16_t word;
        bool flag;
        double real;
        float single;
        TColor colour;
        double loop;      // a batch loop value, which the model takes in single precision
        uint8_t type;     // the spectrum type: types 0..9 exist
        double record[5]; // fw, default, actual, min, max: fw and actual within min..max
        uint8_t fit, sv;
    };
    const Extremes rounds[] = {
        {"nine digits, tiny reals", 987654321, 255, -32768, 65535, true, 1e-300, fmax, 0xC0DCC0, 1.61803, 9,
         {1e-300, -1.23e300, 4405, -dmax, dmax}, 255, 254},
        {"negative nine digits, huge negative reals", -987654321, 0, 32767, 0, false, -1.23e300, -fmax,
         0xFFFFFFFF, 2.71828, 0, {-1.23e300, dmin, 1e-300, -1.23e300, 4405}, 0, 1},
        {"three-digit fields", 4405, 201, 4405, 4405, true, 4405, 4405.0f, 0x00123456,
         static_cast<float>(1.61803), 5, {4405, 4405, 4405, 4405, 4405}, 1, 0},
        {"lowest limits", std::numeric_limits<int32_t>::min(), 128, -1, 32768, false, -dmax,
         std::numeric_limits<float>::denorm_min(), 0, -static_cast<double>(fmax), 2,
         {-dmax, dmax, dmax, -dmax, dmax}, 128, 127},
        {"highest limits and the smallest values", std::numeric_limits<int32_t>::max(), 1, 12345, 1, true, dmin,
         std::numeric_limits<float>::min(), 0x1FFFFFFF, static_cast<float>(2.71828), 7,
         {4405, 1.61803, 2.71828, 1e-300, 4405}, 3, 2},
    };
    install_ini();
    read_installed();
    const std::vector<std::string> shipped = split_lines(read_file(test::shipped_ini_path()));
    for (const Extremes& x : rounds) {
        std::vector<IniLineSpec> layout = ini_layout(*s_);
        std::size_t numbers = 0;
        for (int line = 1; line <= ini_line_count; ++line) {
            const IniLineSpec& l = layout[static_cast<std::size_t>(line)];
            // Lines the writer copies from the template are not saved.
            if (l.write == IniWrite::copy) continue;
            const std::vector<IniNumber> ns = ini_numbers(*s_, l);
            for (std::size_t i = 0; i < ns.size(); ++i, ++numbers) {
                std::visit(
                    [&](auto* p) {
                        using T = std::remove_pointer_t<decltype(p)>;
                        if constexpr (std::is_same_v<T, double>) {
                            *p = l.kind == IniKind::parameter ? x.record[i] : l.single_range ? x.loop : x.real;
                        } else if constexpr (std::is_same_v<T, float>) {
                            *p = x.single;
                        } else if constexpr (std::is_same_v<T, bool>) {
                            *p = x.flag;
                        } else if constexpr (std::is_same_v<T, int32_t>) {
                            *p = x.int32;
                        } else if constexpr (std::is_same_v<T, uint8_t>) {
                            *p = l.write == IniWrite::spec_type ? x.type
                                 : l.kind == IniKind::parameter ? (i == 5 ? x.fit : x.sv)
                                                                 : x.byte;
                        } else if constexpr (std::is_same_v<T, int16_t>) {
                            *p = x.int16;
                        } else if constexpr (std::is_same_v<T, uint16_t>) {
                            *p = x.word;
                        } else {
                            *p = x.colour;
                        }
                    },
                    ns[i]);
            }
        }
        ASSERT_GT(numbers, 250u) << x.what;
        write_INI_file(*s_, "TAVO4.INI", "round.ini");
        const std::vector<std::string> written = split_lines(read_file(path("round.ini")));
        ASSERT_EQ(written.size(), shipped.size()) << x.what;

        State back;
        back.session.path_exe = s_->session.path_exe;
        mark_version_64bit(back);
        try {
            EXPECT_TRUE(read_INI_file(back, {path("round.ini")})) << x.what;
        } catch (const std::exception& e) {
            ADD_FAILURE() << x.what << ": the written file cannot be read: " << e.what();
            continue;
        }
        const std::vector<IniLineSpec> back_layout = ini_layout(back);
        for (int line = 1; line <= ini_line_count; ++line) {
            const auto n = static_cast<std::size_t>(line);
            const IniLineSpec& l = layout[n];
            if (l.write == IniWrite::copy) continue;
            const std::vector<IniNumber> want = ini_numbers(*s_, l);
            const std::vector<IniNumber> got = ini_numbers(back, back_layout[n]);
            ASSERT_EQ(got.size(), want.size());
            const std::string where = std::string(x.what) + ", line " + std::to_string(line) + " \"" + written[n] + "\"";
            for (std::size_t i = 0; i < want.size(); ++i)
                EXPECT_EQ(text_of_held(held(got[i])), text_of_held(held(want[i])))
                    << where << ", number " << i + 1;
            if (want.empty()) continue;
            const std::string description = description_of(shipped[n], l.kind, want.size());
            if (description.empty()) continue;
            const std::string& w = written[n];
            ASSERT_GT(w.size(), description.size()) << where;
            EXPECT_EQ(w.substr(w.size() - description.size()), description) << where;
            EXPECT_EQ(w[w.size() - description.size() - 1], ' ') << where;
        }
    }
}

// Each line keeps its format's text wherever that text reads back as the
// value held, and gets the shortest text that does where it does not.
TEST_F(IniWriter, FormatTextWhereItReadsBackExactlyElseTheShortestExactText) {
    struct Case {
        int line;
        std::function<void(State&)> set;
        const char* expected;
    };
    const Case cases[] = {
        {225, [](State& s) { s.display.ymax = 13; }, "13       y axis: upper end"},
        {225, [](State& s) { s.display.ymax = 12.5; }, "12.5     y axis: upper end"},
        // 4.41E+3 would read back as 4410; 4.4E+3 reads back as 4400.
        {347, [](State& s) { s.fit_tuning.LambdazB = 4405; }, "4405     wavelength of the bottom depth estimate (nm)"},
        {347, [](State& s) { s.fit_tuning.LambdazB = 4400; }, "4.4E+3   wavelength of the bottom depth estimate (nm)"},
        {366, [](State& s) { s.model_options.Lambda_0 = 4405; }, "4405     reference wavelength of Gelbstoff absorption (nm)"},
        {231, [](State& s) { s.data_format.fwhm0 = 3; }, "3.00     constant band width FWHM (nm)"},
        {231, [](State& s) { s.data_format.fwhm0 = 1.61803f; }, "1.61803  constant band width FWHM (nm)"},
        // Loop values: as held, a typed one in single precision as the double it became.
        {320, [](State& s) { s.batch.batch_start1 = 1.61803; }, "1.61803  batch loop 1: first value"},
        {323, [](State& s) { s.batch.batch_end1 = 2.71828; }, "2.71828  batch loop 1: last value"},
        {323, [](State& s) { s.batch.batch_end1 = 10; }, "10.0     batch loop 1: last value"},
        {320, [](State& s) { s.batch.batch_start1 = 1.61803f; }, "1.6180299520492554 batch loop 1: first value"},
        {364, [](State& s) { s.model_options.n_W = 1.333333; }, "1.333333 refractive index of water"},
        {377, [](State& s) { s.model_options.bbL_B = -0.37; }, "-0.3700  specific backscattering of particles type I, exponent B"},
        {217, [](State& s) { s.limits.xmin_lim = 987654321; }, "987654321 lowest wavelength allowed in dialogs (nm)"},
        {8, [](State& s) { s.spectra.spec_lambda->Header = 987654321; }, "987654321 header lines of the wavelength file"},
        {336, [](State& s) { s.fit_tuning.MaxIter[4] = 987654321; }, "400    800     1 987654321 fit step 4, deep water"},
        {336, [](State& s) { s.fit_tuning.MaxIter[4] = 1000; }, "400    800     1  1000    fit step 4, deep water"},
        {336, [](State& s) { s.fit_tuning.fit_min[4] = 412.5; }, "412.5    800     1   100  fit step 4, deep water"},
        {345, [](State& s) { s.fit_tuning.LambdaPY = {0, 412, 442, 430}; },
         "412    442    430         wavelengths of the phytoplankton and Gelbstoff estimate (nm)"},
        {345, [](State& s) { s.fit_tuning.LambdaPY = {0, 412.5, 442, 430}; },
         "412.5    442    430       wavelengths of the phytoplankton and Gelbstoff estimate (nm)"},
        // clMoneyGreen is longer than the 9 characters the reader takes.
        {249, [](State& s) { s.display.color_bk = 0xC0DCC0; },
         "$00C0DCC0 background colour of the plot (colour name or $hex BBGGRR)"},
        {249, [](State& s) { s.display.color_bk = 0xFFFFFF; },
         "  clWhite background colour of the plot (colour name or $hex BBGGRR)"},
    };
    install_ini();
    for (const Case& c : cases) {
        State& s = *s_;
        mark_version_64bit(s);
        ASSERT_TRUE(read_INI_file(s, {}));
        c.set(s);
        EXPECT_EQ(written_lines()[static_cast<std::size_t>(c.line)], c.expected) << "line " << c.line;
        s_ = std::make_unique<State>();
        s_->session.path_exe = dir_.string() + "/";
    }
}

TEST_F(IniWriter, ValueFieldBlanking) {
    struct Case {
        const char* line;
        const char* value;
        int n;
        const char* expected;
    };
    const Case cases[] = {
        {"3.0      y axis", "13", 8, "13       y axis"},
        {"1234567890 desc", "5", 8, "5          desc"},  // no digit of the old value survives
        {"12345678901", "5", 20, "5          "},
        {"abcdef", "5", 8, "5"},  // shorter than the field: the value is the line
        {"", "5", 8, "5"},
        {"9999999 x", "12", 0, "12      x"},
        {"0        d", "-0.37000", 8, "-0.37000 d"},  // longer than 7: whole, the description after it
        {"1.0E+5   highest", "1.0000E+308", 8, "1.0000E+308 highest"},
        {"1.0000E+308 highest", "5", 8, "5           highest"},
        {"0", "123456789", 8, "123456789"},
        {"0        d", "1,5", 8, "1.5      d"},       // commas become points
        {"0        d", "", 0, "0        d"},          // a copy
    };
    for (const Case& c : cases) {
        IniTextReader tmpl(std::string(c.line) + "\r\nnext\r\n", "t");
        std::ostringstream out;
        write_INI_value(tmpl, out, c.value, c.n);
        EXPECT_EQ(out.str(), std::string(c.expected) + "\r\n") << c.line;
        EXPECT_EQ(tmpl.read_line(), "next");
    }
    IniTextReader long_line(std::string(300, 'x'), "t");
    std::ostringstream out;
    write_INI_value(long_line, out, "", 0);
    EXPECT_EQ(out.str(), std::string(255, 'x') + "\r\n");
}

TEST_F(IniWriter, StringAndLineOperations) {
    struct Case {
        const char* line;
        const char* text;
        bool whole_line;
        const char* expected;
    };
    const Case cases[] = {
        {"  clBlack colour", "  clWhite", false, "  clWhite colour"},
        {"ab", "xyz", false, "xyz"},
        {"400    800     1   100   step", "1,5", false, "1.5    800     1   100   step"},
        {"old name", "new,name.txt", true, "new.name.txt"},
        {"", "", true, ""},
    };
    for (const Case& c : cases) {
        IniTextReader tmpl(std::string(c.line) + "\r\n", "t");
        std::ostringstream out;
        if (c.whole_line)
            write_INI_line(tmpl, out, c.text);
        else
            write_INI_string(tmpl, out, c.text);
        EXPECT_EQ(out.str(), std::string(c.expected) + "\r\n") << c.line;
    }
}

TEST_F(IniWriter, ParameterLineColumns) {
    const std::string described = std::string(54, '#') + "C[0]: description";
    struct Case {
        Fitparameters p;
        std::string line;
        uint8_t digits;
        std::string expected;
    };
    Fitparameters a;
    a.fw = 1;
    a.default_ = 2.5;
    a.actual = 1.0 / 3;
    a.min = -1;
    a.max = 1000;
    a.fit = 1;
    a.sv = 0;
    Fitparameters big = a;
    big.max = -123456789;
    Fitparameters third = a;
    third.actual = 0.333;
    // 1/3 is written with every digit it needs to read back (0.333 reads back
    // as another number), and so is -123456789 (-1.235E+8 would read back as
    // -123500000); a longer value pushes the rest of the line to the right.
    const std::string exact_third = "0.3333333333333333";
    const Case cases[] = {
        {third, described, 3,
         "       1     2.50    0.333    -1.00     1000   1  0   C[0]: description"},
        {a, described, 3,
         "       1     2.50 " + exact_third + "    -1.00     1000   1  0   C[0]: description"},
        // A description that starts before column 55 loses its first characters.
        {third, std::string(49, '#') + "C[0]: description", 3,
         "       1     2.50    0.333    -1.00     1000   1  0    description"},
        {third, "short", 3, "       1     2.50    0.333    -1.00     1000   1  0   "},
        {third, described, 4,
         "       1    2.500   0.3330   -1.000   1000.0   1  0   C[0]: description"},
        {a, described, 4,
         "       1    2.500 " + exact_third + "   -1.000   1000.0   1  0   C[0]: description"},
        {big, described, 4,
         "       1    2.500 " + exact_third + "   -1.000 -123456789   1  0   C[0]: description"},
        // A line an earlier save wrote with a value wider than its column
        // keeps its description, and so does every later save.
        {third, "       1     2.50 " + exact_third + "    -1.00     1000   1  0   C[0]: description", 3,
         "       1     2.50    0.333    -1.00     1000   1  0   C[0]: description"},
        {a, "       1     2.50 " + exact_third + "    -1.00     1000   1  0   C[0]: description", 3,
         "       1     2.50 " + exact_third + "    -1.00     1000   1  0   C[0]: description"},
    };
    for (const Case& c : cases) {
        IniTextReader tmpl(c.line + "\r\n", "t");
        std::ostringstream out;
        write_Fitparameters_line(tmpl, out, c.p, 55, c.digits);
        EXPECT_EQ(out.str(), c.expected + "\r\n") << c.line;
    }
}

TEST_F(IniWriter, LinesOfTheSettingsFile) {
    install_ini();
    read_installed();
    const auto shipped = split_lines(read_file(test::shipped_ini_path()));
    s_->display.ymax = 12.5;                          // sig(12.5, 2) = 13 would read back as 13
    s_->mode.spec_type = 12;                       // no such type: saved as the last one
    s_->fit_tuning.LambdaPY = {0, 412.5, 442.5, 413.5};  // nearest integers would read back as others
    s_->spectra.spec_R->FName = "data/R,1.txt";       // commas become points here...
    s_->spectra.spec_lambda->FName = "data/l,1.txt";  // ...but not in the first four file descriptions
    s_->directories.mask_ldBatch = "a,b/*.fwd";
    s_->display.color_bk = 0xFFFFFF;
    s_->image_options.mask_color = 0x123456;
    s_->params.beta.fw = 0.12345;
    s_->fit_tuning.fit_min[2] = 1000.5;
    s_->spectra.spec_aD->FName = "data/dialog_choice.txt";
    s_->spectra.spec_aY->Header = 5;
    s_->spectra.spec_bX->YColumn = 9;
    const auto lines = written_lines();
    EXPECT_EQ(lines[4], "TAVO4.EXE Version 4.1 (64bit) - Latest update: 10 September 2015");
    EXPECT_EQ(lines[225], "12.5     y axis: upper end");
    EXPECT_EQ(lines[240].substr(0, 9), "9        ");
    EXPECT_EQ(lines[345].substr(0, 19), "412.5  442.5  413.5");
    EXPECT_EQ(lines[173], "data/R.1.txt");
    EXPECT_EQ(lines[7], "data/l,1.txt");
    EXPECT_EQ(lines[209], "a,b/*.fwd");
    EXPECT_EQ(lines[249].substr(0, 9), "  clWhite");
    EXPECT_EQ(lines[250].substr(0, 9), "$00123456");
    EXPECT_EQ(lines[454].substr(0, 9), " 0.12345 ");
    EXPECT_EQ(lines[334].substr(0, 25), "1000.5    800     1   100");
    for (int i = 29; i <= 156; ++i) EXPECT_EQ(lines[i], shipped[i]) << "line " << i;
    for (int i = 437; i <= 477; ++i) EXPECT_EQ(lines[i].substr(54), shipped[i].substr(54)) << i;
}

TEST_F(IniWriter, FixedFormWithPrecisionAndDecimals) {
    struct Case {
        double x;
        int precision;
        int decimals;
        const char* expected;
    };
    const Case cases[] = {
        {-0.37, 7, 5, "-0.37000"},    {20, 4, 1, "20.0"},
        {1.33, 7, 5, "1.33000"},      {0.00111, 7, 5, "0.00111"},
        {650, 3, 0, "650"},           {412.5, 3, 0, "413"},
        {0.125, 7, 2, "0.13"},        {2.675, 7, 2, "2.67"},
        {999.96, 5, 1, "1000.0"},     {0, 3, 0, "0"},
        {-0.001, 7, 2, "0.00"},       {10.6, 5, 2, "10.60"},
        {0.123456, 3, 5, "0.12300"},  {1234, 3, 0, "1.23E+3"},
        {12, 1, 0, "1E+1"},           {685, 5, 1, "685.0"},
        {0.0000049, 7, 5, "0.00000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(format_fixed_precision(c.x, c.precision, c.decimals), c.expected)
            << c.x << " " << c.precision << " " << c.decimals;
}

TEST_F(IniWriter, MissingTemplateIsReported) {
    try {
        write_INI_file(*s_, "none.ini", "out.ini");
        FAIL();
    } catch (const IniWriteError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot read settings file " + path("none.ini"));
    }
    EXPECT_FALSE(file_exists(path("out.ini")));
}

TEST_F(IniWriter, FailedWriteLeavesTheTargetAsItWas) {
    install_ini();
    read_installed();
    test::write_file(path("out.ini"), "previous");
    std::filesystem::create_directory(process_temporary_name(path("out.ini")));  // the new file cannot be created
    EXPECT_THROW(write_INI_file(*s_, "TAVO4.INI", "out.ini"), IniWriteError);
    EXPECT_EQ(read_file(path("out.ini")), "previous");
    EXPECT_THROW(write_INI_file(*s_, "TAVO4.INI", "no/such/dir/out.ini"), IniWriteError);
}

TEST_F(IniWriter, SaveKeepsThePreviousFileAsBackup) {
    const std::string ini = install_ini();
    const std::string first = read_file(ini);
    read_installed();
    s_->display.xmin = 411;
    save_INI_file(*s_);
    EXPECT_EQ(read_file(ini + ".bak"), first);
    const std::string second = read_file(ini);
    EXPECT_EQ(split_lines(second)[222].substr(0, 4), "411 ");
    s_->display.xmin = 412;
    save_INI_file(*s_);
    EXPECT_EQ(read_file(ini + ".bak"), second);  // saving twice: the first save is the backup
    EXPECT_EQ(split_lines(read_file(ini))[222].substr(0, 4), "412 ");
    EXPECT_FALSE(path_exists(process_temporary_name(ini)));
    EXPECT_FALSE(path_exists(process_temporary_name(ini + ".bak")));
}

TEST_F(IniWriter, FailedSaveNeverLosesTheSettingsFile) {
    const std::string ini = install_ini();
    read_installed();
    test::write_file(ini + ".bak", "older backup");
    const std::string before = read_file(ini);
    std::filesystem::create_directory(process_temporary_name(ini));
    s_->display.xmin = 413;
    try {
        save_INI_file(*s_);
        FAIL();
    } catch (const IniWriteError& e) {
        EXPECT_NE(std::string(e.what()).find(ini), std::string::npos) << e.what();
    }
    EXPECT_EQ(read_file(ini), before);
    EXPECT_EQ(read_file(ini + ".bak"), "older backup");
}

// A settings file that is a symbolic link stays one: the save replaces the
// file the link (or a chain of links) names, in that file's folder, and keeps
// the old settings as the backup beside the link; a link that leads nowhere
// is refused with a message naming it, and nothing is created.
TEST_F(IniWriter, ASettingsFileThatIsALinkStaysALinkToTheSavedSettings) {
    std::filesystem::create_directory(path("kept"));
    const std::string shipped = install_ini({}, "kept/settings.ini");
    const std::string ini = path("TAVO4.INI");
    std::filesystem::create_symlink("kept/chain.ini", ini);
    std::filesystem::create_symlink("settings.ini", path("kept/chain.ini"));
    read_INI_file(*s_, {ini});
    const std::string before = read_file(shipped);
    s_->display.xmin = 415;
    save_INI_file(*s_);
    EXPECT_TRUE(std::filesystem::is_symlink(ini));
    EXPECT_TRUE(std::filesystem::is_symlink(path("kept/chain.ini")));
    EXPECT_EQ(split_lines(read_file(shipped))[222].substr(0, 4), "415 ");
    EXPECT_EQ(read_file(ini + ".bak"), before);
    EXPECT_FALSE(std::filesystem::is_symlink(ini + ".bak"));
    for (const std::string& folder : {path(""), path("kept")})
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();

    std::filesystem::remove(shipped);
    try {
        save_INI_file(*s_);
        FAIL() << "a save through a link that leads nowhere";
    } catch (const IniWriteError& e) {
        EXPECT_NE(std::string(e.what()).find("Cannot save settings file " + ini + ": it is a link to kept/chain.ini, "
                                             "which cannot be reached"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_FALSE(path_exists(shipped));
    EXPECT_TRUE(std::filesystem::is_symlink(ini));
}

// A setting added as a line after the last one: a file written before it
// reads the line's default from the added text and a save from it writes the
// line; the file written then reads back the saved value, and today's layout
// reads it too and keeps the added line on a save. A file cut short before a
// line that every file has is still refused.
TEST_F(IniWriter, ASettingAddedAfterTheLastLineReadsOlderAndNewerFiles) {
    const std::string ini = install_ini();
    const std::string today = read_file(ini);
    read_installed();
    double added = -1;
    const auto with_added_line = [&] {
        std::vector<IniLineSpec> layout = ini_layout(*s_);
        IniLineSpec line;
        line.kind = IniKind::real;
        line.field = &added;
        line.write = IniWrite::sig;
        line.digits = 3;
        line.added_line = "7.5     a setting added later";
        layout.push_back(line);
        return layout;
    };
    read_INI_text(*s_, today, ini, with_added_line());
    EXPECT_EQ(added, 7.5);
    EXPECT_EQ(compose_INI_file(*s_, today, ini), today);  // every other value as read before

    added = 3.25;
    const std::string newer = compose_INI_text(*s_, today, ini, with_added_line());
    EXPECT_EQ(newer, today + "3.25    a setting added later\r\n");
    added = -1;
    read_INI_text(*s_, newer, ini, with_added_line());
    EXPECT_EQ(added, 3.25);
    test::write_file(ini, newer);
    EXPECT_TRUE(read_INI_file(*s_, {}));
    EXPECT_EQ(compose_INI_file(*s_, newer, ini), newer);

    const std::size_t before_last = today.rfind("\r\n", today.size() - 3) + 2;
    try {
        read_INI_text(*s_, today.substr(0, before_last), ini, with_added_line());
        FAIL() << "a file without its line 477 was read";
    } catch (const IniTruncatedError& e) {
        EXPECT_EQ(e.last_line(), 476);
    }
}

TEST_F(IniWriter, SaveWithoutSettingsFile) {
    // Nothing to start from: reported, nothing created or deleted.
    EXPECT_THROW(save_INI_file(*s_), IniWriteError);
    EXPECT_FALSE(file_exists(path("TAVO4.INI")));
    // Only the backup of an earlier save left: it serves as template and stays.
    const std::string bak = install_ini({}, "TAVO4.INI.bak");
    mark_version_64bit(*s_);
    read_INI_file(*s_, {bak});
    s_->display.xmin = 414;
    save_INI_file(*s_);
    EXPECT_EQ(split_lines(read_file(path("TAVO4.INI")))[222].substr(0, 4), "414 ");
    EXPECT_EQ(read_file(bak), read_file(test::shipped_ini_path()));
}

// The value of xmin in the settings file at path; NaN when the file cannot be
// read as a whole settings file.
double saved_xmin(const std::string& path) {
    State back;
    try {
        if (!read_INI_file(back, {path})) return std::nan("");
    } catch (const std::exception&) {
        return std::nan("");
    }
    return back.display.xmin;
}

// A save or a settings copy killed before any of its renames and removals, as
// a separate process: the settings file (or the copy) under its name is at
// every point the old or the new one and complete, so the next start reads
// it; the backup is the older one or a copy of the old settings file, and the
// new settings file is there only with that copy beside it.
TEST_F(IniWriter, KilledAtAnyNameChangeASaveLeavesACompleteSettingsFile) {
    const std::string ini = install_ini();
    read_installed();
    const std::string old_text = read_file(ini);
    const double old_xmin = s_->display.xmin;
    ASSERT_NE(old_xmin, 411);
    std::filesystem::create_directory(path("out"));
    const std::string copy = path("out/TAVO4.INI");
    struct Save {
        const char* what;
        std::string file;  // the settings file the save replaces
        std::function<void()> run;
    };
    const Save saves[] = {
        {"settings save", ini, [&] { save_INI_file(*s_); }},
        {"settings copy beside results", copy, [&] { write_INI_file(*s_, "TAVO4.INI", copy); }},
    };
    s_->display.xmin = 411;
    for (const Save& save : saves) {
        const int kills = testing_support::kill_at_every_name_change(
            [&] {
                test::write_file(ini, old_text);
                test::write_file(ini + ".bak", "older backup");
                test::write_file(copy, old_text);
            },
            save.run,
            [&](int n, bool completed) {
                const double xmin = saved_xmin(save.file);
                EXPECT_TRUE(xmin == old_xmin || xmin == 411) << save.what << ", killed at " << n << ": " << xmin;
                if (completed) {
                    EXPECT_EQ(xmin, 411) << save.what;
                }
                // The program's own settings file is read at the next start.
                EXPECT_EQ(saved_xmin(ini), save.file == ini ? xmin : old_xmin) << save.what << " " << n;
                const std::string bak = read_file(ini + ".bak");
                if (save.file == ini) {
                    EXPECT_TRUE(bak == "older backup" || bak == old_text) << n;
                    if (xmin == 411) {
                        EXPECT_EQ(bak, old_text) << n;
                    }
                } else {
                    EXPECT_EQ(bak, "older backup") << save.what;
                }
            });
        EXPECT_GT(kills, 0) << save.what;
    }
}

// A link or a pipe planted at a temporary name the writers use (or used) is
// never written through or opened: the save goes on, its target stays a
// regular file, and the link's target keeps its content.
TEST_F(IniWriter, LinksAndPipesAtTheTemporaryNamesAreNeverFollowed) {
    const std::string ini = install_ini();
    read_installed();
    const std::string copy = path("copy.ini");
    const std::string victim = path("victim.txt");
    struct Planted {
        std::string name;
        bool pipe;
    };
    const Planted planted[] = {
        {ini + ".tmp", false},
        {ini + ".tmp", true},
        {process_temporary_name(ini), false},
        {process_temporary_name(ini), true},
        {process_temporary_name(ini + ".bak"), false},
        {process_temporary_name(ini + ".bak"), true},
        {copy + ".tmp", false},
        {copy + ".tmp", true},
        {process_temporary_name(copy), false},
        {process_temporary_name(copy), true},
    };
    for (const Planted& p : planted) {
        test::write_file(victim, "victim");
        std::filesystem::remove(p.name);
        if (p.pipe)
            ASSERT_EQ(::mkfifo(p.name.c_str(), 0600), 0) << p.name;
        else
            std::filesystem::create_symlink(victim, p.name);
        s_->display.xmin = 420 + (p.pipe ? 1 : 0);
        save_INI_file(*s_);
        write_INI_file(*s_, "TAVO4.INI", copy);
        EXPECT_EQ(read_file(victim), "victim") << p.name;
        for (const std::string& written : {ini, copy}) {
            EXPECT_FALSE(std::filesystem::is_symlink(written)) << p.name;
            EXPECT_EQ(saved_xmin(written), s_->display.xmin) << written << " with " << p.name;
        }
        std::filesystem::remove(p.name);
    }
}

TEST(IniVersion, MarkedAs64Bit) {
    State s;
    mark_version_64bit(s);
    EXPECT_EQ(s.session.version_text, "Version 4.1 (64bit) - Latest update: 10 September 2015");
    s.session.version_text = "a - b - c";
    mark_version_64bit(s);
    EXPECT_EQ(s.session.version_text, "a (64bit) - b (64bit) - c");
    s.session.version_text = "no dash";
    mark_version_64bit(s);
    EXPECT_EQ(s.session.version_text, "no dash");
}

}  // namespace
}  // namespace tavo
