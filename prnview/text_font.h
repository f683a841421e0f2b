// The characters of PDF pages as text: the character generator's glyphs as
// a font (which a PDF carries as embedded Type 3 fonts), and the Unicode
// text of each character, which the PDF maps its glyphs to so that a viewer
// can search and copy the text.
//
//   glyph index   the one-byte code (0x00..0xFF) or the two-byte JIS code
//                 (0x2121..0x7E7E); a blank (0x20) is a glyph without dots
//   font space    1 unit is the width of a two-byte character, 16 dots
//                 across and 16 down; the origin lies on the baseline, 14
//                 dots below the glyph's top, at the left edge of the cell
//   advance       2/3 unit for a one-byte character (its glyph of 8 dots
//                 centred), 1 unit for a two-byte one
//   text          the character generator's text of the code (cgrom_text:
//                 Shift-JIS as code page 932 reads it, the machine's
//                 ruled-line row as box-drawing characters, U+FFFD for a
//                 glyph with dots and no character)
#pragma once

#include "layout.h"

#include <memory>
#include <string>

constexpr double font_baseline_units = 14.0 / 16;
constexpr double narrow_advance_units = 2.0 / 3;
constexpr double narrow_left_units = (narrow_advance_units - 0.5) / 2;

struct CharacterText {
    unsigned long glyph = 0; // glyph index in the font
    bool drawn = false;      // false: no glyph and no text, nothing to show
    const char* utf8 = "";   // its text
};

// The character font of one PDF: its face, and the glyph and text of each
// character, worked out once and kept while the font lives.
class CharacterFont {
  public:
    CharacterFont();
    ~CharacterFont();
    CharacterFont(const CharacterFont&) = delete;
    CharacterFont& operator=(const CharacterFont&) = delete;

    // The glyph and text of a character mark (MARK_NARROW or MARK_WIDE); the
    // text stays valid while the font lives.
    CharacterText text(const Mark& mark);

  private:
    struct Tables;
    std::unique_ptr<Tables> tables_;
};
