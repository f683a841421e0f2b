// The plot frame: the fixed geometry of the graph on the screen and the
// per-graph scales that a layout sets and curve plotting reads. The program
// keeps one; each layout, primitive and curve call is handed it.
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
    // Per graph, set by the layouts; all 0 at program start.
    float time_axis_length;
    float x_scale;
    float value_at_bottom;
    float value_at_top;
    float y_scale;
    float panel_value_at_bottom[4];
    float panel_value_at_top[4];
    float panel_scale[4];
};

// The frame as the program starts: the fixed geometry, every scale 0 until a
// layout sets it.
constexpr PlotFrame plot_frame_at_start = {
    .frame_left = 30,
    .frame_top = 25,
    .frame_right = 630,
    .frame_bottom = 355,
    .time_origin = 0.0f,
    .kind6_panels = {{235, 355}, {155, 235}, {100, 155}, {25, 100}},
    .kind7_panels = {{245, 355}, {135, 245}, {25, 135}},
    .time_axis_length = 0,
    .x_scale = 0,
    .value_at_bottom = 0,
    .value_at_top = 0,
    .y_scale = 0,
    .panel_value_at_bottom = {},
    .panel_value_at_top = {},
    .panel_scale = {},
};
