/*
 * Prepares the state a spectrum plot is drawn from: the y range, the axis and title texts and the
 * pen colours. The functions share one State, whose curve slots and channels count from 1.
 * Plot_Spectrum fills slot 1 and, when autoscaling is on, hands over to autoscale_y, which visits
 * only the clamped numbers of curves and channels.
 */
#include "core/plot.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavo {

int channels_in_use(const State& s) { return std::clamp<int>(s.run.N_channels, 0, max_channels); }

int curves_in_use(const State& s) { return std::clamp<int>(s.run.nr_curves, 0, max_curves); }

// Both ends count as shown; a NaN lambda or limit compares false and hides the channel.
bool wavelength_shown(const State& s, double lambda) {
    return lambda >= s.display.xmin && lambda <= s.display.xmax;
}

bool plot_limits_ordered(const State& s) {
    return std::isfinite(s.display.xmin) && std::isfinite(s.display.xmax) && std::isfinite(s.display.ymin) &&
           std::isfinite(s.display.ymax) && s.display.xmin < s.display.xmax && s.display.ymin < s.display.ymax;
}

void autoscale_y(State& s) {
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    const int N = channels_in_use(s);
    for (int nr = 1; nr <= curves_in_use(s); ++nr) {
        const Attr_spec& c = *s.curves[nr];
        for (int k = 1; k <= N; ++k) {
            if (!wavelength_shown(s, s.spectra.spec_lambda->y[k])) continue;
            const double v = c.y[k];
            if (!std::isfinite(v)) continue;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    // Still true only when no finite value was accepted, as lo and hi start at opposite
    // infinities.
    if (lo > hi) {
        // Nothing to scale to: the current range widens. Taken in order, so
        // that limits given upside down still come out ordered.
        lo = std::min(s.display.ymin, s.display.ymax);
        hi = std::max(s.display.ymin, s.display.ymax);
        if (!std::isfinite(lo) || !std::isfinite(hi)) lo = hi = 0;
    }
    // Values 2..4 give a margin of 0.2 and so limits 1.8..4.2; a single value 2 gives 1.9..2.1.
    const double margin = 0.05 * std::fabs(hi);
    if (lo == hi && margin == 0) {
        // All zero (or too small to give a margin): a fixed range around 0.
        s.display.ymin = -0.1;
        s.display.ymax = 0.1;
        return;
    }
    // Values near the largest double would make a limit infinite.
    constexpr double largest = std::numeric_limits<double>::max();
    s.display.ymin = std::max(lo - margin, -largest);
    s.display.ymax = std::min(hi + margin, largest);
}

void set_y_axis_caption(State& s) {
    const SpectrumTypeRow* row = spectrum_type_row(s.mode.spec_type);
    if (row == nullptr) return;
    // The albedo label needs both the BRDF switch off and a row that has one.
    s.session.ylabel = !s.model_options.fl_bottom_BRDF && row->y_label_albedo ? row->y_label_albedo : row->y_label;
}

void Farben1(State& s) { s.run.curve_colors[1] = clBlue; }

void Farben2(State& s) {
    s.run.curve_colors[1] = clBlue;
    s.run.curve_colors[2] = clRed;
}

void FarbenSucc(State& s) {
    for (int nr = 1; nr <= max_curves; ++nr) s.run.curve_colors[nr] = clBlue;
}

void Plot_Spectrum(State& s, Attr_spec S) {
    s.run.curve_index = 1;
    s.run.nr_curves = 1;
    // S is moved into slot 1 below, so its texts are read first.
    s.session.ylabel = S.ParText;
    s.session.plot_title = S.sim ? std::string("Calculated spectrum") : legend_file_name(s, S.FName);
    *s.curves[1] = std::move(S);
    // Scaling reads slot 1 and nr_curves, so both must be set by now.
    if (s.display.fl_autoscale) autoscale_y(s);
    Farben1(s);
}

}  // namespace tavo
