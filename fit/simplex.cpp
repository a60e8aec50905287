#include "fit/simplex.h"

#include <algorithm>
#include <cstddef>
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>

#include "core/scope_guard.h"
#include "fit/fit_ranges.h"
#include "fit/per_channel.h"
#include "fit/per_channel_shallow.h"
#include "fit/support_spectra.h"

namespace tavo {

namespace {

constexpr double tiny = 1e-12;
constexpr double infinite_residual = std::numeric_limits<double>::infinity();

// The parameters that change the fluorescence spectrum of the fit.
constexpr int fluorescence_parameters[] = {
    p_C0,   p_C1,  p_C2,    p_C3,  p_C4,  p_C5,   p_C_X,  p_C_Mie, p_C_Y,    p_C_D,   p_S,
    p_n,    p_T_W, p_fluo,  p_z,   p_zB,  p_view, p_sun,  p_beta,  p_alpha,  p_H_oz,  p_WV,
    p_f_dd, p_f_ds, p_rho_dd, p_rho_ds};

// Natural logarithm with values not greater than 1e-12 counted as 1e-12.
double guarded_log(double v) { return std::log(v <= tiny ? tiny : v); }

// The residual of the model values against the measured ones over the
// channels: the sum of w d over the channels added to rule.sum_start, with
// d = (y - m)^2 (mode 0), |y - m| (mode 1) or |1 - y/m| (any other mode, an
// m not above 1e-12 in magnitude counted as 1e-12), y and m taken as their
// logarithms first when rule.log is set; also counts the channels of
// non-zero weight. The terms are summed as residual_partial_sums says.
PerChannelModel::ResidualSum residual_of_pairs(const FitPair* pairs, const ChannelRange& channels,
                                               const PerChannelModel::ResidualRule& rule) {
    ResidualPartialSums partial{};
    int n = 0;
    int k = channels.first;
    std::size_t index = 0;
    do {
        double m = pairs[k].meas;
        double y = pairs[k].model;
        if (rule.log) {
            m = guarded_log(m);
            y = guarded_log(y);
        }
        double d;
        if (rule.mode == 0) {
            d = (y - m) * (y - m);
        } else if (rule.mode == 1) {
            d = std::fabs(y - m);
        } else {
            if (std::fabs(m) <= tiny) m = tiny;
            d = std::fabs(1 - y / m);
        }
        const double w = rule.weight[k];
        double& lane = partial[index % partial.size()];
        lane = lane + w * d;
        ++index;
        if (w != 0) ++n;
        k += channels.stride;
    } while (k <= channels.last);
    return {true, residual_of_partial_sums(rule.sum_start, partial), n};
}

// The fluorescence spectrum follows the trial vector: fluorescence is on, the
// step varies a parameter that changes it, and the spectrum type reads it.
bool fluorescence_follows_trial(const State& s) {
    if (!s.model_options.fl_fluo) return false;
    const param& par = s.par;
    const bool varied = std::any_of(std::begin(fluorescence_parameters), std::end(fluorescence_parameters),
                                    [&par](int i) { return par.map[i] == i; });
    return varied && spectrum_type_is(s.mode.spec_type, &SpectrumTypeRow::fluorescence);
}

// Brings the spectra that the per-channel model reads from the parameters,
// not per channel, up to the trial vector in par.c.
void prepare_trial_spectra(State& s) {
    // The per-channel reflectances read the fluorescence spectrum, which
    // depends on the quantum yield, the phytoplankton, the depths and, through
    // the light that excites it and the attenuation of its way up, on the
    // water and the atmosphere: it follows every trial vector that varies one
    // of them.
    const param& par = s.par;
    if (fluorescence_follows_trial(s))
        SupportSpectra{s}.trial_Rrs_fluo(
            par.c[p_fluo], par.c[p_z], par.c[p_zB],
            {par.c[p_C0], par.c[p_C1], par.c[p_C2], par.c[p_C3], par.c[p_C4], par.c[p_C5]});
    if (s.mode.fl_shallow && s.run.nr_fA_fit > 0) PerChannelModel{s}.normalize_fA();
}

// The channels of the residual of fit step `step`; none when the interval
// lies beyond the grid or no model function is selected.
std::optional<ChannelRange> residual_channels(const State& s, int step) {
    // Only channels of the grid in use are evaluated: an interval that lies
    // beyond the grid has no channel, one that ends beyond it is cut at
    // N_channels. A reversed interval evaluates its first channel alone.
    const int stride = std::max<int32_t>(1, s.run.fit_channel_step);
    const int first = std::max<int32_t>(1, s.fit.fit_ch_min[step]);
    const int last = std::min<int32_t>(s.fit.fit_ch_max[step], s.run.N_channels);
    if (first > s.run.N_channels || !s.fit.model_function) return std::nullopt;
    return ChannelRange{first, last, stride};
}

// Evaluates the model function on the channels into fit_pairs and returns
// the residual sum over them.
PerChannelModel::ResidualSum model_residual(State& s, const ChannelRange& channels) {
    const PerChannelModel::ResidualRule rule{s.spectra.spec_weight->y.data(), s.fit_tuning.fl_Res_log,
                                             s.fit_tuning.res_mode, s.fit.resid_sum};
    // A model whose pass sums the residual in its loop over the channels, by
    // the operations of residual_of_pairs, hands over the sum.
    PerChannelModel::ResidualSum summed;
    auto evaluate_pass = [&](auto& bound) {
        bound.model.begin_channel_pass();
        const ScopeGuard end_pass([&] { bound.model.end_channel_pass(); });
        summed = bound.evaluate_with_residual(channels, s.fit.fit_pairs.data(), rule);
    };
    // The model of the spectrum type is called directly on every channel;
    // any other model function through its wrapper.
    if (!with_bound_model(s.fit.model_function, evaluate_pass))
        channels.each([&s](int k) { s.fit.fit_pairs[k].model = s.fit.model_function(k); });
    if (summed.summed) return summed;
    return residual_of_pairs(s.fit.fit_pairs.data(), channels, rule);
}

}  // namespace

int Simplex::current_step() const { return std::clamp<int>(s_.run.fit_step, 1, 4); }

void Simplex::set_simplex_steps() {
    param& par = s_.par;
    for (int i = 1; i <= max_parameters; ++i) {
        if (par.map[i] == i) {
            par.step_c[i] = std::fabs(par.c[i]) / 10;
            // A parameter that an earlier step took to 0 (its lower bound,
            // mostly) would keep a step of 1e-12 and never leave it: it
            // gets the step of its start value of this inversion instead.
            if (std::fabs(par.step_c[i]) < tiny) par.step_c[i] = std::fabs(s_.fit.inversion_start[i]) / 10;
            // A start value of 0 would give a degenerate simplex.
            if (std::fabs(par.step_c[i]) < tiny) par.step_c[i] = tiny;
        } else {
            par.step_c[i] = 0;
        }
        s_.fit.param_tol[i] = std::fabs(par.step_c[i] / 1000);
    }
}

void Simplex::init_simplex() {
    const param& par = s_.par;
    s_.fit.simplex[1].fill(0);
    int j = 0;
    for (int i = 1; i <= max_parameters; ++i) {
        if (par.map[i] != i) continue;
        ++j;
        s_.fit.simplex[1][j] = par.c[i];
        s_.fit.simplex_step[j] = par.step_c[i];
        s_.fit.simplex_tol[j] = s_.fit.param_tol[i];
    }
    s_.fit.n_fitpar = static_cast<uint8_t>(j);
    s_.fit.n_vertex = static_cast<uint8_t>(j + 1);
    s_.fit.simplex[1][s_.fit.n_vertex] = 0;
    s_.fit.simplex_step[s_.fit.n_vertex] = 0;
    s_.fit.simplex_tol[s_.fit.n_vertex] = s_.fit_tuning.res_max;
}

void Simplex::vertex_to_param(const Vertex& vertex) {
    param& par = s_.par;
    if (n_selected_ < 0 || par.map != selection_map_) {
        selection_map_ = par.map;
        n_selected_ = 0;
        for (int i = 1; i <= max_parameters; ++i)
            if (par.map[i] == i) selected_[static_cast<std::size_t>(n_selected_++)] = static_cast<uint8_t>(i);
    }
    for (int j = 1; j <= n_selected_; ++j) {
        const int i = selected_[static_cast<std::size_t>(j - 1)];
        const double v = vertex[j];
        par.c[i] = par.cmin[i] > v ? par.cmin[i] : (v > par.cmax[i] ? par.cmax[i] : v);
    }
}

void Simplex::calc_residual(Vertex& vertex) {
    s_.fit.resid_sum = 0;
    vertex_to_param(vertex);
    // The optics that the preparation leaves for the model pass belong to
    // this vertex alone.
    s_.fit.trial_optics = {};
    const ScopeGuard forget_optics([this] { s_.fit.trial_optics = {}; });
    prepare_trial_spectra(s_);

    int32_t n = 0;
    if (const std::optional<ChannelRange> channels = residual_channels(s_, current_step())) {
        const PerChannelModel::ResidualSum residual = model_residual(s_, *channels);
        s_.fit.resid_sum = residual.sum;
        n = residual.weighted;
    }
    s_.fit.resid_count = n;

    // A vertex without any weighted channel has no residual, and a NaN sum is
    // no residual either: both count as infinitely bad so that the simplex
    // never prefers them and never compares a residual left from before.
    double r = infinite_residual;
    if (n > 0) {
        r = s_.fit_tuning.res_mode == 0 ? std::sqrt(s_.fit.resid_sum) / n : s_.fit.resid_sum / n;
        if (std::isnan(r)) r = infinite_residual;
    }
    vertex[s_.fit.n_vertex] = r;
    s_.run.fit_residuum = r;
}

void Simplex::load_simplex_vertex(int b) {
    b = std::clamp(b, 1, max_parameters);
    Vertex& row = s_.fit.simplex[b];
    row.fill(0);
    param& par = s_.par;
    int j = 0;
    for (int i = 1; i <= max_parameters; ++i)
        if (par.fit[i] == 1) row[++j] = par.c[i];
    s_.fit.n_fitpar = static_cast<uint8_t>(j);
    s_.fit.n_vertex = static_cast<uint8_t>(j + 1);
    // The row holds the fitted parameters, so it is evaluated with them as the
    // selection; the selection of the last fit step is kept for the next one.
    const ScopedSetting<decltype(par.map)> keep_selection(par.map);
    for (int i = 1; i <= max_parameters; ++i) par.map[i] = par.fit[i] == 1 ? i : 0;
    calc_residual(row);
}

void Simplex::find_best_worst() {
    for (int i = 1; i <= s_.fit.n_vertex; ++i) {
        if (res(s_.fit.simplex[i]) < res(s_.fit.simplex[s_.fit.simplex_best])) s_.fit.simplex_best = i;
        if (res(s_.fit.simplex[i]) > res(s_.fit.simplex[s_.fit.simplex_worst])) s_.fit.simplex_worst = i;
    }
}

void Simplex::replace_worst_vertex(const Vertex& trial) { s_.fit.simplex[s_.fit.simplex_worst] = trial; }

Vertex Simplex::centroid_without_worst() const {
    const int P = s_.fit.n_fitpar;
    const int N = s_.fit.n_vertex;
    Vertex centroid{};
    for (int j = 1; j <= P; ++j) {
        double sum = 0;
        for (int i = 1; i <= N; ++i)
            if (i != s_.fit.simplex_worst) sum += s_.fit.simplex[i][j];
        centroid[j] = sum / P;
    }
    return centroid;
}

void Simplex::contract_or_shrink(Vertex& trial, const Vertex& centroid) {
    const int P = s_.fit.n_fitpar;
    const int N = s_.fit.n_vertex;
    // Contraction halfway towards the centroid.
    for (int j = 1; j <= P; ++j) trial[j] = 0.5 * s_.fit.simplex[s_.fit.simplex_worst][j] + 0.5 * centroid[j];
    calc_residual(trial);
    if (res(trial) <= res(s_.fit.simplex[s_.fit.simplex_worst])) {
        replace_worst_vertex(trial);
        return;
    }
    // Shrink every vertex halfway towards the best one.
    const int best = s_.fit.simplex_best;
    for (int i = 1; i <= N; ++i) {
        for (int j = 1; j <= P; ++j)
            s_.fit.simplex[i][j] = 0.5 * s_.fit.simplex[i][j] + 0.5 * s_.fit.simplex[best][j];
        calc_residual(s_.fit.simplex[i]);
    }
}

void Simplex::simplex_pass() {
    const int P = s_.fit.n_fitpar;
    ++s_.run.fit_iterations;

    const Vertex centroid = centroid_without_worst();
    Vertex trial{};
    // Reflection of the worst vertex through the centroid.
    for (int j = 1; j <= P; ++j) trial[j] = 2 * centroid[j] - s_.fit.simplex[s_.fit.simplex_worst][j];
    calc_residual(trial);
    const double res_best = res(s_.fit.simplex[s_.fit.simplex_best]);
    if (res(trial) <= res_best) {
        replace_worst_vertex(trial);
        // Expansion beyond the reflected point, accepted only when it is not
        // worse than the best vertex.
        for (int j = 1; j <= P; ++j) trial[j] = 2 * s_.fit.simplex[s_.fit.simplex_worst][j] - centroid[j];
        calc_residual(trial);
        if (res(trial) <= res_best) replace_worst_vertex(trial);
    } else if (res(trial) <= res(s_.fit.simplex[s_.fit.simplex_worst])) {
        replace_worst_vertex(trial);
    } else {
        contract_or_shrink(trial, centroid);
    }
    find_best_worst();
}

bool Simplex::converged() {
    bool ok = true;
    const Vertex& worst = s_.fit.simplex[s_.fit.simplex_worst];
    const Vertex& best = s_.fit.simplex[s_.fit.simplex_best];
    for (int j = 1; j <= s_.fit.n_vertex; ++j) {
        s_.fit.simplex_spread[j] = std::fabs(worst[j] - best[j]);
        // Written as "not within" so that a NaN spread (two infinite
        // residuals) never counts as agreement.
        if (!(s_.fit.simplex_spread[j] <= s_.fit.simplex_tol[j])) ok = false;
    }
    if (s_.fit.simplex_tol[s_.fit.n_vertex] > 0 && std::fabs(res(best)) > s_.fit_tuning.res_max) ok = false;
    if (s_.run.fit_iterations < MinIter) ok = false;
    return ok;
}

void Simplex::run_simplex() {
    s_.fit.fit_iter_limit = s_.run.fit_iterations + s_.fit_tuning.MaxIter[current_step()];
    const int P = s_.fit.n_fitpar;
    const int N = s_.fit.n_vertex;

    calc_residual(s_.fit.simplex[1]);
    if (s_.fit.resid_count > 0) {
        // Initial simplex: vertex i is vertex 1 moved by q in every coordinate
        // and by p in coordinate i-1.
        Vertex p{}, q{};
        for (int j = 1; j <= P; ++j) {
            const double step = s_.fit.simplex_step[j];
            p[j] = step * (std::sqrt(static_cast<double>(N)) + P) / (N * simplex_sqrt2);
            q[j] = step * std::sqrt(static_cast<double>(N)) / (N * simplex_sqrt2);
        }
        for (int i = 2; i <= N; ++i) {
            for (int j = 1; j <= P; ++j) s_.fit.simplex[i][j] = s_.fit.simplex[1][j] + q[j];
            s_.fit.simplex[i][i - 1] = s_.fit.simplex[1][i - 1] + p[i - 1];
            calc_residual(s_.fit.simplex[i]);
        }
        s_.fit.simplex_best = 1;
        s_.fit.simplex_worst = 1;
        find_best_worst();

        // A Pause request (Ctrl-C, or a termination signal, on the command line)
        // ends the passes in order: the best vertex so far is the result.
        // Looking at it is a few loads, less than reading a clock to look less often.
        do {
            simplex_pass();
        } while (!converged() && s_.run.fit_iterations < s_.fit.fit_iter_limit &&
                 !(s_.streams.fit_ends_on_pause && s_.streams.pause_request.peek()));
    } else {
        // No channel of the interval carries weight: there is nothing to fit,
        // and the start values stay as they are.
        s_.fit.simplex_best = 1;
        s_.fit.simplex_worst = 1;
    }

    for (int j = 1; j <= P; ++j) s_.fit.best_vertex[j] = s_.fit.simplex[s_.fit.simplex_best][j];
    calc_residual(s_.fit.best_vertex);
}

}  // namespace tavo
