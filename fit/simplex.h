#pragma once
// Downhill simplex over the parameters selected for the current fit step
// (par.map), and the residual between the measured values in fit_pairs and the
// per-channel model over the step's channel interval.

#include <array>
#include <cstdint>

#include "core/state.h"

namespace tavo {

// Fit iterations that an inversion must count before any fit may stop early.
inline constexpr int32_t MinIter = 6;
// Decimal value of the square root of 2 used by the initial simplex.
inline constexpr double simplex_sqrt2 = 1.414213562;

class Simplex {
public:
    explicit Simplex(State& s) : s_(s) {}

    // par.step_c := |c|/10 (at least 1e-12) for selected parameters, 0 otherwise;
    // param_tol := |step_c|/1000.
    void set_simplex_steps();
    // Row 1 := the selected parameters' values; sets n_fitpar, n_vertex,
    // simplex_step and simplex_tol (the residual column gets res_max).
    void init_simplex();
    // Runs the simplex until convergence, the iteration budget of the step or a
    // Pause request (looked at after every pass, not cleared); leaves the best
    // vertex, clamped, in par.c and its residual in fit_residuum.
    // A step without any channel of non-zero weight runs no pass.
    void run_simplex();
    // Copies the vertex into par.c, evaluates the model over the step's channels
    // and stores the residual in column n_vertex and in fit_residuum. Without a
    // channel of non-zero weight (or a NaN sum) the residual is +infinity.
    void calc_residual(Vertex& vertex);
    // par.c of the selected parameters := the vertex coordinates, clamped to cmin..cmax.
    void vertex_to_param(const Vertex& vertex);
    // Row b (clamped to 1..50) := the current values of all fitted parameters
    // (par.fit = 1); sets n_fitpar, n_vertex and the row's residual, evaluated
    // with those parameters as the selection.
    void load_simplex_vertex(int b);
    // Moves simplex_best / simplex_worst to rows of strictly smaller / greater residual.
    void find_best_worst();
    // Row simplex_worst := the trial vertex, all columns.
    void replace_worst_vertex(const Vertex& trial);

    // Fit step 1..4 in use: fit_step clamped into that range.
    int current_step() const;

private:
    // Residual column of a vertex.
    double res(const Vertex& v) const { return v[s_.fit.n_vertex]; }
    // One pass of reflection, expansion, contraction or shrink.
    void simplex_pass();
    // Mean of the vertices other than simplex_worst, coordinate by coordinate.
    Vertex centroid_without_worst() const;
    // The trial := the worst vertex contracted halfway towards the centroid,
    // which replaces the worst when not worse; else every vertex shrinks
    // halfway towards the best one.
    void contract_or_shrink(Vertex& trial, const Vertex& centroid);
    // Convergence test after a pass; fills simplex_spread.
    bool converged();

    State& s_;
    // The parameters that par.map selects, in increasing number, read from
    // the map kept beside them: a vertex is copied into par.c at every
    // evaluation, and the map changes only between the simplex's runs.
    std::array<uint8_t, max_parameters + 1> selection_map_{};
    std::array<uint8_t, max_parameters> selected_{};
    int n_selected_ = -1;
};

}  // namespace tavo
