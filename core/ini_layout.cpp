#include "core/ini_layout.h"

#include "core/ini_file.h"

namespace tavo {

namespace {

// Builds the table line by line; every line not set here is a skipped caption.
class LayoutBuilder {
  public:
    explicit LayoutBuilder(std::vector<IniLineSpec>& lines) : lines_(lines) {}

    void set(int line, IniKind kind, IniField field, IniWrite write, int digits = 0,
             int decimals = 0, int column = 8) {
        IniLineSpec& l = lines_[static_cast<std::size_t>(line)];
        l.kind = kind;
        l.field = field;
        l.write = write;
        l.digits = digits;
        l.decimals = decimals;
        l.column = column;
    }
    // A spectrum file description: FName, Header, XColumn, YColumn.
    void spectrum(int line, Attr_spec& a, IniWrite name_rule, IniWrite number_rule, int column) {
        set(line, IniKind::string, &a.FName, name_rule);
        set(line + 1, IniKind::integer, &a.Header, number_rule, 0, 0, column);
        set(line + 2, IniKind::byte_integer, &a.XColumn, number_rule, 0, 0, column);
        set(line + 3, IniKind::byte_integer, &a.YColumn, number_rule, 0, 0, column);
    }
    void integer(int line, int32_t& v, IniWrite w, int digits = 0) {
        set(line, IniKind::integer, &v, w, digits);
    }
    void byte_integer(int line, uint8_t& v, IniWrite w, int digits = 0, int decimals = 0) {
        set(line, IniKind::byte_integer, &v, w, digits, decimals);
    }
    void short_integer(int line, int16_t& v, int digits) {
        set(line, IniKind::short_integer, &v, IniWrite::sig, digits);
    }
    void real(int line, double& v, IniWrite w, int digits, int decimals = 0) {
        set(line, IniKind::real, &v, w, digits, decimals);
    }
    void single(int line, float& v, IniWrite w, int digits, int decimals = 0) {
        set(line, IniKind::single, &v, w, digits, decimals);
    }
    void flag(int line, bool& v) { set(line, IniKind::flag, &v, IniWrite::flag); }
    void fit_step(int line, int step, bool shallow) {
        IniLineSpec& l = lines_[static_cast<std::size_t>(line)];
        l.kind = IniKind::fit_step;
        l.write = IniWrite::fit_step;
        l.count = step;
        l.shallow = shallow;
    }
    void reals(int line, double* first, int count) {
        set(line, IniKind::reals, first, IniWrite::nearest);
        lines_[static_cast<std::size_t>(line)].count = count;
    }
    void parameter(int line, Fitparameters& p, int digits = 3) {
        set(line, IniKind::parameter, &p, IniWrite::parameter, digits, 0, 55);
    }

  private:
    std::vector<IniLineSpec>& lines_;
};

}  // namespace

std::vector<IniLineSpec> ini_layout(State& s) {
    std::vector<IniLineSpec> lines(static_cast<std::size_t>(ini_line_count) + 1);
    LayoutBuilder b(lines);
    using W = IniWrite;

    lines[4].write = W::version;

    // Spectra whose file descriptions the writer rewrites with the name unchanged.
    b.spectrum(7, *s.spec_lambda, W::raw, W::integer, 5);
    b.spectrum(13, *s.spec_offset, W::raw, W::integer, 5);
    b.spectrum(19, *s.spec_scale, W::raw, W::integer, 5);
    b.spectrum(25, *s.spec_noise, W::raw, W::integer, 5);
    // Lines 29-156 are read but never rewritten: a constituent file chosen in a
    // dialog is used for the session only, the template's choice stays saved.
    b.spectrum(31, *s.spec_E0, W::copy, W::copy, 0);
    b.spectrum(37, *s.spec_a_O2, W::copy, W::copy, 0);
    b.spectrum(43, *s.spec_a_O3, W::copy, W::copy, 0);
    b.spectrum(49, *s.spec_a_wv, W::copy, W::copy, 0);
    b.spectrum(55, *s.spec_aW, W::copy, W::copy, 0);
    b.spectrum(61, *s.spec_daW_dT, W::copy, W::copy, 0);
    for (int i = 0; i < 6; ++i) b.spectrum(67 + 6 * i, *s.spec_aP[i], W::copy, W::copy, 0);
    b.spectrum(103, *s.spec_aD, W::copy, W::copy, 0);
    b.spectrum(109, *s.spec_aY, W::copy, W::copy, 0);
    b.spectrum(115, *s.spec_bX, W::copy, W::copy, 0);
    for (int i = 0; i < 6; ++i) b.spectrum(121 + 6 * i, *s.spec_albedo[i], W::copy, W::copy, 0);
    b.spectrum(157, *s.spec_R_nw, W::line, W::integer, 5);
    b.spectrum(163, *s.spec_meas, W::line, W::sig, 8);
    b.integer(167, s.Xsun, W::sig);
    b.integer(168, s.Ysun, W::sig);
    b.integer(169, s.Xday, W::sig);
    b.integer(170, s.Yday, W::sig);
    b.spectrum(173, *s.spec_R, W::line, W::sig, 8);
    b.spectrum(179, *s.spec_Ed, W::line, W::sig, 8);
    b.spectrum(185, *s.spec_Ls, W::line, W::sig, 8);
    b.spectrum(191, *s.spec_Kd, W::line, W::sig, 8);
    b.spectrum(197, *s.spec_weight, W::line, W::sig, 8);
    b.set(203, IniKind::string, &s.spec_image->FName, W::line);
    b.set(206, IniKind::string, &s.LUT_file, W::line);
    b.set(209, IniKind::string, &s.mask_ldBatch, W::raw);
    b.set(212, IniKind::string, &s.dir_svFwd, W::raw);
    b.set(213, IniKind::string, &s.dir_svInv, W::raw);
    b.set(214, IniKind::string, &s.dir_svFit, W::raw);

    b.integer(217, s.xmin_lim, W::sig, 3);
    b.integer(218, s.xmax_lim, W::sig, 3);
    b.real(219, s.dx_lim, W::sig, 2);
    b.real(220, s.ymin_lim, W::sig, 1);
    b.real(221, s.ymax_lim, W::sig, 1);
    b.real(222, s.xmin, W::sig, 3);
    b.real(223, s.xmax, W::sig, 3);
    b.real(224, s.ymin, W::sig, 2);
    b.real(225, s.ymax, W::sig, 2);
    b.real(226, s.xmin_grid, W::sig, 3);
    b.real(227, s.xmax_grid, W::sig, 3);
    b.real(228, s.dx_grid, W::sig, 3);
    b.integer(229, s.dsmpl, W::sig, 0);
    b.integer(230, s.dxs, W::sig, 0);
    b.single(231, s.fwhm0, W::sig, 3);
    b.single(232, s.fwhm_min, W::sig, 3);
    b.single(233, s.fwhm_max, W::sig, 3);
    b.short_integer(234, s.dotsize, 1);
    b.set(235, IniKind::word_integer, &s.dotMaxN, IniWrite::sig, 1);
    b.integer(236, s.width_FormDir, W::sig, 3);
    b.real(237, s.mult_Ed, W::sig, 5);
    b.real(238, s.mult_E0, W::sig, 5);
    b.real(239, s.mult_Rrs, W::sig, 5);
    b.byte_integer(240, s.spec_type, W::spec_type);
    b.byte_integer(241, s.Model_Ed, W::sig);
    b.byte_integer(242, s.Model_R, W::sig);
    b.byte_integer(243, s.Model_R_rsA, W::sig);
    b.byte_integer(244, s.Model_R_rsB, W::sig);
    b.byte_integer(245, s.Model_f, W::sig);
    b.byte_integer(246, s.Model_f_rs, W::sig);
    b.byte_integer(247, s.Model_Kdd, W::sig);
    b.byte_integer(248, s.bottom_fill, W::sig);
    b.set(249, IniKind::colour, &s.color_bk, W::colour);
    b.set(250, IniKind::colour, &s.mask_color, W::colour);

    bool* const flags[] = {
        &s.fl_subgrid,      &s.fl_grid,      &s.fl_dots,         &s.fl_autoscale,
        &s.fl_ShowFilename, &s.fl_path,      &s.fl_ini,          &s.fl_sv_table,
        &s.fl_sv_time,      &s.fl_Ed,        &s.fl_E0,           &s.fl_Rrs,
        &s.fl_x_file,       &s.fl_fwhm,      &s.fl_read_day,     &s.fl_read_sun,
        &s.fl_sun_unit,     &s.batch_log1,   &s.batch_log2,      &s.batch_log3,
        &s.fl_batch,        &s.fl_b_SaveFwd, &s.fl_b_SaveInv,    &s.fl_read_file,
        &s.fl_b_Reset,      &s.fl_invert,    &s.fl_fitpars_stat, &s.fl_multi,
        &s.fl_Res_log,      &s.fl_Y_exp,     &s.fl_wv_Surf_inv,  &s.fl_wv_Surf,
        &s.fl_fluo,         &s.fl_use_Ed,    &s.fl_use_Ls,       &s.fl_use_R,
        &s.fl_radiom,       &s.fl_offset,    &s.fl_offset_c,     &s.fl_scale,
        &s.fl_scale_c,      &s.fl_noise,     &s.fl_noise_c,      &s.fl_tab,
        &s.fl_aW,           &s.fl_above,     &s.fl_shallow,      &s.fl_bottom_BRDF,
        &s.fl_anX_R,        &s.fl_anX_Rsh,   &s.fl_anCY_R,       &s.fl_anzB,
        &s.fl_fresnel_view, &s.fl_bX_file,   &s.fl_bX_linear,    &s.fl_CLisCP,
        &s.fl_norm_D,       &s.fl_norm_Y};
    static_assert(sizeof(flags) / sizeof(flags[0]) == 58);
    for (int i = 0; i < 58; ++i) b.flag(253 + i, *flags[i]);

    b.integer(313, s.par_number, W::integer);
    b.single(314, s.par_start, W::sig, 2);
    b.single(315, s.par_end, W::sig, 2);
    b.single(316, s.par_step, W::sig, 3);
    b.integer(317, s.batch_par1, W::integer);
    b.integer(318, s.batch_par2, W::integer);
    b.integer(319, s.batch_par3, W::integer);
    b.real(320, s.batch_start1, W::sig, 3);
    b.real(321, s.batch_start2, W::sig, 3);
    b.real(322, s.batch_start3, W::sig, 3);
    b.real(323, s.batch_end1, W::sig, 3);
    b.real(324, s.batch_end2, W::sig, 3);
    b.real(325, s.batch_end3, W::sig, 3);
    b.integer(326, s.batch_steps1, W::integer);
    b.integer(327, s.batch_steps2, W::integer);
    b.integer(328, s.batch_steps3, W::integer);
    b.integer(329, s.YColMax, W::integer);

    for (int i = 1; i <= 4; ++i) {
        b.fit_step(332 + i, i, false);
        b.fit_step(336 + i, i, true);
    }
    b.reals(341, &s.LambdaLf[1], 2);
    b.reals(342, &s.dLambdaLf[1], 2);
    b.real(343, s.LambdaLfsh, W::fixed, 3, 0);
    b.real(344, s.dLambdaLfsh, W::fixed, 3, 0);
    b.reals(345, &s.LambdaPY[1], 3);
    b.reals(346, &s.dLambdaPY[1], 3);
    b.real(347, s.LambdazB, W::fixed, 3, 0);
    b.real(348, s.dLambdazB, W::fixed, 3, 0);
    double* const estimates[] = {&s.anzB_min, &s.anX_min,  &s.anC0_min, &s.anCY_min, &s.anCY_a0,
                                 &s.anCY_da,  &s.anCY_tol, &s.SfA_min,  &s.SfA_max,  &s.res_max};
    for (int i = 0; i < 10; ++i) b.real(349 + i, *estimates[i], W::sig, 2);
    b.byte_integer(359, s.res_mode, W::sig);

    b.integer(362, s.day, W::integer);
    b.real(363, s.T_W0, W::fixed, 4, 1);
    b.real(364, s.n_W, W::fixed, 7, 5);
    b.real(365, s.lambda_a, W::fixed, 3, 0);
    b.single(366, s.Lambda_0, W::fixed, 3, 0);
    b.real(367, s.Lambda_L, W::fixed, 3, 0);
    b.real(368, s.Lambda_S, W::fixed, 3, 0);
    b.real(369, s.chl_0, W::fixed, 5, 1);
    b.real(370, s.chl_sig, W::fixed, 5, 2);
    b.integer(371, s.PAR_min, W::fixed, 3);
    b.integer(372, s.PAR_max, W::fixed, 3);
    b.integer(373, s.E_min, W::fixed, 3);
    b.integer(374, s.E_max, W::fixed, 3);
    double* const constants[] = {
        &s.bbW500, &s.bbL_A,     &s.bbL_B,        &s.bbX,         &s.bbMie,       &s.bX,
        &s.bMie,   &s.rho_ds_c0, &s.rho_ds_c1,    &s.rho_ds_c2,   &s.rho_u,       &s.rho_Ed,
        &s.rho_Lu, &s.dynamics,  &s.offset_const, &s.scale_const, &s.noise_const, &s.ldd,
        &s.ldda,   &s.lddb,      &s.lds0,         &s.lds1,        &s.ldsb,        &s.ld};
    static_assert(sizeof(constants) / sizeof(constants[0]) == 24);
    for (int i = 0; i < 24; ++i) b.real(375 + i, *constants[i], W::fixed, 7, 5);
    for (int i = 0; i < 6; ++i) b.real(399 + i, s.BRDF[static_cast<std::size_t>(i)], W::sig, 5);

    b.flag(407, s.flag_2D);
    b.flag(408, s.flag_JoinBands);
    b.flag(409, s.flag_3bands);
    b.flag(410, s.flag_LUT);
    b.flag(411, s.flag_ENVI);
    int32_t* const image_ints[] = {&s.HSI_width,  &s.HSI_height, &s.HSI_bands, &s.HSI_bands_out,
                                   &s.HSI_header, &s.band_R,     &s.band_G,    &s.band_B};
    for (int i = 0; i < 8; ++i) b.integer(412 + i, *image_ints[i], W::integer);
    b.byte_integer(420, s.HSI_interleave, W::fixed, 1, 0);
    b.byte_integer(421, s.HSI_interleave_out, W::fixed, 1, 0);
    b.byte_integer(422, s.HSI_datatype, W::fixed, 1, 0);
    b.single(423, s.HSI_xscale, W::sig, 2);
    b.single(424, s.HSI_yscale, W::sig, 2);
    b.integer(425, s.band_mask, W::fixed, 3);
    b.single(426, s.mask_below, W::sig, 2);
    b.single(427, s.mask_above, W::sig, 2);
    b.integer(428, s.HSI_updt, W::integer);
    b.single(429, s.HSI_contrast, W::fixed, 4, 2);
    b.integer(430, s.Prv_par, W::integer);
    b.real(431, s.Prv_min, W::sig, 3);
    b.real(432, s.Prv_max, W::sig, 3);
    b.integer(433, s.N_avg_2D, W::integer);

    for (int i = 0; i < 6; ++i) b.parameter(437 + i, s.C[static_cast<std::size_t>(i)]);
    Fitparameters* const records[] = {&s.C_X,   &s.C_Mie, &s.C_D,    &s.C_Y,   &s.S,      &s.n,
                                      &s.T_W,   &s.Q,     &s.rho_dd, &s.rho_L, &s.rho_ds, &s.beta,
                                      &s.alpha, &s.f_dd,  &s.f_ds,   &s.H_oz,  &s.WV,     &s.f,
                                      &s.z,     &s.zB,    &s.sun,    &s.view,  &s.dphi,   &s.f_nw};
    static_assert(sizeof(records) / sizeof(records[0]) == 24);
    for (int i = 0; i < 24; ++i) b.parameter(443 + i, *records[i]);
    b.parameter(454, s.beta, 4);
    b.parameter(455, s.alpha, 4);
    for (int i = 0; i < 6; ++i) b.parameter(467 + i, s.fA[static_cast<std::size_t>(i)]);
    b.parameter(473, s.fluo);
    b.parameter(474, s.g_dd);
    b.parameter(475, s.g_dsr);
    b.parameter(476, s.g_dsa);
    b.parameter(477, s.dummy);
    return lines;
}

}  // namespace tavo
