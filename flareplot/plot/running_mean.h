// The five-point running mean: a weighted mean over the five most recent
// samples, plotted at the time of the middle one. The weights are divided by
// each sample's distance in time from the middle, so that unevenly spaced
// records are smoothed sensibly.
#pragma once

#include "flareplot/log/monitor_log.h"

struct MeanWindow {
    TimeOfDay times[5]; // oldest at place 0
    float values[5];
};

extern const float mean_coefficients[5];

// The mean of the five values; the window is not changed. A weight sum of 0
// gives what the division gives (not finite).
void weighted_window_mean(const MeanWindow* window, float* mean);
// Places 1..4 move to 0..3; place 4 keeps its contents.
void shift_mean_window(MeanWindow* window);

// The weights of the last window whose mean was taken, for the next one whose
// times lie at the same distances from the middle (evenly spaced records
// give nearly every window the same weights).
struct MeanWeights {
    bool known;              // false: none yet
    std::uint32_t offset[4]; // of places 0, 1, 3 and 4 from the middle time

    float weight[5];
    float weight_sum;
};

// weighted_window_mean, the same number, with the weights of kept where the
// window's times lie at the offsets kept from its middle one; otherwise they
// are worked out and kept.
void weighted_window_mean_kept(const MeanWindow* window, MeanWeights* kept, float* mean);
