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

// One point of a series: the value of each loop and the outermost loop that
// took a new value at this point (1 at the first point), so that the loops
// from that one inwards set their parameters again, outer before inner.
struct LoopPoint {
    int64_t index = 0;               // 1, 2, ... in the order of the series
    std::array<double, 4> value{};   // value of loops 1..3; index 0 unused
    int first_changed = 1;           // 1..3
};

// The value of loop k (1..3) at point that the parameter takes: the loop sums
// its values step by step in double precision, a parameter is set in single
// precision. The change list and the fit report write this value.
float used_value(const LoopPoint& point, int k);

// The points of a plan in the order of three nested loops (loop 3 innermost):
// each loop runs its start value, then continues while BatchLoop::repeats
// holds, and the innermost loop also stops once total_count points are
// reached (an outer loop that goes on starts it again).
class LoopPoints {
public:
    explicit LoopPoints(const LoopPlan& plan) : plan_(plan) {}
    // The next point into p; false when the series is complete.
    bool next(LoopPoint& p);

private:
    const LoopPlan& plan_;
    LoopPoint point_;
    std::array<int32_t, 4> done_{};  // values run by each loop in its current pass
    bool started_ = false;
    bool finished_ = false;
};

}  // namespace tavo
