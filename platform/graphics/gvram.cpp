/*
 * Reads the four bit planes back as colour indices and the palette as RGB, and switches the
 * display on or off. The work is done by functions that take the memory as an argument; the short
 * overloads at the end pass them the machine's own. Only a change of the shown state reaches the
 * watch.
 */
#include "platform/graphics/gvram.h"

#include "platform/program/machine.h"

void gvram_watch(const GraphicsMemoryWatch* w) {
    // Null becomes a watch with a null callback, which gvram_show tests before calling.
    machine.gvram_watch = w ? *w : GraphicsMemoryWatch{nullptr, nullptr};
}

void gvram_show(GraphicsMemory* memory, const GraphicsMemoryWatch& watch, bool shown) {
    if (memory->graphics_shown == shown)
        return;
    // Stored before the call, so a callback that reads the state finds the new one.
    memory->graphics_shown = shown;
    if (watch.visibility)
        watch.visibility(watch.user, shown);
}

std::uint8_t* gvram_segment(GraphicsMemory* memory, std::uint16_t segment) {
    switch (segment) {
    case 0xA800:
        return memory->plane[0];
    case 0xB000:
        return memory->plane[1];
    case 0xB800:
        return memory->plane[2];
    case 0xE000:
        return memory->plane[3];
    default:
        return nullptr;
    }
}

int gvram_pixel(const GraphicsMemory& memory, int x, int y) {
    // Pixel (10, 2) is bit 5 of byte 161. Nothing checks the range here.
    int offset = y * GVRAM_ROW_BYTES + x / 8;
    int bit = 7 - x % 8;
    int colour = 0;
    for (int p = 0; p < GVRAM_PLANES; ++p)
        colour |= ((memory.plane[p][offset] >> bit) & 1) << p;
    return colour;
}

namespace {

// A plane byte spread over eight bytes, the leftmost pixel first: bit b of
// the byte (pixel 7 - b) becomes bit 0 of byte 7 - b.
constexpr auto spread =
    spread_table<std::uint64_t, 256>([](unsigned b) { return std::uint64_t{1} << (8 * (7 - b)); });

} // namespace

void gvram_to_indices(const GraphicsMemory& memory, std::uint8_t* out) {
    const auto& plane = memory.plane;
    for (int offset = 0; offset < GVRAM_PLANE_BYTES; ++offset, out += 8) {
        // Each spread byte is 0 or 1, so shifts up to 3 stay inside it: 0x80 in planes 0 and 2
        // alone gives out[0] = 5.
        std::uint64_t eight = spread[plane[0][offset]] | spread[plane[1][offset]] << 1 |
                              spread[plane[2][offset]] << 2 | spread[plane[3][offset]] << 3;
        for (int k = 0; k < 8; ++k)
            out[k] = static_cast<std::uint8_t>(eight >> (8 * k));
    }
}

void gvram_palette_rgb(const GraphicsMemory& memory, std::uint8_t out[16][3]) {
    for (int c = 0; c < 16; ++c) {
        // Levels 0..15 spread over 0..255 (15 -> 255, 7 -> 119, 12 -> 204).
        out[c][0] = static_cast<std::uint8_t>(memory.palette[c][1] * 17);
        // The palette holds green first, hence the crossed indices.
        out[c][1] = static_cast<std::uint8_t>(memory.palette[c][0] * 17);
        out[c][2] = static_cast<std::uint8_t>(memory.palette[c][2] * 17);
    }
}

void gvram_show(bool shown) {
    gvram_show(&machine.gvram, machine.gvram_watch, shown);
}

std::uint8_t* gvram_segment(std::uint16_t segment) {
    return gvram_segment(&machine.gvram, segment);
}

int gvram_pixel(int x, int y) {
    return gvram_pixel(machine.gvram, x, y);
}

void gvram_to_indices(std::uint8_t* out) {
    gvram_to_indices(machine.gvram, out);
}

void gvram_palette_rgb(std::uint8_t out[16][3]) {
    gvram_palette_rgb(machine.gvram, out);
}
