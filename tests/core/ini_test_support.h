/*
 * Gives each test its own directory and State, and pairs line numbers of the settings file with
 * the State members stored on them. A test can install a copy of the shipped file, edited by line
 * number, through split_lines and join_lines; a LineCase uses the same one-based numbers. Its get
 * function turns the members of a line into text with the text_of overloads, so states can be
 * compared as strings, and its change function assigns new values to them. SetUp has to run before
 * the path helpers are used, because it sets the directory they build on.
 */
#pragma once
// Helpers of the settings-file tests: a temporary program directory, the
// shipped settings file, line access, and a table of every value line with a
// changed value that the writer can store exactly.

#include <gtest/gtest.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/state.h"

namespace tavo::test {

// Path of the settings file shipped at the repository root (read only).
inline std::string shipped_ini_path() {
    // TAVO_SOURCE_DIR must be something std::string accepts, such as a string literal; the
    // separating slash is added here.
    return std::string(TAVO_SOURCE_DIR) + "/TAVO4.INI";
}

// Binary mode keeps every CR and LF as stored, so results can be compared byte for byte. A file
// that cannot be opened gives an empty string, not an error.
inline std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Replaces any earlier content, and binary mode leaves CR LF untouched. The stream is a temporary
// that closes at the end of the statement, so the data is written out before the function returns
// and the file can be read straight away. The parent directory must already exist.
inline void write_file(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// Lines 1..n of a CR LF text (index 0 unused), without their line ends.
inline std::vector<std::string> split_lines(const std::string& text) {
    // The empty entry at index 0 makes the index equal to the line number. For example,
    // "a\r\nb\r\n" gives {"", "a", "b"}: after the second line pos is 6, the text size, so the
    // final line end adds no empty line.
    std::vector<std::string> lines{""};
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        // A last line without a line end runs to the end of the text. Without this step end + 1
        // would wrap from npos to 0 and the loop would start over for ever.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        // Only one CR directly before the LF is dropped, so files with plain LF line ends split in
        // the same way.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        pos = end + 1;
    }
    return lines;
}

// Reverses split_lines for CR LF text: index 0 is skipped and every line gets CR LF. A text whose
// last line had no line end, or that used plain LF, therefore comes back with CR LF throughout.
inline std::string join_lines(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 1; i < lines.size(); ++i) out += lines[i] + "\r\n";
    return out;
}

// A fresh program directory per test, removed afterwards.
class TempProgramDir : public ::testing::Test {
  protected:
    // GoogleTest calls this before each test body. The directory is created before the State is
    // pointed at it, and the new State means that no test sees values left by another.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        // Parameterized tests have slashes in their suite and test names; left in place, they
        // would turn the name into nested directories.
        for (char& c : name)
            if (c == '/') c = '_';
        // The process id separates test processes running at the same time, and the suite and test
        // name separates tests within one process.
        dir_ = std::filesystem::path(::testing::TempDir()) / ("tavo_" + std::to_string(::getpid()) + "_" + name);
        // Clears anything an earlier, interrupted run with the same process id and test name may
        // have left, so the test starts with an empty directory.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        s_ = std::make_unique<State>();
        // The trailing slash is part of the value, so that a file name can be appended directly to
        // path_exe.
        s_->session.path_exe = dir_.string() + "/";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Only builds the path; it neither creates the file nor checks that it exists.
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    // Writes the shipped file, with some lines replaced, into the program directory.
    std::string install_ini(const std::vector<std::pair<int, std::string>>& replaced = {},
                            const std::string& name = "TAVO4.INI") const {
        // The shipped file is only read; the edits go into the copy. Joining rewrites every line
        // end as CR LF.
        auto lines = split_lines(read_file(shipped_ini_path()));
        // Each number is a one-based line number and must exist in the shipped file, since the
        // index is not range checked. If a number occurs twice the last text wins, and 0 has no
        // effect because join_lines skips that entry. The text must carry no line end of its own.
        for (const auto& [n, text] : replaced) lines[static_cast<std::size_t>(n)] = text;
        write_file(path(name), join_lines(lines));
        return path(name);
    }

    // Set in SetUp and deleted with all its content in TearDown, so nothing stored here outlives
    // the test.
    std::filesystem::path dir_;
    // Owned by the fixture and replaced in SetUp; tests pass *s_ to the get and change functions
    // of a LineCase.
    std::unique_ptr<State> s_;
};

// Shortest text that reads back as the same value.
inline std::string text_of(double x) {
    // to_chars without a precision writes the shortest round-trip form, for which 64 characters
    // are ample. It adds no terminating zero, so the string is built from the start and the
    // returned end pointer.
    char b[64];
    return std::string(b, std::to_chars(b, b + sizeof b, x).ptr);
}
inline std::string text_of(float x) {
    char b[64];
    return std::string(b, std::to_chars(b, b + sizeof b, x).ptr);
}
// The integer overloads match the field types exactly. A 64-bit integer field would convert
// equally well to several of them, and the call would not compile until an overload is added.
inline std::string text_of(int32_t x) {
    return std::to_string(x);
}
inline std::string text_of(uint32_t x) {
    return std::to_string(x);
}
inline std::string text_of(uint16_t x) {
    return std::to_string(x);
}
inline std::string text_of(int16_t x) {
    return std::to_string(x);
}
// to_string promotes the byte to int, so a value of 3 gives the digit "3" and not the character
// with code 3.
inline std::string text_of(uint8_t x) {
    return std::to_string(x);
}
// A string literal passed to text_of would land here, because pointer to bool ranks above the
// conversion to std::string; pass a std::string for text.
inline std::string text_of(bool x) {
    return x ? "true" : "false";
}
// The quotes mark where a name starts and ends, so blanks and commas inside it stay distinct from
// the blanks that text_of puts between the members of a record. Quotes within the name are not
// escaped.
inline std::string text_of(const std::string& x) {
    return "\"" + x + "\"";
}
// Joins all members that parameter_case changes, so a difference in any one of them shows up in
// the comparison.
inline std::string text_of(const Fitparameters& p) {
    return text_of(p.fw) + " " + text_of(p.default_) + " " + text_of(p.actual) + " " +
           text_of(p.min) + " " + text_of(p.max) + " " + text_of(p.fit) + " " + text_of(p.sv);
}
inline std::string text_of(const Attr_spec& a) {
    return text_of(a.FName) + " " + text_of(a.Header) + " " + text_of(a.XColumn) + " " +
           text_of(a.YColumn);
}

// One value line: its number, the variable as text, and a change to a value
// that the writer's format for that line stores exactly.
struct LineCase {
    // One-based number in the settings file, matching the index in split_lines. For a spectrum
    // description it is the first of four consecutive lines: 163 covers 163 to 166, and the next
    // case starts at 167.
    int line;
    // Reads only the members belonging to this line, so a comparison is not disturbed by changes
    // made through other cases.
    std::function<std::string(const State&)> get;
    // Changes the given State in memory only; no file is touched.
    std::function<void(State&)> change;
};

// The field may be any expression that follows "s.", including array elements and members behind a
// pointer. The lambdas capture nothing, so the value must be a constant, and it is converted to
// the field's type on assignment. It works as a change only if it differs from the value the State
// held before.
#define TAVO_LINE(number, field, value)                                                            \
    LineCase {                                                                                     \
        number, [](const State& s) { return text_of(s.field); }, [](State& s) { s.field = value; } \
    }
// Negating the flag changes it whatever it was before, so no fixed value has to be kept different
// from the shipped one. Applying the change twice restores the old state.
#define TAVO_FLAG(number, field)                                 \
    LineCase {                                                   \
        number, [](const State& s) { return text_of(s.field); }, \
            [](State& s) { s.field = !s.field; }                 \
    }

// Sets exactly the four members that text_of prints for an Attr_spec. The column numbers are
// passed as uint8_t and so must lie within 0 to 255.
inline void set_spectrum(Attr_spec& a, const std::string& name, int32_t header, uint8_t x,
                         uint8_t y) {
    a.FName = name;
    a.Header = header;
    a.XColumn = x;
    a.YColumn = y;
}

// The spec member is dereferenced when get or change runs, not when the case is built, so it has
// to point to an object by then.
#define TAVO_SPECTRUM(number, spec, name, h, x, y)                 \
    LineCase {                                                     \
        number, [](const State& s) { return text_of(*s.spec); },   \
            [](State& s) { set_spectrum(*s.spec, name, h, x, y); } \
    }

// The rewritten value lines, each with a change (spectrum file descriptions count
// as one case for their four lines; lines 29-156 are not rewritten and are
// checked on their own).
inline std::vector<LineCase> rewritten_line_cases() {
    // The numbers are tied to the layout of the shipped file: inserting or removing a line there
    // shifts all later cases. Some file names contain a comma or a blank on purpose of the case,
    // as in "data/grid,2.txt", so that such names are covered as well.
    std::vector<LineCase> c = {
        TAVO_SPECTRUM(7, spectra.spec_lambda, "data/grid,2.txt", 2, 3, 4),
        TAVO_SPECTRUM(13, spectra.spec_offset, "data/off set.txt", 0, 2, 3),
        TAVO_SPECTRUM(19, spectra.spec_scale, "data/scale2.txt", 4, 1, 5),
        TAVO_SPECTRUM(25, spectra.spec_noise, "data/noise2.txt", 5, 3, 2),
        TAVO_SPECTRUM(157, spectra.spec_R_nw, "data/Rnw2.txt", 3, 1, 3),
        TAVO_SPECTRUM(163, spectra.spec_meas, "data/meas/other.txt", 12, 2, 7),
        TAVO_LINE(167, data_format.Xsun, 11),
        TAVO_LINE(168, data_format.Ysun, 6),
        TAVO_LINE(169, data_format.Xday, 8),
        TAVO_LINE(170, data_format.Yday, 3),
        TAVO_SPECTRUM(173, spectra.spec_R, "data/R2.txt", 2, 2, 3),
        TAVO_SPECTRUM(179, spectra.spec_Ed, "data/Ed2.txt", 3, 3, 4),
        TAVO_SPECTRUM(185, spectra.spec_Ls, "data/Ls2.txt", 4, 4, 5),
        TAVO_SPECTRUM(191, spectra.spec_Kd, "data/Kd2.txt", 5, 5, 6),
        TAVO_SPECTRUM(197, spectra.spec_weight, "data/weight2.txt", 6, 6, 7),
        TAVO_LINE(203, spectra.spec_image->FName, "data/image/other.bsq"),
        TAVO_LINE(206, image_options.LUT_file, "data/lut/Gray.lut"),
        TAVO_LINE(209, directories.mask_ldBatch, "batch in/*.asc"),
        TAVO_LINE(212, directories.dir_svFwd, "fwd_out"),
        TAVO_LINE(213, directories.dir_svInv, "inv_out"),
        TAVO_LINE(214, directories.dir_svFit, "fit_out"),
        TAVO_LINE(217, limits.xmin_lim, 200),
        TAVO_LINE(218, limits.xmax_lim, 900),
        TAVO_LINE(219, limits.dx_lim, 0.25),
        TAVO_LINE(220, limits.ymin_lim, -10),
        TAVO_LINE(221, limits.ymax_lim, 5000),
        TAVO_LINE(222, display.xmin, 410),
        TAVO_LINE(223, display.xmax, 720),
        TAVO_LINE(224, display.ymin, -1.5),
        TAVO_LINE(225, display.ymax, 12),
        TAVO_LINE(226, data_format.xmin_grid, 350),
        TAVO_LINE(227, data_format.xmax_grid, 900),
        TAVO_LINE(228, data_format.dx_grid, 0.5),
        TAVO_LINE(229, model_options.dsmpl, 3),
        TAVO_LINE(230, data_format.dxs, 5),
        TAVO_LINE(231, data_format.fwhm0, 2.5f),
        TAVO_LINE(232, limits.fwhm_min, 0.5f),
        TAVO_LINE(233, limits.fwhm_max, 20.0f),
        TAVO_LINE(234, display.dotsize, int16_t{5}),
        TAVO_LINE(235, display.dotMaxN, uint16_t{200}),
        TAVO_LINE(236, directories.width_FormDir, 750),
        TAVO_LINE(237, general.mult_Ed, 2.5),
        TAVO_LINE(238, general.mult_E0, 0.25),
        TAVO_LINE(239, general.mult_Rrs, 1.5),
        TAVO_LINE(240, mode.spec_type, uint8_t{3}),
        TAVO_LINE(241, model_options.Model_Ed, uint8_t{0}),
        TAVO_LINE(242, model_options.Model_R, uint8_t{1}),
        TAVO_LINE(243, model_options.Model_R_rsA, uint8_t{1}),
        TAVO_LINE(244, model_options.Model_R_rsB, uint8_t{2}),
        TAVO_LINE(245, model_options.Model_f, uint8_t{2}),
        TAVO_LINE(246, model_options.Model_f_rs, uint8_t{1}),
        TAVO_LINE(247, model_options.Model_Kdd, uint8_t{1}),
        TAVO_LINE(248, forward.bottom_fill, uint8_t{3}),
        TAVO_LINE(249, display.color_bk, 0x00FF8000u),
        TAVO_LINE(250, image_options.mask_color, 0x00FFFFFFu),
        TAVO_FLAG(253, display.fl_subgrid),
        TAVO_FLAG(254, display.fl_grid),
        TAVO_FLAG(255, display.fl_dots),
        TAVO_FLAG(256, display.fl_autoscale),
        TAVO_FLAG(257, display.fl_ShowFilename),
        TAVO_FLAG(258, display.fl_path),
        TAVO_FLAG(259, general.fl_ini),
        TAVO_FLAG(260, forward.fl_sv_table),
        TAVO_FLAG(261, batch.fl_sv_time),
        TAVO_FLAG(262, general.fl_Ed),
        TAVO_FLAG(263, general.fl_E0),
        TAVO_FLAG(264, general.fl_Rrs),
        TAVO_FLAG(265, data_format.fl_x_file),
        TAVO_FLAG(266, data_format.fl_fwhm),
        TAVO_FLAG(267, data_format.fl_read_day),
        TAVO_FLAG(268, data_format.fl_read_sun),
        TAVO_FLAG(269, data_format.fl_sun_unit),
        TAVO_FLAG(270, batch.batch_log1),
        TAVO_FLAG(271, batch.batch_log2),
        TAVO_FLAG(272, batch.batch_log3),
        TAVO_FLAG(273, batch.fl_batch),
        TAVO_FLAG(274, forward.fl_b_SaveFwd),
        TAVO_FLAG(275, data_format.fl_b_SaveInv),
        TAVO_FLAG(276, batch.fl_read_file),
        TAVO_FLAG(277, fit_tuning.fl_b_Reset),
        TAVO_FLAG(278, batch.fl_invert),
        TAVO_FLAG(279, batch.fl_fitpars_stat),
        TAVO_FLAG(280, data_format.fl_multi),
        TAVO_FLAG(281, fit_tuning.fl_Res_log),
        TAVO_FLAG(282, model_options.fl_Y_exp),
        TAVO_FLAG(283, model_options.fl_wv_Surf_inv),
        TAVO_FLAG(284, forward.fl_wv_Surf),
        TAVO_FLAG(285, model_options.fl_fluo),
        TAVO_FLAG(286, fit_tuning.fl_use_Ed),
        TAVO_FLAG(287, model_options.fl_use_Ls),
        TAVO_FLAG(288, model_options.fl_use_R),
        TAVO_FLAG(289, forward.fl_radiom),
        TAVO_FLAG(290, forward.fl_offset),
        TAVO_FLAG(291, forward.fl_offset_c),
        TAVO_FLAG(292, forward.fl_scale),
        TAVO_FLAG(293, forward.fl_scale_c),
        TAVO_FLAG(294, forward.fl_noise),
        TAVO_FLAG(295, forward.fl_noise_c),
        TAVO_FLAG(296, data_format.fl_tab),
        TAVO_FLAG(297, model_options.fl_aW),
        TAVO_FLAG(298, mode.fl_above),
        TAVO_FLAG(299, mode.fl_shallow),
        TAVO_FLAG(300, model_options.fl_bottom_BRDF),
        TAVO_FLAG(301, fit_tuning.fl_anX_R),
        TAVO_FLAG(302, fit_tuning.fl_anX_Rsh),
        TAVO_FLAG(303, fit_tuning.fl_anCY_R),
        TAVO_FLAG(304, fit_tuning.fl_anzB),
        TAVO_FLAG(305, mode.fl_fresnel_view),
        TAVO_FLAG(306, model_options.fl_bX_file),
        TAVO_FLAG(307, model_options.fl_bX_linear),
        TAVO_FLAG(308, model_options.fl_CLisCP),
        TAVO_FLAG(309, model_options.fl_norm_D),
        TAVO_FLAG(310, model_options.fl_norm_Y),
        TAVO_LINE(313, batch.par_number, 12),
        TAVO_LINE(314, batch.par_start, 1.5f),
        TAVO_LINE(315, batch.par_end, 25.0f),
        TAVO_LINE(316, batch.par_step, 0.5f),
        TAVO_LINE(317, batch.batch_par1, 9),
        TAVO_LINE(318, batch.batch_par2, 10),
        TAVO_LINE(319, batch.batch_par3, 11),
        TAVO_LINE(320, batch.batch_start1, 0.5),
        TAVO_LINE(321, batch.batch_start2, 1.5),
        TAVO_LINE(322, batch.batch_start3, 2.0),
        TAVO_LINE(323, batch.batch_end1, 20.0),
        TAVO_LINE(324, batch.batch_end2, 30.0),
        TAVO_LINE(325, batch.batch_end3, 40.0),
        TAVO_LINE(326, batch.batch_steps1, 5),
        TAVO_LINE(327, batch.batch_steps2, 6),
        TAVO_LINE(328, batch.batch_steps3, 7),
        TAVO_LINE(329, data_format.YColMax, 12),
    };
    for (int i = 1; i <= 4; ++i) {
        // The arrays are used from index 1 to 4. Both i and k are captured by value, since the
        // lambdas are called long after the loop has ended.
        const auto k = static_cast<std::size_t>(i);
        c.push_back({332 + i,
                     [k](const State& s) {
                         return text_of(s.fit_tuning.fit_min[k]) + " " + text_of(s.fit_tuning.fit_max[k]) + " " +
                                text_of(s.fit_tuning.fit_dL[k]) + " " + text_of(s.fit_tuning.MaxIter[k]);
                     },
                     [k, i](State& s) {
                         s.fit_tuning.fit_min[k] = 410 + i;
                         s.fit_tuning.fit_max[k] = 1000 - i;
                         s.fit_tuning.fit_dL[k] = static_cast<uint8_t>(2 + i);
                         s.fit_tuning.MaxIter[k] = 1000 + i;
                     }});
        c.push_back({336 + i,
                     [k](const State& s) {
                         return text_of(s.fit_tuning.fitsh_min[k]) + " " + text_of(s.fit_tuning.fitsh_max[k]) + " " +
                                text_of(s.fit_tuning.fitsh_dL[k]) + " " + text_of(s.fit_tuning.MaxItersh[k]);
                     },
                     [k, i](State& s) {
                         s.fit_tuning.fitsh_min[k] = 420 + i;
                         s.fit_tuning.fitsh_max[k] = 780 - i;
                         s.fit_tuning.fitsh_dL[k] = static_cast<uint8_t>(10 + i);
                         s.fit_tuning.MaxItersh[k] = 50 + i;
                     }});
    }
    // A second list, because the cases of the loop above come before it. Lines holding several
    // values are written out by hand, as the macros handle one field each.
    const std::vector<LineCase> rest = {
        {341,
         [](const State& s) { return text_of(s.fit_tuning.LambdaLf[1]) + " " + text_of(s.fit_tuning.LambdaLf[2]); },
         [](State& s) {
             // Both values of the line are changed, from index 1 on; index 0 is not part of the
             // line.
             s.fit_tuning.LambdaLf[1] = 810;
             s.fit_tuning.LambdaLf[2] = 910;
         }},
        {342,
         [](const State& s) { return text_of(s.fit_tuning.dLambdaLf[1]) + " " + text_of(s.fit_tuning.dLambdaLf[2]); },
         [](State& s) {
             s.fit_tuning.dLambdaLf[1] = 5;
             s.fit_tuning.dLambdaLf[2] = 6;
         }},
        TAVO_LINE(343, fit_tuning.LambdaLfsh, 780.0),
        TAVO_LINE(344, fit_tuning.dLambdaLfsh, 10.0),
        {345,
         [](const State& s) {
             return text_of(s.fit_tuning.LambdaPY[1]) + " " + text_of(s.fit_tuning.LambdaPY[2]) + " " +
                    text_of(s.fit_tuning.LambdaPY[3]);
         },
         [](State& s) {
             s.fit_tuning.LambdaPY[1] = 413;
             s.fit_tuning.LambdaPY[2] = 443;
             s.fit_tuning.LambdaPY[3] = 1431;
         }},
        {346,
         [](const State& s) {
             return text_of(s.fit_tuning.dLambdaPY[1]) + " " + text_of(s.fit_tuning.dLambdaPY[2]) + " " +
                    text_of(s.fit_tuning.dLambdaPY[3]);
         },
         [](State& s) {
             s.fit_tuning.dLambdaPY[1] = 1;
             s.fit_tuning.dLambdaPY[2] = 2;
             s.fit_tuning.dLambdaPY[3] = 3;
         }},
        TAVO_LINE(347, fit_tuning.LambdazB, 600.0),
        TAVO_LINE(348, fit_tuning.dLambdazB, 20.0),
        TAVO_LINE(349, fit_tuning.anzB_min, 0.2),
        TAVO_LINE(350, fit_tuning.anX_min, 0.3),
        TAVO_LINE(351, fit_tuning.anC0_min, 0.4),
        TAVO_LINE(352, fit_tuning.anCY_min, 0.02),
        TAVO_LINE(353, fit_tuning.anCY_a0, 4.0),
        TAVO_LINE(354, fit_tuning.anCY_da, 2.0),
        TAVO_LINE(355, fit_tuning.anCY_tol, 0.05),
        TAVO_LINE(356, model_options.SfA_min, 0.25),
        TAVO_LINE(357, model_options.SfA_max, 3.0),
        TAVO_LINE(358, fit_tuning.res_max, 0.0001),
        TAVO_LINE(359, fit_tuning.res_mode, uint8_t{1}),
        TAVO_LINE(362, model_options.day, 200),
        TAVO_LINE(363, model_options.T_W0, 15.5),
        TAVO_LINE(364, model_options.n_W, 1.34),
        TAVO_LINE(365, model_options.lambda_a, 500.0),
        TAVO_LINE(366, model_options.Lambda_0, 450.0f),
        TAVO_LINE(367, model_options.Lambda_L, 560.0),
        TAVO_LINE(368, model_options.Lambda_S, 510.0),
        TAVO_LINE(369, model_options.chl_0, 683.5),
        TAVO_LINE(370, model_options.chl_sig, 12.25),
        TAVO_LINE(371, model_options.PAR_min, 350),
        TAVO_LINE(372, model_options.PAR_max, 750),
        TAVO_LINE(373, model_options.E_min, 410),
        TAVO_LINE(374, model_options.E_max, 790),
        TAVO_LINE(375, model_options.bbW500, 0.0012),
        TAVO_LINE(376, model_options.bbL_A, 0.0007),
        TAVO_LINE(377, model_options.bbL_B, -0.25),
        TAVO_LINE(378, model_options.bbX, 0.009),
        TAVO_LINE(379, model_options.bbMie, 0.02),
        TAVO_LINE(380, model_options.bX, 0.5),
        TAVO_LINE(381, model_options.bMie, 0.4),
        TAVO_LINE(382, model_options.rho_ds_c0, 0.06),
        TAVO_LINE(383, model_options.rho_ds_c1, 0.05),
        TAVO_LINE(384, model_options.rho_ds_c2, 0.18),
        TAVO_LINE(385, model_options.rho_u, 0.5),
        TAVO_LINE(386, model_options.rho_Ed, 0.04),
        TAVO_LINE(387, model_options.rho_Lu, 0.03),
        TAVO_LINE(388, forward.dynamics, 0.002),
        TAVO_LINE(389, forward.offset_const, 0.0002),
        TAVO_LINE(390, forward.scale_const, 1.5),
        TAVO_LINE(391, forward.noise_const, 0.0003),
        TAVO_LINE(392, model_options.ldd, 1.25),
        TAVO_LINE(393, model_options.ldda, 0.5),
        TAVO_LINE(394, model_options.lddb, 0.25),
        TAVO_LINE(395, model_options.lds0, 1.2),
        TAVO_LINE(396, model_options.lds1, 0.6),
        TAVO_LINE(397, model_options.ldsb, 0.1),
        TAVO_LINE(398, model_options.ld, 1.1),
        TAVO_LINE(399, model_options.BRDF[0], 0.25),
        TAVO_LINE(400, model_options.BRDF[1], 0.26),
        TAVO_LINE(401, model_options.BRDF[2], 0.27),
        TAVO_LINE(402, model_options.BRDF[3], 0.28),
        TAVO_LINE(403, model_options.BRDF[4], 0.29),
        TAVO_LINE(404, model_options.BRDF[5], 0.3),
        TAVO_FLAG(407, image_options.flag_2D),
        TAVO_FLAG(408, image_options.flag_JoinBands),
        TAVO_FLAG(409, image_options.flag_3bands),
        TAVO_FLAG(410, image_options.flag_LUT),
        TAVO_FLAG(411, image_options.flag_ENVI),
        TAVO_LINE(412, image_options.HSI_width, 640),
        TAVO_LINE(413, image_options.HSI_height, 480),
        TAVO_LINE(414, image_options.HSI_bands, 100),
        TAVO_LINE(415, image_options.HSI_bands_out, 2),
        TAVO_LINE(416, image_options.HSI_header, 512),
        TAVO_LINE(417, image_options.band_R, 30),
        TAVO_LINE(418, image_options.band_G, 20),
        TAVO_LINE(419, image_options.band_B, 10),
        TAVO_LINE(420, image_options.HSI_interleave, uint8_t{1}),
        TAVO_LINE(421, image_options.HSI_interleave_out, uint8_t{1}),
        TAVO_LINE(422, image_options.HSI_datatype, uint8_t{4}),
        TAVO_LINE(423, image_options.HSI_xscale, 0.5f),
        TAVO_LINE(424, image_options.HSI_yscale, 2.0f),
        TAVO_LINE(425, image_options.band_mask, 20),
        TAVO_LINE(426, image_options.mask_below, 0.5f),
        TAVO_LINE(427, image_options.mask_above, 0.25f),
        TAVO_LINE(428, image_options.HSI_updt, 20),
        TAVO_LINE(429, image_options.HSI_contrast, 1.5f),
        TAVO_LINE(430, image_options.Prv_par, 9),
        TAVO_LINE(431, image_options.Prv_min, 0.5),
        TAVO_LINE(432, image_options.Prv_max, 8.5),
        TAVO_LINE(433, image_options.N_avg_2D, 9),
    };
    c.insert(c.end(), rest.begin(), rest.end());
    // Parameter lines in file order; values that 3 significant digits hold exactly.
    const std::vector<Fitparameters ParameterRecords::*> records = {
        &ParameterRecords::C_X,    &ParameterRecords::C_Mie, &ParameterRecords::C_D,    &ParameterRecords::C_Y,
        &ParameterRecords::S,      &ParameterRecords::n,     &ParameterRecords::T_W,    &ParameterRecords::Q,
        &ParameterRecords::rho_dd, &ParameterRecords::rho_L, &ParameterRecords::rho_ds, &ParameterRecords::beta,
        &ParameterRecords::alpha,  &ParameterRecords::f_dd,  &ParameterRecords::f_ds,   &ParameterRecords::H_oz,
        &ParameterRecords::WV,     &ParameterRecords::f,     &ParameterRecords::z,      &ParameterRecords::zB,
        &ParameterRecords::sun,    &ParameterRecords::view,  &ParameterRecords::dphi,   &ParameterRecords::f_nw};
    // Builds the case for one parameter line from a function that finds its record in a given
    // State. Each lambda keeps its own copy of that function, so the case stays valid after this
    // function has returned.
    auto parameter_case = [](int line, std::function<Fitparameters&(State&)> record) {
        const int i = line - 436;
        // The record function takes a State that can be changed, so that one function serves both
        // directions. The get lambda therefore casts const away, but only reads through the
        // result.
        return LineCase{line,
                        [record](const State& s) { return text_of(record(const_cast<State&>(s))); },
                        [record, i](State& s) {
                            Fitparameters& p = record(s);
                            // All but fit follow from i, so neighbouring records differ. For i =
                            // 41 this gives fw 41, default_ 20.5, actual 0.41, min -41, max 4100,
                            // fit 1 and sv 1, none needing more than 3 significant digits.
                            p.fw = i;
                            p.default_ = 0.5 * i;
                            p.actual = i / 100.0;
                            p.min = -i;
                            p.max = 100.0 * i;
                            p.fit = 1;
                            p.sv = static_cast<uint8_t>(i % 2);
                        }};
    };
    for (int i = 0; i < 6; ++i)
        c.push_back(parameter_case(
            437 + i, [i](State& s) -> Fitparameters& { return s.params.C[static_cast<std::size_t>(i)]; }));
    for (std::size_t i = 0; i < records.size(); ++i) {
        // The member pointer is copied into the lambda, which therefore does not depend on the
        // local records list after the return.
        const auto member = records[i];
        c.push_back(parameter_case(443 + static_cast<int>(i),
                                   [member](State& s) -> Fitparameters& { return s.params.*member; }));
    }
    for (int i = 0; i < 6; ++i)
        c.push_back(parameter_case(467 + i, [i](State& s) -> Fitparameters& {
            return s.params.fA[static_cast<std::size_t>(i)];
        }));
    c.push_back(parameter_case(473, [](State& s) -> Fitparameters& { return s.params.fluo; }));
    c.push_back(parameter_case(474, [](State& s) -> Fitparameters& { return s.params.g_dd; }));
    c.push_back(parameter_case(475, [](State& s) -> Fitparameters& { return s.params.g_dsr; }));
    c.push_back(parameter_case(476, [](State& s) -> Fitparameters& { return s.params.g_dsa; }));
    c.push_back(parameter_case(477, [](State& s) -> Fitparameters& { return s.params.dummy; }));
    return c;
}

#undef TAVO_LINE
#undef TAVO_FLAG
#undef TAVO_SPECTRUM

}  // namespace tavo::test
