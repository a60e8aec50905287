#pragma once
// The dialog "Model options": the choices between alternative formulas of
// the model (reflectance, remote sensing reflectance, attenuation, depth
// dependency of irradiance), the constants of those formulas that are
// settings (atmosphere, absorption, fluorescence, attenuation factors, bottom
// reflection factors, reflection factors of the surface), and the files of
// Gelbstoff and detritus absorption and the measured irradiance reflectance,
// sky radiance and downwelling irradiance that replace modelled ones. Its size follows the screen.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/state.h"
#include "ui/dialogs/file_picker.h"
#include "ui/vcl/dialog.h"

namespace tavo {

struct ModelOptionsCopy {
    // The topic itself. Lambda_0, Lambda_L and Lambda_S are whole numbers
    // here: their edits show and store whole numbers only.
    ModelOptionSettings settings;
    // Atmosphere of the session.
    double P = 0, AM = 0, RH = 0;
    // The shown partner of sigma.
    double chl_FWHM = 0;
    // The files of Gelbstoff and detritus absorption, particle scattering,
    // and the measured R, Ed and sky radiance.
    SpectrumFileCopy Y, D, bL, R, Ed, Ls;
    // The fit uses the measured Ed (a fit tuning setting).
    bool fl_use_Ed = false;
    // Surface: the surface switch of the current mode, and the two boxes
    // that split the setting fl_use_Ls by it (the commit joins them).
    bool fl_wv_Surf = false, use_Ls = false, use_E_d = false;
    // Bottom: the item of "none", "Bottom type #0" .. "#5" (bottom_fill + 1).
    int32_t bottom_item = 0;
    // Irradiance: the reflection factors of the parameters, or of their formulas.
    bool fl_fresnel_sun = false, fl_calc_rho_ds = false;
    double rho_dd = 0, rho_ds = 0;
    int32_t pEd = 0;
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
