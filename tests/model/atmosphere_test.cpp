/*
 * Checks the atmosphere model that turns sun position, aerosol, gas and pressure settings of a
 * State into transmittances and downwelling irradiance. ClearSky recomputes the expected values
 * for one channel from the inputs alone, and the tests compare them with what Atmosphere stored in
 * the State. The single steps share their results through that State, so air mass and aerosol
 * scalars must be computed before the transmittances that use them, while calc_Ed drives the whole
 * chain. Further tests cover guards against division by zero and overflow, smoothing, the state
 * that calc_Ed must preserve, and the reuse of earlier results.
 */
#include "model/atmosphere.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "model_fixture.h"

namespace tavo {
namespace {

using test::demo_state;

constexpr double pi = 3.141592653589793;

// The clear-sky model of Gregg and Carder (1990) at one channel, written out
// from its equations for the tests.
struct ClearSky {
    // Everything here is for one channel and unsmoothed, which is why tests that compare with it
    // set dsmpl to 0.
    double omega_a, F_a, M, Mp, M_oz;
    double T_r, tau_a, T_as, T_aa, T_O2, T_O3, T_wv;
    double Edd0, Edsr0, Edsa0;  // above the surface, without f_dd and f_ds

    // Reads only inputs (parameters, session, options and the given spectra), not the scalars or
    // transmittances Atmosphere stores, so an error there cannot leak into the expected value. The
    // sun angle must stay below 96.07995 degrees, or the power in M has no finite real value.
    ClearSky(const State& s, int k) {
        const double sun = s.params.sun.fw, th = sun * pi / 180, c = std::cos(th);
        omega_a = (0.972 - 0.0032 * s.session.AM) * std::exp(3.06e-4 * s.session.RH);
        const double alpha = s.params.alpha.fw;
        // Linear in alpha between two fixed ends: alpha 0.6 gives 0.18 + 0.08502 = 0.26502. At 1.2
        // the line reaches 0.35004, so there is a tiny step down to 0.35 just above it.
        const double u = alpha < 0 ? 0.18 : alpha > 1.2 ? 0.35 : 0.18 + 0.1417 * alpha;
        const double B3 = std::log(u);
        const double B1 = B3 * (1.459 + B3 * (0.1595 + 0.4129 * B3));
        const double B2 = B3 * (0.0783 + B3 * (-0.3824 - 0.5874 * B3));
        F_a = 1 - 0.5 * std::exp((B1 + B2 * c) * c);
        M = 1 / (c + 0.50572 * std::pow(96.07995 - sun, -1.6364));
        // Pressure scales the path for Rayleigh scattering and oxygen; water vapour and aerosol
        // use the plain M and ozone its own M_oz. At 980 hPa the factor is about 0.967.
        Mp = M * s.session.P / 1013.25;
        M_oz = 1.0035 / std::sqrt(c * c + 0.007);
        const double l = s.spectra.spec_lambda->y[k];
        // The Rayleigh formula wants micrometres. At 500 nm L is 0.25, the denominator is 7.2275 -
        // 0.3338 = 6.8938, and a path Mp of 1 gives a transmittance of about 0.865.
        const double L = (l / 1000) * (l / 1000);
        T_r = std::exp(-Mp / (115.6406 * L * L - 1.335 * L));
        tau_a = s.params.beta.fw * std::pow(l / s.model_options.lambda_a, -alpha);
        T_as = std::exp(-omega_a * tau_a * M);
        T_aa = std::exp(-(1 - omega_a) * tau_a * M);
        const double x2 = s.spectra.spec_a_O2->y[k] * Mp;
        T_O2 = std::exp(-1.41 * x2 / std::pow(1 + 118.3 * x2, 0.45));
        T_O3 = std::exp(-s.spectra.spec_a_O3->y[k] * M_oz * s.params.H_oz.fw);
        const double xw = s.spectra.spec_a_wv->y[k] * s.params.WV.fw * M;
        T_wv = std::exp(-0.2385 * xw / std::pow(1 + 20.07 * xw, 0.45));
        // The cosine projects the extraterrestrial beam onto a horizontal surface; the three parts
        // below share this factor.
        const double E = s.spectra.spec_E0->y[k] * s.run.sun_earth_dist_factor * c;
        Edd0 = E * T_r * T_aa * T_O2 * T_O3 * T_wv * T_as;
        // The diffuse parts are fed by what scattering takes out of the beam: 1 - T_r^0.95 for
        // Rayleigh and 1 - T_as for aerosol, the latter weighted with the forward share F_a. With
        // no scattering both become 0.
        Edsr0 = 0.5 * E * T_aa * T_O2 * T_O3 * T_wv * (1 - std::pow(T_r, 0.95));
        Edsa0 = E * T_aa * T_O2 * T_O3 * T_wv * std::pow(T_r, 1.5) * (1 - T_as) * F_a;
    }
};

TEST(Atmosphere, AerosolAndAirMassScalars) {
    struct Case {
        double alpha, sun;
        uint8_t AM;
        double RH;
        double u;  // 1 - <cos> of the phase function
    };
    // The alpha values sit on both sides of the limits 0 and 1.2. The value 1.2 itself still
    // belongs to the linear part and gives 0.35004, while 1.2000001 gives 0.35; the tight
    // tolerance on F_a keeps the two apart.
    const Case cases[] = {
        {-0.1, 0, 1, 60, 1 - 0.82},
        {0, 30, 1, 60, 0.18},
        {0.6, 45, 3, 80, 0.18 + 0.1417 * 0.6},
        {1.2, 60, 1, 0, 0.18 + 0.1417 * 1.2},
        {1.2000001, 60, 2, 60, 0.35},
        {3, 80, 1, 99, 0.35},
    };
    for (const auto& c : cases) {
        auto s = demo_state();
        s->params.alpha.fw = c.alpha;
        s->params.sun.fw = c.sun;
        s->session.AM = c.AM;
        s->session.RH = c.RH;
        Atmosphere atm{*s};
        atm.calc_omega_a();
        atm.calc_F_a();
        atm.calc_M();
        atm.calc_M_oz();
        const double cs = std::cos(c.sun * pi / 180);
        const double B3 = std::log(c.u);
        const double B1 = B3 * (1.459 + B3 * (0.1595 + 0.4129 * B3));
        const double B2 = B3 * (0.0783 + B3 * (-0.3824 - 0.5874 * B3));
        EXPECT_NEAR(s->model.omega_a, (0.972 - 0.0032 * c.AM) * std::exp(3.06e-4 * c.RH), 1e-15);
        EXPECT_NEAR(s->model.F_a, 1 - 0.5 * std::exp((B1 + B2 * cs) * cs), 1e-14) << c.alpha;
        EXPECT_NEAR(s->model.M, 1 / (cs + 0.50572 * std::pow(96.07995 - c.sun, -1.6364)), 1e-13);
        EXPECT_NEAR(s->model.M_oz, 1.0035 / std::sqrt(cs * cs + 0.007), 1e-14);
    }
    // Overhead sun.
    auto s = demo_state();
    s->params.sun.fw = 0;
    Atmosphere{*s}.calc_M();
    // The correction term is small but not zero at the zenith, so M comes out near 0.9997 and not
    // exactly 1.
    EXPECT_DOUBLE_EQ(s->model.M, 1 / (1 + 0.50572 * std::pow(96.07995, -1.6364)));
}

TEST(Atmosphere, SunBelowTheAirMassFormulaTakesThePlaneParallelPath) {
    auto s = demo_state();
    // At 96.07995 the base of the power is 0 and at 100 it is negative, which would give infinity
    // and NaN inside the formula. The plain 1 / cos is used for both; at 100 degrees it is finite
    // but negative, about -5.76.
    for (double sun : {96.07995, 100.0}) {
        s->params.sun.fw = sun;
        Atmosphere{*s}.calc_M();
        EXPECT_TRUE(std::isfinite(s->model.M));
        EXPECT_DOUBLE_EQ(s->model.M, 1 / std::cos(sun * pi / 180));
    }
}

TEST(Atmosphere, IrradianceAboveWaterFollowsTheClearSkyModel) {
    auto s = demo_state();
    // Smoothing would mix neighbouring channels into the result, and ClearSky knows only the one
    // channel.
    s->model_options.dsmpl = 0;
    // f_dd and f_ds get different values, neither of them 1, so a swapped or forgotten factor
    // changes the result.
    s->params.f_dd.fw = 0.9;
    s->params.f_ds.fw = 1.1;
    s->session.P = 980;
    s->params.sun.fw = 50;
    test::mark_unused_channels(*s);
    Atmosphere{*s}.calc_Ed();
    for (int k : {1, 101, 201, 301, 463, 521, 641}) {  // 300 .. 940 nm with gas bands
        const ClearSky c(*s, k);
        // f_dd is already contained in the stored Edd, while Edsr and Edsa are stored without
        // f_ds; that factor enters only when they are summed into Eds.
        const double Edd = 0.9 * c.Edd0, Edsr = c.Edsr0, Edsa = c.Edsa0;
        const double Eds = 1.1 * Edsr + 1.1 * Edsa;
        const double rel = 1e-12;
        EXPECT_NEAR(s->spectra.spec_T_r->y[k], c.T_r, rel * c.T_r) << k;
        EXPECT_NEAR(s->spectra.spec_tau_a->y[k], c.tau_a, rel * c.tau_a);
        EXPECT_NEAR(s->spectra.spec_T_as->y[k], c.T_as, rel);
        EXPECT_NEAR(s->spectra.spec_T_aa->y[k], c.T_aa, rel);
        EXPECT_NEAR(s->spectra.spec_T_O2->y[k], c.T_O2, rel);
        EXPECT_NEAR(s->spectra.spec_T_O3->y[k], c.T_O3, rel);
        EXPECT_NEAR(s->spectra.spec_T_wv->y[k], c.T_wv, rel);
        // The tiny absolute term keeps the tolerance above zero even for a channel whose expected
        // irradiance is 0.
        EXPECT_NEAR(s->spectra.spec_Edd->y[k], Edd, rel * Edd + 1e-300);
        EXPECT_NEAR(s->spectra.spec_Edsr->y[k], Edsr, rel * Edsr + 1e-300);
        EXPECT_NEAR(s->spectra.spec_Edsa->y[k], Edsa, rel * Edsa + 1e-300);
        EXPECT_NEAR(s->spectra.spec_Eds->y[k], Eds, rel * Eds + 1e-300);
        EXPECT_NEAR(s->spectra.spec_Ed->y[k], Edd + Eds, rel * (Edd + Eds) + 1e-300);
        // Above water the ratio is formed from the finished irradiances, so it includes f_dd and
        // f_ds.
        EXPECT_NEAR(s->spectra.spec_r_d->y[k], Edd / Eds, 1e-10 * Edd / Eds);
    }
    EXPECT_NEAR(s->model.omega_a, (0.972 - 0.0032) * std::exp(3.06e-4 * 60), 1e-15);
    EXPECT_EQ(s->spectra.spec_Ed->ParText, "Downwelling irradiance (mW m^-2 nm^-1)");
    EXPECT_EQ(s->spectra.spec_Edd->ParText, "Downwelling direct irradiance (mW m^-2 nm^-1)");
    EXPECT_EQ(s->spectra.spec_Eds->ParText, "Downwelling diffuse irradiance (mW m^-2 nm^-1)");
    EXPECT_EQ(s->spectra.spec_Edsr->ParText,
              "Downwelling irradiance due to Rayleigh scattering (mW m^-2 nm^-1)");
    EXPECT_EQ(s->spectra.spec_Edsa->ParText,
              "Downwelling irradiance due to aerosol scattering (mW m^-2 nm^-1)");
    EXPECT_EQ(s->spectra.spec_r_d->ParText, "Ratio of direct to diffuse downwelling irradiance");
    EXPECT_EQ(s->spectra.spec_T_r->ParText, "Transmittance of the atmosphere after Rayleigh scattering");
    EXPECT_EQ(s->spectra.spec_tau_a->ParText, "Aerosol optical thickness");
    EXPECT_EQ(s->spectra.spec_T_as->ParText, "Transmittance of the atmosphere after aerosol scattering");
    EXPECT_EQ(s->spectra.spec_T_aa->ParText, "Transmittance of the atmosphere after aerosol absorption");
    EXPECT_EQ(s->spectra.spec_T_O2->ParText, "Transmittance of the atmosphere after oxygen absorption");
    EXPECT_EQ(s->spectra.spec_T_O3->ParText, "Transmittance of the atmosphere after ozone absorption");
    EXPECT_EQ(s->spectra.spec_T_wv->ParText,
              "Transmittance of the atmosphere after water vapor absorption");
    for (const auto* p :
         {&s->spectra.spec_Ed, &s->spectra.spec_Edd, &s->spectra.spec_Eds, &s->spectra.spec_Edsr, &s->spectra.spec_Edsa,
          &s->spectra.spec_r_d, &s->spectra.spec_T_r, &s->spectra.spec_T_O2, &s->spectra.spec_T_wv}) {
        // The marks were set before calc_Ed ran, so finding them intact shows that the loops stop
        // at N_channels.
        EXPECT_TRUE(test::unused_channels_marked(*s, **p));
        EXPECT_TRUE((*p)->sim);
    }
}

TEST(Atmosphere, IrradianceBelowWater) {
    // The first round uses the fixed surface reflectances, the second the ones computed from the
    // sun angle. At 30 degrees they differ only slightly, 0.02 against about 0.0211 for direct and
    // 0.066 against about 0.0672 for diffuse light, yet far more than the tolerances allow.
    for (bool fresnel : {false, true}) {
        auto s = demo_state();
        s->model_options.dsmpl = 0;
        s->mode.fl_above = false;
        s->params.z.fw = 2.5;
        s->params.f_dd.fw = 0.95;
        s->params.f_ds.fw = 1.05;
        s->session.fl_fresnel_sun = fresnel;
        s->session.fl_calc_rho_ds = fresnel;
        s->model_options.fl_use_R = true;  // a given reflectance, kept as it is
        // A reflectance that varies with the channel makes a wrong index visible in Eds.
        for (int k = 1; k <= s->run.N_channels; ++k) s->spectra.spec_R->y[k] = 0.01 + 1e-5 * k;
        const spektrum R_before = s->spectra.spec_R->y;
        Atmosphere{*s}.calc_Ed();
        EXPECT_EQ(s->spectra.spec_R->y, R_before);
        // Fresnel reflectance at 30 degrees and the diffuse reflection factor, from their
        // equations.
        const double i = 30 * pi / 180, t = std::asin(std::sin(i) / 1.33);
        const double fres = 0.5 * (std::pow(std::sin(i - t) / std::sin(i + t), 2) +
                                   std::pow(std::tan(i - t) / std::tan(i + t), 2));
        const double cth = std::cos(i);
        const double rho_ds_emp = 0.05825 + 0.04405 * (1 - cth) + 0.1722 * (1 - cth) * (1 - cth);
        const double rho_dd = fresnel ? fres : 0.02;
        const double rho_ds = fresnel ? rho_ds_emp : 0.066;
        for (int k : {101, 251, 401}) {
            const ClearSky c(*s, k);
            // The ratio below the surface always uses the parameters rho_dd and rho_ds.
            const double r_below =
                0.95 * 2 * c.T_r * c.T_as * (1 - 0.02) /
                (1.05 *
                 (1 - std::pow(c.T_r, 0.95) + 2 * std::pow(c.T_r, 1.5) * (1 - c.T_as) * c.F_a) *
                 (1 - 0.066));
            // Kdd is taken from the State after calc_Ed has filled it, so this checks how
            // attenuation over 2.5 m and surface loss are applied, not the coefficient itself.
            const double Edd = 0.95 * c.Edd0 * std::exp(-s->spectra.spec_Kdd->y[k] * 2.5) * (1 - rho_dd);
            const double tds = std::exp(-s->spectra.spec_Kds->y[k] * 2.5) * (1 - rho_ds);
            const double Edsr = c.Edsr0 * tds, Edsa = c.Edsa0 * tds;
            // Diffuse light grows with the reflectance and with r_below + 1, the ratio of total to
            // diffuse light. With R = 0.012 and a ratio of 3 the factor is 1 + 1.05 * 0.54 * 0.012
            // * 4, about 1.027. Edsr and Edsa are stored without this gain.
            const double Eds =
                (1.05 * Edsr + 1.05 * Edsa) * (1 + 1.05 * 0.54 * s->spectra.spec_R->y[k] * (r_below + 1));
            EXPECT_NEAR(s->spectra.spec_Edd->y[k], Edd, 1e-12 * Edd) << k;
            EXPECT_NEAR(s->spectra.spec_Edsr->y[k], Edsr, 1e-12 * Edsr);
            EXPECT_NEAR(s->spectra.spec_Edsa->y[k], Edsa, 1e-12 * Edsa);
            EXPECT_NEAR(s->spectra.spec_Eds->y[k], Eds, 1e-12 * Eds);
            EXPECT_NEAR(s->spectra.spec_Ed->y[k], Edd + Eds, 1e-12 * (Edd + Eds));
        }
        // The attenuation below water was computed on the way.
        EXPECT_EQ(s->spectra.spec_Kd->ParText, "Diffuse attenuation coefficient (1/m)");
    }
}

TEST(Atmosphere, AboveWaterIgnoresDepthAndAttenuation) {
    auto s = demo_state();
    Atmosphere{*s}.calc_Ed();
    const spektrum Ed = s->spectra.spec_Ed->y;
    s->params.z.fw = 40;
    // If depth entered at all, exp(-1e6 * 40) would wipe out the irradiance, so the exact match
    // below shows that these values are not read.
    for (int k = 1; k <= s->run.N_channels; ++k) s->spectra.spec_Kdd->y[k] = s->spectra.spec_Kds->y[k] = 1e6;
    // calc_K would replace this caption, so its survival shows that the attenuation was not
    // computed.
    s->spectra.spec_Kd->ParText = "kept";
    Atmosphere{*s}.calc_Ed();
    EXPECT_EQ(s->spectra.spec_Ed->y, Ed);
    EXPECT_EQ(s->spectra.spec_Kd->ParText, "kept");
}

TEST(Atmosphere, GasExponentsAreLimitedTo30) {
    // Negative absorption makes the exponents positive; near the pole of the
    // oxygen and water-vapour forms they become far larger than 30.
    auto s = demo_state();
    s->model_options.dsmpl = 0;
    Atmosphere atm{*s};
    atm.calc_omega_a();
    atm.calc_M();
    // Needs calc_M to have run. The absorptions below are divided by the same path, so that the
    // pole is hit whatever the sun angle is.
    const double Mp = s->model.M * s->session.P / 1013.25;
    s->spectra.spec_a_O3->y[200] = -1000;
    // Makes 1 + 118.3 * x2 equal to about 1e-9. Its power 0.45 is about 8.9e-5, and 1.41 / 118.3
    // divided by that gives an exponent near 134.
    s->spectra.spec_a_O2->y[202] = -(1 - 1e-9) / 118.3 / Mp;
    s->spectra.spec_a_wv->y[204] = -(1 - 1e-9) / 20.07 / (s->params.WV.fw * s->model.M);
    s->spectra.spec_a_O2->y[206] = 0.5;  // an ordinary value stays unlimited
    atm.calc_T_o2();
    atm.calc_T_oz();
    atm.calc_T_wv();
    const double x2 = s->spectra.spec_a_O2->y[202] * Mp;
    // Confirms that the input really passes the limit; otherwise the checks of exp(30) would not
    // test the clipping.
    ASSERT_GT(-1.41 * x2 / std::pow(1 + 118.3 * x2, 0.45), 30);
    const double xw = s->spectra.spec_a_wv->y[204] * s->params.WV.fw * s->model.M;
    ASSERT_GT(-0.2385 * xw / std::pow(1 + 20.07 * xw, 0.45), 30);
    EXPECT_EQ(s->spectra.spec_T_O3->y[200], std::exp(30.0));
    EXPECT_EQ(s->spectra.spec_T_O2->y[202], std::exp(30.0));
    EXPECT_EQ(s->spectra.spec_T_wv->y[204], std::exp(30.0));
    const double x6 = 0.5 * Mp;
    EXPECT_NEAR(s->spectra.spec_T_O2->y[206], std::exp(-1.41 * x6 / std::pow(1 + 118.3 * x6, 0.45)), 1e-15);
}

TEST(Atmosphere, RayleighDenominatorGuard) {
    auto s = demo_state();
    s->model_options.dsmpl = 0;
    // Find a wavelength near 107.4 nm where 115.6406 L^2 - 1.335 L is a tiny negative number.
    double lambda = 1000 * std::sqrt(1.335 / 115.6406);
    double d = 1;
    // The start value is the root of the denominator, and each step moves by one representable
    // double: down while d is not negative, up when it is too far below zero. The loop ends as
    // soon as d is negative and smaller than 1e-12 in size.
    for (int step = 0; step < 200; ++step) {
        const double q = lambda / 1000, L = q * q;
        d = 115.6406 * L * L - 1.335 * L;
        if (d < 0 && std::fabs(d) < 1e-12) break;
        lambda = std::nextafter(lambda, d >= 0 ? 0.0 : 1000.0);
    }
    ASSERT_TRUE(d < 0 && std::fabs(d) < 1e-12);
    s->spectra.spec_lambda->y[1] = lambda;
    Atmosphere atm{*s};
    atm.calc_M();
    atm.calc_T_r();
    // Unguarded, exp(-M'/d) of a tiny negative d would be infinite.
    EXPECT_EQ(s->spectra.spec_T_r->y[1], std::exp(-s->model.M * s->session.P / 1013.25 / 1e-12));
    EXPECT_TRUE(std::isfinite(s->spectra.spec_T_r->y[1]));
}

TEST(Atmosphere, RatioDenominatorsAreGuarded) {
    auto s = demo_state();
    s->model_options.dsmpl = 0;
    s->params.f_ds.fw = 0;  // no diffuse light at all: both ratios divide by zero
    s->spectra.spec_E0->y[60] = 0;
    Atmosphere atm{*s};
    // The order matters: tau_a, omega_a and M feed T_as and T_aa, and the ratio then reads T_r,
    // T_as and F_a from the State.
    atm.calc_omega_a();
    atm.calc_F_a();
    atm.calc_M();
    atm.calc_T_r();
    atm.calc_tau_a();
    atm.calc_T_as();
    atm.calc_T_aa();
    atm.calc_ratio_dd_ds_below();
    const double Tr = s->spectra.spec_T_r->y[200], Tas = s->spectra.spec_T_as->y[200];
    // With f_ds = 0 the denominator becomes 1e-12. The numerator still holds f_dd = 1 and the
    // surface loss 1 - 0.02.
    EXPECT_DOUBLE_EQ(s->spectra.spec_r_d->y[200], 1.0 * 2 * Tr * Tas * (1 - 0.02) / 1e-12);
    atm.calc_Ed();
    EXPECT_EQ(s->spectra.spec_Eds->y[200], 0.0);
    // calc_Ed has overwritten r_d, which now holds the ratio of the irradiances above the surface
    // and no longer the one checked before.
    EXPECT_DOUBLE_EQ(s->spectra.spec_r_d->y[200], s->spectra.spec_Edd->y[200] / 1e-12);
    EXPECT_EQ(s->spectra.spec_r_d->y[60], 0.0);  // 0 / 1e-12 rather than 0 / 0
}

TEST(Atmosphere, SmoothingOfTheThreeParts) {
    auto plain = demo_state();
    plain->model_options.dsmpl = 0;
    Atmosphere{*plain}.calc_Ed();
    auto s = demo_state();
    s->model_options.dsmpl = 2;
    Atmosphere{*s}.calc_Ed();
    // Mean over up to two neighbours on each side, with the window cut at the ends of the grid:
    // channel 1 averages 1..3, channel 2 averages 1..4 and channel 651 averages 649..651. Dividing
    // by the real count n keeps the edges from being pulled down.
    auto mean = [&](const spektrum& y, int k) {
        double sum = 0;
        int n = 0;
        for (int j = std::max(1, k - 2); j <= std::min(651, k + 2); ++j, ++n) sum += y[j];
        return sum / n;
    };
    for (int k : {1, 2, 250, 463, 651}) {
        const double Edd = mean(plain->spectra.spec_Edd->y, k);
        // The scattered parts are smoothed one by one and then added, so Eds and Ed stay
        // consistent with their components.
        const double Eds = mean(plain->spectra.spec_Edsr->y, k) + mean(plain->spectra.spec_Edsa->y, k);
        EXPECT_NEAR(s->spectra.spec_Edd->y[k], Edd, 1e-12 * Edd) << k;
        EXPECT_NEAR(s->spectra.spec_Eds->y[k], Eds, 1e-12 * Eds) << k;
        EXPECT_NEAR(s->spectra.spec_Ed->y[k], Edd + Eds, 1e-12 * (Edd + Eds)) << k;
    }
}

TEST(Atmosphere, FluorescenceStateIsKept) {
    auto s = demo_state();
    s->model_options.fl_fluo = true;
    s->mode.fl_above = false;
    s->model_options.fl_use_R = false;  // calc_R runs inside and must not see the fluorescence
    // Fills the unused channels too, because the whole array is compared afterwards.
    for (int k = 1; k <= max_channels; ++k) s->spectra.spec_Rrs_fluo->y[k] = 1e-4 * k;
    s->spectra.spec_Rrs_fluo->ParText = "fluorescence before";
    s->spectra.spec_Rrs_fluo->sim = false;
    const Attr_spec before = *s->spectra.spec_Rrs_fluo;
    // A sentinel: recomputing the fluorescence would overwrite Lf, so the 5 must still be there
    // after the call.
    s->spectra.spec_Lf->y[300] = 5;
    Atmosphere{*s}.calc_Ed();
    EXPECT_TRUE(s->model_options.fl_fluo);
    EXPECT_EQ(s->spectra.spec_Rrs_fluo->y, before.y);
    EXPECT_EQ(s->spectra.spec_Rrs_fluo->ParText, before.ParText);
    EXPECT_FALSE(s->spectra.spec_Rrs_fluo->sim);
    EXPECT_EQ(s->spectra.spec_Lf->y[300], 5);
    // The reflectance computed inside did not recompute the fluorescence; it
    // adds the stored share: R = f omega_b + Q Rrs_fluo.
    EXPECT_NEAR(s->spectra.spec_R->y[300], s->spectra.spec_f->y[300] * s->spectra.spec_omega_b->y[300] + 5 * 0.03,
                1e-14);
}

// Looks at the physics instead of the formulas, so it would notice an error made both in the model
// and in ClearSky. On this grid channel k lies at 299 + k nm.
TEST(Atmosphere, PlausibleClearSkySpectrum) {
    auto s = demo_state();  // above water, sun 30 degrees, smoothing over 3 channels
    Atmosphere{*s}.calc_Ed();
    const auto& Ed = s->spectra.spec_Ed->y;
    // Of order 1000-2000 mW m^-2 nm^-1 in the visible at sea level.
    EXPECT_GT(Ed[201], 800);  // 500 nm
    EXPECT_LT(Ed[201], 2200);
    EXPECT_GT(Ed[101], 500);   // 400 nm
    EXPECT_LT(Ed[651], 1200);  // 950 nm, in the water-vapour band
    for (int k = 1; k <= s->run.N_channels; ++k) {
        ASSERT_TRUE(std::isfinite(Ed[k])) << k;
        ASSERT_GE(Ed[k], 0) << k;
        ASSERT_DOUBLE_EQ(Ed[k], s->spectra.spec_Edd->y[k] + s->spectra.spec_Eds->y[k]) << k;
    }
    // Smooth in 400..700 nm, away from the gas bands.
    for (int k = 101; k < 401; ++k) ASSERT_LT(std::fabs(Ed[k + 1] - Ed[k]) / Ed[k], 0.01) << k;
    // The sky is blue: the diffuse share falls from 400 to 700 nm; the direct part dominates.
    EXPECT_GT(s->spectra.spec_Eds->y[101] / Ed[101], s->spectra.spec_Eds->y[401] / Ed[401]);
    EXPECT_GT(s->spectra.spec_r_d->y[251], 2);
    // Oxygen A band at 762 nm is a dip.
    EXPECT_LT(Ed[463], 0.8 * Ed[451]);
}

// Every spectrum (channels in use) and scalar that calc_Ed leaves behind, bit for bit.
void expect_same_irradiance(const State& a, const State& b, const std::string& what) {
    EXPECT_EQ(a.model.omega_a, b.model.omega_a) << what;
    EXPECT_EQ(a.model.F_a, b.model.F_a) << what;
    EXPECT_EQ(a.model.M, b.model.M) << what;
    EXPECT_EQ(a.model.M_oz, b.model.M_oz) << what;
    // Pointers to members let one loop fetch the same spectrum from both States, with the name
    // used only in failure messages.
    const std::pair<const char*, SpecPtr NamedSpectra::*> spectra[] = {
        {"T_r", &NamedSpectra::spec_T_r},   {"tau_a", &NamedSpectra::spec_tau_a},
        {"T_as", &NamedSpectra::spec_T_as}, {"T_aa", &NamedSpectra::spec_T_aa},
        {"T_O2", &NamedSpectra::spec_T_O2}, {"T_O3", &NamedSpectra::spec_T_O3},
        {"T_wv", &NamedSpectra::spec_T_wv}, {"r_d", &NamedSpectra::spec_r_d},
        {"Edd", &NamedSpectra::spec_Edd},   {"Edsr", &NamedSpectra::spec_Edsr},
        {"Edsa", &NamedSpectra::spec_Edsa}, {"Eds", &NamedSpectra::spec_Eds},
        {"Ed", &NamedSpectra::spec_Ed}};
    for (const auto& [name, spectrum] : spectra) {
        const Attr_spec& x = *(a.spectra.*spectrum);
        const Attr_spec& y = *(b.spectra.*spectrum);
        EXPECT_EQ(x.ParText, y.ParText) << what << " " << name;
        int differing = 0;
        // Comparing bytes tells 0.0 from -0.0 and accepts equal NaN patterns, neither of which ==
        // would do. Counting the differences gives one message per spectrum instead of one per
        // channel.
        for (int k = 1; k <= a.run.N_channels; ++k) differing += std::memcmp(&x.y[k], &y.y[k], sizeof(double)) != 0;
        EXPECT_EQ(differing, 0) << what << " " << name;
    }
}

TEST(Atmosphere, KeptTransmittancesFollowEveryInput) {
    // A State that computed the irradiance before (its atmosphere kept) and
    // one that never did, given the same change of one input: both must
    // leave the same numbers, so no change of an input the atmosphere reads
    // may be answered from the kept computation.
    struct Change {
        const char* what;
        void (*apply)(State&);
    };
    // The first two entries change nothing the atmosphere reads, so kept results may serve there;
    // most others alter one of its inputs, down to a single channel. The entry with minus zero
    // covers two values that are equal under == but differ in their bits.
    const Change changes[] = {
        {"nothing", [](State&) {}},
        {"water only", [](State& s) { s.params.C[0].fw *= 2, s.params.z.fw += 1; }},
        {"sun", [](State& s) { s.params.sun.fw += 7; }},
        {"alpha", [](State& s) { s.params.alpha.fw += 0.3; }},
        {"beta", [](State& s) { s.params.beta.fw *= 1.5; }},
        {"H_oz", [](State& s) { s.params.H_oz.fw *= 1.2; }},
        {"WV", [](State& s) { s.params.WV.fw += 0.5; }},
        {"P", [](State& s) { s.session.P = 950; }},
        {"RH", [](State& s) { s.session.RH = 85; }},
        {"AM", [](State& s) { s.session.AM = 5; }},
        {"lambda_a", [](State& s) { s.model_options.lambda_a = 500; }},
        {"one wavelength", [](State& s) { s.spectra.spec_lambda->y[300] += 0.25; }},
        {"oxygen", [](State& s) { s.spectra.spec_a_O2->y[460] *= 3; }},
        {"ozone", [](State& s) { s.spectra.spec_a_O3->y[300] *= 3; }},
        {"water vapour", [](State& s) { s.spectra.spec_a_wv->y[620] *= 3; }},
        {"zero to minus zero", [](State& s) { s.spectra.spec_a_O2->y[10] = 0.0, s.spectra.spec_a_O2->y[10] = -0.0; }},
        {"fewer channels", [](State& s) { s.run.N_channels = 400; }},
        {"E0 and the day", [](State& s) { s.spectra.spec_E0->y[100] *= 2, s.run.sun_earth_dist_factor *= 1.01; }},
        {"above water", [](State& s) { s.mode.fl_above = true; }},
    };
    for (const bool above : {false, true})
        for (const Change& c : changes) {
            // Only warm computes before the change. Each call uses a new Atmosphere object, so
            // whatever is kept between calls has to live outside that object.
            auto warm = demo_state();
            auto cold = demo_state();
            for (State* s : {warm.get(), cold.get()}) {
                s->mode.fl_above = above;
                s->model_options.dsmpl = 0;
                // Set in both States so that the minus zero entry starts from a kept result with
                // plain zero in this channel.
                s->spectra.spec_a_O2->y[10] = 0.0;
            }
            Atmosphere{*warm}.calc_Ed();
            c.apply(*warm);
            c.apply(*cold);
            Atmosphere{*warm}.calc_Ed();
            Atmosphere{*cold}.calc_Ed();
            // Stops at the first combination after a failed one, which avoids a flood of messages
            // from the remaining cases.
            ASSERT_FALSE(HasFailure());
            expect_same_irradiance(*warm, *cold, std::string(c.what) + (above ? " above" : " below"));
        }
}

TEST(Atmosphere, TheStepsAloneGiveWhatTheDriverGives) {
    // The diffuse parts and the ratio below the surface, called on their own
    // after the transmittances, equal what calc_Ed leaves.
    auto s = demo_state();
    s->mode.fl_above = false;
    Atmosphere atm{*s};
    atm.calc_Ed();
    // A copy, because calc_Eds writes into the same spectrum again.
    const Attr_spec Eds = *s->spectra.spec_Eds;
    // Must come before calc_Eds: calc_Ed may have left another ratio in r_d, and the diffuse light
    // below the surface depends on the one formed here.
    atm.calc_ratio_dd_ds_below();
    atm.calc_Eds();
    for (int k = 1; k <= s->run.N_channels; ++k) ASSERT_EQ(s->spectra.spec_Eds->y[k], Eds.y[k]) << k;
}

}  // namespace
}  // namespace tavo
