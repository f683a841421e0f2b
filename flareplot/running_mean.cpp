#include "running_mean.h"

// The five-point quadratic smoothing weights (-3, 12, 17, 12, -3) / 35 once
// they are divided by the distances of an evenly spaced window (2, 1, 1, 1, 2,
// the middle's own taken as its neighbours'): the outer ones are -6/17, not
// -3/17, because their doubled distance halves them again.
const float mean_coefficients[5] = {-6.0f / 17.0f, 12.0f / 17.0f, 1.0f, 12.0f / 17.0f,
                                    -6.0f / 17.0f};

void weighted_window_mean(const MeanWindow* window, float* mean) {
    TimeOfDay distance[5];
    for (int i = 0; i < 5; ++i) {
        // Wrapping subtraction, as the 32-bit arithmetic does.
        TimeOfDay d = static_cast<TimeOfDay>(static_cast<std::uint32_t>(window->times[2]) -
                                             static_cast<std::uint32_t>(window->times[i]));
        distance[i] = d < 0 ? static_cast<TimeOfDay>(0u - static_cast<std::uint32_t>(d)) : d;
    }
    distance[2] = distance[3] < distance[1] ? distance[3] : distance[1];
    float weight[5];
    float weight_sum = 0.0f;
    for (int i = 0; i < 5; ++i) {
        if (distance[i] == 0)
            distance[i] = 1;
        weight[i] = mean_coefficients[i] / static_cast<float>(distance[i]);
        weight_sum += weight[i];
    }
    float sum = 0.0f;
    for (int i = 0; i < 5; ++i)
        sum += window->values[i] * weight[i];
    *mean = sum / weight_sum;
}

void shift_mean_window(MeanWindow* window) {
    for (int i = 0; i < 4; ++i) {
        window->times[i] = window->times[i + 1];
        window->values[i] = window->values[i + 1];
    }
}
