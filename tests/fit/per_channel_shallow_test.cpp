// The vectorised exponentials of the shallow-water stages: the C library's
// values to within rounding and its special values, the same bits on every
// dispatched instruction set, and each channel independent of its neighbours.

#include "fit/per_channel_shallow.h"

#include <gtest/gtest.h>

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
// vector can reach: negative absorption, omega_b at its limit 1 and below -1.
struct Column {
    std::vector<double> omega_b, ab, Kd, R_deep, R_B, Ku_W, Ku_B, value;
    ShallowColumn c;
    explicit Column(int n)
        : omega_b(n), ab(n), Kd(n), R_deep(n), R_B(n), Ku_W(n), Ku_B(n), value(n) {
        for (int i = 0; i < n; ++i) {
            omega_b[i] = i % 11 == 3 ? 1.0 : i % 13 == 5 ? -1.5 : 0.001 + 0.37 * std::sin(0.1 * i) * std::sin(0.1 * i);
            ab[i] = i % 7 == 2 ? -0.4 : 0.02 + 0.03 * i;
            Kd[i] = 0.05 + 0.011 * i;
            R_deep[i] = 0.002 + 0.0001 * i;
            R_B[i] = 0.03 + 0.002 * (i % 5);
        }
        c.cW1 = 3.523;
        c.cW2 = 0.1625;
        c.cB1 = 2.834;
        c.cB2 = -0.0412;
        c.mu_s = 0.87;
        c.A1 = 1.1576;
        c.A2 = 1.0389;
        c.d = 2.7;
    }
    const Column& run() {
        c.omega_b = omega_b.data();
        c.ab = ab.data();
        c.Kd = Kd.data();
        c.R_deep = R_deep.data();
        c.R_B = R_B.data();
        c.Ku_W = Ku_W.data();
        c.Ku_B = Ku_B.data();
        c.value = value.data();
        shallow_column(c, static_cast<int>(omega_b.size()));
        return *this;
    }
};

TEST(ShallowExponentials, ColumnFollowsTheScalarFormulas) {
    Column col(37);
    col.run();
    const ShallowColumn& c = col.c;
    for (int i = 0; i < 37; ++i) {
        const std::string at = "channel " + std::to_string(i);
        const double Ku_W = upwelling_attenuation(col.ab[i], col.omega_b[i], c.cW1, c.cW2, c.mu_s);
        const double Ku_B = upwelling_attenuation(col.ab[i], col.omega_b[i], c.cB1, c.cB2, c.mu_s);
        expect_close(col.Ku_W[i], Ku_W, "Ku_W, " + at);
        expect_close(col.Ku_B[i], Ku_B, "Ku_B, " + at);
        // exp and log each round once: the reflectance may differ by a few more units.
        const double R = shallow_water_reflectance(col.R_deep[i], c.A1, c.A2, col.Kd[i], Ku_W,
                                                   col.R_B[i], Ku_B, c.d);
        if (std::isnan(R))
            EXPECT_TRUE(std::isnan(col.value[i])) << at;
        else
            EXPECT_LE(std::fabs(col.value[i] - R), 1e-14 * std::fabs(R)) << at;
    }
}

bool same_column(const Column& a, const Column& b, int i, int j) {
    return same_bits(a.Ku_W[i], b.Ku_W[j]) && same_bits(a.Ku_B[i], b.Ku_B[j]) &&
           same_bits(a.value[i], b.value[j]);
}

TEST(ShallowExponentials, EachChannelAloneGetsTheBitsItGetsAmongAll) {
    Column all(37);
    all.run();
    for (int i = 0; i < 37; ++i) {
        Column one(1);
        one.omega_b[0] = all.omega_b[i];
        one.ab[0] = all.ab[i];
        one.Kd[0] = all.Kd[i];
        one.R_deep[0] = all.R_deep[i];
        one.R_B[0] = all.R_B[i];
        one.run();
        EXPECT_TRUE(same_column(all, one, i, 0)) << "channel " << i;
    }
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
