#pragma once
// Working variables of the forward model that live in the State.

namespace tavo {

struct ModelState {};

}  // namespace tavo
