#pragma once
// The model side of the spectrum plot: y autoscaling, axis captions, curve
// colours and the plot memory. How the plot is drawn is the window's matter
// (ui/main/plot_drawing.h).

#include <cstdint>
#include <string>

#include "core/state.h"

namespace tavo {

// Platform colours in the layout 0x00BBGGRR.
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clSilver = 0xC0C0C0;
// System colour of dialog backgrounds; the high byte marks a system colour,
// which the canvas replaces by the desktop's own button face.
inline constexpr TColor clBtnFace = 0xFF00000F;

// Number of channels the plot uses: N_channels limited to 0..1300.
int channels_in_use(const State& s);
// Number of plot slots shown: nr_curves limited to 0..130.
int curves_in_use(const State& s);
// True when the wavelength lambda (nm) lies in xmin..xmax.
bool wavelength_shown(const State& s, double lambda);

// True when xmin < xmax and ymin < ymax, all finite: the mapping is defined.
bool plot_limits_ordered(const State& s);

// ymin and ymax from the values of slots 1..nr_curves on the channels whose
// wavelength lies in xmin..xmax, 5 % of the larger end's magnitude added on
// each side; always leaves ymin < ymax. Values that are not finite are ignored.
void autoscale_y(State& s);
// ylabel from spec_type; other types leave it unchanged.
void set_y_axis_caption(State& s);

// Pen colour of slot 1 := blue.
void Farben1(State& s);
// Pen colour of slot 1 := blue, slot 2 := red.
void Farben2(State& s);
// Pen colours of all 130 slots := blue.
void FarbenSucc(State& s);

// Shows one spectrum: it becomes slot 1 and the only curve, its caption the
// y-axis title, the title line "Calculated spectrum" or its file name; y
// autoscaled when fl_autoscale; colours by Farben1. The caller then repaints.
void Plot_Spectrum(State& s, Attr_spec S);

}  // namespace tavo
