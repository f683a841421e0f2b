// The drawing state of the graphics library (flareplot/gfx/gfx.h) that draws
// on the graphics memory: a plain record the machine holds beside the planes.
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

// At power-on: colour 7, solid lines, position (0, 0), text mode.
constexpr GfxState gfx_power_on_state = {7, 0xFFFF, {0, 0}, -1, 4};

// The library's own state, and the state its operations work on (its own
// until gfx_init names another).
struct GfxLibrary {
    GfxState own_state = gfx_power_on_state;
    GfxState* state_in_use = &own_state;
};
