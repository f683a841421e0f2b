// PC-9801 graphics memory: four bit planes of 80 bytes by 400 rows, and the
// palette and display state that the graphics library sets.
//
//   segment  plane  colour bit
//   0xA800   0      0
//   0xB000   1      1
//   0xB800   2      2
//   0xE000   3      3
//
// Pixel (x, y) is bit 7 - (x mod 8) of byte y * 80 + x / 8 of each plane.
// The palette holds the green, red and blue levels 0 to 15 of each of the
// sixteen colours. This is plain data: the graphics library writes it, the
// hard copy, screenshots and displays read it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

constexpr int GVRAM_WIDTH = 640;
constexpr int GVRAM_HEIGHT = 400;
constexpr int GVRAM_ROW_BYTES = 80;
constexpr int GVRAM_PLANE_BYTES = GVRAM_ROW_BYTES * GVRAM_HEIGHT;
constexpr int GVRAM_PLANES = 4;

struct GraphicsMemory {
    std::uint8_t plane[GVRAM_PLANES][GVRAM_PLANE_BYTES];
    std::uint8_t palette[16][3]; // green, red, blue levels 0..15
    bool graphics_shown;         // the graphics display is on
    bool fourth_plane;           // the machine has the plane at 0xE000
    unsigned generation;         // grows on every change, for displays
};

// Whoever shows the screen learns when the planes are shown and hidden.
struct GraphicsMemoryWatch {
    void (*visibility)(void* user, bool shown);
    void* user;
};
// Copies the watch; null for none.
void gvram_watch(const GraphicsMemoryWatch* watch);
// The graphics display goes on or off (a video mode change); the watch hears
// of every change.
void gvram_show(GraphicsMemory* memory, const GraphicsMemoryWatch& watch, bool shown);

// A table that spreads the bits of a value over a word: entry v is the OR of
// place(b) over the bits b (0 the lowest) that are set in v. The planes are
// turned into pixels, and colours into planes, by such tables.
template <typename Word, std::size_t Size, typename Place>
constexpr std::array<Word, Size> spread_table(Place place) {
    std::array<Word, Size> table{};
    for (std::size_t v = 0; v < Size; ++v)
        for (unsigned b = 0; (std::size_t{1} << b) < Size; ++b)
            if (v >> b & 1)
                table[v] |= place(b);
    return table;
}

// The plane at a segment, or null for any other segment.
std::uint8_t* gvram_segment(GraphicsMemory* memory, std::uint16_t segment);

// Colour index 0..15 of pixel (x, y), which must lie on the screen.
int gvram_pixel(const GraphicsMemory& memory, int x, int y);

// The 640 x 400 screen as colour indices, one byte a pixel, row by row.
void gvram_to_indices(const GraphicsMemory& memory, std::uint8_t* out);

// The palette as 8-bit RGB triples, 16 of them.
void gvram_palette_rgb(const GraphicsMemory& memory, std::uint8_t out[16][3]);

// The same on the machine's graphics memory (machine.h).
void gvram_show(bool shown);
std::uint8_t* gvram_segment(std::uint16_t segment);
int gvram_pixel(int x, int y);
void gvram_to_indices(std::uint8_t* out);
void gvram_palette_rgb(std::uint8_t out[16][3]);
