#pragma once
// Which parameters a spectrum type uses: the activation routines of the
// parameter frame as one table. A parameter is active when the type's model
// depends on it with the current options; the parameter frame enables
// exactly the rows of the active parameters.

#include <cstdint>

#include "core/state.h"

namespace tavo {

// True when parameter number (1..50) is active for spectrum type (0..9)
// with the options of s; false outside those ranges.
bool parameter_active(const State& s, int type, int number);

// The activation routine of a type (activate_Ed for 0 .. activate_Test for
// 9): sets the active flag of all 50 parameter records.
void activate_parameters(State& s, int type);

}  // namespace tavo
