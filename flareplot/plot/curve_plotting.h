// Curve plotting: one pixel per value of a sample, in the colour of its lap
// of the time axis. t is in seconds since the start of the plot window.
//
// Call only after the layout of the same kind has run for the current graph.
// A sample whose time or value maps to no 16-bit screen coordinate (not
// finite, or too far out) sets no pixel for it. The current colour is 7
// afterwards.
#pragma once

#include "flareplot/gfx/gfx.h"
#include "flareplot/plot/plot_frame.h"

#include <climits>
#include <cmath>
#include <cstdint>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

// frame: as the layout of the graph left it.
void plot_sample_single(const PlotFrame* frame, double t, double value);
void plot_sample_kind6(const PlotFrame* frame, double t, double max_local, double x_offset,
                       double y_offset, double central_intensity);
void plot_sample_kind7(const PlotFrame* frame, double t, double radius, double centre_x,
                       double centre_y);

// A graph's curves whose samples come at whole seconds, as the record loop
// has them: the scales of its value ranges (the one range of kinds 1 to 5, or
// one a panel) read once, for all its samples.
struct CurveRange {
    double bottom_row;
    double value_at_bottom;
    double scale;
};

struct Curves {
    // The frame whose scales these are, for the samples beyond the first lap.
    const PlotFrame* frame;
    // The whole seconds from 0 to first_lap_seconds - 1 lie in the first lap
    // of the time axis; at most 2^24, below which a float holds every count.
    std::uint32_t first_lap_seconds;
    double frame_left;
    double time_origin;
    double x_scale;
    CurveRange range[4];
};

// The curves of the current graph's scales, as its layout left them in frame
// (which stays with the curves and must outlive them).
void prepare_single_curve(const PlotFrame* frame, Curves* curves);
void prepare_kind6_curves(const PlotFrame* frame, Curves* curves);
void prepare_kind7_curves(const PlotFrame* frame, Curves* curves);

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

namespace curve_internal {

// Whether the sample at seconds lies in the first lap, where it needs no call.
[[gnu::always_inline]] inline bool in_first_lap(const Curves& curves, std::int32_t seconds) {
    return static_cast<std::uint32_t>(seconds) < curves.first_lap_seconds;
}

// A sample of the first lap: one pixel a value, at the row of its range, in
// the colour between samples.
template <int count>
[[gnu::always_inline]] inline void plot_first_lap(const Curves& curves, std::int32_t seconds,
                                                  const double* values) {
    // Below 2^24 the float of seconds is seconds.
    auto t = static_cast<double>(seconds);
    int x = truncate_float_or_min(curves.frame_left + (t - curves.time_origin) / curves.x_scale);
    gfx_set_color(between_samples_colour);
#pragma GCC unroll 4
    for (int p = 0; p < count; ++p) {
        const CurveRange& r = curves.range[p];
        int y = truncate_or_min(r.bottom_row + (values[p] - r.value_at_bottom) / r.scale);
        gfx_set_pixel_in_colour(x, y, between_samples_colour);
    }
}

// The seconds as the time that plot_sample_ takes.
inline double seconds_as_time(std::int32_t seconds) {
    return static_cast<double>(static_cast<float>(seconds));
}

} // namespace curve_internal

// Where plot_*_at_second(curves, seconds, values...) sets its pixels, setting
// none: the column, and the row of each of the count values; a pixel there is
// set when both lie on the screen. INT_MIN where there is none (a time
// without a lap, a value not finite).
void sample_pixels(const Curves& curves, std::int32_t seconds, const double* values, int count,
                   int* x, int* rows);

// plot_sample_single(static_cast<float>(seconds), value), and the same for
// the panel graphs: the first lap's samples without a call.
[[gnu::always_inline]] inline void plot_single_at_second(const Curves& curves, std::int32_t seconds,
                                                         double value) {
    using namespace curve_internal;
    if (in_first_lap(curves, seconds))
        plot_first_lap<1>(curves, seconds, &value);
    else
        plot_sample_single(curves.frame, seconds_as_time(seconds), value);
}

[[gnu::always_inline]] inline void plot_kind6_at_second(const Curves& curves, std::int32_t seconds,
                                                        double max_local, double x_offset,
                                                        double y_offset, double central_intensity) {
    using namespace curve_internal;
    if (in_first_lap(curves, seconds)) {
        const double values[4] = {max_local, x_offset, y_offset, central_intensity};
        plot_first_lap<4>(curves, seconds, values);
    } else {
        plot_sample_kind6(curves.frame, seconds_as_time(seconds), max_local, x_offset, y_offset,
                          central_intensity);
    }
}

[[gnu::always_inline]] inline void plot_kind7_at_second(const Curves& curves, std::int32_t seconds,
                                                        double radius, double centre_x,
                                                        double centre_y) {
    using namespace curve_internal;
    if (in_first_lap(curves, seconds)) {
        const double values[3] = {radius, centre_x, centre_y};
        plot_first_lap<3>(curves, seconds, values);
    } else {
        plot_sample_kind7(curves.frame, seconds_as_time(seconds), radius, centre_x, centre_y);
    }
}
