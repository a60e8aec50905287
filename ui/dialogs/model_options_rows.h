#pragma once
// The inside of the dialog "Model options", shared by its files: the ids of
// its couplings and its table of rows.

#include <vector>

#include "ui/dialogs/model_options.h"

namespace tavo::model_options {

// The couplings of the rows (model_options_couplings.cpp).
enum Coupling : int {
    none = 0,
    integrals,
    fluo,
    sigma,
    FWHM,
    algorithm,
    below_water,
    use_Ls,
    use_E_d,
    wv_dependent,
    fresnel,
    rho_ds_formula,
    Y_exp,
    Y_file,
    lambda_0,
    Ed_format,
    bb_water,
    b_file,
    b_aP,
    nonlinear,
    pick_R,
    pick_Ed,
    pick_Y,
    pick_D,
    pick_Ls,
    pick_bL,
};

// FWHM of a Gauss curve in units of its sigma.
inline constexpr double FWHM_per_sigma = 2.355;

// The rows on a client area of cw x ch pixels.
std::vector<vcl::DialogRow<ModelOptionsCopy>> rows(int cw, int ch);

}  // namespace tavo::model_options
