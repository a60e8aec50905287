#pragma once
// Whole-spectrum helpers of the inversion built from the per-channel model:
// the attenuation spectra and the irradiance just below the surface that the
// fluorescence model reads, the fluorescence spectrum the fit reads, and the
// fitted model spectrum in plot slot 2.

#include <array>
#include <span>
#include <string>
#include <vector>

#include "core/channels.h"
#include "core/state.h"

namespace tavo {

class SupportSpectra {
  public:
    explicit SupportSpectra(State& s) : s_(s) {}

    // spec_Kd and spec_KuW_L (1/m) from the per-channel model at every channel in use.
    void calc_Kd_kuW_spectra();
    // spec_Ed0 (mW m^-2 nm^-1) := the per-channel irradiance with the sensor just
    // below the surface; fl_above and par.c of z are restored.
    void calc_Ed0_spectrum();
    // Plot slot 2 := the model function at every channel in use, smoothed over
    // +- dsmpl channels when dsmpl > 0, with its average over the channels
    // given (those of average_channels found once for a run of many fits),
    // else over average_channels(s).
    void calc_model_spectrum(const AverageChannels* channels = nullptr);
    // spec_Lf and spec_Rrs_fluo of the whole-spectrum fluorescence for the
    // quantum yield fluo, the depths z and zB (m) and C[0]..C[5] (ug/l). With
    // fl_use_Ed the measured irradiance spec_Ed, which the fit reads, and the
    // parts of the irradiance that the sky radiance is made of are kept; the
    // fluorescence computes its own irradiance below the surface into them.
    void calc_Rrs_fluo(double fluo, double z, double zB, const std::array<double, 6>& C);
    // The same for a trial vector of the fit: from the kept terms of the last
    // calc_Rrs_fluo when they were made for this z and the concentrations
    // that the fit keeps fixed, else by calc_Rrs_fluo.
    void trial_Rrs_fluo(double fluo, double z, double zB, const std::array<double, 6>& C);
    // The parts of the irradiance above the surface that the sky radiance of
    // the fit is made of (spec_Edd, spec_Eds, spec_Edsr, spec_Edsa, spec_r_d),
    // by the whole-spectrum model for the actual values of the atmosphere and
    // smoothed as that model smooths them. spec_Ed, the measured irradiance
    // that the fit reads with fl_use_Ed, and the reflectance spectra are kept.
    void calc_irradiance_parts();
    // True when spec_Edd + spec_Eds equals spec_Ed at every channel in use, as
    // the irradiance models leave them: the parts belong to that irradiance.
    bool irradiance_parts_add_up() const;

  private:
    // spec_Kd, spec_KuW_L, spec_Ed0 and the irradiance spec_Ed at depth z (m)
    // of the fit record's water and atmosphere, for the fluorescence.
    void fluorescence_light(double z);
    // The fit record's values that the light just beneath the surface depends on.
    std::array<double, 9> light_parameters() const;

    State& s_;
};

// Spectra that per-channel models write for a while, kept on construction
// and put back when the scope ends, also by an exception: their captions,
// flags and averages, and the values of channels 1..N_channels, the only
// ones those models write (a whole spectrum is ten times that).
class KeptChannels {
  public:
    KeptChannels(const State& s, std::span<Attr_spec* const> spectra);
    KeptChannels(const KeptChannels&) = delete;
    KeptChannels& operator=(const KeptChannels&) = delete;
    ~KeptChannels();

  private:
    struct Kept {
        Attr_spec* spectrum;
        std::string caption;
        bool sim;
        double avg;
    };
    std::vector<Kept> kept_;
    std::vector<double> values_;  // channels 1..count of each spectrum in turn
    std::size_t count_;
};

// spec_Ed, spec_Edd, spec_Eds, spec_Edsr, spec_Edsa and spec_r_d.
std::array<Attr_spec*, 6> irradiance_spectra(State& s);

// The irradiance spectra that the per-channel model reads as the measured
// irradiance (fl_use_Ed) and as the light the sky radiance is made of: spec_Ed,
// spec_Edd, spec_Eds, spec_Edsr, spec_Edsa and spec_r_d. Kept on construction
// and put back when the scope ends, also by an exception.
class KeptIrradiance {
  public:
    explicit KeptIrradiance(State& s);
    KeptIrradiance(const KeptIrradiance&) = delete;
    KeptIrradiance& operator=(const KeptIrradiance&) = delete;
    ~KeptIrradiance();

  private:
    std::array<Attr_spec*, 6> spectra_;
    std::array<Attr_spec, 6> kept_;
};

}  // namespace tavo
