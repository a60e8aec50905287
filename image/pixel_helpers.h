#pragma once
// Pixel and area helpers of the image inversion and the image window: the
// start-value window of a pixel, start values from fitted neighbours, the
// analytic bottom depth of a line segment, the area average, the grey level
// of a processed pixel and the choice of the result file.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "core/state.h"
#include "image/raw_image.h"
#include "platform/services.h"

namespace tavo {

// Which pixels an image inversion has fitted so far; neighbour means use
// only these, not the zeros of pixels outside the area or not yet reached.
// Threads that invert different lines may mark their own pixels at once.
class FittedPixels {
public:
    FittedPixels(int32_t samples, int32_t lines)
        : samples_(samples), lines_(lines), flags_(static_cast<std::size_t>(samples) * static_cast<std::size_t>(lines), 0) {}
    bool at(int32_t x, int32_t y) const {
        return x >= 0 && y >= 0 && x < samples_ && y < lines_ && flags_[index(x, y)] != 0;
    }
    void mark(int32_t x, int32_t y) {
        uint8_t& flag = flags_[index(x, y)];
        if (flag == 0) marked_.fetch_add(1, std::memory_order_relaxed);
        flag = 1;
    }
    // Takes back the mark of a pixel whose result is dropped.
    void clear(int32_t x, int32_t y) {
        uint8_t& flag = flags_[index(x, y)];
        if (flag != 0) marked_.fetch_sub(1, std::memory_order_relaxed);
        flag = 0;
    }
    // Pixels marked so far.
    int64_t count() const { return marked_.load(std::memory_order_relaxed); }

private:
    std::size_t index(int32_t x, int32_t y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(samples_) + static_cast<std::size_t>(x);
    }
    int32_t samples_, lines_;
    std::vector<uint8_t> flags_;
    std::atomic<int64_t> marked_{0};
};

// The columns pixmin..pixmax of line f whose fitted results give the start
// values of pixel x: about N_avg_2D columns around x (15 gives x - 5 .. x + 4),
// kept inside 0..area_x2 and widened by the valid pixels (HSI_mask) in it.
void set_ranges_avg_2D(const State& s, int f, int x, int& pixmin, int& pixmax);

// Start values of the fitted parameters (par.fit = 1) from the mean of their
// layer of fit_cube over the pixels fitted in this run in columns xmin..xmax
// of line f - 1 and xmin..x - 1 of line f. The mean becomes par.c and the
// parameter's actual value (which every fit step starts from). A parameter
// without such a pixel keeps its values. layers are the cube's parameters.
void average_fitparameters_2D(State& s, const FittedPixels& fitted, const std::vector<int>& layers, int f,
                              int x, int xmin, int xmax);
// The same with the results in cube instead of fit_cube (a thread of the
// image inversion shares the run's cube).
void average_fitparameters_2D(State& s, const cube_single& cube, const FittedPixels& fitted,
                              const std::vector<int>& layers, int f, int x, int xmin, int xmax);

// The analytic bottom depth of the mean spectrum, on channels kzB1..kzB2, of
// the valid pixels xmin..xmax of line f: the mean goes into curves[1] (sums
// in curves[2]), then estimate_zB with mode 1 sets zB.actual and par.c.
void zB_analytical_2D(State& s, LineCache& cache, int f, int kzB1, int kzB2, int xmin, int xmax);

// Averages the valid pixels of the rectangle rect_x1..rect_x2, rect_y1..rect_y2
// (clamped to the image): mean into spec_image and curves[1], standard
// deviation (never NaN) into curves[2]; the area becomes the rectangle and
// the mode "invert area". Returns false when the rectangle starts outside.
bool average_spectrum(State& s, LineCache& cache);

// Grey level 0..255 of a processed pixel: the fitted value par.c of
// parameter Prv_par stretched from Prv_min to Prv_max (reversed when
// Prv_max < Prv_min); 0 when the range is empty or no parameter is chosen.
int grey_level(const State& s);

// The proposed name of a result image: the image's file name without folder
// and extension, "_", n_fitpar, "p.fit" (scene.bil, 5 -> scene_5p.fit).
std::string proposed_result_name(const State& s, int n_fitpar);

// Asks for the result image with the save chooser (title "Save image of
// fitparameters", the proposal in dir_svFit as the initial path). On
// confirmation HSI_out_file := the name (".fit" added when it has no
// extension), dir_svFit := its folder; returns true.
bool Select_Filename_Output_HSI(State& s, Services& services, int n_fitpar);

}  // namespace tavo
