// Graph layouts: the empty graph of each kind, and the scales that curve
// plotting reads.
#pragma once

#include <cstdint>

struct PanelRows {
    std::int16_t top;
    std::int16_t bottom;
};

struct PlotFrame {
    // Fixed geometry.
    std::int16_t frame_left;
    std::int16_t frame_top;
    std::int16_t frame_right;
    std::int16_t frame_bottom;
    float time_origin;
    PanelRows kind6_panels[4];
    PanelRows kind7_panels[3];
    // Per graph, set by the layouts.
    float time_axis_length;
    float x_scale;
    float value_at_bottom;
    float value_at_top;
    float y_scale;
    float panel_value_at_bottom[4];
    float panel_value_at_top[4];
    float panel_scale[4];
};

extern PlotFrame plot_frame;

// axis_minutes must lie in 1..3279: the dialogue refuses anything else.
void draw_frame_single(std::int16_t axis_minutes, std::int16_t layout_code,
                       std::int16_t running_mean);
void draw_frame_kind6(double reference_level, std::int16_t axis_minutes,
                      std::int16_t running_mean);
void draw_frame_kind7(std::int16_t axis_minutes, std::int16_t running_mean);
