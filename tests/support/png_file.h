// Reading back the indexed PNGs that the programs write (screenshots).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PaletteEntry {
    std::uint8_t red, green, blue;
};

struct IndexedPng {
    bool ok = false; // read, and an indexed (palette) image
    unsigned width = 0, height = 0;
    int bit_depth = 0;
    std::vector<PaletteEntry> palette;
    std::vector<std::uint8_t> pixels; // colour indices, one byte a pixel, row by row

    int at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

IndexedPng read_indexed_png(const std::string& path);
