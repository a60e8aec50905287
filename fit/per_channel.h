#pragma once
// The optical model evaluated at one channel for the fit: every function
// takes a channel number k (1..N_channels), reads the parameter values from
// the fit record par.c (by parameter number) and stores its intermediate
// results at channel k of the shared spectra, so that after a full pass the
// spectra hold the model of the last trial vector.
//
// The fit calls a model function once per channel and trial vector, so the
// functions that serve as model functions of the reflectances are marked
// flatten: the routines they call here are compiled into them, which saves
// the calls without changing an operation. Terms that are the same on every
// channel of a trial vector (angle cosines, path terms, air masses) are kept
// with the inputs they were computed from and recomputed when one changes.

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "core/state.h"
#include "model/conventions.h"

namespace tavo {

struct OpticsChannels;
struct DeepChannels;

// The channels of one residual: first, first + stride, ... up to last, and
// first alone when last lies before it.
struct ChannelRange {
    int first = 1;
    int last = 1;
    int stride = 1;
    template <class F>
    void each(F&& f) const {
        int k = first;
        do {
            f(k);
            k += stride;
        } while (k <= last);
    }
};

class PerChannelModel {
public:
    explicit PerChannelModel(State& s) : s_(s) {}

    // ---- Downwelling irradiance (mW m^-2 nm^-1) and the atmosphere ----

    // Ed at channel k, above the surface with fl_above, else at depth c[p_z];
    // with fl_use_Ed the measured spec_Ed. Stores Edd, Eds, Edsr, Edsa, Ed, r_d.
    double calc_Ed_k(int k);
    // calc_Ed_k at every channel first..last, the attenuations below the
    // surface (spec_Kdd, spec_Kds) from the optics stored at first - dsmpl ..
    // last + dsmpl (calc_optics_of_channels), which must be those of par.c.
    void Ed_of_stored_optics(int first, int last);
    // Aerosol forward-scattering probability at sun zenith theta (radians); exponent <= 30.
    double calc_F_a_k(double theta) const;
    // Air mass at sun zenith theta (radians); 1/cos theta at and beyond 96.07995 degrees.
    double calc_M_k(double theta) const;
    // Rayleigh transmittance exp(-M'/d), M' = M P/1013.25; 0 for |d| <= 1e-12 or M'/d <= -30.
    double calc_T_r_k(double M, double P, int k) const;
    // Aerosol optical thickness beta (lambda/lambda_a)^-alpha; 0 for lambda/lambda_a <= 1e-12.
    double calc_tau_a_k(int k) const;
    // Transmittance after aerosol scattering exp(-omega_a tau_a M).
    double calc_T_as_k(double tau_a, double M) const;
    // Transmittance after aerosol absorption exp(-(1 - omega_a) tau_a M).
    double calc_T_aa_k(double tau_a, double M) const;
    // Oxygen transmittance with the pressure-corrected air mass; exponent <= 30.
    double calc_T_o2_k(double M_p, int k) const;
    // Ozone transmittance exp(-a_O3 M_oz H_oz) (H_oz in cm); exponent <= 30.
    double calc_T_oz_k(double M_oz, double H_oz, int k) const;
    // Water vapour transmittance with WV (cm) and the unscaled air mass; exponent <= 30.
    double calc_T_wv_k(double WV, double M, int k) const;
    // Direct-to-diffuse ratio just below the surface from T_r, its powers
    // 0.95 and 1.5 and T_as; the divisor guarded.
    double calc_r_d_below_k(double T_r, double T_r_095, double T_r_15, double T_as, double F_a,
                            double rho_ds, double rho_dd) const;
    // Direct irradiance: E0 cos(theta) and the transmittances; below water
    // attenuated over z by Kdd and transmitted by 1 - rho_dd.
    double calc_Edd_k(int k, double cos_theta, double T_r, double T_aa, double T_as, double T_oz,
                      double T_o2, double T_wv, double Kdd, double z, double rho_dd) const;
    // Diffuse irradiance from Rayleigh scattering (T_r_095 = T_r^0.95); below
    // water through Kds and 1 - rho_ds.
    double calc_Edsr_k(int k, double cos_theta, double T_r_095, double T_aa, double T_oz, double T_o2,
                       double T_wv, double Kds, double z, double rho_ds) const;
    // Diffuse irradiance from aerosol scattering (T_r_15 = T_r^1.5); below
    // water through Kds and 1 - rho_ds.
    double calc_Edsa_k(int k, double cos_theta, double T_r_15, double T_aa, double T_as, double F_a,
                       double T_oz, double T_o2, double T_wv, double Kds, double z,
                       double rho_ds) const;
    // Upwelling light reflected back down at the surface, f_ds rho_u R (r + 1) Eds.
    double calc_Edsb_k(int k, double r_d, double Eds) const;

    // ---- Inherent optical properties (1/m) ----

    // Absorption of the constituents; recomputes aY at k when S is fitted.
    // Stores the phytoplankton absorption in spec_aPh_calc.
    double calc_a_constituents_k(int k);
    // spec_aY at k := exp(-S (lambda - Lambda_0)), exponent limited to [-100, 30].
    void calc_aY_k(double S, int k);
    // spec_bb_Mie at k := bbMie (lambda/Lambda_S)^n, exponent limited to [-100, 30].
    void calc_bb_Mie_k(double n, int k);
    // Absorption of water and constituents; stored in spec_a_calc.
    double calc_a_k(int k);
    // Backscattering of water and constituents; stored in spec_bb_calc.
    double calc_bb_k(int k);
    // omega_b = bb/(a+bb) or bb/a by Model_R, the divisor guarded, at most 1;
    // stored in spec_omega_b.
    double calc_omega_b_k(int k);

    // ---- Attenuation (1/m) ----

    // Kd = ld (a + bb) / cos sun_w; stored in spec_Kd.
    double calc_Kd_k(int k);
    // Attenuation of direct irradiance for mu = cos sun_w (|mu| < 1e-12 -> 1e-12); spec_Kdd.
    double calc_Kdd_k(int k, double mu);
    // Attenuation of diffuse irradiance for mu = cos sun_w; spec_Kds.
    double calc_Kds_k(int k, double mu);
    // The optics of channels first..last as calc_omega_b_k leaves them at
    // each (spec_a_calc, spec_bb_calc, spec_omega_b), side by side where the
    // settings allow; then Kd_of_stored_optics_k and calc_KuW_L_k read them.
    void calc_optics_of_channels(int first, int last) { optics_stage(ChannelRange{first, last, 1}); }
    // Kd at k from the optics stored there, as calc_Kd_k computes it; stored in spec_Kd.
    double Kd_of_stored_optics_k(int k) { return Kd_k(k, stored_optics(k)); }
    // Kd_of_stored_optics_k at every channel first..last, in one loop.
    void Kd_of_stored_optics(int first, int last);
    // calc_KuW_L_k at every channel first..last, its exponential and
    // logarithm those of the vector registers (which may differ from the C
    // library's in the last bit).
    void KuW_L_of_stored_optics(int first, int last);
    // Upwelling irradiance backscattered in the water; reads spec_a_calc,
    // spec_bb_calc and spec_omega_b at k; stored in spec_KuW_E.
    double calc_KuW_E_k(int k);
    // Upwelling irradiance reflected from the bottom; stored in spec_KuB_E.
    double calc_KuB_E_k(int k);
    // Upwelling radiance backscattered in the water; stored in spec_KuW_L.
    double calc_KuW_L_k(int k);
    // Upwelling radiance reflected from the bottom; stored in spec_KuB_L.
    double calc_KuB_L_k(int k);

    // ---- Reflectances ----

    // Irradiance reflectance of deep water f omega_b + Q Rrs_fluo; f stored in spec_f.
    double calc_R_deep_k(int k);
    // Irradiance reflectance of water of depth zB - z over the bottom albedo.
    double calc_R_shallow_k(int k);
    // Irradiance reflectance, shallow with fl_shallow, else deep.
    [[gnu::flatten]] double calc_R_k(int k);
    // Rrs of deep water below the surface (sr^-1) by Model_R_rsB: f_rs omega_b
    // (f_rs in spec_f_rs), or R / Q with the deep-water R (or the measured R).
    double calc_Rrs_deep_k(int k);
    // Rrs below the surface of water of depth zB - z over the bottom reflectance (sr^-1).
    double calc_Rrs_shallow_k(int k);
    // Rrs below the surface (sr^-1), shallow with fl_shallow, else deep.
    [[gnu::flatten]] double calc_Rrs_below_k(int k);
    // Above-surface form 0 before the surface term: Rrs- / (1 - rho_u Q Rrs-).
    double calc_Rrs_from_rrs_k(int k);
    // Above-surface form 1 before the surface term: R / (Q (1 - rho_u R)).
    double calc_Rrs_from_R_k(int k);
    // Above-surface form 2 before the surface term: Rrs- / (1 - rho_u R).
    double calc_Rrs_from_rrs_R_k(int k);
    // Rrs above the surface (sr^-1) with the surface term and the non-water mixture.
    [[gnu::flatten]] double calc_Rrs_above_k(int k);

    // ---- Radiances, surface and bottom ----

    // Sky radiance: measured with fl_use_Ls, else g_dd Edd + g_dsr Edsr + g_dsa Edsa.
    double calc_L_sky_k(int k);
    // Fluorescence radiance spec_Lf at k with fl_fluo, else 0.
    double get_Lf_k(int k);
    // Surface reflectance (1/sr): rho_L/pi, or rho_L Ls/Ed with fl_wv_Surf_inv.
    double calc_R_surf_k(int k);
    // Upwelling radiance below the surface Rrs Ed + Lf (mW m^-2 nm^-1 sr^-1).
    double calc_Lu_below_k(int k);
    // Radiance reflected at the surface; stored in spec_Lr.
    double calc_L_refl_k(int k);
    // Upwelling radiance above the surface with the reflected radiance and the
    // non-water mixture.
    double calc_Lu_above_k(int k);
    // Bottom albedo mixture sum fA[i] albedo_i.
    double calc_R_bottom_k(int k);
    // Bottom reflectance (1/sr) sum fA[i] BRDF[i] albedo_i.
    double calc_R_bottom_L_k(int k);
    // Keeps the sum of the bottom fractions c[p_fA0..p_fA5] within SfA_min..SfA_max.
    void normalize_fA();

    // ---- Passes over the channels of one trial vector ----

    // Model function M on every channel of r, each value in out[k].model,
    // the side spectra stored as M stores them. The reflectances and the
    // absorption (specialised below) are evaluated stage by stage over all
    // channels (absorption and backscattering first, then the reflectance
    // below the surface, then the surface terms), each channel with the same
    // operations as M alone, so the values are those of M bit for bit; short
    // stages let the processor work on several channels at once.
    template <double (PerChannelModel::*M)(int)>
    void evaluate(const ChannelRange& r, FitPair* out) {
        r.each([&](int k) { out[k].model = (this->*M)(k); });
    }

    // The weights and the rule of the fit's residual (Simplex::calc_residual).
    struct ResidualRule {
        const double* weight = nullptr;  // the weight of channel k at index k
        bool log = false;                // fl_Res_log
        int mode = 0;                    // res_mode
        double sum_start = 0;            // the sum the channels' terms are added to
    };
    // The residual summed over the channels of a pass (summed false: not done).
    struct ResidualSum {
        bool summed = false;
        double sum = 0;
        int weighted = 0;  // channels of a weight other than 0
    };
    // evaluate<M>; where the pass of M can also sum the residual in the
    // same loop over the channels (by the operations and in the order of
    // calc_residual's loop), returns that sum, else one not summed. The
    // deep-water Rrs has such a pass (specialised below).
    template <double (PerChannelModel::*M)(int)>
    ResidualSum evaluate_with_residual(const ChannelRange& r, FitPair* out, const ResidualRule&) {
        evaluate<M>(r, out);
        return {};
    }

    // A pass over the channels of one trial vector: nothing but this model
    // writes the captions of spec_aPh_calc and spec_bb_calc until the pass
    // ends, so each is checked and set at the first channel only. Outside a
    // pass every channel checks them.
    void begin_channel_pass() {
        in_pass_ = true;
        aPh_caption_set_ = false;
        bb_caption_set_ = false;
    }
    void end_channel_pass() {
        in_pass_ = false;
        aPh_caption_set_ = false;
        bb_caption_set_ = false;
    }

private:
    // Absorption and backscattering (1/m) at one channel.
    struct Optics {
        double a = 0;
        double bb = 0;
    };
    // Terms of an under-water angle that are the same on every channel of a
    // trial vector, kept in the State with the above-water angle and n_W
    // they were computed from, for every model of it.
    using AngleTerms = KeptAngleTerms;
    // Atmosphere terms of the sun angle (air masses, forward scattering),
    // kept with the sun angle, alpha and P they were computed from.
    // The direct irradiance at a channel (below water on its way down to z)
    // and the diffuse parts above the surface, with the transmittances that
    // the ratio of direct to diffuse light below the surface needs.
    struct IrradianceParts {
        double Edd = 0, Edsr = 0, Edsa = 0;
        double T_r = 0, T_r_095 = 0, T_r_15 = 0, T_as = 0;
    };
    // What the irradiance below the surface takes of the sun and the surface,
    // the same on every channel: the sun's under-water cosine, the sensor
    // depth and the reflection of the direct and the diffuse light (the last
    // three 0 above the surface).
    struct IrradianceSetting {
        double mu = 0, z = 0, rho_dd = 0, rho_ds = 0;
        double F_a = 0;  // the aerosols' forward scattering
    };
    IrradianceSetting irradiance_setting();
    // The parts of a channel of light a, the direct light below the surface attenuated by Kdd.
    IrradianceParts irradiance_parts(const AtmosphereChannel& a, double Kdd, const IrradianceSetting& st) const;
    // The parts at k averaged over its dsmpl neighbours on either side,
    // parts_of(j) giving those of channel j.
    template <class Parts>
    IrradianceParts averaged_parts_k(int k, const Parts& parts_of);
    // Ed at k from its (averaged) parts and the diffuse attenuation Kds;
    // stores Edd, Eds, Edsr, Edsa, Ed and r_d.
    double Ed_of_parts_k(int k, const IrradianceParts& p, double Kds, const IrradianceSetting& st);
    // The parts of the channels of a run, and their averages at the
    // channels as columns (Edd, Edsr, Edsa, T_r, T_r_095, T_r_15, T_as).
    struct IrradianceScratch {
        std::vector<IrradianceParts> parts;
        std::array<std::vector<double>, 7> columns;
    };
    static IrradianceScratch& irradiance_scratch();
    // The attenuations of direct and diffuse light of the given optics.
    double Kdd_of(const Optics& o, double mu) const;
    double Kds_of(const Optics& o, double mu) const;
    // The light above the surface at channel k, from the State's kept
    // channels where all its inputs are the same to the bit, else computed
    // and kept.
    const AtmosphereChannel& atmosphere_channel_k(int k) { return atmosphere_channel_k(kept_atmosphere(k), k); }
    // The State's kept channels for the atmosphere of par.c, none valid
    // where an input has changed, with room for channel k.
    AtmosphereChannels& kept_atmosphere(int k);
    // Channel k of kept (room for it made), computed where not valid.
    const AtmosphereChannel& atmosphere_channel_k(AtmosphereChannels& kept, int k);
    struct SunAtmosphere {
        bool valid = false;
        double sun_deg = 0;
        double alpha = 0;
        double P = 0;
        double theta = 0;      // sun zenith (radians)
        double cos_theta = 0;
        double F_a = 0;
        double M = 0;
        double M_p = 0;
        double M_oz = 0;
    };
    // Reflection of the direct (Fresnel, at the sun angle) and the diffuse
    // irradiance at the surface, kept with the sun angle, n_W and the
    // coefficients of the diffuse reflection they were computed from.
    struct SurfaceReflection {
        bool valid = false;
        double sun_deg = 0;
        double n_W = 0;
        std::array<double, 3> rho_ds_c{};
        double rho_dd = 0;
        double rho_ds = 0;
    };
    // Specific backscattering of particles type I by the power law, kept
    // with the concentration and coefficients it was computed from.
    struct PowerLawBackscattering {
        bool valid = false;
        double X = 0;
        double bbL_A = 0;
        double bbL_B = 0;
        double value = 0;
    };

    // Terms of the under-water sun angle of c[p_sun] and of the view angle of
    // c[p_view]; recomputed only when the angle or n_W has changed.
    const AngleTerms& sun_terms() const { return angle_terms(s_.fit.sun_angle_terms, s_.par.c[p_sun], true); }
    const AngleTerms& view_terms() const {
        return angle_terms(s_.fit.view_angle_terms, s_.par.c[p_view], false);
    }
    const AngleTerms& angle_terms(AngleTerms& t, double angle_deg, bool sun) const {
        if (t.valid && same_bits(t.angle_deg, angle_deg) && same_bits(t.n_W, s_.model_options.n_W)) return t;
        return update_angle_terms(t, angle_deg, sun);
    }
    // Recomputes and keeps the terms; out of line, as it runs once per trial vector.
    [[gnu::cold, gnu::noinline]] const AngleTerms& update_angle_terms(AngleTerms& t,
                                                                      double angle_deg,
                                                                      bool sun) const;
    // Atmosphere terms of the sun angle c[p_sun] with alpha c[p_alpha].
    const SunAtmosphere& sun_atmosphere();
    // Surface reflection of the irradiance for the sun angle c[p_sun].
    const SurfaceReflection& surface_reflection();
    // Specific backscattering of particles type I at concentration X (m^2/g).
    double specific_bb_X_k(double X);

    // calc_bb_k, then calc_a_k: each stored at k, as calc_omega_b_k leaves them.
    Optics optics_k(int k);
    // omega_b of the given optics, guarded and limited; stored in spec_omega_b.
    double omega_b_k(int k, const Optics& o);
    // Kd of the given optics; stored in spec_Kd.
    double Kd_k(int k, const Optics& o);
    // Deep-water R with the given omega_b; f stored in spec_f.
    double R_deep_k(int k, double omega_b);
    // Deep-water Rrs below the surface with the given omega_b; f_rs in spec_f_rs.
    double Rrs_deep_k(int k, double omega_b);
    // Shallow-water R (radiance false: irradiance attenuations, albedo mixture)
    // or Rrs below the surface (radiance true: radiance attenuations along the
    // view, bottom reflectance with the reflection factors).
    double shallow_k(int k, bool radiance);
    // The rest of shallow_k on every channel of r, from the optics and
    // omega_b stored there, the exponentials of all channels in vector
    // registers. deep holds the deep-water values of the channels, or is null.
    template <class Out>
    void shallow_stages(const ChannelRange& r, const Out& out, bool radiance, const double* deep);
    // The optics that optics_k stored at channel k.
    Optics stored_optics(int k) const { return {s_.spectra.spec_a_calc->y[k], s_.spectra.spec_bb_calc->y[k]}; }

    // Stages of the passes; Out gives a value slot per channel (out[k]).
    // optics_k and omega_b_k on every channel.
    void optics_stage(const ChannelRange& r);
    // The number of channels of r (its stride at least 1).
    static int channel_count(const ChannelRange& r) {
        return (std::max(r.first, r.last) - r.first) / r.stride + 1;
    }
    // The inputs of optics_channels for the channels of r, with the captions.
    OpticsChannels optics_inputs(const ChannelRange& r, bool with_backscattering);
    // The inputs of deep_channels for the channels of r but the values.
    DeepChannels deep_inputs(const ChannelRange& r, bool radiance);
    // Whether the deep-water Rrs (above the surface with above) of the
    // channels of r goes in one loop from the optics to the residual terms.
    bool deep_Rrs_in_one_pass(const ChannelRange& r, bool above) const;
    // The pass of calc_Rrs_above_k (above) or calc_Rrs_below_k: in that one
    // loop where it can, with the residual it returns, else staged.
    ResidualSum Rrs_pass_with_residual(const ChannelRange& r, FitPair* out, const ResidualRule& rule,
                                       bool above);
    // Whether the settings let the optics of channels be computed side by
    // side, in one loop without calls.
    bool optics_side_by_side_settings() const;
    // Whether the optics of the channels of r can be computed side by side:
    // the settings allow it, and the channels are adjacent.
    bool channels_side_by_side(const ChannelRange& r) const {
        return r.stride == 1 && optics_side_by_side_settings();
    }
    // The optics of every channel of r in that loop, with the captions;
    // without backscattering only the absorption (as calc_a_k).
    void optics_side_by_side(const ChannelRange& r, bool with_backscattering);
    // Whether the models of the deep-water values let channels be computed
    // side by side: the f model 4 for R, f_rs model 0 for Rrs.
    bool deep_side_by_side_settings(bool radiance) const;
    // Whether the deep-water values of the channels of r can be computed
    // side by side: the models allow it, and the channels are adjacent.
    bool deep_side_by_side(const ChannelRange& r, bool radiance) const {
        return r.stride == 1 && deep_side_by_side_settings(radiance);
    }
    // Those values in values[k], the factor f or f_rs stored.
    void deep_values_side_by_side(const ChannelRange& r, bool radiance, double* values);
    // R (calc_R_k, radiance false) or Rrs below the surface (calc_Rrs_below_k,
    // radiance true) from the stored optics.
    template <class Out>
    void below_surface_stage(const ChannelRange& r, const Out& out, bool radiance);
    // R of the Rrs forms: the measured R with fl_use_R, else R from the optics.
    template <class Out>
    void R_for_Rrs_stage(const ChannelRange& r, const Out& out);
    // Surface transmission, surface reflectance and non-water mixture of
    // calc_Rrs_above_k applied to the values before the surface term.
    template <class Out>
    void surface_stage(const ChannelRange& r, const Out& out);
    void R_pass(const ChannelRange& r, FitPair* out);
    void a_pass(const ChannelRange& r, FitPair* out);
    void Rrs_below_pass(const ChannelRange& r, FitPair* out);
    void Rrs_above_pass(const ChannelRange& r, FitPair* out);
    // Spectrum i (0 to scratch_spectra - 1) for the values of a stage, made
    // at first use: 0 and 2 for the passes, 1 and 3 to 16 for the shallow stages.
    static constexpr int scratch_spectra = 17;
    double* scratch(int i);

    // f factor of the fit: the constant model reads the fitted f (c[p_f]).
    double f_factor_k(int k, double omega_b);
    // f_rs factor of the fit; its second model divides f_factor_k by Q.
    double f_rs_factor_k(int k, double omega_b);

    State& s_;
    SunAtmosphere sun_atmosphere_;
    SurfaceReflection surface_reflection_;
    PowerLawBackscattering power_law_bb_;
    std::vector<double> scratch_;
    bool in_pass_ = false;
    bool aPh_caption_set_ = false;
    bool bb_caption_set_ = false;
};

// The reflectances and the absorption have passes of their own.
template <>
inline void PerChannelModel::evaluate<&PerChannelModel::calc_Rrs_above_k>(const ChannelRange& r,
                                                                          FitPair* out) {
    Rrs_above_pass(r, out);
}
template <>
inline void PerChannelModel::evaluate<&PerChannelModel::calc_Rrs_below_k>(const ChannelRange& r,
                                                                          FitPair* out) {
    Rrs_below_pass(r, out);
}
template <>
inline void PerChannelModel::evaluate<&PerChannelModel::calc_R_k>(const ChannelRange& r,
                                                                  FitPair* out) {
    R_pass(r, out);
}
template <>
inline PerChannelModel::ResidualSum PerChannelModel::evaluate_with_residual<&PerChannelModel::calc_Rrs_above_k>(
    const ChannelRange& r, FitPair* out, const ResidualRule& rule) {
    return Rrs_pass_with_residual(r, out, rule, true);
}
template <>
inline PerChannelModel::ResidualSum PerChannelModel::evaluate_with_residual<&PerChannelModel::calc_Rrs_below_k>(
    const ChannelRange& r, FitPair* out, const ResidualRule& rule) {
    return Rrs_pass_with_residual(r, out, rule, false);
}
template <>
inline void PerChannelModel::evaluate<&PerChannelModel::calc_a_k>(const ChannelRange& r,
                                                                  FitPair* out) {
    a_pass(r, out);
}

}  // namespace tavo
