/*
 * Computes the attenuation spectra of light in water, reading inputs from the shared State and
 * storing results there. calc_K refreshes absorption and backscattering through InherentOptics,
 * fills the downwelling coefficients channel by channel, then builds the captions, where
 * format_depth_mean turns the mean depth into text. The upwelling methods share one loop and
 * differ in coefficients and angles. They take spec_a, spec_bb and spec_omega_b as stored, so
 * these must be computed for the current water first.
 */
#include "model/attenuation.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/number_format.h"
#include "model/conventions.h"
#include "model/formulas.h"
#include "model/iop.h"

namespace tavo {

std::string format_depth_mean(double mean) {
    if (mean == 0) return "0.00";
    // Zero and non-finite means leave before the logarithm below, whose result could not be
    // converted to an int.
    if (!std::isfinite(mean)) return format_significant(mean, 5);
    // Digits kept: 5 significant ones, but never more than 2 decimals.
    const int integer_digits = static_cast<int>(std::floor(std::log10(std::fabs(mean)))) + 1;
    // 1234.56 has 4 integer digits, so 1 decimal is kept, giving 1234.6, later padded to 1234.60.
    // Values below 1 count as one integer digit and keep 2 decimals; six integer digits give -1
    // and go to the exponent form.
    const int decimals = std::min(2, 5 - std::max(integer_digits, 1));
    if (decimals >= 0) {
        std::string text = format_fixed(mean, 0, decimals);
        const std::size_t point = text.find('.');
        const int shown =
            point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1);
        // Rounding may have carried into a sixth integer digit.
        const std::size_t digits_before =
            (point == std::string::npos ? text.size() : point) - (text[0] == '-' ? 1 : 0);
        if (digits_before <= 5) {
            if (point == std::string::npos) text += '.';
            text.append(static_cast<std::size_t>(2 - shown), '0');
            return text;
        }
    }
    // More than 5 integer digits: general exponent form with 5 significant
    // digits, trailing zeros dropped, an exponent of at least 2 digits.
    const int exponent0 = static_cast<int>(std::floor(std::log10(std::fabs(mean))));
    // 99999.7 arrives here after rounding to six digits: the mantissa 9.99997 prints as 10.0000,
    // so the exponent rises from 4 to 5 and the result is 1E+05.
    double mantissa = mean / std::pow(10.0, exponent0);
    std::string m = format_fixed(mantissa, 0, 4);
    int exponent = exponent0;
    if (m.find("10.") != std::string::npos) {  // carried to the next power of ten
        ++exponent;
        m = format_fixed(mantissa / 10, 0, 4);
    }
    while (!m.empty() && m.back() == '0') m.pop_back();
    // The point goes after the zeros because it stops their removal from reaching the integer
    // digit.
    if (!m.empty() && m.back() == '.') m.pop_back();
    std::string e = std::to_string(std::abs(exponent));
    if (e.size() < 2) e = "0" + e;
    return m + (exponent < 0 ? "E-" : "E+") + e;
}

void Attenuation::calc_K() {
    State& s = s_;
    InherentOptics iop{s};
    iop.calc_a();
    iop.calc_b();
    iop.calc_bb();

    const double mu = cos_below_surface(s.params.sun.fw, s.model_options.n_W);
    // Path length factor 1/mu; a vanishing cosine counts as a vertical path.
    const double mu_path = std::fabs(mu) <= model_tiny ? 1.0 : mu;
    const double lds = diffuse_path_factor(s.model_options.lds0, s.model_options.lds1, mu);
    // Optical depth at which pEd per cent remains: 4.605 for 1 %, 2.303 for 10 %. A pEd below 1
    // gives 0, which keeps the logarithm away from zero.
    const double D = s.session.pEd >= 1 ? -std::log(s.session.pEd / 100.0) : 0.0;

    // avg serves as the running sum in the loop and is divided by n afterwards; without this reset
    // the previous result would be added in. It stays 0 if no channel qualifies.
    s.spectra.spec_Kd->avg = 0;
    int n = 0;
    double depth_sum = 0;
    const auto& a = s.spectra.spec_a->y;
    const auto& bb = s.spectra.spec_bb->y;
    for (int k = 1; k <= s.run.N_channels; ++k) {
        const double Kd = (a[k] + bb[k]) * s.model_options.ld / mu_path;  // Gordon (1989)
        s.spectra.spec_Kd->y[k] = Kd;
        s.spectra.spec_Kdd->y[k] = direct_attenuation(s.model_options.Model_Kdd, a[k], bb[k], s.model_options.ldd,
                                                      s.model_options.ldda, s.model_options.lddb, mu_path);
        s.spectra.spec_Kds->y[k] = diffuse_attenuation(a[k], bb[k], s.model_options.ldsb, mu, lds);
        const bool clear = std::fabs(Kd) <= model_tiny;
        // Depth where pEd per cent of the irradiance remains: Ed(z)/Ed(0) = exp(-Kd z).
        const double z_pEd = clear ? 999.0 : D / Kd;
        s.spectra.spec_z_pEd->y[k] = z_pEd;
        const double lambda = s.spectra.spec_lambda->y[k];
        // Channels without attenuation stay out of both means, so the 999 placeholder cannot
        // distort the depth. The depths themselves are averaged: with D = 4.605, Kd of 0.1 and 0.3
        // give 46.05 and 15.35, mean 30.70, whereas D over the mean Kd would give 23.03.
        if (lambda >= s.model_options.PAR_min && lambda <= s.model_options.PAR_max && !clear) {
            ++n;
            depth_sum += z_pEd;
            s.spectra.spec_Kd->avg += Kd;
        }
    }
    double depth_mean = 0;
    if (n > 0) {
        depth_mean = depth_sum / n;
        s.spectra.spec_Kd->avg = s.spectra.spec_Kd->avg / n;
    }

    s.spectra.spec_Kd->ParText = "Diffuse attenuation coefficient (1/m)";
    s.spectra.spec_Kdd->ParText = "Attenuation coefficient of direct irradiance (1/m)";
    s.spectra.spec_Kds->ParText = "Attenuation coefficient of diffuse irradiance (1/m)";
    std::string caption =
        "Depth (m) where " + std::to_string(s.session.pEd) + " % of downwelling irradiance remains.";
    if (n > 0) {
        caption += s.session.pEd == 1 ? " Euphotic depth: " : " Average over PAR: ";
        caption += format_depth_mean(depth_mean) + " m";
    }
    s.spectra.spec_z_pEd->ParText = caption;
    // Fluorescence::calc_Lu_fluo calls calc_K only while this flag is false, so once it is set the
    // stored Kd is reused there.
    s.spectra.spec_Kd->sim = true;
    s.spectra.spec_Kdd->sim = true;
    s.spectra.spec_Kds->sim = true;
}

namespace {

// The four upwelling attenuation spectra; mu_v is 1 for irradiance.
void upwelling_attenuation_spectrum(const State& s, Attr_spec& out, double c1, double c2, double mu_s,
                                    double mu_v, const char* caption) {
    // Dividing a + bb by mu_v lengthens the path for a slanted view; omega_b enters undivided.
    const auto& a = s.spectra.spec_a->y;
    const auto& bb = s.spectra.spec_bb->y;
    const auto& w = s.spectra.spec_omega_b->y;
    for (int k = 1; k <= s.run.N_channels; ++k)
        out.y[k] = upwelling_attenuation((a[k] + bb[k]) / mu_v, w[k], c1, c2, mu_s);
    finish_spectrum(out, caption);
}

}  // namespace

// The sun angle is the caller's argument here, while the radiance methods read it from the
// parameters.
void Attenuation::calc_KuW_E(double sun_deg) {
    upwelling_attenuation_spectrum(s_, *s_.spectra.spec_KuW_E, s_.session.KuW_E_c1, s_.session.KuW_E_c2,
                                   cos_below_surface(sun_deg, s_.model_options.n_W), 1.0,
                                   "Diffuse attenuation of upwelling irradiance backscattered in water (1/m)");
}

void Attenuation::calc_KuB_E(double sun_deg) {
    upwelling_attenuation_spectrum(s_, *s_.spectra.spec_KuB_E, s_.session.KuB_E_c1, s_.session.KuB_E_c2,
                                   cos_below_surface(sun_deg, s_.model_options.n_W), 1.0,
                                   "Diffuse attenuation of upwelling irradiance reflected from the bottom (1/m)");
}

void Attenuation::calc_KuW_L() {
    // The view angle is refracted first: 30 degrees in air with n_W = 1.33 gives a cosine of
    // 0.927, raising the attenuation by about 8 %.
    const double mu_v = cos_below_surface(s_.params.view.fw, s_.model_options.n_W);
    upwelling_attenuation_spectrum(s_, *s_.spectra.spec_KuW_L, s_.session.KuW_L_c1, s_.session.KuW_L_c2,
                          cos_below_surface(s_.params.sun.fw, s_.model_options.n_W), mu_v,
                          "Attenuation of upwelling radiance backscattered in water (1/m)");
}

void Attenuation::calc_KuB_L() {
    const double mu_v = cos_below_surface(s_.params.view.fw, s_.model_options.n_W);
    upwelling_attenuation_spectrum(s_, *s_.spectra.spec_KuB_L, s_.session.KuB_L_c1, s_.session.KuB_L_c2,
                          cos_below_surface(s_.params.sun.fw, s_.model_options.n_W), mu_v,
                          "Attenuation of upwelling radiance reflected from the bottom (1/m)");
}

}  // namespace tavo
