// One per-channel model object reused while the fit changes the sun or view
// angle or the refractive index: every result must follow the new values,
// never the under-water cosine of the previous evaluation.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "../model/model_fixture.h"
#include "fit/per_channel.h"

namespace tavo {
namespace {

constexpr double pi_value = 3.141592653589793;
constexpr int p_sun = 27, p_view = 28;

// Cosine of the refracted angle of theta_deg, by Snell's law, written out here.
double refracted_cosine(double theta_deg, double n_W) {
    const double sin_w = std::sin(theta_deg * pi_value / 180) / n_W;
    return std::sqrt(1 - sin_w * sin_w);
}

// par.c := the forward values, no parameter fitted.
void fill_fit_record(State& s) {
    for (int i = 1; i <= max_parameters; ++i) {
        s.par.c[i] = s.by_number(i)->fw;
        s.par.fit[i] = 0;
    }
}

struct AngleChange {
    std::string name;
    double sun_before, sun_after;  // degrees above water
    double n_W_before, n_W_after;
};

class ReusedPerChannelModel : public ::testing::TestWithParam<AngleChange> {};

// Kd = ld (a + bb) / mu_sun: the absorption and backscattering do not depend
// on the angle, so the ratio of the two results is the ratio of the cosines.
TEST_P(ReusedPerChannelModel, KdFollowsTheSunAngleAndRefractiveIndex) {
    const AngleChange& c = GetParam();
    auto s = test::demo_state();
    fill_fit_record(*s);
    PerChannelModel model{*s};
    const int k = 200;
    s->par.c[p_sun] = c.sun_before;
    s->n_W = c.n_W_before;
    const double Kd_before = model.calc_Kd_k(k);
    s->par.c[p_sun] = c.sun_after;
    s->n_W = c.n_W_after;
    const double Kd_after = model.calc_Kd_k(k);
    const double expected_ratio =
        refracted_cosine(c.sun_before, c.n_W_before) / refracted_cosine(c.sun_after, c.n_W_after);
    EXPECT_NEAR(Kd_after / Kd_before, expected_ratio, 1e-12 * expected_ratio);
}

// f of Kirk (1984), 0.975 - 0.629 mu_sun, stored in spec_f by calc_R_deep_k.
TEST_P(ReusedPerChannelModel, FFactorFollowsTheSunAngleAndRefractiveIndex) {
    const AngleChange& c = GetParam();
    auto s = test::demo_state();
    fill_fit_record(*s);
    s->Model_f = 1;
    PerChannelModel model{*s};
    const int k = 300;
    s->par.c[p_sun] = c.sun_before;
    s->n_W = c.n_W_before;
    model.calc_R_deep_k(k);
    EXPECT_NEAR(s->spec_f->y[k], 0.975 - 0.629 * refracted_cosine(c.sun_before, c.n_W_before),
                1e-13);
    s->par.c[p_sun] = c.sun_after;
    s->n_W = c.n_W_after;
    model.calc_R_deep_k(k);
    EXPECT_NEAR(s->spec_f->y[k], 0.975 - 0.629 * refracted_cosine(c.sun_after, c.n_W_after),
                1e-13);
}

const AngleChange angle_changes[] = {
    {"sun_30_to_60", 30, 60, 1.34, 1.34},
    {"sun_60_to_0", 60, 0, 1.34, 1.34},
    {"refractive_index_only", 45, 45, 1.34, 1.0},
    {"sun_and_refractive_index", 10, 75, 1.33, 1.5},
};

INSTANTIATE_TEST_SUITE_P(Changes, ReusedPerChannelModel, ::testing::ValuesIn(angle_changes),
                         [](const auto& info) { return info.param.name; });

// KuW_L = (a + bb) / mu_view (1 + omega_b)^c1 (1 + c2 / mu_sun): with the sun
// angle fixed, a new view angle scales it by the ratio of the view cosines.
TEST(ReusedPerChannelModelView, UpwellingRadianceAttenuationFollowsTheViewAngle) {
    auto s = test::demo_state();
    fill_fit_record(*s);
    PerChannelModel model{*s};
    const int k = 250;
    model.calc_omega_b_k(k);  // leaves a, bb and omega_b at k for the upwelling terms
    const double views[] = {0, 20, 40, 20, 55};
    double previous = 0;
    double previous_view = 0;
    for (double view : views) {
        s->par.c[p_view] = view;
        const double K = model.calc_KuW_L_k(k);
        if (previous != 0) {
            const double expected_ratio =
                refracted_cosine(previous_view, s->n_W) / refracted_cosine(view, s->n_W);
            EXPECT_NEAR(K / previous, expected_ratio, 1e-12 * expected_ratio) << view;
        }
        previous = K;
        previous_view = view;
    }
}

}  // namespace
}  // namespace tavo
