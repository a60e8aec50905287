// The downhill simplex and its residual, driven by injected model functions.

#include "fit/simplex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "../model/model_fixture.h"
#include "fit/support_spectra.h"
#include "model/atmosphere.h"
#include "model/fluorescence.h"
#include "model/forward.h"

namespace tavo {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

// A State with a grid of n channels at 400, 401, ... nm, weights 1, fit step 1
// over all channels, and every parameter bounded by -1000..1000.
std::unique_ptr<State> simplex_state(int n) {
    auto s = std::make_unique<State>();
    s->run.N_channels = n;
    for (int k = 1; k <= n; ++k) {
        s->spectra.spec_lambda->y[k] = 399 + k;
        s->spectra.spec_weight->y[k] = 1;
    }
    s->run.fit_step = 1;
    s->fit.fit_ch_min[1] = 1;
    s->fit.fit_ch_max[1] = n;
    s->run.fit_channel_step = 1;
    s->fit_tuning.res_mode = 0;
    s->fit_tuning.fl_Res_log = false;
    s->model_options.fl_fluo = false;
    s->mode.fl_shallow = false;
    s->run.fit_iterations = 0;
    for (int i = 1; i <= max_parameters; ++i) {
        s->par.cmin[i] = -1000;
        s->par.cmax[i] = 1000;
        s->par.map[i] = 0;
        s->par.fit[i] = 0;
    }
    return s;
}

void select(State& s, std::initializer_list<int> numbers) {
    for (int i : numbers) {
        s.par.map[i] = static_cast<uint8_t>(i);
        s.par.fit[i] = 1;
    }
}

void fit(State& s) {
    Simplex x{s};
    x.set_simplex_steps();
    x.init_simplex();
    x.run_simplex();
}

TEST(SimplexSteps, StepsAndTolerances) {
    auto s = simplex_state(1);
    select(*s, {1, 3});
    s->par.c[1] = 2;
    s->par.c[2] = 7;  // not selected
    s->par.c[3] = 0;  // start value 0
    Simplex x{*s};
    x.set_simplex_steps();
    EXPECT_DOUBLE_EQ(s->par.step_c[1], 0.2);
    EXPECT_DOUBLE_EQ(s->fit.param_tol[1], 0.0002);
    EXPECT_EQ(s->par.step_c[2], 0.0);
    EXPECT_EQ(s->fit.param_tol[2], 0.0);
    EXPECT_EQ(s->par.step_c[3], 1e-12);
    EXPECT_EQ(s->fit.param_tol[3], 1e-15);
    s->par.c[1] = -2;
    x.set_simplex_steps();
    EXPECT_DOUBLE_EQ(s->par.step_c[1], 0.2);

    s->fit_tuning.res_max = 0.004;
    x.init_simplex();
    EXPECT_EQ(s->fit.n_fitpar, 2);
    EXPECT_EQ(s->fit.n_vertex, 3);
    EXPECT_EQ(s->fit.simplex[1][1], -2.0);
    EXPECT_EQ(s->fit.simplex[1][2], 0.0);
    EXPECT_EQ(s->fit.simplex[1][3], 0.0);
    EXPECT_DOUBLE_EQ(s->fit.simplex_step[1], 0.2);
    EXPECT_EQ(s->fit.simplex_step[2], 1e-12);
    EXPECT_EQ(s->fit.simplex_step[3], 0.0);
    EXPECT_EQ(s->fit.simplex_tol[3], 0.004);
}

// A parameter that an earlier step took to 0 gets the step of its start value
// of the inversion, so that the next step can move it again; one that started
// at 0 keeps the smallest step.
TEST(SimplexSteps, ParameterTakenToZeroKeepsTheStepOfItsStart) {
    struct Case {
        double value, inversion_start, step;
    };
    for (const Case c : {Case{0, 0.5, 0.05}, Case{0, -3, 0.3}, Case{0, 0, 1e-12}, Case{1e-14, 2, 0.2},
                         Case{0.4, 2, 0.04}}) {
        auto s = simplex_state(1);
        select(*s, {9});
        s->par.c[9] = c.value;
        s->fit.inversion_start[9] = c.inversion_start;
        Simplex{*s}.set_simplex_steps();
        EXPECT_DOUBLE_EQ(s->par.step_c[9], c.step) << c.value << " from " << c.inversion_start;
        EXPECT_DOUBLE_EQ(s->fit.param_tol[9], c.step / 1000) << c.value << " from " << c.inversion_start;
    }
}

// One fitted parameter c[1] with the model y = c[1] on one channel measured as
// 3 and absolute differences: the residual of a vertex x is |x - 3|. The test
// records every value the model sees and compares the first three passes with
// the rules worked out by hand.
TEST(SimplexTrace, FirstPassesOfAOneDimensionalFit) {
    auto s = simplex_state(1);
    s->fit_tuning.res_mode = 1;
    s->fit.fit_pairs[1].meas = 3;
    select(*s, {1});
    s->par.c[1] = 2;
    s->fit_tuning.MaxIter[1] = 3;
    std::vector<double> seen;
    s->fit.model_function = [&](int) {
        seen.push_back(s->par.c[1]);
        return s->par.c[1];
    };
    fit(*s);

    // Initial simplex: N = 2 vertices, P = 1 parameter, step 0.2.
    const double p = 0.2 * (std::sqrt(2.0) + 1) / (2 * 1.414213562);
    const double x1 = 2, x2 = 2 + p;
    EXPECT_NEAR(x2, 2.170711, 1e-6);
    // Pass 1: best x2, worst x1, centroid x2. Reflection t1 is better than the
    // best, so it replaces x1; the expansion e1 is better than the best (x2)
    // too and replaces it again.
    const double t1 = 2 * x2 - x1;
    const double e1 = 2 * t1 - x2;
    // Pass 2: best e1 (row 1), worst x2 (row 2), centroid e1. Reflection t2
    // and expansion e2 are both better than e1.
    const double t2 = 2 * e1 - x2;
    const double e2 = 2 * t2 - e1;
    // Pass 3: best e2 (|e2 - 3| = 0.195) in row 2, worst e1 in row 1, centroid
    // e2. The reflection t3 is worse than the worst, so it contracts halfway
    // between the worst and the centroid, which is better than the worst.
    const double t3 = 2 * e2 - e1;
    const double c3 = 0.5 * e1 + 0.5 * e2;
    // Final evaluation of the best vertex, c3 with |c3 - 3| = 0.146.
    const std::vector<double> expected{x1, x2, t1, e1, t2, e2, t3, c3, c3};
    ASSERT_EQ(seen.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_DOUBLE_EQ(seen[i], expected[i]) << "evaluation " << i;
    EXPECT_GT(std::fabs(e2 - 3), std::fabs(c3 - 3));
    EXPECT_EQ(s->run.fit_iterations, 3);
    EXPECT_DOUBLE_EQ(s->par.c[1], c3);
    EXPECT_DOUBLE_EQ(s->run.fit_residuum, std::fabs(c3 - 3));
    EXPECT_EQ(s->fit.simplex_best, 1);
}

TEST(SimplexTrace, ShrinkWhenContractionFails) {
    // A residual that rises steeply away from 2.1: after the initial simplex
    // (2 and 2.1707) the reflection and the contraction both lose, and every
    // vertex moves halfway towards the best one.
    auto s = simplex_state(1);
    s->fit_tuning.res_mode = 1;
    s->fit.fit_pairs[1].meas = 0;
    select(*s, {1});
    s->par.c[1] = 2;
    s->fit_tuning.MaxIter[1] = 1;
    std::vector<double> seen;
    // Residual |y|: 0.1 at 2.17 (best), 1 at 2 (worst); the reflection at
    // 2.34 and the contraction at 2.085 are worse.
    s->fit.model_function = [&](int) {
        const double c = s->par.c[1];
        seen.push_back(c);
        if (std::fabs(c - 2) < 1e-9) return 1.0;
        if (c > 2.16 && c < 2.18) return 0.1;
        return 5.0;
    };
    fit(*s);
    const double p = 0.2 * (std::sqrt(2.0) + 1) / (2 * 1.414213562);
    const double x1 = 2, x2 = 2 + p;
    const double t = 2 * x2 - x1;
    const double contraction = 0.5 * x1 + 0.5 * x2;
    const double shrunk1 = 0.5 * x1 + 0.5 * x2;
    const std::vector<double> expected{x1, x2, t, contraction, shrunk1, x2, x2};
    ASSERT_EQ(seen.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_DOUBLE_EQ(seen[i], expected[i]) << "evaluation " << i;
    EXPECT_DOUBLE_EQ(s->par.c[1], x2);
    EXPECT_DOUBLE_EQ(s->run.fit_residuum, 0.1);
}

TEST(SimplexInitial, VerticesOfTwoParameters) {
    auto s = simplex_state(1);
    select(*s, {4, 9});
    s->par.c[4] = 1;
    s->par.c[9] = 10;
    s->fit_tuning.MaxIter[1] = 1;
    std::vector<std::pair<double, double>> seen;
    s->fit.model_function = [&](int) {
        seen.emplace_back(s->par.c[4], s->par.c[9]);
        return s->par.c[4] + s->par.c[9];
    };
    fit(*s);
    ASSERT_GE(seen.size(), 3u);
    const double N = 3, P = 2;
    const double p4 = 0.1 * (std::sqrt(N) + P) / (N * 1.414213562);
    const double q4 = 0.1 * std::sqrt(N) / (N * 1.414213562);
    const double p9 = 1.0 * (std::sqrt(N) + P) / (N * 1.414213562);
    const double q9 = 1.0 * std::sqrt(N) / (N * 1.414213562);
    EXPECT_EQ(seen[0], std::make_pair(1.0, 10.0));
    EXPECT_DOUBLE_EQ(seen[1].first, 1 + p4);
    EXPECT_DOUBLE_EQ(seen[1].second, 10 + q9);
    EXPECT_DOUBLE_EQ(seen[2].first, 1 + q4);
    EXPECT_DOUBLE_EQ(seen[2].second, 10 + p9);
}

TEST(SimplexStop, NoFittedParameter) {
    struct Case {
        double model;     // model value on every channel; measured value 0
        double res_max;
        int expected_iterations;
    };
    const Case cases[] = {
        {0.0, 9e-5, MinIter},  // residual 0 <= res_max: stops at the minimum count
        {1.0, 9e-5, 20},       // residual above res_max: whole budget
        {1.0, 0.0, MinIter},   // res_max 0: best and worst residual agree
    };
    for (const Case& c : cases) {
        auto s = simplex_state(3);
        s->fit_tuning.res_max = c.res_max;
        s->fit_tuning.MaxIter[1] = 20;
        s->par.c[5] = 4;
        int calls = 0;
        s->fit.model_function = [&](int) {
            ++calls;
            return c.model;
        };
        fit(*s);
        EXPECT_EQ(s->fit.n_fitpar, 0);
        EXPECT_EQ(s->run.fit_iterations, c.expected_iterations) << "model " << c.model;
        EXPECT_EQ(s->par.c[5], 4.0);
        EXPECT_GT(calls, 0);
    }
}

TEST(SimplexStop, ZeroResMaxUsesWholeBudgetOnASmoothFunction) {
    auto s = simplex_state(1);
    s->fit_tuning.res_max = 0;
    s->fit_tuning.MaxIter[1] = 150;
    select(*s, {1});
    s->par.c[1] = 2;
    s->fit.fit_pairs[1].meas = 0;
    // Residual (c - 3)^2 + 1: never zero, so vertices never agree in residual exactly.
    s->fit.model_function = [&](int) { return (s->par.c[1] - 3) * (s->par.c[1] - 3) + 1; };
    fit(*s);
    EXPECT_EQ(s->run.fit_iterations, 150);
    EXPECT_NEAR(s->par.c[1], 3, 1e-3);
}

TEST(SimplexStop, PauseRequestEndsTheFitWithItsBestVertex) {
    // A fit that would use its whole budget: a pending Pause request (Ctrl-C
    // or a termination signal) ends it after the pass in which it is seen.
    auto s = simplex_state(1);
    s->fit_tuning.res_max = 0;
    s->fit_tuning.MaxIter[1] = 100000;
    select(*s, {1});
    s->par.c[1] = 2;
    s->fit.fit_pairs[1].meas = 0;
    s->fit.model_function = [&](int) { return (s->par.c[1] - 3) * (s->par.c[1] - 3) + 1; };
    s->streams.pause_request.press();
    fit(*s);
    EXPECT_EQ(s->run.fit_iterations, 1);
    // The request stays for the run to answer; the result is the best vertex.
    EXPECT_TRUE(s->streams.pause_request.peek());
    EXPECT_TRUE(std::isfinite(s->run.fit_residuum));
    EXPECT_LE(s->run.fit_residuum, (2 - 3) * (2 - 3) + 1);

    // A request made while the fit runs is seen within a few milliseconds,
    // long before a budget of two billion passes is spent.
    s->streams.pause_request.pause_pressed();
    s->run.fit_iterations = 0;
    s->fit_tuning.MaxIter[1] = 2000000000;
    s->par.c[1] = 2;
    int evaluations = 0;
    s->fit.model_function = [&](int) {
        if (++evaluations == 1000) s->streams.pause_request.press();
        return (s->par.c[1] - 3) * (s->par.c[1] - 3) + 1;
    };
    fit(*s);
    EXPECT_GT(s->run.fit_iterations, 1);
    EXPECT_LT(s->run.fit_iterations, 2000000000);
    EXPECT_NEAR(s->par.c[1], 3, 1e-3);
}

TEST(SimplexStop, MinimumIterationsCountOverTheInversion) {
    auto s = simplex_state(1);
    s->fit_tuning.res_max = 9e-5;
    s->fit_tuning.MaxIter[1] = 100;
    s->fit_tuning.MaxIter[2] = 100;
    s->fit.model_function = [](int) { return 0.0; };
    fit(*s);
    EXPECT_EQ(s->run.fit_iterations, MinIter);
    // The second step of the same inversion: the minimum is already counted,
    // so one pass suffices.
    s->run.fit_step = 2;
    s->fit.fit_ch_min[2] = 1;
    s->fit.fit_ch_max[2] = 1;
    fit(*s);
    EXPECT_EQ(s->run.fit_iterations, MinIter + 1);
}

TEST(SimplexBestWorst, TiesKeepTheEarlierRow) {
    auto s = simplex_state(1);
    s->fit.n_fitpar = 2;
    s->fit.n_vertex = 3;
    const double residuals[] = {0, 1.0, 0.5, 0.5};
    for (int i = 1; i <= 3; ++i) s->fit.simplex[i][3] = residuals[i];
    Simplex x{*s};
    s->fit.simplex_best = 1;
    s->fit.simplex_worst = 1;
    x.find_best_worst();
    EXPECT_EQ(s->fit.simplex_best, 2);  // first of the two lowest
    EXPECT_EQ(s->fit.simplex_worst, 1);
    // The row already marked best stays best on a tie.
    s->fit.simplex_best = 3;
    x.find_best_worst();
    EXPECT_EQ(s->fit.simplex_best, 3);
    // Equal worst residuals keep the marked worst row too.
    s->fit.simplex[2][3] = 1.0;
    s->fit.simplex_worst = 2;
    x.find_best_worst();
    EXPECT_EQ(s->fit.simplex_worst, 2);
}

TEST(SimplexConverges, SmoothFunctionsOfTwoToFiveVariablesWithBounds) {
    // Model on 2n channels: y_k = exp(0.3 c_k) and y_(n+k) = c_k c_(k+1)
    // (cyclic), measured at the true values. In the last case the true value
    // of c_2 lies on its upper bound: the vertices cross it, the model sees
    // the bound, and the result is the bound itself.
    struct Case {
        int n;
        bool bounded;
    };
    const Case cases[] = {{2, false}, {3, false}, {4, false}, {5, false}, {3, true}};
    const double truth[] = {0, 1.5, 0.8, 2.2, 0.5, 1.1};
    const double start[] = {0, 1.0, 1.2, 1.8, 0.8, 0.7};
    for (const Case& c : cases) {
        auto s = simplex_state(2 * c.n);
        s->fit_tuning.res_max = 1e-9;
        s->fit_tuning.MaxIter[1] = 5000;
        for (int j = 1; j <= c.n; ++j) {
            select(*s, {j});
            s->par.c[j] = start[j];
            s->par.cmin[j] = 0;
            s->par.cmax[j] = 5;
        }
        if (c.bounded) s->par.cmax[2] = 0.6;
        auto model = [n = c.n](const auto& values, int k) {
            if (k <= n) return std::exp(0.3 * values[k]);
            const int j = k - n;
            return values[j] * values[j % n + 1];
        };
        std::array<double, 6> t{};
        for (int j = 1; j <= c.n; ++j) t[j] = truth[j];
        if (c.bounded) t[2] = 0.6;
        for (int k = 1; k <= 2 * c.n; ++k) s->fit.fit_pairs[k].meas = model(t, k);
        bool within = true;
        s->fit.model_function = [&](int k) {
            for (int j = 1; j <= c.n; ++j)
                if (s->par.c[j] < s->par.cmin[j] || s->par.c[j] > s->par.cmax[j]) within = false;
            return model(s->par.c, k);
        };
        fit(*s);
        EXPECT_TRUE(within) << c.n << " parameters: the model saw a value out of bounds";
        EXPECT_LT(s->run.fit_iterations, 5000) << c.n << " parameters";
        EXPECT_LE(s->run.fit_residuum, 1e-9) << c.n << " parameters";
        for (int j = 1; j <= c.n; ++j)
            EXPECT_NEAR(s->par.c[j], t[j], 2e-3) << c.n << " parameters, c[" << j << "]";
        if (c.bounded) {
            EXPECT_EQ(s->par.c[2], 0.6);
        }
    }
}

TEST(SimplexClamp, TrueValueBeyondTheBoundEndsOnTheBound) {
    // y_1 = c_1, y_2 = c_1 + c_2 measured at c = (1, 2); c_2 may not exceed 1.5.
    auto s = simplex_state(2);
    s->fit_tuning.res_max = 1e-12;
    s->fit_tuning.MaxIter[1] = 500;
    select(*s, {1, 2});
    s->par.c[1] = 0.5;
    s->par.c[2] = 0.5;
    s->par.cmin[1] = s->par.cmin[2] = 0;
    s->par.cmax[1] = 3;
    s->par.cmax[2] = 1.5;
    s->fit.fit_pairs[1].meas = 1;
    s->fit.fit_pairs[2].meas = 3;
    s->fit.model_function = [&](int k) { return k == 1 ? s->par.c[1] : s->par.c[1] + s->par.c[2]; };
    fit(*s);
    EXPECT_EQ(s->par.c[2], 1.5);
    // The constrained least-squares optimum of c_1 with c_2 = 1.5:
    // minimise (c_1 - 1)^2 + (c_1 - 1.5)^2, so c_1 = 1.25.
    EXPECT_NEAR(s->par.c[1], 1.25, 1e-3);
    EXPECT_NEAR(s->run.fit_residuum, std::sqrt(2 * 0.25 * 0.25) / 2, 1e-6);
}

TEST(SimplexClamp, VertexOutsideBoundsClampedForTheModelOnly) {
    auto s = simplex_state(1);
    select(*s, {2, 7});
    s->par.cmin[2] = 0;
    s->par.cmax[2] = 1;
    s->par.cmin[7] = -1;
    s->par.cmax[7] = 3;
    s->fit.model_function = [](int) { return 0.0; };
    Simplex x{*s};
    x.set_simplex_steps();
    x.init_simplex();
    Vertex v{};
    v[1] = 1.7;
    v[2] = -4;
    x.calc_residual(v);
    EXPECT_EQ(s->par.c[2], 1.0);
    EXPECT_EQ(s->par.c[7], -1.0);
    EXPECT_EQ(v[1], 1.7);  // the vertex keeps its unclamped value
    EXPECT_EQ(v[2], -4.0);
    v[1] = 0.25;
    v[2] = 2;
    x.vertex_to_param(v);
    EXPECT_EQ(s->par.c[2], 0.25);
    EXPECT_EQ(s->par.c[7], 2.0);
}

struct ResidualCase {
    const char* name;
    uint8_t res_mode;
    bool log;
    double meas[3];
    double model[3];
    double weight[3];
    double expected;
};

class ResidualModes : public ::testing::TestWithParam<ResidualCase> {};

TEST_P(ResidualModes, WeightedSumOverTheInterval) {
    const ResidualCase& c = GetParam();
    auto s = simplex_state(3);
    s->fit_tuning.res_mode = c.res_mode;
    s->fit_tuning.fl_Res_log = c.log;
    for (int k = 1; k <= 3; ++k) {
        s->fit.fit_pairs[k].meas = c.meas[k - 1];
        s->spectra.spec_weight->y[k] = c.weight[k - 1];
    }
    s->fit.model_function = [&](int k) { return c.model[k - 1]; };
    Simplex x{*s};
    x.init_simplex();
    Vertex v{};
    x.calc_residual(v);
    EXPECT_DOUBLE_EQ(v[1], c.expected);
    EXPECT_DOUBLE_EQ(s->run.fit_residuum, c.expected);
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(s->fit.fit_pairs[k].model, c.model[k - 1]);
}

const ResidualCase residual_cases[] = {
    // Root of the sum over the count, not the root of the mean.
    {"least_squares", 0, false, {1, 2, 3}, {1.5, 2, 4}, {1, 1, 1},
     std::sqrt(0.25 + 0 + 1) / 3},
    {"least_squares_weighted", 0, false, {1, 2, 3}, {1.5, 2, 4}, {2, 0, 0.5},
     std::sqrt(2 * 0.25 + 0.5 * 1) / 2},
    {"absolute", 1, false, {1, 2, 3}, {1.5, 2, 4}, {1, 1, 1}, (0.5 + 0 + 1) / 3.0},
    {"relative", 2, false, {1, 2, 4}, {1.5, 2, 3}, {1, 1, 1}, (0.5 + 0 + 0.25) / 3},
    {"relative_any_other_mode", 7, false, {1, 2, 4}, {1.5, 2, 3}, {1, 1, 1},
     (0.5 + 0 + 0.25) / 3},
    // A measured 0 counts as 1e-12.
    {"relative_measured_zero", 2, false, {0, 2, 4}, {1e-3, 2, 4}, {3, 1, 1},
     3 * std::fabs(1 - 1e-3 / 1e-12) / 3},
    {"log_least_squares", 0, true, {1, std::exp(1.0), 2}, {std::exp(1.0), std::exp(1.0), 2},
     {1, 1, 1}, std::sqrt(1.0) / 3},
    // Values not above 1e-12 count as 1e-12 before the logarithm.
    {"log_absolute_floor", 1, true, {1e-12, 1, 1}, {-5, 1, 1}, {1, 1, 1}, 0.0},
    {"log_relative", 2, true, {std::exp(2.0), 1, 1}, {std::exp(3.0), 1, 1}, {1, 0, 0},
     std::fabs(1 - 3.0 / 2.0)},
};

INSTANTIATE_TEST_SUITE_P(AllModes, ResidualModes, ::testing::ValuesIn(residual_cases),
                         [](const ::testing::TestParamInfo<ResidualCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(ResidualChannels, StrideAndReversedInterval) {
    auto s = simplex_state(20);
    std::vector<int> channels;
    s->fit.model_function = [&](int k) {
        channels.push_back(k);
        return 0.0;
    };
    Simplex x{*s};
    x.init_simplex();
    Vertex v{};
    s->fit.fit_ch_min[1] = 3;
    s->fit.fit_ch_max[1] = 12;
    s->run.fit_channel_step = 4;
    x.calc_residual(v);
    EXPECT_EQ(channels, (std::vector<int>{3, 7, 11}));
    EXPECT_EQ(s->fit.resid_count, 3);

    channels.clear();
    s->fit.fit_ch_min[1] = 10;
    s->fit.fit_ch_max[1] = 5;
    s->run.fit_channel_step = 1;
    x.calc_residual(v);
    EXPECT_EQ(channels, (std::vector<int>{10}));
    EXPECT_EQ(s->fit.resid_count, 1);
}

TEST(ResidualChannels, ZeroStrideCountsAsOne) {
    auto s = simplex_state(5);
    std::vector<int> channels;
    s->fit.model_function = [&](int k) {
        channels.push_back(k);
        return 0.0;
    };
    s->run.fit_channel_step = 0;
    Simplex x{*s};
    x.init_simplex();
    Vertex v{};
    x.calc_residual(v);
    EXPECT_EQ(channels, (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST(ResidualChannels, IntervalBeyondTheGridReadsNoChannelAboveIt) {
    auto s = simplex_state(50);
    int highest = 0;
    s->fit.model_function = [&](int k) {
        highest = std::max(highest, k);
        return 0.0;
    };
    Simplex x{*s};
    x.init_simplex();
    Vertex v{};
    // An interval that ends beyond the grid is cut at N_channels.
    s->fit.fit_ch_min[1] = 40;
    s->fit.fit_ch_max[1] = 1300;
    x.calc_residual(v);
    EXPECT_EQ(highest, 50);
    EXPECT_EQ(s->fit.resid_count, 11);
    // An interval wholly beyond the grid has no channel and no residual.
    highest = 0;
    s->fit.fit_ch_min[1] = 1100;
    s->fit.fit_ch_max[1] = 1200;
    s->run.fit_residuum = 0.5;
    x.calc_residual(v);
    EXPECT_EQ(highest, 0);
    EXPECT_EQ(s->fit.resid_count, 0);
    EXPECT_EQ(s->run.fit_residuum, inf);
    // A fit step out of range is read as the nearest step.
    s->fit.fit_ch_min[4] = 2;
    s->fit.fit_ch_max[4] = 2;
    s->run.fit_step = 9;
    x.calc_residual(v);
    EXPECT_EQ(highest, 2);
}

TEST(ResidualNoChannel, NoStaleResidualAndNoPass) {
    auto s = simplex_state(4);
    for (int k = 1; k <= 4; ++k) s->spectra.spec_weight->y[k] = 0;
    select(*s, {1});
    s->par.c[1] = 2;
    s->fit_tuning.MaxIter[1] = 50;
    int calls = 0;
    s->fit.model_function = [&](int) {
        ++calls;
        return s->par.c[1];
    };
    s->run.fit_residuum = 0.001;  // left from an earlier fit
    Simplex x{*s};
    x.set_simplex_steps();
    x.init_simplex();
    // A trial vertex holding an old residual does not keep it.
    Vertex v{};
    v[1] = 2;
    v[2] = 0.002;
    x.calc_residual(v);
    EXPECT_EQ(v[2], inf);
    EXPECT_EQ(s->run.fit_residuum, inf);

    x.run_simplex();
    EXPECT_EQ(s->run.fit_iterations, 0);
    EXPECT_EQ(s->par.c[1], 2.0);
    EXPECT_EQ(s->run.fit_residuum, inf);
}

TEST(ResidualNoChannel, NoModelSelectedIsNoResidual) {
    auto s = simplex_state(4);
    select(*s, {1});
    s->par.c[1] = 2;
    s->run.fit_residuum = 0.001;
    fit(*s);  // model_function left empty
    EXPECT_EQ(s->fit.resid_count, 0);
    EXPECT_EQ(s->run.fit_residuum, inf);
    EXPECT_EQ(s->run.fit_iterations, 0);
    EXPECT_EQ(s->par.c[1], 2.0);
}

TEST(ResidualNaN, NaNNeverBecomesTheBestVertex) {
    // The model is undefined below 2.1: the first vertex (2) gives NaN, the
    // second (2.17) a number. The fit must move on from the second vertex.
    auto s = simplex_state(1);
    select(*s, {1});
    s->par.c[1] = 2;
    s->par.cmin[1] = 0;
    s->fit_tuning.MaxIter[1] = 300;
    s->fit.fit_pairs[1].meas = 0;
    s->fit.model_function = [&](int) {
        const double c = s->par.c[1];
        return c < 2.1 ? std::numeric_limits<double>::quiet_NaN() : (c - 3) * (c - 3);
    };
    Simplex x{*s};
    x.set_simplex_steps();
    x.init_simplex();
    Vertex v{};
    v[1] = 2;
    x.calc_residual(v);
    EXPECT_EQ(v[2], inf);
    fit(*s);
    EXPECT_FALSE(std::isnan(s->run.fit_residuum));
    EXPECT_NEAR(s->par.c[1], 3, 0.01);
}

TEST(LoadVertex, ResidualOfTheFittedStartValues) {
    auto s = simplex_state(2);
    // Fitted: 3 and 8; the last step selected 3 only.
    s->par.fit[3] = 1;
    s->par.fit[8] = 1;
    s->par.map[3] = 3;
    s->par.c[3] = 1.5;
    s->par.c[8] = 4;
    s->par.cmax[8] = 3;  // start value above its bound: the model sees the bound
    s->fit.fit_pairs[1].meas = 0;
    s->fit.fit_pairs[2].meas = 0;
    std::vector<std::pair<double, double>> seen;
    s->fit.model_function = [&](int) {
        seen.emplace_back(s->par.c[3], s->par.c[8]);
        return s->par.c[3] + s->par.c[8];
    };
    Simplex x{*s};
    x.load_simplex_vertex(77);  // clamped to row 50
    EXPECT_EQ(s->fit.n_fitpar, 2);
    EXPECT_EQ(s->fit.n_vertex, 3);
    EXPECT_EQ(s->fit.simplex[50][1], 1.5);
    EXPECT_EQ(s->fit.simplex[50][2], 4.0);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(1.5, 3.0));
    EXPECT_DOUBLE_EQ(s->fit.simplex[50][3], std::sqrt(2 * 4.5 * 4.5) / 2);
    EXPECT_DOUBLE_EQ(s->run.fit_residuum, s->fit.simplex[50][3]);
    // The selection of the last step is kept.
    EXPECT_EQ(s->par.map[3], 3);
    EXPECT_EQ(s->par.map[8], 0);
}

}  // namespace
}  // namespace tavo

namespace tavo {
namespace {

// Fluorescence and bottom fractions that the residual prepares before the
// model pass, on the demo water of the forward-model tests.
class ResidualPreparation : public ::testing::Test {
protected:
    void SetUp() override {
        s = test::demo_state();
        s->mode.fl_above = false;
        s->mode.spec_type = 2;
        for (int i = 1; i <= max_parameters; ++i) {
            s->par.c[i] = s->params.by_number(i)->fw;
            s->par.cmin[i] = -1000;
            s->par.cmax[i] = 1000;
            s->par.map[i] = 0;
            s->par.fit[i] = 0;
        }
        s->run.fit_step = 1;
        s->fit.fit_ch_min[1] = 101;
        s->fit.fit_ch_max[1] = 110;
        for (int k = 1; k <= s->run.N_channels; ++k) s->spectra.spec_weight->y[k] = 1;
        s->fit.model_function = [](int) { return 0.0; };
    }
    std::unique_ptr<State> s;
};

// A trial vector that varies the quantum yield, the pigment or the water
// that the emitted light passes gets the fluorescence that the
// whole-spectrum model gives that water, also far from the values of the
// step's start, in the emission band; below water also at another depth.
TEST_F(ResidualPreparation, FluorescenceOfEveryTrialVector) {
    struct Case {
        const char* name;
        std::vector<int> selected;  // parameter numbers, increasing
        std::vector<double> vertex;
        bool above;
    };
    const Case cases[] = {
        {"quantum yield", {14}, {0.02}, false},
        {"pigment", {1}, {7}, true},
        {"pigment, particles, Gelbstoff", {1, 7, 9}, {6, 4, 1.5}, true},
        {"particles alone", {7}, {0.2}, false},
        {"bottom depth and pigment", {1, 26}, {3, 2.5}, false},
    };
    for (const Case& c : cases) {
        SetUp();
        s->mode.fl_above = c.above;
        if (c.above) s->par.c[25] = s->params.z.fw = 0;
        // The water of the vertex, computed by the whole-spectrum model. No
        // light is reflected back down at the surface: that term reads the
        // stored R, which differs between the two states.
        auto reference = test::demo_state();
        reference->mode.fl_above = c.above;
        reference->mode.spec_type = 2;
        reference->model_options.fl_fluo = true;
        reference->model_options.rho_u = 0;
        if (c.above) reference->params.z.fw = 0;
        for (std::size_t i = 0; i < c.selected.size(); ++i)
            reference->params.by_number(c.selected[i])->fw = c.vertex[i];
        ForwardModel{*reference}.calc_spectrum();
        ASSERT_GT(reference->spectra.spec_Rrs_fluo->y[386], 0) << c.name;  // 685 nm

        s->model_options.fl_fluo = true;
        s->model_options.rho_u = 0;
        Atmosphere{*s}.calc_omega_a();  // as an inversion does at its start
        // The step starts from the forward values; the fluorescence of its
        // start is made first, as the fit plan does.
        SupportSpectra{*s}.calc_Rrs_fluo(s->par.c[14], s->par.c[25], s->par.c[26],
                                         {s->par.c[1], s->par.c[2], s->par.c[3], s->par.c[4],
                                          s->par.c[5], s->par.c[6]});
        for (int i : c.selected) s->par.map[i] = i;
        Simplex x{*s};
        x.init_simplex();
        Vertex v{};
        for (std::size_t i = 0; i < c.vertex.size(); ++i) v[i + 1] = c.vertex[i];
        x.calc_residual(v);
        // The emission band, 610 to 760 nm; beyond it the clipped Gaussian
        // stays at 1e-13 of its peak.
        for (int k = 311; k <= 461; ++k)
            ASSERT_NEAR(s->spectra.spec_Rrs_fluo->y[k], reference->spectra.spec_Rrs_fluo->y[k],
                        1e-6 * std::fabs(reference->spectra.spec_Rrs_fluo->y[k]))
                << c.name << ", channel " << k;
    }
}

TEST_F(ResidualPreparation, FluorescenceKeptWhenNotNeeded) {
    struct Case {
        bool fl_fluo;
        bool selected;
        uint8_t spec_type;
    };
    const Case cases[] = {{false, true, 2}, {true, false, 2}, {true, true, 0}, {true, true, 5}};
    for (const Case& c : cases) {
        SetUp();
        s->model_options.fl_fluo = c.fl_fluo;
        s->mode.spec_type = c.spec_type;
        s->par.map[14] = c.selected ? 14 : 0;
        s->spectra.spec_Rrs_fluo->y[386] = 0.125;
        Simplex x{*s};
        x.init_simplex();
        Vertex v{};
        v[1] = 0.02;
        x.calc_residual(v);
        EXPECT_EQ(s->spectra.spec_Rrs_fluo->y[386], 0.125)
            << c.fl_fluo << " " << c.selected << " " << int(c.spec_type);
    }
}

TEST_F(ResidualPreparation, BottomFractionsNormalizedInShallowWater) {
    s->mode.fl_shallow = true;
    s->par.map[30] = 30;
    s->par.fit[30] = 1;
    s->run.nr_fA_fit = 1;
    Simplex x{*s};
    x.init_simplex();
    Vertex v{};
    v[1] = 0.1;  // fA[0] alone: sum 0.1 below SfA_min 0.5
    for (int i = 31; i <= 35; ++i) s->par.c[i] = 0;
    x.calc_residual(v);
    EXPECT_DOUBLE_EQ(s->par.c[30], 0.5);
    // Deep water leaves them alone.
    s->mode.fl_shallow = false;
    x.calc_residual(v);
    EXPECT_DOUBLE_EQ(s->par.c[30], 0.1);
    // So does a fit without fitted fractions.
    s->mode.fl_shallow = true;
    s->run.nr_fA_fit = 0;
    x.calc_residual(v);
    EXPECT_DOUBLE_EQ(s->par.c[30], 0.1);
}

}  // namespace
}  // namespace tavo
