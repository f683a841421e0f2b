/*
 * Holds the graphics memory and turns its planes and palette into colour indices and RGB. A colour
 * index takes one bit from each plane, either for a single pixel or for the whole screen eight
 * pixels at a time. Display changes go through gvram_show, which tells the one registered watch.
 */
#include "platform/graphics/gvram.h"

GraphicsMemory gvram = {{}, {}, false, true, 0};

namespace {

GraphicsMemoryWatch watch = {nullptr, nullptr};

} // namespace

void gvram_watch(const GraphicsMemoryWatch* w) {
    watch = w ? *w : GraphicsMemoryWatch{nullptr, nullptr};
}

void gvram_show(bool shown) {
    if (gvram.graphics_shown == shown)
        return;
    // Stored before the call, so a watch that reads gvram sees the new state.
    gvram.graphics_shown = shown;
    if (watch.visibility)
        watch.visibility(watch.user, shown);
}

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
    // For x = 10, y = 2: byte 161, bit 5.
    int offset = y * GVRAM_ROW_BYTES + x / 8;
    int bit = 7 - x % 8;
    int colour = 0;
    for (int p = 0; p < GVRAM_PLANES; ++p)
        colour |= ((gvram.plane[p][offset] >> bit) & 1) << p;
    return colour;
}

namespace {

// A plane byte spread over eight bytes, the leftmost pixel first: bit b of
// the byte (pixel 7 - b) becomes bit 0 of byte 7 - b.
constexpr auto spread =
    spread_table<std::uint64_t, 256>([](unsigned b) { return std::uint64_t{1} << (8 * (7 - b)); });

} // namespace

void gvram_to_indices(std::uint8_t* out) {
    for (int offset = 0; offset < GVRAM_PLANE_BYTES; ++offset, out += 8) {
        // Each table word uses only bit 0 of its bytes, so shifts up to 3 never cross into the
        // next pixel: 0x80 in planes 0 and 2 alone makes the first pixel 5.
        std::uint64_t eight = spread[gvram.plane[0][offset]] | spread[gvram.plane[1][offset]] << 1 |
                              spread[gvram.plane[2][offset]] << 2 |
                              spread[gvram.plane[3][offset]] << 3;
        for (int k = 0; k < 8; ++k)
            out[k] = static_cast<std::uint8_t>(eight >> (8 * k));
    }
}

void gvram_palette_rgb(std::uint8_t out[16][3]) {
    for (int c = 0; c < 16; ++c) {
        // Levels 0..15 spread over 0..255 (15 -> 255, 7 -> 119, 12 -> 204).
        out[c][0] = static_cast<std::uint8_t>(gvram.palette[c][1] * 17);
        // Green is stored first, hence the swapped indices.
        out[c][1] = static_cast<std::uint8_t>(gvram.palette[c][0] * 17);
        out[c][2] = static_cast<std::uint8_t>(gvram.palette[c][2] * 17);
    }
}
