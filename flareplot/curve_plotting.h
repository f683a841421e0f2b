// Curve plotting: one pixel per value of a sample, in the colour of its lap
// of the time axis. t is in seconds since the start of the plot window.
//
// Call only after the layout of the same kind has run for the current graph.
// A sample whose time or value maps to no 16-bit screen coordinate (not
// finite, or too far out) sets no pixel for it. The current colour is 7
// afterwards.
#pragma once

#include "gfx/gfx.h"
#include "graph_layouts.h"

#include <climits>
#include <cmath>
#include <cstdint>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

void plot_sample_single(double t, double value);
void plot_sample_kind6(double t, double max_local, double x_offset, double y_offset,
                       double central_intensity);
void plot_sample_kind7(double t, double radius, double centre_x, double centre_y);

// A graph of one value whose samples come at whole seconds, as the record
// loop has them: its scales read once, for all its samples.
struct SingleCurve {
    // The whole seconds from 0 to first_lap_seconds - 1 lie in the first lap
    // of the time axis; at most 2^24, below which a float holds every count.
    std::uint32_t first_lap_seconds;
    double frame_left;
    double time_origin;
    double x_scale;
    double frame_bottom;
    double value_at_bottom;
    double y_scale;
};

// The curve of the current graph's scales (as the layout left plot_frame).
void prepare_single_curve(SingleCurve* curve);

namespace curve_internal {

constexpr std::int16_t between_samples_colour = 7;

// v truncated toward zero; INT_MIN, which is no screen coordinate, when that
// is no int (v not finite or too large), as the processor's conversion has it.
[[gnu::always_inline]] inline int truncate_or_min(double v) {
#if defined(__SSE2__)
    return _mm_cvttsd_si32(_mm_set_sd(v));
#else
    return v > INT_MIN - 1.0 && v < INT_MAX + 1.0 ? static_cast<int>(v) : INT_MIN;
#endif
}

// The same for v rounded to single precision first.
[[gnu::always_inline]] inline int truncate_float_or_min(double v) {
#if defined(__SSE2__)
    return _mm_cvttss_si32(_mm_set_ss(static_cast<float>(v)));
#else
    // Within 1e9 the float's truncation fits an int.
    return std::fabs(v) < 1e9 ? static_cast<int>(static_cast<float>(v)) : INT_MIN;
#endif
}

} // namespace curve_internal

// plot_sample_single(static_cast<float>(seconds), value): a sample of the
// first lap without a call.
[[gnu::always_inline]] inline void plot_single_at_second(const SingleCurve& curve,
                                                         std::int32_t seconds, double value) {
    using namespace curve_internal;
    if (static_cast<std::uint32_t>(seconds) >= curve.first_lap_seconds) {
        plot_sample_single(static_cast<double>(static_cast<float>(seconds)), value);
        return;
    }
    // Below 2^24 the float of seconds is seconds.
    auto t = static_cast<double>(seconds);
    int x = truncate_float_or_min(curve.frame_left + (t - curve.time_origin) / curve.x_scale);
    int y = truncate_or_min(curve.frame_bottom + (value - curve.value_at_bottom) / curve.y_scale);
    gfx_set_color(between_samples_colour);
    gfx_set_pixel_in_colour(x, y, between_samples_colour);
}
