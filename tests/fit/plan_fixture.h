#pragma once
// States for the tests of the fit steps, estimates and plans: the analytic
// input spectra of the model tests, the fit ranges of the grid, unit weights,
// wide parameter bounds, and a model function that records what each fit step
// asks of it.

#include <memory>
#include <set>
#include <vector>

#include "core/state.h"

namespace tavo::test {

// demo_state with actual := fw for every parameter, bounds min..max wide
// around it, no fit flag set, weights 1 on every channel, the fit ranges of
// the grid computed and the model function of spec_type selected.
std::unique_ptr<State> fit_state();
// Sets the fit flag of the listed parameter numbers.
void set_fit_flags(State& s, std::initializer_list<int> numbers);

// One stretch of model calls with the same fit step and selection.
struct StepTrace {
    int step = 0;
    std::set<int> selected;     // parameter numbers with par.map[i] == i
    std::vector<int> channels;  // channels of the first residual, in call order
    int first_iterations = 0;   // fit_iterations at the first call
    int last_iterations = 0;    // fit_iterations at the last call
    // Simplex passes that ran in this stretch.
    int passes() const { return last_iterations - first_iterations; }
};

// Installs a model function that returns 1 at every channel (so that a fit
// with measured values 0 never converges and uses its whole budget) and
// records the calls into traces.
void install_recorder(State& s, std::vector<StepTrace>& traces);

}  // namespace tavo::test
