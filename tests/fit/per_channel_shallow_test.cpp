// The vectorised exponentials of the shallow-water stages: the C library's
// values to within rounding and its special values, the same bits on every
// dispatched instruction set, and each channel independent of its neighbours.

#include "fit/per_channel_shallow.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "model/formulas.h"

namespace tavo {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The same value or both NaN; for finite results within a few units of the
// last place of the C library's.
void expect_close(double got, double want, const std::string& what) {
    if (std::isnan(want)) {
        EXPECT_TRUE(std::isnan(got)) << what << ": " << got;
    } else if (std::isinf(want) || want == 0) {
        EXPECT_EQ(got, want) << what;
    } else {
        EXPECT_LE(std::fabs(got - want), 4e-16 * std::fabs(want)) << what << ": " << got
                                                                  << " against " << want;
    }
}

TEST(ShallowExponentials, ExpAndLogAreThoseOfTheCLibrary) {
    // Ordinary arguments of the column and every special value; 13 values,
    // so that the last vector is a partial one on every width.
    const std::vector<double> x = {-745.2, -708.5, -30, -0.7, -1e-300, 0,      1e-300,
                                   0.5,    1,      2.5, 709.9,  inf,     -inf};
    std::vector<double> e(x.size()), l(x.size());
    exp_of_values(x.data(), e.data(), static_cast<int>(x.size()));
    log_of_values(x.data(), l.data(), static_cast<int>(x.size()));
    for (std::size_t i = 0; i < x.size(); ++i) {
        expect_close(e[i], std::exp(x[i]), "exp(" + std::to_string(x[i]) + ")");
        expect_close(l[i], std::log(x[i]), "ln(" + std::to_string(x[i]) + ")");
    }
    // NaN stays NaN (the vector exp alone gives 0 for it), in every lane.
    const std::vector<double> nans(9, nan);
    std::vector<double> out(nans.size(), 1.0);
    exp_of_values(nans.data(), out.data(), static_cast<int>(nans.size()));
    for (double v : out) EXPECT_TRUE(std::isnan(v)) << "exp(NaN) = " << v;
    out.assign(nans.size(), 1.0);
    log_of_values(nans.data(), out.data(), static_cast<int>(nans.size()));
    for (double v : out) EXPECT_TRUE(std::isnan(v)) << "ln(NaN) = " << v;
}

// A column of n channels with values like those of a fit, and some a trial
// vector can reach: negative absorption, omega_b at its limit 1 and below -1,
// a vanishing bottom weight and a sum a + bb of 0.
struct Column {
    std::vector<double> a, bb, omega_b, R_deep, Kd, Ku_W, Ku_B, value;
    std::array<std::vector<double>, 6> albedo;
    ShallowChannels c;
    explicit Column(int n)
        : a(n), bb(n), omega_b(n), R_deep(n), Kd(n), Ku_W(n), Ku_B(n), value(n) {
        for (auto& spectrum : albedo) spectrum.resize(n);
        for (int i = 0; i < n; ++i) {
            a[i] = i % 7 == 2 ? -0.43 : 0.018 + 0.029 * i;
            bb[i] = i % 17 == 9 ? -a[i] : 0.0021 + 0.00037 * (i % 23);
            omega_b[i] = i % 11 == 3 ? 1.0 : i % 13 == 5 ? -1.5 : 0.001 + 0.37 * std::sin(0.1 * i) * std::sin(0.1 * i);
            R_deep[i] = 0.002 + 0.0001 * i;
            for (int t = 0; t < 6; ++t) albedo[t][i] = 0.03 + 0.002 * ((i + 3 * t) % 5) + 0.01 * t;
        }
        c.albedo_weight = {0.31 * 0.6, 0.31 * 0.3, 0, 0.31 * 1e-7, 0.31 * 0.1, 0.31 * 0.05};
        c.ld = 1.0546;
        c.mu_v = 0.93;
        c.cW1 = 3.523;
        c.cW2 = 0.1625;
        c.cB1 = 2.834;
        c.cB2 = -0.0412;
        c.mu_s = 0.87;
        c.A1 = 1.1576;
        c.A2 = 1.0389;
        c.d = 2.7;
    }
    int size() const { return static_cast<int>(a.size()); }
    // The inputs of channel i of other at channel j.
    void take(const Column& other, int i, int j) {
        a[j] = other.a[i];
        bb[j] = other.bb[i];
        omega_b[j] = other.omega_b[i];
        R_deep[j] = other.R_deep[i];
        for (int t = 0; t < 6; ++t) albedo[t][j] = other.albedo[t][i];
    }
    const Column& run() {
        c.a = a.data();
        c.bb = bb.data();
        c.omega_b = omega_b.data();
        c.R_deep = R_deep.data();
        for (int t = 0; t < 6; ++t) c.albedo[t] = albedo[t].data();
        c.Kd = Kd.data();
        c.Ku_W = Ku_W.data();
        c.Ku_B = Ku_B.data();
        c.value = value.data();
        shallow_channels(c, size());
        return *this;
    }
};

// The scalar formulas of the per-channel model at channel i of col.
struct ScalarChannel {
    double Kd, ab, R_B, Ku_W, Ku_B, R;
    ScalarChannel(const Column& col, int i) {
        const ShallowChannels& c = col.c;
        Kd = c.ld * (col.a[i] + col.bb[i]) / c.mu_s;
        ab = (col.a[i] + col.bb[i]) / c.mu_v;
        R_B = 0;
        for (int t = 0; t < 6; ++t) R_B += c.albedo_weight[t] * col.albedo[t][i];
        Ku_W = upwelling_attenuation(ab, col.omega_b[i], c.cW1, c.cW2, c.mu_s);
        Ku_B = upwelling_attenuation(ab, col.omega_b[i], c.cB1, c.cB2, c.mu_s);
        R = shallow_water_reflectance(col.R_deep[i], c.A1, c.A2, Kd, Ku_W, R_B, Ku_B, c.d);
    }
};

TEST(ShallowExponentials, ColumnFollowsTheScalarFormulas) {
    Column col(37);
    col.run();
    for (int i = 0; i < col.size(); ++i) {
        const std::string at = "channel " + std::to_string(i);
        const ScalarChannel want(col, i);
        // Without exp and log: the same operations, the same bits.
        EXPECT_TRUE(same_bits(col.Kd[i], want.Kd)) << "Kd, " << at << ": " << col.Kd[i] << " / " << want.Kd;
        expect_close(col.Ku_W[i], want.Ku_W, "Ku_W, " + at);
        expect_close(col.Ku_B[i], want.Ku_B, "Ku_B, " + at);
        // exp and log each round once: the reflectance may differ by a few more units.
        if (std::isnan(want.R))
            EXPECT_TRUE(std::isnan(col.value[i])) << at;
        else
            EXPECT_LE(std::fabs(col.value[i] - want.R), 1e-14 * std::fabs(want.R)) << at;
    }
}

// With the exponentials of the C library taken as the vector routines give
// them, every other operation of the column is that of the scalar formula:
// the bottom term alone (no attenuation: d = 0, and A1 = 0) is the bottom
// mixture bit for bit, and the Kd of irradiance (mu_v = 1) too.
TEST(ShallowExponentials, BottomMixtureAndAttenuationAreThoseOfTheScalarCode) {
    Column col(41);
    col.c.d = 0;
    col.c.A1 = 0;
    col.c.A2 = 1;
    col.c.mu_v = 1;
    for (int i = 0; i < col.size(); ++i) col.R_deep[i] = 0;
    col.run();
    int mixtures = 0;
    for (int i = 0; i < col.size(); ++i) {
        const ScalarChannel want(col, i);
        EXPECT_TRUE(same_bits(col.Kd[i], want.Kd)) << "channel " << i;
        // omega_b below -1 has no logarithm: NaN on both sides.
        if (std::isnan(want.R)) {
            EXPECT_TRUE(std::isnan(col.value[i])) << "channel " << i;
            continue;
        }
        EXPECT_TRUE(same_bits(want.R, want.R_B)) << "channel " << i;
        EXPECT_TRUE(same_bits(col.value[i], want.R_B)) << "channel " << i << ": " << col.value[i] << " / " << want.R_B;
        ++mixtures;
    }
    EXPECT_GT(mixtures, 30);
}

bool same_column(const Column& a, const Column& b, int i, int j) {
    return same_bits(a.Kd[i], b.Kd[j]) && same_bits(a.Ku_W[i], b.Ku_W[j]) &&
           same_bits(a.Ku_B[i], b.Ku_B[j]) && same_bits(a.value[i], b.value[j]);
}

TEST(ShallowExponentials, EachChannelAloneGetsTheBitsItGetsAmongAll) {
    // More channels than one block of the stages, and a partial last vector.
    Column all(601);
    all.run();
    for (int i = 0; i < all.size(); ++i) {
        Column one(1);
        one.take(all, i, 0);
        one.run();
        EXPECT_TRUE(same_column(all, one, i, 0)) << "channel " << i;
    }
    // And within a few channels, at every position of a vector.
    for (int i = 0; i + 5 <= all.size(); i += 61) {
        Column few(5);
        for (int j = 0; j < 5; ++j) few.take(all, i + j, j);
        few.run();
        for (int j = 0; j < 5; ++j) EXPECT_TRUE(same_column(all, few, i + j, j)) << "channel " << i + j;
    }
}

// The value may be written over the deep-water values, as the passes do.
TEST(ShallowExponentials, ValueInPlaceOfTheDeepWaterValues) {
    Column apart(23);
    apart.run();
    Column in_place(23);
    in_place.c.a = in_place.a.data();
    in_place.c.bb = in_place.bb.data();
    in_place.c.omega_b = in_place.omega_b.data();
    in_place.c.R_deep = in_place.R_deep.data();
    for (int t = 0; t < 6; ++t) in_place.c.albedo[t] = in_place.albedo[t].data();
    in_place.c.Kd = in_place.Kd.data();
    in_place.c.Ku_W = in_place.Ku_W.data();
    in_place.c.Ku_B = in_place.Ku_B.data();
    in_place.c.value = in_place.R_deep.data();
    shallow_channels(in_place.c, in_place.size());
    for (int i = 0; i < 23; ++i) EXPECT_TRUE(same_bits(in_place.R_deep[i], apart.value[i])) << "channel " << i;
}

TEST(ShallowExponentials, EveryDispatchedInstructionSetGivesTheSameBits) {
    const std::vector<std::int64_t> targets = shallow_column_targets();
    if (targets.size() < 2) GTEST_SKIP() << "this processor runs one instruction set of the routines";
    // Enough channels that an exp or log of other rounding shows somewhere.
    const int n = 1300;
    Column reference(n);
    use_shallow_column_target(targets.front());
    reference.run();
    for (std::size_t t = 1; t < targets.size(); ++t) {
        use_shallow_column_target(targets[t]);
        Column other(n);
        other.run();
        for (int i = 0; i < n; ++i)
            EXPECT_TRUE(same_column(reference, other, i, i))
                << "target " << targets[t] << " against " << targets.front() << ", channel " << i;
    }
    use_shallow_column_target(0);
}

}  // namespace
}  // namespace tavo
