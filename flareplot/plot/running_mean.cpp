#include "flareplot/plot/running_mean.h"

#include <cstring>

// The five-point quadratic smoothing weights (-3, 12, 17, 12, -3) / 35 once
// they are divided by the distances of an evenly spaced window (2, 1, 1, 1, 2,
// the middle's own taken as its neighbours'): the outer ones are -6/17, not
// -3/17, because their doubled distance halves them again.
const float mean_coefficients[5] = {-6.0f / 17.0f, 12.0f / 17.0f, 1.0f, 12.0f / 17.0f,
                                    -6.0f / 17.0f};

namespace {

// The distance of t from the middle time: wrapping subtraction, as the
// 32-bit arithmetic does.
[[gnu::always_inline]] inline TimeOfDay distance_from(TimeOfDay middle, TimeOfDay t) {
    TimeOfDay d =
        static_cast<TimeOfDay>(static_cast<std::uint32_t>(middle) - static_cast<std::uint32_t>(t));
    return d < 0 ? static_cast<TimeOfDay>(0u - static_cast<std::uint32_t>(d)) : d;
}

// Each time's distance from the middle one (the middle's own is 0). Written
// out place by place, as is the sum below, so that neither is a loop.
[[gnu::always_inline]] inline void window_distances(const MeanWindow* window,
                                                    TimeOfDay distance[5]) {
    TimeOfDay middle = window->times[2];
    distance[0] = distance_from(middle, window->times[0]);
    distance[1] = distance_from(middle, window->times[1]);
    distance[2] = 0;
    distance[3] = distance_from(middle, window->times[3]);
    distance[4] = distance_from(middle, window->times[4]);
}

// The weights of those distances and their sum.
void window_weights(const TimeOfDay window_distance[5], float weight[5], float* weight_sum) {
    TimeOfDay distance[5];
    std::memcpy(distance, window_distance, sizeof distance);
    distance[2] = distance[3] < distance[1] ? distance[3] : distance[1];
    float sum = 0.0f;
    for (int i = 0; i < 5; ++i) {
        if (distance[i] == 0)
            distance[i] = 1;
        weight[i] = mean_coefficients[i] / static_cast<float>(distance[i]);
        sum += weight[i];
    }
    *weight_sum = sum;
}

} // namespace

void weighted_window_mean(const MeanWindow* window, float* mean) {
    TimeOfDay distance[5];
    window_distances(window, distance);
    float weight[5];
    float weight_sum;
    window_weights(distance, weight, &weight_sum);
    *mean = mean_internal::window_mean(window, weight, weight_sum);
}

void keep_mean_weights(const MeanWindow* window, MeanWeights* kept) {
    const TimeOfDay* t = window->times;
    for (int i = 0; i < 5; ++i)
        kept->offset[i] = mean_internal::offset_from(t[2], t[i]);
    TimeOfDay distance[5];
    window_distances(window, distance);
    window_weights(distance, kept->weight, &kept->weight_sum);
    kept->known = true;
    const std::uint32_t step = kept->offset[3];
    kept->step = step;
    kept->even = kept->offset[0] == 0u - 2 * step && kept->offset[1] == 0u - step &&
                 kept->offset[4] == 2 * step;
}

void shift_mean_window(MeanWindow* window) {
    // Four at a time.
    std::memmove(window->times, window->times + 1, 4 * sizeof window->times[0]);
    std::memmove(window->values, window->values + 1, 4 * sizeof window->values[0]);
}
