// Curve plotting: a sample's time folded into the time axis, one colour per
// lap, and one pixel per value at the row of its panel's scale. Nothing is
// clipped to the frame; the library leaves off-screen pixels alone.
#include "curve_plotting.h"

#include "gfx/gfx.h"
#include "graph_layouts.h"
#include "plot_primitives.h"

#include <cmath>
#include <limits>

namespace {

constexpr std::int16_t between_samples_colour = 7;

// A zero scale gives every value an infinite or undefined quotient, which
// has no coordinate: no test of the scales is needed for that.
static_assert(std::numeric_limits<double>::is_iec559);

// A time within the first lap of the axis: 0 <= t < L gives t / L in [0, 1)
// (a quotient of a smaller by a larger number rounds below 1), which is lap 0:
// the colour between samples and no folding. Every other time, and an axis
// length of 0, below 0 or not a number, takes place_sample.
[[gnu::always_inline]] inline bool in_first_lap(double t) {
    return t >= 0 && t < plot_frame.time_axis_length;
}

// The column of a time folded into the axis. The column goes through a 32-bit
// float before it is truncated.
[[gnu::always_inline]] inline bool column_of(double t, std::int16_t* x) {
    const PlotFrame& f = plot_frame;
    double column = f.frame_left + (t - f.time_origin) / f.x_scale;
    if (!(std::fabs(column) < 1e9))
        return false;
    // Within 1e9 the float's truncation fits an int; the 16-bit ones are
    // those that truncate_to_coordinate accepts.
    auto truncated = static_cast<int>(static_cast<float>(column));
    if (truncated < INT16_MIN || truncated > INT16_MAX)
        return false;
    *x = static_cast<std::int16_t>(truncated);
    return true;
}

// The row of a value on a range whose bottom value is at bottom_row.
[[gnu::always_inline]] inline bool row_of(double v, float value_at_bottom, float scale,
                                          int bottom_row, std::int16_t* row) {
    return truncate_to_coordinate(bottom_row + (v - value_at_bottom) / scale, row);
}

// Where a sample goes: the colour of its lap of the time axis (none when the
// time gives no 16-bit lap count) and its screen column (none when there is
// no 16-bit column, or no lap). Worked out before any colour is set, so that
// nothing is held across the library's calls.
struct SamplePlace {
    bool has_colour;
    bool has_column;
    std::int16_t colour;
    std::int16_t x;
};

[[gnu::always_inline]] inline SamplePlace place_sample(double t) {
    const PlotFrame& f = plot_frame;
    SamplePlace place{false, false, 0, 0};
    double length = f.time_axis_length;
    if (length == 0 || f.x_scale == 0)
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
    place.has_column = column_of(t, &place.x);
    return place;
}

[[gnu::always_inline]] inline void begin_sample(const SamplePlace& place) {
    if (place.has_colour)
        gfx_set_color(place.colour);
}

// Back to the colour between samples, unless the lap's colour already is it.
[[gnu::always_inline]] inline void end_sample(const SamplePlace& place) {
    if (!place.has_colour || place.colour != between_samples_colour)
        gfx_set_color(between_samples_colour);
}

// One pixel a value, in column x, at the row of its panel.
[[gnu::always_inline]] inline void plot_values(std::int16_t x, const double* values,
                                               const float* value_at_bottom, const float* scale,
                                               const PanelRows* panels, int count) {
    for (int p = 0; p < count; ++p) {
        std::int16_t row;
        if (row_of(values[p], value_at_bottom[p], scale[p], panels[p].bottom, &row))
            gfx_set_pixel(x, row);
    }
}

// The samples outside the first lap, in their lap's colour; out of line, so
// that the first lap's way saves no registers.
[[gnu::noinline]] void plot_single_in_place(double t, double value) {
    const PlotFrame& f = plot_frame;
    SamplePlace place = place_sample(t);
    std::int16_t row;
    bool has_row =
        place.has_column && row_of(value, f.value_at_bottom, f.y_scale, f.frame_bottom, &row);
    begin_sample(place);
    if (has_row)
        gfx_set_pixel(place.x, row);
    end_sample(place);
}

[[gnu::noinline]] void plot_panels_in_place(double t, const double* values, const PanelRows* panels,
                                            int count) {
    const PlotFrame& f = plot_frame;
    SamplePlace place = place_sample(t);
    begin_sample(place);
    if (place.has_column)
        plot_values(place.x, values, f.panel_value_at_bottom, f.panel_scale, panels, count);
    end_sample(place);
}

} // namespace

// A sample in the first lap sets the colour between samples where one in
// another lap sets its lap's colour and goes back: the colour afterwards is
// the same, also with a zero time scale, which gives neither a column nor a
// lap colour.
void plot_sample_single(double t, double value) {
    if (!in_first_lap(t)) {
        plot_single_in_place(t, value);
        return;
    }
    const PlotFrame& f = plot_frame;
    std::int16_t x, row;
    bool has_pixel =
        column_of(t, &x) && row_of(value, f.value_at_bottom, f.y_scale, f.frame_bottom, &row);
    gfx_set_color(between_samples_colour);
    if (has_pixel)
        gfx_set_pixel(x, row);
}

namespace {

// A sample of a graph of panels, one value a panel.
[[gnu::always_inline]] inline void plot_panel_sample(double t, const double* values,
                                                     const PanelRows* panels, int count) {
    const PlotFrame& f = plot_frame;
    if (!in_first_lap(t)) {
        plot_panels_in_place(t, values, panels, count);
        return;
    }
    std::int16_t x;
    bool has_column = column_of(t, &x);
    gfx_set_color(between_samples_colour);
    if (has_column)
        plot_values(x, values, f.panel_value_at_bottom, f.panel_scale, panels, count);
}

} // namespace

void plot_sample_kind6(double t, double max_local, double x_offset, double y_offset,
                       double central_intensity) {
    const double values[4] = {max_local, x_offset, y_offset, central_intensity};
    plot_panel_sample(t, values, plot_frame.kind6_panels, 4);
}

void plot_sample_kind7(double t, double radius, double centre_x, double centre_y) {
    const double values[3] = {radius, centre_x, centre_y};
    plot_panel_sample(t, values, plot_frame.kind7_panels, 3);
}
