// The five-point running mean: a weighted mean over the five most recent
// samples, plotted at the time of the middle one. The weights are divided by
// each sample's distance in time from the middle, so that unevenly spaced
// records are smoothed sensibly.
#pragma once

#include "flareplot/log/monitor_log.h"

#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    std::uint32_t offset[5]; // of each place from the middle time (the middle's 0)

    float weight[5];
    float weight_sum;
    // The offsets are -2 step, -step, 0, step and 2 step (wrapping); false
    // while none are known.
    bool even;
    std::uint32_t step;
};

// The weights of the window worked out and kept, with its offsets.
[[gnu::noinline]] void keep_mean_weights(const MeanWindow* window, MeanWeights* kept);

namespace mean_internal {

// The offset of a time from the middle one, wrapping.
[[gnu::always_inline]] inline std::uint32_t offset_from(TimeOfDay middle, TimeOfDay t) {
    return static_cast<std::uint32_t>(t) - static_cast<std::uint32_t>(middle);
}

// Whether the window's times lie at the offsets of kept from its middle one.
[[gnu::always_inline]] inline bool at_offsets(const TimeOfDay* t, const MeanWeights* kept) {
#if defined(__SSE2__)
    __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t));
    __m128i offsets = _mm_sub_epi32(first, _mm_set1_epi32(t[2]));
    __m128i want = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kept->offset));
    return _mm_movemask_epi8(_mm_cmpeq_epi32(offsets, want)) == 0xFFFF &&
           offset_from(t[2], t[4]) == kept->offset[4];
#else
    return offset_from(t[2], t[0]) == kept->offset[0] &&
           offset_from(t[2], t[1]) == kept->offset[1] &&
           offset_from(t[2], t[3]) == kept->offset[3] && offset_from(t[2], t[4]) == kept->offset[4];
#endif
}

[[gnu::always_inline]] inline float window_mean(const MeanWindow* window, const float weight[5],
                                                float weight_sum) {
    const float* v = window->values;
    float sum = 0.0f;
    sum += v[0] * weight[0];
    sum += v[1] * weight[1];
    sum += v[2] * weight[2];
    sum += v[3] * weight[3];
    sum += v[4] * weight[4];
    return sum / weight_sum;
}

} // namespace mean_internal

// weighted_window_mean, the same number, with the weights of kept where the
// window's times lie at the offsets kept from its middle one; otherwise they
// are worked out and kept. Made where it is called: the record loop's usual
// window asks one question of its first four times.
[[gnu::always_inline]] inline void weighted_window_mean_kept(const MeanWindow* window,
                                                             MeanWeights* kept, float* mean) {
    using namespace mean_internal;
    if (!kept->known || !at_offsets(window->times, kept)) [[unlikely]]
        keep_mean_weights(window, kept);
    *mean = window_mean(window, kept->weight, kept->weight_sum);
}

// weighted_window_mean_kept for the window after one that it was given:
// that window shifted (shift_mean_window) and a new time and value at place
// 4. Where the window before lay at evenly spaced offsets, this one does
// when its new time stands a step after the one before it: evenly spaced
// records ask one question.
[[gnu::always_inline]] inline void next_window_mean_kept(const MeanWindow* window,
                                                         MeanWeights* kept, float* mean) {
    using namespace mean_internal;
    const TimeOfDay* t = window->times;
    if (!kept->even || offset_from(t[3], t[4]) != kept->step) [[unlikely]] {
        if (!kept->known || !at_offsets(t, kept))
            keep_mean_weights(window, kept);
    }
    *mean = window_mean(window, kept->weight, kept->weight_sum);
}
