#pragma once
// A State whose wavelength grid runs from 400 nm in 1 nm steps, for the
// tests of the plot's model side and of its drawing.

#include <memory>

#include "core/state.h"

namespace tavo::testing_support {

// Channels 1..1300 at 399 + k nm; N_channels of them in use (401: 400..800 nm).
inline std::unique_ptr<State> grid_state(int channels = 401) {
    auto s = std::make_unique<State>();
    s->run.N_channels = channels;
    for (int k = 1; k <= max_channels; ++k) s->spectra.spec_lambda->y[k] = 399 + k;
    return s;
}

}  // namespace tavo::testing_support
