/*
 * Builds the pieces of a Type 3 PDF font whose characters are filled from dot patterns: a drawing
 * procedure for a glyph, the map from codes to Unicode, and the font dictionary that ties them
 * together. A glyph's place in the font is its one-byte code, so procedures, widths and texts must
 * keep that same order. Glyph space has one character size to the unit with y running down, which
 * the font matrix turns over.
 */
#include "pdf_fonts.h"

#include "pdf_content.h"
#include "text_font.h"

#include <algorithm>
#include <cmath>

// Returns the advance for the widths array and widens box by the glyph's ink, so box must be
// seeded before the first glyph. An index without a usable pattern gets a blank procedure with
// advance 1 and leaves box alone.
double put_glyph_proc(Content& proc, unsigned long index, double font_x, double font_y,
                      std::vector<Rect>& rects, double (&box)[4]) {
    Glyph glyph{};
    auto code = static_cast<std::uint16_t>(index);
    bool has =
        index <= 0xFFFF && cgrom_glyph(code, &glyph) && (glyph.width == 8 || glyph.width == 16);
    double advance = has && glyph.width == 8 ? narrow_advance_units : 1.0;
    double left = has && glyph.width == 8 ? narrow_left_units : 0, dot = 1.0 / 16;
    rects.clear();
    double gx0 = 0, gy0 = 0, gx1 = 0, gy1 = 0;
    bool inked = false;
    if (has)
        for_each_glyph_run(glyph, [&](int row, int first, int end) {
            Rect r{left + first * dot, row * dot - font_baseline_units, left + end * dot,
                   (row + 1) * dot - font_baseline_units};
            rects.push_back(r);
            // The first run sets the bounds; starting from the zeros would stretch the box to the
            // origin.
            if (!inked) {
                gx0 = r.x0, gy0 = r.y0, gx1 = r.x1, gy1 = r.y1;
                inked = true;
            }
            gx0 = std::min(gx0, r.x0), gy0 = std::min(gy0, r.y0);
            gx1 = std::max(gx1, r.x1), gy1 = std::max(gy1, r.y1);
        });
    // The glyph's box: its ink out to whole points of the character size,
    // on the grid.
    auto out_to = [](double v, double scale, bool up) {
        // With v 0.53 and scale 10, rounding up gives 6 points, 0.6 of the size, then 154/256.
        double whole = up ? std::ceil(v * scale) : std::floor(v * scale);
        return std::nearbyint(whole / scale * 256) / 256;
    };
    if (inked) {
        gx0 = out_to(gx0, font_x, false), gy0 = out_to(gy0, font_y, false);
        gx1 = out_to(gx1, font_x, true), gy1 = out_to(gy1, font_y, true);
    }
    char* to = format_real(proc.room(5 * number_chars + 16), advance);
    to = format_text(to, " 0 ");
    to = format_real(to, gx0);
    *to++ = ' ';
    to = format_real(to, gy0);
    *to++ = ' ';
    to = format_real(to, gx1);
    *to++ = ' ';
    to = format_real(to, gy1);
    // Committed before put_fill, which asks for room itself and may move the buffer.
    proc.wrote(format_text(to, " d1\nq\n"));
    put_fill(proc, rects, PathGrid{font_x, font_y, 0, font_x, font_y});
    proc.put("Q\n");
    if (inked) {
        box[0] = std::min(box[0], gx0), box[1] = std::min(box[1], gy0);
        box[2] = std::max(box[2], gx1), box[3] = std::max(box[3], gy1);
    }
    return advance;
}

std::string font_unicode_map(const PdfFont& font) {
    std::string map = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                      "/CIDSystemInfo\n<< /Registry (Adobe)\n   /Ordering (UCS)\n"
                      "   /Supplement 0\n>> def\n/CMapName /Adobe-Identity-UCS def\n"
                      "/CMapType 2 def\n1 begincodespacerange\n<00> <ff>\nendcodespacerange\n";
    std::vector<std::uint16_t> units;
    // A block holds at most 100 entries, the CMap limit: 250 glyphs give 100, 100 and 50.
    for (std::size_t first = 0; first < font.glyphs.size(); first += 100) {
        std::size_t end = std::min(font.glyphs.size(), first + 100);
        put_integer(map, end - first);
        map += " beginbfchar\n";
        for (std::size_t k = first; k < end; ++k) {
            map += '<';
            put_hex_byte(map, static_cast<unsigned>(k));
            map += "> <";
            // Bad UTF-8 or an empty text maps to U+FFFD, which also replaces units decoded before
            // the failure.
            if (!utf16_of(font.texts[k], units) || units.empty())
                units = {0xFFFD};
            for (std::uint16_t u : units) {
                put_hex_byte(map, u >> 8);
                put_hex_byte(map, u & 0xFF);
            }
            map += ">\n";
        }
        map += "endbfchar\n";
    }
    map += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return map;
}

void put_font_dictionary(std::string& out, const PdfFont& font, const double (&box)[4],
                         const std::vector<std::uint32_t>& procs, const std::vector<double>& widths,
                         std::uint32_t unicode) {
    out += "<< /Type /Font\n   /Subtype /Type3\n   /FontBBox [";
    for (double v : box) {
        out += ' ';
        put_real(out, v);
    }
    out += " ]\n   /FontMatrix [ 1 0 0 -1 0 0 ]\n   /Encoding << /Type /Encoding\n"
           "      /Differences [0";
    // Code k is named by its decimal number, the name CharProcs uses for its procedure.
    for (std::size_t k = 0; k < font.glyphs.size(); ++k) {
        out += " /";
        put_integer(out, k);
    }
    out += "]\n   >>\n   /CharProcs <<";
    for (std::size_t k = 0; k < procs.size(); ++k) {
        out += " /";
        put_integer(out, k);
        out += ' ';
        put_reference(out, procs[k]);
    }
    out += " >>\n   /FirstChar 0\n   /LastChar ";
    // Needs at least one glyph: the unsigned size less one would wrap at zero.
    put_integer(out, font.glyphs.size() - 1);
    out += "\n   /Widths [";
    for (double w : widths) {
        out += ' ';
        put_real(out, w);
    }
    out += " ]\n   /Resources << >>\n   /ToUnicode ";
    put_reference(out, unicode);
    out += "\n>>\n";
}
