#pragma once
// The three nested loops of a forward series, computed from the batch
// settings: step of each loop, number of points, and the end test.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/settings.h"

namespace tavo {

struct BatchLoop {
    int32_t par = 0;      // parameter number set by the loop; 0 = none
    double start = 0;     // first value
    double end = 0;       // last value
    double step = 0;      // added (linear) or exponent of the factor (logarithmic); 0 = one value
    int32_t steps = 1;    // number of values the settings ask for
    bool log = false;     // logarithmic steps

    // The value after v: v + step, or v exp(step) for a logarithmic loop.
    double next(double v) const;
    // Whether the loop runs again with value v after `done` values. The end
    // value is extended by a tenth of a step (for a logarithmic loop by a
    // tenth of the step factor's exponent, relative to the end value), and a
    // loop never runs more values than its steps, so every loop ends. A
    // descending range, linear or logarithmic, runs its start value only.
    bool repeats(double v, int32_t done) const;
};

struct LoopPlan {
    std::array<BatchLoop, 4> loop{};   // loops 1 (outer) .. 3 (inner); index 0 unused
    int64_t total_count = 1;           // N: product of the steps of the loops whose step is not 0
    std::vector<std::string> warnings; // loops that had to be cut to their start value
};

// The loops of batch_par1..3, batch_start1..3, batch_end1..3, batch_steps1..3
// and batch_log1..3. A logarithmic loop whose start value is 0 or below
// cannot reach its end; it runs its start value only, with a warning.
LoopPlan make_loop_plan(const Settings& s);

}  // namespace tavo
