#pragma once
// Chlorophyll-a fluorescence: light absorbed by phytoplankton over the PAR
// range, emitted in a Gaussian band around chl_0 and attenuated on its way up,
// as radiance Lf and as its share Rrs_fluo of the remote sensing reflectance.

#include "core/state.h"

namespace tavo {

// Fixed factor of the emitted fluorescence radiance.
inline constexpr double fluo_factor = 1.3;

class Fluorescence {
public:
    explicit Fluorescence(State& s) : s_(s) {}

    // spec_Ed0 := irradiance just beneath the surface; leaves the irradiance at
    // depth (m) below the surface in spec_Ed; fl_above and z are restored.
    void calc_Ed0minus(double depth);
    // spec_Lf (mW m^-2 nm^-1 sr^-1) from the quantum yield fluo, the sensor and
    // bottom depths z, zB (m) and the six phytoplankton concentrations.
    void calc_Lu_fluo(double fluo, double z, double zB, double C0, double C1, double C2, double C3,
                      double C4, double C5);
    // spec_Rrs_fluo := Lf / Ed (sr^-1); with fl_fluo off all zeros and an empty
    // caption; Lf is recomputed only for spectrum types 1, 2 and 3.
    void calc_Rrs_fluo(double fluo, double z, double zB, double C0, double C1, double C2, double C3,
                       double C4, double C5);

private:
    State& s_;
};

}  // namespace tavo
