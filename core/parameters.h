#pragma once
// The table of the 50 model parameters (numbers, short names, descriptions)
// and the operations on all parameter records at once.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/state.h"

namespace tavo {

// Fills par.name 1..50 with the short names, then the descriptions.
void set_parameter_names(State& s);
// Fills par.desc 1..39 and 50 with description and unit; 40..49 stay empty.
void set_parameter_descriptions(State& s);

// For all 50 records: merkFw := fw, merk := actual, merkFit := fit respectively.
void store_fw(State& s);
void store_actual(State& s);
void store_fit_flags(State& s);
// The reverse copies: fw := merkFw, actual := merk, fit := merkFit.
void restore_fw(State& s);
void restore_actual(State& s);
void restore_fit_flags(State& s);
// fw := actual for all 50 records.
void set_fw_to_actual(State& s);

// The rule of a parameter edit: text parsed as a typed number (single
// precision) replaces the current value (fw with fl_fw set, else actual), a
// text that is no number keeps it; the value is clamped to min..max and stored.
void store_typed_value(const State& s, std::string_view text, Fitparameters& p);

// Clears the fit flag of every parameter that the spectrum type spec_type and
// the options cannot determine; never sets a flag.
void disable_fit_by_spectrum_type(State& s);

// Short name of the parameter that a batch loop over number varies, for the
// column captions of the result tables: 40 varies f_nw (see f_nw_batch_position);
// empty outside 1..50.
std::string batch_parameter_name(const State& s, int number);

// Makes the fw values of the six bottom fractions sum to 1 by changing
// fraction bottom_fill; nothing when bottom_fill is not a bottom type 0..5.
void normalise_bottom_fractions(State& s);

}  // namespace tavo
