// Curve plotting: a sample's time folded into the time axis, one colour per
// lap, and one pixel per value at the row of its panel's scale. Nothing is
// clipped to the frame; the library leaves off-screen pixels alone.
#include "curve_plotting.h"

#include "gfx/gfx.h"
#include "graph_layouts.h"
#include "plot_primitives.h"

#include <cmath>

namespace {

constexpr std::int16_t between_samples_colour = 7;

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
    double column = f.frame_left + (t - f.time_origin) / f.x_scale;
    // The column goes through a 32-bit float before it is truncated.
    place.has_column =
        std::fabs(column) < 1e9 && truncate_to_coordinate(static_cast<float>(column), &place.x);
    return place;
}

[[gnu::always_inline]] inline void begin_sample(const SamplePlace& place) {
    if (place.has_colour)
        gfx_set_color(place.colour);
}

[[gnu::always_inline]] inline void plot_value(std::int16_t x, double v, float value_at_bottom,
                                              float scale, int bottom_row) {
    std::int16_t row;
    if (scale != 0 && truncate_to_coordinate(bottom_row + (v - value_at_bottom) / scale, &row))
        gfx_set_pixel(x, row);
}

// Back to the colour between samples, unless the lap's colour already is it.
[[gnu::always_inline]] inline void end_sample(const SamplePlace& place) {
    if (!place.has_colour || place.colour != between_samples_colour)
        gfx_set_color(between_samples_colour);
}

} // namespace

void plot_sample_single(double t, double value) {
    const PlotFrame& f = plot_frame;
    SamplePlace place = place_sample(t);
    std::int16_t row;
    bool has_row =
        place.has_column && f.y_scale != 0 &&
        truncate_to_coordinate(f.frame_bottom + (value - f.value_at_bottom) / f.y_scale, &row);
    begin_sample(place);
    if (has_row)
        gfx_set_pixel(place.x, row);
    end_sample(place);
}

void plot_sample_kind6(double t, double max_local, double x_offset, double y_offset,
                       double central_intensity) {
    const PlotFrame& f = plot_frame;
    SamplePlace place = place_sample(t);
    begin_sample(place);
    if (place.has_column) {
        const double values[4] = {max_local, x_offset, y_offset, central_intensity};
        for (int p = 0; p < 4; ++p)
            plot_value(place.x, values[p], f.panel_value_at_bottom[p], f.panel_scale[p],
                       f.kind6_panels[p].bottom);
    }
    end_sample(place);
}

void plot_sample_kind7(double t, double radius, double centre_x, double centre_y) {
    const PlotFrame& f = plot_frame;
    SamplePlace place = place_sample(t);
    begin_sample(place);
    if (place.has_column) {
        const double values[3] = {radius, centre_x, centre_y};
        for (int p = 0; p < 3; ++p)
            plot_value(place.x, values[p], f.panel_value_at_bottom[p], f.panel_scale[p],
                       f.kind7_panels[p].bottom);
    }
    end_sample(place);
}
