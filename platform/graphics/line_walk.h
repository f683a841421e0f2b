// How the graphics library walks a line, pixel by pixel: the one walk that
// draws it into the planes (flareplot/gfx/gfx.cpp) and that finds its pixels
// for the vector picture (vector_picture.cpp).
//
// A line goes along its long axis a pixel a step; across it the offset of
// step i is i * d / n rounded to the nearest integer, halves away from zero
// (d the line's extent across, n along, |d| <= n). The style mask picks the
// pixels drawn: on a line longer in x by column (its low byte for the even
// plane bytes, its high byte for the odd ones, each from its top bit down,
// as a plane byte holds its pixels); on a line longer in y (or as long) by
// step, from bit 15 down.
#pragma once

#include <cstdint>

// The offset across the line, kept as a quotient and remainder that each
// step advances, so that no step divides.
struct CrossOffset {
    int offset;    // the rounded quotient, signed as d
    int remainder; // of 2 i |d| + n by 2 n, 0 <= remainder < 2 n
    int gain;      // 2 |d|
    int divisor;   // 2 n
    int sign;      // 1 or -1, as d
};

// The offset at step i; n > 0.
inline CrossOffset cross_offset_at(int i, int d, int n) {
    CrossOffset c;
    c.sign = d < 0 ? -1 : 1;
    c.gain = 2 * (d < 0 ? -d : d);
    c.divisor = 2 * n;
    std::int64_t numerator = std::int64_t{i} * c.gain + n;
    c.offset = c.sign * static_cast<int>(numerator / c.divisor);
    c.remainder = static_cast<int>(numerator % c.divisor);
    return c;
}

// The offset at the next step.
inline void cross_offset_step(CrossOffset& c) {
    c.remainder += c.gain;
    if (c.remainder >= c.divisor) {
        c.remainder -= c.divisor;
        c.offset += c.sign;
    }
}

// The style's byte for the plane byte column byte_column (any integer) on a
// line longer in x.
inline unsigned line_style_byte(unsigned style, int byte_column) {
    return byte_column % 2 == 0 ? style & 0xFFu : style >> 8 & 0xFFu;
}

// Whether column x (any integer) is drawn on a line longer in x.
inline bool line_style_column_lit(unsigned style, int x) {
    int byte_column = x >= 0 ? x / 8 : (x - 7) / 8;
    return (line_style_byte(style, byte_column) >> (7 - (x - 8 * byte_column)) & 1u) != 0;
}

// Whether step k (k >= 0) is drawn on a line longer in y.
inline bool line_style_step_lit(unsigned style, int k) {
    return (style >> (15 - k % 16) & 1u) != 0;
}
