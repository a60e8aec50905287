#pragma once
// Settings kept in the settings file, with their compiled-in defaults.

#include <array>
#include <cstdint>
#include <string>

#include "core/types.h"

namespace tavo {

// The plot: axis ranges, grid, dots and the file name of the legend (display options).
struct DisplaySettings {
    // Axis ranges of the plot.
    double xmin = 395;
    double xmax = 905;
    double ymin = 0;
    double ymax = 3;
    int16_t dotsize = 3;
    uint16_t dotMaxN = 100;  // dots only for spectra with fewer points (0..65535)
    bool fl_subgrid = false;
    bool fl_grid = true;
    bool fl_dots = true;
    bool fl_autoscale = true;
    bool fl_ShowFilename = true;
    bool fl_path = false;
    TColor color_bk = 0x00E1FFFF;  // background of the plot
};

// Saving the settings at shutdown and the factors of the spectra Ed, E0 and Rrs (general options).
struct GeneralSettings {
    bool fl_ini = false;
    bool fl_Ed = true;
    bool fl_E0 = true;
    bool fl_Rrs = true;
    double mult_Ed = 3.1415926;
    double mult_E0 = 0.1;
    double mult_Rrs = 0.319;
};

// Errors added to simulated spectra and the saving of forward series (forward calculation settings).
struct ForwardErrorSettings {
    bool fl_b_SaveFwd = false;
    bool fl_sv_table = false;
    bool fl_wv_Surf = true;
    bool fl_radiom = false;
    bool fl_offset = false;
    bool fl_offset_c = false;
    bool fl_scale = false;
    bool fl_scale_c = false;
    bool fl_noise = false;
    bool fl_noise_c = true;
    uint8_t bottom_fill = 255;  // bottom type completing the fractions to 1; 255 = none
    double offset_const = 0.0001;
    double scale_const = 1;
    double noise_const = 0.0001;
    double dynamics = 0.001;
};

// Input mask of the inversion of files and the output directories (directories).
struct DirectorySettings {
    std::string mask_ldBatch = "results/*.fwd";  // path and mask of spectra inverted in series
    std::string dir_svFwd = "results";  // output directory of simulated spectra
    std::string dir_svInv = "results";  // output directory of fit results
    std::string dir_svFit = "results";  // output directory of result images
    int32_t width_FormDir = 600;        // width of the directories dialog
};

// The fit intervals, first estimates and residual of the inversion (fit tuning).
struct FitTuningSettings {
    // Fit steps 1..4 (index 0 unused) and their shallow-water twins.
    std::array<double, 5> fit_min{0, 400, 700, 400, 400};
    std::array<double, 5> fit_max{0, 800, 800, 800, 800};
    std::array<uint8_t, 5> fit_dL{0, 1, 1, 1, 1};
    std::array<int32_t, 5> MaxIter{0, 100, 100, 100, 100};
    std::array<double, 5> fitsh_min{0, 400, 700, 400, 400};
    std::array<double, 5> fitsh_max{0, 800, 800, 500, 800};
    std::array<uint8_t, 5> fitsh_dL{0, 5, 5, 5, 1};
    std::array<int32_t, 5> MaxItersh{0, 100, 100, 100, 100};
    std::array<double, 3> LambdaLf{0, 800, 900};  // entries 1..2
    std::array<double, 3> dLambdaLf{0, 0, 0};
    double LambdaLfsh = 800;
    double dLambdaLfsh = 0;
    std::array<double, 4> LambdaPY{0, 412.5, 442.5, 430};  // entries 1..3
    std::array<double, 4> dLambdaPY{0, 0, 0, 0};
    double LambdazB = 650;
    double dLambdazB = 50;
    double res_max = 0.00009;
    uint8_t res_mode = 0;
    // First estimates of deep irradiance reflectance fits (an... = analytical):
    // fl_anX_R C_X (and f), fl_anX_Rsh its shallow twin, fl_anCY_R C[0] and C_Y, fl_anzB the depth.
    bool fl_anX_R = true;
    bool fl_anX_Rsh = true;
    bool fl_anCY_R = true;
    bool fl_anzB = true;
    bool fl_b_Reset = false;  // each fit of a series starts from the start values, not the fit before
    bool fl_Res_log = false;  // the residual compares the logarithms of measurement and model
    bool fl_use_Ed = true;
    // Thresholds of the first estimates.
    double anzB_min = 0.1;
    double anX_min = 0.1;
    double anC0_min = 0.1;
    double anCY_min = 0.01;
    double anCY_a0 = 5;
    double anCY_da = 1;
    double anCY_tol = 0.01;
};

// The model's switches and constants (model options).
struct ModelOptionSettings {
    uint8_t Model_Ed = 1;
    uint8_t Model_R = 0;
    uint8_t Model_R_rsA = 0;
    uint8_t Model_R_rsB = 0;
    uint8_t Model_f = 4;
    uint8_t Model_f_rs = 0;
    uint8_t Model_Kdd = 0;
    int32_t dsmpl = 1;  // half width in channels of the averaging of irradiance spectra

    bool fl_Y_exp = true;
    bool fl_wv_Surf_inv = true;
    bool fl_fluo = true;
    bool fl_use_Ls = false;
    bool fl_use_R = true;
    bool fl_aW = true;
    bool fl_bottom_BRDF = true;
    bool fl_bX_file = true;
    bool fl_bX_linear = true;
    bool fl_CLisCP = false;
    bool fl_norm_D = true;
    bool fl_norm_Y = true;
    // Range of the bottom fractions' scale factor.
    double SfA_min = 0.5;
    double SfA_max = 2;

    // Model constants.
    int32_t day = 100;  // day of year
    double T_W0 = 20;
    double n_W = 1.33;
    double lambda_a = 550;
    float Lambda_0 = 440;
    double Lambda_L = 550;
    double Lambda_S = 500;
    double chl_0 = 685;
    double chl_sig = 10.6;
    int32_t PAR_min = 400;
    int32_t PAR_max = 700;
    int32_t E_min = 400;
    int32_t E_max = 800;
    double bbW500 = 0.00111;
    double bbL_A = 0.0006;
    double bbL_B = -0.37;
    double bbX = 0.0086;
    double bbMie = 0.01;
    double bX = 0.45;
    double bMie = 0.3;
    double rho_ds_c0 = 0.05825;
    double rho_ds_c1 = 0.04405;
    double rho_ds_c2 = 0.1722;
    double rho_u = 0.54;
    double rho_Ed = 0.03;
    double rho_Lu = 0.02;
    double ldd = 1;
    double ldda = 0;
    double lddb = 0;
    double lds0 = 1.139;
    double lds1 = 0.5715;
    double ldsb = 0;
    double ld = 1.0546;
    std::array<double, 6> BRDF{0.31, 0.31, 0.31, 0.31, 0.31, 0.31};
};

// Measurement files and the wavelength grid (data format).
struct DataFormatSettings {
    // Position of the sun zenith angle and the day of year in a measurement file.
    int32_t Xsun = 10;
    int32_t Ysun = 5;
    int32_t Xday = 7;
    int32_t Yday = 2;
    // Equidistant wavelength grid (nm).
    double xmin_grid = 300;
    double xmax_grid = 950;
    double dx_grid = 1;
    int32_t dxs = 2;    // channel step of the rows of saved spectra tables
    float fwhm0 = 3;    // constant band width (nm)
    bool fl_x_file = false;
    bool fl_fwhm = false;
    bool fl_read_day = false;
    bool fl_read_sun = false;
    bool fl_sun_unit = true;
    bool fl_b_SaveInv = false;
    bool fl_multi = false;
    bool fl_tab = false;
    int32_t YColMax = 70;  // last column of multi-column measurement files
};

// Limits of dialog entries and the plot axes; no dialog edits them.
struct LimitSettings {
    int32_t xmin_lim = 100;
    int32_t xmax_lim = 1000;
    double dx_lim = 0.1;
    double ymin_lim = -100;
    double ymax_lim = 100000;
    float fwhm_min = 1;
    float fwhm_max = 50;
};

// The geometry and data format of a raw image file: the samples of a line,
// the lines, the bands, the bytes before the first value, the ENVI data type
// and the interleave. The image reader, the options dialog and the data
// format take it as one value.
struct RawImageGeometry {
    int32_t HSI_width = 500;
    int32_t HSI_height = 400;
    int32_t HSI_bands = 87;
    int32_t HSI_header = 0;
    uint8_t HSI_interleave = 0;  // 0 = BIL, 1 = BSQ
    uint8_t HSI_datatype = 2;
    bool operator==(const RawImageGeometry&) const = default;
};

// The image window: the image format, its preview and mask, and the
// preview of a result image (2D options). Every member is read and written
// by name (the settings file, the dialog), none by its place.
struct ImageSettings : RawImageGeometry {
    std::string LUT_file = "data/lut/Rainbow.lut";  // colour table of the image preview
    TColor mask_color = 0x00000000;
    bool flag_2D = false;
    bool flag_JoinBands = false;
    bool flag_3bands = true;
    bool flag_LUT = true;
    bool flag_ENVI = true;
    int32_t HSI_bands_out = 1;
    int32_t band_R = 11;
    int32_t band_G = 7;
    int32_t band_B = 2;
    uint8_t HSI_interleave_out = 0;
    float HSI_xscale = 1;
    float HSI_yscale = 1;
    int32_t band_mask = 15;
    float mask_below = 0;
    float mask_above = 0.001f;
    int32_t HSI_updt = 10;
    float HSI_contrast = 1;
    int32_t Prv_par = 26;  // parameter number shown in the preview of a result image
    double Prv_min = 0;
    double Prv_max = 6;
    // Width of the line window whose pixels average into a pixel's spectrum
    // and its depth estimate (below 2: the pixel alone).
    int32_t N_avg_2D = 15;
    bool operator==(const ImageSettings&) const = default;
};

// The batch loops, the run switches and the series' reports (the batch frame).
struct BatchSettings {
    // Parameter set by number.
    int32_t par_number = 2;
    float par_start = 0;
    float par_end = 10;
    float par_step = 1;
    int32_t batch_par1 = 1;
    int32_t batch_par2 = 7;
    int32_t batch_par3 = 0;
    double batch_start1 = 0, batch_start2 = 0, batch_start3 = 0;
    double batch_end1 = 10, batch_end2 = 10, batch_end3 = 10;
    int32_t batch_steps1 = 11, batch_steps2 = 11, batch_steps3 = 11;
    bool batch_log1 = false;
    bool batch_log2 = false;
    bool batch_log3 = false;
    bool fl_batch = true;
    bool fl_read_file = false;
    bool fl_invert = false;
    bool fl_sv_time = true;       // the change list gives each spectrum's computing time
    bool fl_fitpars_stat = true;  // the fit report ends with the series' statistics
};

// The spectrum the main window computes or fits: its type, above or below the
// surface, deep or shallow water, rho_L from the viewing angle.
struct ModeSettings {
    uint8_t spec_type = 2;  // spectrum type 0..9
    bool fl_above = true;
    bool fl_shallow = false;
    bool fl_fresnel_view = true;
};

// Every variable that has a line in the settings file, by topic: each
// settings dialog edits one topic, so that its working copy is one struct copy
// and its commit one assignment. Line numbers are in the layout
// (core/ini_layout.cpp); the defaults below are those a fresh program uses.
struct Settings {
    DisplaySettings display;
    GeneralSettings general;
    ForwardErrorSettings forward;
    DirectorySettings directories;
    FitTuningSettings fit_tuning;
    ModelOptionSettings model_options;
    DataFormatSettings data_format;
    LimitSettings limits;
    ImageSettings image_options;
    BatchSettings batch;
    ModeSettings mode;
};

}  // namespace tavo
