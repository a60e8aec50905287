#pragma once
// Fit intervals as channel ranges, the copying of the parameter records into
// the fit record par and back, and the choice of the per-channel model of the
// current spectrum type.

#include "core/state.h"

namespace tavo {

class FitSetup {
public:
    explicit FitSetup(State& s) : s_(s) {}

    // fit_ch_min/fit_ch_max of steps 1..4 from fit_min/fit_max (nm), the first
    // raised to 1 and the last lowered to N_channels; fit_first/fit_last from
    // 400 and 800 nm.
    void set_fit_ranges();
    // par.c, cmin, cmax, fit of parameter number (1..50) := actual, min, max, fit
    // of the record; a number outside 1..50 changes nothing.
    void fitpar_to_param(int number, const Fitparameters& record);
    // fitpar_to_param for every parameter number, then nr_fA_fit := count of
    // fitted bottom fractions (numbers 30..35).
    void all_fitpar_to_param();
    // The actual value of every parameter record := its par.c.
    void param_to_fitpar();
    // model_function := the per-channel model of spec_type, by fl_above and
    // fl_bottom_BRDF; types without a per-channel model leave it unchanged.
    void set_model_function();

private:
    State& s_;
};

}  // namespace tavo
