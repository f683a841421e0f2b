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

#include "platform/graphics/gvram.h"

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
    // The pixels that the first lap's samples have set in the column of the
    // last of them, as bits of their rows, while nothing else has drawn and
    // the current colour has stayed the colour between samples: a sample that
    // would set them again sets nothing. column: that column, or
    // curve_internal::no_column_known.
    int column;
    std::uint64_t rows_set[(GVRAM_HEIGHT + 63) / 64];
};

// The curves of the current graph's scales, as its layout left them in frame
// (which stays with the curves and must outlive them).
void prepare_single_curve(const PlotFrame* frame, Curves* curves);
void prepare_kind6_curves(const PlotFrame* frame, Curves* curves);
void prepare_kind7_curves(const PlotFrame* frame, Curves* curves);

namespace curve_internal {

constexpr std::int16_t between_samples_colour = 7;
// No column that a float's truncation gives.
constexpr int no_column_known = INT_MAX;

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
// the colour between samples; none that an earlier sample of the column has
// set (the sample's own values each set theirs, as plot_sample_ sets them).
template <int count>
[[gnu::always_inline]] inline void plot_first_lap(Curves& curves, std::int32_t seconds,
                                                  const double* values) {
    // Below 2^24 the float of seconds is seconds.
    auto t = static_cast<double>(seconds);
    int x = truncate_float_or_min(curves.frame_left + (t - curves.time_origin) / curves.x_scale);
    if (x != curves.column) [[unlikely]] {
        curves.column = x;
        for (std::uint64_t& bits : curves.rows_set)
            bits = 0;
        gfx_set_color(between_samples_colour);
    }
    unsigned rows[count];
    bool set[count];
#pragma GCC unroll 4
    for (int p = 0; p < count; ++p) {
        const CurveRange& r = curves.range[p];
        rows[p] = static_cast<unsigned>(
            truncate_or_min(r.bottom_row + (values[p] - r.value_at_bottom) / r.scale));
        set[p] = rows[p] < unsigned{GVRAM_HEIGHT} &&
                 (curves.rows_set[rows[p] / 64] >> rows[p] % 64 & 1) == 0;
    }
#pragma GCC unroll 4
    for (int p = 0; p < count; ++p)
        if (set[p]) {
            curves.rows_set[rows[p] / 64] |= std::uint64_t{1} << rows[p] % 64;
            gfx_set_pixel_in_colour(x, static_cast<int>(rows[p]), between_samples_colour);
        }
}

// Something else has drawn, or may have.
inline void forget_pixels_set(Curves& curves) {
    curves.column = no_column_known;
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
// The screen may have changed since the last sample of the curves: the next
// sets all its pixels.
inline void curves_drawn_over(Curves* curves) {
    curve_internal::forget_pixels_set(*curves);
}

void sample_pixels(const Curves& curves, std::int32_t seconds, const double* values, int count,
                   int* x, int* rows);

// plot_sample_single(static_cast<float>(seconds), value), and the same for
// the panel graphs: the first lap's samples without a call. Whatever else
// draws between the samples of a graph calls curves_drawn_over first.
[[gnu::always_inline]] inline void plot_single_at_second(Curves& curves, std::int32_t seconds,
                                                         double value) {
    using namespace curve_internal;
    if (in_first_lap(curves, seconds)) {
        plot_first_lap<1>(curves, seconds, &value);
    } else {
        plot_sample_single(curves.frame, seconds_as_time(seconds), value);
        forget_pixels_set(curves);
    }
}

[[gnu::always_inline]] inline void plot_kind6_at_second(Curves& curves, std::int32_t seconds,
                                                        double max_local, double x_offset,
                                                        double y_offset, double central_intensity) {
    using namespace curve_internal;
    if (in_first_lap(curves, seconds)) {
        const double values[4] = {max_local, x_offset, y_offset, central_intensity};
        plot_first_lap<4>(curves, seconds, values);
    } else {
        plot_sample_kind6(curves.frame, seconds_as_time(seconds), max_local, x_offset, y_offset,
                          central_intensity);
        forget_pixels_set(curves);
    }
}

[[gnu::always_inline]] inline void plot_kind7_at_second(Curves& curves, std::int32_t seconds,
                                                        double radius, double centre_x,
                                                        double centre_y) {
    using namespace curve_internal;
    if (in_first_lap(curves, seconds)) {
        const double values[3] = {radius, centre_x, centre_y};
        plot_first_lap<3>(curves, seconds, values);
    } else {
        plot_sample_kind7(curves.frame, seconds_as_time(seconds), radius, centre_x, centre_y);
        forget_pixels_set(curves);
    }
}
