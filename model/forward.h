#pragma once
// Dispatch of the forward model by spectrum type.

#include "core/state.h"

namespace tavo {

class ForwardModel {
public:
    explicit ForwardModel(State& s) : s_(s) {}

    // Computes the spectrum of type spec_type (0..9) into its result spectrum;
    // any other type computes nothing.
    void calc_spectrum();
    // The result spectrum of spectrum type t (spectrum_of_type: spec_Ed,
    // spec_Lu, spec_Rrs, ...); nullptr for a type outside 0..9.
    Attr_spec* result_spectrum(int t);

private:
    State& s_;
};

}  // namespace tavo
