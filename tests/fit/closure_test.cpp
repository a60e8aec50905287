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
#include "model/analytic.h"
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

// The shipped demonstration data set on its own wavelength grid, with the
// parameter values of the analytic fixture.
std::unique_ptr<State> shipped_state() {
    auto s = test::fit_state();
    State& st = *s;
    st.path_exe = std::string(TAVO_SOURCE_DIR) + "/";
    auto set_file = [](Attr_spec& spec, const std::string& name) {
        spec.FName = name;
        spec.Header = 1;
        spec.XColumn = 1;
        spec.YColumn = 2;
    };
    set_file(*st.spec_lambda, "data/lambda.txt");
    set_file(*st.spec_offset, "data/offset.txt");
    set_file(*st.spec_scale, "data/scale.txt");
    set_file(*st.spec_noise, "data/noise.txt");
    set_file(*st.spec_E0, "data/E0.txt");
    set_file(*st.spec_a_O2, "data/a_O2.txt");
    set_file(*st.spec_a_O3, "data/a_O3.txt");
    set_file(*st.spec_a_wv, "data/a_wv.txt");
    set_file(*st.spec_aW, "data/aW.txt");
    set_file(*st.spec_daW_dT, "data/daW_dT.txt");
    for (int i = 0; i < 6; ++i) {
        set_file(*st.spec_aP[i], "data/aP" + std::to_string(i) + ".txt");
        set_file(*st.spec_albedo[i], "data/albedo" + std::to_string(i) + ".txt");
    }
    set_file(*st.spec_aD, "data/aD.txt");
    set_file(*st.spec_aY, "data/aY.txt");
    set_file(*st.spec_bX, "data/bX.txt");
    set_file(*st.spec_R_nw, "data/R_nw.txt");
    set_file(*st.spec_meas, "data/meas/Rrs_demo.txt");
    set_file(*st.spec_R, "data/R.txt");
    set_file(*st.spec_Ed, "data/Ed.txt");
    set_file(*st.spec_Ls, "data/Ls.txt");
    set_file(*st.spec_Kd, "data/Kd.txt");
    set_file(*st.spec_weight, "data/weight.txt");
    st.fl_E0 = false;
    st.fl_Ed = false;
    st.fl_x_file = false;
    const double analytic_E0 = st.spec_E0->y[200];
    load_model_spectra(st);
    EXPECT_EQ(st.msg_input_error, "");
    EXPECT_NE(st.spec_E0->y[200], analytic_E0);  // the shipped files replaced the fixture
    for (int k = 1; k <= max_channels; ++k) st.spec_weight->y[k] = 1;
    st.sun_earth_dist_factor = 1;
    return s;
}

TEST(Closure, SimulatedSpectraComeBack) {
    const ClosureCase cases[] = {
        // Irradiance above the surface: aerosol and water vapour shape the
        // spectrum in distinct ways (slope, optical thickness, the 720/820/940 nm bands).
        {"Ed above water",
         0,
         [](State& s) {
             s.fl_above = true;
             s.MaxIter[4] = 1000;
         },
         {{18, 0.08, 1e-6}, {19, 0.9, 1e-6}, {23, 1.5, 1e-6}}},
        {"Lu below water, deep",
         1,
         [](State& s) {
             s.fl_above = false;
             s.fl_shallow = false;
         },
         // The fit's irradiance below the surface takes R in its term of light
         // reflected back down from the stored spec_R, not from the trial vector:
         // a model difference of order 1e-6 that the fit carries into C[0] and C_Y.
         {{1, 4, 1e-4}, {7, 2.5, 1e-4}, {9, 0.5, 1e-4}}},
        {"Rrs above water, deep",
         2,
         [](State& s) {
             s.fl_above = true;
             s.fl_shallow = false;
         },
         {{1, 4, 1e-6}, {7, 2.5, 1e-6}, {9, 0.5, 1e-6}}},
        {"Rrs below water, shallow",
         2,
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
        {"R deep",
         3,
         [](State& s) {
             s.fl_above = false;
             s.fl_shallow = false;
         },
         {{1, 4, 1e-6}, {7, 2.5, 1e-6}, {9, 0.5, 1e-6}}},
        {"absorption",
         5,
         [](State& s) { s.fl_aW = true; },
         {{1, 4, 1e-6}, {9, 0.5, 1e-6}, {10, 0.02, 1e-6}}},
        {"attenuation", 6, [](State&) {}, {{1, 4, 1e-6}, {7, 2.5, 1e-6}, {9, 0.5, 1e-6}}},
        {"bottom reflectance",
         7,
         [](State& s) {
             s.fl_shallow = false;
             s.fl_bottom_BRDF = true;
             s.fA[0].fw = 0.6;
             s.fA[1].fw = 0.4;
         },
         {{30, 0.3, 1e-6}, {31, 0.8, 1e-6}}},
    };
    for (bool shipped : {false, true}) {
        for (const ClosureCase& c : cases) {
            auto s = shipped ? shipped_state() : test::fit_state();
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
                EXPECT_NEAR(st.by_number(f.number)->actual, truth[i],
                            f.tolerance * std::fabs(truth[i]))
                    << (shipped ? "shipped data, " : "analytic data, ") << c.name << ": parameter "
                    << f.number << " from " << f.start;
            }
        }
    }
}

}  // namespace
}  // namespace tavo
