#pragma once
// Fit intervals as channel ranges, the copying of the parameter records into
// the fit record par and back, and the choice of the per-channel model of the
// current spectrum type.

#include "core/state.h"
#include "fit/per_channel.h"

namespace tavo {

// A per-channel model function M bound to one model object, so that its
// under-water angle cosines are computed once per trial vector rather than
// once per channel (they are recomputed whenever the angle or n_W differs).
// M is a template argument, so the call is direct and may be inlined.
template <double (PerChannelModel::*M)(int)>
struct BoundModel {
    PerChannelModel model;
    double operator()(int k) { return (model.*M)(k); }
    // M on every channel of r, each value in out[k].model.
    void evaluate(const ChannelRange& r, FitPair* out) { model.template evaluate<M>(r, out); }
    // The same, with the residual summed where M has a pass that sums it.
    PerChannelModel::ResidualSum evaluate_with_residual(const ChannelRange& r, FitPair* out,
                                                        const PerChannelModel::ResidualRule& rule) {
        return model.template evaluate_with_residual<M>(r, out, rule);
    }
};

// The model function M of one model object kept for every call.
template <double (PerChannelModel::*M)(int)>
ModelFunction bound_model(State& s) {
    return BoundModel<M>{PerChannelModel{s}};
}

// Calls f with the bound model held by fn when fn holds one of the bound
// models that set_model_function selects, and returns true; returns false
// otherwise. The caller can then evaluate many channels by direct calls
// instead of one call through fn per channel.
template <class F>
bool with_bound_model(ModelFunction& fn, F&& f) {
    using P = PerChannelModel;
    auto try_one = [&]<double (P::*M)(int)>() {
        auto* bound = fn.template target<BoundModel<M>>();
        if (bound) f(*bound);
        return bound != nullptr;
    };
    return try_one.template operator()<&P::calc_Rrs_above_k>() ||
           try_one.template operator()<&P::calc_Rrs_below_k>() ||
           try_one.template operator()<&P::calc_R_k>() ||
           try_one.template operator()<&P::calc_Ed_k>() ||
           try_one.template operator()<&P::calc_Lu_above_k>() ||
           try_one.template operator()<&P::calc_Lu_below_k>() ||
           try_one.template operator()<&P::calc_R_surf_k>() ||
           try_one.template operator()<&P::calc_a_k>() ||
           try_one.template operator()<&P::calc_Kd_k>() ||
           try_one.template operator()<&P::calc_R_bottom_L_k>() ||
           try_one.template operator()<&P::calc_R_bottom_k>();
}

class FitSetup {
public:
    explicit FitSetup(State& s) : s_(s) {}

    // fit_ch_min/fit_ch_max of steps 1..4 from fit_min/fit_max (nm), the first
    // raised to 1 and the last lowered to N_channels; fit_first/fit_last from
    // 400 and 800 nm.
    void set_fit_ranges();
    // par.c, cmin, cmax, fit of parameter number (1..50) := actual, min, max, fit
    // of the record; a number outside 1..50 changes nothing.
    void fitpar_to_param(int number, const Fitparameters& record);
    // fitpar_to_param for every parameter number, then nr_fA_fit := count of
    // fitted bottom fractions (numbers 30..35).
    void all_fitpar_to_param();
    // The actual value of every parameter record := its par.c.
    void param_to_fitpar();
    // model_function := the per-channel model of spec_type, by fl_above and
    // fl_bottom_BRDF; types without a per-channel model leave it unchanged.
    void set_model_function();

private:
    State& s_;
};

}  // namespace tavo
