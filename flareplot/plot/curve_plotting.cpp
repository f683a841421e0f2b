// Curve plotting: a sample's time folded into the time axis, one colour per
// lap, and one pixel per value at the row of its panel's scale. Nothing is
// clipped to the frame; the library leaves off-screen pixels alone.
#include "flareplot/plot/curve_plotting.h"

#include "flareplot/gfx/gfx.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace curve_internal;

namespace {

// A zero scale gives every value an infinite or undefined quotient, which
// has no coordinate: no test of the scales is needed for that.
static_assert(std::numeric_limits<double>::is_iec559);

// A time within the first lap of the axis: 0 <= t < L gives t / L in [0, 1)
// (a quotient of a smaller by a larger number rounds below 1), which is lap 0:
// the colour between samples and no folding. Every other time, and an axis
// length of 0, below 0 or not a number, takes place_sample.
[[gnu::always_inline]] inline bool in_first_lap(const PlotFrame* f, double t) {
    return t >= 0 && t < f->time_axis_length;
}

// The column of a time folded into the axis (INT_MIN for none). The column
// goes through a 32-bit float before it is truncated; a truncation outside 16
// bits has no screen coordinate, and is off the screen as an int too.
[[gnu::always_inline]] inline int column_of(const PlotFrame* f, double t) {
    return truncate_float_or_min(f->frame_left + (t - f->time_origin) / f->x_scale);
}

// The row of a value on a range whose bottom value is at bottom_row (INT_MIN
// for none); off the screen wherever a 16-bit truncation would be.
[[gnu::always_inline]] inline int row_of(double v, float value_at_bottom, float scale,
                                         int bottom_row) {
    return truncate_or_min(bottom_row + (v - value_at_bottom) / scale);
}

// Where a sample goes: the colour of its lap of the time axis (none when the
// time gives no 16-bit lap count) and its screen column (INT_MIN when there
// is no column, or no lap).
struct SamplePlace {
    bool has_colour;
    std::int16_t colour;
    int x;
};

[[gnu::always_inline]] inline SamplePlace place_sample(const PlotFrame* f, double t) {
    SamplePlace place{false, 0, INT_MIN};
    double length = f->time_axis_length;
    if (length == 0 || f->x_scale == 0)
        return place;
    double q = t / length;
    double laps = q >= 0 && q < 1 ? 0.0 : std::floor(q);
    if (!(laps >= INT16_MIN && laps <= INT16_MAX))
        return place;
    auto lap = static_cast<std::int16_t>(laps);
    if (lap >= 1)
        t -= lap * length;
    place.has_colour = true;
    place.colour = static_cast<std::int16_t>(between_samples_colour - lap);
    place.x = column_of(f, t);
    return place;
}

// One pixel a value, in column x, at the row of its panel, in the current
// colour, which is colour.
[[gnu::always_inline]] inline void plot_values(int x, const double* values,
                                               const float* value_at_bottom, const float* scale,
                                               const PanelRows* panels, int count,
                                               std::int16_t colour) {
    for (int p = 0; p < count; ++p)
        gfx_set_pixel_in_colour(
            x, row_of(values[p], value_at_bottom[p], scale[p], panels[p].bottom), colour);
}

// The samples outside the first lap, in their lap's colour and back to the
// colour between samples; a time without a lap count sets that colour alone.
// Out of line, so that the first lap's way saves no registers.
[[gnu::noinline]] void plot_single_in_place(const PlotFrame* f, double t, double value) {
    SamplePlace place = place_sample(f, t);
    if (place.has_colour) {
        int row = row_of(value, f->value_at_bottom, f->y_scale, f->frame_bottom);
        gfx_set_color(place.colour);
        gfx_set_pixel_in_colour(place.x, row, place.colour);
    }
    gfx_set_color(between_samples_colour);
}

[[gnu::noinline]] void plot_panels_in_place(const PlotFrame* f, double t, const double* values,
                                            const PanelRows* panels, int count) {
    SamplePlace place = place_sample(f, t);
    if (place.has_colour) {
        gfx_set_color(place.colour);
        plot_values(place.x, values, f->panel_value_at_bottom, f->panel_scale, panels, count,
                    place.colour);
    }
    gfx_set_color(between_samples_colour);
}

} // namespace

// A sample in the first lap sets the colour between samples where one in
// another lap sets its lap's colour and goes back: the colour afterwards is
// the same, also with a zero time scale, which gives neither a column nor a
// lap colour.
void plot_sample_single(const PlotFrame* f, double t, double value) {
    if (!in_first_lap(f, t)) {
        plot_single_in_place(f, t, value);
        return;
    }
    int x = column_of(f, t);
    int row = row_of(value, f->value_at_bottom, f->y_scale, f->frame_bottom);
    gfx_set_color(between_samples_colour);
    gfx_set_pixel_in_colour(x, row, between_samples_colour);
}

namespace {

// The time axis of the curves, and count ranges from those of the frame.
void prepare_curves(const PlotFrame* f, Curves* curves, const float* value_at_bottom,
                    const float* scale, const PanelRows* rows, int count) {
    constexpr double exact_counts = 1 << 24;
    double length = f->time_axis_length;
    // The whole seconds below the length; none when it is not above 0 (or
    // not a number).
    curves->first_lap_seconds =
        length > 0 ? static_cast<std::uint32_t>(std::ceil(std::min(length, exact_counts))) : 0;
    curves->frame = f;
    curves->frame_left = f->frame_left;
    curves->time_origin = f->time_origin;
    curves->x_scale = f->x_scale;
    curves->column = no_column_known;
    for (int p = 0; p < count; ++p)
        curves->range[p] = {static_cast<double>(rows[p].bottom), value_at_bottom[p], scale[p]};
}

} // namespace

void prepare_single_curve(const PlotFrame* frame, Curves* curves) {
    const PanelRows frame_rows = {frame->frame_top, frame->frame_bottom};
    prepare_curves(frame, curves, &frame->value_at_bottom, &frame->y_scale, &frame_rows, 1);
}

void prepare_kind6_curves(const PlotFrame* frame, Curves* curves) {
    prepare_curves(frame, curves, frame->panel_value_at_bottom, frame->panel_scale,
                   frame->kind6_panels, 4);
}

void prepare_kind7_curves(const PlotFrame* frame, Curves* curves) {
    prepare_curves(frame, curves, frame->panel_value_at_bottom, frame->panel_scale,
                   frame->kind7_panels, 3);
}

namespace {

// A sample of a graph of panels, one value a panel.
[[gnu::always_inline]] inline void plot_panel_sample(const PlotFrame* f, double t,
                                                     const double* values, const PanelRows* panels,
                                                     int count) {
    if (!in_first_lap(f, t)) {
        plot_panels_in_place(f, t, values, panels, count);
        return;
    }
    int x = column_of(f, t);
    gfx_set_color(between_samples_colour);
    plot_values(x, values, f->panel_value_at_bottom, f->panel_scale, panels, count,
                between_samples_colour);
}

} // namespace

void plot_sample_kind6(const PlotFrame* frame, double t, double max_local, double x_offset,
                       double y_offset, double central_intensity) {
    const double values[4] = {max_local, x_offset, y_offset, central_intensity};
    plot_panel_sample(frame, t, values, frame->kind6_panels, 4);
}

void plot_sample_kind7(const PlotFrame* frame, double t, double radius, double centre_x,
                       double centre_y) {
    const double values[3] = {radius, centre_x, centre_y};
    plot_panel_sample(frame, t, values, frame->kind7_panels, 3);
}

void sample_pixels(const Curves& curves, std::int32_t seconds, const double* values, int count,
                   int* x, int* rows) {
    if (curve_internal::in_first_lap(curves, seconds)) {
        auto t = static_cast<double>(seconds);
        *x = truncate_float_or_min(curves.frame_left + (t - curves.time_origin) / curves.x_scale);
    } else {
        *x = place_sample(curves.frame, seconds_as_time(seconds)).x;
    }
    for (int p = 0; p < count; ++p) {
        const CurveRange& r = curves.range[p];
        rows[p] = truncate_or_min(r.bottom_row + (values[p] - r.value_at_bottom) / r.scale);
    }
}
