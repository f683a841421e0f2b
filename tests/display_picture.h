// Pictures that the display tests compare: what a window or a terminal
// showed against what the planes hold.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

struct Rgb {
    int r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// A picture as RGB pixels, row by row.
struct Picture {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;
    Rgb at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

// The first difference of a picture shown at a whole scale from the 640 x 400
// one, colour channels within tolerance; empty when they agree.
inline std::string difference(const Picture& shown, const Picture& expected, int tolerance = 0) {
    if (shown.width == 0 || shown.width % 640 != 0 || shown.height != shown.width / 640 * 400)
        return "size " + std::to_string(shown.width) + "x" + std::to_string(shown.height);
    int scale = shown.width / 640;
    for (int y = 0; y < shown.height; ++y)
        for (int x = 0; x < shown.width; ++x) {
            Rgb a = shown.at(x, y), e = expected.at(x / scale, y / scale);
            if (std::abs(a.r - e.r) > tolerance || std::abs(a.g - e.g) > tolerance ||
                std::abs(a.b - e.b) > tolerance) {
                char text[128];
                std::snprintf(text, sizeof text, "at (%d, %d): %d,%d,%d instead of %d,%d,%d", x, y,
                              a.r, a.g, a.b, e.r, e.g, e.b);
                return text;
            }
        }
    return "";
}
