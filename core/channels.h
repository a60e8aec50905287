#pragma once
// Conversion from a wavelength to a channel of the wavelength grid, and the
// arithmetic on a spectrum over channels chosen by wavelength.

#include <vector>

#include "core/state.h"

namespace tavo {

// The channel 1..1300 whose wavelength in spec_lambda is closest to w (nm),
// over all 1300 entries; ties go to the lower channel. The distance is put
// into *distance when it is given. Callers that need a channel in use clamp
// to N_channels.
int nearest_channel(const State& s, double w, double* distance = nullptr);

// The entries of a wavelength grid in the order of their wavelengths, for
// finding the nearest channel of many wavelengths while the grid stays as it
// is (a file's rows): the channel and the distance of nearest_channel, by a
// binary search instead of a pass over all entries. The grid is read when
// the finder is made and must not change while it is used.
class ChannelFinder {
public:
    explicit ChannelFinder(const spektrum& lambda);
    int nearest(double w, double& distance) const;

private:
    const spektrum& lambda_;
    // The distinct wavelengths that are numbers, ascending, each with the
    // first channel that holds it.
    std::vector<double> value_;
    std::vector<int> channel_;
    // Grids the ordered search does not serve (a first entry that is no
    // number, entries so large that a distance could overflow) use the scan.
    bool scan_ = false;
};

// The channels nearest to E_min and E_max, ascending (the same channels when
// the interval is given upside down): what spectra are averaged over.
struct AverageChannels {
    int first = 1;
    int last = 1;
};
AverageChannels average_channels(const State& s);

// spec.avg := mean of spec.y over the channels c.first..c.last.
void average_over(Attr_spec& spec, const AverageChannels& c);

// spec.avg := mean of spec.y over average_channels(s).
void calc_spectrum_average(const State& s, Attr_spec& spec);

// Divides channels 1..N_channels of y by its value at the channel nearest to
// wavelength (nm); leaves y unchanged when that value is below 1e-12 in magnitude.
void normalise_at_wavelength(const State& s, spektrum& y, double wavelength);

}  // namespace tavo
