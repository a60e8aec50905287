#pragma once
// Working variables of the forward model that live in the State.

namespace tavo {

struct ModelState {
    // Reference wavelength (nm) of the aerosol shape; every computation of
    // the shape adjusts it so that its E0-weighted integral is 10000.
    double lambda_ref_tM = 549.66;
};

}  // namespace tavo
