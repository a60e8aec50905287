#pragma once
// The one State object: every spectrum, parameter record, setting and run
// variable of the program. Modules reach it through a State&; nothing in the
// engine keeps mutable state at namespace scope.

#include <array>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "core/numbers.h"
#include "core/settings.h"
#include "core/state_fit.h"
#include "core/state_model.h"
#include "core/state_tools.h"
#include "core/types.h"
#include "platform/pause_request.h"
#include "platform/result_file.h"

namespace tavo {

using SpecPtr = std::unique_ptr<Attr_spec>;

// Named spectra, each a heap record that lives as long as the State.
struct NamedSpectra {
    // Input spectra named in the settings file.
    SpecPtr spec_lambda, spec_FWHM, spec_offset, spec_scale, spec_noise, spec_E0;
    SpecPtr spec_a_O2, spec_a_O3, spec_a_wv, spec_aW, spec_daW_dT;
    std::array<SpecPtr, 6> spec_aP;
    SpecPtr spec_aD, spec_aY, spec_bX;
    std::array<SpecPtr, 6> spec_albedo;
    SpecPtr spec_R_nw, spec_meas, spec_R, spec_Ed, spec_Ls, spec_Kd, spec_weight, spec_image;
    SpecPtr spec_x_read;  // x values of the spectrum file read last
    // Computed spectra.
    SpecPtr spec_bbW, spec_b_Mie, spec_bb_Mie;
    SpecPtr spec_T_O2, spec_T_O3, spec_T_wv, spec_tau_a, spec_T_r, spec_T_as, spec_T_aa;
    SpecPtr spec_Ed0, spec_Edd, spec_Eds, spec_Edsr, spec_Edsa, spec_r_d;
    SpecPtr spec_Lu, spec_Lr, spec_Lf;
    SpecPtr spec_Kdd, spec_Kds, spec_KuW_E, spec_KuB_E, spec_KuW_L, spec_KuB_L, spec_z_pEd;
    SpecPtr spec_Rrs, spec_R_surf, spec_Rrs_fluo, spec_f, spec_f_rs, spec_R_bottom;
    SpecPtr spec_a, spec_b, spec_bb;
    SpecPtr spec_a_calc, spec_aPh_calc, spec_bb_calc, spec_b_calc;
    SpecPtr spec_omega_b, spec_Stest, spec_tM, spec_T_old;
    SpecPtr spec_tA, spec_tR, spec_tC;
    SpecPtr spec_u_c, spec_u_t, spec_u_p, spec_u_n;
    SpecPtr aph_A_spec, aph_B_spec;
    SpecPtr spec_CMF_L, spec_CMF_M, spec_CMF_S;
};

// The 50 model parameter records; by_number addresses them as batch loops,
// the fit record and the reports do.
struct ParameterRecords {
    std::array<Fitparameters, 6> C;
    Fitparameters C_X, C_Mie, C_Y, S, n, T_W, Q, fluo, rho_L, rho_dd, rho_ds, beta, alpha;
    Fitparameters f_dd, f_ds, H_oz, WV, f, z, zB, sun, view, dphi;
    std::array<Fitparameters, 6> fA;
    Fitparameters C_D, g_dd, g_dsr, g_dsa, delta_r, alpha_d, beta_d, gamma_d, delta_d;
    Fitparameters dummy, test, alpha_r, beta_r, gamma_r, f_nw;

    // Record of parameter number 1..50; nullptr outside that range.
    Fitparameters* by_number(int number);
    const Fitparameters* by_number(int number) const;
};

// Fixed texts and settings that dialogs edit but the settings file does not keep.
struct SessionSettings {
    std::string version_text = "Version 4.1 - Latest update: 10 September 2015";
    std::string path_exe = "./";  // program directory with a trailing separator
    std::string ext_fwd = "fwd";
    std::string ext_inv = "inv";
    std::string plot_title;
    std::string xlabel = "wavelength (nm)";
    std::string ylabel;
    std::string lambda_file = "lambda.txt";
    std::string map_info, band_name, HSI_name_last;
    std::array<std::string, 13> ENVI_keywords{
        "",           "samples",     "lines", "bands",         "header offset",
        "data type",  "interleave",  "wavelength units =", "wavelength =",
        "fwhm",       "default bands", "map info", "band names"};  // entries 1..12

    double P = 1013.25;    // air pressure (mbar)
    double RH = 60;        // relative humidity (per cent)
    uint8_t AM = 1;        // air mass type
    double vis_factor = 1; // factor of the visibility shown, 3.91 vis_factor / beta
    int32_t pEd = 1;       // per cent of remaining irradiance of spec_z_pEd
    bool fl_fresnel_sun = true;
    bool fl_calc_rho_ds = true;
    bool fl_fw = true;     // edits and analytic spectra use fw (true) or actual (false)
    bool flag_legend = true;

    // Model constants of the shallow-water and upwelling attenuation models.
    double KuW_E_c1 = 1.9991, KuW_E_c2 = 0.2995;
    double KuB_E_c1 = 1.2441, KuB_E_c2 = 0.5182;
    double KuW_L_c1 = 3.5421, KuW_L_c2 = -0.2786;
    double KuB_L_c1 = 2.2658, KuB_L_c2 = 0.0577;
    double A1_R = 1.0546, A2_R = 0.9755;
    double A1_Rrs = 1.1576, A2_Rrs = 1.0389;

    // Depth of the Ed, Lu and Eu sensors minus the depth of the z sensor (m,
    // positive when deeper), and the switch of the bottom reflectance from input spectra.
    double dz_Ed = 0, dz_Lu = 0.265, dz_Eu = 0;
    bool fl_Rbottom_input = false;
};

// The open result files and the Pause request of a run: they belong to the
// one State that runs, and a worker's copy of the State (copy_state) has its own.
struct RunStreams {
    // The change list and the fit report, written under temporary names and
    // renamed into place when a series closes them complete.
    ResultFile file_changes, file_fitpars;
    PauseRequest pause_request;  // the Pause key, or SIGINT in a command-line run
    // A Pause request ends a running fit early, with the best vertex so far.
    // Off while an image inversion fits a pixel: it asks between pixels, and
    // a pixel it keeps is one whose fit completed, on any number of threads.
    bool fit_ends_on_pause = true;
    // Called when a fit of deep irradiance reflectance has chosen its
    // weights: rewritten (false), or kept from the fit before because its
    // start values have no sensitivity to weight by (true). The image
    // inversion on several threads hands the weights of the line above over
    // there; empty in every other run.
    std::function<void(bool kept)> weights_chosen;
};

// Run, plot and image state shared between the modules.
struct RunState {
    int32_t nr_curves = 0;
    int32_t curve_index = 1;
    double calc_time = 0;
    bool fl_fit_init = true;
    int32_t fit_channel_step = 1;
    int32_t nr_fA_fit = 0;
    bool flag_clear_plot = true;
    bool flag_cmdline_INI = false;
    bool flag_spec_loaded = false;
    bool flag_updt_spec = true;
    bool flag_2D_window = false, flag_HSI_open = false, flag_redraw_2D = false;
    bool fl_private = false;  // the parameter frame shows its private rows' space
    bool flag_mapinfo = false, flag_image_mode = false, flag_area_avg = false;
    // A "_merk" name keeps a value to be put back later (German "merken", to note):
    // here the run switches that image mode replaces while an image is open.
    bool fl_batch_merk = false, fl_invert_merk = false, fl_read_file_merk = false;
    int32_t Img_left = 0, Img_top = 0;
    int32_t Scale_left = 200, Scale_top = 5, Scale_width = 100, Scale_height = 20;
    double map_N0 = 0, map_E0 = 0, map_dy = 0, map_dx = 0;
    int32_t map_digits = 3;

    uint8_t INI_status = 0;  // 0 read, 1 not found, 2 error on closing
    uint8_t read_status = 0;  // status of the spectrum file read last during loading
    std::string msg_input_error;
    // The spectra that a settings dialog's OK could not read, one message a
    // line; Start is refused until they are read again.
    std::string unread_input;
    int32_t N_channels = 0;
    float x_file_min = 0, x_file_max = 0;
    float x_file_dx = 0;  // spacing of the first two wavelengths of an image header's list
    // Overall fit range in nm and the channels nearest to its ends.
    float fit_lambda_min = 400, fit_lambda_max = 800;
    int32_t fit_first = 1, fit_last = max_channels;
    double sun_earth_dist_factor = 0;
    std::chrono::steady_clock::time_point time_start{};
    std::array<TColor, max_curves + 1> curve_colors{};  // entries 1..130
    int32_t fit_iterations = 0;
    double fit_residuum = 0;
    uint8_t fit_step = 0;
    int32_t stat_count = 0;
    std::array<double, max_parameters + 1> stat_sum_par{}, stat_max_par{};
    std::array<double, max_parameters + 1> stat_sum_err{}, stat_max_err{};
    // The other statistics of a fit series, reset with those above by reset_fit_statistics.
    std::array<double, 4> stat_sum_batch{}, stat_max_batch{};  // batch loops 1..3
    double stat_sum_fill = 0, stat_max_fill = 0;
    int64_t stat_sum_iter = 0;  // 64 bits: a long series must not overflow the sum
    int32_t stat_max_iter = 0;
    double stat_sum_resid = 0, stat_max_resid = 0;
    double stat_sum_fA = 0, stat_max_fA = 0;
    std::string file_fitpars_path;  // path of the open fit report, for error messages
};

// What of the image state a State that fits image pixels on a thread of its
// own takes over from the State of the run, assigned as one (copy_state): the
// mask, the result's name, the wavelength file kept, the areas and the
// colour table. A field that the pixel fits need belongs here.
struct ImageShared {
    frame_bool HSI_mask;  // true = pixel to process
    int64_t HSI_recsize = 0;
    int32_t n_masked = 0;
    std::string HSI_out_file;
    // The wavelength file and its columns as they were before an image header
    // gave its own wavelengths; closing the image puts them back ("_merk": kept).
    std::string Name_x_merk;
    bool fl_x_file_merk = false, fl_fwhm_merk = false;
    int32_t Header_x_merk = 0;
    uint8_t XCol_x_merk = 0, YCol_x_merk = 0;
    int32_t rect_x1 = 0, rect_x2 = 0, rect_y1 = 0, rect_y2 = 0;
    // Image area of the last pixel or area spectrum and of the image inversion.
    int32_t area_x1 = 0, area_x2 = 0, area_y1 = 0, area_y2 = 0;
    std::array<uint8_t, 256> LUT_R{}, LUT_G{}, LUT_B{};
};

// State of the image window and its files: what the pixel fits share, and
// the window's own cubes, previews, open file and points.
struct ImageState : ImageShared {
    cube_single cube_prv;  // preview channels red, green, blue and mask band
    cube_single fit_cube;  // results of the image inversion
    frame_byte prv_R, prv_G, prv_B;
    std::unique_ptr<CalVal_data> CalVal_points, CalVal_table;
    std::fstream HSI_stream;
    // Settings that opening an image changes for its time only: the y scale
    // of a result image, and the size of a picture file (shown, not read).
    float HSI_yscale_merk = 1;
    // The open image set HSI_yscale itself (a result image is read with
    // scale 1): closing it puts HSI_yscale_merk back. A scale the user sets
    // while the image is open clears it, and stays.
    bool HSI_yscale_by_image = false;
    int32_t HSI_width_merk = 0, HSI_height_merk = 0;
    bool flag_picture = false;  // the open image is a picture file
};

// What a State's construction creates besides the named spectra: every plot
// slot and the calibration points, or (pixel_fits, a State that only fits
// image pixels on a thread of its own) plot slots 1 and 2, the measurement
// and the fit, and no points.
enum class StateExtent { full, pixel_fits };

// Everything the program knows: the settings file's topics (its base
// Settings, which loading a settings file replaces and restores as one) and
// the program's own groups, each a named member. Construction creates every
// spectrum record and the plot slots (allocate_spectra); destruction frees them.
struct State : Settings {
    SessionSettings session;    // settings that dialogs edit but the file does not keep
    NamedSpectra spectra;       // the named spectra
    ParameterRecords params;    // the 50 model parameters
    RunStreams streams;         // open result files and the Pause request
    RunState run;               // run, plot and image-window state
    ImageState image;           // the image and its files
    ModelState model;           // working variables of the forward model
    FitState fit;               // the fit engine's working variables
    ToolSettings tools;         // settings of the analysis tools
    std::array<SpecPtr, max_curves + 1> curves;  // plot slots 1..130
    param par;                                   // the fit engine's record

    explicit State(StateExtent extent = StateExtent::full);
    ~State();
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    // Creates every named spectrum, and the plot slots and point sets of the
    // extent, zero-filled.
    void allocate_spectra(StateExtent extent = StateExtent::full);
    // Frees what allocate_spectra created and the image arrays.
    void dispose_spectra();
};

// Makes to a copy of from for another thread's inversions: every setting,
// parameter record, spectrum, plot slot and run and fit variable, and of the
// image state the mask, the areas and the names. Not copied: the preview and
// result cubes (the caller shares them), the open files and the Pause request
// (to keeps its own), the calibration points, and a plot slot that either
// State has released (a State that only fits pixels keeps the slots its fits
// use). The model function is selected again for to, since from's refers to from.
void copy_state(const State& from, State& to);

// Empties the captions of the computed spectra and clears their sim flags;
// a measured attenuation spectrum keeps its caption.
void clear_spectrum_captions(State& s);
// Sets the sim flags that depend on spectrum type and options, then the
// caption of every spectrum whose sim flag is set.
void set_spectrum_captions(State& s);
// The record that holds the spectra of spectrum type t (type_Ed .. type_test):
// the forward model computes into it and a measurement of that type is
// loaded into it. Both irradiance types share spec_Ed; a bottom reflectance
// (type_R_bottom) is spec_R_bottom, never an input albedo. nullptr for a type
// outside 0..9.
Attr_spec* spectrum_of_type(State& s, int t);
// Sets plot_title from the displayed file name of the measured spectrum of
// the current type (spectrum_of_type), or of the image in image mode.
void set_plot_title_by_type(State& s);
// The file name as the plot's title line shows it: empty, the name alone or
// the full path, by fl_ShowFilename and fl_path.
std::string legend_file_name(const State& s, const std::string& name);

}  // namespace tavo
