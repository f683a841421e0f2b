// The PC-9801 graphics library that the plotter draws with, over the graphics
// memory of gvram.h. Values are 16-bit; coordinates are screen pixels, x 0..639
// left to right, y 0..399 top to bottom; all drawing is clipped to the screen.
#pragma once

#include <cstdint>

struct GfxPoint {
    std::int16_t x;
    std::int16_t y;
};

// The library's state.
struct GfxState {
    std::int16_t colour; // as last set; its low bits reach the screen
    std::uint16_t line_style;
    GfxPoint position;
    std::int16_t mode; // the mode in force
    int planes_drawn;  // 4 in the 16-colour modes, 3 in the 8-colour ones
};

// Puts state in the state the library has at power-on (colour 7, solid
// lines, position (0, 0), text mode) and has the gfx_ operations work on it;
// null stands for the library's own state, which they work on until a call
// names another.
void gfx_init(GfxState* state);

// 0x55: 640 x 400, 16 colours, text screen shown; -1 and 3: text mode; 0x51
// and 0x54: 8 colours; 0x61, 0x64, 0x65 as 0x51, 0x54, 0x55. A graphics mode
// clears the planes, sets the palette and the position (0, 0); a text mode
// keeps the planes. Returns 0 when the mode is refused (0x55 and 0x65 without
// the fourth plane, unknown codes), which changes nothing; nonzero otherwise.
std::int16_t gfx_set_video_mode(std::int16_t mode);
// Each setter returns the previous value.
std::int16_t gfx_set_color(std::int16_t colour);
std::uint16_t gfx_set_line_style(std::uint16_t mask);
GfxPoint gfx_move_to(std::int16_t x, std::int16_t y);
std::int16_t gfx_line_to(std::int16_t x, std::int16_t y);
// control 2: the four edges; 3: filled; others: nothing, result 0.
std::int16_t gfx_rectangle(std::int16_t control, std::int16_t x1, std::int16_t y1, std::int16_t x2,
                           std::int16_t y2);
// Returns the pixel's old colour, -1 off the screen.
std::int16_t gfx_set_pixel(std::int16_t x, std::int16_t y);
// Codes 0..255 (or -128..-1, a sign-extended byte) are one-byte codes, 8 x 16;
// JIS codes 0x2121..0x7E7E are 16 x 16. The glyph's cell (its pixels in the
// current colour on colour 0) meets the screen by action: 0 OR, 1 AND, 2 PRESET
// (the cell in reverse: glyph pixels 0, the rest in the colour), 3 PSET (the
// cell replaces the screen), 4 XOR. 0 when the glyph does not lie wholly on the
// screen, the code is no character code or the action is unknown (nothing
// drawn), nonzero otherwise.
std::int16_t gfx_put_char(std::int16_t x, std::int16_t y, std::int16_t code, std::int16_t action);
