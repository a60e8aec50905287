/*
 * Maps line numbers of the settings file to variables of a State and hands out the numbers that
 * one such line holds. ini_layout fills a table of IniLineSpec through LayoutBuilder, whose
 * helpers pair a line's kind with a pointer of the matching type and a writing rule. ini_numbers
 * then turns one entry of that table into typed pointers, in the order of the values on the line.
 * No text is read or written here and no setting changes. Because the table holds plain pointers,
 * the State and the spectrum objects it refers to must outlive it, and the table must be built
 * again if one of those objects is replaced.
 */
#include "core/ini_layout.h"

#include <type_traits>

#include "core/ini_file.h"

namespace tavo {

namespace {

// Builds the table line by line; every line not set here is a skipped caption.
class LayoutBuilder {
  public:
    explicit LayoutBuilder(std::vector<IniLineSpec>& lines) : lines_(lines) {}

    void set(int line, IniKind kind, IniField field, IniWrite write, int digits = 0,
             int decimals = 0, int column = 8) {
        // The file's line number is the index itself, without subtracting 1. The access is
        // unchecked, so line must lie within 1 to ini_line_count.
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
    // digits matters for the sig and fixed rules; with IniWrite::integer it can stay 0.
    void integer(int line, int32_t& v, IniWrite w, int digits = 0) {
        set(line, IniKind::integer, &v, w, digits);
    }
    // Since the low 8 bits are kept, a 300 in the file is stored as 300 - 256 = 44 and is saved as
    // 44.
    void byte_integer(int line, uint8_t& v, IniWrite w, int digits = 0, int decimals = 0) {
        set(line, IniKind::byte_integer, &v, w, digits, decimals);
    }
    // The low 16 bits are taken as signed: 40000 in the file becomes 40000 - 65536 = -25536.
    void short_integer(int line, int16_t& v, int digits) {
        set(line, IniKind::short_integer, &v, IniWrite::sig, digits);
    }
    void real(int line, double& v, IniWrite w, int digits, int decimals = 0) {
        set(line, IniKind::real, &v, w, digits, decimals);
    }
    // The float pointer also decides how the written text is judged: it must read back equal in
    // single precision. "0.1" therefore passes for a float holding the single nearest to 0.1,
    // although that differs from the double 0.1.
    void single(int line, float& v, IniWrite w, int digits, int decimals = 0) {
        set(line, IniKind::single, &v, w, digits, decimals);
    }
    // Only 1 reads as true, so a 2 in the file is stored as false and comes back as "0" on the
    // next save.
    void flag(int line, bool& v) { set(line, IniKind::flag, &v, IniWrite::flag); }
    // Bypasses set because the line's four values sit in four separate arrays and no single
    // pointer can describe them. The field stays empty, and ini_numbers finds the variables from
    // count and shallow instead.
    void fit_step(int line, int step, bool shallow) {
        IniLineSpec& l = lines_[static_cast<std::size_t>(line)];
        l.kind = IniKind::fit_step;
        l.write = IniWrite::fit_step;
        l.count = step;
        l.shallow = shallow;
    }
    // Stores just the address of the first value; the others are reached by counting up from it.
    // The count entries must therefore be neighbours in one array.
    void reals(int line, double* first, int count) {
        set(line, IniKind::reals, first, IniWrite::nearest);
        lines_[static_cast<std::size_t>(line)].count = count;
    }
    // A batch loop value: a real handed to the model in single precision.
    void batch_value(int line, double& v) {
        // The value stays a double in the State; only its magnitude is limited. 1e39 fits a double
        // but exceeds the largest single, about 3.4e38, so the reader refuses it with
        // IniRangeError.
        real(line, v, IniWrite::sig, 3);
        lines_[static_cast<std::size_t>(line)].single_range = true;
    }
    // Column 55 is where the template's description is taken up again after the seven fields,
    // unlike the blanking column 8 that set uses by default.
    void parameter(int line, Fitparameters& p, int digits = 3) {
        set(line, IniKind::parameter, &p, IniWrite::parameter, digits, 0, 55);
    }

  private:
    // Borrowed from the caller. The vector must have its full size before the first call, since
    // the builder indexes it and does not grow it.
    std::vector<IniLineSpec>& lines_;
};

}  // namespace

// Takes s by non-const reference because the entries must be able to write into it. The spectrum
// pointers of s are dereferenced while the table is built, so the spectrum objects must exist
// before the call.
std::vector<IniLineSpec> ini_layout(State& s) {
    // One extra entry makes index 477 valid; index 0 stays a skipped line. Entries start as
    // skipped and copied, so a line without an assignment below passes from the template to the
    // new file.
    std::vector<IniLineSpec> lines(static_cast<std::size_t>(ini_line_count) + 1);
    LayoutBuilder b(lines);
    using W = IniWrite;

    // Only the writing rule is set: the kind stays skipped, so the reader ignores this line while
    // the writer fills it from the version text.
    lines[4].write = W::version;

    // Spectra whose file descriptions the writer rewrites with the name unchanged.
    b.spectrum(7, *s.spectra.spec_lambda, W::raw, W::integer, 5);
    b.spectrum(13, *s.spectra.spec_offset, W::raw, W::integer, 5);
    b.spectrum(19, *s.spectra.spec_scale, W::raw, W::integer, 5);
    b.spectrum(25, *s.spectra.spec_noise, W::raw, W::integer, 5);
    // Lines 29-156 are read but never rewritten: a constituent file chosen in a
    // dialog is used for the session only, the template's choice stays saved.
    b.spectrum(31, *s.spectra.spec_E0, W::copy, W::copy, 0);
    b.spectrum(37, *s.spectra.spec_a_O2, W::copy, W::copy, 0);
    b.spectrum(43, *s.spectra.spec_a_O3, W::copy, W::copy, 0);
    b.spectrum(49, *s.spectra.spec_a_wv, W::copy, W::copy, 0);
    b.spectrum(55, *s.spectra.spec_aW, W::copy, W::copy, 0);
    b.spectrum(61, *s.spectra.spec_daW_dT, W::copy, W::copy, 0);
    for (int i = 0; i < 6; ++i) b.spectrum(67 + 6 * i, *s.spectra.spec_aP[i], W::copy, W::copy, 0);
    b.spectrum(103, *s.spectra.spec_aD, W::copy, W::copy, 0);
    b.spectrum(109, *s.spectra.spec_aY, W::copy, W::copy, 0);
    b.spectrum(115, *s.spectra.spec_bX, W::copy, W::copy, 0);
    for (int i = 0; i < 6; ++i) b.spectrum(121 + 6 * i, *s.spectra.spec_albedo[i], W::copy, W::copy, 0);
    // From here the names use the line rule, which turns commas into points, where the raw rule
    // above keeps them.
    b.spectrum(157, *s.spectra.spec_R_nw, W::line, W::integer, 5);
    b.spectrum(163, *s.spectra.spec_meas, W::line, W::sig, 8);
    b.integer(167, s.data_format.Xsun, W::sig);
    b.integer(168, s.data_format.Ysun, W::sig);
    b.integer(169, s.data_format.Xday, W::sig);
    b.integer(170, s.data_format.Yday, W::sig);
    b.spectrum(173, *s.spectra.spec_R, W::line, W::sig, 8);
    b.spectrum(179, *s.spectra.spec_Ed, W::line, W::sig, 8);
    b.spectrum(185, *s.spectra.spec_Ls, W::line, W::sig, 8);
    b.spectrum(191, *s.spectra.spec_Kd, W::line, W::sig, 8);
    b.spectrum(197, *s.spectra.spec_weight, W::line, W::sig, 8);
    // Only the file name is taken for the image, so this is a single line and not a four-line
    // spectrum block.
    b.set(203, IniKind::string, &s.spectra.spec_image->FName, W::line);
    b.set(206, IniKind::string, &s.image_options.LUT_file, W::line);
    // The raw rule matters for these entries: under the line rule a folder named "a,b" would be
    // saved as "a.b" and no longer be found.
    b.set(209, IniKind::string, &s.directories.mask_ldBatch, W::raw);
    b.set(212, IniKind::string, &s.directories.dir_svFwd, W::raw);
    b.set(213, IniKind::string, &s.directories.dir_svInv, W::raw);
    b.set(214, IniKind::string, &s.directories.dir_svFit, W::raw);

    b.integer(217, s.limits.xmin_lim, W::sig, 3);
    b.integer(218, s.limits.xmax_lim, W::sig, 3);
    b.real(219, s.limits.dx_lim, W::sig, 2);
    // The digits are a preferred format, not a limit on precision. A value of 0.25 cannot be read
    // back from one significant digit, so the writer falls back to the shortest text that gives
    // 0.25 again.
    b.real(220, s.limits.ymin_lim, W::sig, 1);
    b.real(221, s.limits.ymax_lim, W::sig, 1);
    b.real(222, s.display.xmin, W::sig, 3);
    b.real(223, s.display.xmax, W::sig, 3);
    b.real(224, s.display.ymin, W::sig, 2);
    b.real(225, s.display.ymax, W::sig, 2);
    b.real(226, s.data_format.xmin_grid, W::sig, 3);
    b.real(227, s.data_format.xmax_grid, W::sig, 3);
    b.real(228, s.data_format.dx_grid, W::sig, 3);
    b.integer(229, s.model_options.dsmpl, W::sig, 0);
    b.integer(230, s.data_format.dxs, W::sig, 0);
    b.single(231, s.data_format.fwhm0, W::sig, 3);
    b.single(232, s.limits.fwhm_min, W::sig, 3);
    b.single(233, s.limits.fwhm_max, W::sig, 3);
    b.short_integer(234, s.display.dotsize, 1);
    // Set directly because the builder has no helper for an unsigned 16-bit value.
    b.set(235, IniKind::word_integer, &s.display.dotMaxN, IniWrite::sig, 1);
    b.integer(236, s.directories.width_FormDir, W::sig, 3);
    b.real(237, s.general.mult_Ed, W::sig, 5);
    b.real(238, s.general.mult_E0, W::sig, 5);
    b.real(239, s.general.mult_Rrs, W::sig, 5);
    b.byte_integer(240, s.mode.spec_type, W::spec_type);
    b.byte_integer(241, s.model_options.Model_Ed, W::sig);
    b.byte_integer(242, s.model_options.Model_R, W::sig);
    b.byte_integer(243, s.model_options.Model_R_rsA, W::sig);
    b.byte_integer(244, s.model_options.Model_R_rsB, W::sig);
    b.byte_integer(245, s.model_options.Model_f, W::sig);
    b.byte_integer(246, s.model_options.Model_f_rs, W::sig);
    b.byte_integer(247, s.model_options.Model_Kdd, W::sig);
    b.byte_integer(248, s.forward.bottom_fill, W::sig);
    b.set(249, IniKind::colour, &s.display.color_bk, W::colour);
    b.set(250, IniKind::colour, &s.image_options.mask_color, W::colour);

    bool* const flags[] = {&s.display.fl_subgrid,
                           &s.display.fl_grid,
                           &s.display.fl_dots,
                           &s.display.fl_autoscale,
                           &s.display.fl_ShowFilename,
                           &s.display.fl_path,
                           &s.general.fl_ini,
                           &s.forward.fl_sv_table,
                           &s.batch.fl_sv_time,
                           &s.general.fl_Ed,
                           &s.general.fl_E0,
                           &s.general.fl_Rrs,
                           &s.data_format.fl_x_file,
                           &s.data_format.fl_fwhm,
                           &s.data_format.fl_read_day,
                           &s.data_format.fl_read_sun,
                           &s.data_format.fl_sun_unit,
                           &s.batch.batch_log1,
                           &s.batch.batch_log2,
                           &s.batch.batch_log3,
                           &s.batch.fl_batch,
                           &s.forward.fl_b_SaveFwd,
                           &s.data_format.fl_b_SaveInv,
                           &s.batch.fl_read_file,
                           &s.fit_tuning.fl_b_Reset,
                           &s.batch.fl_invert,
                           &s.batch.fl_fitpars_stat,
                           &s.data_format.fl_multi,
                           &s.fit_tuning.fl_Res_log,
                           &s.model_options.fl_Y_exp,
                           &s.model_options.fl_wv_Surf_inv,
                           &s.forward.fl_wv_Surf,
                           &s.model_options.fl_fluo,
                           &s.fit_tuning.fl_use_Ed,
                           &s.model_options.fl_use_Ls,
                           &s.model_options.fl_use_R,
                           &s.forward.fl_radiom,
                           &s.forward.fl_offset,
                           &s.forward.fl_offset_c,
                           &s.forward.fl_scale,
                           &s.forward.fl_scale_c,
                           &s.forward.fl_noise,
                           &s.forward.fl_noise_c,
                           &s.data_format.fl_tab,
                           &s.model_options.fl_aW,
                           &s.mode.fl_above,
                           &s.mode.fl_shallow,
                           &s.model_options.fl_bottom_BRDF,
                           &s.fit_tuning.fl_anX_R,
                           &s.fit_tuning.fl_anX_Rsh,
                           &s.fit_tuning.fl_anCY_R,
                           &s.fit_tuning.fl_anzB,
                           &s.mode.fl_fresnel_view,
                           &s.model_options.fl_bX_file,
                           &s.model_options.fl_bX_linear,
                           &s.model_options.fl_CLisCP,
                           &s.model_options.fl_norm_D,
                           &s.model_options.fl_norm_Y};
    // Ties the list's length to the loop below: a longer list would leave flags unread, a shorter
    // one would be overrun. It does not notice two entries changing places.
    static_assert(sizeof(flags) / sizeof(flags[0]) == 58);
    for (int i = 0; i < 58; ++i) b.flag(253 + i, *flags[i]);

    b.integer(313, s.batch.par_number, W::integer);
    b.single(314, s.batch.par_start, W::sig, 2);
    b.single(315, s.batch.par_end, W::sig, 2);
    b.single(316, s.batch.par_step, W::sig, 3);
    b.integer(317, s.batch.batch_par1, W::integer);
    b.integer(318, s.batch.batch_par2, W::integer);
    b.integer(319, s.batch.batch_par3, W::integer);
    b.batch_value(320, s.batch.batch_start1);
    b.batch_value(321, s.batch.batch_start2);
    b.batch_value(322, s.batch.batch_start3);
    b.batch_value(323, s.batch.batch_end1);
    b.batch_value(324, s.batch.batch_end2);
    b.batch_value(325, s.batch.batch_end3);
    b.integer(326, s.batch.batch_steps1, W::integer);
    b.integer(327, s.batch.batch_steps2, W::integer);
    b.integer(328, s.batch.batch_steps3, W::integer);
    b.integer(329, s.data_format.YColMax, W::integer);

    for (int i = 1; i <= 4; ++i) {
        b.fit_step(332 + i, i, false);
        b.fit_step(336 + i, i, true);
    }
    // The file's first value goes to entry 1, so entry 0 is not filled from this line. With a
    // count of 2 the line covers entries 1 and 2.
    b.reals(341, &s.fit_tuning.LambdaLf[1], 2);
    b.reals(342, &s.fit_tuning.dLambdaLf[1], 2);
    b.real(343, s.fit_tuning.LambdaLfsh, W::fixed, 3, 0);
    b.real(344, s.fit_tuning.dLambdaLfsh, W::fixed, 3, 0);
    b.reals(345, &s.fit_tuning.LambdaPY[1], 3);
    b.reals(346, &s.fit_tuning.dLambdaPY[1], 3);
    b.real(347, s.fit_tuning.LambdazB, W::fixed, 3, 0);
    b.real(348, s.fit_tuning.dLambdazB, W::fixed, 3, 0);
    double* const estimates[] = {&s.fit_tuning.anzB_min, &s.fit_tuning.anX_min,    &s.fit_tuning.anC0_min,
                                 &s.fit_tuning.anCY_min, &s.fit_tuning.anCY_a0,    &s.fit_tuning.anCY_da,
                                 &s.fit_tuning.anCY_tol, &s.model_options.SfA_min, &s.model_options.SfA_max,
                                 &s.fit_tuning.res_max};
    for (int i = 0; i < 10; ++i) b.real(349 + i, *estimates[i], W::sig, 2);
    b.byte_integer(359, s.fit_tuning.res_mode, W::sig);

    b.integer(362, s.model_options.day, W::integer);
    b.real(363, s.model_options.T_W0, W::fixed, 4, 1);
    // Seven significant digits with five decimals show 1.33 as "1.33000". A value such as
    // 1.3333333 would not survive five decimals, so the shortest exact text is written instead.
    b.real(364, s.model_options.n_W, W::fixed, 7, 5);
    b.real(365, s.model_options.lambda_a, W::fixed, 3, 0);
    b.single(366, s.model_options.Lambda_0, W::fixed, 3, 0);
    b.real(367, s.model_options.Lambda_L, W::fixed, 3, 0);
    b.real(368, s.model_options.Lambda_S, W::fixed, 3, 0);
    b.real(369, s.model_options.chl_0, W::fixed, 5, 1);
    b.real(370, s.model_options.chl_sig, W::fixed, 5, 2);
    // An integer variable written through the fixed rule with no decimals: 400 appears as "400".
    b.integer(371, s.model_options.PAR_min, W::fixed, 3);
    b.integer(372, s.model_options.PAR_max, W::fixed, 3);
    b.integer(373, s.model_options.E_min, W::fixed, 3);
    b.integer(374, s.model_options.E_max, W::fixed, 3);
    double* const constants[] = {
        &s.model_options.bbW500,    &s.model_options.bbL_A,     &s.model_options.bbL_B,  &s.model_options.bbX,
        &s.model_options.bbMie,     &s.model_options.bX,        &s.model_options.bMie,   &s.model_options.rho_ds_c0,
        &s.model_options.rho_ds_c1, &s.model_options.rho_ds_c2, &s.model_options.rho_u,  &s.model_options.rho_Ed,
        &s.model_options.rho_Lu,    &s.forward.dynamics,        &s.forward.offset_const, &s.forward.scale_const,
        &s.forward.noise_const,     &s.model_options.ldd,       &s.model_options.ldda,   &s.model_options.lddb,
        &s.model_options.lds0,      &s.model_options.lds1,      &s.model_options.ldsb,   &s.model_options.ld};
    static_assert(sizeof(constants) / sizeof(constants[0]) == 24);
    for (int i = 0; i < 24; ++i) b.real(375 + i, *constants[i], W::fixed, 7, 5);
    for (int i = 0; i < 6; ++i) b.real(399 + i, s.model_options.BRDF[static_cast<std::size_t>(i)], W::sig, 5);

    b.flag(407, s.image_options.flag_2D);
    b.flag(408, s.image_options.flag_JoinBands);
    b.flag(409, s.image_options.flag_3bands);
    b.flag(410, s.image_options.flag_LUT);
    b.flag(411, s.image_options.flag_ENVI);
    int32_t* const image_ints[] = {&s.image_options.HSI_width,  &s.image_options.HSI_height,
                                   &s.image_options.HSI_bands,  &s.image_options.HSI_bands_out,
                                   &s.image_options.HSI_header, &s.image_options.band_R,
                                   &s.image_options.band_G,     &s.image_options.band_B};
    for (int i = 0; i < 8; ++i) b.integer(412 + i, *image_ints[i], W::integer);
    b.byte_integer(420, s.image_options.HSI_interleave, W::fixed, 1, 0);
    b.byte_integer(421, s.image_options.HSI_interleave_out, W::fixed, 1, 0);
    b.byte_integer(422, s.image_options.HSI_datatype, W::fixed, 1, 0);
    b.single(423, s.image_options.HSI_xscale, W::sig, 2);
    b.single(424, s.image_options.HSI_yscale, W::sig, 2);
    b.integer(425, s.image_options.band_mask, W::fixed, 3);
    b.single(426, s.image_options.mask_below, W::sig, 2);
    b.single(427, s.image_options.mask_above, W::sig, 2);
    b.integer(428, s.image_options.HSI_updt, W::integer);
    b.single(429, s.image_options.HSI_contrast, W::fixed, 4, 2);
    b.integer(430, s.image_options.Prv_par, W::integer);
    b.real(431, s.image_options.Prv_min, W::sig, 3);
    b.real(432, s.image_options.Prv_max, W::sig, 3);
    b.integer(433, s.image_options.N_avg_2D, W::integer);

    for (int i = 0; i < 6; ++i) b.parameter(437 + i, s.params.C[static_cast<std::size_t>(i)]);
    Fitparameters* const records[] = {
        &s.params.C_X,   &s.params.C_Mie, &s.params.C_D,    &s.params.C_Y,   &s.params.S,      &s.params.n,
        &s.params.T_W,   &s.params.Q,     &s.params.rho_dd, &s.params.rho_L, &s.params.rho_ds, &s.params.beta,
        &s.params.alpha, &s.params.f_dd,  &s.params.f_ds,   &s.params.H_oz,  &s.params.WV,     &s.params.f,
        &s.params.z,     &s.params.zB,    &s.params.sun,    &s.params.view,  &s.params.dphi,   &s.params.f_nw};
    static_assert(sizeof(records) / sizeof(records[0]) == 24);
    for (int i = 0; i < 24; ++i) b.parameter(443 + i, *records[i]);
    b.parameter(454, s.params.beta, 4);
    b.parameter(455, s.params.alpha, 4);
    for (int i = 0; i < 6; ++i) b.parameter(467 + i, s.params.fA[static_cast<std::size_t>(i)]);
    b.parameter(473, s.params.fluo);
    b.parameter(474, s.params.g_dd);
    b.parameter(475, s.params.g_dsr);
    b.parameter(476, s.params.g_dsa);
    b.parameter(477, s.params.dummy);
    return lines;
}

// s is used only for fit steps; other kinds follow the pointers in l. It must therefore be the
// State from which the layout was built, or a fit step would lead to the variables of a different
// State. The returned pointers allow writing and are valid only as long as that State is.
std::vector<IniNumber> ini_numbers(State& s, const IniLineSpec& l) {
    switch (l.kind) {
        case IniKind::skipped:
        case IniKind::string: return {};
        case IniKind::integer:
        case IniKind::byte_integer:
        case IniKind::short_integer:
        case IniKind::word_integer:
        case IniKind::flag:
        case IniKind::real:
        case IniKind::single:
        case IniKind::colour:
            return std::visit(
                [](const auto& p) -> std::vector<IniNumber> {
                    using P = std::decay_t<decltype(p)>;
                    // The choice must be made at compile time: std::visit instantiates the lambda
                    // for each alternative of the field, including std::string* and
                    // Fitparameters*, from which no IniNumber can be built. Those types yield an
                    // empty list.
                    if constexpr (std::is_constructible_v<IniNumber, P> &&
                                  !std::is_same_v<P, std::monostate>)
                        return {p};
                    else
                        return {};
                },
                l.field);
        case IniKind::fit_step: {
            const std::size_t i = static_cast<std::size_t>(l.count);
            FitTuningSettings& f = s.fit_tuning;
            if (l.shallow)
                return {&f.fitsh_min[i], &f.fitsh_max[i], &f.fitsh_dL[i], &f.MaxItersh[i]};
            return {&f.fit_min[i], &f.fit_max[i], &f.fit_dL[i], &f.MaxIter[i]};
        }
        case IniKind::reals: {
            double* const first = std::get<double*>(l.field);
            std::vector<IniNumber> numbers;
            for (int i = 0; i < l.count; ++i) numbers.emplace_back(first + i);
            return numbers;
        }
        case IniKind::parameter: {
            Fitparameters& p = *std::get<Fitparameters*>(l.field);
            // The list order must match the column order of the line. The pointer types may differ
            // within it, because each element is a variant that keeps the type of its own
            // variable.
            return {&p.fw, &p.default_, &p.actual, &p.min, &p.max, &p.fit, &p.sv};
        }
    }
    // Reached only if kind holds a value outside the enumeration; without it the function would
    // end there without a result.
    return {};
}

}  // namespace tavo
