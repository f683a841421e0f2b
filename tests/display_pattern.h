// A test picture for the display tests: blocks of every colour with one-pixel
// lines across them, so that a shifted, stretched or recoloured copy differs.
#pragma once

#include <cstdint>

inline int display_pattern_index(int graph, int x, int y) {
    if (x == y + graph * 10 || y == 399 - x / 2 || x == 0 || y == 0)
        return 15 - graph % 16;
    return (x / 37 + (y / 23) * 3 + graph) % 16;
}

// The palette that the graphics library sets: green, red and blue levels.
inline void display_pattern_palette(std::uint8_t palette[16][3]) {
    // 0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 yellow, 7 white at
    // 15; 8 grey at 7; 9 to 14 as 1 to 6 at 12; 15 grey at 12.
    static const bool g_r_b[8][3] = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {1, 0, 1},
                                     {0, 1, 0}, {0, 1, 1}, {1, 1, 0}, {1, 1, 1}};
    for (int c = 0; c < 16; ++c) {
        int level = c < 8 ? 15 : 12;
        const bool* on = g_r_b[c < 8 ? c : (c == 8 || c == 15 ? 7 : c - 8)];
        if (c == 8)
            level = 7;
        for (int k = 0; k < 3; ++k)
            palette[c][k] = static_cast<std::uint8_t>(on[k] ? level : 0);
    }
}
