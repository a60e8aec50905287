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
    return std::string(TAVO_SOURCE_DIR) + "/TAVO4.INI";
}

inline std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

inline void write_file(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// Lines 1..n of a CR LF text (index 0 unused), without their line ends.
inline std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines{""};
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        pos = end + 1;
    }
    return lines;
}

inline std::string join_lines(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 1; i < lines.size(); ++i) out += lines[i] + "\r\n";
    return out;
}

// A fresh program directory per test, removed afterwards.
class TempProgramDir : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        dir_ = std::filesystem::path(::testing::TempDir()) / ("tavo_" + std::to_string(::getpid()) + "_" + name);
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        s_ = std::make_unique<State>();
        s_->path_exe = dir_.string() + "/";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    // Writes the shipped file, with some lines replaced, into the program directory.
    std::string install_ini(const std::vector<std::pair<int, std::string>>& replaced = {},
                            const std::string& name = "TAVO4.INI") const {
        auto lines = split_lines(read_file(shipped_ini_path()));
        for (const auto& [n, text] : replaced) lines[static_cast<std::size_t>(n)] = text;
        write_file(path(name), join_lines(lines));
        return path(name);
    }

    std::filesystem::path dir_;
    std::unique_ptr<State> s_;
};

// Shortest text that reads back as the same value.
inline std::string text_of(double x) {
    char b[64];
    return std::string(b, std::to_chars(b, b + sizeof b, x).ptr);
}
inline std::string text_of(float x) {
    char b[64];
    return std::string(b, std::to_chars(b, b + sizeof b, x).ptr);
}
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
inline std::string text_of(uint8_t x) {
    return std::to_string(x);
}
inline std::string text_of(bool x) {
    return x ? "true" : "false";
}
inline std::string text_of(const std::string& x) {
    return "\"" + x + "\"";
}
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
    int line;
    std::function<std::string(const State&)> get;
    std::function<void(State&)> change;
};

#define TAVO_LINE(number, field, value)                                                            \
    LineCase {                                                                                     \
        number, [](const State& s) { return text_of(s.field); }, [](State& s) { s.field = value; } \
    }
#define TAVO_FLAG(number, field)                                 \
    LineCase {                                                   \
        number, [](const State& s) { return text_of(s.field); }, \
            [](State& s) { s.field = !s.field; }                 \
    }

inline void set_spectrum(Attr_spec& a, const std::string& name, int32_t header, uint8_t x,
                         uint8_t y) {
    a.FName = name;
    a.Header = header;
    a.XColumn = x;
    a.YColumn = y;
}

#define TAVO_SPECTRUM(number, spec, name, h, x, y)                 \
    LineCase {                                                     \
        number, [](const State& s) { return text_of(*s.spec); },   \
            [](State& s) { set_spectrum(*s.spec, name, h, x, y); } \
    }

// The rewritten value lines, each with a change (spectrum file descriptions count
// as one case for their four lines; lines 29-156 are not rewritten and are
// checked on their own).
inline std::vector<LineCase> rewritten_line_cases() {
    std::vector<LineCase> c = {
        TAVO_SPECTRUM(7, spec_lambda, "data/grid,2.txt", 2, 3, 4),
        TAVO_SPECTRUM(13, spec_offset, "data/off set.txt", 0, 2, 3),
        TAVO_SPECTRUM(19, spec_scale, "data/scale2.txt", 4, 1, 5),
        TAVO_SPECTRUM(25, spec_noise, "data/noise2.txt", 5, 3, 2),
        TAVO_SPECTRUM(157, spec_R_nw, "data/Rnw2.txt", 3, 1, 3),
        TAVO_SPECTRUM(163, spec_meas, "data/meas/other.txt", 12, 2, 7),
        TAVO_LINE(167, Xsun, 11),
        TAVO_LINE(168, Ysun, 6),
        TAVO_LINE(169, Xday, 8),
        TAVO_LINE(170, Yday, 3),
        TAVO_SPECTRUM(173, spec_R, "data/R2.txt", 2, 2, 3),
        TAVO_SPECTRUM(179, spec_Ed, "data/Ed2.txt", 3, 3, 4),
        TAVO_SPECTRUM(185, spec_Ls, "data/Ls2.txt", 4, 4, 5),
        TAVO_SPECTRUM(191, spec_Kd, "data/Kd2.txt", 5, 5, 6),
        TAVO_SPECTRUM(197, spec_weight, "data/weight2.txt", 6, 6, 7),
        TAVO_LINE(203, spec_image->FName, "data/image/other.bsq"),
        TAVO_LINE(206, LUT_file, "data/lut/Gray.lut"),
        TAVO_LINE(209, mask_ldBatch, "batch in/*.asc"),
        TAVO_LINE(212, dir_svFwd, "fwd_out"),
        TAVO_LINE(213, dir_svInv, "inv_out"),
        TAVO_LINE(214, dir_svFit, "fit_out"),
        TAVO_LINE(217, xmin_lim, 200),
        TAVO_LINE(218, xmax_lim, 900),
        TAVO_LINE(219, dx_lim, 0.25),
        TAVO_LINE(220, ymin_lim, -10),
        TAVO_LINE(221, ymax_lim, 5000),
        TAVO_LINE(222, xmin, 410),
        TAVO_LINE(223, xmax, 720),
        TAVO_LINE(224, ymin, -1.5),
        TAVO_LINE(225, ymax, 12),
        TAVO_LINE(226, xmin_grid, 350),
        TAVO_LINE(227, xmax_grid, 900),
        TAVO_LINE(228, dx_grid, 0.5),
        TAVO_LINE(229, dsmpl, 3),
        TAVO_LINE(230, dxs, 5),
        TAVO_LINE(231, fwhm0, 2.5f),
        TAVO_LINE(232, fwhm_min, 0.5f),
        TAVO_LINE(233, fwhm_max, 20.0f),
        TAVO_LINE(234, dotsize, int16_t{5}),
        TAVO_LINE(235, dotMaxN, uint16_t{200}),
        TAVO_LINE(236, width_FormDir, 750),
        TAVO_LINE(237, mult_Ed, 2.5),
        TAVO_LINE(238, mult_E0, 0.25),
        TAVO_LINE(239, mult_Rrs, 1.5),
        TAVO_LINE(240, spec_type, uint8_t{3}),
        TAVO_LINE(241, Model_Ed, uint8_t{0}),
        TAVO_LINE(242, Model_R, uint8_t{1}),
        TAVO_LINE(243, Model_R_rsA, uint8_t{1}),
        TAVO_LINE(244, Model_R_rsB, uint8_t{2}),
        TAVO_LINE(245, Model_f, uint8_t{2}),
        TAVO_LINE(246, Model_f_rs, uint8_t{1}),
        TAVO_LINE(247, Model_Kdd, uint8_t{1}),
        TAVO_LINE(248, bottom_fill, uint8_t{3}),
        TAVO_LINE(249, color_bk, 0x00FF8000u),
        TAVO_LINE(250, mask_color, 0x00FFFFFFu),
        TAVO_FLAG(253, fl_subgrid),
        TAVO_FLAG(254, fl_grid),
        TAVO_FLAG(255, fl_dots),
        TAVO_FLAG(256, fl_autoscale),
        TAVO_FLAG(257, fl_ShowFilename),
        TAVO_FLAG(258, fl_path),
        TAVO_FLAG(259, fl_ini),
        TAVO_FLAG(260, fl_sv_table),
        TAVO_FLAG(261, fl_sv_time),
        TAVO_FLAG(262, fl_Ed),
        TAVO_FLAG(263, fl_E0),
        TAVO_FLAG(264, fl_Rrs),
        TAVO_FLAG(265, fl_x_file),
        TAVO_FLAG(266, fl_fwhm),
        TAVO_FLAG(267, fl_read_day),
        TAVO_FLAG(268, fl_read_sun),
        TAVO_FLAG(269, fl_sun_unit),
        TAVO_FLAG(270, batch_log1),
        TAVO_FLAG(271, batch_log2),
        TAVO_FLAG(272, batch_log3),
        TAVO_FLAG(273, fl_batch),
        TAVO_FLAG(274, fl_b_SaveFwd),
        TAVO_FLAG(275, fl_b_SaveInv),
        TAVO_FLAG(276, fl_read_file),
        TAVO_FLAG(277, fl_b_Reset),
        TAVO_FLAG(278, fl_invert),
        TAVO_FLAG(279, fl_fitpars_stat),
        TAVO_FLAG(280, fl_multi),
        TAVO_FLAG(281, fl_Res_log),
        TAVO_FLAG(282, fl_Y_exp),
        TAVO_FLAG(283, fl_wv_Surf_inv),
        TAVO_FLAG(284, fl_wv_Surf),
        TAVO_FLAG(285, fl_fluo),
        TAVO_FLAG(286, fl_use_Ed),
        TAVO_FLAG(287, fl_use_Ls),
        TAVO_FLAG(288, fl_use_R),
        TAVO_FLAG(289, fl_radiom),
        TAVO_FLAG(290, fl_offset),
        TAVO_FLAG(291, fl_offset_c),
        TAVO_FLAG(292, fl_scale),
        TAVO_FLAG(293, fl_scale_c),
        TAVO_FLAG(294, fl_noise),
        TAVO_FLAG(295, fl_noise_c),
        TAVO_FLAG(296, fl_tab),
        TAVO_FLAG(297, fl_aW),
        TAVO_FLAG(298, fl_above),
        TAVO_FLAG(299, fl_shallow),
        TAVO_FLAG(300, fl_bottom_BRDF),
        TAVO_FLAG(301, fl_anX_R),
        TAVO_FLAG(302, fl_anX_Rsh),
        TAVO_FLAG(303, fl_anCY_R),
        TAVO_FLAG(304, fl_anzB),
        TAVO_FLAG(305, fl_fresnel_view),
        TAVO_FLAG(306, fl_bX_file),
        TAVO_FLAG(307, fl_bX_linear),
        TAVO_FLAG(308, fl_CLisCP),
        TAVO_FLAG(309, fl_norm_D),
        TAVO_FLAG(310, fl_norm_Y),
        TAVO_LINE(313, par_number, 12),
        TAVO_LINE(314, par_start, 1.5f),
        TAVO_LINE(315, par_end, 25.0f),
        TAVO_LINE(316, par_step, 0.5f),
        TAVO_LINE(317, batch_par1, 9),
        TAVO_LINE(318, batch_par2, 10),
        TAVO_LINE(319, batch_par3, 11),
        TAVO_LINE(320, batch_start1, 0.5),
        TAVO_LINE(321, batch_start2, 1.5),
        TAVO_LINE(322, batch_start3, 2.0),
        TAVO_LINE(323, batch_end1, 20.0),
        TAVO_LINE(324, batch_end2, 30.0),
        TAVO_LINE(325, batch_end3, 40.0),
        TAVO_LINE(326, batch_steps1, 5),
        TAVO_LINE(327, batch_steps2, 6),
        TAVO_LINE(328, batch_steps3, 7),
        TAVO_LINE(329, YColMax, 12),
    };
    for (int i = 1; i <= 4; ++i) {
        const auto k = static_cast<std::size_t>(i);
        c.push_back({332 + i,
                     [k](const State& s) {
                         return text_of(s.fit_min[k]) + " " + text_of(s.fit_max[k]) + " " +
                                text_of(s.fit_dL[k]) + " " + text_of(s.MaxIter[k]);
                     },
                     [k, i](State& s) {
                         s.fit_min[k] = 410 + i;
                         s.fit_max[k] = 1000 - i;
                         s.fit_dL[k] = static_cast<uint8_t>(2 + i);
                         s.MaxIter[k] = 1000 + i;
                     }});
        c.push_back({336 + i,
                     [k](const State& s) {
                         return text_of(s.fitsh_min[k]) + " " + text_of(s.fitsh_max[k]) + " " +
                                text_of(s.fitsh_dL[k]) + " " + text_of(s.MaxItersh[k]);
                     },
                     [k, i](State& s) {
                         s.fitsh_min[k] = 420 + i;
                         s.fitsh_max[k] = 780 - i;
                         s.fitsh_dL[k] = static_cast<uint8_t>(10 + i);
                         s.MaxItersh[k] = 50 + i;
                     }});
    }
    const std::vector<LineCase> rest = {
        {341, [](const State& s) { return text_of(s.LambdaLf[1]) + " " + text_of(s.LambdaLf[2]); },
         [](State& s) {
             s.LambdaLf[1] = 810;
             s.LambdaLf[2] = 910;
         }},
        {342,
         [](const State& s) { return text_of(s.dLambdaLf[1]) + " " + text_of(s.dLambdaLf[2]); },
         [](State& s) {
             s.dLambdaLf[1] = 5;
             s.dLambdaLf[2] = 6;
         }},
        TAVO_LINE(343, LambdaLfsh, 780.0),
        TAVO_LINE(344, dLambdaLfsh, 10.0),
        {345,
         [](const State& s) {
             return text_of(s.LambdaPY[1]) + " " + text_of(s.LambdaPY[2]) + " " +
                    text_of(s.LambdaPY[3]);
         },
         [](State& s) {
             s.LambdaPY[1] = 413;
             s.LambdaPY[2] = 443;
             s.LambdaPY[3] = 1431;
         }},
        {346,
         [](const State& s) {
             return text_of(s.dLambdaPY[1]) + " " + text_of(s.dLambdaPY[2]) + " " +
                    text_of(s.dLambdaPY[3]);
         },
         [](State& s) {
             s.dLambdaPY[1] = 1;
             s.dLambdaPY[2] = 2;
             s.dLambdaPY[3] = 3;
         }},
        TAVO_LINE(347, LambdazB, 600.0),
        TAVO_LINE(348, dLambdazB, 20.0),
        TAVO_LINE(349, anzB_min, 0.2),
        TAVO_LINE(350, anX_min, 0.3),
        TAVO_LINE(351, anC0_min, 0.4),
        TAVO_LINE(352, anCY_min, 0.02),
        TAVO_LINE(353, anCY_a0, 4.0),
        TAVO_LINE(354, anCY_da, 2.0),
        TAVO_LINE(355, anCY_tol, 0.05),
        TAVO_LINE(356, SfA_min, 0.25),
        TAVO_LINE(357, SfA_max, 3.0),
        TAVO_LINE(358, res_max, 0.0001),
        TAVO_LINE(359, res_mode, uint8_t{1}),
        TAVO_LINE(362, day, 200),
        TAVO_LINE(363, T_W0, 15.5),
        TAVO_LINE(364, n_W, 1.34),
        TAVO_LINE(365, lambda_a, 500.0),
        TAVO_LINE(366, Lambda_0, 450.0f),
        TAVO_LINE(367, Lambda_L, 560.0),
        TAVO_LINE(368, Lambda_S, 510.0),
        TAVO_LINE(369, chl_0, 683.5),
        TAVO_LINE(370, chl_sig, 12.25),
        TAVO_LINE(371, PAR_min, 350),
        TAVO_LINE(372, PAR_max, 750),
        TAVO_LINE(373, E_min, 410),
        TAVO_LINE(374, E_max, 790),
        TAVO_LINE(375, bbW500, 0.0012),
        TAVO_LINE(376, bbL_A, 0.0007),
        TAVO_LINE(377, bbL_B, -0.25),
        TAVO_LINE(378, bbX, 0.009),
        TAVO_LINE(379, bbMie, 0.02),
        TAVO_LINE(380, bX, 0.5),
        TAVO_LINE(381, bMie, 0.4),
        TAVO_LINE(382, rho_ds_c0, 0.06),
        TAVO_LINE(383, rho_ds_c1, 0.05),
        TAVO_LINE(384, rho_ds_c2, 0.18),
        TAVO_LINE(385, rho_u, 0.5),
        TAVO_LINE(386, rho_Ed, 0.04),
        TAVO_LINE(387, rho_Lu, 0.03),
        TAVO_LINE(388, dynamics, 0.002),
        TAVO_LINE(389, offset_const, 0.0002),
        TAVO_LINE(390, scale_const, 1.5),
        TAVO_LINE(391, noise_const, 0.0003),
        TAVO_LINE(392, ldd, 1.25),
        TAVO_LINE(393, ldda, 0.5),
        TAVO_LINE(394, lddb, 0.25),
        TAVO_LINE(395, lds0, 1.2),
        TAVO_LINE(396, lds1, 0.6),
        TAVO_LINE(397, ldsb, 0.1),
        TAVO_LINE(398, ld, 1.1),
        TAVO_LINE(399, BRDF[0], 0.25),
        TAVO_LINE(400, BRDF[1], 0.26),
        TAVO_LINE(401, BRDF[2], 0.27),
        TAVO_LINE(402, BRDF[3], 0.28),
        TAVO_LINE(403, BRDF[4], 0.29),
        TAVO_LINE(404, BRDF[5], 0.3),
        TAVO_FLAG(407, flag_2D),
        TAVO_FLAG(408, flag_JoinBands),
        TAVO_FLAG(409, flag_3bands),
        TAVO_FLAG(410, flag_LUT),
        TAVO_FLAG(411, flag_ENVI),
        TAVO_LINE(412, HSI_width, 640),
        TAVO_LINE(413, HSI_height, 480),
        TAVO_LINE(414, HSI_bands, 100),
        TAVO_LINE(415, HSI_bands_out, 2),
        TAVO_LINE(416, HSI_header, 512),
        TAVO_LINE(417, band_R, 30),
        TAVO_LINE(418, band_G, 20),
        TAVO_LINE(419, band_B, 10),
        TAVO_LINE(420, HSI_interleave, uint8_t{1}),
        TAVO_LINE(421, HSI_interleave_out, uint8_t{1}),
        TAVO_LINE(422, HSI_datatype, uint8_t{4}),
        TAVO_LINE(423, HSI_xscale, 0.5f),
        TAVO_LINE(424, HSI_yscale, 2.0f),
        TAVO_LINE(425, band_mask, 20),
        TAVO_LINE(426, mask_below, 0.5f),
        TAVO_LINE(427, mask_above, 0.25f),
        TAVO_LINE(428, HSI_updt, 20),
        TAVO_LINE(429, HSI_contrast, 1.5f),
        TAVO_LINE(430, Prv_par, 9),
        TAVO_LINE(431, Prv_min, 0.5),
        TAVO_LINE(432, Prv_max, 8.5),
        TAVO_LINE(433, N_avg_2D, 9),
    };
    c.insert(c.end(), rest.begin(), rest.end());
    // Parameter lines in file order; values that 3 significant digits hold exactly.
    const std::vector<Fitparameters State::*> records = {
        &State::C_X,   &State::C_Mie, &State::C_D,    &State::C_Y,   &State::S,      &State::n,
        &State::T_W,   &State::Q,     &State::rho_dd, &State::rho_L, &State::rho_ds, &State::beta,
        &State::alpha, &State::f_dd,  &State::f_ds,   &State::H_oz,  &State::WV,     &State::f,
        &State::z,     &State::zB,    &State::sun,    &State::view,  &State::dphi,   &State::f_nw};
    auto parameter_case = [](int line, std::function<Fitparameters&(State&)> record) {
        const int i = line - 436;
        return LineCase{line,
                        [record](const State& s) { return text_of(record(const_cast<State&>(s))); },
                        [record, i](State& s) {
                            Fitparameters& p = record(s);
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
            437 + i, [i](State& s) -> Fitparameters& { return s.C[static_cast<std::size_t>(i)]; }));
    for (std::size_t i = 0; i < records.size(); ++i) {
        const auto member = records[i];
        c.push_back(parameter_case(443 + static_cast<int>(i),
                                   [member](State& s) -> Fitparameters& { return s.*member; }));
    }
    for (int i = 0; i < 6; ++i)
        c.push_back(parameter_case(467 + i, [i](State& s) -> Fitparameters& {
            return s.fA[static_cast<std::size_t>(i)];
        }));
    c.push_back(parameter_case(473, [](State& s) -> Fitparameters& { return s.fluo; }));
    c.push_back(parameter_case(474, [](State& s) -> Fitparameters& { return s.g_dd; }));
    c.push_back(parameter_case(475, [](State& s) -> Fitparameters& { return s.g_dsr; }));
    c.push_back(parameter_case(476, [](State& s) -> Fitparameters& { return s.g_dsa; }));
    c.push_back(parameter_case(477, [](State& s) -> Fitparameters& { return s.dummy; }));
    return c;
}

#undef TAVO_LINE
#undef TAVO_FLAG
#undef TAVO_SPECTRUM

}  // namespace tavo::test
