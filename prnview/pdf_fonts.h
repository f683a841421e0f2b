// The Type 3 fonts of a PDF: each a set of up to 256 glyphs of the
// character generator, drawn as rectangles of dots, with the Unicode text
// of each.
#pragma once

#include "geometry.h"
#include "pdf_content.h"

#include <cstdint>
#include <string>
#include <vector>

// A font of up to 256 glyphs, numbered in the order of their first use.
struct PdfFont {
    std::uint32_t object = 0;
    std::vector<unsigned long> glyphs; // glyph index in the character font
    std::vector<std::string> texts;    // the UTF-8 text of each
};

// The drawing of a glyph (its content stream) added to proc, for a
// character size of font_x by font_y points; box is widened to take the
// glyph in. Returns its advance, in units of the font. rects is scratch.
double put_glyph_proc(Content& proc, unsigned long index, double font_x, double font_y,
                      std::vector<Rect>& rects, double (&box)[4]);

// The Unicode map of a font's codes.
std::string font_unicode_map(const PdfFont& font);

// The font's dictionary: its box, the objects of its glyphs' drawings, their
// widths and the object of its Unicode map.
void put_font_dictionary(std::string& out, const PdfFont& font, const double (&box)[4],
                         const std::vector<std::uint32_t>& procs, const std::vector<double>& widths,
                         std::uint32_t unicode);
