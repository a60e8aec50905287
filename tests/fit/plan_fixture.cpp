/*
 * Prepares a State for fit tests and can swap its model for one that logs each call. fit_state
 * comes first, since it resets every fit flag and selects a model function; set_fit_flags and
 * install_recorder then change that state.
 */
#include "plan_fixture.h"

#include <cmath>

#include "../model/model_fixture.h"
#include "fit/fit_ranges.h"

namespace tavo::test {

std::unique_ptr<State> fit_state() {
    auto s = demo_state();
    for (int i = 1; i <= max_parameters; ++i) {
        Fitparameters& p = *s->params.by_number(i);
        p.actual = p.fw;
        p.fit = 0;
        // An fw of -2 gives bounds -20 to 30, and 0 gives 0 to 10, so the interval is never empty.
        p.min = p.fw < 0 ? 10 * p.fw : 0;
        p.max = std::fabs(p.fw) * 10 + 10;
    }
    s->params.n.min = -5;
    s->params.n.max = 5;
    s->params.sun.max = 80;
    s->params.view.max = 80;
    s->params.zB.max = 50;
    for (int k = 1; k <= max_channels; ++k) s->spectra.spec_weight->y[k] = 1;
    FitSetup setup{*s};
    setup.set_fit_ranges();
    setup.all_fitpar_to_param();
    setup.set_model_function();
    return s;
}

void set_fit_flags(State& s, std::initializer_list<int> numbers) {
    for (int i : numbers) s.params.by_number(i)->fit = 1;
}

void install_recorder(State& s, std::vector<StepTrace>& traces) {
    // The lambda holds references, so s and traces must outlive its last call.
    s.fit.model_function = [&s, &traces](int k) {
        std::set<int> selected;
        for (int i = 1; i <= max_parameters; ++i)
            if (s.par.map[i] == i) selected.insert(i);
        // Returning to an earlier selection opens a new trace, because only the last one is
        // compared.
        if (traces.empty() || traces.back().step != s.run.fit_step ||
            traces.back().selected != selected) {
            StepTrace t;
            t.step = s.run.fit_step;
            t.selected = selected;
            t.first_iterations = s.run.fit_iterations;
            traces.push_back(t);
        }
        // Calls 3, 7, 11, 3, 7 store 3, 7, 11.
        StepTrace& t = traces.back();
        // The channels of one residual: the first pass over the interval.
        if (t.channels.empty() || k > t.channels.back()) t.channels.push_back(k);
        t.last_iterations = s.run.fit_iterations;
        return 1.0;
    };
    for (int k = 1; k <= max_channels; ++k) s.curves[1]->y[k] = 0;
}

}  // namespace tavo::test
