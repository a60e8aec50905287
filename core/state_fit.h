#pragma once
// Working variables of the fit engine that live in the State: the channel
// ranges of the fit steps, the selected per-channel model, the pairs of
// measured and modelled values and the vertices of the downhill simplex.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/types.h"

namespace tavo {

// Columns 1..51 of one simplex row (index 0 unused): the values of the
// selected parameters in increasing parameter number, then the residual in
// column n_vertex.
inline constexpr int max_vertex_columns = max_parameters + 1;
using Vertex = std::array<double, max_vertex_columns + 1>;

// Measured value and model value of one channel of the fit.
struct FitPair {
    double meas = 0;
    double model = 0;
};

// Per-channel model of the current spectrum type: channel 1..N_channels -> value.
using ModelFunction = std::function<double(int)>;

// The parts of the fluorescence spectrum that stay fixed while a fit varies
// the quantum yield, the phytoplankton concentrations and the bottom depth:
// the emission band, the attenuation and irradiance at the sensor depth, and
// the emission sums of each phytoplankton class that the fit varies (the
// classes it keeps fixed summed into one). A trial vector then gets its
// fluorescence from a few products per channel instead of the whole model.
struct FluorescenceBasis {
    bool valid = false;
    double z = 0;                     // sensor depth (m) of the irradiance below
    bool above = false;               // fl_above when it was made
    std::array<bool, 6> varied{};     // class with a sum of its own
    std::array<double, 6> fixed_C{};  // concentrations of the other classes (ug/l)
    // Channels 1..N at index 0..N-1: band factor gauss * fluo_factor / (4 pi lambda),
    // Kd, the irradiance at depth z; sums of the varied classes (per unit
    // concentration) and of the fixed ones.
    std::vector<double> band, Kd, Ed;
    std::array<std::vector<double>, 6> class_sums;
    std::vector<double> fixed_sum;
    // Depth factor of the last bottom depth used, and outside the emission
    // band its products with the band factor, alone and over the guarded
    // irradiance: there a trial's Lf and Rrs_fluo are fluo * S times them.
    std::vector<double> depth_factor, Lf_factor, Rrs_factor;
    double depth_factor_zB = -1;
    // The absorbing channels of the PAR range and the light each class
    // absorbs there per unit concentration (the fixed ones at theirs), for
    // the emission sums of a trial vector's own attenuation; the channels
    // first..last of the emission band that a trial vector computes so.
    std::vector<int> par_channels;
    std::array<std::vector<double>, 6> class_absorbed;
    std::vector<double> fixed_absorbed;
    int band_first = 0, band_last = -1;
    // Values of the fit record that the light just beneath the surface
    // depends on when the basis was made (sun and atmosphere).
    std::array<double, 9> atmosphere{};
    // Scratch of a trial vector: attenuation at the PAR channels, absorbed
    // light, and the sums, depth factor and irradiance of the band.
    std::vector<double> trial_Kd_par, trial_absorbed, trial_sums;
    std::vector<double> trial_depth, trial_Ed;
};

// The light of the sun and the air at each channel as the fit's irradiance
// model last computed it, with every input it came from. A channel whose
// inputs are the same to the bit takes its values again, so keeping them
// never changes a result: the fluorescence computes the irradiance of the
// whole spectrum once per fit step, every trial of a radiance fit at every
// channel, and every pixel of an image under the same sky.
struct AtmosphereChannel {
    bool valid = false;
    // lambda, E0, a_O2, a_O3 and a_wv of the channel.
    std::array<double, 5> inputs{};
    // Transmittance after Rayleigh scattering, its powers 0.95 and 1.5, and
    // after aerosol scattering; the direct and the two diffuse parts above
    // the surface (mW m^-2 nm^-1).
    double T_r = 0, T_r_095 = 0, T_r_15 = 0, T_as = 0;
    double Edd = 0, Edsr = 0, Edsa = 0;
};
struct AtmosphereChannels {
    // sun, alpha, beta, H_oz, WV of the fit record; the air pressure, lambda_a,
    // omega_a and the sun-earth distance factor.
    std::array<double, 9> inputs{};
    bool valid = false;
    std::vector<AtmosphereChannel> channels;  // by channel number
};

// The specific backscattering of particles type II on channels 1..N as a
// fit step last set it for its start value of n, with the inputs it came
// from: a step that starts from the same n over the same grid takes it again.
struct KeptMieBackscattering {
    bool valid = false;
    double n = 0, Lambda_S = 0, bbMie = 0;
    std::vector<double> lambda, values;  // channels 1..N at 0..N-1
};

// Terms of an under-water angle that are the same on every channel (its
// cosine and the path terms of the reflectance factors), with the
// above-water angle and n_W they were computed from: the inputs are compared
// bit for bit, so a kept term is always the one that would be computed.
struct KeptAngleTerms {
    bool valid = false;
    double angle_deg = 0;
    double n_W = 0;
    double mu = 0;         // cosine of the under-water angle
    double f_rs_path = 0;  // path term of the f_rs factor (p5 for the sun, p6 for the view)
    double f_path = 0;     // path term of f model 4 (sun only)
};

struct FitState {
    // First and last channel of the interval of each fit step 1..4 (index 0 unused).
    std::array<int32_t, 5> fit_ch_min{0, 1, 1, 1, 1};
    std::array<int32_t, 5> fit_ch_max{0, 1, 1, 1, 1};
    // Selected per-channel model; empty until set_model_function has run.
    ModelFunction model_function;

    // Rows 1..51 (index 0 unused), each a vertex.
    std::array<Vertex, max_vertex_columns + 1> simplex{};
    uint8_t n_fitpar = 0;
    uint8_t n_vertex = 1;
    Vertex simplex_step{};
    Vertex simplex_tol{};
    std::array<double, max_parameters + 1> param_tol{};  // by parameter number
    uint8_t simplex_best = 1;
    uint8_t simplex_worst = 1;
    Vertex simplex_spread{};
    Vertex best_vertex{};
    double resid_sum = 0;
    // Channels 1..1300 (index 0 unused).
    std::array<FitPair, max_channels + 1> fit_pairs{};
    int32_t fit_iter_limit = 0;
    // Channels with a non-zero weight in the last residual; 0 means that the
    // evaluation produced no residual.
    int32_t resid_count = 0;
    // Start values of the inversion running, by parameter number: the scale
    // of the simplex step of a parameter that a step has taken to 0.
    std::array<double, max_parameters + 1> inversion_start{};
    FluorescenceBasis fluo_basis;
    AtmosphereChannels atmosphere_channels;
    KeptMieBackscattering kept_bb_Mie;
    KeptAngleTerms sun_angle_terms, view_angle_terms;
    // Channels first..last whose optics (spec_aPh_calc, spec_a_calc,
    // spec_bb_calc, spec_omega_b) the preparation of the trial vector being
    // evaluated has left stored, for its model pass to take; none outside
    // the evaluation of a vertex.
    struct {
        int first = 0, last = -1;
    } trial_optics;
};

}  // namespace tavo
