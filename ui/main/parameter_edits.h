#pragma once
// The parameter helpers that read and write an edit field of the window.

#include <cstdint>

#include "core/state.h"
#include "ui/vcl/edit_field.h"

namespace tavo {

// Parses the edit's text ("." as point) into fw (fl_fw set) or actual of p,
// rounded to single precision and clamped to min..max; an unparsable text
// keeps the current value (still clamped). The edit is repainted, its text kept.
void edit_to_fitparameter(const State& s, EditField& edit, Fitparameters& p);
// Shows value with `digits` significant digits without running the edit's change handler.
void set_edit_value(EditField& edit, double value, uint8_t digits);

}  // namespace tavo
