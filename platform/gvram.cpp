/*
 * Keeps the screen as four bit planes, reached by segment through gvram_segment, and turns them
 * into colour indices for one pixel or all of them, and the palette into 8-bit RGB.
 */
#include "gvram.h"

GraphicsMemory gvram = {{}, {}, false, true, 0};

std::uint8_t* gvram_segment(std::uint16_t segment) {
    switch (segment) {
    case 0xA800:
        return gvram.plane[0];
    case 0xB000:
        return gvram.plane[1];
    case 0xB800:
        return gvram.plane[2];
    case 0xE000:
        return gvram.plane[3];
    default:
        return nullptr;
    }
}

int gvram_pixel(int x, int y) {
    int offset = y * GVRAM_ROW_BYTES + x / 8;
    // The leftmost pixel is the top bit: x = 10 reads bit 5 of byte 1 in its row.
    int bit = 7 - x % 8;
    int colour = 0;
    for (int p = 0; p < GVRAM_PLANES; ++p)
        colour |= ((gvram.plane[p][offset] >> bit) & 1) << p;
    return colour;
}

// Writes GVRAM_PLANE_BYTES * 8 bytes, so out must have room for that many.
void gvram_to_indices(std::uint8_t* out) {
    for (int offset = 0; offset < GVRAM_PLANE_BYTES; ++offset) {
        std::uint8_t b0 = gvram.plane[0][offset], b1 = gvram.plane[1][offset];
        std::uint8_t b2 = gvram.plane[2][offset], b3 = gvram.plane[3][offset];
        for (int bit = 7; bit >= 0; --bit)
            *out++ = static_cast<std::uint8_t>(((b0 >> bit) & 1) | (((b1 >> bit) & 1) << 1) |
                                               (((b2 >> bit) & 1) << 2) | (((b3 >> bit) & 1) << 3));
    }
}

// Palette entries hold green before red, so indices 0 and 1 swap here.
void gvram_palette_rgb(std::uint8_t out[16][3]) {
    for (int c = 0; c < 16; ++c) {
        // Levels 0..15 spread over 0..255 (15 -> 255, 7 -> 119, 12 -> 204).
        out[c][0] = static_cast<std::uint8_t>(gvram.palette[c][1] * 17);
        out[c][1] = static_cast<std::uint8_t>(gvram.palette[c][0] * 17);
        out[c][2] = static_cast<std::uint8_t>(gvram.palette[c][2] * 17);
    }
}
