/*
 * Fills spectra that follow from formulas, evaluated on the wavelengths in spec_lambda, so the
 * grid has to exist before any of them is computed. load_model_spectra computes them after the
 * input files are read; set_par_by_number later stores one parameter and recomputes only what its
 * switch assigns to it. Results go straight into the shared State. Parameters come in two values,
 * fw and actual, and session.fl_fw decides which one the particle exponent is taken from.
 */
#include "model/analytic.h"

#include <algorithm>
#include <cmath>

#include "core/channels.h"
#include "core/input_spectra.h"
#include "core/parameters.h"
#include "core/scope_guard.h"
#include "model/conventions.h"
#include "model/formulas.h"

namespace tavo {

namespace {

double radians(double degrees) { return degrees * pi / 180; }

// Power law c (lambda/ref)^p computed as c exp(p ln q), zero for q <= 1e-12.
double power_law(double c, double lambda, double ref, double p) {
    const double q = lambda / ref;
    // Keeps the logarithm away from zero and negative arguments.
    if (q <= 1e-12) return 0;
    // Example: lambda 550, ref 500 and p = -4.32 give q = 1.1 and about 0.66 c.
    return c * std::exp(p * std::log(q));
}

}  // namespace

void AnalyticSpectra::calc_aY(double S) {
    Attr_spec& aY = *s_.spectra.spec_aY;
    const double lambda_0 = s_.model_options.Lambda_0;
    for (int k = 1; k <= s_.run.N_channels; ++k) {
        // The exponent is 0 at Lambda_0, so the spectrum is normalised to 1 there.
        aY.y[k] = std::exp(gelbstoff_exponent(S, s_.spectra.spec_lambda->y[k], lambda_0));
    }
    aY.ParText = "Normalised Gelbstoff absorption";
    aY.sim = true;
}

void AnalyticSpectra::fill_power_law(Attr_spec& spec, double c, double ref, double p,
                                     const char* caption) {
    for (int k = 1; k <= s_.run.N_channels; ++k) spec.y[k] = power_law(c, s_.spectra.spec_lambda->y[k], ref, p);
    spec.ParText = caption;
    spec.sim = true;
}

void AnalyticSpectra::calc_bbW() {
    // Pure-water backscattering falls off as lambda^-4.32 (Morel 1974).
    fill_power_law(*s_.spectra.spec_bbW, s_.model_options.bbW500, 500, -4.32, "Backscattering of pure water (1/m)");
}

void AnalyticSpectra::calc_bb_Mie() {
    // calc_b_Mie makes the same choice, so both spectra share one exponent; a change of n requires
    // recomputing both.
    const double n = s_.session.fl_fw ? s_.params.n.fw : s_.params.n.actual;
    fill_power_law(*s_.spectra.spec_bb_Mie, s_.model_options.bbMie, s_.model_options.Lambda_S, n,
                   "Specific backscattering coeff. of suspended particles Type II (m^2/g)");
}

void AnalyticSpectra::calc_b_Mie() {
    const double n = s_.session.fl_fw ? s_.params.n.fw : s_.params.n.actual;
    fill_power_law(*s_.spectra.spec_b_Mie, s_.model_options.bMie, s_.model_options.Lambda_S, n,
                   "Specific scattering coeff. of suspended particles Type II (m^2/g)");
}

void AnalyticSpectra::calc_bX() {
    const int k_L = nearest_channel(s_, s_.model_options.Lambda_L);
    spektrum& bX = s_.spectra.spec_bX->y;
    if (s_.model_options.fl_bX_file) {
        // A copy is needed because the loop divides bX[k_L] too; dividing by the element itself
        // would leave the channels after k_L unscaled.
        double v = bX[k_L];
        // A value near zero at Lambda_L cannot serve as a norm: the spectrum then stays as it is.
        if (std::fabs(v) < 1e-12) v = 1;
        for (int k = 1; k <= s_.run.N_channels; ++k) bX[k] /= v;
        return;
    }
    // Without a measured spectrum, scattering of particles type I is taken to
    // vary inversely with the absorption of the first phytoplankton class.
    const spektrum& aP0 = s_.spectra.spec_aP[0]->y;
    for (int k = 1; k <= s_.run.N_channels; ++k) {
        // The threshold avoids dividing by a vanishing absorption. With aP0 = 0.02 at k_L and 0.04
        // here the result is 0.5.
        if (std::fabs(aP0[k]) > 0.001 && s_.spectra.spec_lambda->y[k] <= 700)
            bX[k] = aP0[k_L] / aP0[k];
        else
            bX[k] = 0;
    }
}

void AnalyticSpectra::calc_aerosol_shape() {
    const spektrum& lambda = s_.spectra.spec_lambda->y;
    const spektrum& E0 = s_.spectra.spec_E0->y;
    spektrum& tM = s_.spectra.spec_tM->y;
    const double alpha = s_.params.alpha.fw;
    const int N = std::min(s_.run.N_channels, max_channels);
    // Captures by reference, so the second call below sees the adjusted lambda_ref_tM.
    auto shape = [&] {
        for (int k = 1; k <= N; ++k)
            tM[k] = std::exp(-alpha * std::log(lambda[k] / s_.model.lambda_ref_tM));
    };
    shape();

    // E0-weighted integral over the fit range; the last channel takes the
    // spacing to its lower neighbour.
    const int first = std::max(1, s_.run.fit_first);
    // The fit range is cut to existing channels; an empty range leaves the integral at 0.
    const int last = std::min(s_.run.fit_last, N);
    double I = 0;
    for (int k = first; k <= last - 1; ++k) I += E0[k] * tM[k] * (lambda[k + 1] - lambda[k]);
    // last >= 2 keeps the lower neighbour inside the channels. For a range of one channel this
    // term is the whole integral.
    if (last >= 2 && last >= first) I += E0[last] * tM[last] * (lambda[last] - lambda[last - 1]);

    const double ratio = I != 0 ? 10000 / I : 0;
    // A vanishing integral gives no scale to adjust to: the reference stays.
    if (ratio != 1 && ratio > 0) {
        // tM is proportional to lambda_ref_tM^alpha, so scaling the reference by ratio^(1/alpha)
        // scales the integral by ratio. Example: I = 2500 gives ratio 4, and with alpha = 2 the
        // reference doubles. For alpha near 0 the shape is flat at 1 and no reference can change
        // it.
        if (std::fabs(alpha) > 1e-12)
            s_.model.lambda_ref_tM = s_.model.lambda_ref_tM * std::exp(std::log(ratio) / alpha);
        shape();
    }
    for (int k = N + 1; k <= max_channels; ++k) tM[k] = 0;
}

double AnalyticSpectra::calc_Fresnel(double angle_deg) const {
    const double n_W = s_.model_options.n_W;
    if (std::fabs(angle_deg) >= 1e-12) {
        const double i = radians(angle_deg);
        // Refraction angle by Snell's law. The result is the mean of the squared reflection
        // coefficients of both polarisations.
        const double t = std::asin(std::sin(i) / n_W);
        const double rs = std::sin(i - t) / std::sin(i + t);
        const double rp = std::tan(i - t) / std::tan(i + t);
        return 0.5 * std::fabs(rs * rs + rp * rp);
    }
    // Normal incidence, where the general form is 0/0.
    const double r = (n_W * n_W - 1) / ((n_W + 1) * (n_W + 1));
    // For n_W = 1.33, r is 0.1416 and the reflectance about 0.020.
    return r * r;
}

double AnalyticSpectra::calc_rho_ds(double angle_rad) const {
    // With the sun in the zenith c is 1 and only rho_ds_c0 remains; at the horizon the three
    // coefficients add up.
    const double c = std::cos(angle_rad);
    return s_.model_options.rho_ds_c0 + s_.model_options.rho_ds_c1 * (1 - c) +
           s_.model_options.rho_ds_c2 * (1 - c) * (1 - c);
}

void set_par_by_number(State& s, int number, float value) {
    // The analytic spectra computed below read fw values.
    const ScopedSetting<bool> use_fw(s.session.fl_fw, true);
    // f_nw is not reached through by_number and has its own position number. A null pointer means
    // an unknown number, which skips the assignment and the recomputation.
    Fitparameters* p = number == f_nw_batch_position ? &s.params.f_nw : s.params.by_number(number);
    if (p != nullptr) {
        // Must be stored before the switch, whose calculations read fw from the state.
        p->fw = static_cast<double>(value);
        AnalyticSpectra analytic{s};
        switch (number) {
            case p_S:
                if (s.model_options.fl_Y_exp) analytic.calc_aY(s.params.S.fw);
                break;
            case p_n:
                analytic.calc_bb_Mie();
                analytic.calc_b_Mie();
                break;
            case p_beta:
            case p_alpha: analytic.calc_aerosol_shape(); break;
            case p_sun:
                // A Fresnel factor that is tied to the sun angle overwrites the previous
                // rho_dd.fw.
                if (s.session.fl_fresnel_sun) s.params.rho_dd.fw = analytic.calc_Fresnel(s.params.sun.fw);
                break;
            case p_view:
                if (s.mode.fl_fresnel_view) s.params.rho_L.fw = analytic.calc_Fresnel(s.params.view.fw);
                break;
            default: break;
        }
    }
    // Runs for every number, also when nothing was set, and still with fl_fw switched on.
    normalise_bottom_fractions(s);
}

void load_model_spectra(State& s) {
    // Spectra computed before were computed on the inputs and the grid that
    // are now read again: they count as absent until the next calculation.
    clear_spectrum_captions(s);
    // After an incomplete load the formulas would work on partial input, so none is evaluated.
    if (!read_input_spectra(s)) return;
    AnalyticSpectra analytic{s};
    if (s.model_options.fl_Y_exp) analytic.calc_aY(s.session.fl_fw ? s.params.S.fw : s.params.S.actual);
    // Needs spec_bX or the first spec_aP as loaded, because it normalises the former in place or
    // derives it from the latter.
    analytic.calc_bX();
    analytic.calc_bbW();
    analytic.calc_b_Mie();
    analytic.calc_bb_Mie();
}

}  // namespace tavo
