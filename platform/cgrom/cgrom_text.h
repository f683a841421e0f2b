// The text of the character generator's codes, for writing characters as
// searchable text beside their glyphs.
//
//   one-byte codes   as code page 932 reads the byte (so 0x5C is the
//                    backslash, 0xA1..0xDF half-width katakana)
//   two-byte codes   the JIS code's Shift-JIS bytes as code page 932 reads
//                    them; the machine's ruled-line row (0x2C24..0x2C6F),
//                    which code page 932 lacks, as box-drawing characters
//   no character     control codes and codes that the code page lacks: no
//                    text, or U+FFFD when the glyph has dots
#pragma once

#include <cstdint>
#include <string>

// The UTF-8 text of a one-byte code (0x00..0xFF) or JIS code (0x2121..0x7E7E);
// empty when it stands for no character and its glyph has no dots.
std::string cgrom_text(std::uint16_t code);

// The Shift-JIS lead and trail byte of a JIS X 0208 code (the inverse of
// cgrom_sjis_to_jis); false when code is no two-byte code.
bool cgrom_jis_to_sjis(std::uint16_t code, std::uint8_t* lead, std::uint8_t* trail);
