#pragma once
// Working variables of the fit engine that live in the State.

namespace tavo {

struct FitState {};

}  // namespace tavo
