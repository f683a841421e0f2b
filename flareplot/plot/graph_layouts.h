// Graph layouts: the empty graph of each kind, and the scales that curve
// plotting reads, left in the frame.
#pragma once

#include "flareplot/plot/plot_frame.h"

#include <cstdint>

// Each layout draws frame, ticks, captions and axis numbers in the current
// colour and sets the scales it uses in frame; the others keep their values (kind 7
// leaves the fourth panel entries alone).
//
// axis_minutes must lie in 1..3279: the dialogue refuses anything else (the
// 16-bit tick arithmetic holds up to 327 ticks after the origin). Outside that
// range nothing undefined happens, but the time axis means nothing.
//
// layout_code 'C'/'c', 'L'/'l', '3', '4' or '5'; any other code draws no
// caption and keeps the value range of the previous call. running_mean 'y' or
// 'Y' adds the running-mean caption.
void draw_frame_single(PlotFrame* frame, std::int16_t axis_minutes, std::int16_t layout_code,
                       std::int16_t running_mean);
// reference_level: the Max/Local value on which the dashed line is drawn.
void draw_frame_kind6(PlotFrame* frame, double reference_level, std::int16_t axis_minutes,
                      std::int16_t running_mean);
void draw_frame_kind7(PlotFrame* frame, std::int16_t axis_minutes, std::int16_t running_mean);
