#pragma once
// Settings of the analysis tools that the settings file does not keep: the
// point sets' header lines and painted size, and the bins of the correlation
// histograms and the heat map.

#include <cstdint>

namespace tavo {

struct ToolSettings {
    uint16_t CalVal_Header = 1;  // header lines of a point file (and of an x/y table)
    uint16_t CalVal_size = 3;    // half side of a painted point square (pixels)
    int32_t correl_size = 100;   // bins per axis of the correlation histograms
    float correl_min_B = 0.0f, correl_max_B = 2.0f;
    float correl_min_G = 0.008f, correl_max_G = 0.025f;
    float correl_min_R = 0.0f, correl_max_R = 6.0f;
    uint16_t heatmap_size = 400;  // bins per axis of the heat map
    double heatmap_min = 0.0, heatmap_max = 10.0;
};

}  // namespace tavo
