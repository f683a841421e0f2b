// The PC-9801 character generator: glyphs built at build time from GNU
// Unifont's Japanese variant and compiled into the program.
//
//   codes 0x00..0xFF     one-byte codes (ASCII, half-width katakana), 8 x 16
//   codes 0x2121..0x7E7E two-byte JIS X 0208 codes (row in the high byte,
//                        cell in the low byte), 16 x 16
//
// A code without a glyph in the font gives an empty glyph.
#pragma once

#include <cstdint>

struct Glyph {
    int width;             // 8 or 16 pixels; 0 when the code is no character code
    std::uint8_t rows[32]; // 16 rows; 1 byte a row when 8 wide, 2 (left byte first) when 16
};

// A glyph row's bits, the leftmost pixel in the top bit of width.
inline unsigned glyph_row(const Glyph& glyph, int row) {
    return glyph.width == 8 ? glyph.rows[row]
                            : unsigned{glyph.rows[2 * row]} << 8 | glyph.rows[2 * row + 1];
}

// Calls run(row, first, end) for each run of lit pixels in the glyph's rows,
// top row first, the columns first up to end (not included) lit, 0 the
// leftmost.
template <typename Run> void for_each_glyph_run(const Glyph& glyph, Run run) {
    for (int row = 0; row < 16; ++row) {
        unsigned bits = glyph_row(glyph, row);
        auto lit = [&](int column) { return (bits >> (glyph.width - 1 - column)) & 1u; };
        for (int column = 0; column < glyph.width;) {
            if (!lit(column)) {
                ++column;
                continue;
            }
            int first = column;
            while (column < glyph.width && lit(column))
                ++column;
            run(row, first, column);
        }
    }
}

// The glyph of a code; false (and width 0) for a code that is neither.
bool cgrom_glyph(std::uint16_t code, Glyph* glyph);

// Shift-JIS lead and trail byte to the JIS X 0208 code; 0 when they form none.
std::uint16_t cgrom_sjis_to_jis(std::uint8_t lead, std::uint8_t trail);
