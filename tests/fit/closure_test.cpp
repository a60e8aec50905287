// Closure of the inversion: a spectrum simulated without noise by the
// whole-spectrum model is inverted by the fit plan of its type from start
// values away from the truth, and the fitted values must come back.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/ini_file.h"
#include "core/input_spectra.h"
#include "core/parameters.h"
#include "fit/fit_plan.h"
#include "fit/fit_ranges.h"
#include "fit/support_spectra.h"
#include "model/analytic.h"
#include "model/forward.h"
#include "model/spectrum_utils.h"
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
    s.model_options.fl_fluo = false;
    s.fit_tuning.fl_use_Ed = false;
    s.model_options.fl_use_R = false;
    s.model_options.fl_use_Ls = false;
    s.forward.fl_wv_Surf = false;
    s.model_options.fl_wv_Surf_inv = false;
    s.fit_tuning.fl_b_Reset = false;
    s.forward.bottom_fill = 255;
    s.fit_tuning.res_max = 0;  // every step uses its whole budget
    s.model_options.dsmpl = 0;    // the simulated irradiance is not smoothed: the fit's model never is
    s.fit_tuning.MaxIter = {0, 100, 100, 100, 400};
}

// The shipped demonstration data set on its own wavelength grid, with the
// parameter values of the analytic fixture.
std::unique_ptr<State> shipped_state() {
    auto s = test::fit_state();
    State& st = *s;
    st.session.path_exe = std::string(TAVO_SOURCE_DIR) + "/";
    auto set_file = [](Attr_spec& spec, const std::string& name) {
        spec.FName = name;
        spec.Header = 1;
        spec.XColumn = 1;
        spec.YColumn = 2;
    };
    set_file(*st.spectra.spec_lambda, "data/lambda.txt");
    set_file(*st.spectra.spec_offset, "data/offset.txt");
    set_file(*st.spectra.spec_scale, "data/scale.txt");
    set_file(*st.spectra.spec_noise, "data/noise.txt");
    set_file(*st.spectra.spec_E0, "data/E0.txt");
    set_file(*st.spectra.spec_a_O2, "data/a_O2.txt");
    set_file(*st.spectra.spec_a_O3, "data/a_O3.txt");
    set_file(*st.spectra.spec_a_wv, "data/a_wv.txt");
    set_file(*st.spectra.spec_aW, "data/aW.txt");
    set_file(*st.spectra.spec_daW_dT, "data/daW_dT.txt");
    for (int i = 0; i < 6; ++i) {
        set_file(*st.spectra.spec_aP[i], "data/aP" + std::to_string(i) + ".txt");
        set_file(*st.spectra.spec_albedo[i], "data/albedo" + std::to_string(i) + ".txt");
    }
    set_file(*st.spectra.spec_aD, "data/aD.txt");
    set_file(*st.spectra.spec_aY, "data/aY.txt");
    set_file(*st.spectra.spec_bX, "data/bX.txt");
    set_file(*st.spectra.spec_R_nw, "data/R_nw.txt");
    set_file(*st.spectra.spec_meas, "data/meas/Rrs_demo.txt");
    set_file(*st.spectra.spec_R, "data/R.txt");
    set_file(*st.spectra.spec_Ed, "data/Ed.txt");
    set_file(*st.spectra.spec_Ls, "data/Ls.txt");
    set_file(*st.spectra.spec_Kd, "data/Kd.txt");
    set_file(*st.spectra.spec_weight, "data/weight.txt");
    st.general.fl_E0 = false;
    st.general.fl_Ed = false;
    st.data_format.fl_x_file = false;
    const double analytic_E0 = st.spectra.spec_E0->y[200];
    load_model_spectra(st);
    EXPECT_EQ(st.run.msg_input_error, "");
    EXPECT_NE(st.spectra.spec_E0->y[200], analytic_E0);  // the shipped files replaced the fixture
    for (int k = 1; k <= max_channels; ++k) st.spectra.spec_weight->y[k] = 1;
    st.run.sun_earth_dist_factor = 1;
    return s;
}

TEST(Closure, SimulatedSpectraComeBack) {
    const ClosureCase cases[] = {
        // Irradiance above the surface: aerosol and water vapour shape the
        // spectrum in distinct ways (slope, optical thickness, the 720/820/940 nm bands).
        {"Ed above water",
         0,
         [](State& s) {
             s.mode.fl_above = true;
             s.fit_tuning.MaxIter[4] = 1000;
         },
         {{18, 0.08, 1e-6}, {19, 0.9, 1e-6}, {23, 1.5, 1e-6}}},
        {"Lu below water, deep",
         1,
         [](State& s) {
             s.mode.fl_above = false;
             s.mode.fl_shallow = false;
         },
         // The fit's irradiance below the surface takes R in its term of light
         // reflected back down from the stored spec_R, not from the trial vector:
         // a model difference of order 1e-6 that the fit carries into C[0] and C_Y.
         {{1, 4, 1e-4}, {7, 2.5, 1e-4}, {9, 0.5, 1e-4}}},
        {"Rrs above water, deep",
         2,
         [](State& s) {
             s.mode.fl_above = true;
             s.mode.fl_shallow = false;
         },
         {{1, 4, 1e-6}, {7, 2.5, 1e-6}, {9, 0.5, 1e-6}}},
        {"Rrs below water, shallow",
         2,
         [](State& s) {
             s.mode.fl_above = false;
             s.mode.fl_shallow = true;
             s.params.z.fw = 0;
         },
         {{1, 4, 1e-6}, {7, 2.5, 1e-6}, {9, 0.5, 1e-6}, {26, 3, 1e-6}}},
        {"R deep",
         3,
         [](State& s) {
             s.mode.fl_above = false;
             s.mode.fl_shallow = false;
         },
         {{1, 4, 1e-6}, {7, 2.5, 1e-6}, {9, 0.5, 1e-6}}},
        {"absorption",
         5,
         [](State& s) { s.model_options.fl_aW = true; },
         {{1, 4, 1e-6}, {9, 0.5, 1e-6}, {10, 0.02, 1e-6}}},
        {"attenuation", 6, [](State&) {}, {{1, 4, 1e-6}, {7, 2.5, 1e-6}, {9, 0.5, 1e-6}}},
        {"bottom reflectance",
         7,
         [](State& s) {
             s.mode.fl_shallow = false;
             s.model_options.fl_bottom_BRDF = true;
             s.params.fA[0].fw = 0.6;
             s.params.fA[1].fw = 0.4;
         },
         {{30, 0.3, 1e-6}, {31, 0.8, 1e-6}}},
    };
    for (bool shipped : {false, true}) {
        for (const ClosureCase& c : cases) {
            auto s = shipped ? shipped_state() : test::fit_state();
            State& st = *s;
            common_options(st);
            st.mode.spec_type = c.type;
            c.options(st);
            ForwardModel{st}.calc_spectrum();
            *st.curves[1] = *ForwardModel{st}.result_spectrum(c.type);
            st.run.nr_curves = 1;
            std::vector<double> truth;
            for (int i = 1; i <= max_parameters; ++i) st.params.by_number(i)->actual = st.params.by_number(i)->fw;
            for (const Fitted& f : c.fitted) {
                Fitparameters& p = *st.params.by_number(f.number);
                truth.push_back(p.fw);
                p.fit = 1;
                p.actual = f.start;
            }
            FitSetup setup{st};
            setup.set_fit_ranges();
            setup.all_fitpar_to_param();
            setup.set_model_function();
            st.run.fit_iterations = 0;
            FitPlan{st}.run_fit_plan();
            for (std::size_t i = 0; i < c.fitted.size(); ++i) {
                const Fitted& f = c.fitted[i];
                EXPECT_NEAR(st.params.by_number(f.number)->actual, truth[i],
                            f.tolerance * std::fabs(truth[i]))
                    << (shipped ? "shipped data, " : "analytic data, ") << c.name << ": parameter "
                    << f.number << " from " << f.start;
            }
        }
    }
}

}  // namespace
}  // namespace tavo

namespace tavo {
namespace {

// The shipped settings file with the data of the source tree, read as the
// program reads it at start-up.
std::unique_ptr<State> shipped_settings() {
    auto s = std::make_unique<State>();
    State& st = *s;
    st.session.path_exe = std::string(TAVO_SOURCE_DIR) + "/";
    EXPECT_TRUE(read_INI_file(st, {std::string(TAVO_SOURCE_DIR) + "/TAVO4.INI"}));
    clear_spectrum_captions(st);
    FitSetup{st}.set_model_function();
    load_model_spectra(st);
    EXPECT_EQ(st.run.msg_input_error, "");
    FitSetup{st}.set_fit_ranges();
    FitSetup{st}.all_fitpar_to_param();
    return s;
}

// The values a fit is judged by, in parameter numbers.
constexpr int judged[] = {p_zB, p_C0, p_C_X, p_C_Y};

struct SeriesPoint {
    double zB, C0, C_Y;
};

// A forward series of Rrs with "invert spectra" and "reset the start values",
// as the Start button runs it: the depths and the forward values put back
// afterwards, every simulated spectrum inverted at once, the first one of the
// series also fitted for the irradiance. The run layer above cannot be linked
// here, so its order of operations is repeated. Returns the fitted values of
// each point, indexed by parameter number.
std::vector<std::array<double, max_parameters + 1>> invert_series(
    State& s, const std::vector<SeriesPoint>& points) {
    std::vector<std::array<double, max_parameters + 1>> fitted;
    if (!s.model_options.fl_fluo) {
        SpectrumUtils{s}.clear_spectrum(*s.spectra.spec_Lf);
        SpectrumUtils{s}.clear_spectrum(*s.spectra.spec_Rrs_fluo);
    }
    if (!s.mode.fl_shallow) s.params.zB.fw = s.params.zB.actual = 1000;  // deep water
    s.run.nr_curves = 1;
    s.run.curve_index = 1;
    store_actual(s);
    s.session.fl_fw = true;
    AnalyticSpectra analytic{s};
    if (s.model_options.fl_Y_exp) analytic.calc_aY(s.params.S.fw);
    analytic.calc_bb_Mie();
    for (const SeriesPoint& p : points) {
        if (s.mode.fl_shallow) s.params.zB.fw = p.zB;
        s.params.C[0].fw = p.C0;
        s.params.C_Y.fw = p.C_Y;
        s.model_options.fl_bottom_BRDF = true;
        ForwardModel model{s};
        model.calc_spectrum();
        *s.curves[1] = *model.result_spectrum(s.mode.spec_type);

        // The inversion of the point.
        s.session.fl_fw = false;
        if (s.model_options.fl_Y_exp) analytic.calc_aY(s.params.S.actual);
        analytic.calc_bb_Mie();
        store_actual(s);
        store_fw(s);
        if (s.mode.fl_above) s.params.z.actual = 0;
        FitSetup{s}.fitpar_to_param(p_z, s.params.z);
        disable_fit_by_spectrum_type(s);
        FitSetup{s}.set_model_function();
        const bool fl_aW = s.model_options.fl_aW;
        s.run.fit_iterations = 0;
        FitPlan{s}.run_fit_plan();
        SupportSpectra{s}.calc_model_spectrum();
        s.run.nr_curves = 2;
        s.model_options.fl_aW = fl_aW;
        restore_fw(s);
        std::array<double, max_parameters + 1> result{};
        for (int i = 1; i <= max_parameters; ++i) result[i] = s.params.by_number(i)->actual;
        fitted.push_back(result);
        restore_actual(s);
        s.session.fl_fw = true;
        if (s.model_options.fl_Y_exp) analytic.calc_aY(s.params.S.fw);
        analytic.calc_bb_Mie();
    }
    return fitted;
}

// The shipped settings as a user sets them up for shallow water: bottom depth
// fitted with the three concentrations, start values reset before each fit,
// fluorescence off; the start values lie away from every point of the series.
std::unique_ptr<State> shipped_Rrs_series(bool shallow, bool fluorescence) {
    auto s = shipped_settings();
    s->mode.spec_type = type_Rrs;
    s->mode.fl_shallow = shallow;
    s->model_options.fl_fluo = fluorescence;
    s->fit_tuning.fl_b_Reset = true;
    s->batch.fl_invert = true;
    s->params.zB.fit = shallow ? 1 : 0;
    return s;
}

std::unique_ptr<State> shallow_settings(const std::array<double, 6>& bottom) {
    auto s = shipped_Rrs_series(true, false);
    State& st = *s;
    for (int i = 0; i < 6; ++i) st.params.fA[i].fw = st.params.fA[i].actual = bottom[i];
    st.params.C[0].actual = 2;
    st.params.C_X.actual = 2;
    st.params.C_Y.actual = 0.5;
    st.params.zB.actual = 3;
    return s;
}

void expect_closure(const State& s, const SeriesPoint& p,
                    const std::array<double, max_parameters + 1>& fitted, double tolerance,
                    const std::string& what) {
    for (int i : judged) {
        if (i == p_zB && !s.mode.fl_shallow) continue;
        const double truth = i == p_zB ? p.zB : i == p_C0 ? p.C0 : i == p_C_Y ? p.C_Y : s.params.C_X.fw;
        EXPECT_NEAR(fitted[i], truth, tolerance * truth)
            << what << ", zB " << p.zB << ", C[0] " << p.C0 << ", C_Y " << p.C_Y << ": parameter "
            << i;
    }
}

// Bottoms of the series: the shipped equal mixture, bare sand, seagrass on sand.
struct Bottom {
    const char* name;
    std::array<double, 6> fA;
};
const Bottom bottoms[] = {
    {"equal mixture", {0.167, 0.167, 0.167, 0.167, 0.166, 0.166}},
    {"sand", {1, 0, 0, 0, 0, 0}},
    {"seagrass on sand", {0.4, 0, 0.6, 0, 0, 0}},
};

void PrintTo(const Bottom& b, std::ostream* os) {
    *os << b.name;
}

std::vector<SeriesPoint> shallow_points() {
    std::vector<SeriesPoint> points;
    for (double zB : {1.0, 4.0, 10.0})
        for (double C0 : {1.0, 5.0}) points.push_back({zB, C0, 0.3});
    return points;
}

// Noise-free shallow-water spectra of the shipped settings, at several depths,
// pigment levels and bottoms, come back within a per cent: in a series, where
// only the first spectrum is also fitted for the irradiance, and each alone.
class ShallowClosure : public ::testing::TestWithParam<Bottom> {};

TEST_P(ShallowClosure, SeriesComesBack) {
    auto s = shallow_settings(GetParam().fA);
    const auto points = shallow_points();
    const auto fitted = invert_series(*s, points);
    for (std::size_t i = 0; i < points.size(); ++i)
        expect_closure(*s, points[i], fitted[i], 0.01, std::string(GetParam().name) + ", series");
}

TEST_P(ShallowClosure, EachSpectrumAloneComesBack) {
    for (const SeriesPoint& p : shallow_points()) {
        auto s = shallow_settings(GetParam().fA);
        const auto fitted = invert_series(*s, {p});
        expect_closure(*s, p, fitted[0], 0.01, std::string(GetParam().name) + ", alone");
    }
}

INSTANTIATE_TEST_SUITE_P(Bottoms, ShallowClosure, ::testing::ValuesIn(bottoms),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (c == ' ') c = '_';
                             return name;
                         });

// Deep water with the shipped settings (fluorescence off): pigment and
// Gelbstoff levels in a series and alone.
TEST(ShippedClosure, DeepWaterComesBack) {
    const std::vector<SeriesPoint> points = {
        {0, 1, 0.1}, {0, 1, 1}, {0, 5, 0.1}, {0, 5, 1}, {0, 10, 0.55}};
    auto deep = [] {
        auto s = shipped_Rrs_series(false, false);
        s->params.C_X.fw = 0.5;
        return s;
    };
    auto s = deep();
    const auto fitted = invert_series(*s, points);
    for (std::size_t i = 0; i < points.size(); ++i)
        expect_closure(*s, points[i], fitted[i], 0.01, "deep, series");
    for (const SeriesPoint& p : points) {
        auto alone = deep();
        expect_closure(*alone, p, invert_series(*alone, {p})[0], 0.01, "deep, alone");
    }
}

// With fluorescence on (as shipped) and the measured irradiance in use, a fit
// started at the true values stays there: the fluorescence reproduces the
// simulated spectrum's and the irradiance the fit reads is the measured one.
// In shallow water the estimates replace the start values first, and the fit
// comes back from there. Fitting the quantum yield too recomputes the
// fluorescence at every trial vector.
TEST(ShippedClosure, FluorescenceStartedAtTheTruthStaysThere) {
    for (const auto& [shallow, fit_fluo] :
         {std::pair{false, false}, {true, false}, {false, true}}) {
        const SeriesPoint p{4, 4, 0.55};
        auto s = shipped_Rrs_series(shallow, true);
        State& st = *s;
        st.fit_tuning.fl_use_Ed = true;
        st.params.fluo.fit = fit_fluo ? 1 : 0;
        st.params.C_X.fw = st.params.C_X.actual = 0.5;
        st.params.C[0].actual = p.C0;
        st.params.C_Y.actual = p.C_Y;
        st.params.zB.actual = p.zB;
        const auto fitted = invert_series(st, {p})[0];
        const std::string what =
            std::string(shallow ? "shallow" : "deep") + (fit_fluo ? ", fluo fitted" : "");
        expect_closure(st, p, fitted, shallow ? 0.01 : 1e-4, what);
        if (fit_fluo) {
            EXPECT_NEAR(fitted[p_fluo], st.params.fluo.fw, 1e-4 * st.params.fluo.fw) << what;
        }
    }
}

}  // namespace
}  // namespace tavo

namespace tavo {
namespace {

// With fluorescence on (as shipped), deep-water spectra come back from start
// values a third of or three times the truth: the fluorescence follows C[0]
// at every trial vector of a step, not only between the steps.
TEST(ShippedClosure, FluorescenceFollowsThePigmentOfEveryTrial) {
    const std::vector<SeriesPoint> points = {
        {0, 0.5, 0.1}, {0, 2, 0.3}, {0, 8, 0.2}, {0, 12, 0.5}};
    for (const double start_factor : {1.0 / 3, 3.0}) {
        for (const SeriesPoint& p : points) {
            auto s = shipped_Rrs_series(false, true);
            State& st = *s;
            st.params.C_X.fw = 1;
            st.params.C_X.actual = 1 * start_factor;
            st.params.C[0].actual = p.C0 * start_factor;
            st.params.C_Y.actual = p.C_Y * start_factor;
            const auto fitted = invert_series(st, {p})[0];
            expect_closure(st, p, fitted, 0.01,
                           "fluorescence, start x " + std::to_string(start_factor));
        }
    }
}

}  // namespace
}  // namespace tavo

namespace tavo {
namespace {

// A step that takes a concentration to its bound of 0 no longer pins it
// there for the steps after it: deep water with little Gelbstoff, started
// at three times the truth, comes back.
TEST(ShippedClosure, ConcentrationTakenToZeroComesBackInTheNextStep) {
    auto s = shipped_Rrs_series(false, false);
    State& st = *s;
    st.params.C_X.fw = 1.139;
    st.params.C_X.actual = 3 * 1.139;
    st.params.C[0].actual = 3 * 2.491;
    st.params.C_Y.actual = 3 * 0.054;
    const SeriesPoint p{0, 2.491, 0.054};
    expect_closure(st, p, invert_series(st, {p})[0], 0.05, "little Gelbstoff");
}

}  // namespace
}  // namespace tavo

namespace tavo {
namespace {

// Rrs below the surface as R / Q (models 2 and 3 of Rrs below the surface):
// the fit's per-channel Rrs takes the deep-water R, as the whole-spectrum
// model that simulated the spectrum does, and adds the bottom once; above the
// surface both divide by the R of the water over its bottom. Started at the
// truth, a shallow-water fit stays there, as it does with f_rs (model 0).
TEST(ShippedClosure, ShallowRrsAsROverQStartedAtTheTruthStaysThere) {
    struct Form {
        bool above;
        uint8_t model_A, model_B;
    };
    const Bottom sand = bottoms[1], seagrass = bottoms[2];
    for (const Form form : {Form{false, 0, 0}, Form{false, 0, 2}, Form{false, 0, 3}, Form{true, 2, 2}})
        for (const Bottom& bottom : {sand, seagrass})
            for (const SeriesPoint p : {SeriesPoint{1.5, 1, 0.3}, SeriesPoint{4, 4, 0.2}, SeriesPoint{8, 2, 0.1}}) {
                auto s = shallow_settings(bottom.fA);
                State& st = *s;
                st.mode.fl_above = form.above;
                if (!form.above) st.params.z.fw = st.params.z.actual = 0;
                st.model_options.Model_R_rsA = form.model_A;
                st.model_options.Model_R_rsB = form.model_B;
                st.model_options.fl_use_R = false;
                st.params.C[0].actual = p.C0;
                st.params.C_X.actual = st.params.C_X.fw;
                st.params.C_Y.actual = p.C_Y;
                st.params.zB.actual = p.zB;
                const auto fitted = invert_series(st, {p})[0];
                expect_closure(st, p, fitted, 0.01,
                               std::string(form.above ? "above" : "below") + " water, Model_R_rsA " +
                                   std::to_string(form.model_A) + ", Model_R_rsB " + std::to_string(form.model_B) +
                                   ", " + bottom.name);
            }
}

}  // namespace
}  // namespace tavo
