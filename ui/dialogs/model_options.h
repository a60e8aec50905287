#pragma once
// The dialog "Model options": the choices between alternative formulas of
// the model (reflectance, remote sensing reflectance, attenuation, depth
// dependency of irradiance), the constants of those formulas that are
// settings (atmosphere, absorption, fluorescence, attenuation factors, bottom
// reflection factors, reflection factors of the surface), and the files of
// Gelbstoff and detritus absorption and the measured irradiance reflectance,
// sky radiance and downwelling irradiance that replace modelled ones. Its size follows the screen.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/state.h"
#include "ui/dialogs/file_picker.h"
#include "ui/vcl/dialog.h"

namespace tavo {

struct ModelOptionsCopy {
    // Atmosphere.
    double P = 0, AM = 0, RH = 0;
    int32_t E_min = 0, E_max = 0;
    // Fluorescence; FWHM is the shown partner of sigma.
    bool fl_fluo = false;
    double chl_0 = 0, chl_sig = 0, chl_FWHM = 0;
    int32_t PAR_min = 0, PAR_max = 0;
    // Attenuation.
    double ld = 0, ldd = 0, ldda = 0, lddb = 0, lds0 = 0, lds1 = 0, ldsb = 0;
    // Absorption: Gelbstoff (exponential or from its file) and detritus.
    bool fl_Y_exp = false, fl_norm_D = false;
    int32_t Lambda_0 = 0;
    SpectrumFileCopy Y, D;
    // Model switches.
    uint8_t Model_Ed = 0, Model_R = 0, Model_f = 0, Model_R_rsB = 0, Model_R_rsA = 0, Model_f_rs = 0,
            Model_Kdd = 0;
    // Measured irradiance reflectance and downwelling irradiance.
    bool fl_use_R = false, fl_use_Ed = false;
    SpectrumFileCopy R, Ed;
    // Surface: the surface switch, and the one setting fl_use_Ls split by it.
    bool fl_wv_Surf = false, fl_use_Ls = false, fl_use_E_d = false;
    SpectrumFileCopy Ls;
    double rho_Ed = 0;
    // Scattering: pure water, particles of type I (file or from phytoplankton
    // absorption, linear or not) and type II.
    double bbW500 = 0, bX = 0, bbX = 0, bbL_A = 0, bbL_B = 0, bMie = 0, bbMie = 0;
    int32_t Lambda_L = 0, Lambda_S = 0;
    bool fl_CLisCP = false, fl_bX_file = false, fl_bX_linear = false;
    SpectrumFileCopy bL;
    // Bottom: the item of "none", "Bottom type #0" .. "#5" (bottom_fill + 1).
    int32_t bottom_item = 0;
    std::array<double, 6> BRDF{};
    double SfA_min = 0, SfA_max = 0;
    // Irradiance.
    bool fl_fresnel_sun = false, fl_calc_rho_ds = false;
    double rho_dd = 0, rho_ds = 0, rho_u = 0;
    int32_t day = 0, dsmpl = 0, pEd = 0;
};

// The client size of the dialog on a screen of the given size.
vcl::Bounds model_options_client_size(int screen_width, int screen_height);

class TForm_Models : public vcl::TableDialog<ModelOptionsCopy> {
  public:
    // The dialog on s (which must outlive it) sized for the screen. The
    // fluorescence box and the water backscattering act on s at once.
    TForm_Models(State& s, Services& services, int screen_width, int screen_height);

    // define_temp_parameters and update_parameterlist; opens on "Absorption".
    void FormCreate();
    // Every working copy from its setting, the reflection factors from the
    // parameters or their formulas.
    void define_temp_parameters();
    // Every control from the working copies (their rules run, the couplings
    // between controls do not), then the integrals and the rows' enabling
    // and visibility rules.
    void update_parameterlist();
    // The integrals of Ed, Edd and Eds between the two limits.
    void update_E_texts();
    void update_rho_dd();
    void update_rho_ds();
    // The commit; the measured Ed and R are read again when in use. Returns
    // the message of every failed read (each names its file).
    std::vector<std::string> set_temp_parameters(State& s) const;

  protected:
    void couple(int id) override;
    std::optional<std::string> refuse_ok() override;

  private:
    // The couplings (model_options_couplings.cpp).
    friend struct ModelOptionsCouplings;
    State& s_;
    vcl::Busy filling_;   // the couplings between controls wait while the dialog is filled
    vcl::Busy coupling_;  // a coupling is writing its partner controls
};

}  // namespace tavo
