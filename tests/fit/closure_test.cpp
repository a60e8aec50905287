// Closure of the inversion: a spectrum simulated without noise by the
// whole-spectrum model is inverted by the fit plan of its type from start
// values away from the truth, and the fitted values must come back.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "fit/fit_plan.h"
#include "fit/fit_ranges.h"
#include "model/forward.h"
#include "plan_fixture.h"

namespace tavo {
namespace {

// Tolerances: where the fit's per-channel model equals the whole-spectrum model
// that simulated the spectrum, nothing but the simplex's convergence separates
// the result from the truth; with res_max 0 every step uses its budget and the
// vertices contract to a relative 1e-7 or better, so 1e-6 is asked.
struct Fitted {
    int number;
    double start;      // start value of the inversion
    double tolerance;  // allowed relative deviation from the truth
};

struct ClosureCase {
    std::string name;
    uint8_t type;
    std::function<void(State&)> options;
    std::vector<Fitted> fitted;
};

void common_options(State& s) {
    s.fl_fluo = false;
    s.fl_use_Ed = false;
    s.fl_use_R = false;
    s.fl_use_Ls = false;
    s.fl_wv_Surf = false;
    s.fl_wv_Surf_inv = false;
    s.fl_b_Reset = false;
    s.bottom_fill = 255;
    s.res_max = 0;  // every step uses its whole budget
    s.dsmpl = 0;    // the simulated irradiance is not smoothed: the fit's model never is
    s.MaxIter = {0, 100, 100, 100, 400};
}

TEST(Closure, SimulatedSpectraComeBack) {
    const ClosureCase cases[] = {
        // Irradiance above the surface: aerosol and water vapour shape the
        // spectrum in distinct ways (slope, optical thickness, the 720/820/940 nm bands).
        {"Ed above water", 0,
         [](State& s) {
             s.fl_above = true;
             s.MaxIter[4] = 1000;
         },
         {{18, 0.08, 1e-6}, {19, 0.9, 1e-6}, {23, 1.5, 1e-6}}},
        {"Lu below water, deep", 1,
         [](State& s) {
             s.fl_above = false;
             s.fl_shallow = false;
         },
         // The fit's irradiance below the surface takes R in its term of light
         // reflected back down from the stored spec_R, not from the trial vector:
         // a model difference of order 1e-6 that the fit carries into C[0] and C_Y.
         {{1, 4, 1e-4}, {7, 2.5, 1e-4}, {9, 0.5, 1e-4}}},
        {"Rrs above water, deep", 2,
         [](State& s) {
             s.fl_above = true;
             s.fl_shallow = false;
         },
         {{1, 4, 1e-6}, {7, 2.5, 1e-6}, {9, 0.5, 1e-6}}},
        {"Rrs below water, shallow", 2,
         [](State& s) {
             s.fl_above = false;
             s.fl_shallow = true;
             s.z.fw = 0;
             // The bottom-consistent C_X estimate scans up to C_X.max and keeps about
             // half of it as the start; with the bounds of a turbid lake (0..20)
             // the fit starts too far out for its default budget.
             s.C_X.max = 10;
         },
         {{1, 4, 1e-6}, {7, 2.5, 1e-6}, {9, 0.5, 1e-6}, {26, 3, 1e-6}}},
        {"R deep", 3,
         [](State& s) {
             s.fl_above = false;
             s.fl_shallow = false;
         },
         {{1, 4, 1e-6}, {7, 2.5, 1e-6}, {9, 0.5, 1e-6}}},
        {"absorption", 5, [](State& s) { s.fl_aW = true; }, {{1, 4, 1e-6}, {9, 0.5, 1e-6}, {10, 0.02, 1e-6}}},
        {"attenuation", 6, [](State&) {}, {{1, 4, 1e-6}, {7, 2.5, 1e-6}, {9, 0.5, 1e-6}}},
        {"bottom reflectance", 7,
         [](State& s) {
             s.fl_shallow = false;
             s.fl_bottom_BRDF = true;
             s.fA[0].fw = 0.6;
             s.fA[1].fw = 0.4;
         },
         {{30, 0.3, 1e-6}, {31, 0.8, 1e-6}}},
    };
    for (const ClosureCase& c : cases) {
        auto s = test::fit_state();
        State& st = *s;
        common_options(st);
        st.spec_type = c.type;
        c.options(st);
        ForwardModel{st}.calc_spectrum();
        *st.curves[1] = *ForwardModel{st}.result_spectrum(c.type);
        st.nr_curves = 1;
        std::vector<double> truth;
        for (int i = 1; i <= max_parameters; ++i) st.by_number(i)->actual = st.by_number(i)->fw;
        for (const Fitted& f : c.fitted) {
            Fitparameters& p = *st.by_number(f.number);
            truth.push_back(p.fw);
            p.fit = 1;
            p.actual = f.start;
        }
        FitSetup setup{st};
        setup.set_fit_ranges();
        setup.all_fitpar_to_param();
        setup.set_model_function();
        st.fit_iterations = 0;
        FitPlan{st}.run_fit_plan();
        for (std::size_t i = 0; i < c.fitted.size(); ++i) {
            const Fitted& f = c.fitted[i];
            EXPECT_NEAR(st.by_number(f.number)->actual, truth[i], f.tolerance * std::fabs(truth[i]))
                << c.name << ": parameter " << f.number << " from " << f.start;
        }
    }
}

}  // namespace
}  // namespace tavo
