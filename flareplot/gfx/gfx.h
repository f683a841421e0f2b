// The PC-9801 graphics library that the plotter draws with, over the graphics
// memory of gvram.h. Values are 16-bit; coordinates are screen pixels, x 0..639
// left to right, y 0..399 top to bottom; all drawing is clipped to the screen.
#pragma once

#include <cstdint>

struct GfxPoint {
    std::int16_t x;
    std::int16_t y;
};

// 0x55: 640 x 400, 16 colours, text screen shown; -1 and 3: text mode.
// Returns 0 when the mode is refused, nonzero otherwise.
std::int16_t gfx_set_video_mode(std::int16_t mode);
// Each setter returns the previous value.
std::int16_t gfx_set_color(std::int16_t colour);
std::uint16_t gfx_set_line_style(std::uint16_t mask);
GfxPoint gfx_move_to(std::int16_t x, std::int16_t y);
std::int16_t gfx_line_to(std::int16_t x, std::int16_t y);
// control 2: the four edges; 3: filled; others: nothing, result 0.
std::int16_t gfx_rectangle(std::int16_t control, std::int16_t x1, std::int16_t y1,
                           std::int16_t x2, std::int16_t y2);
// Returns the pixel's old colour, -1 off the screen.
std::int16_t gfx_set_pixel(std::int16_t x, std::int16_t y);
// Actions: 0 OR, 1 AND, 2 PRESET, 3 PSET, 4 XOR. 0 when the glyph does not lie
// wholly on the screen (nothing drawn), nonzero otherwise.
std::int16_t gfx_put_char(std::int16_t x, std::int16_t y, std::int16_t code, std::int16_t action);
