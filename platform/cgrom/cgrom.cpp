// The PC-9801 character generator over the glyph table that make_cgrom builds
// from unifont_jp.hex at build time.
//
//   0x00..0xFF   one-byte codes, 8 x 16: JIS X 0201 (ASCII with the yen sign
//                at 0x5C and the overline at 0x7E; half-width katakana
//                0xA1..0xDF); the other codes are empty
//   0xRRCC       two-byte JIS X 0208 codes, row RR and cell CC 0x21..0x7E,
//                16 x 16, with the PC-9801's row 0x2D (circled numbers, Roman
//                numerals, units) and its ruled-line codes 0x2C24..0x2C6F
//
// Not implemented: the block-graphics one-byte codes, the user-definable
// characters, the half-width two-byte rows 0x29..0x2B.
#include "platform/cgrom/cgrom.h"

#include <cstring>

extern const std::uint8_t cgrom_one_byte_table[256][16];
extern const std::uint16_t cgrom_two_byte_index[94 * 94];
extern const unsigned cgrom_two_byte_count;
extern const std::uint8_t cgrom_two_byte_table[][32];

namespace {

bool jis_byte(unsigned value) {
    return value >= 0x21 && value <= 0x7E;
}

} // namespace

bool cgrom_glyph(std::uint16_t code, Glyph* glyph) {
    std::memset(glyph->rows, 0, sizeof glyph->rows);
    if (code <= 0xFF) {
        glyph->width = 8;
        std::memcpy(glyph->rows, cgrom_one_byte_table[code], 16);
        return true;
    }
    unsigned row = code >> 8, cell = code & 0xFFu;
    if (!jis_byte(row) || !jis_byte(cell)) {
        glyph->width = 0;
        return false;
    }
    glyph->width = 16;
    unsigned slot = cgrom_two_byte_index[(row - 0x21) * 94 + (cell - 0x21)];
    if (slot != 0 && slot <= cgrom_two_byte_count)
        std::memcpy(glyph->rows, cgrom_two_byte_table[slot - 1], 32);
    return true;
}

std::uint16_t cgrom_sjis_to_jis(std::uint8_t lead, std::uint8_t trail) {
    unsigned pair; // index of the pair of JIS rows that the lead byte stands for
    if (lead >= 0x81 && lead <= 0x9F)
        pair = lead - 0x81u;
    else if (lead >= 0xE0 && lead <= 0xEF)
        pair = lead - 0xC1u;
    else
        return 0;
    unsigned row, cell;
    if (trail >= 0x40 && trail <= 0x7E) {
        row = 0x21 + 2 * pair;
        cell = trail - 0x1Fu;
    } else if (trail >= 0x80 && trail <= 0x9E) {
        row = 0x21 + 2 * pair;
        cell = trail - 0x20u;
    } else if (trail >= 0x9F && trail <= 0xFC) {
        row = 0x22 + 2 * pair;
        cell = trail - 0x7Eu;
    } else {
        return 0;
    }
    return static_cast<std::uint16_t>(row << 8 | cell);
}
