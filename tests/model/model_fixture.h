#pragma once
// Input spectra and parameter values for the forward-model tests, made by the
// test itself so that it does not depend on the shipped data files.

#include <memory>

#include "core/state.h"

namespace tavo::test {

// Value written above N_channels to see that a routine leaves those channels alone.
inline constexpr double marker = -123.25;

// A State on the default grid 300..950 nm in 1 nm steps (651 channels) with
// smooth approximations of the input spectra, the analytic spectra computed,
// and parameter values of a clear coastal water under a clear sky.
std::unique_ptr<State> demo_state();

// Fills the input spectra of s on the grid 300..950 nm (see model_fixture.cpp),
// or on count channels from first in steps of step nm.
void fill_demo_spectra(State& s, double first = 300, double step = 1, int count = 651);
// Sets the fw values of the parameters used by the forward model.
void set_demo_parameters(State& s);
// Writes marker into channels N_channels+1..1300 of every spectrum of the model.
void mark_unused_channels(State& s);
// True when channels N_channels+1..1300 of spec still hold marker.
bool unused_channels_marked(const State& s, const Attr_spec& spec);

}  // namespace tavo::test
