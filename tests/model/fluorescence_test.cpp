#include "model/fluorescence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "model/atmosphere.h"
#include "model/attenuation.h"
#include "model/conventions.h"
#include "model/reflectance.h"
#include "model_fixture.h"
#include "tests/support/vector_targets.h"

namespace tavo {
namespace {

using test::demo_state;

constexpr double pi = 3.141592653589793;

// Lf at emission channel j written out from its equation, from the spectra the
// computation left (Ed0, Kd, k_uW) and the inputs.
double expected_Lf(const State& s, int j, double fluo, double z, double zB, const double C[6]) {
    const auto& l = s.spectra.spec_lambda->y;
    double S = 0;
    for (int i = 1; i <= s.run.N_channels - 1; ++i) {
        if (l[i] < s.model_options.PAR_min || l[i] > s.model_options.PAR_max) continue;
        double a_ph = 0;
        for (int m = 0; m < 6; ++m) a_ph += C[m] * s.spectra.spec_aP[m]->y[i];
        double d = s.spectra.spec_Kd->y[i] + s.spectra.spec_KuW_L->y[j];
        if (std::fabs(d) < 1e-12) d = 1e-12;
        S += a_ph * s.spectra.spec_Ed0->y[i] * l[i] * (l[i + 1] - l[i]) / d;
    }
    const double Kd = s.spectra.spec_Kd->y[j];
    const double D = s.mode.fl_above ? std::fabs(1 - std::exp(-Kd * zB))
                                : std::fabs(std::exp(-Kd * z) - std::exp(-Kd * zB));
    const double x = (l[j] - s.model_options.chl_0) / s.model_options.chl_sig;
    const double g = 1 / (s.model_options.chl_sig * std::sqrt(2 * pi)) * std::exp(-std::min(x * x / 2, 30.0));
    return fluo * g * 1.3 / (4 * pi * l[j]) * D * S;
}

TEST(Fluorescence, OffGivesZerosAndNoCaption) {
    auto s = demo_state();
    s->model_options.fl_fluo = false;
    test::mark_unused_channels(*s);
    for (int k = 1; k <= s->run.N_channels; ++k) s->spectra.spec_Rrs_fluo->y[k] = 1;
    s->spectra.spec_Rrs_fluo->ParText = "old";
    Fluorescence{*s}.calc_Rrs_fluo(0.01, 1, 5, 1, 0, 0, 0, 0, 0);
    for (int k = 1; k <= s->run.N_channels; ++k) ASSERT_EQ(s->spectra.spec_Rrs_fluo->y[k], 0.0);
    EXPECT_EQ(s->spectra.spec_Rrs_fluo->ParText, "");
    EXPECT_TRUE(s->spectra.spec_Rrs_fluo->sim);
    EXPECT_TRUE(test::unused_channels_marked(*s, *s->spectra.spec_Rrs_fluo));
}

TEST(Fluorescence, RadianceFollowsItsDoubleSum) {
    struct Case {
        bool above;
        double z, zB;
    };
    for (const auto& c : {Case{false, 1.5, 6}, Case{true, 0, 4}, Case{false, 0.5, 1e9}}) {
        auto s = demo_state();
        s->model_options.fl_fluo = true;
        s->mode.fl_above = c.above;
        s->params.z.fw = 7;  // the argument z is used, the parameter restored
        test::mark_unused_channels(*s);
        const double C[6] = {2, 0.5, 0, 0, 0, 0.1};
        Fluorescence{*s}.calc_Lu_fluo(0.01, c.z, c.zB, C[0], C[1], C[2], C[3], C[4], C[5]);
        EXPECT_EQ(s->mode.fl_above, c.above);
        EXPECT_EQ(s->params.z.fw, 7);
        for (int j : {300, 376, 386, 396, 500, 651}) {
            const double expected = expected_Lf(*s, j, 0.01, c.z, c.zB, C);
            EXPECT_NEAR(s->spectra.spec_Lf->y[j], expected, 1e-12 * std::fabs(expected) + 1e-300) << j;
        }
        EXPECT_GT(s->spectra.spec_Lf->y[386], 0);  // 685 nm
        EXPECT_EQ(s->spectra.spec_Lf->ParText,
                  "Chl-a fluorescence component of upwelling radiance (mW m^-2 nm^-1 sr^-1)");
        EXPECT_EQ(s->spectra.spec_Ed0->ParText,
                  "Downwelling irradiance just beneath water surface (mW m^-2 nm^-1)");
        EXPECT_TRUE(test::unused_channels_marked(*s, *s->spectra.spec_Lf));
    }
}

TEST(Fluorescence, IrradianceJustBelowAndAtDepth) {
    auto s = demo_state();
    s->model_options.fl_fluo = true;
    Fluorescence{*s}.calc_Ed0minus(3);
    // Ed(3 m) and Ed(0-) differ by the attenuation of the direct and diffuse parts.
    auto reference = demo_state();
    reference->mode.fl_above = false;
    reference->params.z.fw = 0;
    Atmosphere{*reference}.calc_Ed();
    EXPECT_EQ(s->spectra.spec_Ed0->y, reference->spectra.spec_Ed->y);
    for (int k : {101, 251, 401}) EXPECT_LT(s->spectra.spec_Ed->y[k], s->spectra.spec_Ed0->y[k]);
    EXPECT_TRUE(s->mode.fl_above);
    EXPECT_EQ(s->params.z.fw, 1);
}

TEST(Fluorescence, NoLightPathOrNoAbsorptionGivesNoFluorescence) {
    auto s = demo_state();
    s->model_options.fl_fluo = true;
    s->mode.fl_above = false;
    Fluorescence{*s}.calc_Lu_fluo(0.01, 3, 3, 2, 0, 0, 0, 0, 0);  // zB = z below water
    for (int j = 1; j <= s->run.N_channels; ++j) ASSERT_EQ(s->spectra.spec_Lf->y[j], 0.0) << j;
    s->model_options.PAR_min = 1000;  // no absorption channel in range
    s->model_options.PAR_max = 1100;
    Fluorescence{*s}.calc_Lu_fluo(0.01, 1, 5, 2, 0, 0, 0, 0, 0);
    for (int j = 1; j <= s->run.N_channels; ++j) ASSERT_EQ(s->spectra.spec_Lf->y[j], 0.0) << j;
}

// The upwelling attenuation is that of the water of the call, whatever an
// earlier calculation left in spec_KuW_L and spec_omega_b: the fluorescence
// of a spectrum does not depend on the spectrum computed before it.
TEST(Fluorescence, UpwellingAttenuationOfTheWaterOfTheCall) {
    const double C[6] = {2, 0, 0, 0, 0, 0};
    auto fresh = demo_state();
    fresh->model_options.fl_fluo = true;
    fresh->mode.fl_above = false;
    Fluorescence{*fresh}.calc_Lu_fluo(0.01, 1, 5, 2, 0, 0, 0, 0, 0);

    auto s = demo_state();
    s->model_options.fl_fluo = true;
    s->mode.fl_above = false;
    for (int k = 1; k <= s->run.N_channels; ++k) {
        s->spectra.spec_KuW_L->y[k] = 0.5;
        s->spectra.spec_omega_b->y[k] = 0.9;
    }
    s->spectra.spec_KuW_L->sim = true;
    Fluorescence{*s}.calc_Lu_fluo(0.01, 1, 5, 2, 0, 0, 0, 0, 0);
    EXPECT_EQ(s->spectra.spec_KuW_L->y[200], fresh->spectra.spec_KuW_L->y[200]);
    EXPECT_NE(s->spectra.spec_KuW_L->y[200], 0.5);
    EXPECT_EQ(s->spectra.spec_Lf->y[386], fresh->spectra.spec_Lf->y[386]);
    EXPECT_NEAR(s->spectra.spec_Lf->y[386], expected_Lf(*s, 386, 0.01, 1, 5, C), 1e-12 * s->spectra.spec_Lf->y[386]);
}

TEST(Fluorescence, ReflectanceShareByType) {
    for (uint8_t type : {0, 2}) {
        auto s = demo_state();
        s->model_options.fl_fluo = true;
        s->mode.fl_above = false;
        s->mode.spec_type = type;
        for (int k = 1; k <= s->run.N_channels; ++k) {
            s->spectra.spec_Lf->y[k] = 1e-3 * k;
            s->spectra.spec_Ed->y[k] = 100;
        }
        s->spectra.spec_Ed->y[10] = 0;  // guarded divisor
        Fluorescence{*s}.calc_Rrs_fluo(0.01, 1, 5, 2, 0, 0, 0, 0, 0);
        EXPECT_EQ(s->spectra.spec_Rrs_fluo->ParText,
                  "Chl-a fluorescence component of remote sensing reflectance (1/sr)");
        if (type == 0) {
            // Not a reflectance type: the stored Lf is divided by the stored Ed.
            EXPECT_EQ(s->spectra.spec_Lf->y[386], 0.386);
            EXPECT_DOUBLE_EQ(s->spectra.spec_Rrs_fluo->y[386], 0.386 / 100);
            EXPECT_DOUBLE_EQ(s->spectra.spec_Rrs_fluo->y[10], 0.01 / 1e-12);
        } else {
            EXPECT_NE(s->spectra.spec_Lf->y[386], 0.386);
            EXPECT_DOUBLE_EQ(s->spectra.spec_Rrs_fluo->y[386], s->spectra.spec_Lf->y[386] / s->spectra.spec_Ed->y[386]);
        }
    }
}

TEST(Fluorescence, RaisesRemoteSensingReflectanceNear685nm) {
    auto off = demo_state();
    off->forward.fl_wv_Surf = false;
    off->params.C[0].fw = 10;
    Reflectance{*off}.calc_Rrs();
    auto on = demo_state();
    on->forward.fl_wv_Surf = false;
    on->params.C[0].fw = 10;
    on->model_options.fl_fluo = true;
    on->mode.spec_type = type_Rrs;
    Reflectance{*on}.calc_Rrs();
    EXPECT_GT(on->spectra.spec_Rrs->y[386] - off->spectra.spec_Rrs->y[386], 1e-5);
    EXPECT_NEAR(on->spectra.spec_Rrs->y[200], off->spectra.spec_Rrs->y[200], 1e-9);  // 499 nm: far from the band
    EXPECT_TRUE(on->model_options.fl_fluo);
    EXPECT_EQ(on->params.z.fw, 1);
}

// Every emission channel's sum is the same to the bit whatever the number
// of channels beside it (also fewer than fit into one vector register, and
// odd counts), and meets its own loop over the absorption channels to a few
// units in the last place of the terms' sum, also where the divisor guard
// applies; an absorbed light or an attenuation too large for four terms to
// a quotient, or one too small but not 0, gives each term its own
// quotient, so its loop to the bit.
TEST(Fluorescence, EveryEmissionSumIsTheSameInEveryLayoutAndMeetsItsOwnLoop) {
    struct Case {
        const char* name;
        int channels;
        bool guard;     // Kd(i) + k_uW(j) = 0 for one pair of channels
        double single;  // where not 0, one absorbed light beyond the bounds of pairing
    };
    for (const Case& c : {Case{"whole grid", 651, false, 0}, Case{"even grid", 650, false, 0},
                          Case{"one channel", 1, false, 0}, Case{"three channels", 3, false, 0},
                          Case{"seven channels", 7, false, 0}, Case{"guarded divisor", 651, true, 0},
                          Case{"guarded divisor, one channel", 1, true, 0},
                          Case{"huge absorbed light", 651, false, 1e70},
                          Case{"tiny absorbed light", 651, false, 1e-70},
                          Case{"huge absorbed light in the last terms", 7, false, -1e70}}) {
        auto s = demo_state();
        Attenuation{*s}.calc_K();
        Attenuation{*s}.calc_KuW_L();
        if (c.guard) s->spectra.spec_KuW_L->y[1] = -s->spectra.spec_Kd->y[150];
        std::vector<double> absorbed, Kd_par;
        for (int i = 1; i <= 401; ++i) {  // 300 to 700 nm
            Kd_par.push_back(s->spectra.spec_Kd->y[i]);
            absorbed.push_back((3 * s->spectra.spec_aP[0]->y[i] + 0.2 * s->spectra.spec_aP[1]->y[i]) *
                               s->spectra.spec_lambda->y[i]);
        }
        if (c.single != 0) absorbed[c.single < 0 ? absorbed.size() - 1 : 17] = c.single;
        const double* kuW = &s->spectra.spec_KuW_L->y[1];
        std::vector<double> S(static_cast<std::size_t>(c.channels), 0.0), whole(651, 0.0);
        add_emission_sums(absorbed, Kd_par, kuW, S);
        add_emission_sums(absorbed, Kd_par, kuW, whole);
        for (int j = 0; j < c.channels; ++j) {
            // The loop of the channel in double precision, and in extended
            // precision with the size of its terms.
            double own = 0;
            long double exact = 0, size = 0;
            for (std::size_t n = 0; n < Kd_par.size(); ++n) {
                double d = Kd_par[n] + kuW[j];
                if (std::fabs(d) < 1e-12) d = 1e-12;
                own += absorbed[n] / d;
                exact += static_cast<long double>(absorbed[n]) / d;
                size += std::fabs(static_cast<long double>(absorbed[n]) / d);
            }
            const double sum = S[static_cast<std::size_t>(j)];
            ASSERT_EQ(std::memcmp(&sum, &whole[static_cast<std::size_t>(j)], sizeof sum), 0)
                << c.name << ", channel " << j;
            if (c.single != 0)
                ASSERT_EQ(sum, own) << c.name << ", channel " << j;
            else
                ASSERT_NEAR(sum, static_cast<double>(exact), 4e-15 * static_cast<double>(size))
                    << c.name << ", channel " << j;
        }
    }
}

// The whole-spectrum fluorescence meets its double sum on every channel to
// 1e-13 of its value (the emission sums from the series where it converges,
// else channel by channel), in clear, shipped and turbid water, on grids
// too short for the series and where the divisor guard applies.
TEST(Fluorescence, WholeSpectrumRadianceMeetsItsDoubleSumOnEveryChannel) {
    struct Case {
        const char* name;
        int channels;
        double C0, C_X, C_Y;
        bool guard;  // Kd(i) + k_uW(j) = 0 for one pair of channels
    };
    for (const Case& c : {Case{"clear water", 651, 0.05, 0.01, 0.005, false},
                          Case{"shipped water", 651, 3, 2, 0.3, false},
                          Case{"turbid water", 651, 30, 60, 4, false},
                          Case{"even grid", 650, 3, 2, 0.3, false},
                          Case{"three channels", 3, 3, 2, 0.3, false},
                          Case{"seven channels", 7, 3, 2, 0.3, false},
                          Case{"guarded divisor", 651, 3, 2, 0.3, true}}) {
        auto s = demo_state();
        s->model_options.fl_fluo = true;
        s->mode.fl_above = false;
        s->run.N_channels = c.channels;
        s->params.C[0].fw = c.C0;
        s->params.C_X.fw = c.C_X;
        s->params.C_Y.fw = c.C_Y;
        // Absorption channels over the whole grid, so that short grids have some.
        s->model_options.PAR_min = 300;
        s->model_options.PAR_max = 700;
        Attenuation{*s}.calc_K();
        Attenuation{*s}.calc_KuW_L();
        if (c.guard) s->spectra.spec_KuW_L->y[386] = -s->spectra.spec_Kd->y[150];
        const double C[6] = {c.C0, 0.2, 0, 0.4, 0, 0.1};
        Fluorescence{*s}.calc_Lu_fluo(0.02, 0.5, 8, C[0], C[1], C[2], C[3], C[4], C[5]);
        for (int j = 1; j <= c.channels; ++j) {
            const double expected = expected_Lf(*s, j, 0.02, 0.5, 8, C);
            ASSERT_NEAR(s->spectra.spec_Lf->y[j], expected, 1e-13 * std::fabs(expected))
                << c.name << ", channel " << j;
        }
        if (c.channels > 1) {
            EXPECT_NE(s->spectra.spec_Lf->y[c.channels], 0.0) << c.name;
        }
    }
}

// The emission sums by interpolation meet the sums of every channel to 1e-13
// of their value, for the attenuations of clear, shipped and turbid water
// over the emission band and over the whole grid (as the terms of a fit are
// made) where the series converges; where it would not (clear water over the
// whole grid) or an attenuation is not
// positive and finite they are declined and the sums left as they were.
TEST(Fluorescence, InterpolatedEmissionSumsMeetTheSumsOfEveryChannel) {
    struct Water {
        const char* name;
        double C0, C_X, C_Y;
        int first, last;  // emission channels
        bool converges;   // else declined: the upwelling attenuation spans too much
    };
    for (const Water& w : {Water{"clear, band", 0.05, 0.01, 0.005, 304, 468, true},
                           Water{"shipped, band", 2, 2, 0.3, 304, 468, true},
                           Water{"turbid, band", 30, 60, 4, 304, 468, true},
                           Water{"shipped, whole grid", 2, 2, 0.3, 1, 651, true},
                           Water{"clear, whole grid", 0.05, 0.01, 0.005, 1, 651, false}}) {
        auto s = demo_state();
        s->params.C[0].fw = w.C0;
        s->params.C_X.fw = w.C_X;
        s->params.C_Y.fw = w.C_Y;
        Attenuation{*s}.calc_K();
        Attenuation{*s}.calc_KuW_L();
        std::vector<double> absorbed, Kd_par;
        for (int i = 101; i <= 401; ++i) {  // 400 to 700 nm
            Kd_par.push_back(s->spectra.spec_Kd->y[i]);
            absorbed.push_back(w.C0 * s->spectra.spec_aP[0]->y[i] * s->spectra.spec_lambda->y[i]);
        }
        const std::size_t count = static_cast<std::size_t>(w.last - w.first + 1);
        const double* kuW = &s->spectra.spec_KuW_L->y[w.first];
        std::vector<double> exact(count, 0.0), fast;
        add_emission_sums(absorbed, Kd_par, kuW, exact);
        ASSERT_EQ(interpolated_emission_sums(absorbed, Kd_par, kuW, count, fast), w.converges)
            << w.name;
        if (!w.converges) {
            EXPECT_TRUE(fast.empty()) << w.name;
            continue;
        }
        ASSERT_EQ(fast.size(), count) << w.name;
        for (std::size_t j = 0; j < count; ++j)
            ASSERT_NEAR(fast[j], exact[j], 1e-13 * exact[j]) << w.name << ", channel " << j;
    }

    struct Declined {
        const char* name;
        std::vector<double> Kd;   // repeated over 200 absorption channels
        std::vector<double> kuW;  // repeated over 200 emission channels
    };
    const double nan = std::nan("");
    const double inf = HUGE_VAL;
    for (const Declined& d : {Declined{"range too wide to converge", {1e-6, 2}, {1e-5, 1e5}},
                              Declined{"attenuation zero", {0, 0.5}, {0.5, 3}},
                              Declined{"attenuation negative", {-0.1, 0.5}, {0.5, 3}},
                              Declined{"attenuation not a number", {nan, 0.5}, {0.5, 3}},
                              Declined{"upwelling infinite", {0.1, 0.5}, {0.5, inf}},
                              Declined{"divisor near the guard", {0.1, 0.5}, {-0.1, 3}},
                              Declined{"one upwelling attenuation", {0.1, 0.5}, {0.7}}}) {
        std::vector<double> Kd, absorbed, kuW;
        for (int i = 0; i < 200; ++i) {
            Kd.push_back(d.Kd[static_cast<std::size_t>(i) % d.Kd.size()]);
            absorbed.push_back(1 + 0.01 * i);
            kuW.push_back(d.kuW[static_cast<std::size_t>(i) % d.kuW.size()]);
        }
        std::vector<double> S(3, 7.0);
        EXPECT_FALSE(interpolated_emission_sums(absorbed, Kd, kuW.data(), kuW.size(), S))
            << d.name;
        EXPECT_EQ(S, std::vector<double>(3, 7.0)) << d.name;
    }
    // Too few channels for the series to save divisions.
    const std::vector<double> few{0.1, 0.2, 0.3};
    std::vector<double> S;
    EXPECT_FALSE(interpolated_emission_sums(few, few, few.data(), few.size(), S));
}

// The emission sums, by the series and channel by channel, have the same
// bits on every instruction set that their routines are built for and this
// process may use: over the band and the whole grid, with 301 and 300
// absorption channels (five and four terms beyond the last vector of eight).
TEST(Fluorescence, EmissionSumsAreTheSameOnEveryTarget) {
    auto s = demo_state();
    s->params.C[0].fw = 2;
    s->params.C_X.fw = 2;
    s->params.C_Y.fw = 0.3;
    Attenuation{*s}.calc_K();
    Attenuation{*s}.calc_KuW_L();
    struct Sums {
        std::vector<double> band, whole, direct;
    };
    auto sums_of = [&](int absorbing) {
        std::vector<double> absorbed, Kd_par;
        for (int i = 101; i < 101 + absorbing; ++i) {
            Kd_par.push_back(s->spectra.spec_Kd->y[i]);
            absorbed.push_back(2 * s->spectra.spec_aP[0]->y[i] * s->spectra.spec_lambda->y[i]);
        }
        Sums out;
        EXPECT_TRUE(interpolated_emission_sums(absorbed, Kd_par, &s->spectra.spec_KuW_L->y[304], 165, out.band));
        EXPECT_TRUE(interpolated_emission_sums(absorbed, Kd_par, &s->spectra.spec_KuW_L->y[1], 651, out.whole));
        out.direct.assign(165, 0.0);
        add_emission_sums(absorbed, Kd_par, &s->spectra.spec_KuW_L->y[304], out.direct);
        return out;
    };
    const test::EachVectorTarget each;
    if (each.targets().size() < 2) GTEST_SKIP() << "this process runs one instruction set of the routines";
    for (const int absorbing : {301, 300}) {
        test::EachVectorTarget::use(0);
        const Sums reference = sums_of(absorbing);
        for (const std::int64_t target : each.targets()) {
            const std::string where = each.use(target) + ", " + std::to_string(absorbing);
            const Sums got = sums_of(absorbing);
            for (const auto& [a, b] : {std::pair{&got.band, &reference.band}, std::pair{&got.whole, &reference.whole},
                                       std::pair{&got.direct, &reference.direct}}) {
                ASSERT_EQ(a->size(), b->size()) << where;
                EXPECT_EQ(std::memcmp(a->data(), b->data(), a->size() * sizeof(double)), 0) << where;
            }
        }
    }
}

// A basis applied for a trial vector whose band follows writes every channel
// outside the emission band as the whole application does, bit for bit, and
// leaves the band to the caller; on a grid whose band reaches an end too.
// The whole application is ((fluo band) depth) S and that over Ed: bit for
// bit in the band, within a few units of the last place outside it, where
// the products come from kept factors.
TEST(Fluorescence, BasisOutsideTheBandIsTheWholeApplication) {
    for (const double chl_0 : {685.0, 310.0, 940.0}) {
        auto s = demo_state();
        s->model_options.chl_0 = chl_0;
        s->mode.fl_above = false;
        Fluorescence f{*s};
        f.calc_Ed0minus(1);
        Attenuation{*s}.calc_K();
        Attenuation{*s}.calc_KuW_L();
        FluorescenceBasis basis;
        const std::array<double, 6> C{2, 0.5, 0, 0, 0, 0};
        f.calc_fluo_basis(basis, 1, C, {true, false, false, false, false, false});
        ASSERT_TRUE(f.apply_fluo_basis(basis, 0.01, 1, 5, C));
        const spektrum Lf = s->spectra.spec_Lf->y, Rrs = s->spectra.spec_Rrs_fluo->y;
        const int N = s->run.N_channels;
        for (int k = 1; k <= N; ++k) {
            const std::size_t j = static_cast<std::size_t>(k - 1);
            const double S = basis.fixed_sum[j] + C[0] * basis.class_sums[0][j];
            const double Lf_k = ((0.01 * basis.band[j]) * basis.depth_factor[j]) * S;
            const double Rrs_k = Lf_k / guard_divisor(basis.Ed[j]);
            ASSERT_GT(Lf_k, 0) << chl_0 << " nm, channel " << k;
            if (k >= basis.band_first && k <= basis.band_last) {
                EXPECT_EQ(Lf[k], Lf_k) << chl_0 << " nm, channel " << k;
                EXPECT_EQ(Rrs[k], Rrs_k) << chl_0 << " nm, channel " << k;
            } else {
                EXPECT_NEAR(Lf[k], Lf_k, 1e-15 * Lf_k) << chl_0 << " nm, channel " << k;
                EXPECT_NEAR(Rrs[k], Rrs_k, 1e-15 * Rrs_k) << chl_0 << " nm, channel " << k;
            }
        }
        for (int k = 1; k <= N; ++k) s->spectra.spec_Lf->y[k] = s->spectra.spec_Rrs_fluo->y[k] = -7;
        ASSERT_TRUE(f.apply_fluo_basis(basis, 0.01, 1, 5, C, true));
        ASSERT_GE(basis.band_first, 1);
        ASSERT_LE(basis.band_last, N);
        for (int k = 1; k <= N; ++k) {
            const bool band = k >= basis.band_first && k <= basis.band_last;
            EXPECT_EQ(s->spectra.spec_Lf->y[k], band ? -7 : Lf[k]) << chl_0 << " nm, channel " << k;
            EXPECT_EQ(s->spectra.spec_Rrs_fluo->y[k], band ? -7 : Rrs[k]) << chl_0 << " nm, channel " << k;
        }
    }
}

}  // namespace
}  // namespace tavo
