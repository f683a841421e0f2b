// Where the ink of a mark lies on the page, as rectangles in inches from the
// first print column and the page's top.
//
//   glyphs          the character generator's, 0.15 inch tall, a two-byte
//                   glyph filling its 1.5/cpi cell, a one-byte glyph centred
//                   in its 1/cpi cell at the same dot size, 1/120 inch below
//                   the line's top
//   ruled lines     1/80 inch thick (1/40 for the thick pieces), through the
//                   middle of the cell; vertical pieces span the line feed in
//                   force, so rows printed one under another join
//   bit-image dots  1/160 inch wide, the band dot spacing tall, bit 0 on top
#pragma once

#include "layout.h"
#include "platform/cgrom/cgrom.h"

#include <vector>

struct Rect {
    double x0, y0, x1, y1;
};

constexpr double glyph_height_in = 0.15;
constexpr double glyph_drop_in = 1.0 / 120; // from the line's top to the glyph's
constexpr double dot_column_in = 1.0 / 160;

// The character generator's glyph of a character mark; false when the code
// stands for no glyph.
bool mark_glyph(const Mark& mark, Glyph& glyph);

void add_rule_rects(const Mark& mark, const VprinterOptions& options, std::vector<Rect>& out);
// One rectangle per run of dots in a glyph row.
void add_glyph_rects(const Mark& mark, const Glyph& glyph, const VprinterOptions& options,
                     std::vector<Rect>& out);
// One rectangle per run of dots in a band's column.
void add_band_rects(const Band& band, const std::uint8_t* columns, const VprinterOptions& options,
                    std::vector<Rect>& out);
