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

// Lap of the time axis and screen column of a sample, with the lap's colour
// set. False when the time gives no 16-bit lap count (the colour is then left
// as it is) or no 16-bit column.
[[gnu::always_inline]] inline bool begin_sample(double t, std::int16_t* x) {
    const PlotFrame& f = plot_frame;
    double length = f.time_axis_length;
    if (length == 0 || f.x_scale == 0)
        return false;
    double q = t / length;
    double laps = q >= 0 && q < 1 ? 0.0 : std::floor(q);
    if (!(laps >= INT16_MIN && laps <= INT16_MAX))
        return false;
    auto lap = static_cast<std::int16_t>(laps);
    if (lap >= 1)
        t -= lap * length;
    gfx_set_color(static_cast<std::int16_t>(between_samples_colour - lap));
    double column = f.frame_left + (t - f.time_origin) / f.x_scale;
    // The column goes through a 32-bit float before it is truncated.
    return std::fabs(column) < 1e9 && truncate_to_coordinate(static_cast<float>(column), x);
}

[[gnu::always_inline]] inline void plot_value(std::int16_t x, double v, float value_at_bottom,
                                              float scale, int bottom_row) {
    std::int16_t row;
    if (scale != 0 && truncate_to_coordinate(bottom_row + (v - value_at_bottom) / scale, &row))
        gfx_set_pixel(x, row);
}

void end_sample() {
    gfx_set_color(between_samples_colour);
}

} // namespace

void plot_sample_single(double t, double value) {
    const PlotFrame& f = plot_frame;
    std::int16_t x;
    if (begin_sample(t, &x))
        plot_value(x, value, f.value_at_bottom, f.y_scale, f.frame_bottom);
    end_sample();
}

void plot_sample_kind6(double t, double max_local, double x_offset, double y_offset,
                       double central_intensity) {
    const PlotFrame& f = plot_frame;
    std::int16_t x;
    if (begin_sample(t, &x)) {
        const double values[4] = {max_local, x_offset, y_offset, central_intensity};
        for (int p = 0; p < 4; ++p)
            plot_value(x, values[p], f.panel_value_at_bottom[p], f.panel_scale[p],
                       f.kind6_panels[p].bottom);
    }
    end_sample();
}

void plot_sample_kind7(double t, double radius, double centre_x, double centre_y) {
    const PlotFrame& f = plot_frame;
    std::int16_t x;
    if (begin_sample(t, &x)) {
        const double values[3] = {radius, centre_x, centre_y};
        for (int p = 0; p < 3; ++p)
            plot_value(x, values[p], f.panel_value_at_bottom[p], f.panel_scale[p],
                       f.kind7_panels[p].bottom);
    }
    end_sample();
}
