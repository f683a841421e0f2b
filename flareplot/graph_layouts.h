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

// The program-wide plot state: the layouts set its scales, curve plotting
// reads them.
extern PlotFrame plot_frame;

// Each layout draws frame, ticks, captions and axis numbers in the current
// colour and sets the scales it uses; the others keep their values (kind 7
// leaves the fourth panel entries alone).
//
// axis_minutes must lie in 1..3279: the dialogue refuses anything else (the
// 16-bit tick arithmetic holds up to 327 ticks after the origin). Outside that
// range nothing undefined happens, but the time axis means nothing.
//
// layout_code 'C'/'c', 'L'/'l', '3', '4' or '5'; any other code draws no
// caption and keeps the value range of the previous call. running_mean 'y' or
// 'Y' adds the running-mean caption.
void draw_frame_single(std::int16_t axis_minutes, std::int16_t layout_code,
                       std::int16_t running_mean);
// reference_level: the Max/Local value on which the dashed line is drawn.
void draw_frame_kind6(double reference_level, std::int16_t axis_minutes, std::int16_t running_mean);
void draw_frame_kind7(std::int16_t axis_minutes, std::int16_t running_mean);
