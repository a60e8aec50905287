// The vector kernels of the per-channel passes. The shallow-water stages:
// the C library's exponentials to within rounding and its special values,
// the same bits on every dispatched instruction set, and each channel
// independent of its neighbours. The optics and the deep-water values: the
// scalar code's values bit for bit, alone and among all channels.

#include "fit/per_channel_shallow.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "model/formulas.h"
#include "tests/support/vector_targets.h"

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

// On every instruction set the routines are dispatched to here: the last
// partial vector of 13 and of 9 values runs in narrower registers on some.
TEST(ShallowExponentials, ExpAndLogAreThoseOfTheCLibrary) {
    const test::EachVectorTarget each;
    for (const std::int64_t target : each.targets()) {
        const std::string on = " on " + each.use(target);
        // Ordinary arguments of the column and every special value; 13 values,
        // so that the last vector is a partial one on every width.
        const std::vector<double> x = {-745.2, -708.5, -30, -0.7, -1e-300, 0,      1e-300,
                                       0.5,    1,      2.5, 709.9,  inf,     -inf};
        std::vector<double> e(x.size()), l(x.size());
        exp_of_values(x.data(), e.data(), static_cast<int>(x.size()));
        log_of_values(x.data(), l.data(), static_cast<int>(x.size()));
        for (std::size_t i = 0; i < x.size(); ++i) {
            expect_close(e[i], std::exp(x[i]), "exp(" + std::to_string(x[i]) + ")" + on);
            expect_close(l[i], std::log(x[i]), "ln(" + std::to_string(x[i]) + ")" + on);
        }
        // NaN stays NaN (the vector exp alone gives 0 for it), in every lane.
        const std::vector<double> nans(9, nan);
        std::vector<double> out(nans.size(), 1.0);
        exp_of_values(nans.data(), out.data(), static_cast<int>(nans.size()));
        for (double v : out) EXPECT_TRUE(std::isnan(v)) << "exp(NaN) = " << v << on;
        out.assign(nans.size(), 1.0);
        log_of_values(nans.data(), out.data(), static_cast<int>(nans.size()));
        for (double v : out) EXPECT_TRUE(std::isnan(v)) << "ln(NaN) = " << v << on;
    }
}

// exp and log of every instruction set give the bits of the best one over
// their whole range: where the processor has no fused multiply-add the
// polynomials emulate it, and a product and a sum rounded apart would give
// other last bits in about one value of a thousand. Arguments of every
// magnitude, subnormal ones and the ends of the range among them.
TEST(ShallowExponentials, ExpAndLogHaveTheSameBitsOnEveryTargetOverTheirRange) {
    const test::EachVectorTarget each;
    const std::vector<std::int64_t>& targets = each.targets();
    if (targets.size() < 2) GTEST_SKIP() << "this process runs one instruction set of the routines";
    std::vector<double> x;
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    const auto next = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    // exp: uniform over -1100..750, and of every magnitude from 1e-320 on.
    for (int i = 0; i < 100000; ++i) x.push_back(-1100.0 + 1850.0 * static_cast<double>(next() >> 11) * 0x1p-53);
    for (int i = 0; i < 50000; ++i) {
        double v;
        const std::uint64_t bits = next() & 0x3FFFFFFFFFFFFFFFu;  // |v| below 2
        std::memcpy(&v, &bits, sizeof v);
        x.push_back((i % 2 ? -1 : 1) * v);
    }
    // log: every positive double's bit pattern is equally likely, subnormals included.
    std::vector<double> u;
    for (int i = 0; i < 150000; ++i) {
        double v;
        const std::uint64_t bits = next() & 0x7FEFFFFFFFFFFFFFu;
        std::memcpy(&v, &bits, sizeof v);
        u.push_back(v);
    }
    for (const double v : {0x1p-1074, 0x1p-1022, 1.0, 1.0 + 0x1p-52, 1.0 - 0x1p-53, 0x1.fffffffffffffp1023})
        u.push_back(v);
    const int nx = static_cast<int>(x.size()), nu = static_cast<int>(u.size());
    std::vector<double> e_best(x.size()), l_best(u.size()), e(x.size()), l(u.size());
    const std::string best = each.use(targets.front());
    exp_of_values(x.data(), e_best.data(), nx);
    log_of_values(u.data(), l_best.data(), nu);
    for (std::size_t t = 1; t < targets.size(); ++t) {
        const std::string name = each.use(targets[t]);
        exp_of_values(x.data(), e.data(), nx);
        log_of_values(u.data(), l.data(), nu);
        int differing = 0;
        for (int i = 0; i < nx && differing < 5; ++i)
            if (!same_bits(e[i], e_best[i]))
                ADD_FAILURE() << name << " against " << best << ": exp(" << x[i] << ") = " << e[i] << " / "
                              << e_best[i] << (++differing == 5 ? " (and maybe more)" : "");
        for (int i = 0; i < nu && differing < 10; ++i)
            if (!same_bits(l[i], l_best[i]))
                ADD_FAILURE() << name << " against " << best << ": ln(" << u[i] << ") = " << l[i] << " / "
                              << l_best[i] << (++differing == 10 ? " (and maybe more)" : "");
    }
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
    // And among a few channels, at every position of a vector and with a
    // last partial vector of every length (up to 8 lanes).
    for (int size = 2; size <= 17; ++size)
        for (int i = 0; i + size <= all.size(); i += 59) {
            Column few(size);
            for (int j = 0; j < size; ++j) few.take(all, i + j, j);
            few.run();
            for (int j = 0; j < size; ++j)
                EXPECT_TRUE(same_column(all, few, i + j, j)) << "channel " << i + j << " among " << size;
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

// ---- The optics and the deep-water values: no exp or log, so every value is
// the scalar formula's bit for bit ----

// A table of channels with the values of a fit and those a trial vector can
// reach: negative concentrations and absorption, a + bb and a within 1e-12
// of 0 (the guarded divisor), omega_b above 1, bb within 1e-12 of 0, and
// infinite and NaN inputs.
struct OpticsTable {
    int n;
    std::array<std::vector<double>, 13> in;  // aP[0..5], aY, aD, aW, daW_dT, bbW, bX, bb_Mie
    std::vector<double> aPh, a, bb, omega_b, fluorescence, factor, value;
    OpticsChannels c;
    explicit OpticsTable(int n_) : n(n_), aPh(n), a(n), bb(n), omega_b(n), fluorescence(n), factor(n), value(n) {
        for (auto& spectrum : in) spectrum.resize(n);
        for (int i = 0; i < n; ++i) {
            for (int t = 0; t < 6; ++t) in[t][i] = 0.01 * (t + 1) * (1 + std::sin(0.37 * i + t));
            in[6][i] = std::exp(-0.014 * i);                // aY
            in[7][i] = 0.5 * std::exp(-0.011 * i);          // aD
            in[8][i] = i % 9 == 4 ? -0.2 : 0.001 * i;       // aW
            in[9][i] = 1e-4 * std::cos(0.05 * i);           // daW_dT
            in[10][i] = 0.0019 * std::pow(500.0 / (400 + i), 4.3);  // bbW
            in[11][i] = 1 + 0.001 * i;                      // bX
            in[12][i] = std::pow(550.0 / (400 + i), 0.9);   // bb_Mie
            fluorescence[i] = i % 5 == 1 ? 0 : 1e-5 * i;
        }
        c.C = {1.7, 0, 0.3, -0.02, 0, 0.1};
        c.C_Y = 0.26;
        c.C_D = -0.04;
        c.dT = 1.5;
        c.X_bb_X = 0.6 * 0.0086;
        c.C_Mie = 0.2;
    }
    // Channel i made to hit a special case of the formulas.
    void special(int i, int kind) {
        switch (kind) {
            case 0:  // a + bb exactly 0: the divisor guarded (bb / a alike with a = -bb)
                for (int t = 0; t < 13; ++t) in[t][i] = 0;
                in[10][i] = 1e-13;
                in[8][i] = -1e-13;
                break;
            case 1:  // omega_b above 1 (bb/(a+bb) = 2): a = -bb/2
            case 6:  // omega_b above 1 (bb/a = 2): a = bb/2
                for (int t = 0; t < 13; ++t) in[t][i] = 0;
                in[10][i] = 0.004;
                in[8][i] = kind == 1 ? -0.002 : 0.002;
                break;
            case 2:  // no backscattering
                in[10][i] = 0;
                in[11][i] = 0;
                in[12][i] = 0;
                break;
            case 3: in[8][i] = std::numeric_limits<double>::infinity(); break;
            case 4: in[0][i] = nan; break;
            case 5: in[10][i] = 5e-13; break;  // |bb| <= 1e-12 with the rest 0
        }
        if (kind == 5) {
            in[11][i] = 0;
            in[12][i] = 0;
        }
    }
    void run(bool with_backscattering, bool over_a_bb) {
        for (int t = 0; t < 6; ++t) c.aP[t] = in[t].data();
        c.aY = in[6].data();
        c.aD = in[7].data();
        c.aW = in[8].data();
        c.daW_dT = in[9].data();
        c.bbW = in[10].data();
        c.bX = in[11].data();
        c.bb_Mie = in[12].data();
        c.omega_over_a_bb = over_a_bb;
        c.aPh = aPh.data();
        c.a = a.data();
        c.bb = with_backscattering ? bb.data() : nullptr;
        c.omega_b = omega_b.data();
        optics_channels(c, n);
    }
    DeepChannels deep(bool radiance) {
        DeepChannels dc;
        dc.p = radiance ? std::array<double, 5>{0, 0.0512, 4.6659, -7.8387, 5.4571}
                        : std::array<double, 5>{0, 0.1034, 3.3586, -6.5358, 4.6638};
        dc.path_1 = radiance ? 1.0 + 0.1098 / 0.87 : 1.0 + 0.4182 / 0.87;
        dc.path_2 = radiance ? 1.0 + 0.4021 / 0.93 : 1;
        dc.zero_without_bb = radiance;
        dc.fluorescence_factor = radiance ? 1 : 0.3 * 3.14159;
        dc.omega_b = omega_b.data();
        dc.bb = bb.data();
        dc.fluorescence = fluorescence.data();
        dc.factor = factor.data();
        dc.value = value.data();
        return dc;
    }
};

// The scalar code of calc_a_k, calc_bb_k and omega_b_k at channel i.
struct ScalarOptics {
    double aPh, a, bb, omega_b;
    ScalarOptics(const OpticsTable& t, int i, bool over_a_bb) {
        const OpticsChannels& c = t.c;
        aPh = 0;
        for (int k = 0; k < 6; ++k) aPh += c.C[k] * t.in[k][i];
        a = absorption_with_water(aPh + c.C_Y * t.in[6][i] + c.C_D * t.in[7][i], t.in[8][i], c.dT, t.in[9][i]);
        // X and bb_X as total_backscattering takes them: X bb_X first.
        bb = total_backscattering(t.in[10][i], 1.0, c.X_bb_X, t.in[11][i], c.C_Mie, t.in[12][i]);
        omega_b = bb / guard_divisor(over_a_bb ? a + bb : a);
        if (omega_b > 1) omega_b = 1;
    }
};

bool same_or_both_nan(double a, double b) { return same_bits(a, b) || (std::isnan(a) && std::isnan(b)); }

OpticsTable optics_table(int n) {
    OpticsTable t(n);
    for (int i = 0; i < n; ++i)
        if (i % 7 == 3) t.special(i, (i / 7) % 7);
    return t;
}

TEST(OpticsKernel, EveryChannelIsTheScalarCodeAloneAndAmongAll) {
    for (const bool over_a_bb : {true, false})
        for (const bool with_bb : {true, false}) {
            const std::string form = std::string(over_a_bb ? "bb/(a+bb)" : "bb/a") + (with_bb ? "" : ", absorption only");
            OpticsTable all = optics_table(301);
            all.run(with_bb, over_a_bb);
            int guarded = 0, limited = 0;
            for (int i = 0; i < all.n; ++i) {
                const ScalarOptics want(all, i, over_a_bb);
                const std::string at = form + ", channel " + std::to_string(i);
                EXPECT_TRUE(same_or_both_nan(all.aPh[i], want.aPh)) << at;
                EXPECT_TRUE(same_or_both_nan(all.a[i], want.a)) << at << ": " << all.a[i] << " / " << want.a;
                if (with_bb) {
                    EXPECT_TRUE(same_or_both_nan(all.bb[i], want.bb)) << at;
                    EXPECT_TRUE(same_or_both_nan(all.omega_b[i], want.omega_b))
                        << at << ": " << all.omega_b[i] << " / " << want.omega_b;
                    if (std::fabs(over_a_bb ? want.a + want.bb : want.a) < 1e-12) ++guarded;
                    if (want.omega_b == 1) ++limited;
                }
                // One channel alone: the same bits.
                OpticsTable one(1);
                for (int k = 0; k < 13; ++k) one.in[k][0] = all.in[k][i];
                one.c = all.c;
                one.run(with_bb, over_a_bb);
                EXPECT_TRUE(same_bits(one.aPh[0], all.aPh[i]) && same_bits(one.a[0], all.a[i])) << at << " alone";
                if (with_bb) {
                    EXPECT_TRUE(same_bits(one.bb[0], all.bb[i]) && same_bits(one.omega_b[0], all.omega_b[i]))
                        << at << " alone";
                }
            }
            if (with_bb) {
                EXPECT_GT(guarded, 0) << form;
                EXPECT_GT(limited, 0) << form;
            }
        }
}

TEST(OpticsKernel, AbsorptionOnlyLeavesBackscatteringAndOmegaAlone) {
    OpticsTable t = optics_table(13);
    t.bb.assign(13, -7.0);
    t.omega_b.assign(13, -7.0);
    t.run(false, true);
    for (int i = 0; i < 13; ++i) {
        EXPECT_EQ(t.bb[i], -7.0);
        EXPECT_EQ(t.omega_b[i], -7.0);
    }
}

TEST(DeepKernel, EveryChannelIsTheScalarCodeAloneAndAmongAll) {
    for (const bool radiance : {true, false}) {
        OpticsTable all = optics_table(157);
        all.run(true, true);
        const DeepChannels dc = all.deep(radiance);
        deep_channels(dc, all.n);
        int zero = 0;
        for (int i = 0; i < all.n; ++i) {
            const std::string at = std::string(radiance ? "f_rs" : "f") + ", channel " + std::to_string(i);
            // R_deep_k (f model 4) and Rrs_deep_k (f_rs model 0).
            const double w = all.omega_b[i];
            const double factor = radiance && std::fabs(all.bb[i]) <= 1e-12
                                      ? 0.0
                                      : albert_mobley_cubic(dc.p, w) * dc.path_1 * dc.path_2;
            const double value = deep_water_reflectance(factor, w, dc.fluorescence_factor * all.fluorescence[i]);
            EXPECT_TRUE(same_or_both_nan(all.factor[i], factor)) << at << ": " << all.factor[i] << " / " << factor;
            EXPECT_TRUE(same_or_both_nan(all.value[i], value)) << at << ": " << all.value[i] << " / " << value;
            if (factor == 0) ++zero;
            OpticsTable one(1);
            one.omega_b[0] = w;
            one.bb[0] = all.bb[i];
            one.fluorescence[0] = all.fluorescence[i];
            DeepChannels alone = one.deep(radiance);
            deep_channels(alone, 1);
            EXPECT_TRUE(same_bits(one.factor[0], all.factor[i]) && same_bits(one.value[0], all.value[i]))
                << at << " alone";
        }
        if (radiance) {
            EXPECT_GT(zero, 0) << "no channel without backscattering";
        }
    }
}

TEST(ShallowExponentials, EveryDispatchedInstructionSetGivesTheSameBits) {
    const test::EachVectorTarget each;
    const std::vector<std::int64_t>& targets = each.targets();
    if (targets.size() < 2) GTEST_SKIP() << "this process runs one instruction set of the routines";
    // Enough channels that an exp or log of other rounding shows somewhere.
    const int n = 1300;
    Column reference(n);
    const std::string best = each.use(targets.front());
    reference.run();
    for (std::size_t t = 1; t < targets.size(); ++t) {
        const std::string name = each.use(targets[t]);
        Column other(n);
        other.run();
        for (int i = 0; i < n; ++i)
            EXPECT_TRUE(same_column(reference, other, i, i)) << name << " against " << best << ", channel " << i;
    }
}

}  // namespace
}  // namespace tavo
