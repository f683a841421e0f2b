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
    // A pixel goes straight into the four planes: four planes drawn and
    // nothing recorded (gfx_library_update). The one test on the way of
    // each pixel.
    bool pixels_direct;
};

// At power-on: colour 7, solid lines, position (0, 0), text mode.
constexpr GfxState gfx_power_on_state = {7, 0xFFFF, {0, 0}, -1, 4, true};

struct VectorPicture;

// The library's own state, and the state its operations work on (its own
// until gfx_init names another).
struct GfxLibrary {
    GfxState own_state = gfx_power_on_state;
    GfxState* state_in_use = &own_state;
    // The picture that each operation is also kept in as what it draws
    // (platform/graphics/vector_picture.h); null when none is asked for.
    VectorPicture* recording = nullptr;
};

// Whether a pixel can go straight into the planes, after a change of the
// state in use, its mode or the recording.
inline void gfx_library_update(GfxLibrary& library) {
    GfxState& state = *library.state_in_use;
    state.pixels_direct = !library.recording && state.planes_drawn == 4;
}

// Has the library keep its operations in picture from now on (null: no more).
inline void gfx_library_record(GfxLibrary& library, VectorPicture* picture) {
    library.recording = picture;
    gfx_library_update(library);
}
