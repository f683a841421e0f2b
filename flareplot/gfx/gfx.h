// The PC-9801 graphics library that the plotter draws with, over the graphics
// memory of gvram.h. Values are 16-bit; coordinates are screen pixels, x 0..639
// left to right, y 0..399 top to bottom; all drawing is clipped to the screen.
#pragma once

#include "platform/graphics/gfx_state.h"
#include "platform/graphics/gvram.h"
#include "platform/program/machine.h"

#include <array>
#include <cstddef>
#include <cstdint>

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
inline std::int16_t gfx_set_color(std::int16_t colour);
std::uint16_t gfx_set_line_style(std::uint16_t mask);
GfxPoint gfx_move_to(std::int16_t x, std::int16_t y);
std::int16_t gfx_line_to(std::int16_t x, std::int16_t y);
// control 2: the four edges; 3: filled; others: nothing, result 0.
std::int16_t gfx_rectangle(std::int16_t control, std::int16_t x1, std::int16_t y1, std::int16_t x2,
                           std::int16_t y2);
// Returns the pixel's old colour, -1 off the screen.
inline std::int16_t gfx_set_pixel(std::int16_t x, std::int16_t y);
// Codes 0..255 (or -128..-1, a sign-extended byte) are one-byte codes, 8 x 16;
// JIS codes 0x2121..0x7E7E are 16 x 16. The glyph's cell (its pixels in the
// current colour on colour 0) meets the screen by action: 0 OR, 1 AND, 2 PRESET
// (the cell in reverse: glyph pixels 0, the rest in the colour), 3 PSET (the
// cell replaces the screen), 4 XOR. 0 when the glyph does not lie wholly on the
// screen, the code is no character code or the action is unknown (nothing
// drawn), nonzero otherwise.
std::int16_t gfx_put_char(std::int16_t x, std::int16_t y, std::int16_t code, std::int16_t action);

// The colour and the pixels of the 16-colour modes are set inline, so that a
// curve costs no call a pixel; what they need of the library is below.
namespace gfx_internal {

// gfx_set_pixel at (x, y) on the screen when fewer than four planes are
// drawn or the operations are recorded.
std::int16_t set_pixel_in_general(unsigned x, unsigned y);

// Sets or clears bit in the plane byte b; returns whether it was set.
[[gnu::always_inline]] inline unsigned set_plane_bit(std::uint8_t& b, unsigned bit, bool lit) {
    unsigned was = (b & bit) != 0;
    b = static_cast<std::uint8_t>(lit ? b | bit : b & ~bit);
    return was;
}

// Each column's byte in a row of a plane, and its bit in that byte.
struct ColumnBits {
    std::uint8_t byte;
    std::uint8_t bit;
};
inline constexpr auto column_bits = [] {
    std::array<ColumnBits, GVRAM_WIDTH> table{};
    for (int x = 0; x < GVRAM_WIDTH; ++x)
        table[x] = {static_cast<std::uint8_t>(x / 8), static_cast<std::uint8_t>(0x80u >> x % 8)};
    return table;
}();

} // namespace gfx_internal

inline std::int16_t gfx_set_color(std::int16_t colour) {
    GfxState* state = machine.gfx.state_in_use;
    std::int16_t previous = state->colour;
    state->colour = colour;
    return previous;
}

namespace gfx_internal {

// The pixel at (x, y), which lies on the screen, in colour, which is the
// current colour; returns the old one.
[[gnu::always_inline]] inline std::int16_t set_pixel_on_screen(unsigned x, unsigned y,
                                                               std::int16_t colour) {
    if (!machine.gfx.state_in_use->pixels_direct)
        return set_pixel_in_general(x, y);
    // Plane by plane, so that a caller who sets a known colour and takes no
    // old colour writes each plane's byte in one step.
    std::size_t offset = std::size_t{y} * GVRAM_ROW_BYTES + column_bits[x].byte;
    unsigned bit = column_bits[x].bit;
    auto c = static_cast<std::uint16_t>(colour);
    unsigned old = set_plane_bit(machine.gvram.plane[0][offset], bit, c & 1u) |
                   set_plane_bit(machine.gvram.plane[1][offset], bit, c & 2u) << 1 |
                   set_plane_bit(machine.gvram.plane[2][offset], bit, c & 4u) << 2 |
                   set_plane_bit(machine.gvram.plane[3][offset], bit, c & 8u) << 3;
    ++machine.gvram.generation;
    return static_cast<std::int16_t>(old);
}

} // namespace gfx_internal

[[gnu::always_inline]] inline std::int16_t gfx_set_pixel(std::int16_t x, std::int16_t y) {
    // Negative coordinates wrap to large ones.
    auto ux = static_cast<unsigned>(x), uy = static_cast<unsigned>(y);
    if (ux >= unsigned{GVRAM_WIDTH} || uy >= unsigned{GVRAM_HEIGHT})
        return -1;
    return gfx_internal::set_pixel_on_screen(ux, uy, machine.gfx.state_in_use->colour);
}

// gfx_set_pixel(x, y) for a caller that has set the current colour to colour
// and gives it again, so that it is known where the planes are written (their
// bytes could be any object's, the state's too, which would otherwise be read
// again for each pixel). Any coordinate off the screen, also one outside 16
// bits, sets nothing.
[[gnu::always_inline]] inline void gfx_set_pixel_in_colour(int x, int y, std::int16_t colour) {
    auto ux = static_cast<unsigned>(x), uy = static_cast<unsigned>(y);
    if (ux < unsigned{GVRAM_WIDTH} && uy < unsigned{GVRAM_HEIGHT})
        gfx_internal::set_pixel_on_screen(ux, uy, colour);
}
